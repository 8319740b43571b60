#include "stereo/view_builder.h"

#include <gtest/gtest.h>

#include "core/clone_brush.h"
#include "core/program_state.h"
#include "stereo/alignment_values.h"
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
    currentAlignment() = AlignmentValues{};
    currentAlignment().alignOffsetX = 4;
    currentAlignment().alignOffsetY = -2;
    shell().imageListIndex = 1;
    shell().imageListCount = 3;
  }
  void TearDown() override {
    currentAlignment() = AlignmentValues{};
    shell().panoramaMode = 0;
    shell().slideShowRunning = 0;
    shell().holoNoTilt = 0;
    shell().imageListIndex = shell().imageListCount = 0;
    viewState() = ViewState{};
  }
  ImageSlot left, right;
  StereoPair pair{&left, &right};
  test::RecordingTitleStatus sink;
};

int W(const DibPtr& d) { return GetDibWidth(d.get()); }
int H(const DibPtr& d) { return GetDibHeight(d.get()); }

TEST_F(ViewBuilder, SideBySideAtHalfZoomCutsThenScales) {
  ASSERT_EQ(RebuildStereoView(nullptr, pair, 50, SideBySide), 1);
  const ViewState& v = viewState();
  EXPECT_EQ(W(v.viewLeftImage), 198);
  EXPECT_EQ(H(v.viewLeftImage), 149);
  EXPECT_EQ(W(v.viewRightImage), 198);
  EXPECT_FALSE(v.viewComposedImage);
  EXPECT_EQ(v.overlapWidth, 396);
  EXPECT_EQ(v.overlapHeight, 298);
  EXPECT_EQ(v.pairWidth, 400);
  EXPECT_EQ(sink.status[0], "Taille après align.[396 x 298]");
  EXPECT_EQ(sink.status[1], "Position d'alignement(x=-4 y=2)");
  EXPECT_EQ(sink.status[2], "Taille image affichée[198 x 149]  Zoom(50 %)");
  EXPECT_EQ(sink.title, "Image Gauche(l.jpg [400 x 300]) Image Droite(r.jpg [400 x 300])  (2/3)  ");
  EXPECT_EQ(v.leftViewPath, "/p/l.jpg");
  EXPECT_EQ(v.rightViewTitle, "r.jpg");
}

TEST_F(ViewBuilder, ColourAnaglyphScalesWholeEyesAndComposesAtScaledOrigins) {
  ASSERT_EQ(RebuildStereoView(nullptr, pair, 50, ColorAnaglyph), 1);
  const ViewState& v = viewState();
  EXPECT_EQ(W(v.viewLeftImage), 200);
  EXPECT_EQ(H(v.viewLeftImage), 150);
  const OverlapOrigins o = v.viewOverlapOrigins;
  EXPECT_EQ(o.rightX, 2);
  EXPECT_EQ(o.rightY, 0);
  EXPECT_EQ(o.leftX, 0);
  EXPECT_EQ(o.leftY, 1);
  EXPECT_EQ(W(v.viewComposedImage), 198);
  EXPECT_EQ(H(v.viewComposedImage), 149);
  EXPECT_EQ(sink.status[2], "Taille image affichée[200 x 150]  Zoom(50 %)");

  // A nudge recomposes from the kept scaled eyes.
  const PackedDib* keptLeft = v.viewLeftImage.get();
  currentAlignment().alignOffsetX = 10;
  ASSERT_EQ(RecomposeStereoView(nullptr, pair, 50, ColorAnaglyph), 1);
  EXPECT_EQ(v.viewLeftImage.get(), keptLeft);
  EXPECT_EQ(W(v.viewComposedImage), 195);
  EXPECT_EQ(sink.status[1], "Position d'alignement(x=-10 y=2)");
}

TEST_F(ViewBuilder, EmptyScaledCommonAreaGivesNoImageButATitle) {
  left.image = test::MakeQuadrants(399, 300);
  right.image = test::MakeQuadrants(399, 300);
  currentAlignment().alignOffsetX = 389;
  currentAlignment().alignOffsetY = 0;
  ASSERT_EQ(RebuildStereoView(nullptr, pair, 1, ColorAnaglyph), 1);
  EXPECT_FALSE(viewState().viewComposedImage);
  EXPECT_EQ(sink.titleCount, 1);
  EXPECT_EQ(sink.status[0], "Taille après align.[10 x 300]");
}

