/*
 * Decides whether the frame may close and, if so, takes the running program down. The early part
 * can still call the close off by returning false: on Cancel, on an unsaved picture, or when the
 * frame is only hidden for the browser. Past that point nothing turns back, and the order matters:
 * settings are written while the state is intact, workers stop before the images are freed, and
 * the stored settings are deleted last. State comes from the frame passed in and from program-wide
 * accessors, and unset hooks are skipped.
 */
#include "shell/frame/frame_shutdown.h"

#include <QTimer>
#include <QWidget>

#include "core/clone_brush.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "platform/file_door.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"
#include "shell/edit/edit_install.h"
#include "shell/state/pair_records.h"
#include "shell/base/frame_state.h"
#include "shell/frame/full_screen_commands.h"
#include "shell/base/toolbar_sets.h"
#include "shell/base/ui_port.h"
#include "shell/state/edit_state.h"
#include "shell/state/shell_state.h"
#include "shell/view/view_state.h"
#include "stereo/view_builder.h"

namespace lentiva {
namespace {

using namespace platform;

// Only the first "%s" is replaced; a text without one comes back unchanged.
std::string WithArgument(std::string text, const std::string& arg) {
  if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, arg);
  return text;
}

}  // namespace

ShutdownHooks& shutdownHooks() {
  static ShutdownHooks hooks;
  return hooks;
}

void WriteClosingSettings(const FrameState& s) {
  const ShellState& sh = shell();
  WriteSettingInt("nSamnail", s.nSamnail);
  WriteSettingInt("Clonebrush", EncodeCloneBrushSetting({s.cloneBrushShape, s.cloneBrushSize, s.cloneBrushBorder}));
  WriteSettingInt("Glid", EncodeGridSetting({s.gridShown, s.gridVerticalLines, s.gridHorizontalLines}));
  WriteSettingInt("nJfilesave", s.nJfilesave);
  // Packs five flags into one number, a decimal digit each, so each must stay within 0 to 9: HTML
  // and JPEG at 1 with the rest at 0 give 101.
  WriteSettingInt("nJhtm", s.showSavedHtml + s.showSavedAnimatedGif * 10 + s.showSavedJpeg * 100 +
                               s.showSavedPng * 1000 + s.showSavedGif * 10000);
  WriteSettingInt("nBoth", s.nBoth);
  WriteSettingInt("nMulprmgn", s.nMulprmgn);
  WriteSettingString("OpenFolder", s.OpenFolder);
  WriteSettingString("SaveFolder", s.SaveFolder);
  WriteSettingInt("nAnatype", sh.grayAnaglyphKind);
  WriteSettingInt("nAnactype", sh.colorAnaglyphKind);
}

bool RunFrameShutdown(const ClosingFrame& frameWindow) {
  FrameState& f = *frameWindow.state;
  ShellState& s = shell();
  ShutdownHooks& hooks = shutdownHooks();
  // A window closed below may ask the frame to close again.
  static bool closing = false;
  // The nested call gets true at once, so no step below runs twice.
  if (closing) return true;

  if (f.imageModified == 1) {
    const int answer = frameWindow.ui->MessageBox(WithArgument(LoadResString(2638), f.pairBaseName), f.pairBaseName,
                                                   MB_YESNOCANCEL | MB_ICONWARNING);
    if (answer == IDCANCEL) {
      deleteSettingsRequested() = 0;
      return false;
    }
    if (answer == IDYES) {
      frameWindow.services.Send(2001);
      // A cancelled or failed save keeps the frame and the edit.
      if (f.imageModified == 1) {
        deleteSettingsRequested() = 0;
        return false;
      }
    }
    // Also reached after No, so a frame that is only hidden below does not ask about the same
    // picture at its next close.
    f.imageModified = 0;
  }
  if (f.openedFromBrowser == 1) {
    frameWindow.window->hide();
    f.openedFromBrowser = 0;
    if (hooks.returnToBrowser) hooks.returnToBrowser();
    deleteSettingsRequested() = 0;
    return false;
  }
  // Set only after the last return of false, so a close that was called off leaves the next one
  // free to run.
  closing = true;

  if (hooks.stopFolderWatch) hooks.stopFolderWatch();
  s.slideShowRunning = 0;
  if (auto* timer = frameWindow.window->findChild<QTimer*>("slideShowTimer")) timer->stop();
  if (f.openGlWindowOpen == 1) {
    CloseOpenGlViewer();
    // Cleared after the call, because CloseOpenGlViewer does nothing once the frame's flag is 0.
    f.openGlWindowOpen = 0;
  }
  WriteClosingSettings(f);
  if (hooks.stopWorkers) hooks.stopWorkers();

  ViewState& built = viewState();
  built.viewComposedImage.reset();
  built.viewLeftImage.reset();
  built.viewRightImage.reset();
  ++view().imageGeneration;
  s.iz3dTable.clear();
  s.iz3dLinearTable.clear();
  overlayState().overlayImage.reset();

  // The run's page lies in its own temporary folder.
  if (!s.tempPagePath.empty())
    if (const platform::FileStatus removed = platform::RemoveOwnFile(s.tempPagePath); !removed)
      frameWindow.ui->MessageBox(removed.Text(), LoadResString(2505), MB_OK | MB_ICONWARNING);
  if (hooks.closeMapViewer) hooks.closeMapViewer();
  RemoveTempFolder();
  PairRecords& pr = pairRecords();
  ClearImageSlot(pr.slotRecordA);
  ClearImageSlot(pr.slotRecordB);
  if (hooks.closeBrowser) hooks.closeBrowser();
  for (const char* name : {"ALIGN", "ANALUX", "CLONE", "GLID", "INTERVAL", "HOLO"})
    if (ModelessDialogOpen(name)) CloseModelessDialog(name);

  // Last of all, so that nothing closed above writes a setting again.
  bool deleted = false;
  if (deleteSettingsRequested()) {
    deleted = StoreDeleteAll();
    if (deleted)
      frameWindow.ui->MessageBox(LoadResString(2772), LoadResString(2737), MB_OK | MB_ICONINFORMATION);
  }
  // Skipped after a successful deletion, since saving would put a setting back into the emptied
  // store; a failed deletion still saves the layout.
  if (!deleted) SaveToolbarLayout(f.toolbarSet, frameWindow.toolbarLayout());
  closing = false;
  return true;
}

}  // namespace lentiva
