/*
 * Runs the file browser window: a folder tree beside a list of thumbnails or details, driven by
 * numbered commands. Menus, toolbar, shortcuts and keys lead to Command, which acts on this window
 * or sends requests to the other running browsers, where HandleRequest takes them. FillList
 * replaces the records, the model reads them by pointer, and a worker thread delivers squares that
 * TakeThumbnails stores on the UI thread. Copying, deleting and the Exif commands hold a
 * PauseScope, and a generation number tells squares of the present list from older ones.
 */
#include "browser/browser_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeView>
#include <QWheelEvent>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>

#include "browser/browser_commands.h"
#include "browser/browser_files.h"
#include "browser/browser_instances.h"
#include "browser/browser_list_model.h"
#include "browser/browser_rename.h"
#include "browser/folder_tree.h"
#include "core/path_utils.h"
#include "platform/user_folders.h"
#include "core/settings.h"
#include "formats/exif_copy.h"
#include "formats/exif_reader.h"
#include "formats/exif_thumbnail.h"
#include "formats/jpeg_segments.h"
#include "formats/susie_plugin.h"
#include "formats/temp_files.h"
#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/desktop_trash.h"
#include "platform/door_journal.h"
#include "platform/file_door.h"
#include "platform/safe_file.h"
#include "shell/base/frame_state.h"
#include "shell/base/svg_icon.h"
#include "shell/state/codec_params.h"
#include "shell/state/metadata_params.h"
#include "shell/state/shell_state.h"
#include "shell/state/status_boxes.h"

namespace lentiva {
namespace {

using namespace platform;

// The window that FileBrowserWindow returns. The constructor sets it; closing and the destructor
// clear it, but only while it still points at the window concerned.
BrowserWindow* gBrowser = nullptr;

// The resource text is itself the printf format, so the string behind id must take two ints and
// nothing else. A result longer than 511 bytes is cut.
std::string Format2(int id, int a, int b) {
  char text[512];
  std::snprintf(text, sizeof text, LoadResString(id).c_str(), a, b);
  return text;
}

// A button's picture: the icon theme's where a standard one fits the
// command, else our own drawing, in the main toolbar's style.
QIcon ButtonIcon(int command) {
  int image = -1;
  for (const BrowserButton& b : BrowserToolbarTable())
    if (b.command == command) image = b.image;
  if (image < 0) return {};
  // The number is padded to two digits: image 7 loads bt07.svg. The drawing is also the fallback
  // when the icon theme lacks the themed name.
  const QIcon drawn = SvgIcon(QString(":/browser_toolbar/bt%1.svg").arg(image, 2, 10, QChar('0')));
  const char* themed = BrowserButtonThemeIcon(command);
  return themed ? QIcon::fromTheme(QString::fromLatin1(themed), drawn) : drawn;
}

// Marks the in-place rename, during which the browser takes no keys.
class NameDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The flag lives in the shared frame state from the moment the editor is made until it is
  // destroyed, however the edit ends. The shortcuts and eventFilter test it, since otherwise keys
  // meant for the name, such as Delete, would run commands on the selected files.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    frame().browserLabelEditing = 1;
    return QStyledItemDelegate::createEditor(parent, option, index);
  }
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
    frame().browserLabelEditing = 0;
    QStyledItemDelegate::destroyEditor(editor, index);
  }
};

// The margins are the distances between the outer and the inner rectangle. Before the window
// manager has framed a window both are equal and all four come out as 0, so callers check for a
// difference first.
QMargins FrameOf(const QWidget* w) {
  const QRect f = w->frameGeometry(), g = w->geometry();
  return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

// The window frame of `self` once it is framed, else of the program's other
// shown windows (the main frame's when it is up), else a usual title bar and
// border.
QMargins KnownFrameMargins(const QWidget* self = nullptr) {
  if (self && self->isVisible() && self->frameGeometry() != self->geometry()) return FrameOf(self);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isWindow() && w->frameGeometry() != w->geometry()) return FrameOf(w);
  return QMargins(4, 28, 4, 4);
}

}  // namespace

// Fits a window, given as frame corner and client size, into the screen area it overlaps most, and
// returns it in the same form. With an area of 1920 x 1040 at 0,0, a frame of 4, 28, 4, 4 and a
// stored 640 x 480 at 1500,900, the framed size is 648 x 512, so the corner moves to 1272,528.
QRect PlaceBrowserWindow(const QRect& stored, const QMargins& frame, const std::vector<QRect>& available) {
  if (available.empty()) return stored;
  const QRect framed(stored.topLeft(), stored.size().grownBy(frame));
  // The first area is kept when the window overlaps none, so the caller puts the preferred screen
  // first. The strict comparison below also lets the earlier area win a tie.
  const QRect* area = &available[0];
  int64_t best = 0;
  for (const QRect& a : available) {
    const QRect common = a.intersected(framed);
    const int64_t overlap = common.isEmpty() ? 0 : int64_t(common.width()) * common.height();
    if (overlap > best) best = overlap, area = &a;
  }
  const int frameWidth = frame.left() + frame.right(), frameHeight = frame.top() + frame.bottom();
  // The lower bound of 1 keeps the size valid even when the frame alone is larger than the area.
  const int width = std::max(1, std::min(stored.width(), area->width() - frameWidth));
  const int height = std::max(1, std::min(stored.height(), area->height() - frameHeight));
  // The right and bottom edges first, so that the left and top (the title bar) win.
  int x = std::min(stored.x(), area->x() + area->width() - (width + frameWidth));
  int y = std::min(stored.y(), area->y() + area->height() - (height + frameHeight));
  x = std::max(x, area->x());
  y = std::max(y, area->y());
  return QRect(x, y, width, height);
}

BrowserWindow* FileBrowserWindow() { return gBrowser; }

void BrowserWindow::PlaceFrame(const QRect& frameCornerAndClientSize) {
  // The client is placed explicitly below the frame's corner: a window
  // manager that keeps the client where it is asked (static gravity) then
  // still shows the title bar.
  const QMargins m = KnownFrameMargins(this);
  // setGeometry takes the client rectangle, so the corner moves in by the frame: 100,50 with
  // margins of 4 and 28 becomes 104,78. closeEvent subtracts the margins again, which is why a
  // saved position comes back to the same place.
  setGeometry(QRect(frameCornerAndClientSize.topLeft() + QPoint(m.left(), m.top()), frameCornerAndClientSize.size()));
}

// Scopes may nest: only the step from 0 to 1 pauses the thread and only the step back to 0 resumes
// it. A command run inside another one's scope therefore cannot wake the thumbnails too early, and
// an early return still resumes them.
BrowserWindow::PauseScope::PauseScope(BrowserWindow& window) : w(window) {
  if (w.pauseDepth_++ == 0) w.thread_.Pause();
}
BrowserWindow::PauseScope::~PauseScope() {
  if (--w.pauseDepth_ == 0) w.thread_.Resume();
}

