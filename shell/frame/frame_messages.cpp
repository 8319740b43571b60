/*
 * Keeps the frame's menus in step with the loaded pair and turns Shift presses into clone brush
 * state. ShowFrameContextMenu builds a fresh popup, runs its submenus through ApplyMenuStates, and
 * sends the chosen id over the command bus. ApplyMenuStates looks items up by id, so one routine
 * serves both the menu bar and the popup. It reads the shared shell and pair records, and asks the
 * clipboard whether Paste has anything to take. HandleShiftKey works on flags in FrameState, where
 * shiftKeyDown separates a first press from its repeats.
 */
#include "shell/frame/frame_messages.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <filesystem>

#include "core/clone_brush.h"
#include "core/settings.h"
#include "shell/state/pair_records.h"
#include "shell/base/command_bus.h"
#include "shell/base/frame_state.h"
#include "shell/base/menu_layout.h"
#include "shell/frame/recent_menus.h"
#include "shell/state/shell_state.h"
#include "shell/view/view_container.h"
#include "shell/view/view_pane.h"
#include "shell/view/view_state.h"

namespace lentiva {
namespace {

// The error_code overload makes an unreadable path count as no file instead of throwing.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

bool ClipboardHasPicture() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasImage();
}

// An id the menu lacks is passed over, so callers need not know which menu they hold.
void SetEnabled(QMenu* menu, int id, bool on) {
  if (QAction* a = FindMenuAction(menu, id)) a->setEnabled(on);
}

// The action is made checkable first, since one that is not checkable shows no mark.
void SetChecked(QMenu* menu, int id, bool on) {
  if (QAction* a = FindMenuAction(menu, id)) {
    a->setCheckable(true);
    a->setChecked(on);
  }
}

// Drops spaces and tabs inside the text as well as at its ends; other characters, line breaks
// included, stay.
std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t') out += c;
  return out;
}

void RepaintPanes(ViewContainer* view) {
  for (int i = 0; i < 3; ++i) view->pane(i)->repaint();
}

}  // namespace

void ParseGeotagText(const std::string& text, std::string& latitude, std::string& longitude) {
  latitude.clear();
  longitude.clear();
  // "(35.1, 139.2)" has its comma at 5 and its bracket at 12, which gives "35.1" and "139.2". The
  // parts are not checked to be numbers, and text after the bracket is ignored.
  if (text.size() >= 100 || text.empty() || text[0] != '(') return;
  const size_t comma = text.find(',', 1);
  if (comma == std::string::npos) return;
  const size_t close = text.find(')', comma);
  if (close == std::string::npos) return;
  latitude = WithoutBlanks(text.substr(1, comma - 1));
  longitude = WithoutBlanks(text.substr(comma + 1, close - comma - 1));
}

void ReadGeotagFromClipboard(const std::string& exiftoolPath, const std::string& imagePath, std::string& latitude,
                             std::string& longitude) {
  latitude.clear();
  longitude.clear();
  if (!IsFile(exiftoolPath) || !IsFile(imagePath)) return;
  ParseGeotagText(QGuiApplication::clipboard()->text().toStdString(), latitude, longitude);
}

void ApplyMenuStates(FrameState& f, CommandBus& bus, QMenu* menu, bool contextMenu) {
  ShellState& s = shell();
  const PairRecords& pr = pairRecords();
  bool paste = ClipboardHasPicture();
  // The latitude alone decides here: a geotag text with an empty first part leaves Paste disabled.
  if (!contextMenu && !paste) {
    std::string latitude, longitude;
    ReadGeotagFromClipboard(s.Exiftool, pr.stereoPair.left->path, latitude, longitude);
    paste = !latitude.empty();
  }
  SetEnabled(menu, 2056, paste);
  if (!contextMenu) {
    SetChecked(menu, 2035, s.panoramaMode != 0);
    SetEnabled(menu, 2234, true);
  } else {
    SetChecked(menu, 2213, s.nZResample == 1);
  }
  RebuildRecentFilesMenu(menu, f.recentFiles, bus);
  // The ids run in step with the kind, so exactly one is checked while the kind is 0 to 3; kind 2
  // checks 2171.
  for (int id = 2169; id <= 2172; ++id) SetChecked(menu, id, id == 2169 + s.grayAnaglyphKind);
  for (int id = 1521; id <= 1527; ++id) SetChecked(menu, id, id == 1521 + s.colorAnaglyphKind);
  SetChecked(menu, 2255, f.nAutocolorswap == 0);
  SetChecked(menu, 2256, f.nAutocolorswap == 1);
  // With menuSwitchPending at 0 the items below keep the state they already had.
  if (f.menuSwitchPending == 0) return;
  SetEnabled(menu, 2055, pr.BothLoaded());
  SetEnabled(menu, 2031, pr.slotRecordA.undoImage || pr.slotRecordB.undoImage);
  SetEnabled(menu, 2032, pr.slotRecordA.redoImage || pr.slotRecordB.redoImage);
  RebuildPresetCropMenu(menu, f.TrimingSize, bus);
}

void ShowFrameContextMenu(QWidget* window, FrameState& f, CommandBus& bus, const QPoint& globalPos) {
  if (!pairRecords().BothLoaded()) return;
  QMenu popup(window);
  popup.setObjectName("contextMenu");
  // The handler copies the id but holds the bus by reference, so the bus must outlive the popup.
  auto item = [window, &bus, &popup](int id, int text) {
    QAction* a = popup.addAction(QString::fromStdString(LoadResString(text)));
    a->setData(id);
    QObject::connect(a, &QAction::triggered, window, [&bus, id] { bus.Send(id); });
  };
  item(2018, view().viewFullScreen == 1 ? 2525 : 2524);
  item(2030, f.cursorHidden == 1 ? 2527 : 2526);
  // The six menus, built afresh and owned by this one popup.
  if (f.singleImageMode != 1) {
    popup.addSeparator();
    for (const TopMenu& top : ContextMenuStructure()) {
      QMenu* sub = BuildPopupMenu(top, bus, &popup);
      ApplyMenuStates(f, bus, sub, true);
      popup.addMenu(sub);
    }
  }
  // exec returns only once the menu has closed, so the popup on the stack and the submenus it owns
  // live through the choice.
  popup.exec(globalPos);
}

void HandleShiftKey(FrameState& f, ViewContainer* view, bool down) {
  if (down) {
    if (f.shiftKeyDown == 1) return;  // auto-repeat
    f.shiftKeyDown = 1;
    if (f.viewToolState != 0) return;
    // Rebuilt on an accepted press, so the brush matches the zoom of that moment.
    RebuildCloneBrush(f.cloneBrushShape, f.cloneBrushSize, f.cloneBrushBorder, shell().zoomPercent);
    shell().cloneStrokeCount = 0;
    f.viewToolJustStarted = 1;
    return;
  }
  if (f.shiftKeyDown != 1) return;
  if (f.viewToolState == 9) {
    // Cleared before the repaint here, whereas in tool state 0 both flags are cleared after it.
    f.shiftKeyDown = 0;
    RepaintPanes(view);
  } else if (f.viewToolState == 0) {
    RepaintPanes(view);  // takes the brush outline away
    f.viewToolJustStarted = 0;
    f.shiftKeyDown = 0;
  }
}

}  // namespace lentiva