TEST_F(ViewBuilder, PanoramaAndSlideShowTitles) {
  shell().panoramaMode = 1;
  ASSERT_EQ(RebuildStereoView(nullptr, pair, 50, GrayAnaglyph), 1);
  const ViewState& v = viewState();
  EXPECT_EQ(v.overlapWidth, 400);
  EXPECT_EQ(v.viewOverlapOrigins.rightX + v.viewOverlapOrigins.leftY, 0);
  EXPECT_EQ(W(v.viewComposedImage), 200);
  EXPECT_TRUE(sink.title.ends_with("  Mode Panorama")) << sink.title;
  shell().slideShowRunning = 1;
  shell().currentSlideInterval = 35;
  RebuildStereoView(nullptr, pair, 50, SideBySide);
  EXPECT_TRUE(sink.title.ends_with("  Intervalle diaporama 3,5 s.")) << sink.title;
}

TEST_F(ViewBuilder, SingleImageTitleAndStatus) {
  right.image.reset();
  ASSERT_EQ(RebuildStereoView(nullptr, pair, 100, SingleImage), 1);
  EXPECT_EQ(W(viewState().viewComposedImage), 396);
  EXPECT_EQ(sink.title, "Image(l.jpg [400 x 300]) (2/3)");
  EXPECT_EQ(sink.status[0], "");
  EXPECT_EQ(sink.status[1], "");
  EXPECT_EQ(sink.status[2], "Taille image affichée[396 x 298]  Zoom(100 %)");

  ASSERT_EQ(UpdateViewTitleAndStatus(nullptr, pair, 25), 1);
  EXPECT_EQ(sink.status[2], "Taille image affichée[100 x 75]  Zoom(25 %)");
  EXPECT_EQ(sink.status[0], "");
  right.loaded = 0;
  const int titles = sink.titleCount;
  EXPECT_EQ(UpdateViewTitle(nullptr, pair), 0);
  EXPECT_EQ(sink.titleCount, titles);
}

TEST_F(ViewBuilder, TwoPaneModesMirrorFlipAndBlend) {
  struct Case {
    int mode;
    const char* left;
    const char* right;
  };
  // Views at zoom 100 with no offset: the whole quadrant image.
  currentAlignment() = AlignmentValues{};
  const Case cases[] = {
      {SideBySide, "rgbw", "rgbw"},   {MirrorRight, "rgbw", "grwb"},          {MirrorLeft, "grwb", "rgbw"},
      {MirrorBoth, "grwb", "grwb"},   {MirrorBottom, "rgbw", "bwrg"},         {MirrorTop, "bwrg", "rgbw"},
      {MirrorBothAboveBelow, "bwrg", "bwrg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    RebuildStereoView(nullptr, pair, 100, c.mode);
    EXPECT_EQ(test::Corners(viewState().viewLeftImage.get()), c.left);
    EXPECT_EQ(test::Corners(viewState().viewRightImage.get()), c.right);
  }
  shell().holoNoTilt = 1;
  RebuildStereoView(nullptr, pair, 100, Rirodazav);
  EXPECT_EQ(test::Corners(viewState().viewLeftImage.get()), "bwrg") << "only turned upside down";
  RebuildStereoView(nullptr, pair, 100, AdjustmentView);
  EXPECT_EQ(W(viewState().viewComposedImage), 400);
}

TEST(CloneBrushStroke, BlendsInsideTheCommonAreaOnly) {
  // A 3 x 3 brush that copies everywhere but in its centre, where it blends half.
  DibPtr mask = CreateDib(3, 3, 8);
  std::fill(GetDibBits(mask.get()), GetDibBits(mask.get()) + 3 * GetDibRowBytes(3, 8), uint8_t(0));
  DibRow(mask.get(), 1)[1] = 128;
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
  shell().cloneStrokePoints[0] = {1, 1};
  shell().cloneStrokeCount = 1;
  EXPECT_EQ(ApplyCloneBrushStroke(source.get(), target.get(), o), 1);
  EXPECT_EQ(DibRow(target.get(), 1 + 6)[3 * (2 + 1)], (200 * 127 + 10 * 128) / 255);
  EXPECT_EQ(DibRow(target.get(), 1 + 5)[3 * (2 + 0)], 200) << "mask value 0 copies the source";
  EXPECT_EQ(changed(), 6) << "row 7 lies above the common area";
  // At the area's corner only the part inside it changes.
  std::fill(GetDibBits(target.get()), GetDibBits(target.get()) + 8 * GetDibRowBytes(10, 24), uint8_t(10));
  shell().cloneStrokePoints[0] = {0, 0};
  EXPECT_EQ(ApplyCloneBrushStroke(source.get(), target.get(), o), 1);
  EXPECT_EQ(changed(), 2);
  EXPECT_EQ(DibRow(target.get(), 1 + 6)[3 * 1], 10) << "left of the common area is untouched";
  EXPECT_EQ(ApplyCloneBrushStroke(nullptr, target.get(), o), 0);
  shell().cloneStrokeCount = 0;
  cloneBrush().cloneBrushMask.reset();
}

}  // namespace
}  // namespace lentiva
