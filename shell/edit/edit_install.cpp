#include "shell/edit/edit_install.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <map>

#include "core/clone_brush.h"
#include "core/dialogs/edit_dialogs.h"
#include "core/dib_qimage.h"
#include "formats/exiftool_runner.h"
#include "platform/gui/qt_services.h"
#include "shell/align/align_dialogs.h"
#include "shell/edit/edit_commands.h"
#include "shell/edit/small_dialogs.h"
#include "shell/files/pair_records.h"
#include "shell/frame/command_table.h"
#include "shell/frame/frame_state.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/menu_layout.h"
#include "shell/state/decoration_params.h"
#include "shell/state/metadata_params.h"
#include "shell/state/shell_state.h"
#include "shell/state/status_boxes.h"
#include "shell/state/ui_progress.h"
#include "shell/view/view_container.h"
#include "stereo/display_mode.h"

namespace lentiva {
namespace {

// Keeps the commands alive as long as the frame.
class EditCommandsHolder : public QObject {
 public:
  EditCommandsHolder(QObject* parent, EditHost host) : QObject(parent), commands(std::move(host)) {}
  EditCommands commands;
};

std::map<std::string, QPointer<QDialog>>& Modeless() {
  static std::map<std::string, QPointer<QDialog>> dialogs;
  return dialogs;
}

CloneBrushSettings& BrushSettings() {
  static CloneBrushSettings s;
  return s;
}
GridSettings& Grid() {
  static GridSettings s;
  return s;
}

// A clipboard picture as a 24-bit image; none when a side is too large.
DibPtr ClipboardImage() {
  const QImage image = QGuiApplication::clipboard()->image();
  if (image.isNull() || image.width() > kMaxDibSide || image.height() > kMaxDibSide) return nullptr;
  DibPtr dib = CreateDib(image.width(), image.height(), 24);
  if (!dib) return nullptr;
  CopyBgrImageToDib(image.convertToFormat(QImage::Format_BGR888), dib.get());
  return dib;
}

void RebuildFrameView(MainFrame& f) {
  if (pairRecords().stereoPair.left->image) f.RebuildView(shell().zoomPercent, shell().displayMode);
}

}  // namespace

bool RunEditDialog(QWidget* parent, const std::string& name, int& result) {
  static int freeCropPreset = 0;
  static const std::map<std::string, int (*)(QWidget*)> modal = {
      {"ADDTEXT", [](QWidget* p) { return RunAddTextDialog(p, shell().dialogPreviewLeft, decorations(), logFontSetting(), ShowMessage); }},
      {"ADDLOGO", [](QWidget* p) { return RunAddLogoDialog(p, shell().dialogPreviewLeft, decorations(), ShowMessage); }},
      {"FUZZYB", [](QWidget* p) { EditedDecorationStyles s(shell()); return RunFuzzyBorderDialog(p, shell().dialogPreviewLeft, s.fuzzy, s.border, ShowMessage); }},
      {"FLOATWIN", [](QWidget* p) { EditedDecorationStyles s(shell()); return RunFloatWinDialog(p, s.floatWindow); }},
      {"BORDER", [](QWidget* p) { EditedDecorationStyles s(shell()); return RunBorderDialog(p, s.border, s.fuzzy); }},
      {"TRIMSIZE", [](QWidget* p) { return RunTrimSizeDialog(p, decorations()); }},
      {"FORMAT", [](QWidget* p) { return RunFormatDialog(p, shell().dialogPreviewLeft, shell().dialogPreviewRight, decorations(), UiProgress()); }},
      {"RESIZE", [](QWidget* p) { return RunResizeDialog(p, decorations()); }},
      {"SHAPEN", [](QWidget* p) { return RunSharpenDialog(p, decorations()); }},
      {"EDGEDT", [](QWidget* p) { return RunEdgeDetectDialog(p, decorations()); }}, {"COMSET", RunComsetDialog}};
  if (auto it = modal.find(name); it != modal.end()) {
    result = it->second(parent);
    return true;
  }
  if (name == "ABOUT") {
    RunAboutDialog(parent);
    result = 0;
    return true;
  }
  if (name == "FREETRIM") {
    result = RunFreeTrimDialog(parent, freeCropPreset);
    return true;
  }
  return false;
}

bool ModelessDialogOpen(const std::string& name) {
  auto it = Modeless().find(name);
  return it != Modeless().end() && it->second;
}

void ShowModelessDialog(MainFrame& frame, const std::string& name, bool open) {
  // A mode change closes the companions of both the Alternate and the Rirodazav mode.
  if (!open && name == "INTERVAL") ShowModelessDialog(frame, "HOLO", false);
  QPointer<QDialog>& slot = Modeless()[name];
  if (!open) {
    if (slot) slot->close();
    return;
  }
  if (slot) return;
  FrameState& f = frame.state();
  if (name == "CLONE") {
    CloneBrushSettings& b = BrushSettings();
    b = {f.cloneBrushShape, f.cloneBrushSize, f.cloneBrushBorder};
    slot = CreateCloneBrushDialog(&frame, b, shell().zoomPercent, [&f, &b] {
      f.cloneBrushShape = b.cloneBrushShape, f.cloneBrushSize = b.cloneBrushSize, f.cloneBrushBorder = b.cloneBrushBorder;
    });
  } else if (name == "GLID") {
    GridSettings& g = Grid();
    g = {f.gridShown, f.gridVerticalLines, f.gridHorizontalLines};
    slot = CreateGridDialog(&frame, g, [&frame, &f, &g] {
      f.gridShown = g.gridVisible, f.gridVerticalLines = g.gridVerticalLines, f.gridHorizontalLines = g.gridHorizontalLines;
      frame.update();
      if (frame.viewContainer()) frame.viewContainer()->update();
    });
  } else if (name == "INTERVAL") {
    slot = CreateIntervalDialog(&frame);
  } else if (name == "HOLO") {
    slot = CreateHoloDialog(&frame, [&frame] { frame.bus().Send(2236); });
  } else if (name == "ANALUX") {
    slot = CreateAntiGhostDialog(frame);
  } else {
    return;
  }
  slot->show();
  if (name == "HOLO" && frame.viewContainer()) {
    // Top-most at the right edge of the view.
    const QPoint corner = frame.viewContainer()->mapToGlobal(QPoint(frame.viewContainer()->width(), 0));
    slot->move(corner.x() - slot->width(), corner.y());
  }
}

void InstallEditCommands(MainFrame& frame) {
  EditHost host;
  host.ui = &frame.ui();
  host.rebuild = [&frame] { RebuildFrameView(frame); };
  host.send = [&frame](int id) { frame.bus().Send(id); };
  host.post = [&frame](int id) { frame.bus().Post(id); };
  host.updateUndoRedo = [&frame](bool u, bool r) { frame.UpdateUndoRedoButtons(u, r); };
  host.repaintStatus = [&frame] { frame.statusBar()->repaint(); };
  host.setMenu = [&frame](MenuName m) { frame.SetMenu(m); };
  host.setToolbarSet = [&frame](int set) { frame.SetToolbarSet(set); };
  host.checkButton = [&frame](int id, bool on) {
    for (QAction* a : frame.toolbar()->actions())
      if (a->data().toInt() == id) a->setCheckable(true), a->setChecked(on);
  };
  host.clipboardImage = [] { return ClipboardImage(); };
  host.clipboardText = [] { return QGuiApplication::clipboard()->text().toStdString(); };
  // A pasted geotag goes into the files through exiftool.
  host.writeGps = [&frame](const std::string& path, const std::string& lat, const std::string& lon) {
    return ShowMetadataStatus(platform::ToWindowRef(&frame), WriteGpsWithExiftool(ExiftoolParamsOf(shell()), path, lat, lon, UiProgress())).ok();
  };
  host.openModeless = [&frame](const std::string& name) { ShowModelessDialog(frame, name, true); };
  // The crop tools' pane applies a fixed rectangle at once.
  // Straight to the tools: the command itself must not run (the user places the box first).
  host.sendToPane = [&frame](int id) { frame.viewContainer()->ForwardedCommand(id); };
  host.repaintView = [&frame] {
    if (frame.viewContainer()) frame.viewContainer()->update();
  };
  auto* holder = new EditCommandsHolder(&frame, std::move(host));
  for (const CommandInfo& c : AllCommands())
    if (EditCommands::Handles(c.id))
      frame.bus().SetHandler(c.id, [holder](int id, intptr_t) { holder->commands.Run(id); });

  frame.bus().SetHandler(2054, [&frame](int, intptr_t) { frame.ui().RunDialog("ABOUT"); });
  frame.bus().SetHandler(2173, [&frame](int, intptr_t) { frame.ui().RunDialog("COMSET"); });
  frame.bus().SetHandler(2235, [&frame](int, intptr_t) {
    if (frame.state().singleImageMode || !pairRecords().BothLoaded()) return;
    ShowModelessDialog(frame, "INTERVAL", false);
    shell().displayMode = Rirodazav;
    RebuildFrameView(frame);
    ShowModelessDialog(frame, "HOLO", true);
  });
  frame.bus().SetHandler(2236, [&frame](int, intptr_t) { RebuildFrameView(frame); });
}

}  // namespace lentiva
