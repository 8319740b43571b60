// A colour-reduced image (a table of biClrUsed entries) saved by each palette
// writer reads back with the same pixels and colours.
#include <gtest/gtest.h>

#include "core/color_reduction.h"
#include "formats/codec_state.h"
#include "formats/gif_reader.h"
#include "formats/gif_writer.h"
#include "formats/png_file.h"
#include "formats/tiff_file.h"
#include "tests/formats/dib_test_util.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Reduces one photo-like image at four settings, saves each result as PNG, LZW TIFF and GIF, then
// loads the three files and compares depth, palette index and colour pixel by pixel with the
// reduced image still in memory. The rounds share their file names, so each one replaces the files
// of the round before.
TEST(ReducedImageFiles, PngTiffAndGifReadBackIdentically) {
  const std::string dir = test::FreshFolder("reduced_files");
  codecState() = CodecState{};
  DibPtr photo = test::PhotoLikeDib(64, 48, 21);
  for (int setting : {8, 5, 3, 1}) {
    SCOPED_TRACE(ReductionColourCount(setting));
    DibPtr reduced = ReduceDibColors(photo.get(), ReductionParams{setting}, NoProgress());
    ASSERT_NE(reduced, nullptr);
    ASSERT_TRUE(SaveDibAsPng(dir + "r.png", reduced.get(), NoProgress()).ok());
    ASSERT_TRUE(SaveDibAsTiff(dir + "r.tif", reduced.get(), TiffLzw, NoProgress()).ok());
    ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsGif(dir + "r.gif", reduced.get(), NoProgress())), 1);
    DibPtr png = LoadPngAsDib(dir + "r.png", test::TestDecodeOptions());
    DibPtr tiff = LoadTiffAsDib(dir + "r.tif", test::TestDecodeOptions());
    DibPtr gif = LoadGifAsDib(dir + "r.gif", test::TestDecodeOptions());
    for (const PackedDib* back : {png.get(), tiff.get(), gif.get()}) {
      ASSERT_NE(back, nullptr);
      // Depth comes first because palette indices can only be compared between images of the same
      // depth.
      ASSERT_EQ(GetDibBitCount(back), GetDibBitCount(reduced.get()));
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
          // Equal colours alone would miss a reordered table, and equal indices alone would miss a
          // changed table entry.
          ASSERT_EQ(test::IndexAt(back, x, y), test::IndexAt(reduced.get(), x, y));
          ASSERT_EQ(test::ColourAt(back, x, y), test::ColourAt(reduced.get(), x, y));
        }
    }
  }
}

}  // namespace
}  // namespace lentiva