// Builds the window in a fixed order: saved settings, position, widgets, connections, the instance
// server, and last the first folder and view. Filling the list writes to the model, both views and
// the status labels, so all of them have to exist before the tree may select a folder.
BrowserWindow::BrowserWindow(BrowserHost host, QWidget* parent) : QMainWindow(parent), host_(std::move(host)) {
  setObjectName("dgaslist");
  // Closing only hides the window: the object outlives closeEvent until it is deleted.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle("List view");
  gBrowser = this;
  FrameState& s = frame();
  thumbOnlyWithExif_ = s.Listview[0] ? 1 : 0;
  exifColumnsShown_ = s.Listview[1] ? 1 : 0;
  thumbnailSize_ = s.Listview[2];
  // Any size but the three fixed ones and the user's extra size falls back to 160, so a damaged
  // setting cannot give an odd grid.
  if (thumbnailSize_ != 80 && thumbnailSize_ != 120 && thumbnailSize_ != 160 && thumbnailSize_ != s.ExtraSize)
    thumbnailSize_ = 160;
  browserListMode_ = std::clamp(s.Listview[3], 0, 3);
  int treeWidth = s.Listview[8] > 0 ? s.Listview[8] : 160;
  QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1920, 1080);
  int left = s.Listview[4], right = s.Listview[5], top = s.Listview[6], bottom = s.Listview[7];
  // The stored rectangle is the frame's corner and the client's size (see closeEvent).
  QRect stored(0, 0, 640, 480);
  // The stored rectangle may pass the edges of the primary screen by a few pixels: with a width of
  // 1920 a right edge of 1929 is still accepted. It must also be more than 100 wide and high. If
  // it is refused, the default rectangle is used and the stored tree width is dropped with it.
  if (left >= -9 && top >= -9 && right < screen.width() + 10 && bottom < screen.height() + 10 && right - left > 100 &&
      bottom - top > 100)
    stored = QRect(left, top, right - left, bottom - top);
  else
    treeWidth = 160;
  std::vector<QRect> areas;
  // The primary screen goes first because PlaceBrowserWindow falls back to the first area.
  if (QScreen* primary = QGuiApplication::primaryScreen()) areas.push_back(primary->availableGeometry());
  for (QScreen* other : QGuiApplication::screens())
    if (other != QGuiApplication::primaryScreen()) areas.push_back(other->availableGeometry());
  PlaceFrame(PlaceBrowserWindow(stored, KnownFrameMargins(), areas));

  status_[0] = new QLabel(this);
  status_[1] = new QLabel(this);
  statusBar()->addWidget(status_[0], 1);
  statusBar()->addWidget(status_[1], 1);

  splitter_ = new QSplitter(this);
  tree_ = new FolderTree(splitter_);
  stack_ = new QStackedWidget(splitter_);
  model_ = new BrowserListModel(this);
  // The model hands an edited name back to the window; RenameInPlace renames the file and updates
  // the record that the model reads through its pointer.
  model_->onRename = [this](int row, const std::string& name) { return RenameInPlace(row, name); };
  listView_ = new QListView(stack_);
  listView_->setObjectName("browserList");
  listView_->setModel(model_);
  listView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  listView_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  listView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  listView_->setUniformItemSizes(true);
  listView_->setItemDelegate(new NameDelegate(listView_));
  listView_->setContextMenuPolicy(Qt::CustomContextMenu);
  detailsView_ = new QTreeView(stack_);
  detailsView_->setObjectName("browserDetails");
  detailsView_->setModel(model_);
  // Both views share one selection, so SelectedRows can ask listView_ in every mode and a change
  // of mode keeps the selection. This has to follow setModel, which gives the view a selection
  // model of its own.
  detailsView_->setSelectionModel(listView_->selectionModel());
  detailsView_->setRootIsDecorated(false);
  detailsView_->setAlternatingRowColors(true);
  detailsView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  detailsView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  detailsView_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  detailsView_->setItemDelegate(new NameDelegate(detailsView_));
  detailsView_->setContextMenuPolicy(Qt::CustomContextMenu);
  detailsView_->header()->setSectionsClickable(true);
  static const int kWidths[kBrowserColumnCount] = {96, 76, 80, 116, 112, 92, 72, 55, 72, 72, 98, 53, 77, 77, 61, 112, 108};
  for (int c = 0; c < kBrowserColumnCount; ++c) detailsView_->setColumnWidth(c, kWidths[c]);
  stack_->addWidget(listView_);
  stack_->addWidget(detailsView_);
  splitter_->addWidget(tree_);
  splitter_->addWidget(stack_);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({treeWidth, std::max(100, width() - treeWidth)});
  setCentralWidget(splitter_);

  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(listView_), static_cast<QAbstractItemView*>(detailsView_)}) {
    // Both objects are needed: wheel events reach the viewport, key presses the view itself, and
    // eventFilter tells them apart by the watched object.
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    connect(view, &QAbstractItemView::doubleClicked, this, [this] {
      if (!SelectedRows().empty()) Command(4209);
    });
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
      ContextMenu(view->viewport()->mapToGlobal(at));
    });
  }
  connect(listView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    status_[1]->setText(QString("%1 / %2").arg(SelectedRows().size()).arg(records_.size()));
  });
  connect(detailsView_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    // A click on a title sorts this list only (the menu's sort goes to both browsers).
    if (column >= 0 && column <= 3) ViewCommand(14205 + column);
  });
  // Thumbnail rows scroll whole (line and page steps snap to the row).
  connect(listView_->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) {
    if (browserListMode_ != 0) return;
    QScrollBar* bar = listView_->verticalScrollBar();
    int row = ThumbnailRowHeight(thumbnailSize_);
    int client = listView_->viewport()->height();
    int d = 0;
    // Only line and page steps are snapped; dragging the slider or jumping to an end takes the
    // default branch and stays as Qt does it. A page is the height of the view, but at least two
    // rows. With thumbnails of 160 a row is 203, so a page of 700 from the top is snapped to 609,
    // three whole rows.
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: d = -row; break;
      case QAbstractSlider::SliderSingleStepAdd: d = row; break;
      case QAbstractSlider::SliderPageStepSub: d = client < 2 * row ? -2 * row : -client; break;
      case QAbstractSlider::SliderPageStepAdd: d = client < 2 * row ? 2 * row : client; break;
      default: return;
    }
    // While this signal runs Qt has moved only the slider position, not the value, so value() is
    // still the origin before the step and setSliderPosition replaces Qt's own target.
    int y0 = bar->value();
    d = SnapScrollDelta(d, y0, row);
    bar->setSliderPosition(std::clamp(y0 + d, bar->minimum(), bar->maximum()));
    lastScrollDelta_ = d;
  });

  tree_->onFolderSelected = [this](const std::string& folder) {
    // The folder is held with its final slash everywhere in this class, because paths are made by
    // simply appending a record's name.
    browserFolder_ = WithFinalSlash(folder);
    Command(1004);
  };
  tree_->onTab = [this] {
    std::vector<int> rows = SelectedRows();
    QModelIndex index = model_->index(rows.empty() ? 0 : rows[0], 0);
    QAbstractItemView* view = CurrentView();
    view->setFocus();
    view->scrollTo(index);
  };
  tree_->onEscape = [this] { Command(4202); };
  tree_->onExpanded = [this](const std::string& folder) { setWindowTitle(QString::fromStdString(folder)); };

  // LNLIST, while no name is edited.
  for (const BrowserKey& key : BrowserKeys()) {
    auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key.keys)), this);
    int id = key.command;
    // The flag is tested on each activation, since the shortcuts stay in place while a name is
    // edited. The id is captured as a copy because the loop's reference is gone by then.
    connect(shortcut, &QShortcut::activated, this, [this, id] {
      if (!frame().browserLabelEditing) Command(id);
    });
  }

  // Comes after the views because a request ends in Command or ViewCommand, which use them.
  server_ = std::make_unique<BrowserInstanceServer>([this](const BrowserRequest& r) { return HandleRequest(r); });
  BuildMenus();
  BuildToolbar();

  // The first pass: the saved folder, then the saved view.
  browserFolder_ = WithFinalSlash(s.OpenFolder.empty() || s.OpenFolder[0] != '/' ? platform::HomeFolder() : s.OpenFolder);
  ApplyListMode();
  std::string found = tree_->SelectFolder(browserFolder_);
  // A selection in the tree fills the list through onFolderSelected. An empty result means that
  // the tree has not found the folder, so the list is made here from browserFolder_.
  if (found.empty()) RebuildList();
  // The default tree pane widens to its names, up to a third of the window.
  if (treeWidth == 160) {
    // The upper bound is never below 160, as std::clamp requires: a window 640 wide allows names
    // up to 213, one 400 wide would give 133 and so stays at 160.
    const int names = std::clamp(tree_->NamesWidth(), 160, std::max(160, width() / 3));
    splitter_->setSizes({names, std::max(100, width() - names)});
  }
  if (s.nViewType == 4100) {
    // The size item of the saved style (the toggles are re-applied by their own state).
    int style = s.nViewStyle;
    if (style == 4210 || style == 4211 || style == 4212 || style == 4225) {
      int size = style == 4210 ? 160 : style == 4211 ? 120 : style == 4212 ? 80 : s.ExtraSize;
      // Skipped when the size is already in force, since ViewCommand would list the folder and
      // start the thumbnails a second time.
      if (size != thumbnailSize_) ViewCommand(style + 10000);
    }
  }
  // The saved view type has the last word over the list mode read from the Listview setting. Sent
  // as a view command, it changes this window only.
  ViewCommand(s.nViewType + 10000);
}

BrowserWindow::~BrowserWindow() {
  // The worker's callback refers to this window, so the thread has to end before the members go.
  thread_.Stop();
  if (gBrowser == this) gBrowser = nullptr;
}

const std::string& BrowserWindow::instanceSocket() const { return server_->socketPath(); }

void BrowserWindow::BuildMenus() {
  menuBar()->clear();
  for (const BrowserMenu& m : BrowserMenus()) {
    QMenu* menu = menuBar()->addMenu(QString::fromUtf8(m.title));
    for (int id : m.items) {
      if (id == 0) {
        menu->addSeparator();
        continue;
      }
      QAction* action = menu->addAction(QString::fromStdString(BrowserMenuText(id)));
      action->setData(id);
      connect(action, &QAction::triggered, this, [this, id] { Command(id); });
    }
    // The check marks are worked out each time a menu opens, so no command has to keep them up to
    // date, not even one that came from another browser. Separators carry no id, read as 0 and are
    // passed over as not checkable.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
      for (QAction* a : menu->actions()) {
        int id = a->data().toInt();
        bool checkable = id == 4203 || id == 4204 || (id >= 4100 && id <= 4103) || (id >= 4210 && id <= 4212) || id == 4225;
        a->setCheckable(checkable);
        if (!checkable) continue;
        if (id == 4203) a->setChecked(thumbOnlyWithExif_);
        else if (id == 4204) a->setChecked(exifColumnsShown_);
        else if (id >= 4100 && id <= 4103) a->setChecked(frame().nViewType == id);
        else {
          int size = id == 4210 ? 160 : id == 4211 ? 120 : id == 4212 ? 80 : frame().ExtraSize;
          a->setChecked(thumbnailSize_ == size);
        }
      }
    });
  }
}

void BrowserWindow::BuildToolbar() {
  // Runs again after the toolbar was customised; the old bar takes its actions with it.
  if (toolbar_) {
    removeToolBar(toolbar_);
    delete toolbar_;
  }
  toolbar_ = new QToolBar(this);
  toolbar_->setObjectName("browserToolbar");
  toolbar_->setMovable(false);
  toolbar_->setIconSize(QSize(22, 22));
  // The order of the actions is also the saved layout: closeEvent and the customise command read
  // it back from the bar, with 0 for a separator.
  for (int id : LoadBrowserToolbar()) {
    if (id == 0) {
      toolbar_->addSeparator();
      continue;
    }
    QAction* action = toolbar_->addAction(ButtonIcon(id), QString::fromStdString(BrowserButtonText(id)));
    action->setData(id);
    action->setToolTip(QString::fromStdString(BrowserButtonText(id)));
    connect(action, &QAction::triggered, this, [this, id] { Command(id); });
  }
  addToolBar(Qt::TopToolBarArea, toolbar_);
}

// Returns the selected rows in ascending order, each once. A row selected in the details view
// yields an index for each visible column, so only column 0 is counted. The nameless record of an
// empty folder is left out, which lets callers use the rows as indexes into records_ and treat an
// empty result as nothing to do.
std::vector<int> BrowserWindow::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : listView_->selectionModel()->selectedIndexes())
    if (index.column() == 0 && index.row() < int(records_.size()) && !records_[index.row()].name.empty())
      rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

