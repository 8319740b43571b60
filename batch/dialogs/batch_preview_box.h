// The 120 x 120 preview box (control 1232) of the batch dialogs.
#pragma once

#include <QBoxLayout>
#include <QCheckBox>
#include <QImage>
#include <QWidget>

#include <string>

#include "batch/batch_preview.h"
#include "core/packed_dib.h"

namespace lentiva {

class PreviewBox : public QWidget {
 public:
  explicit PreviewBox(QWidget* parent);
  void SetImage(const PackedDib* dib);
  // The preview of the file under the dialog's cursor: nothing while the
  // preview is off; the file shown last is not read again; a file that
  // cannot be opened (a folder, a file without read access) keeps the
  // current picture.
  void ShowFile(const std::string& path, bool on, PreviewEndings endings = PreviewEndings::All);
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage image_;
  std::string shownPath_;
};

// The column right of a dialog's controls: the check "Montrer l'aperçu"
// (control 1231, as the setting nOpenPreview left it) above the preview box,
// both owned by `owner`, added to `outer`.
struct PreviewColumn {
  QCheckBox* check = nullptr;
  PreviewBox* box = nullptr;
};
PreviewColumn AddPreviewColumn(QWidget* owner, QBoxLayout* outer);

}  // namespace lentiva
