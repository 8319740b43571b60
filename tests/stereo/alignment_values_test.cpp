/*
 * Checks how stereo alignment settings travel between memory, a small key=value text file and the
 * per-eye warp map. The file tests write or plant a file at the fixture's path, read it into a set
 * of optional values and apply those to an `AlignmentValues` and a `CameraModel`. An entry with no
 * value leaves its target as it was. The last test needs no file: it turns values into one eye's
 * correction and measures the map that results.
 */
#include "stereo/alignment_values.h"

#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace lentiva {
namespace {

class AlignmentFile : public ::testing::Test {
 protected:
  // The two strings are joined with nothing between them, so the folder name has to end in its own
  // separator.
  void SetUp() override { path_ = test::FreshFolder("alv") + "pair.alv"; }
  std::string path_;
  CameraModel camera_;
};

TEST(AlignmentValues, FieldOfViewFromFocalLength) {
  // A longer focal length gives a smaller field, and 0 is accepted and gives 900.
  const std::pair<int, int> cases[] = {{35, 272}, {50, 197}, {8, 660}, {300, 34}, {0, 900}};
  for (auto [focal, fov] : cases) EXPECT_EQ(FieldOfViewFromFocalLength(focal), fov) << focal;
  EXPECT_EQ(CameraModel{}.fieldOfView, 198);  // the start value, before any reading
}

TEST_F(AlignmentFile, RoundTripOfEveryKey) {
  AlignmentValues v;
  v.alignRotationL = -15, v.alignRotationR = 22, v.alignSizeL = -3, v.alignSizeR = 7;
  // Equal offsets on purpose: in the text below only the horizontal one has its sign turned,
  // giving -12 beside 12.
  v.alignOffsetX = 12, v.alignOffsetY = 12;
  v.alignPerspectiveVL = -40, v.alignPerspectiveVR = 41, v.alignPerspectiveHL = 42, v.alignPerspectiveHR = -43;
  v.alignPersShiftL = -9, v.alignPersShiftR = 8, v.alignBarrelL = 300, v.alignBarrelR = -301;
  camera_.focalLength = 35, camera_.canvasHeight = 4, camera_.reversePerspective = 1;
  ASSERT_EQ(WriteAlignmentValueFile(path_, ToAlignmentFileValues(v, camera_), AutoAlignmentFileExtras{55, 640, 480, 12345}),
            1);

  const std::string text = test::ReadFileBytes(path_);
  // `rfind` with position 0 can match only at the start, so this pins the first keys, their order
  // and the CRLF line ends.
  EXPECT_EQ(text.rfind("[Data]\r\nAlignmentValueFile=1\r\nRotation_L=-15\r\nRotation_R=22\r\n", 0), 0u);
  EXPECT_NE(text.find("Position_H=-12\r\nN_Position_V=12\r\n"), std::string::npos);
  EXPECT_NE(text.find("Barrel_R=-301\r\nNear_Far_Point=55\r\n"), std::string::npos);

  const CameraModel written = camera_;
  // Clearing the camera means that whatever it holds afterwards came from the file.
  camera_ = {};
  auto stored = ReadAlignmentValueFile(path_, true);
  ASSERT_TRUE(stored);
  AlignmentValues back;
  ApplyAlignmentFileValues(*stored, back, camera_);
  EXPECT_EQ(back.alignOffsetX, 12);
  EXPECT_EQ(back.alignOffsetY, 12);
  EXPECT_EQ(ToAlignmentFileValues(back, camera_), ToAlignmentFileValues(v, written));
  // `fieldOfView` was never set above; applying the stored focal length of 35 derives 272.
  EXPECT_EQ(camera_.fieldOfView, 272);
  EXPECT_EQ(camera_.canvasHeight, 4);
  EXPECT_EQ(camera_.reversePerspective, 1);
  const AutoAlignmentFileExtras extras = ReadAutoAlignmentExtras(path_);
  EXPECT_EQ(extras.imageHeight, 480);
  EXPECT_EQ(extras.meanErrorH, 12345);
}

TEST_F(AlignmentFile, OlderListForm) {
  test::WriteFileBytes(path_, "[Data]\r\nEasy Adjustment=10,*,5\r\nAlignmentValueFile=1\r\nRotation_R=77\r\n");
  auto dialog = ReadAlignmentValueFile(path_, true);
  ASSERT_TRUE(dialog);
  AlignmentValues v;
  // Nonzero start values tell a kept value from one reset to 0.
  v.alignRotationR = 3, v.alignSizeR = 4;
  ApplyAlignmentFileValues(*dialog, v, camera_);
  EXPECT_EQ(v.alignRotationL, 10);
  EXPECT_EQ(v.alignRotationR, 3);  // "*" keeps it, and the separate key is not read
  EXPECT_EQ(v.alignSizeL, 5);
  // The list ends after its third entry, so the fourth value keeps its 4.
  EXPECT_EQ(v.alignSizeR, 4);
  auto batchRead = ReadAlignmentValueFile(path_, false);
  // With `false` the "*" becomes a real 0; an empty optional would not compare equal to 0.
  EXPECT_EQ((*batchRead)[kRotationR], 0);

  std::string list;
  // Each entry equals its place counted from 1, so 17 for `kBarrelR` means the seventeenth entry.
  // This file has no marker key: the list alone identifies it.
  for (int i = 1; i <= 20; ++i) list += std::to_string(i) + (i < 20 ? "," : "");
  test::WriteFileBytes(path_, "[Data]\nEasy Adjustment=" + list + "\n");
  auto all = ReadAlignmentValueFile(path_, true);
  ASSERT_TRUE(all);
  EXPECT_EQ((*all)[kBarrelR], 17);
  EXPECT_EQ((*all)[kFocalLength], 11);
}

TEST_F(AlignmentFile, StoredOffsetsAreLimitedToWhatAnImageCanUse) {
  // Both forms of the file; the horizontal offset is stored turned round.
  const std::pair<const char*, std::pair<int, int>> cases[] = {
      {"[Data]\r\nAlignmentValueFile=1\r\nPosition_H=-2147483648\r\nN_Position_V=2147483647\r\n",
       {kMaxDibSide, kMaxDibSide}},
      {"[Data]\r\nEasy Adjustment=0,0,0,0,2147483647,-2147483648\r\n", {-kMaxDibSide, -kMaxDibSide}},
      {"[Data]\r\nAlignmentValueFile=1\r\nPosition_H=-65535\r\nN_Position_V=-65535\r\n",
       {kMaxDibSide, -kMaxDibSide}},
  };
  // The extremes matter because negating -2147483648 overflows an int. In the list form the fifth
  // entry is horizontal and changes sign, while the sixth is vertical and does not.
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    test::WriteFileBytes(path_, text);
    auto stored = ReadAlignmentValueFile(path_, true);
    ASSERT_TRUE(stored);
    AlignmentValues v;
    ApplyAlignmentFileValues(*stored, v, camera_);
    EXPECT_EQ(v.alignOffsetX, expected.first);
    EXPECT_EQ(v.alignOffsetY, expected.second);
    EXPECT_EQ(*ToAlignmentFileValues(v, camera_)[kPositionH], -expected.first);
  }
}

