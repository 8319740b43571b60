// What each display mode gets from the view builders and the full-size
// composer, for every mode the program can be in (the named ones, and the
// left-right-left composition that only saves use): which view images are
// built, their sizes, and the size of the composed output. Fixed answers, so
// that a reshaping of how the modes are described changes none of them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "stereo/display_mode.h"
#include "stereo/stereo_output.h"
#include "stereo/view_builder.h"
#include "tests/formats/stereo_fixtures.h"
#include "tests/support/recording_title_status.h"

namespace lentiva {
namespace {

std::string SizeOf(const DibPtr& d) {
  if (!d) return "-";
  return std::to_string(GetDibWidth(d.get())) + "x" + std::to_string(GetDibHeight(d.get()));
}

struct ModeAnswer {
  int mode;
  const char* view;       // left, right and composed view images at 50 %
  const char* recompose;  // the same after a recomposition at other offsets
  const char* output;     // the composed output at full size
};

TEST(DisplayModeAnswers, ViewImagesAndOutputOfEveryMode) {
  ImageSlot left, right;
  left.image = test::MakeQuadrants(80, 60);
  right.image = test::MakeQuadrants(80, 60);
  left.loaded = right.loaded = 1;
  const StereoPair pair{&left, &right};
  const ModeAnswer answers[] = {
      {SideBySide, "40x30 40x30 -", "38x29 38x29 -", "160x60"},
      {MirrorRight, "40x30 40x30 -", "38x29 38x29 -", "160x60"},
      {MirrorLeft, "40x30 40x30 -", "38x29 38x29 -", "160x60"},
      {MirrorBoth, "40x30 40x30 -", "38x29 38x29 -", "160x60"},
      {Iz3d, "40x30 40x30 -", "38x29 38x29 -", "160x60"},
      {AboveBelow, "40x30 40x30 -", "38x29 38x29 -", "80x120"},
      {MirrorBottom, "40x30 40x30 -", "38x29 38x29 -", "80x120"},
      {MirrorTop, "40x30 40x30 -", "38x29 38x29 -", "80x120"},
      {MirrorBothAboveBelow, "40x30 40x30 -", "38x29 38x29 -", "80x120"},
      {Rirodazav, "41x27 41x27 -", "39x26 39x26 -", "80x120"},
      {AdjustmentView, "40x30 40x30 40x30", "38x29 38x29 38x29", "160x60"},
      {InterlacedRows, "40x30 40x30 40x30", "40x30 40x30 38x29", "80x60"},
      {GrayAnaglyph, "40x30 40x30 40x30", "40x30 40x30 38x29", "80x60"},
      {ColorAnaglyph, "40x30 40x30 40x30", "40x30 40x30 38x29", "80x60"},
      {SharpLcd, "40x30 40x30 40x30", "40x30 40x30 38x29", "80x60"},
      {DlpTv, "40x30 40x30 40x30", "40x30 40x30 38x29", "80x60"},
      {SingleImage, "- - 40x30", "- - 38x29", "80x60"},
      {LeftOnly, "40x30 40x30 40x30", "40x30 40x30 38x29", "80x60"},
      {RightOnly, "40x30 40x30 40x30", "40x30 40x30 38x29", "80x60"},
      {Alternate, "40x30 40x30 40x30", "40x30 40x30 38x29", "80x60"},
      {InterlacedColumns, "40x30 40x30 40x30", "40x30 40x30 38x29", "80x60"},
      {FreeViewLeftRightLeft, "- - -", "- - -", "240x60"},
  };
  for (const ModeAnswer& a : answers) {
    SCOPED_TRACE(a.mode);
    ViewParams params;
    params.zoomPercent = 50;
    params.mode = a.mode;
    test::RecordingTitleStatus texts;
    ViewState v;
    ASSERT_EQ(RebuildStereoView(texts, NoStatusSink(), pair, params, v), 1);
    auto images = [&] {
      return SizeOf(v.viewLeftImage) + " " + SizeOf(v.viewRightImage) + " " + SizeOf(v.viewComposedImage);
    };
    EXPECT_EQ(images(), a.view);
    params.offsetX = 4, params.offsetY = -2;
    ASSERT_EQ(RecomposeStereoView(texts, NoStatusSink(), pair, params, v), 1);
    EXPECT_EQ(images(), a.recompose);
    EXPECT_EQ(SizeOf(ComposeStereoOutput(pair, a.mode, 0, 0, 0, ComposeParams{})), a.output);
  }
}

}  // namespace
}  // namespace lentiva
