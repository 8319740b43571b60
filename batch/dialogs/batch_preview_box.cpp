/*
 * Shows a small picture of the file under a dialog's cursor. ShowFile decides whether a path needs
 * reading, the loaded picture goes through SetImage into a QImage, and paintEvent scales that into
 * the framed box. AddPreviewColumn builds the box together with its check, but leaves connecting
 * the check to the dialog.
 */
#include "batch/dialogs/batch_preview_box.h"

#include <QPainter>
#include <filesystem>
#include <unistd.h>

#include "batch/batch_preview.h"
#include "core/dib_qimage.h"
#include "core/settings.h"
#include "shell/base/frame_settings.h"

namespace lentiva {

PreviewBox::PreviewBox(QWidget* parent) : QWidget(parent) {
  setFixedSize(120, 120);
  setObjectName("control1232");
}

void PreviewBox::SetImage(const PackedDib* dib) {
  image_ = dib ? DibToQImage(dib) : QImage();
  update();
}

void PreviewBox::ShowFile(const std::string& path, bool on, PreviewEndings endings) {
  if (!on) {
    // Forgetting the path makes the same file load again when the preview is switched back on.
    shownPath_.clear();
    SetImage(nullptr);
    return;
  }
  if (path == shownPath_) return;
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec) || ::access(path.c_str(), R_OK) != 0) return;
  // Noted before the load, so a file that gives no picture empties the box once and is not retried
  // on each call.
  shownPath_ = path;
  DibPtr image = LoadBatchPreview(path, endings);
  SetImage(image.get());
}

void PreviewBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  p.setPen(palette().mid().color());
  // A one-pixel pen draws one pixel past the rectangle's size, so 119 x 119 puts the frame on
  // pixels 0 to 119.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  if (image_.isNull()) return;
  const PreviewPlacement at = PlaceBatchPreview(image_.width(), image_.height());
  p.drawImage(QRect(at.x, at.y, at.width, at.height), image_);
}

PreviewColumn AddPreviewColumn(QWidget* owner, QBoxLayout* outer) {
  PreviewColumn column;
  auto* side = new QVBoxLayout;
  column.check = new QCheckBox(QString::fromUtf8("Montrer l'aperçu"), owner);
  column.check->setObjectName("control1231");
  column.check->setChecked(ReadStoredInt(kOpenPreview) == 1);
  side->addWidget(column.check);
  column.box = new PreviewBox(owner);
  side->addWidget(column.box);
  side->addStretch();
  outer->addLayout(side);
  return column;
}

}  // namespace lentiva
