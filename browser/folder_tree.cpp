/*
 * Shows the folders of the file system as a tree whose levels are read from disk only when needed.
 * Each item carries its path, an image number and a sub-folder count, and a count of -1 marks a
 * level not yet read. Fill either probes a folder for one sub-folder, leaving a placeholder child,
 * or reads the whole level and probes each new child. Expanding an item and walking a path in
 * SelectFolder both test that count before filling. A change of current item swaps the folder
 * icons and reports the path through onFolderSelected.
 */
#include "browser/folder_tree.h"

#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QStorageInfo>
#include <QStyle>
#include <algorithm>
#include <filesystem>
#include <strings.h>
#include <system_error>

#include "core/path_utils.h"
#include "platform/user_folders.h"

namespace lentiva {
namespace fs = std::filesystem;
namespace {

constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
// A folder read and found empty holds 0, so it is not read again on the next expand.
constexpr int kSubFolderCountRole = Qt::UserRole + 3;  // -1 until filled
constexpr int kPlaceholderRole = Qt::UserRole + 4;

// Images 4 and 7 share one icon; 1 and any number not listed get the closed folder.
QIcon ImageIcon(const QStyle* style, int image) {
  switch (image) {
    case 2: return style->standardIcon(QStyle::SP_DirOpenIcon);
    case 3: return style->standardIcon(QStyle::SP_DriveFDIcon);
    case 5: return style->standardIcon(QStyle::SP_DriveCDIcon);
    case 6: return style->standardIcon(QStyle::SP_DriveNetIcon);
    case 4:
    case 7: return style->standardIcon(QStyle::SP_DriveHDIcon);
    default: return style->standardIcon(QStyle::SP_DirClosedIcon);
  }
}

// Sub-folders of a folder (not starting with "."), sorted without case;
// with `firstOnly` the first one found ends the search.
std::vector<std::string> SubFolders(const std::string& path, bool firstOnly) {
  std::vector<std::string> names;
  std::error_code ec;
  // An unreadable folder sets ec and yields no names; an error midway ends the loop and keeps the
  // names found so far.
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code typeError;
    if (name.empty() || name[0] == '.' || !it->is_directory(typeError)) continue;
    names.push_back(name);
    if (firstOnly) break;
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  return names;
}

}  // namespace

int VolumeImageOfType(const std::string& type) {
  if (type == "tmpfs" || type == "ramfs") return 7;
  if (type == "iso9660" || type == "udf") return 5;
  // rfind with position 0 is a prefix test, so "fuse.sshfs" and longer types beginning with it
  // count as network.
  if (type == "nfs" || type == "nfs4" || type == "cifs" || type == "smbfs" || type == "sshfs" ||
      type.rfind("fuse.sshfs", 0) == 0)
    return 6;
  if (type == "vfat" || type == "exfat" || type == "msdos") return 3;
  return 4;
}

FolderTree::FolderTree(QWidget* parent) : QTreeView(parent), model_(new QStandardItemModel(this)) {
  setObjectName("browserTree");
  setModel(model_);
  setHeaderHidden(true);
  // The column is as wide as its longest shown name (the pane scrolls
  // sideways): names are never cut to "...".
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  setEditTriggers(NoEditTriggers);
  setUniformRowHeights(true);
  // Opening a probed item replaces its placeholder with the real children before onExpanded runs.
  connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    QStandardItem* item = model_->itemFromIndex(index);
    if (!item) return;
    if (item->data(kSubFolderCountRole).toInt() < 0) Fill(item, true);
    if (onExpanded) onExpanded(item->data(kPathRole).toString().toStdString());
  });
  // Connected after setModel, because setModel gives the view a new selection model.
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex& previous) {
            // Only images 1 and 2 switch between closed and open; roots have 3 or more and keep
            // their drive icon. An invalid previous index gives a null item here.
            if (QStandardItem* old = model_->itemFromIndex(previous))
              if (old->data(kImageRole).toInt() <= 2) old->setIcon(ImageIcon(style(), 1));
            QStandardItem* item = model_->itemFromIndex(current);
            if (!item || item->data(kPlaceholderRole).toBool()) return;
            if (item->data(kImageRole).toInt() <= 2) item->setIcon(ImageIcon(style(), 2));
            if (onFolderSelected) onFolderSelected(item->data(kPathRole).toString().toStdString());
          });
  FillRoots();
}

QStandardItem* FolderTree::AddFolder(QStandardItem* parent, const QString& text, const std::string& path, int image) {
  auto* item = new QStandardItem(ImageIcon(style(), image), text);
  item->setData(QString::fromStdString(WithFinalSlash(path)), kPathRole);
  item->setData(image, kImageRole);
  item->setData(-1, kSubFolderCountRole);
  parent->appendRow(item);
  return item;
}

