/*
 * Copies pixels both ways between a bottom-up image and a top-down QImage, turning the row order
 * over; other depths pass through a 24-bit conversion first.
 */
#include "core/dib_qimage.h"

#include <cstring>

namespace lentiva {

QImage DibToBgrImage(const PackedDib* dib) {
  if (!dib || GetDibBitCount(dib) != 24) return {};
  const int w = GetDibWidth(dib), h = GetDibHeight(dib);
  QImage image(w, h, QImage::Format_BGR888);
  if (image.isNull()) return {};
  // Only the 3 * w pixel bytes are copied, since row padding may differ; with h = 3, y = 0 reads
  // row 2.
  for (int y = 0; y < h; ++y) std::memcpy(image.scanLine(y), DibRow(dib, h - 1 - y), 3 * size_t(w));
  return image;
}

QImage DibToQImage(const PackedDib* dib) {
  if (!dib || GetDibWidth(dib) == 0 || GetDibHeight(dib) == 0) return {};
  if (GetDibBitCount(dib) == 24) return DibToBgrImage(dib);
  DibPtr converted = ConvertDibTo24Bit(dib);
  return converted ? DibToBgrImage(converted.get()) : QImage();
}

void CopyBgrImageToDib(const QImage& image, PackedDib* dib) {
  const int w = GetDibWidth(dib), h = GetDibHeight(dib);
  // A mismatch in size or format leaves the target untouched, without any report.
  if (image.width() != w || image.height() != h || image.format() != QImage::Format_BGR888) return;
  for (int y = 0; y < h; ++y) std::memcpy(DibRow(dib, h - 1 - y), image.constScanLine(y), 3 * size_t(w));
}

}  // namespace lentiva