// Replaces the selection; an empty list clears it and rows out of range are dropped. The range
// covers all columns so that the details view marks whole rows.
void BrowserWindow::SelectRows(const std::vector<int>& rows) {
  QItemSelection selection;
  for (int row : rows)
    if (row >= 0 && row < model_->rowCount())
      selection.select(model_->index(row, 0), model_->index(row, kBrowserColumnCount - 1));
  listView_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  // NoUpdate moves only the current item; the selection just made would otherwise be changed
  // again.
  if (!rows.empty()) listView_->selectionModel()->setCurrentIndex(model_->index(rows[0], 0), QItemSelectionModel::NoUpdate);
}

std::vector<std::string> BrowserWindow::SelectedPaths() const {
  std::vector<std::string> paths;
  for (int row : SelectedRows()) paths.push_back(browserFolder_ + records_[row].name);
  return paths;
}

QImage BrowserWindow::thumbnail(int index) const { return model_->thumbnailAt(index).toImage(); }

void BrowserWindow::OpenFolder(const std::string& folder) {
  // The number grows with each fill, so if it is the same after SelectFolder, the tree has started
  // none and the list has to be made here.
  const int generation = generation_;
  std::string found = tree_->SelectFolder(folder);
  // The folder the tree has selected already fills nothing by itself (and a
  // stopped fill would stay half done): the list is made again all the same.
  if (generation_ == generation) {
    browserFolder_ = WithFinalSlash(found.empty() ? folder : found);
    Command(1004);
  }
}

void BrowserWindow::ShowSelectedItem() {
  show();
  raise();
  activateWindow();
  // The index is the row last opened from here. Each fill sets it back to 0, so after a refill the
  // first row is selected instead.
  if (browserSelectedIndex_ >= 0 && browserSelectedIndex_ < model_->rowCount()) {
    SelectRows({browserSelectedIndex_});
    QAbstractItemView* view = CurrentView();
    view->setFocus();
    view->scrollTo(model_->index(browserSelectedIndex_, 0));
  }
}

QAbstractItemView* BrowserWindow::CurrentView() const {
  // Modes 0, 2 and 3 are three layouts of the one QListView; only mode 1 shows the tree view with
  // its columns.
  return browserListMode_ == 1 ? static_cast<QAbstractItemView*>(detailsView_) : listView_;
}

void BrowserWindow::ApplyListMode() {
  bool details = browserListMode_ == 1;
  stack_->setCurrentWidget(details ? static_cast<QWidget*>(detailsView_) : listView_);
  model_->SetThumbnailMode(browserListMode_ == 0);
  for (int c = 0; c < kBrowserColumnCount; ++c) detailsView_->setColumnHidden(c, c >= 4 && !exifColumnsShown_);
  // Each case sets flow, icon size and grid anew, because the list view would otherwise keep those
  // of the mode before.
  switch (browserListMode_) {
    case 0:
      listView_->setViewMode(QListView::IconMode);
      listView_->setFlow(QListView::LeftToRight);
      listView_->setWrapping(true);
      listView_->setResizeMode(QListView::Adjust);
      listView_->setMovement(QListView::Static);
      listView_->setIconSize(QSize(thumbnailSize_, thumbnailSize_));
      // The grid height must stay equal to ThumbnailRowHeight, by which all row scrolling counts:
      // a size of 160 gives cells of 176 x 203.
      listView_->setGridSize(QSize(thumbnailSize_ + 16, ThumbnailRowHeight(thumbnailSize_)));
      listView_->setWordWrap(false);
      listView_->setTextElideMode(Qt::ElideMiddle);
      break;
    case 2:
      listView_->setViewMode(QListView::ListMode);
      listView_->setFlow(QListView::LeftToRight);
      listView_->setWrapping(true);
      listView_->setResizeMode(QListView::Adjust);
      listView_->setIconSize(QSize(16, 16));
      listView_->setGridSize(QSize(150, 22));
      break;
    default:
      listView_->setViewMode(QListView::ListMode);
      listView_->setFlow(QListView::TopToBottom);
      listView_->setWrapping(true);
      listView_->setResizeMode(QListView::Adjust);
      listView_->setIconSize(QSize(16, 16));
      listView_->setGridSize(QSize());
      break;
  }
}

void BrowserWindow::RebuildList() {
  // Ends the worker first, so that it does not go on decoding pictures of a list about to be
  // replaced. ViewCommand stops the thread itself and then calls FillList directly.
  thread_.Stop();
  FillList();
}

// Lists browserFolder_ and starts its thumbnails. The model holds a pointer to records_, so it is
// reset right after the records change and before anything lays out the views. Selection counter
// and progress start again from nothing.
void BrowserWindow::FillList() {
  browserSelectedIndex_ = 0;
  setWindowTitle(QString::fromStdString(browserFolder_));
  records_ = ListBrowserFolder(browserFolder_, susiePlugins().susieFormatExtensions);
  // Has to grow before the new thumbnails start: a TakeThumbnails call still queued for the old
  // list then finds a different number and returns, instead of putting an old picture into a new
  // row.
  ++generation_;
  delivered_ = 0;
  model_->Reset(&records_, thumbnailSize_);
  ApplyListMode();
  status_[0]->setText(QString());
  status_[1]->setText(QString("0 / %1").arg(records_.size()));
  StartThumbnails();
}

struct BrowserWindow::Arrivals {
  // Guards the queue and the flag together. The worker's callback and the window each hold the
  // object by shared pointer, so a late square of an old job still has somewhere to go.
  std::mutex mutex;
  std::deque<std::pair<int, QImage>> squares;
  bool posted = false;  // a call to take them is queued or running
};

void BrowserWindow::StartThumbnails() {
  ThumbnailJob job;
  job.folder = browserFolder_;
  // The job gets copies of the names, so the worker never reads records_, which the UI thread
  // changes. The nameless record is passed too, which keeps job indexes equal to row numbers.
  for (const BrowserFileRecord& r : records_) job.names.push_back(r.name);
  job.thumbnailSize = thumbnailSize_;
  job.onlyWithExif = thumbOnlyWithExif_ != 0;
  const int generation = generation_;
  auto arrivals = std::make_shared<Arrivals>();
  arrivals_ = arrivals;
  thread_.Start(std::move(job), [this, generation, arrivals](int index, QImage square) {
    // In the screen's format already, so that the UI thread only stores it.
    square = square.convertToFormat(QImage::Format_RGB32);
    std::lock_guard lock(arrivals->mutex);
    arrivals->squares.emplace_back(index, std::move(square));
    // One queued call takes whatever has arrived by then: fifty squares that come while it waits
    // only lengthen the queue and do not flood the event loop.
    if (arrivals->posted) return;
    arrivals->posted = true;
    // Runs on the UI thread, where pixmaps may be made. With the window as its context, the queued
    // call is dropped if the window is destroyed first.
    QMetaObject::invokeMethod(this, [this, generation] { TakeThumbnails(generation); }, Qt::QueuedConnection);
  });
}

void BrowserWindow::TakeThumbnails(int generation) {
  // An early return leaves the old queue marked as posted, which does no harm: each fill makes its
  // own Arrivals with the flag down.
  if (generation != generation_ || !arrivals_) return;  // from a list that is gone
  const std::shared_ptr<Arrivals> arrivals = arrivals_;
  QElapsedTimer slice;
  slice.start();
  bool more = true;
  while (more) {
    std::pair<int, QImage> next;
    {
      std::lock_guard lock(arrivals->mutex);
      if (arrivals->squares.empty()) {
        // Lowered under the same lock that found the queue empty. A square added a moment later
        // sees the flag down and posts a new call; lowered outside the lock, it could slip in
        // between and stay in the queue unseen.
        arrivals->posted = false;
        more = false;
        break;
      }
      next = std::move(arrivals->squares.front());
      arrivals->squares.pop_front();
    }
    model_->SetThumbnail(next.first, QPixmap::fromImage(std::move(next.second)));
    ++delivered_;
    // After about 8 ms the slice ends so that clicks and painting get their turn. The flag posted
    // stays up, so the worker adds no second call beside the one queued below.
    if (slice.elapsed() >= 8) break;
  }
  const int count = int(records_.size());
  status_[0]->setText(delivered_ < count ? QString::fromStdString(Format2(2766, delivered_, count)) : QString());
  // The rest after the events that came meanwhile.
  if (more) QMetaObject::invokeMethod(this, [this, generation] { TakeThumbnails(generation); }, Qt::QueuedConnection);
}

int BrowserWindow::ScrollOrigin() const { return listView_->verticalScrollBar()->value(); }

void BrowserWindow::ScrollBy(int d) {
  QScrollBar* bar = CurrentView()->verticalScrollBar();
  bar->setValue(std::clamp(bar->value() + d, bar->minimum(), bar->maximum()));
}

void BrowserWindow::RefreshAfterChange(bool keepOrigin) {
  // Read before the refill, which loses the scroll position.
  int origin = ScrollOrigin();
  Command(1004);
  // The other browsers come up first and this one last, so that it ends on top and active.
  RaiseAll();
  raise();
  activateWindow();
  if (keepOrigin && browserListMode_ == 0) {
    // Lays the rows out at once, so that the scroll bar has its new range; set earlier, the old
    // origin would be cut to a range that is not ready yet.
    listView_->doItemsLayout();
    listView_->verticalScrollBar()->setValue(origin);
  }
}

void BrowserWindow::Relayout() {
  tree_->setVisible(!treeHidden_);
  listView_->doItemsLayout();
}

