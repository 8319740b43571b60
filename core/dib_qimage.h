// Moving 24-bit image rows between a PackedDib (bottom-up, BGR) and a QImage
// (top-down), so that QPainter can draw on a copy of an image.
#pragma once

#include <QImage>

#include "core/packed_dib.h"

namespace lentiva {

// A top-down BGR888 copy of a 24-bit image; null image on failure.
QImage DibToBgrImage(const PackedDib* dib);
// The same of an image of any depth (converted to 24 bits first): the
// screen copy the views draw; null for none, an empty image or a failure.
QImage DibToQImage(const PackedDib* dib);
// Copies a BGR888 QImage of the same size into the 24-bit image.
void CopyBgrImageToDib(const QImage& image, PackedDib* dib);

}  // namespace lentiva
