// The list's model: one row per record, the 17 columns of the details view,
// the thumbnails as they arrive (a blank square until then) and the small
// icon of the other modes. The name column is edited in place.
#pragma once

#include <QAbstractTableModel>
#include <QPixmap>
#include <functional>
#include <vector>

#include "browser/browser_records.h"

namespace lentiva {

class BrowserListModel : public QAbstractTableModel {
 public:
  explicit BrowserListModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  void Reset(const std::vector<BrowserFileRecord>* records, int thumbnailSize);
  void SetThumbnail(int row, const QPixmap& pixmap);
  void SetThumbnailMode(bool on);
  QPixmap thumbnailAt(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // The in-place rename; true when the file took the new name.
  std::function<bool(int row, const std::string& name)> onRename;

 private:
  const std::vector<BrowserFileRecord>* records_ = nullptr;
  std::vector<QPixmap> thumbnails_;
  QPixmap blank_;
  QPixmap smallIcon_;
  bool thumbnailMode_ = true;
};

}  // namespace lentiva
