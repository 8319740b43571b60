/*
 * Builds stereo views from two 400 x 300 quadrant images and checks the pane and composite sizes,
 * the overlap figures and the French title and status texts that result. The fixture's tests pass
 * their slots and parameters with a zoom and a mode to the view builder, then read one ViewState
 * and one recording sink. Both live for the whole test, so a later step starts from what the
 * earlier ones left. The clone brush test stands apart from the fixture and paints strokes into
 * small bitmaps.
 */
#include "stereo/view_builder.h"

#include <gtest/gtest.h>

#include "core/clone_brush.h"
#include "stereo/display_mode.h"
#include "tests/formats/stereo_fixtures.h"
#include "tests/support/recording_title_status.h"

namespace lentiva {
namespace {

class ViewBuilder : public ::testing::Test {
 protected:
  void SetUp() override {
    left.image = test::MakeQuadrants(400, 300);
    right.image = test::MakeQuadrants(400, 300);
    left.title = "l.jpg";
    right.title = "r.jpg";
    left.path = "/p/l.jpg";
    left.loaded = right.loaded = 1;
    // The offsets take 4 columns and 2 rows from the common area, whatever their sign: 400 - 4 =
    // 396 by 300 - 2 = 298.
    params.offsetX = 4;
    params.offsetY = -2;
    // The index counts from zero, so 1 of 3 shows as (2/3).
    params.title.imageListIndex = 1;
    params.title.imageListCount = 3;
  }
  // The view at a zoom in a mode.
  const ViewParams& At(int zoom, int mode) {
    // Writes into the shared params, so the zoom and mode stay set for a later call that passes
    // params itself.
    params.zoomPercent = zoom, params.mode = mode;
    return params;
  }
  ImageSlot left, right;
  // Holds the addresses of the slots, so a test may swap an image after SetUp without making a new
  // pair.
  StereoPair pair{&left, &right};
  test::RecordingTitleStatus sink;
  ViewParams params;
  ViewState v;
};

int W(const DibPtr& d) { return GetDibWidth(d.get()); }
int H(const DibPtr& d) { return GetDibHeight(d.get()); }

TEST_F(ViewBuilder, SideBySideAtHalfZoomCutsThenScales) {
  ASSERT_EQ(RebuildStereoView(sink, NoStatusSink(), pair, At(50, SideBySide), v), 1);
  // The 396 x 298 cut halves to 198 x 149; whole eyes would give 200 x 150.
  EXPECT_EQ(W(v.viewLeftImage), 198);
  EXPECT_EQ(H(v.viewLeftImage), 149);
  EXPECT_EQ(W(v.viewRightImage), 198);
  EXPECT_FALSE(v.viewComposedImage);
  // The overlap is in unscaled pixels, 400 - 4; that two panes of 198 also add up to 396 is
  // chance. The pair width leaves the offset out.
  EXPECT_EQ(v.overlapWidth, 396);
  EXPECT_EQ(v.overlapHeight, 298);
  EXPECT_EQ(v.pairWidth, 400);
  EXPECT_EQ(sink.status[0], "Taille après align.[396 x 298]");
  // The status shows both offsets with their signs reversed.
  EXPECT_EQ(sink.status[1], "Position d'alignement(x=-4 y=2)");
  EXPECT_EQ(sink.status[2], "Taille image affichée[198 x 149]  Zoom(50 %)");
  EXPECT_EQ(sink.title, "Image Gauche(l.jpg [400 x 300]) Image Droite(r.jpg [400 x 300])  (2/3)  ");
  EXPECT_EQ(v.leftViewPath, "/p/l.jpg");
  EXPECT_EQ(v.rightViewTitle, "r.jpg");
}

TEST_F(ViewBuilder, ColourAnaglyphScalesWholeEyesAndComposesAtScaledOrigins) {
  ASSERT_EQ(RebuildStereoView(sink, NoStatusSink(), pair, At(50, ColorAnaglyph), v), 1);
  EXPECT_EQ(W(v.viewLeftImage), 200);
  EXPECT_EQ(H(v.viewLeftImage), 150);
  const OverlapOrigins o = v.viewOverlapOrigins;
  // The offsets shrink with the eyes: 4 becomes 2 on the right eye's x, and -2 becomes 1 on the
  // left eye's y. That leaves 200 - 2 = 198 by 150 - 1 = 149.
  EXPECT_EQ(o.rightX, 2);
  EXPECT_EQ(o.rightY, 0);
  EXPECT_EQ(o.leftX, 0);
  EXPECT_EQ(o.leftY, 1);
  EXPECT_EQ(W(v.viewComposedImage), 198);
  EXPECT_EQ(H(v.viewComposedImage), 149);
  EXPECT_EQ(sink.status[2], "Taille image affichée[200 x 150]  Zoom(50 %)");

  // A nudge recomposes from the kept scaled eyes.
  const PackedDib* keptLeft = v.viewLeftImage.get();
  params.offsetX = 10;
  ASSERT_EQ(RecomposeStereoView(sink, NoStatusSink(), pair, At(50, ColorAnaglyph), v), 1);
  // The same pointer shows that the eye was not scaled again. Only the composite follows the
  // offset: 10 halves to 5, and 200 - 5 = 195.
  EXPECT_EQ(v.viewLeftImage.get(), keptLeft);
  EXPECT_EQ(W(v.viewComposedImage), 195);
  EXPECT_EQ(sink.status[1], "Position d'alignement(x=-10 y=2)");
}

TEST_F(ViewBuilder, EmptyScaledCommonAreaGivesNoImageButATitle) {
  left.image = test::MakeQuadrants(399, 300);
  right.image = test::MakeQuadrants(399, 300);
  // Unscaled, 399 - 389 leaves 10 columns. At 1 percent the width (3.99) and the shift (3.89) come
  // to the same whole number, so nothing is left to compose, yet the build still returns 1.
  params.offsetX = 389;
  params.offsetY = 0;
  ASSERT_EQ(RebuildStereoView(sink, NoStatusSink(), pair, At(1, ColorAnaglyph), v), 1);
  EXPECT_FALSE(v.viewComposedImage);
  EXPECT_EQ(sink.titleCount, 1);
  EXPECT_EQ(sink.status[0], "Taille après align.[10 x 300]");
}

TEST_F(ViewBuilder, PanoramaAndSlideShowTitles) {
  params.compose.panoramaMode = 1;
  ASSERT_EQ(RebuildStereoView(sink, NoStatusSink(), pair, At(50, GrayAnaglyph), v), 1);
  // Panorama mode leaves the offsets out: the full 400 columns count and both origins stay at
  // zero.
  EXPECT_EQ(v.overlapWidth, 400);
  EXPECT_EQ(v.viewOverlapOrigins.rightX + v.viewOverlapOrigins.leftY, 0);
  EXPECT_EQ(W(v.viewComposedImage), 200);
  EXPECT_TRUE(sink.title.ends_with("  Mode Panorama")) << sink.title;
  params.title.slideShowRunning = 1;
  // The interval is in tenths of a second: 35 shows as 3,5.
  params.title.currentSlideInterval = 35;
  RebuildStereoView(sink, NoStatusSink(), pair, At(50, SideBySide), v);
  EXPECT_TRUE(sink.title.ends_with("  Intervalle diaporama 3,5 s.")) << sink.title;
}

TEST_F(ViewBuilder, SingleImageTitleAndStatus) {
  // Only the image goes; the slot's loaded flag stays 1, and the offsets still cut the left image
  // to 396 columns.
  right.image.reset();
  ASSERT_EQ(RebuildStereoView(sink, NoStatusSink(), pair, At(100, SingleImage), v), 1);
  EXPECT_EQ(W(v.viewComposedImage), 396);
  EXPECT_EQ(sink.title, "Image(l.jpg [400 x 300]) (2/3)");
  // The sink starts with "unset" in each part, so an empty text proves that the part was written.
  EXPECT_EQ(sink.status[0], "");
  EXPECT_EQ(sink.status[1], "");
  EXPECT_EQ(sink.status[2], "Taille image affichée[396 x 298]  Zoom(100 %)");

  ASSERT_EQ(UpdateViewTitleAndStatus(sink, pair, At(25, SingleImage), v), 1);
  // Here the size comes from the whole image, 400 * 25 / 100 = 100; the cut image would give 99.
  EXPECT_EQ(sink.status[2], "Taille image affichée[100 x 75]  Zoom(25 %)");
  EXPECT_EQ(sink.status[0], "");
  // The title update goes by this flag: it returns 0 and leaves the old title standing.
  right.loaded = 0;
  const int titles = sink.titleCount;
  EXPECT_EQ(UpdateViewTitle(sink, pair, params, v), 0);
  EXPECT_EQ(sink.titleCount, titles);
}

TEST_F(ViewBuilder, TwoPaneModesMirrorFlipAndBlend) {
  struct Case {
    int mode;
    const char* left;
    const char* right;
  };
  // Views at zoom 100 with no offset: the whole quadrant image.
  params.offsetX = params.offsetY = 0;
  // Letters swapped within each pair mean mirrored left to right (rgbw to grwb); swapped pairs
  // mean upside down (bwrg). A half turn would read wbgr.
  const Case cases[] = {
      {SideBySide, "rgbw", "rgbw"},   {MirrorRight, "rgbw", "grwb"},          {MirrorLeft, "grwb", "rgbw"},
      {MirrorBoth, "grwb", "grwb"},   {MirrorBottom, "rgbw", "bwrg"},         {MirrorTop, "bwrg", "rgbw"},
      {MirrorBothAboveBelow, "bwrg", "bwrg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    RebuildStereoView(sink, NoStatusSink(), pair, At(100, c.mode), v);
    EXPECT_EQ(test::Corners(v.viewLeftImage.get()), c.left);
    EXPECT_EQ(test::Corners(v.viewRightImage.get()), c.right);
  }
  params.compose.holoNoTilt = 1;
  RebuildStereoView(sink, NoStatusSink(), pair, At(100, Rirodazav), v);
  EXPECT_EQ(test::Corners(v.viewLeftImage.get()), "bwrg") << "only turned upside down";
  RebuildStereoView(sink, NoStatusSink(), pair, At(100, AdjustmentView), v);
  EXPECT_EQ(W(v.viewComposedImage), 400);
}

TEST(CloneBrushStroke, BlendsInsideTheCommonAreaOnly) {
  // A 3 x 3 brush that copies everywhere but in its centre, where it blends half.
  DibPtr mask = CreateDib(3, 3, 8);
  std::fill(GetDibBits(mask.get()), GetDibBits(mask.get()) + 3 * GetDibRowBytes(3, 8), uint8_t(0));
  DibRow(mask.get(), 1)[1] = 128;
  // The stroke takes its mask from here and not as an argument, so it must be in place before the
  // first call.
  cloneBrush().cloneBrushMask = std::move(mask);
  DibPtr source = CreateDib(10, 8, 24), target = CreateDib(10, 8, 24);
  std::fill(GetDibBits(source.get()), GetDibBits(source.get()) + 8 * GetDibRowBytes(10, 24), uint8_t(200));
  std::fill(GetDibBits(target.get()), GetDibBits(target.get()) + 8 * GetDibRowBytes(10, 24), uint8_t(10));
  const OverlapOrigins o{2, 1, 0, 0};  // common area 8 x 7; target area starts at (2, 1)
  auto changed = [&] {
    int n = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 10; ++x) n += DibRow(target.get(), y)[3 * x] != 10;
    return n;
  };
  // Point (1, 1): columns 0..2 and rows (from the bottom of the area) 5..7;
  // the brush centre lies on column 1, row 6.
  std::vector<ClonePoint> points = {{1, 1}, {5, 5}};
  // The count of 1 stops the stroke after the first point; (5, 5) is left for the last call.
  const CloneStroke stroke{points, 1};
  EXPECT_EQ(ApplyCloneBrushStroke(source.get(), target.get(), o, stroke, NoProgress()), 1);
  // The mask is the target's weight out of 255: (25400 + 1280) / 255 gives 104.
  EXPECT_EQ(DibRow(target.get(), 1 + 6)[3 * (2 + 1)], (200 * 127 + 10 * 128) / 255);
  EXPECT_EQ(DibRow(target.get(), 1 + 5)[3 * (2 + 0)], 200) << "mask value 0 copies the source";
  EXPECT_EQ(changed(), 6) << "row 7 lies above the common area";
  // At the area's corner only the part inside it changes.
  std::fill(GetDibBits(target.get()), GetDibBits(target.get()) + 8 * GetDibRowBytes(10, 24), uint8_t(10));
  // The stroke built above must see this edit. The brush centre moves to column 0, row 7, so of
  // columns -1..1 and rows 6..8 only columns 0 and 1 of row 6 lie inside.
  points[0] = {0, 0};
  EXPECT_EQ(ApplyCloneBrushStroke(source.get(), target.get(), o, stroke, NoProgress()), 1);
  EXPECT_EQ(changed(), 2);
  EXPECT_EQ(DibRow(target.get(), 1 + 6)[3 * 1], 10) << "left of the common area is untouched";
  EXPECT_EQ(ApplyCloneBrushStroke(nullptr, target.get(), o, stroke, NoProgress()), 0);
  // A count beyond the recorded points is held to them.
  EXPECT_EQ(ApplyCloneBrushStroke(source.get(), target.get(), o, CloneStroke{points, 9}, NoProgress()), 2);
  cloneBrush().cloneBrushMask.reset();
}

}  // namespace
}  // namespace lentiva