bool BrowserWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel && (watched == listView_->viewport() || watched == detailsView_->viewport())) {
    // Only the sign counts: one wheel event is one step, sent as a command so that the other
    // browsers scroll along. Returning true keeps the view from scrolling by itself on top of
    // that.
    int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    if (delta > 0) Command(2133);
    if (delta < 0) Command(2134);
    return true;
  }
  if (event->type() == QEvent::KeyPress && (watched == listView_ || watched == detailsView_)) {
    auto* key = static_cast<QKeyEvent*>(event);
    // While an Exif command runs, Esc only leaves a mark that the loop reads after each picture.
    // This comes before the other keys, where Esc would close the window.
    if (inExifLoop_ && key->key() == Qt::Key_Escape) {
      escapePressed_ = true;
      return true;
    }
    // Returning false lets the key go on to the view and its editor.
    if (frame().browserLabelEditing) return false;
    switch (key->key()) {
      case Qt::Key_Tab: tree_->setFocus(); return true;
      case Qt::Key_Delete: Command(4218); return true;
      case Qt::Key_Escape: Command(4202); return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (!SelectedRows().empty()) Command(4209);
        return true;
      default: break;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// Keys no child took (the toolbar, the status bar): Esc closes, Enter opens.
void BrowserWindow::keyPressEvent(QKeyEvent* event) {
  // The Enter key of the number pad carries the keypad modifier, so it is let through as well.
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    switch (event->key()) {
      case Qt::Key_Escape: Command(4202); return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // With the tree focused Enter does not open pictures and goes on to the base class.
        if (!tree_->hasFocus()) {
          Command(4209);
          return;
        }
        break;
      default: break;
    }
  }
  QMainWindow::keyPressEvent(event);
}

void BrowserWindow::ContextMenu(const QPoint& at) {
  std::vector<int> rows = SelectedRows();
  QMenu menu(this);
  // Returns the action so that Paste can be greyed when the clipboard holds nothing the browser
  // can read. With nothing selected Paste is the whole menu; one picture offers the five ways of
  // opening, several offer the pair instead.
  auto add = [&](int id) {
    QAction* a = menu.addAction(QString::fromStdString(BrowserCommandText(id)));
    connect(a, &QAction::triggered, this, [this, id] { Command(id); });
    return a;
  };
  const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
  bool canPaste = ReadBrowserMimeData(clip).has_value();
  if (rows.empty()) {
    add(2224)->setEnabled(canPaste);
  } else {
    if (rows.size() == 1)
      for (int id : {2192, 2193, 2194, 2195, 2196}) add(id);
    else
      add(2197);
    menu.addSeparator();
    add(2223);
    add(2222);
    add(2224)->setEnabled(canPaste);
    menu.addSeparator();
    for (int id : {4213, 4214, 4215, 4234, 4221}) add(id);
    menu.addSeparator();
    for (int id = 4240; id <= 4247; ++id) add(id);
    menu.addSeparator();
    for (int id : {4216, 4217, 4218, 4232, 2226}) add(id);
    menu.addSeparator();
    add(2198);
  }
  menu.exec(at);
}

void BrowserWindow::closeEvent(QCloseEvent* event) {
  if (inExifLoop_) {
    // The files are being changed: closing asks to stop first, as Esc does.
    escapePressed_ = true;
    event->ignore();
    return;
  }
  thread_.Stop();
  FrameState& s = frame();
  // The frame's corner (as PlaceFrame takes it back) and the client's size.
  const QMargins m = KnownFrameMargins(this);
  const QPoint corner = geometry().topLeft() - QPoint(m.left(), m.top());
  // Must keep the order of FormatListviewSetting and of the constructor's indexes. Right and
  // bottom are corner plus client size: a corner at 100,50 with a client of 640 x 480 is stored as
  // 100, 740, 50, 530, and the constructor gets the size back by subtracting.
  s.Listview = {thumbOnlyWithExif_, exifColumnsShown_, thumbnailSize_, browserListMode_, corner.x(),
                corner.x() + width(), corner.y(), corner.y() + height(), tree_->width()};
  WriteSettingString("Listview", FormatListviewSetting(s.Listview));
  s.OpenFolder = browserFolder_;
  WriteSettingString("OpenFolder", s.OpenFolder);
  std::vector<int> layout;
  for (QAction* a : toolbar_->actions()) layout.push_back(a->isSeparator() ? 0 : a->data().toInt());
  SaveBrowserToolbar(layout);
  event->accept();
  if (gBrowser == this) gBrowser = nullptr;
  // After a picture was opened from here the main frame is in use, so closing the browser just
  // takes the mark down. Without the mark the frame is closed too.
  if (s.openedFromBrowser == 1) {
    s.openedFromBrowser = 0;
  } else if (host_.closeFrame) {
    host_.closeFrame();
  }
}

// ---- commands ----

void BrowserWindow::Command(int id, long long lParam) {
  FrameState& s = frame();
  switch (id) {
    case 1004:
      // Only the shared state is updated here; the setting is written when the window closes.
      s.OpenFolder = browserFolder_;
      RebuildList();
      return;
    case 4105: FillList(); return;
    case 4202:
      if (inExifLoop_) {
        escapePressed_ = true;  // Esc during an Exif loop asks to stop it
        return;
      }
      thread_.Stop();
      close();
      return;
    // Double click and Enter land here and repeat the way of opening last chosen from 2192 to
    // 2196.
    case 4209: OpenSelected(lastOpenCommand_); return;
    case 2192: case 2193: case 2194: case 2195: case 2196:
      lastOpenCommand_ = id;
      OpenSelected(id);
      return;
    case 2197: OpenPairHere(); return;
    case 2142: OpenPairFromTwoBrowsers(); return;
    case 4200: case 4106: ChooseFolder(); return;
    case 4201: case 4107: ExportCsv(); return;
    case 4213: case 4214: case 4215: case 4221: case 4234:
    case 4240: case 4241: case 4242: case 4243: case 4244: case 4245: case 4246: case 4247:
      ExifLoop(id);
      return;
    case 4219:
      // The roots are made anew, so the current folder has to be selected again.
      tree_->FillRoots();
      tree_->SelectFolder(browserFolder_);
      return;
    case 4231: {
      std::vector<int> layout;
      for (QAction* a : toolbar_->actions()) layout.push_back(a->isSeparator() ? 0 : a->data().toInt());
      if (dialogs.customiseToolbar && dialogs.customiseToolbar(layout)) {
        SaveBrowserToolbar(layout);
        BuildToolbar();
      }
      return;
    }
    case 4232: {
      PauseScope pause(*this);
      std::vector<int> rows = SelectedRows();
      if (!rows.empty()) {
        QAbstractItemView* view = CurrentView();
        view->edit(model_->index(rows[0], 0));
      }
      return;
    }
    case 2198:
      listView_->selectAll();
      return;
    // The dot ties the marker to the end of the base name: "IMG_L.JPG" matches, since case is
    // ignored, but "IMG_Left.JPG" does not.
    case 2237: SelectByName("_l."); return;
    case 2238: SelectByName("_r."); return;
    case 4216: case 4217: CopyMoveToFolder(id); return;
    case 4218: DeleteSelection(); return;
    case 2222: ClipboardCopy(false); return;
    case 2223: ClipboardCopy(true); return;
    case 2224: Paste(); return;
    case 2226: RenameSeries(); return;
    case 2140: {
      // Peers counts this window too, so fewer than two means that it is alone: a second browser
      // is started as a process of its own. With two running they are tiled.
      if (Peers().size() < 2)
        StartProgram({shell().programPath.empty() ? QCoreApplication::applicationFilePath().toStdString()
                                                  : shell().programPath,
                      "IDM_FLVIEW"});
      else
        Command(2136);
      return;
    }
    case 2136: TileBrowsers(); return;
    case 2137: {
      QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
      QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
      int half = area.width() / 2;
      // The whole window, its frame included, takes the half: its title bar stays on the screen.
      const QMargins m = KnownFrameMargins(this);
      // PlaceFrame takes a client size, so the frame is subtracted from the half. An area of 1920
      // x 1040 with margins 4, 28, 4, 4 gives a client of 952 x 980, with 28 pixels left free
      // below. An lParam of 1 means the left half, anything else the right.
      PlaceFrame(QRect(area.left() + (lParam == 1 ? 0 : half), area.top(), std::max(100, half - m.left() - m.right()),
                       std::max(100, area.height() - 28 - m.top() - m.bottom())));
      return;
    }
    case 2138:
      // The new value is sent, not a request to flip, so both browsers end in the same state even
      // if their trees differed. Case 2139 copies the value into the receiver's own toggle.
      browserTreeToggle_ = (browserTreeToggle_ + 1) % 2;
      Broadcast(2139, browserTreeToggle_, 2);
      return;
    case 2139:
      treeHidden_ = lParam != 0;
      browserTreeToggle_ = treeHidden_ ? 1 : 0;
      Relayout();
      return;
    // The step is sent in the form that suits this window's mode, and each receiver, this window
    // among them, applies it in its own mode: 2214 carries pixels, 2135 only a direction. The
    // limit of 0 reaches all browsers.
    case 2133: case 2134: {
      int sign = id == 2133 ? -1 : 1;
      if (browserListMode_ == 0) {
        lastScrollDelta_ = sign * ThumbnailRowHeight(thumbnailSize_);
        Broadcast(2214, lastScrollDelta_, 0);
      } else {
        Broadcast(2135, sign, 0);
      }
      if (id == 2134) CurrentView()->setFocus();
      return;
    }
    case 2135:
      ScrollBy(int(lParam) * (browserListMode_ == 0 ? ThumbnailRowHeight(thumbnailSize_) : 10));
      return;
    case 2214: {
      if (browserListMode_ != 0) {
        ScrollBy(int(lParam));
        return;
      }
      int row = ThumbnailRowHeight(thumbnailSize_);
      // In thumbnail mode only the sign of lParam is used. Each browser moves to its own next row
      // boundary, so two windows with different thumbnail sizes both stay aligned to their rows.
      int d = RowBoundaryDelta(lParam < 0 ? -1 : 1, ScrollOrigin(), row);
      lastScrollDelta_ = d;
      ScrollBy(d);
      return;
    }
    case 2225: RefreshAfterChange(true); return;
    case 2012: SwapBrowsers(); return;
    default: break;
  }
  if ((id >= 4100 && id <= 4103) || (id >= 4203 && id <= 4208) || (id >= 4210 && id <= 4212) || id == 4225) {
    // View changes go out as id + 10000. HandleRequest passes that range to ViewCommand, which
    // applies it without sending it on, so browsers cannot send a change back and forth. The limit
    // of 2 covers this window and one other.
    Broadcast(id + 10000, 0, 2);
    return;
  }
  if (id >= 14100) ViewCommand(id);
}

void BrowserWindow::ViewCommand(int id) {
  FrameState& s = frame();
  // Back to the id as the menus use it: 14210 becomes 4210. What follows changes this window only.
  int base = id - 10000;
  if (base >= 4100 && base <= 4103) {
    s.nViewType = base;
    WriteSettingInt("nViewType", base);
    int mode = base == 4100 ? 0 : base == 4101 ? 2 : base == 4102 ? 3 : 1;
    browserListMode_ = mode;
    ApplyListMode();
    return;
  }
  if (base >= 4205 && base <= 4208) {
    int column = base - 4205;
    // Sorting moves the rows: the squares move with their records.
    std::vector<std::pair<BrowserFileRecord, QPixmap>> rows;
    for (size_t i = 0; i < records_.size(); ++i) rows.emplace_back(records_[i], model_->thumbnailAt(int(i)));
    // A stable sort keeps the earlier order among equals: sorted by name and then by type, the
    // names stay in order within each type.
    std::stable_sort(rows.begin(), rows.end(),
                     [column](const auto& a, const auto& b) { return CompareListItems(a.first, b.first, column) < 0; });
    // A running fill delivers by index: make the list again in the new order.
    bool complete = delivered_ >= int(records_.size());
    for (size_t i = 0; i < rows.size(); ++i) records_[i] = rows[i].first;
    model_->Reset(&records_, thumbnailSize_);
    if (complete) {
      for (size_t i = 0; i < rows.size(); ++i) model_->SetThumbnail(int(i), rows[i].second);
    } else {
      // The worker's indexes belong to the old order. Raising the generation discards squares
      // already queued, and a new job starts with the names as they stand now.
      thread_.Stop();
      ++generation_;
      delivered_ = 0;
      StartThumbnails();
    }
    return;
  }
  if (base == 4203 || base == 4204 || (base >= 4210 && base <= 4212) || base == 4225) {
    thread_.Stop();
    // The two switches flip at each call, while the size items set a fixed value and may be
    // repeated.
    if (base == 4203) thumbOnlyWithExif_ ^= 1;
    else if (base == 4204) exifColumnsShown_ ^= 1;
    else thumbnailSize_ = base == 4210 ? 160 : base == 4211 ? 120 : base == 4212 ? 80 : s.ExtraSize;
    // Changing the size or the Exif filter also switches to the thumbnail mode; showing or hiding
    // the Exif columns leaves the mode alone.
    if (base != 4204) {
      browserListMode_ = 0;
      s.nViewType = 4100;
    }
    s.nViewStyle = base;
    WriteSettingInt("nViewStyle", base);
    FillList();
  }
}

void BrowserWindow::SelectByName(const char* marker) {
  std::vector<int> rows;
  for (size_t i = 0; i < records_.size(); ++i)
    if (!records_[i].name.empty() && NameContains(marker, records_[i].name)) rows.push_back(int(i));
  SelectRows(rows);
}

void BrowserWindow::OpenSelected(int command) {
  PauseScope pause(*this);
  std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  FrameState& s = frame();
  // The frame is sent only a number, so the file name, the layout and the mode have to stand in
  // the shared state before sendToFrame.
  s.rightFileName = browserFolder_ + records_[rows[0]].name;
  if (!host_.frameExists || !host_.frameExists()) {
    MessageBox(ToWindowRef(this), LoadResString(2736), LoadResString(2505), MB_OK | MB_ICONWARNING);
    return;
  }
  // Remembered for ShowSelectedItem, which selects this row when the browser is shown again.
  browserSelectedIndex_ = rows[0];
  s.openedFromBrowser = 1;
  if (command >= 2192 && command <= 2195) {
    // Commands 2192 to 2195 are the layouts 0 to 3, so 2194 sets 2. The pending mark is touched
    // only when the mode really changes: entering single mode sets it to 1, leaving it sets it to
    // 0.
    shell().inputStereoLayout = command - 2192;
    if (s.singleImageMode == 1) s.menuSwitchPending = 0;
    s.singleImageMode = 0;
  } else if (command == 2196) {
    if (s.singleImageMode == 0) s.menuSwitchPending = 1;
    s.singleImageMode = 1;
  }
  host_.sendToFrame(2058);
  if (host_.showFrame) host_.showFrame();
}

void BrowserWindow::OpenPairHere() {
  PauseScope pause(*this);
  std::vector<int> rows = SelectedRows();
  if (rows.size() < 2) return;
  FrameState& s = frame();
  // The rows come in list order, and any after the second are ignored. Sorted by name, "a_L.jpg"
  // stands before "a_R.jpg", so the _R file becomes rightFileName.
  s.secondFileName = browserFolder_ + records_[rows[0]].name;
  s.rightFileName = browserFolder_ + records_[rows[1]].name;
  if (!host_.frameExists || !host_.frameExists()) {
    MessageBox(ToWindowRef(this), LoadResString(2736), LoadResString(2505), MB_OK | MB_ICONWARNING);
    return;
  }
  browserSelectedIndex_ = rows[1];
  s.openedFromBrowser = 1;
  host_.sendToFrame(1600);
  if (host_.showFrame) host_.showFrame();
}

void BrowserWindow::OpenPairFromTwoBrowsers() {
  PauseScope pause(*this);
  std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  FrameState& s = frame();
  std::string right = browserFolder_ + records_[rows[0]].name;
  // The other browser's first selected file (its answer; also left in LRopen).
  QString other;
  for (const Peer& peer : Peers()) {
    // The peer without a socket is this window itself. The first other browser answers with the
    // path of its first selected picture; an empty answer, for no selection or no other browser,
    // ends the command below.
    if (peer.socket.empty()) continue;
    other = SendPeer(peer, 2143, 6);
    break;
  }
  s.rightFileName = right;
  s.secondFileName = other.toStdString();
  if (s.secondFileName.empty()) return;
  if (!host_.frameExists || !host_.frameExists()) {
    MessageBox(ToWindowRef(this), LoadResString(2736), LoadResString(2505), MB_OK | MB_ICONWARNING);
    return;
  }
  browserSelectedIndex_ = rows[0];
  s.openedFromBrowser = 1;
  if (host_.showFrame) host_.showFrame();
  host_.sendToFrame(1600);
}

void BrowserWindow::ChooseFolder() {
  if (!dialogs.chooseFolder) return;
  // The dialog starts from the folder without its final slash, "/home/" as "/home"; the root "/"
  // is kept whole because nothing would be left of it.
  std::string start = browserFolder_.size() > 1 ? browserFolder_.substr(0, browserFolder_.size() - 1) : browserFolder_;
  std::string chosen = dialogs.chooseFolder(browserFolder_, start);
  if (chosen.empty()) return;
  browserFolder_ = WithFinalSlash(chosen);
  frame().OpenFolder = browserFolder_;
  thread_.Stop();
  OpenFolder(browserFolder_);
}

void BrowserWindow::ExportCsv() {
  // The export repeats what the details view shows, so it asks the user to switch to that view
  // first.
  if (browserListMode_ != 1) {
    MessageBox(ToWindowRef(this), "詳細表示内容をファイルに保存します。\n詳細表示に切り替えてください。", "実行注意",
               MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (!dialogs.csvFileName) return;
  std::string path = dialogs.csvFileName(browserFolder_);
  if (path.empty()) return;
  // Without the Exif columns only name, size, type and date are written. The titles are the
  // strings 4 to 7 then, or 4 to 20 with all columns.
  int n = exifColumnsShown_ ? kBrowserColumnCount : 4;
  std::vector<std::string> titles;
  for (int c = 0; c < n; ++c) titles.push_back(LoadResString(4 + c));
  std::vector<std::vector<std::string>> rows;
  for (const BrowserFileRecord& r : records_) {
    std::vector<std::string> row;
    for (int c = 0; c < n; ++c) row.push_back(BrowserColumnText(r, c));
    rows.push_back(std::move(row));
  }
  std::string bytes = BuildBrowserCsv(titles, rows);
  // A file that stands at the name is asked about here, and only that very
  // file is replaced on Yes (the dialog hands the name over without asking).
  SafeFileWriter writer(path, Existing::Ask([this](const std::string& target) {
                          return MessageBox(ToWindowRef(this), LoadResString(2512), target,
                                            MB_YESNO | MB_ICONWARNING) == IDYES;
                        }));
  if (!writer.Open()) {
    if (writer.Status().refusal == Refusal::Kept) return;  // the user keeps the file
    MessageBox(ToWindowRef(this), "ファイルが使用中等の理由で、オープンできません。\n" + writer.Status().Text(), path,
               MB_OK | MB_ICONWARNING);
    return;
  }
  if (!writer.Write(bytes.data(), bytes.size()) || !writer.Commit())
    MessageBox(ToWindowRef(this), "ファイルがオープンできません。\n" + writer.Status().Text(), path, MB_OK | MB_ICONWARNING);
}

namespace {

// What one picture of an Exif command does about its side file.
struct PlannedExf {
  // None stands for a picture without readable Exif, or for a command that writes no side files.
  // Only Write lets the picture be processed; Declined and Taken come with the reason that goes
  // into the closing message.
  enum Kind { None, Write, Declined, Taken } kind = None;
  ExfTarget target;
  std::string why;  // Declined, Taken: the reason the picture is left as it is
};

// The side files of one command, planned before anything is written: the
// first picture of a name keeps it (x.jpg before x.jps), a side file that
// stands there is asked about once through the command's one rule, which
// holds that very file, and a picture that gets no side file is then left
// as it is.
std::vector<PlannedExf> PlanSideFiles(const std::vector<std::string>& paths, const std::vector<bool>& withExif,
                                      const Existing& rule) {
  std::vector<PlannedExf> plan(paths.size());
  std::vector<std::string> planned;
  // Maps the short list of pictures with Exif back to the full one: if only pictures 0 and 2 have
  // Exif, at is {0, 2}. The owners index the short list, the plan the full one.
  std::vector<size_t> at;
  for (size_t i = 0; i < paths.size(); ++i)
    if (withExif[i]) {
      planned.push_back(paths[i]);
      at.push_back(i);
    }
  const std::vector<size_t> owners = ExfOwners(planned);
  for (size_t k = 0; k < planned.size(); ++k) {
    PlannedExf& p = plan[at[k]];
    p.target.path = ExfPathFor(planned[k]);
    p.target.existing = rule;
    // A picture that owns its side file has its own index as owner. With x.jpg and x.jps the
    // second has owner 0, is marked Taken, and its reason names the first.
    if (owners[k] != k) {
      p.kind = PlannedExf::Taken;
      p.why = "le fichier de sauvegarde « " + GetFileNamePart(p.target.path) + " » est celui de « " +
              GetFileNamePart(planned[owners[k]]) + " » : cette image n'a pas de sauvegarde.";
      continue;
    }
    // Asked here, before anything is written; the write then replaces only
    // the file the user said Yes to.
    const FileStatus may = MayReplace(p.target.path, rule);
    // Only the user's own No counts as Declined. Any other refusal stays Write, so that the
    // operation itself meets it and reports it.
    p.kind = may.refusal == Refusal::Kept ? PlannedExf::Declined : PlannedExf::Write;
    if (p.kind == PlannedExf::Declined) p.why = may.Text();
  }
  return plan;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it. A path that cannot be examined
  // counts as no link.
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// "« name »" and the reason; a reason that starts with the picture's own
// path (the door's words) takes its name in the path's place.
std::string UnchangedLine(const std::string& path, std::string reason) {
  // Line breaks would split the entry, and the closing message gives each picture one line.
  std::replace(reason.begin(), reason.end(), '\n', ' ');
  const std::string name = "« " + GetFileNamePart(path) + " »", spelled = "« " + path + " »";
  // "« /a/x.jpg » est occupé" becomes "« x.jpg » est occupé", so the picture is not named twice.
  if (reason.compare(0, spelled.size(), spelled) == 0) return name + reason.substr(spelled.size());
  return name + " : " + reason;
}

// The reason a failed operation gives: its messages, each with the file it
// names when that is not the picture; `otherwise` when it said nothing.
std::string ReasonOf(const std::vector<StatusMessage>& messages, const std::string& path, const std::string& otherwise) {
  std::string reason;
  for (const StatusMessage& m : messages) {
    std::string text = MessageText(m);
    const std::string caption = MessageCaption(m);
    if (!caption.empty() && caption != path && text.find(caption) == std::string::npos)
      text += " (« " + caption + " »)";
    if (!text.empty()) reason += (reason.empty() ? "" : " ") + text;
  }
  return reason.empty() ? otherwise : reason;
}

// The pictures a command left as they were, for its closing message.
class UnchangedPictures {
 public:
  void Add(const std::string& path, const std::string& reason) { lines_.push_back(UnchangedLine(path, reason)); }
  // The count line, then one line per picture (the first kShown of them).
  std::string After(const std::string& countLine) const {
    if (lines_.empty()) return countLine;
    std::string text = countLine + "\n";
    // With 23 pictures the first 20 are listed and the last line reads "… et 3 autres.", which
    // keeps the message box to a bounded height.
    for (size_t i = 0; i < lines_.size() && i < kShown; ++i) text += "\n" + lines_[i];
    if (lines_.size() > kShown) text += "\n… et " + std::to_string(lines_.size() - kShown) + " autres.";
    return text;
  }
  static constexpr size_t kShown = 20;

 private:
  std::vector<std::string> lines_;
};

// Why the segment rewrite of a restore left the picture as it was.
std::string RewriteReason(int result, const FileStatus& why, const CollectingSink& said, const std::string& path,
                          const std::string& exf) {
  // The most precise reason wins: a failed opening names the side file, then comes the status of
  // the file operation, and only without either the collected messages or a general sentence.
  if (result == SegmentsCannotOpenOutput) return LoadResString(2704) + " (« " + exf + " »)";
  if (!why.ok()) return why.Text();
  return ReasonOf(said.messages, path,
                  result == SegmentsBadSegment ? "un segment du fichier JPEG est incorrect."
                                               : "les informations Exif n'ont pas pu être restaurées.");
}

// Writes the orientation of the menu's index in place: "" once the tag was
// written (with or without a thumbnail), else why the picture is as it was.
std::string WriteOrientation(const std::string& path, int menuIndex) {
  OrientationResult outcome = OrientationResult::NotWritten;
  platform::FileStatus why;
  // Any other result is not yet a failure: the outcome tells whether the tag was written all the
  // same. The two outcomes without a sentence of their own fall through to the reason in why.
  if (SetExifOrientation(path, menuIndex, &outcome, &why) == 1) return {};
  switch (outcome) {
    case OrientationResult::Written: return {};
    case OrientationResult::NoOrientationTag: return "ses informations Exif n'ont pas d'indicateur d'orientation.";
    case OrientationResult::NoExif: return "aucune information Exif dans ce fichier.";
    case OrientationResult::Unwritable: return "son indicateur d'orientation ne peut pas être écrit.";
    case OrientationResult::CannotOpen:
    case OrientationResult::NotWritten: break;
  }
  return why.ok() ? "le fichier ne peut pas être réécrit." : why.Text();
}

}  // namespace

// Runs one Exif command over the selected pictures. First the state of each is recorded, then the
// side files are settled, then the pictures are handled one by one. Every picture is either
// counted in done or entered in unchanged with a reason, so the closing message accounts for the
// whole selection; a new branch has to keep to that.
void BrowserWindow::ExifLoop(int command) {
  WindowRef owner = ToWindowRef(this);
  QString savedTitle = windowTitle();
  int backup = 0;
  // Only removing the Exif data and remaking the thumbnail offer a backup. Cancel leaves before
  // anything is paused or changed.
  if (command == 4214 || command == 4221) {
    int answer = MessageBox(owner, LoadResString(2731), LoadResString(2716), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return;
    backup = answer == IDYES ? 1 : 0;
  }
  // Keeps the thumbnail thread from working on files that are being rewritten, up to the end of
  // the command.
  PauseScope pause(*this);
  std::vector<int> rows = SelectedRows();
  int total = int(rows.size());
  int done = 0, index = 0;
  bool orientation = command >= 4240 && command <= 4247;
  // Each picture as it stands before the command: a link, a JPEG or not, and
  // what the Exif reader says of it.
  std::vector<std::string> paths;
  std::vector<bool> isLink, isJpeg, withExif;
  std::vector<int> exifRead;
  for (int row : rows) {
    paths.push_back(browserFolder_ + records_[row].name);
    isLink.push_back(IsSymbolicLink(paths.back()));
    isJpeg.push_back(GetBrowserLoaderKind(paths.back()) == kBrowserJpeg &&
                     GetBrowserLoaderKind(records_[row].name) != kBrowserDas);
    std::vector<uint8_t> ignored;
    // Links and files of other formats are not read at all and get ExifNotFound, so that the four
    // lists keep the same length as paths.
    exifRead.push_back(isJpeg.back() && !isLink.back() ? ReadJpegExifThumbnail(paths.back(), ignored, nullptr, nullptr)
                                                       : ExifNotFound);
    // A result below 2 counts as readable Exif. The others, none found or a block that could not
    // be opened or read, are told apart in the loop.
    withExif.push_back(isJpeg.back() && !isLink.back() && exifRead.back() < 2);
  }
  const bool sideFiles = command == 4234 || backup == 1;
  // One rule for the whole command: it asks 2623 about each side file that
  // stands there, holds that very file, and keeps every answer.
  const Existing sideFileRule = Existing::Ask([owner](const std::string& target) {
    return MessageBox(owner, LoadResString(2623), target, MB_YESNO | MB_ICONQUESTION) == IDYES;
  });
  // Without side files the plan still has one entry per picture, so plan[i] is valid for every
  // command.
  const std::vector<PlannedExf> plan =
      sideFiles ? PlanSideFiles(paths, withExif, sideFileRule) : std::vector<PlannedExf>(paths.size());
  UnchangedPictures unchanged;
  // A changed picture's warnings are shown at once; an unchanged one's are
  // its reason in the closing message.
  auto settle = [&](size_t i, const Status& status, const CollectingSink& said, const std::string& otherwise) {
    // The result tells the caller whether to count the picture. On failure it is entered in
    // unchanged right here, so the caller must not add it again.
    if (status.ok()) {
      for (const StatusMessage& m : said.messages) UnownedBoxes().Add(m);
      ShowStatus(owner, status);
      return true;
    }
    std::vector<StatusMessage> messages = status.messages();
    messages.insert(messages.end(), said.messages.begin(), said.messages.end());
    unchanged.Add(paths[i], ReasonOf(messages, paths[i], otherwise));
    return false;
  };
  auto sideFileReady = [&](size_t i) {
    // As with settle, a false result means that the reason has been recorded already.
    if (plan[i].kind == PlannedExf::Write) return true;
    unchanged.Add(paths[i], plan[i].why);
    return false;
  };
  // processEvents in the loop lets user events in, so closing the window or pressing Esc can
  // happen in the middle. With this flag up, both only ask the loop to stop.
  inExifLoop_ = true;
  escapePressed_ = false;
  // Declared outside the loop because after a stop it marks the first picture not yet handled.
  size_t next = 0;
  for (; next < paths.size(); ++next) {
    const size_t i = next;
    ++index;
    const std::string& path = paths[i];
    bool stop = false;
    if (isLink[i]) {
      // Neither the link nor the file it names is changed: the user asked
      // for this name, and it is not the picture itself.
      unchanged.Add(path, FileStatus::Refused(Refusal::Link, path).Text());
    } else if (!isJpeg[i]) {
      unchanged.Add(path, "ce n'est pas un fichier JPEG.");
      // No ends the whole command; Yes goes on with the next picture.
      stop = MessageBox(owner, LoadResString(orientation ? 2784 : 2728), path, MB_YESNO | MB_ICONQUESTION) == IDNO;
    } else if (exifRead[i] == ExifCannotOpen) {
      FileStatus why;
      // Opened only to learn the system's reason and closed at once. If it opens this time after
      // all, a general sentence is used.
      if (std::FILE* f = OpenForReading(path, &why)) std::fclose(f);
      unchanged.Add(path, why.ok() ? "le fichier ne peut pas être ouvert." : why.Text());
    } else if (exifRead[i] != ExifNotFound && !withExif[i]) {
      // A block the reader cannot read is never replaced.
      unchanged.Add(path, "ses informations Exif ne peuvent pas être lues.");
    } else {
      const bool hasExif = withExif[i];
      // A yes is about the file there when asked: one put at its name
      // meanwhile is not changed.
      const platform::FileIdentity asked = platform::IdentityAt(path);
      auto noExif = [&](int question) {
        unchanged.Add(path, "aucune information Exif dans ce fichier.");
        stop = MessageBox(owner, LoadResString(question), path, MB_YESNO | MB_ICONQUESTION) == IDNO;
      };
      auto keepsItsExif = [&](int answer) {
        // Returns true when the picture is to be left alone. Yes goes ahead if the same file still
        // stands at the path, No skips this picture, and Cancel skips it and ends the command.
        if (answer == IDYES) {
          if (platform::SameIdentity(platform::IdentityAt(path), asked)) return false;
          unchanged.Add(path, FileStatus::Refused(Refusal::Changed, path).Text());
          return true;
        }
        stop = answer == IDCANCEL;
        unchanged.Add(path, stop ? "la commande a été arrêtée avant cette image."
                                 : "vous avez choisi de garder ses informations Exif.");
        return true;
      };
      CollectingSink said;
      // A break in here ends the work on this picture only. The whole command is ended through
      // stop, which is tested after the switch.
      switch (command) {
        case 4213: {
          if (hasExif) {
            if (keepsItsExif(MessageBox(owner, LoadResString(2433), path, MB_YESNOCANCEL | MB_ICONQUESTION))) break;
            // The new block takes the old one's place in a single rewrite, so
            // that a failure leaves the file with the Exif it had.
            ExifTemplateParams params = ExifTemplateParamsOf(shell(), UiProgress());
            params.unowned = &said;
            // The collected warnings go in with the status, so settle can show them after a
            // success or use them as the reason after a failure.
            if (settle(i, ReplaceWithMinimalExif(params, path), said, "les informations Exif n'ont pas pu être ajoutées."))
              ++done;
          } else {
            ExifCopyParams params = ExifCopyParamsOf(shell(), UiProgress());
            params.templates.unowned = &said;
            if (settle(i, CopyExifFromFile(params, path, std::string(), 0), said,
                       "les informations Exif n'ont pas pu être ajoutées."))
              ++done;
          }
          break;
        }
        case 4215: {
          // Nothing is touched before the side file is known to be there.
          const std::string exf = ExfPathFor(path);
          if (!platform::IsRegularFile(exf)) {
            unchanged.Add(path, LoadResString(2704) + " (« " + exf + " »)");
            break;
          }
          if (!hasExif) {
            // There is no Exif to lose here, so the side file's block goes in without a question.
            if (settle(i, ImportExifFromExf(path, said), said, "les informations Exif n'ont pas pu être restaurées."))
              ++done;
            break;
          }
          if (keepsItsExif(MessageBox(owner, LoadResString(2433), path, MB_YESNOCANCEL | MB_ICONQUESTION))) break;
          // The side file's block replaces the old one in a single rewrite, so
          // that a failure leaves the file with the Exif it had.
          FileStatus why;
          const int rewritten = RewriteJpegSegments(path, exf, ImportApp1, said, &why);
          // The Ok status makes settle take its success branch: it shows the collected warnings
          // and lets the picture be counted. A failed rewrite is explained by RewriteReason
          // instead.
          if (JpegSegmentsRewritten(rewritten) && settle(i, Status::Ok(1), said, {}))
            ++done;
          else
            unchanged.Add(path, RewriteReason(rewritten, why, said, path, exf));
          break;
        }
        case 4214:
          if (!hasExif) {
            noExif(2732);
            break;
          }
          // With a backup, it and the picture land together, the backup first.
          if (backup && !sideFileReady(i)) break;
          // The target is passed only when a backup was asked for, and sideFileReady has made sure
          // by then that it may be written.
          if (settle(i, RemoveExif(path, backup ? &plan[i].target : nullptr, said), said,
                     "les informations Exif n'ont pas pu être supprimées."))
            ++done;
          break;
        case 4221: {
          if (!hasExif) {
            noExif(2732);
            break;
          }
          // The backup the user asked for comes first: without it the file
          // is left as it is, and the failure is said.
          if (backup) {
            if (!sideFileReady(i)) break;
            // The backup call reports through its status alone, so settle gets an empty sink. A
            // good backup is not counted yet; only the new thumbnail adds to done.
            CollectingSink none;
            if (!settle(i, BackupExifToExf(path, plan[i].target), none,
                        "les informations Exif n'ont pas pu être enregistrées."))
              break;
          }
          // Only the thumbnail is new: the picture keeps its pixels and its orientation.
          const Status redone =
              RegenerateExifThumbnail(path, JpegEncodeParamsOf(shell()), UiProgress(), nullptr, PixelsAre::AsStored);
          if (redone.code() == 0) {
            ShowStatus(nullptr, redone);
            ++done;
          } else {
            unchanged.Add(path, ReasonOf(redone.messages(), path,
                                         exifRead[i] == ExifPresent
                                             ? "ses informations Exif n'ont pas de miniature."
                                             : "la miniature Exif n'a pas pu être refaite."));
          }
          break;
        }
        case 4234:
          if (!hasExif) {
            noExif(2732);
            break;
          }
          if (sideFileReady(i)) {
            CollectingSink none;
            if (settle(i, ExportExifToExf(path, plan[i].target), none,
                       "les informations Exif n'ont pas pu être enregistrées."))
              ++done;
          }
          break;
        // Command sends only known ids here, so what is left is 4240 to 4247, the orientations
        // with index 0 to 7: 4242 writes index 2.
        default: {
          if (!hasExif) {
            unchanged.Add(path, "aucune information Exif dans ce fichier.");
            stop = MessageBox(owner, LoadResString(2785), path, MB_YESNO | MB_ICONQUESTION) == IDNO;
            break;
          }
          if (const std::string why = WriteOrientation(path, command - 4240); why.empty())
            ++done;
          else
            unchanged.Add(path, why);
          break;
        }
      }
    }
    if (stop) {
      // This picture has its entry already; without the step it would be listed again among those
      // the stop left untouched.
      ++next;
      break;
    }
    setWindowTitle(QString::fromStdString(Format2(2738, index, total)));
    // Esc, read while the events are processed, asks before stopping.
    QCoreApplication::processEvents();
    if (escapePressed_) {
      // Taken down before the question, so that after a No the loop goes on and a later Esc asks
      // again.
      escapePressed_ = false;
      if (MessageBox(owner, LoadResString(2734), LoadResString(2689), MB_YESNO | MB_ICONQUESTION) == IDYES) {
        ++next;
        break;
      }
    }
  }
  // What a stop left untouched is named as well, so that the list accounts
  // for every picture the count leaves out.
  for (; next < paths.size(); ++next) unchanged.Add(paths[next], "la commande a été arrêtée avant cette image.");
  inExifLoop_ = false;
  setWindowTitle(savedTitle);
  // Exporting to side files leaves the pictures as they were, so only the other commands need the
  // list and its thumbnails made again.
  if (done > 0 && command != 4234) RefreshAfterChange(true);
  CurrentView()->setFocus();
  int result = command == 4213 ? 2730 : command == 4214 ? 2733 : command == 4215 ? 2735 : command == 4221 ? 2432
             : command == 4234 ? 2746 : 2786;
  MessageBox(owner, unchanged.After(Format2(result, done, total)), LoadResString(2737), MB_OK | MB_ICONWARNING);
}

void BrowserWindow::CopyMoveToFolder(int command) {
  FrameState& s = frame();
  bool move = command == 4217;
  if (!dialogs.toDir) return;
  // An empty destination is asked again.
  for (;;) {
    if (!dialogs.toDir(command)) return;
    // A relative path is asked for again like an empty one; only Cancel or an absolute path leaves
    // the loop.
    if (!s.ToDir.empty() && s.ToDir[0] == '/') break;
  }
  WriteSettingString("ToDir", s.ToDir);
  WriteSettingString("ToDir2", s.ToDir2);
  FileTransferResult result;
  {
    // The inner block ends the pause before the messages and the refresh that follow.
    PauseScope pause(*this);
    std::vector<std::string> sources = SelectedPaths();
    if (sources.empty()) return;
    // One file gets a full target path, several get the folder: "/a/x.jpg" sent to "/b" becomes
    // "/b/x.jpg". Paste makes the same distinction.
    std::string target = sources.size() < 2 ? WithFinalSlash(s.ToDir) + GetFileNamePart(sources[0]) : s.ToDir;
    result = TransferFiles(sources, target, move, [this](const std::string& to) {
      return MessageBox(ToWindowRef(this), LoadResString(2512), to, MB_YESNO | MB_ICONWARNING) == IDYES;
    });
  }
  ReportFailedTransfers(result, move ? "Impossible de déplacer ces fichiers :" : "Impossible de copier ces fichiers :");
  // Only a move takes files out of the folder shown, so a copy leaves the list as it is.
  if (move && result.done > 0) RefreshAfterChange(true);
  CurrentView()->setFocus();
}

void BrowserWindow::DeleteSelection() {
  std::vector<std::string> paths = SelectedPaths();
  if (paths.empty()) return;
  std::string names = GetFileNamePart(paths[0]);
  if (paths.size() > 1) names = std::to_string(paths.size()) + " fichiers";
  char question[1024];
  // The resource text is a printf format with one %s, filled with the single name or with a count
  // such as "3 fichiers".
  std::snprintf(question, sizeof question, LoadResString(2803).c_str(), names.c_str());
  // The yes is about the files there now: one put at a name meanwhile stays.
  std::vector<platform::FileIdentity> asked;
  for (const std::string& path : paths) asked.push_back(platform::IdentityAt(path));
  if (MessageBox(ToWindowRef(this), question, LoadResString(2802), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  int done = 0;
  {
    PauseScope pause(*this);
    // A file that cannot be moved to the trash is reported and the rest still go.
    for (size_t i = 0; i < paths.size(); ++i) {
      const std::string& path = paths[i];
      const platform::FileStatus trashed = platform::MoveToDesktopTrash(path, nullptr, &asked[i]);
      if (trashed)
        ++done;
      else
        MessageBox(ToWindowRef(this), trashed.Text(), LoadResString(2741), MB_OK | MB_ICONWARNING);
    }
  }
  if (done > 0) RefreshAfterChange(true);
  CurrentView()->setFocus();
}

// A cut touches no file: the move flag and the names go to the clipboard, and the files move only
// when Paste reads them. An empty selection leaves the clipboard as it was.
void BrowserWindow::ClipboardCopy(bool move) {
  PauseScope pause(*this);
  std::vector<std::string> names;
  for (int row : SelectedRows()) names.push_back(records_[row].name);
  if (names.empty()) return;
  QGuiApplication::clipboard()->setMimeData(MakeBrowserMimeData(move, browserFolder_, names));
}

void BrowserWindow::Paste() {
  std::optional<PasteList> list = ReadBrowserMimeData(QGuiApplication::clipboard()->mimeData());
  // Clipboard content that is no file list the browser can read ends the command without a
  // message.
  if (!list) return;
  FileTransferResult result;
  {
    PauseScope pause(*this);
    std::string target = list->sources.size() == 1 ? browserFolder_ + GetFileNamePart(list->sources[0]) : browserFolder_;
    result = TransferFiles(list->sources, target, list->move, [this](const std::string& to) {
      return MessageBox(ToWindowRef(this), LoadResString(2512), to, MB_YESNO | MB_ICONWARNING) == IDYES;
    });
  }
  ReportFailedTransfers(result, LoadResString(2514) + " :");
  if (result.done > 0) {
    // Emptied after even one success, so that a list whose files have moved away is not pasted
    // again.
    QGuiApplication::clipboard()->clear();
    if (list->move) {
      // A move also changes the folder the files came from, which the other browser may be
      // showing, so both refresh. That one raises itself as it does so, hence the raise here. A
      // copy concerns this window only.
      Broadcast(2225, 0, 2);
      raise();
      activateWindow();
    } else {
      RefreshAfterChange(true);
    }
  }
  CurrentView()->setFocus();
}

void BrowserWindow::ReportFailedTransfers(const FileTransferResult& result, const std::string& heading) {
  // Our copy has no shell to tell of the files it could not handle.
  if (result.failures.empty()) return;
  std::string text = heading + "\n";
  constexpr size_t kShown = 10;
  // The first ten failures are listed, and a line of dots stands for the rest.
  for (size_t i = 0; i < result.failures.size() && i < kShown; ++i) text += "\n" + result.failures[i];
  if (result.failures.size() > kShown) text += "\n...";
  MessageBox(ToWindowRef(this), text, LoadResString(2505), MB_OK | MB_ICONWARNING);
}

// Called by the model when a name was edited; true means that the file really has the new name. An
// unchanged name gives false without a message, as does the nameless record of an empty folder.
bool BrowserWindow::RenameInPlace(int row, const std::string& newName) {
  if (row < 0 || row >= int(records_.size()) || records_[row].name.empty()) return false;
  std::string why;
  int result = RenameOneFile(browserFolder_, records_[row].name, newName, &why);
  if (result < 0) {
    MessageBox(ToWindowRef(this), LoadResString(2667) + "\n\n" + why, browserFolder_ + records_[row].name,
               MB_OK | MB_ICONWARNING);
    return false;
  }
  if (result == 0) return false;
  // The record is changed in place, so the row keeps its position and its thumbnail; the list is
  // not sorted again until the next fill or sort.
  records_[row].name = newName;
  records_[row].extension = RecordExtension(newName);
  return true;
}

void BrowserWindow::RenameSeries() {
  FrameState& s = frame();
  PauseScope pause(*this);
  std::vector<std::string> names;
  for (int row : SelectedRows()) names.push_back(records_[row].name);
  if (names.empty() || !dialogs.renameSeries) return;
  // The dialog is called without arguments and works from these two members, so they have to be
  // set first.
  renameFolder = browserFolder_;
  renameNames = names;
  if (!dialogs.renameSeries()) return;
  (void)s;
  RefreshAfterChange(true);
}

// ---- instances ----

std::vector<BrowserWindow::Peer> BrowserWindow::Peers() {
  // This window comes first, marked by an empty socket, and callers rely on that place. Of the
  // other sockets only those that answer request 9000 are added, so what a browser no longer
  // running left behind is passed over.
  std::vector<Peer> peers{Peer{}};
  for (const std::string& socket : ListBrowserSockets()) {
    if (socket == server_->socketPath()) continue;
    if (SendToBrowser(socket, {9000, 0, {}}, nullptr, 2000)) peers.push_back(Peer{socket});
  }
  return peers;
}

QString BrowserWindow::SendPeer(const Peer& peer, int command, long long lParam, const QString& text, bool* ok) {
  BrowserRequest request{command, lParam, text};
  // This window is served by a direct call to HandleRequest, so a broadcast command takes the same
  // path here as in the other browsers.
  if (peer.socket.empty()) {
    if (ok) *ok = true;
    return HandleRequest(request);
  }
  QString answer;
  bool sent = SendToBrowser(peer.socket, request, &answer);
  if (ok) *ok = sent;
  return answer;
}

void BrowserWindow::Broadcast(int command, long long lParam, int limit) {
  int count = 0;
  for (const Peer& peer : Peers()) {
    SendPeer(peer, command, lParam);
    // The count includes this window, which comes first: a limit of 2 means this one and one
    // other, while 0 means no limit.
    if (limit && ++count >= limit) break;
  }
}

void BrowserWindow::TileBrowsers() {
  // Doubles as the side to take: this window is sent 1, the left half, the next browser 0, the
  // right half, and then the loop ends. Further browsers keep their place.
  int counter = 2;
  for (const Peer& peer : Peers()) {
    --counter;
    SendPeer(peer, 2137, counter);
    if (counter == 0) break;
  }
  RaiseAll();
}

void BrowserWindow::SwapBrowsers() {
  std::vector<Peer> peers = Peers();
  if (peers.size() < 2) return;
  // Both rectangles are read before either is set; otherwise the second window would be given its
  // own position back. If one does not answer, neither is moved.
  QString rect0 = SendPeer(peers[0], 9001, 0);
  QString rect1 = SendPeer(peers[1], 9001, 0);
  if (rect0.isEmpty() || rect1.isEmpty()) return;
  SendPeer(peers[0], 9002, 0, rect1);
  SendPeer(peers[1], 9002, 0, rect0);
}

void BrowserWindow::RaiseAll() {
  for (const Peer& peer : Peers())
    if (!peer.socket.empty()) SendPeer(peer, 9003, 0);
}

QString BrowserWindow::HandleRequest(const BrowserRequest& r) {
  // Answers a request from this or another browser: "1" for done, data for 9001 and 2143, and an
  // empty text for a command that is not accepted.
  switch (r.command) {
    case 9000: return "1";  // here
    case 9001: {
      QRect g = geometry();
      return QString("%1,%2,%3,%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    }
    case 9002: {
      QStringList v = r.text.split(',');
      // Takes the form that 9001 gives out, x, y, width and height of the client; any other number
      // of parts changes nothing.
      if (v.size() == 4) setGeometry(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
      return "1";
    }
    case 9003:
      raise();
      return "1";
    case 2143: {
      std::vector<std::string> paths = SelectedPaths();
      // Empty when nothing is selected, which the asking browser takes as no second picture.
      std::string path = paths.empty() ? std::string() : paths[0];
      WriteSettingString("LRopen", path);
      return QString::fromStdString(path);
    }
    // Only these commands are accepted from outside. They act on this window alone, so a request
    // is not broadcast again.
    case 2137: case 2139: case 2135: case 2214: case 2225:
      Command(r.command, r.lParam);
      return "1";
    default:
      if (r.command >= 14100 && r.command <= 14225) {
        ViewCommand(r.command);
        return "1";
      }
      return {};
  }
}

}  // namespace lentiva
