/*
 * Builds gradient images, saves them as JPEG, and measures how far decoded pixels differ from
 * expected ones. The two difference functions share one comparison loop and report 256 when the
 * images cannot be compared. Metadata is checked from outside by running exiftool, which writes
 * its answer to a file in a fresh folder that is then read back.
 */
#include "tests/formats/container_fixtures.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "core/temp_folder.h"
#include "formats/jpeg_writer.h"
#include "platform/process.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/test_env.h"

namespace lentiva::test {

DibPtr MakeGradientDib(int width, int height, int seed) {
  DibPtr dib = CreateDib(width, height, 24);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = DibRow(dib.get(), y);
    for (int x = 0; x < width; ++x) {
      // The divisor is kept at 1 or more so that a one-pixel width or height does not divide by
      // zero.
      row[3 * x] = uint8_t(x * 255 / std::max(1, width - 1));
      row[3 * x + 1] = uint8_t(y * 255 / std::max(1, height - 1));
      // The sum wraps modulo 256: seed 7 at the origin gives 280, stored as 24.
      row[3 * x + 2] = uint8_t(seed * 40 + (x + y) / 4);
    }
  }
  return dib;
}

bool WriteJpegFile(const std::string& path, const PackedDib* dib) {
  RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(dib), GetDibWidth(dib), GetDibHeight(dib));
  return rgb && test::ShowStatusBoxes(SaveRgbAsJpeg(path, rgb.get(), GetDibWidth(dib), GetDibHeight(dib), JpegSaveKind::Colour,
                              95, JpegEncodeParams{}, NoProgress())) == 1;
}

namespace {
// Feeds each byte difference to the callback and returns 0. A null image, unequal sizes or a depth
// other than 24 bits returns 256 before any callback, one above the largest possible byte
// difference, so a tolerance check cannot mistake it for a match.
template <typename F>
double Compare(const PackedDib* a, const PackedDib* b, F accumulate) {
  if (!a || !b || GetDibWidth(a) != GetDibWidth(b) || GetDibHeight(a) != GetDibHeight(b) ||
      GetDibBitCount(a) != 24 || GetDibBitCount(b) != 24)
    return 256;
  for (int y = 0; y < GetDibHeight(a); ++y)
    for (int x = 0; x < 3 * GetDibWidth(a); ++x) accumulate(std::abs(int(DibRow(a, y)[x]) - int(DibRow(b, y)[x])));
  return 0;
}
}  // namespace

int MaxPixelDifference(const PackedDib* a, const PackedDib* b) {
  int worst = 0;
  if (Compare(a, b, [&](int d) { worst = std::max(worst, d); }) != 0) return 256;
  return worst;
}

double MeanPixelDifference(const PackedDib* a, const PackedDib* b) {
  double sum = 0;
  if (Compare(a, b, [&](int d) { sum += d; }) != 0) return 256;
  // Averages over colour bytes, not pixels; 3.0 keeps the product in floating point, where large
  // dimensions cannot overflow an int.
  return sum / (3.0 * GetDibWidth(a) * GetDibHeight(a));
}

void UseTempFolder() {
  // A name that is already set is kept, so repeated calls change nothing.
  if (RunTempFolderName().empty()) SetRunTempFolderName("lva_tmp1");
}

std::multimap<std::string, std::string> ExiftoolTags(const std::string& file, const std::vector<std::string>& tags) {
  const std::string folder = FreshFolder("exiftool-out");
  // Must match the name exiftool forms from %f, the input's name without folder or extension.
  const std::string out = folder + std::filesystem::path(file).stem().string() + ".txt";
  std::vector<std::string> argv = {"exiftool", "-q", "-s", "-n", "-a", "-G1"};
  for (const std::string& t : tags) argv.push_back("-" + t);
  argv.insert(argv.end(), {"-w!", folder + "%f.txt", file});
  // With -a exiftool also lists duplicate tags, so one key can hold several values.
  std::multimap<std::string, std::string> values;
  if (platform::RunProgram(argv) != 0) return values;
  std::istringstream lines(ReadFileBytes(out));
  std::string line;
  while (std::getline(lines, line)) {
    // "[Group]   TagName   : value"
    const size_t close = line.find(']'), colon = line.find(" : ");
    if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos) continue;
    std::string name = line.substr(close + 1, colon - close - 1);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    // "[IFD0]   Orientation   : 6" becomes key "IFD0:Orientation" with value "6". The split is at
    // the first " : ", so later ones stay in the value.
    values.emplace(line.substr(1, close - 1) + ":" + name, line.substr(colon + 3));
  }
  return values;
}

std::string TagValue(const std::multimap<std::string, std::string>& tags, const std::string& key) {
  auto it = tags.find(key);
  // An absent tag and an empty value look the same to the caller.
  return it == tags.end() ? std::string() : it->second;
}

std::string ExiftoolBinary(const std::string& file, const std::string& tag) {
  const std::string folder = FreshFolder("exiftool-bin");
  const std::string out = folder + std::filesystem::path(file).stem().string() + ".bin";
  if (platform::RunProgram({"exiftool", "-q", "-b", "-" + tag, "-w!", folder + "%f.bin", file}) != 0) return {};
  if (!std::filesystem::exists(out)) return {};
  return ReadFileBytes(out);
}

}  // namespace lentiva::test