// Clearing deletes every item, so no item pointer may be kept across this call.
void FolderTree::FillRoots() {
  model_->clear();
  QStandardItem* top = model_->invisibleRootItem();
  std::vector<std::string> seen;
  auto addRoot = [&](const QString& text, const std::string& path, int image) {
    std::string p = WithFinalSlash(path);
    // The first entry for a path wins: a volume mounted at "/" is dropped here because "/" was
    // already added with image 4.
    if (std::find(seen.begin(), seen.end(), p) != seen.end()) return;
    std::error_code ec;
    if (!fs::is_directory(p, ec)) return;
    seen.push_back(p);
    QStandardItem* item = AddFolder(top, text, p, image);
    Fill(item, false);
  };
  addRoot("/", "/", 4);
  // The absolute home of platform/user_folders: a relative HOME would name a
  // folder under the working folder.
  const std::string home = platform::HomeFolder();
  if (!home.empty()) addRoot(QString::fromStdString(home), home, 4);
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady()) continue;
    std::string type = volume.fileSystemType().toStdString();
    // Kernel and container plumbing is no place for pictures.
    if (type == "proc" || type == "sysfs" || type == "devtmpfs" || type == "devpts" || type == "cgroup2" ||
        type == "overlay" || type == "mqueue" || type == "securityfs" || type == "debugfs" || type == "tracefs")
      continue;
    QString root = volume.rootPath();
    if (root.startsWith("/proc") || root.startsWith("/sys") || root.startsWith("/dev") || root.startsWith("/run/"))
      continue;
    addRoot(root, root.toStdString(), VolumeImageOfType(type));
  }
}

// With recurse false the count stays -1, which makes a later expand read the level in full. Either
// way the old children are deleted first, so pointers to them become invalid.
void FolderTree::Fill(QStandardItem* item, bool recurse) {
  item->removeRows(0, item->rowCount());
  std::string path = item->data(kPathRole).toString().toStdString();
  // A probe stops at the first sub-folder found, since one is enough to show the expand arrow.
  std::vector<std::string> names = SubFolders(path, !recurse);
  if (!recurse) {
    // Only whether there is something to open: one placeholder child.
    if (!names.empty()) {
      auto* placeholder = new QStandardItem(ImageIcon(style(), 2), QString());
      placeholder->setData(true, kPlaceholderRole);
      item->appendRow(placeholder);
    }
    return;
  }
  for (const std::string& name : names) {
    QStandardItem* child = AddFolder(item, QString::fromStdString(name), path + name, 1);
    Fill(child, false);
  }
  item->setData(int(names.size()), kSubFolderCountRole);
}

QStandardItem* FolderTree::FindChild(QStandardItem* parent, const std::string& name) {
  for (int i = 0; i < parent->rowCount(); ++i) {
    QStandardItem* child = parent->child(i);
    if (!child->data(kPlaceholderRole).toBool() && strcasecmp(child->text().toStdString().c_str(), name.c_str()) == 0)
      return child;
  }
  return nullptr;
}

// Walks down from the best root and selects the last folder it could match. For "/home/u/pics"
// with roots "/" and "/home/u/", the longer root wins and "pics/" is left to walk.
std::string FolderTree::SelectFolder(const std::string& path) {
  // The root that covers most of the path (the longest prefix, ignoring case).
  QStandardItem* top = model_->invisibleRootItem();
  QStandardItem* best = nullptr;
  size_t bestLength = 0;
  std::string wanted = WithFinalSlash(path);
  for (int i = 0; i < top->rowCount(); ++i) {
    // Both sides end with "/", so the root "/home/u/" cannot match "/home/user/".
    std::string root = top->child(i)->data(kPathRole).toString().toStdString();
    if (root.size() <= wanted.size() && strncasecmp(root.c_str(), wanted.c_str(), root.size()) == 0 &&
        root.size() > bestLength) {
      best = top->child(i);
      bestLength = root.size();
    }
  }
  if (!best) return {};
  QStandardItem* item = best;
  std::string rest = wanted.substr(bestLength);
  size_t start = 0;
  while (start < rest.size()) {
    size_t slash = rest.find('/', start);
    std::string component = rest.substr(start, slash - start);
    start = slash == std::string::npos ? rest.size() : slash + 1;
    if (component.empty()) continue;
    // Filled before expand below: otherwise the expanded handler would fill the item itself and
    // delete the child just found.
    if (item->data(kSubFolderCountRole).toInt() < 0) Fill(item, true);
    QStandardItem* child = FindChild(item, component);
    std::error_code ec;
    if (child && !fs::is_directory(child->data(kPathRole).toString().toStdString(), ec)) {
      Fill(item, true);  // the tree knew a folder that is gone
      // The refill has deleted the old child, so the pointer is dropped and the walk ends at its
      // parent.
      child = nullptr;
    }
    if (!child) break;
    expand(item->index());
    item = child;
  }
  if (item->data(kSubFolderCountRole).toInt() < 0) Fill(item, true);
  // Triggers onFolderSelected through currentChanged, but not when this item is already current.
  setCurrentIndex(item->index());
  scrollTo(item->index());
  return item->data(kPathRole).toString().toStdString();
}

// Gives an empty string when nothing is current, and also for a placeholder, which has no path.
std::string FolderTree::selectedFolder() const {
  QStandardItem* item = model_->itemFromIndex(currentIndex());
  return item ? item->data(kPathRole).toString().toStdString() : std::string();
}

// Tab and Esc are consumed only when their callback is set; otherwise the tree view handles them
// as usual.
void FolderTree::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Tab && onTab) {
    onTab();
    return;
  }
  if (event->key() == Qt::Key_Escape && onEscape) {
    onEscape();
    return;
  }
  QTreeView::keyPressEvent(event);
}

}  // namespace lentiva
