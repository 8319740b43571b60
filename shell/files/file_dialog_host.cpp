#include "shell/files/file_dialog_host.h"

#include <QGridLayout>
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
