// Replacing the Exif thumbnail of a JPEG with one made from its picture,
// within the room the old thumbnail takes, so that the file keeps its length.
#pragma once

#include <string>

namespace lentiva {

// 0 when the thumbnail was replaced, 1 when it was not (no thumbnail, one of
// 9 bytes or less, or even quality 1 does not fit). For a file freshly
// encoded from upright pixels (its Exif copied from another): the orientation
// becomes 1.
int RegenerateExifThumbnail(const std::string& jpegPath);
// The same for the eye of a multi-picture file: centred on a 160 x 120 black
// canvas when jpegSampling is 2, and without its JFIF header. The eye's pixels
// are copied as stored, so it keeps its orientation.
int RegenerateExifThumbnailForMpo(const std::string& jpegPath);

}  // namespace lentiva
