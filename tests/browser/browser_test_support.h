// Fixtures of the browser's tests: small JPEG files, with and without an
// embedded Exif thumbnail, and the private runtime folder of the browsers.
#pragma once

#include <cstdlib>
#include <string>

#include "core/packed_dib.h"
#include "formats/exif_copy.h"
#include "formats/jpeg_writer.h"
#include "platform/process.h"
#include "shell/state/codec_params.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/test_env.h"

namespace lentiva::test {

// Left half red, right half blue.
inline DibPtr TwoColourDib(int width, int height) {
  DibPtr dib = CreateDib(width, height, 24);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = DibRow(dib.get(), y);
    for (int x = 0; x < width; ++x) {
      bool left = x < width / 2;
      row[3 * x] = left ? 0 : 255;
      row[3 * x + 1] = 0;
      row[3 * x + 2] = left ? 255 : 0;
    }
  }
  return dib;
}

inline bool WriteTestJpeg(const std::string& path, int width, int height) {
  DibPtr dib = TwoColourDib(width, height);
  RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(dib.get()), width, height);
  return rgb && test::ShowStatusBoxes(SaveRgbAsJpeg(path, rgb.get(), width, height, JpegSaveKind::Colour, 95, JpegEncodeParamsOf(shell()), NoProgress()));
}

// A 480 x 360 photograph with an Exif thumbnail (a copy of the corpus
// file), with exiftool's orientation when one is given.
inline bool WriteExifJpeg(const std::string& path, int orientation = 0) {
  WriteFileBytes(path, ReadFileBytes(Corpus("jpeg/flower.jpg")));
  if (orientation == 0) return true;
  return platform::RunProgram({"exiftool", "-q", "-n", "-overwrite_original",
                               "-Orientation=" + std::to_string(orientation), path}) == 0;
}

// Browsers of this test find only each other: their sockets live in the
// private temporary base, here one of the test's own.
inline void PrivateBrowserSockets(const std::string& name) {
  setenv("TMPDIR", FreshFolder(name).c_str(), 1);
}

}  // namespace lentiva::test
