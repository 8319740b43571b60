/*
 * Ties the Edit commands and the small dialogs to one window. Installing fills the host's
 * callbacks with clipboard, geotag, view and window operations, then moves the host into a QObject
 * child of the window, which the bus handler calls. Modal dialogs are looked up by name and give
 * back a result word; modeless ones sit in a map from name to pointer that the open, close and
 * query functions share. The clone brush and grid dialogs edit static copies of the settings,
 * which their callbacks carry into the frame state. The tilt dialog reports changes by sending
 * 2236, which rebuilds the shown view.
 */
#include "shell/edit/edit_install.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <map>

#include "core/clone_brush.h"
#include "core/dialogs/edit_dialogs.h"
#include "core/dib_qimage.h"
#include "formats/exiftool_runner.h"
#include "platform/gui/qt_services.h"
#include "shell/edit/edit_commands.h"
#include "shell/edit/small_dialogs.h"
#include "shell/state/pair_records.h"
#include "shell/base/command_table.h"
#include "shell/base/frame_state.h"
#include "shell/base/command_bus.h"
#include "shell/base/menu_layout.h"
#include "shell/base/ui_port.h"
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

// A QPointer turns null by itself when its dialog is deleted, so a slot needs no clearing after
// the user closes a self-deleting dialog. References to std::map values survive later insertions,
// so a caller may hold a slot while other names are added.
std::map<std::string, QPointer<QDialog>>& Modeless() {
  static std::map<std::string, QPointer<QDialog>> dialogs;
  return dialogs;
}

// Static because the modeless dialog and its callback keep a reference to it after the function
// that opened them has returned. The grid settings below are static for the same reason.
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
  // An empty clipboard gives a null image. A side of exactly kMaxDibSide still passes; the test
  // comes before the allocation.
  if (image.isNull() || image.width() > kMaxDibSide || image.height() > kMaxDibSide) return nullptr;
  DibPtr dib = CreateDib(image.width(), image.height(), 24);
  if (!dib) return nullptr;
  CopyBgrImageToDib(image.convertToFormat(QImage::Format_BGR888), dib.get());
  return dib;
}

}  // namespace

