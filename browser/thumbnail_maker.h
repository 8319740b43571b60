// One square thumbnail of the browser: the picture decoded in memory (the
// embedded Exif or DAS thumbnail first when the square is small enough),
// turned upright, kept in aspect in the centre of a white square, framed and
// marked with its orientation when it came from an embedded thumbnail. A
// file nothing can read gets the placeholder picture.
#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "core/packed_dib.h"

namespace lentiva {

// Squares at most this large use embedded Exif thumbnails.
inline constexpr int kLargestExifThumbnailSquare = 199;

struct ThumbnailPicture {
  DibPtr picture;          // null: nothing could read the file
  bool fromEmbedded = false;
  int orientation = 0;     // 2..8 when the picture was turned upright
};

// Decodes the file by its kind. onlyWithExif: nothing but embedded thumbnails.
ThumbnailPicture DecodeThumbnailPicture(const std::string& path, int thumbnailSize, bool onlyWithExif);

// The picture's size inside the square, in aspect.
struct ThumbnailGeometry {
  int width = 0, height = 0;
  bool preReduce = false;  // more than 10 times larger than the target
};
ThumbnailGeometry ComputeThumbnailGeometry(int pictureWidth, int pictureHeight, int thumbnailSize);

// The finished square (RGB888). An empty name (the record of an empty folder)
// gives a plain white square.
QImage RenderThumbnailSquare(const ThumbnailPicture& picture, int thumbnailSize, bool emptyRecord);

// The 26 x 32 picture of a file that cannot be shown.
QImage PlaceholderPicture();

}  // namespace lentiva
