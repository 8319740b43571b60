// The browser's folder tree: our own model over std::filesystem, filled
// lazily (a placeholder child until a folder is opened, each new child
// filled one level to know whether it has sub-folders), with the roots "/",
// the home folder and the mounted volumes. A path is walked component by
// component without case down to the deepest folder found.
#pragma once

#include <QTreeView>
#include <functional>
#include <string>

class QStandardItem;
class QStandardItemModel;

namespace lentiva {

// Tree images: 1 closed folder, 2 open folder, 3 removable, 4 fixed, 5 CD-ROM,
// 6 network, 7 RAM disk.
int VolumeImageOfType(const std::string& fileSystemType);

class FolderTree : public QTreeView {
 public:
  explicit FolderTree(QWidget* parent = nullptr);

  // Rebuilds the roots (4219).
  void FillRoots();
  // Selects the deepest folder of the path that exists; returns its path
  // (ending with "/"), empty when no root matches.
  std::string SelectFolder(const std::string& path);
  // The folder of the selected item, ending with "/".
  std::string selectedFolder() const;
  // The width the shown names need, frame included.
  int NamesWidth() const { return sizeHintForColumn(0) + 2 * frameWidth(); }

  // Called when the user (or SelectFolder) selects another folder.
  std::function<void(const std::string& folder)> onFolderSelected;
  // A folder opened in the tree (its path, ending with "/").
  std::function<void(const std::string& folder)> onExpanded;
  // Tab and Esc in the tree.
  std::function<void()> onTab, onEscape;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QStandardItem* AddFolder(QStandardItem* parent, const QString& text, const std::string& path, int image);
  void Fill(QStandardItem* item, bool recurse);
  QStandardItem* FindChild(QStandardItem* parent, const std::string& name);

  QStandardItemModel* model_;
  bool selecting_ = false;
};

}  // namespace lentiva