TEST_F(AlignmentFile, FilesWithoutTheMarkerAreNotAlignmentFiles) {
  test::WriteFileBytes(path_, "[Data]\r\nRotation_L=5\r\n");
  EXPECT_FALSE(IsAlignmentValueFile(path_));
  EXPECT_FALSE(ReadAlignmentValueFile(path_, true));
  // A file that does not exist gives the same empty result as one without the marker.
  EXPECT_FALSE(ReadAlignmentValueFile(path_ + ".missing", true));
}

TEST(AlignmentValues, TheTurnAboutTheVerticalAxisChangesTheColumnHeights) {
  // PerspectiveV_* turns the picture about its vertical axis: the chain's
  // perspectiveH step. Only the columns' heights change across the width.
  AlignmentValues v;
  v.alignPerspectiveVL = 100;
  const EyeCorrection left = EyeCorrectionOf(v, false);
  EXPECT_EQ(left.perspectiveH, 100);
  EXPECT_EQ(left.perspectiveV, 0);
  EXPECT_EQ(EyeCorrectionOf(v, true).perspectiveH, 0);

  WarpMapPtr map = CreateWarpMap(80, 60);
  FillIdentityWarpMap(map.get());
  WarpMapPtr corrected = CorrectWarpMapForEye(map.get(), v, CameraModel{}, false, NoProgress());
  ASSERT_TRUE(corrected);
  EXPECT_EQ(corrected->Width(), 80);
  EXPECT_EQ(corrected->Height(), 60);
  // Source rows covered by one output column; the identity map would give 59 everywhere.
  auto span = [&](int x) { return corrected->At(x, 59).y - corrected->At(x, 0).y; };
  // A positive turn reads a taller stretch of source on the left than on the
  // right: the right side of the picture comes nearer and is shown larger.
  EXPECT_GT(span(10), span(70));
  // Every point of an output column reads the same source column.
  EXPECT_EQ(corrected->At(20, 3).x, corrected->At(20, 56).x);

  // PerspectiveH_* tilts about the horizontal axis: the perspectiveV step,
  // forced on the other eye too.
  AlignmentValues tilt;
  tilt.alignPerspectiveHL = 60;
  tilt.alignPersShiftL = 5;
  const EyeCorrection l = EyeCorrectionOf(tilt, false), r = EyeCorrectionOf(tilt, true);
  EXPECT_EQ(l.perspectiveV, 60);
  EXPECT_EQ(l.shift, 5);
  EXPECT_EQ(r.forceV, 60);
  WarpMapPtr tilted = CorrectWarpMapForEye(map.get(), tilt, CameraModel{}, false, NoProgress());
  auto width = [&](int y) { return tilted->At(79, y).x - tilted->At(0, y).x; };
  // Rows 5 and 54 lie equally far from the top and bottom edges, so a stretch symmetric about the
  // middle would give equal widths. The direction of the tilt is left open.
  EXPECT_NE(width(5), width(54));
}

}  // namespace
}  // namespace lentiva
