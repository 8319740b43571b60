/*
 * Presents the browser's file records as a table, with either a small icon or a thumbnail in the
 * first column. The records belong to the caller and are read in place, while the model keeps a
 * parallel list of thumbnails, one per row. Reset ties the two together and must run again
 * whenever the number of records changes.
 */
#include "browser/browser_list_model.h"

#include <QPainter>

#include "core/settings.h"

namespace lentiva {
namespace {

// "ZLICON": a small picture frame.
QPixmap SmallIcon() {
  QPixmap icon(16, 16);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setPen(QColor(70, 70, 70));
  p.setBrush(QColor(250, 250, 250));
  p.drawRect(1, 2, 13, 11);
  p.fillRect(3, 8, 10, 4, QColor(90, 160, 90));
  p.fillRect(9, 4, 3, 3, QColor(230, 180, 40));
  return icon;
}

}  // namespace

// Only the pointer is kept, so the vector must outlive its use here. Null gives an empty table.
void BrowserListModel::Reset(const std::vector<BrowserFileRecord>* records, int thumbnailSize) {
  beginResetModel();
  records_ = records;
  thumbnails_.assign(records ? records->size() : 0, QPixmap());
  // Shown in thumbnail mode for rows whose picture has not been set.
  blank_ = QPixmap(thumbnailSize, thumbnailSize);
  blank_.fill(Qt::white);
  if (smallIcon_.isNull()) smallIcon_ = SmallIcon();
  endResetModel();
}

// Rows outside the current list are ignored. In icon mode the picture is stored without a signal,
// since nothing visible changes; SetThumbnailMode repaints the column later.
void BrowserListModel::SetThumbnail(int row, const QPixmap& pixmap) {
  if (row < 0 || row >= int(thumbnails_.size())) return;
  thumbnails_[row] = pixmap;
  if (thumbnailMode_) emit dataChanged(index(row, 0), index(row, 0), {Qt::DecorationRole});
}

void BrowserListModel::SetThumbnailMode(bool on) {
  if (thumbnailMode_ == on) return;
  thumbnailMode_ = on;
  // With no rows the last index would be row -1, so no signal is sent.
  if (rowCount()) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

QPixmap BrowserListModel::thumbnailAt(int row) const {
  return row >= 0 && row < int(thumbnails_.size()) ? thumbnails_[row] : QPixmap();
}

int BrowserListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !records_ ? 0 : int(records_->size());
}

int BrowserListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kBrowserColumnCount;
}

QVariant BrowserListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !records_ || index.row() >= int(records_->size())) return {};
  const BrowserFileRecord& r = (*records_)[index.row()];
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(BrowserColumnText(r, index.column()));
    case Qt::EditRole:
      return index.column() == 0 ? QString::fromStdString(r.name) : QVariant();
    case Qt::DecorationRole:
      if (index.column() != 0) return {};
      if (thumbnailMode_) return thumbnails_[index.row()].isNull() ? blank_ : thumbnails_[index.row()];
      return smallIcon_;
    case Qt::TextAlignmentRole:
      if (index.column() == 1 || index.column() >= 5) return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    default:
      return {};
  }
}

QVariant BrowserListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  // Titles are consecutive resources from 4 on: column 0 takes 4, column 1 takes 5.
  return QString::fromStdString(LoadResString(4 + section));
}

Qt::ItemFlags BrowserListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // Only the name column can be edited, and not where the name is empty.
  if (index.isValid() && index.column() == 0 && records_ && !(*records_)[index.row()].name.empty())
    f |= Qt::ItemIsEditable;
  return f;
}

bool BrowserListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || index.column() != 0 || !onRename) return false;
  // The model does not write the name itself: onRename does the work, and a new name shows only
  // once the record holds it. A refusal returns false and the view keeps the old text.
  if (!onRename(index.row(), value.toString().toStdString())) return false;
  // Signals the whole row, because other columns may change with the name.
  emit dataChanged(index, index.siblingAtColumn(kBrowserColumnCount - 1));
  return true;
}

}  // namespace lentiva
