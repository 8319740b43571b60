// Side-by-side joins, black padding and the STJ head.
#include "formats/side_by_side.h"

#include <gtest/gtest.h>

#include <cstring>

#include "formats/jpeg_reader.h"
#include "formats/jpeg_segments.h"
#include "tests/formats/container_fixtures.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

TEST(SideBySide, JoinPutsTheSecondImageInTheRightHalf) {
  auto a = test::MakeGradientDib(100, 50, 1), b = test::MakeGradientDib(100, 50, 2);
  DibPtr joined = JoinDibsSideBySide(a.get(), b.get());
  ASSERT_TRUE(joined);
  EXPECT_EQ(GetDibWidth(joined.get()), 200);
  EXPECT_EQ(GetDibHeight(joined.get()), 50);
  for (int y : {0, 25, 49}) {
    EXPECT_EQ(std::memcmp(DibRow(joined.get(), y) + 300, DibRow(b.get(), y), 300), 0);
    EXPECT_EQ(std::memcmp(DibRow(joined.get(), y), DibRow(a.get(), y), 300), 0);
  }
}

TEST(SideBySide, JoinRefusesInputsThatDifferInSizeOrDepth) {
  // Both rows used to be read with the first image's row length.
  auto a = test::MakeGradientDib(100, 50, 1);
  EXPECT_FALSE(JoinDibsSideBySide(a.get(), test::MakeGradientDib(90, 50, 2).get()));
  EXPECT_FALSE(JoinDibsSideBySide(a.get(), test::MakeGradientDib(100, 40, 2).get()));
  EXPECT_FALSE(JoinDibsSideBySide(a.get(), CreateDib(100, 50, 8).get()));
  EXPECT_FALSE(JoinDibsSideBySide(a.get(), nullptr));
}

TEST(SideBySide, PaddingKeepsThePictureTopLeftAndAddsBlack) {
  auto a = test::MakeGradientDib(90, 60, 1);
  DibPtr wider = PadDibOnBlackCanvas(NoStatusSink(), a.get(), 100, 70);
  ASSERT_TRUE(wider);
  EXPECT_EQ(GetDibWidth(wider.get()), 100);
  EXPECT_EQ(GetDibHeight(wider.get()), 70);
  // Top row of the picture is the top row of the canvas (rows are bottom-up).
  for (int t : {0, 59}) {
    EXPECT_EQ(std::memcmp(DibRow(wider.get(), 69 - t), DibRow(a.get(), 59 - t), 270), 0);
    for (int x = 270; x < 300; ++x) EXPECT_EQ(DibRow(wider.get(), 69 - t)[x], 0);
  }
  for (int t = 60; t < 70; ++t)
    for (int x = 0; x < 300; ++x) ASSERT_EQ(DibRow(wider.get(), 69 - t)[x], 0);
}

// A canvas that cannot be made is said (2588, caption 2505), and no image comes.
TEST(SideBySide, ACanvasThatCannotBeMadeIsSaid) {
  auto a = test::MakeGradientDib(90, 60, 1);
  CollectingSink sink;
  EXPECT_FALSE(PadDibOnBlackCanvas(sink, a.get(), kMaxDibSide + 1, 60));
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].textId, 2588);
  EXPECT_EQ(sink.messages[0].captionId, 2505);
}

TEST(SideBySide, StjHasTheFixedHeadAndTheJpegAfterItsJfifHeader) {
  const std::string folder = test::FreshFolder("stj");
  auto dib = test::MakeGradientDib(64, 32, 3);
  ASSERT_TRUE(test::WriteJpegFile(folder + "in.jpg", dib.get()));
  const std::string jpeg = test::ReadFileBytes(folder + "in.jpg");
  ASSERT_EQ(jpeg.substr(6, 4), "JFIF");
  ASSERT_TRUE(Write3DpicJpeg(folder + "out.stj", folder + "in.jpg").ok());
  const std::string stj = test::ReadFileBytes(folder + "out.stj");
  EXPECT_EQ(stj.size(), jpeg.size() + 23);
  EXPECT_EQ(stj.substr(0, 43), std::string(reinterpret_cast<const char*>(kStjHead), 43));
  EXPECT_EQ(stj.substr(34, 9), "copy=\"NO\"");
  EXPECT_EQ(stj.substr(43), jpeg.substr(20));
  DibPtr back = LoadJpegAsDib(folder + "out.stj", nullptr, nullptr, 0, NoProgress());
  EXPECT_LT(test::MeanPixelDifference(back.get(), dib.get()), 2.0);

  // A JPEG without a JFIF header (as one stored in RGB is): nothing but its SOI is skipped.
  ASSERT_EQ(RewriteJpegSegments(folder + "in.jpg", "", DropApp0, test::TestBoxes()), 0);
  const std::string bare = test::ReadFileBytes(folder + "in.jpg");
  ASSERT_TRUE(Write3DpicJpeg(folder + "bare.stj", folder + "in.jpg").ok());
  EXPECT_EQ(test::ReadFileBytes(folder + "bare.stj").substr(43), bare.substr(2));

  // Not a JPEG, or missing: 0, and an existing target stays as it was.
  test::WriteFileBytes(folder + "junk.jpg", "not a jpeg at all");
  EXPECT_FALSE(Write3DpicJpeg(folder + "out.stj", folder + "junk.jpg").ok());
  EXPECT_FALSE(Write3DpicJpeg(folder + "out.stj", folder + "missing.jpg").ok());
  EXPECT_EQ(test::ReadFileBytes(folder + "out.stj"), stj);
}

}  // namespace
}  // namespace lentiva
