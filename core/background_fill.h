// Filling an image with the user's background picture ("wall"), tiled from the
// top-left corner, so that corrected eyes show it where no source pixel lands.
#pragma once

#include <functional>
#include <string>

#include "core/packed_dib.h"
#include "core/progress.h"

namespace lentiva {

// Decodes the background picture. The image library reads only BMP itself; the
// codecs install a loader that tries the JPEG, GIF and PNG readers in that
// order, whatever the file's extension.
using WallPictureLoader = std::function<DibPtr(const std::string& path, ProgressStop& progress)>;
// Installs the loader (an empty one restores the BMP reader).
void SetWallPictureLoader(WallPictureLoader loader);

// The first of "wall.gif", "wall.png", "wall.jpg" in the folder of the program
// file programPath that is a file (not a folder); empty when there is none.
std::string FindWallPicture(const std::string& programPath);

// Fills the 24-bit image in place with the background picture (found beside
// programPath) tiled from the top-left corner: 1 when filled (black when the
// picture cannot be decoded), 0 when there is no picture or the image is not
// 24-bit (the image is then untouched). Without an installed loader the BMP
// reader shows its progress on `progress`.
int FillDibWithWall(const std::string& programPath, PackedDib* dib, ProgressStop& progress);

// How a correction paints the pixels that have no source: with the wall
// picture beside the program file programPath while wall is set, else (or
// without a picture) they stay black.
struct WarpFill {
  bool wall = true;
  std::string programPath;
  ProgressStop* progress = nullptr;  // the picture's decoding (none: not shown)
};

// The progress object the fill's picture is decoded with.
inline ProgressStop& WallProgress(const WarpFill& fill) { return fill.progress ? *fill.progress : NoProgress(); }

}  // namespace lentiva