// Returns false and leaves `result` untouched for a name it does not know, so the caller can look
// elsewhere. The table is built once, but its lambdas call shell() and decorations() at each
// opening and so see the current state.
bool RunEditDialog(QWidget* parent, const std::string& name, int& result) {
  // Kept between openings: accepting the free-crop dialog without pressing a card button applies
  // the preset chosen earlier, or 0 when there was none.
  static int freeCropPreset = 0;
  static const std::map<std::string, int (*)(QWidget*)> modal = {
      {"ADDTEXT", [](QWidget* p) { return RunAddTextDialog(p, shell().dialogPreviewLeft, decorations(), ShowMessage); }},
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
  // Outside the table because its function also takes the preset by reference, which the table's
  // signature has no room for.
  if (name == "FREETRIM") {
    result = RunFreeTrimDialog(parent, freeCropPreset);
    return true;
  }
  return false;
}

bool ModelessDialogOpen(const std::string& name) {
  // find() instead of [] keeps a mere query from adding an empty slot.
  auto it = Modeless().find(name);
  return it != Modeless().end() && it->second;
}

void CloseModelessDialog(const std::string& name) {
  // A mode change closes the companions of both the Alternate and the Rirodazav mode.
  if (name == "INTERVAL") CloseModelessDialog("HOLO");
  // With Qt::WA_DeleteOnClose the deletion is deferred to the event loop, so the slot can still
  // count as open right after this call.
  if (QPointer<QDialog>& slot = Modeless()[name]) slot->close();
}

void ShowModelessDialog(const EditWindow& window, const std::string& name, bool open) {
  if (!open) {
    CloseModelessDialog(name);
    return;
  }
  QPointer<QDialog>& slot = Modeless()[name];
  // A second request leaves the open dialog as it is, with its position and values.
  if (slot) return;
  FrameState& f = *window.state;
  QWidget* parent = window.window;
  std::function<ViewContainer*()> view = window.view;
  if (name == "CLONE") {
    CloneBrushSettings& b = BrushSettings();
    // Reloaded from the frame state at each opening, so the dialog starts from the values in
    // force; the callback copies edits the other way.
    b = {f.cloneBrushShape, f.cloneBrushSize, f.cloneBrushBorder};
    slot = CreateCloneBrushDialog(parent, b, shell().zoomPercent, [&f, &b] {
      f.cloneBrushShape = b.cloneBrushShape, f.cloneBrushSize = b.cloneBrushSize, f.cloneBrushBorder = b.cloneBrushBorder;
    });
  } else if (name == "GLID") {
    GridSettings& g = Grid();
    g = {f.gridShown, f.gridVerticalLines, f.gridHorizontalLines};
    slot = CreateGridDialog(parent, g, [parent, view, &f, &g] {
      f.gridShown = g.gridVisible, f.gridVerticalLines = g.gridVerticalLines, f.gridHorizontalLines = g.gridHorizontalLines;
      parent->update();
      // The view is asked for at each change, not captured as a pointer, because it may be null or
      // another one by then.
      if (ViewContainer* v = view()) v->UpdatePanes();
    });
  } else if (name == "INTERVAL") {
    slot = CreateIntervalDialog(parent);
  } else if (name == "HOLO") {
    CommandBus* bus = window.bus;
    // Owned by the full-screen view when there is one: a window manager keeps
    // a dialog in front of its own window, not of the frame hidden behind it.
    ViewContainer* v = view();
    QWidget* owner = v && v->isWindow() ? static_cast<QWidget*>(v) : parent;
    slot = CreateHoloDialog(owner, [bus] { bus->Send(2236); });
  } else if (name == "ANALUX") {
    slot = window.createAntiGhostDialog();
  } else {
    // Leaves before the code below, which dereferences the slot: for an unknown name it is still
    // null.
    return;
  }
  // Top-most: the view it belongs to is full screen.
  if (name == "HOLO") slot->setWindowFlag(Qt::WindowStaysOnTopHint);
  // Shown before it is placed: a dialog gets its laid-out size on showing, and the move below
  // needs the real width.
  slot->show();
  if (ViewContainer* v = view(); name == "HOLO" && v) {
    // Top-most at the right edge of the view.
    const QPoint corner = v->mapToGlobal(QPoint(v->width(), 0));
    // Right edges are aligned: with the view's edge at x = 1920 and a dialog 260 wide, the dialog
    // starts at 1660.
    slot->move(corner.x() - slot->width(), corner.y());
  }
}

void InstallEditCommands(const EditWindow& window, EditHost host) {
  host.clipboardImage = [] { return ClipboardImage(); };
  host.clipboardText = [] { return QGuiApplication::clipboard()->text().toStdString(); };
  // A pasted geotag goes into the files through exiftool.
  QWidget* parent = window.window;
  host.writeGps = [parent](const std::string& path, const std::string& lat, const std::string& lon) {
    return ShowMetadataStatus(platform::ToWindowRef(parent), WriteGpsWithExiftool(ExiftoolParamsOf(shell()), path, lat, lon, UiProgress())).ok();
  };
  host.openModeless = [window](const std::string& name) { ShowModelessDialog(window, name, true); };
  // The crop tools' pane applies a fixed rectangle at once.
  // Straight to the tools: the command itself must not run (the user places the box first).
  host.sendToPane = [view = window.view](int id) { view()->ForwardedCommand(id); };
  host.repaintView = [view = window.view] {
    if (ViewContainer* v = view()) v->UpdatePanes();
  };
  host.raiseFrame = [parent] {
    parent->raise();
    parent->activateWindow();
  };
  // Copied out before the next line moves `host` away; the small-dialog handler still needs it.
  UiPort* ui = host.ui;
  // The window owns the holder and deletes it with its other children, so the raw pointer in the
  // handler is valid just as long as the window.
  auto* holder = new EditCommandsHolder(parent, std::move(host));
  CommandBus& bus = *window.bus;
  bus.SetOwnerHandler(CommandOwner::Edit, [holder](int id, intptr_t) { holder->commands.Run(id); });

  // Takes the address of the services object itself, not of `window`, which is only a parameter
  // and may be gone when a command arrives.
  bus.SetOwnerHandler(CommandOwner::SmallDialogs, [ui, services = &window.services](int id, intptr_t) {
    switch (id) {
      case 2054: ui->RunDialog("ABOUT"); break;
      case 2173: ui->RunDialog("COMSET"); break;
      case 2236: RebuildShownView(*services); break;
    }
  });
}

}  // namespace lentiva
