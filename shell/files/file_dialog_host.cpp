#include "shell/files/file_dialog_host.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <algorithm>

#include "core/settings.h"

namespace lentiva {

PixelSize DialogSizeFromSetting(const std::string& value, PixelSize screen, QPoint topLeft) {
  int64_t packed = value.empty() ? 640 * 10000 + 480 : ParseInt(value);
  int w = int(packed / 10000), h = int(packed % 10000);
  w = std::max(w, 100);
  h = std::max(h, 100);
  w = std::max(std::min(w, screen.width - topLeft.x()), 100);
  h = std::max(std::min(h, screen.height - topLeft.y()), 100);
  return {w, h};
}

std::string DialogSizeSetting(PixelSize size) { return std::to_string(int64_t(size.width) * 10000 + size.height); }

FileDialogHost::FileDialogHost(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
    : QFileDialog(parent, title, folder, filter) {
  setOption(QFileDialog::DontUseNativeDialog, true);
  setOption(QFileDialog::DontConfirmOverwrite, true);
  connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) {
    currentFile_ = path.toStdString();
    if (onCurrentFile) onCurrentFile(currentFile_);
  });
  connect(this, &QFileDialog::filterSelected, this, [this](const QString&) {
    if (onFilterIndex) onFilterIndex(FilterIndex());
  });
}

void FileDialogHost::HideOk() {
  okHidden_ = true;
  if (auto* box = findChild<QDialogButtonBox*>("buttonBox"))
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) b->hide();
}

void FileDialogHost::SetCancelShown(bool shown) {
  if (auto* box = findChild<QDialogButtonBox*>("buttonBox"))
    if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel)) cancel->setVisible(shown);
}

int FileDialogHost::FilterIndex() const { return int(nameFilters().indexOf(selectedNameFilter())) + 1; }

void FileDialogHost::SetFilterIndex(int index) {
  const QStringList filters = nameFilters();
  if (index >= 1 && index <= filters.size()) selectNameFilter(filters[index - 1]);
}

std::string FileDialogHost::CurrentFolder() const {
  std::string folder = directory().absolutePath().toStdString();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::vector<std::string> FileDialogHost::SelectedNames() const {
  std::vector<std::string> names;
  for (const char* viewName : {"listView", "treeView"}) {
    auto* view = findChild<QAbstractItemView*>(viewName);
    if (!view || !view->isVisible() || !view->selectionModel()) continue;
    for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
      const QString path = index.data(QFileSystemModel::FilePathRole).toString();
      if (!path.isEmpty()) names.push_back(QFileInfo(path).fileName().toStdString());
    }
    if (!names.empty()) return names;
  }
  // A name typed in the field (no list selection): the one current file.
  if (!currentFile_.empty()) names.push_back(QFileInfo(QString::fromStdString(currentFile_)).fileName().toStdString());
  return names;
}

void FileDialogHost::accept() {
  if (okHidden_) {
    // Enter opens a typed folder; files are started from the panel's buttons.
    const QString typed = TypedName();
    const QString path = QDir(directory()).absoluteFilePath(typed);
    if (!typed.isEmpty() && QFileInfo(path).isDir()) setDirectory(path);
    return;
  }
  QFileDialog::accept();
}

void FileDialogHost::SetPanel(QWidget* panel) {
  panel_ = panel;
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    grid->addWidget(panel, grid->rowCount(), 0, 1, grid->columnCount());
  } else if (layout()) {
    layout()->addWidget(panel);
  }
}

QString FileDialogHost::TypedName() const {
  auto* edit = findChild<QLineEdit*>("fileNameEdit");
  return edit ? edit->text() : QString();
}

void FileDialogHost::SetTypedName(const QString& name) {
  if (auto* edit = findChild<QLineEdit*>("fileNameEdit")) edit->setText(name);
}

void FileDialogHost::KeepSizeIn(const std::string& settingName) {
  sizeSetting_ = settingName;
  std::string value;
  ReadSettingString(settingName, value);
  PixelSize screen{4096, 4096};
  if (QScreen* s = QGuiApplication::primaryScreen()) screen = {s->availableGeometry().width(), s->availableGeometry().height()};
  PixelSize size = DialogSizeFromSetting(value, screen, QPoint(std::max(x(), 0), std::max(y(), 0)));
  resize(size.width, size.height);
}

void FileDialogHost::done(int result) {
  if (!sizeSetting_.empty()) WriteSettingString(sizeSetting_, DialogSizeSetting({width(), height()}));
  QFileDialog::done(result);
}

}  // namespace lentiva
