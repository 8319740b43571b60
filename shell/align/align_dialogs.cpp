/*
 * Opens the alignment and colour dialogs over the frame's state and the shared shell state.
 * RunAlignDialog matches a template name, runs that dialog until it returns, and copies the tone
 * and matrix values back into the frame. The anti-ghost dialog stays open instead: its change
 * callback calls RecomposeAntiGhostView, which either composes the view from the zoomed eyes or
 * sends a command, and then repaints the dialog.
 */
#include "shell/align/align_dialogs.h"

#include <QPointer>
#include <memory>

#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "shell/state/pair_records.h"
#include "shell/base/frame_state.h"
#include "shell/base/ui_port.h"
#include "shell/state/easy_adjustment_params.h"
#include "shell/state/shell_state.h"
#include "shell/state/stereo_dialog_params.h"
#include "shell/state/ui_progress.h"
#include "shell/state/view_params.h"
#include "shell/state/window_alignment.h"
#include "shell/view/view_state.h"
#include "stereo/dialogs/anaglyph_dialogs.h"
#include "stereo/dialogs/colour_dialog.h"
#include "stereo/dialogs/easy_adjustment_dialog.h"
#include "stereo/display_mode.h"
#include "stereo/view_builder.h"

namespace lentiva {

// `result` is written only when a name matches; on false it keeps the caller's value, so test the
// return value first. `host.state` must not be null, nor `host.ui` for the two ANGLES names.
bool RunAlignDialog(const AlignDialogHost& host, const std::string& name, int& result) {
  FrameState& f = *host.state;
  if (name == "ANGLES" || name == "ANGLESP") {
    UiPort& ui = *host.ui;
    EasyAdjustmentFiles files;
    files.save = [&ui](const std::string& title, const std::string& path, const std::string& filter) {
      return ui.SaveFileName(title, path, filter);
    };
    files.open = [&ui](const std::string& title, const std::string& folder, const std::string& filter) {
      return ui.OpenFileName(title, folder, filter);
    };
    files.message = [&ui](const std::string& text, const std::string& caption) {
      ui.MessageBox(text, caption, platform::MB_OK | platform::MB_ICONWARNING);
    };
    // A named local, so that it lives until the dialog has returned.
    CameraLink camera(shell());
    ScopedUiProgressTarget quiet(UiProgressTarget::Silent);  // nothing shows progress while the dialog is open
    result = RunEasyAdjustmentDialog(host.parent, EasyAdjustmentSessionOf(shell(), camera), name == "ANGLESP", f.nBoth,
                                     f.nKantyo, std::move(files));
    return true;
  }
  if (name == "COLOR" || name == "COLORS") {
    // Both names open the same dialog. The capture binds to the frame's services themselves, not
    // to `host`.
    result = RunColourAdjustmentDialog(
        host.parent, [&services = host.services](int id, intptr_t param) { services.Send(id, param); },
        DialogPreviewContextOf(shell()));
    return true;
  }
  if (name == "ANAGSET") {
    AnaglyphTones tones{f.nGmmar, f.nContr, f.nGmmab, f.nContb};
    result = RunAnaglyphSettingsDialog(host.parent, tones, AnaglyphSettingsRefsOf(shell()), DialogPreviewContextOf(shell()));
    // Copied back without looking at `result`: the frame takes whatever `tones` holds once the
    // dialog returns.
    f.nGmmar = tones.nGmmar, f.nContr = tones.nContr, f.nGmmab = tones.nGmmab, f.nContb = tones.nContb;
    return true;
  }
  if (name == "APTANG") {
    result = RunOptimizedAnaglyphDialog(host.parent, shell().optimizedAnaglyphMatrix);
    // The dialog is given the shell's matrix, and the frame keeps its own copy, refreshed here.
    // The loop runs over the size of `nOptang`, so the matrix needs at least that many entries.
    for (size_t k = 0; k < f.nOptang.size(); ++k) f.nOptang[k] = shell().optimizedAnaglyphMatrix[k];
    return true;
  }
  return false;
}

void RecomposeAntiGhostView(const AlignDialogHost& host) {
  const ShellState& s = shell();
  const FrameState& f = *host.state;
  const ViewState& v = viewState();
  // Only the curves changed: the ghost-reduced view composes its zoomed eyes
  // again instead of scaling both full eyes anew, as the colour-anaglyph
  // command would. Any other view takes the command.
  if (s.displayMode == ColorAnaglyph && s.colorAnaglyphKind == GhostReduced && s.panoramaMode == 0 &&
      !f.singleImageMode && f.openGlWindowOpen == 0 && v.viewLeftImage && v.viewRightImage &&
      pairRecords().BothLoaded()) {
    RecomposeStereoView(WindowTexts(platform::ToWindowRef(host.parent)), Boxes(platform::ToWindowRef(host.parent)), pairRecords().stereoPair, ViewParamsOf(shell(), currentAlignment(), s.zoomPercent, s.displayMode), viewState());
    ++view().imageGeneration;
    host.services.RelayoutView();
    return;
  }
  host.services.Send(2009, 0);
}

QDialog* CreateAntiGhostDialog(const AlignDialogHost& host) {
  // The callback is built before the dialog exists, so it finds it through this shared holder,
  // filled just after construction. Before that, and once the dialog is destroyed, the QPointer is
  // null and the repaint is skipped.
  auto self = std::make_shared<QPointer<AntiGhostDialog>>();
  // The recomposition fills the histograms the dialog shows.
  auto* dialog = new AntiGhostDialog(host.parent, shell().antiGhostSettings, antiGhostTables(), [host, self] {
    // `host` is captured by value because the dialog outlives this call; the services and the
    // frame state it refers to must outlive the dialog.
    RecomposeAntiGhostView(host);
    if (*self) (*self)->update();
  });
  *self = dialog;
  shell().antiGhostDialog = platform::ToWindowRef(dialog);
  // Cleared on destruction, so that the shell keeps no reference to a dead window.
  QObject::connect(dialog, &QObject::destroyed, [] { shell().antiGhostDialog = nullptr; });
  return dialog;
}

}  // namespace lentiva
