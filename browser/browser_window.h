// The file browser "dgaslist": folder tree and list side by side in a
// splitter, menu FLVIEW, toolbar and two-part status bar. It lists one
// folder as thumbnails, small icons, a list or details, fills the thumbnails
// on its own thread, hands pictures to the main frame, works on the selected
// files and cooperates with the browsers of other instances.
#pragma once

#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/browser_records.h"
#include "browser/thumbnail_thread.h"

class QAbstractItemView;
class QLabel;
class QListView;
class QStackedWidget;
class QSplitter;
class QToolBar;
class QTreeView;

namespace lentiva {

class BrowserInstanceServer;
class BrowserListModel;
class FolderTree;
struct BrowserRequest;
struct FileTransferResult;

// What the browser asks of the main frame.
struct BrowserHost {
  std::function<bool()> frameExists;
  std::function<void(int command)> sendToFrame;
  std::function<void()> showFrame;   // show and bring to the front
  std::function<void()> closeFrame;  // the browser started alone closes
};

// Dialogs the commands open; tests script them.
struct BrowserDialogs {
  // A folder, or "" on Cancel.
  std::function<std::string(const std::string& title, const std::string& start)> chooseFolder;
  // The CSV file to write, or "" on Cancel (a file at that name is asked
  // about when it is written).
  std::function<std::string(const std::string& start)> csvFileName;
  // TODIR for 4216 (copy) or 4217 (move): edits frame().ToDir; false on Cancel.
  std::function<bool(int command)> toDir;
  // FLRENAME over the prepared list; false on Cancel.
  std::function<bool()> renameSeries;
  // The toolbar customisation; the new layout or nothing.
  std::function<bool(std::vector<int>& layout)> customiseToolbar;
};

// Where the browser window goes: `stored` is the frame's top-left corner
// with the client's size (as the window was closed), `frame` the window
// frame around the client as far as known. The window stays on the screen
// area (of `available`, the first one the primary) it overlaps most - the
// first when it overlaps none - moved and if need be shrunk until its frame,
// title bar first, lies inside. Returns the frame's top-left and the client's
// size in the same form.
QRect PlaceBrowserWindow(const QRect& stored, const QMargins& frame, const std::vector<QRect>& available);

class BrowserWindow : public QMainWindow {
 public:
  explicit BrowserWindow(BrowserHost host, QWidget* parent = nullptr);
  ~BrowserWindow() override;

  // Runs a browser command (the WM_COMMAND of the browser).
  void Command(int id, long long lParam = 0);
  BrowserDialogs dialogs;
  // The list FLRENAME works on (folder with "/", names), set before it opens.
  std::string renameFolder;
  std::vector<std::string> renameNames;

  // State for the frame and the tests.
  const std::string& folder() const { return browserFolder_; }
  const std::vector<BrowserFileRecord>& records() const { return records_; }
  int listMode() const { return browserListMode_; }
  int thumbnailSize() const { return thumbnailSize_; }
  bool treeHidden() const { return treeHidden_; }
  int selectedIndex() const { return browserSelectedIndex_; }
  int thumbnailsDelivered() const { return delivered_; }
  QImage thumbnail(int index) const;
  ThumbnailThread& thumbnailThread() { return thread_; }
  std::vector<int> SelectedRows() const;
  void SelectRows(const std::vector<int>& rows);
  std::vector<std::string> SelectedPaths() const;
  QListView* listView() const { return listView_; }
  QTreeView* detailsView() const { return detailsView_; }
  FolderTree* tree() const { return tree_; }
  const std::string& instanceSocket() const;
  // Renames one file in place (the list's label edit); false when refused.
  bool RenameInPlace(int row, const std::string& newName);
  // Selects the folder in the tree (which fills the list).
  void OpenFolder(const std::string& folder);
  // Makes the current list again, with a new thumbnail thread.
  void RebuildList();
  // Shows the item that was handed to the frame (the frame's 2036).
  void ShowSelectedItem();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolbar();
  void ApplyListMode();
  // The list or the details table, whichever is shown.
  QAbstractItemView* CurrentView() const;
  // Puts the window's frame at the rectangle's corner and gives the client its size.
  void PlaceFrame(const QRect& frameCornerAndClientSize);
  void FillList();
  // Starts the thread on the current records. Its squares gather in one
  // queue that the UI thread empties in short slices, so that a fast fill
  // never holds up input, painting or timers.
  void StartThumbnails();
  void TakeThumbnails(int generation);
  struct Arrivals;
  std::shared_ptr<Arrivals> arrivals_;
  void ContextMenu(const QPoint& at);
  void Relayout();
  void RefreshAfterChange(bool keepOrigin = true);
  int ScrollOrigin() const;
  void ScrollBy(int d);

  // The thread is paused around work on files.
  struct PauseScope {
    explicit PauseScope(BrowserWindow& w);
    ~PauseScope();
    BrowserWindow& w;
  };

  void OpenSelected(int command);
  void OpenPairHere();
  void OpenPairFromTwoBrowsers();
  void ChooseFolder();
  void ExportCsv();
  void ExifLoop(int command);
  void CopyMoveToFolder(int command);
  void DeleteSelection();
  void ClipboardCopy(bool move);
  void Paste();
  // One warning naming the files a copy, move or paste could not handle.
  void ReportFailedTransfers(const FileTransferResult& result, const std::string& heading);
  void RenameSeries();
  void ViewCommand(int id);
  void SelectByName(const char* marker);

  // Instances.
  QString HandleRequest(const BrowserRequest& request);
  struct Peer {
    std::string socket;  // empty: this browser
  };
  std::vector<Peer> Peers();
  QString SendPeer(const Peer& peer, int command, long long lParam, const QString& text = {}, bool* ok = nullptr);
  void Broadcast(int command, long long lParam, int limit);
  void TileBrowsers();
  void SwapBrowsers();
  void RaiseAll();

  BrowserHost host_;
  FolderTree* tree_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QListView* listView_ = nullptr;
  QTreeView* detailsView_ = nullptr;
  BrowserListModel* model_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QLabel* status_[2] = {};
  std::unique_ptr<BrowserInstanceServer> server_;

  std::string browserFolder_;
  std::vector<BrowserFileRecord> records_;
  ThumbnailThread thread_;
  int generation_ = 0;
  int delivered_ = 0;
  int browserListMode_ = 0;
  int thumbnailSize_ = 160;
  int thumbOnlyWithExif_ = 0;
  int exifColumnsShown_ = 0;
  int browserSelectedIndex_ = 0;
  int lastOpenCommand_ = 2192;
  int browserTreeToggle_ = 0;
  bool treeHidden_ = false;
  int lastScrollDelta_ = 0;
  int pauseDepth_ = 0;
  bool escapePressed_ = false;
  bool inExifLoop_ = false;
};

// The program's browser, or null.
BrowserWindow* FileBrowserWindow();

}  // namespace lentiva
