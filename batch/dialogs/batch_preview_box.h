// The 120 x 120 preview box (control 1232) of the batch dialogs.
#pragma once

#include <QImage>
#include <QWidget>

#include "core/packed_dib.h"

namespace lentiva {

class PreviewBox : public QWidget {
 public:
  explicit PreviewBox(QWidget* parent);
  void SetImage(const PackedDib* dib);
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage image_;
};

}  // namespace lentiva
