// Helpers of the stereo container tests: small real JPEG eye images, and
// exiftool as the outside reader of what we write.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/packed_dib.h"

namespace lentiva::test {

// A 24-bit image with a gradient that differs by `seed`.
DibPtr MakeGradientDib(int width, int height, int seed);
// Writes the image as a colour JPEG (quality 95, no Exif); false on failure.
bool WriteJpegFile(const std::string& path, const PackedDib* dib);
// Largest difference of any channel between two 24-bit images of one size;
// 256 when the sizes differ or an image is missing.
int MaxPixelDifference(const PackedDib* a, const PackedDib* b);
// The mean absolute channel difference of two images of one size (256 else).
double MeanPixelDifference(const PackedDib* a, const PackedDib* b);

// Names this run's temporary folder (inside the test's private base) when
// nothing named it yet, for the code that works with scratch files.
void UseTempFolder();

// Tag values printed by exiftool (-s -n, all duplicates, one group level);
// keys are "Group:TagName". Empty when exiftool failed.
std::multimap<std::string, std::string> ExiftoolTags(const std::string& file, const std::vector<std::string>& tags);
// The first value of a tag ("" when missing).
std::string TagValue(const std::multimap<std::string, std::string>& tags, const std::string& key);
// The binary value of one tag (exiftool -b), e.g. "MPImage2" or "ThumbnailImage".
std::string ExiftoolBinary(const std::string& file, const std::string& tag);

}  // namespace lentiva::test
