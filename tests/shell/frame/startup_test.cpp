// What the program's start-up installs: the background picture ("wall") is
// read by the real JPEG, GIF and PNG readers, whatever its extension.
#include "shell/frame/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "core/background_fill.h"
#include "core/geometric_correction.h"
#include "formats/gif_writer.h"
#include "formats/jpeg_writer.h"
#include "formats/png_file.h"
#include "shell/state/codec_params.h"
#include "shell/state/geometry_params.h"
#include "shell/state/shell_state.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// A 24-bit picture of one colour; the bytes of a pixel are stored blue, green, red.
DibPtr Flat(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  DibPtr dib = CreateDib(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = DibRow(dib.get(), y) + 3 * x;
      p[0] = b, p[1] = g, p[2] = r;
    }
  return dib;
}

// Allows each channel to be off by up to 6, because JPEG does not keep colours exactly: for a
// wanted 40, 46 passes and 47 fails.
bool Near(const uint8_t* p, const uint8_t* want) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(p[c]) - int(want[c])) > 6) return false;
  return true;
}

// Each round writes the same coloured picture in one format, then looks for that colour in two
// places: a picture filled with the wall, and the corner a rotation leaves bare.
TEST(StartUp, TheBackgroundPictureIsReadByTheJpegGifAndPngReaders) {
  const std::string saved = shell().programPath;
  InstallImageLoaders();
  const uint8_t colour[3] = {40, 160, 220};
  DibPtr picture = Flat(8, 8, colour[0], colour[1], colour[2]);
  using Writer = std::function<bool(const std::string&)>;
  const Writer png = [&](const std::string& p) { return SaveDibAsPng(p, picture.get(), NoProgress()).ok(); };
  const Writer gif = [&](const std::string& p) {
    DibPtr indexed = CreateDib(8, 8, 8);  // every pixel colour 0
    // The GIF is written from an 8-bit picture, so the colour goes into palette entry 0, which all
    // its pixels point to.
    RgbQuad& entry = GetDibColorTable(indexed.get())[0];
    entry.rgbBlue = colour[0], entry.rgbGreen = colour[1], entry.rgbRed = colour[2];
    return test::ShowStatusBoxes(SaveDibAsGif(p, indexed.get(), NoProgress())) == 1;
  };
  // The JPEG writer takes an RGB buffer rather than a DIB, so the pixels are converted first.
  const Writer jpeg = [&](const std::string& p) {
    RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(picture.get()), 8, 8);
    return test::ShowStatusBoxes(SaveRgbAsJpeg(p, rgb.get(), 8, 8, JpegSaveKind::Colour, 95, JpegEncodeParamsOf(shell()), NoProgress())) == 1;
  };
  struct Case {
    const char* name;
    Writer write;
  };
  // The last one: a PNG picture under a JPEG name.
  for (const Case& c : {Case{"wall.gif", gif}, Case{"wall.png", png}, Case{"wall.jpg", jpeg}, Case{"wall.jpg", png}}) {
    SCOPED_TRACE(c.name);
    const std::string folder = test::FreshFolder("wall_start");
    // The program path names a file inside the folder, so the wall picture lies beside it.
    shell().programPath = folder + "lentiva";
    ASSERT_TRUE(c.write(folder + c.name));
    // Starts black, so the colour can only come from the wall. Column 13 lies beyond the picture's
    // 8 columns, so the fill must reach past a single copy at its own size.
    DibPtr dib = Flat(20, 10, 0, 0, 0);
    ASSERT_EQ(FillDibWithWall(shell().programPath, dib.get(), NoProgress()), 1);
    EXPECT_TRUE(Near(DibRow(dib.get(), 5) + 3 * 13, colour));
    // A rotated eye shows the picture where no pixel of the eye lands.
    DibPtr eye = Flat(40, 40, 255, 255, 255);
    DibPtr rotated = RotateDibByAngle(eye.get(), 300, 0, 0, CorrectionFillOf(shell()), NoProgress());
    ASSERT_TRUE(rotated);
    // The eye is white, so the wall's colour in the first pixel of row 0 shows that the fill, not
    // the eye, supplied it.
    EXPECT_TRUE(Near(DibRow(rotated.get(), 0), colour));
  }
  // The loader and the program path are global state; both are reset so that later tests do not
  // pick up this wall.
  SetWallPictureLoader(nullptr);
  shell().programPath = saved;
}

}  // namespace
}  // namespace lentiva
