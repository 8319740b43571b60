// The rules of the option, matcher, alignment value and adjustment dialogs,
// and the preview of the wizards.
#include <gtest/gtest.h>

#include "batch/batch_preview.h"
#include "batch/batch_settings_file.h"
#include "batch/multi_adjust.h"
#include "batch/option_rules.h"
#include "formats/jpeg_reader.h"
#include "shell/base/frame_settings.h"
#include "stereo/alignment_values.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

TEST(OutputOptionRules, QualityStepsAndColourList) {
  // Quality is held to 1..99. A page from 95 or from 5 ends on the limit, and a line step at 99
  // stays there. The position in `thumb` counts for Thumb alone: the other rows pass 0 and never
  // get it back. The code Other leaves the quality as it was.
  struct Case {
    int quality;
    OptionScrollCode code;
    int thumb, result;
  };
  const Case cases[] = {{95, OptionScrollCode::PageRight, 0, 99}, {5, OptionScrollCode::PageLeft, 0, 1},
                        {50, OptionScrollCode::LineLeft, 0, 49},  {99, OptionScrollCode::LineRight, 0, 99},
                        {50, OptionScrollCode::Thumb, 73, 73},    {50, OptionScrollCode::LeftEnd, 0, 1},
                        {50, OptionScrollCode::RightEnd, 0, 99},  {50, OptionScrollCode::Other, 0, 50}};
  for (const Case& c : cases) EXPECT_EQ(QualityAfterScroll(c.quality, c.code, c.thumb), c.result);
  // For type 5 the first row repeats the 256-colour text instead of being dropped, so the list
  // still has nine rows.
  const auto gif = ColourListEntries(5), bmp = ColourListEntries(0);
  ASSERT_EQ(gif.size(), 9u);
  EXPECT_EQ(gif[0], "256 couleurs");
  EXPECT_EQ(gif[1], "256 couleurs");
  EXPECT_EQ(bmp[0], "Pleines couleurs");
  EXPECT_EQ(bmp[8], "2 couleurs");
}

TEST(MatcherRules, BarrelDeviationAndDetection) {
  // The setting packs two values: 5000 plus ten times the coefficient, and 10000 more when the
  // flag is true. So 12.5 gives 5000 + 125 + 10000 = 15125. The coefficient is held at -90 before
  // it is packed: -95 gives 5000 - 900 = 4100.
  EXPECT_EQ(BarrelSetting(true, "12.5"), 15125);
  EXPECT_EQ(BarrelSetting(false, "-95"), 4100);
  EXPECT_EQ(BarrelSetting(true, "-95"), 14100);
  // The way back drops the 10000 and the 5000: 15125 leaves 125, shown as "12.5". A value that was
  // held comes back as its limit, not as it was typed.
  EXPECT_EQ(BarrelCoefficientText(15125), "12.5");
  EXPECT_EQ(BarrelCoefficientText(4100), "-90.0");
  int deviation = 30;
  // The last digit is the first argument and the rest is the deviation in tenths. 55 is held to
  // 50, so `deviation` becomes 500 and the result is 500 * 10 + 3 = 5003. A negative text counts
  // as 0, which leaves just the 3.
  EXPECT_EQ(DeviationSetting(3, "55", deviation), 5003);
  EXPECT_EQ(deviation, 500);
  EXPECT_EQ(DeviationSetting(3, "-2", deviation), 3);
  deviation = 30;
  // With 1 as the first argument the typed 77 is not used: the deviation passed in gives 30 * 10 +
  // 1 = 301.
  EXPECT_EQ(DeviationSetting(1, "77", deviation), 301);

  const std::string dir = test::FreshFolder("matcher");
  std::string folder;
  // With no folder given the answer is 0 and the argument itself is overwritten with a display
  // text, so `folder` has to be set again before the next search.
  EXPECT_EQ(DetectFeatureMatcher(folder), 0);
  EXPECT_EQ(folder, "Code Interne");
  test::WriteFileBytes(dir + "autopano.exe", "x");
  folder = dir;
  // The files pile up in one folder, so each answer also shows the precedence: sift_keypoint (3)
  // wins over autopano (2), and generatekeys (1) wins over both.
  EXPECT_EQ(DetectFeatureMatcher(folder), 2);
  test::WriteFileBytes(dir + "sift_keypoint.exe", "x");
  folder = dir.substr(0, dir.size() - 1);  // without the trailing "/"
  EXPECT_EQ(DetectFeatureMatcher(folder), 3);
  test::WriteFileBytes(dir + "generatekeys.exe", "x");
  EXPECT_EQ(DetectFeatureMatcher(folder), 1);
  // The names without ".exe" count too.
  const std::string bare = test::FreshFolder("matcher_bare");
  test::WriteFileBytes(bare + "sift_keypoint", "x");
  folder = bare;
  EXPECT_EQ(DetectFeatureMatcher(folder), 3);
  test::WriteFileBytes(bare + "generatekeys", "x");
  EXPECT_EQ(DetectFeatureMatcher(folder), 1);
}

TEST(SetValueRules, FieldsAndFiles) {
  BatchAlignmentValues v;
  v.Rotation_L = -15;
  // Sizes are kept per mille and shown in percent, so the default 1000 reads "100.0". Rotations
  // are kept in tenths, so -15 reads "-1.5".
  SetValueFields f = SetValueFieldsOf(v);
  EXPECT_EQ(f.sizeL, "100.0");
  EXPECT_EQ(f.rotationL, "-1.5");
  f.sizeL = "99.5";
  f.rotationR = "1.25";
  f.positionV = "-7";
  // The second decimal of "1.25" is lost, giving 12 tenths. The left rotation was not edited and
  // must survive the trip through its text unchanged.
  ReadSetValueFields(f, v);
  EXPECT_EQ(v.Size_L, 995);
  EXPECT_EQ(v.Rotation_R, 12);
  EXPECT_EQ(v.Rotation_L, -15);
  EXPECT_EQ(v.Position_V, -7);
  // Typed far beyond anything an image takes.
  f.sizeR = "999999999";
  f.perspectiveHL = "-99999999";
  ReadSetValueFields(f, v);
  EXPECT_EQ(v.Size_R, 2000);
  EXPECT_EQ(v.PerspectiveH_L, -65535);

  const std::string dir = test::FreshFolder("setvalue");
  // The older list holds left and right rotation, left and right size change, then the horizontal
  // and vertical position. A size change is added to 1000 (5 gives 1005), and the vertical
  // position changes its sign (2 gives -2). What the list has no place for, here the perspective
  // and the focal length, keeps its earlier value.
  test::WriteFileBytes(dir + "old.alv", "[Data]\r\nEasy Adjustment=10,-10,5,0,3,2\r\n");
  BatchAlignmentValues a;
  a.PerspectiveV_L = 44;
  BatchCameraModel camera;
  camera.focalLength = 50;
  ASSERT_TRUE(ReadBatchAlignmentFile(dir + "old.alv", a, camera));
  EXPECT_EQ(a.Rotation_L, 10);
  EXPECT_EQ(a.Rotation_R, -10);
  EXPECT_EQ(a.Size_L, 1005);
  EXPECT_EQ(a.Size_R, 1000);
  EXPECT_EQ(a.Position_H, 3);
  EXPECT_EQ(a.Position_V, -2);
  EXPECT_EQ(a.PerspectiveV_L, 44);
  EXPECT_EQ(camera.focalLength, 50);

  // The marker AlignmentValueFile=1 selects the key form. Size1000_L is again a change, so -5
  // gives 995, and N_Position_V also changes its sign.
  test::WriteFileBytes(dir + "new.alv", "[Data]\r\nAlignmentValueFile=1\r\nSize1000_L=-5\r\nFocalLength=35\r\n"
                                        "N_Position_V=4\r\n");
  ASSERT_TRUE(ReadBatchAlignmentFile(dir + "new.alv", a, camera));
  EXPECT_EQ(a.Size_L, 995);
  EXPECT_EQ(a.Position_V, -4);
  EXPECT_EQ(camera.fieldOfView, 272);
  EXPECT_EQ(a.Rotation_L, 0);  // the key form reads every key
  // With neither the marker nor the older list the file is refused, and the values stay untouched:
  // the rotation remains 0 instead of becoming 9.
  test::WriteFileBytes(dir + "none.alv", "[Data]\r\nRotation_L=9\r\n");
  EXPECT_FALSE(ReadBatchAlignmentFile(dir + "none.alv", a, camera));
  EXPECT_EQ(a.Rotation_L, 0);
}

// A size change is at most twice the size and at least nothing, wherever it
// is read: an alignment value file (keys or the older list), a settings
// file, the value dialog's edit, or what an alignment found.
TEST(SetValueRules, SizesPastTheirRangeReadAsHeld) {
  const std::string dir = test::FreshFolder("sizes_held");
  struct Case {
    const char* perMille;  // as an alignment value file stores it
    const char* typed;     // the value dialog's percent
    int held;              // the batch's size, 1000 = unchanged
  } cases[] = {
      {"2147483647", "99999999", 2000}, {"99000", "10000.0", 2000}, {"1001", "200.1", 2000},
      {"1000", "200.0", 2000},          {"999", "199.9", 1999},     {"-5", "99.5", 995},
      {"-1000", "0.0", 0},              {"-1001", "-0.1", 0},       {"-2147483648", "-99999999", 0},
  };
  // The columns of a row name the same size in different units, except where the value is far out
  // of range: a change of -5 is 99.5 percent and 995 in the batch. The rows step across both
  // limits: 999 gives 1999, 1000 gives 2000, and 1001 is still 2000.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.perMille);
    const std::string keys = dir + "keys.alv", list = dir + "list.alv", settings = dir + "job.mcv";
    test::WriteFileBytes(keys, std::string("[Data]\r\nAlignmentValueFile=1\r\nSize1000_L=") + c.perMille +
                                   "\r\nSize1000_R=" + c.perMille + "\r\n");
    test::WriteFileBytes(list, std::string("[Data]\r\nEasy Adjustment=0,0,") + c.perMille + "," + c.perMille + "\r\n");
    // A settings file stores the size itself, not the change, hence the added 1000. The sum is
    // made in 64 bits because 2147483647 + 1000 does not fit an int, so LoadBatchSettings also
    // meets numbers beyond that range.
    const int64_t stored = std::atoll(c.perMille) + 1000;
    test::WriteFileBytes(settings, "[Data]\r\nMultiConvFile=1\r\nValueAlignOn=1\r\nSize_L=" + std::to_string(stored) +
                                       "\r\nSize_R=" + std::to_string(stored) + "\r\n");
    for (const std::string& file : {keys, list}) {
      SCOPED_TRACE(file);
      BatchAlignmentValues v;
      BatchCameraModel camera;
      ASSERT_TRUE(ReadBatchAlignmentFile(file, v, camera));
      EXPECT_EQ(v.Size_L, c.held);
      EXPECT_EQ(v.Size_R, c.held);
      // The easy adjustment and the window read the same file.
      const std::optional<AlignmentFileValues> read = ReadAlignmentValueFile(file, true);
      ASSERT_TRUE(read);
      AlignmentValues a;
      CameraModel model;
      ApplyAlignmentFileValues(*read, a, model);
      // The window keeps the change and the batch keeps the size, so the same file gives -5 here
      // and 995 there.
      EXPECT_EQ(a.alignSizeL, c.held - 1000);
      EXPECT_EQ(a.alignSizeR, c.held - 1000);
    }
    BatchOptions o;
    ASSERT_TRUE(LoadBatchSettings(settings, o));
    EXPECT_EQ(o.alignment.Size_L, c.held);
    EXPECT_EQ(o.alignment.Size_R, c.held);
    BatchAlignmentValues typed;
    SetValueFields f = SetValueFieldsOf(typed);
    f.sizeL = f.sizeR = c.typed;
    ReadSetValueFields(f, typed);
    EXPECT_EQ(typed.Size_L, c.held);
    EXPECT_EQ(typed.Size_R, c.held);
  }
}

TEST(MultiAdjust, MappingRoundTripInBothViews) {
  for (bool full : {false, true}) {
    // An 800 x 600 image in a 400 x 400 view. Fitted, it is halved (scale 5000 of 10000) to 400 x
    // 300, which leaves (400 - 300) / 2 = 50 above it. At full size the wanted scroll of 1000 is
    // held to 800 - 400 = 400, while 50 is within the 200 possible downwards.
    const AdjustMapping m = MapAdjustView(800, 600, 400, 400, full, 1000, 50);
    if (full) {
      EXPECT_EQ(m.scrollX, 400);  // limited
      EXPECT_EQ(m.scrollY, 50);
    } else {
      EXPECT_EQ(m.scale, 5000);
      EXPECT_EQ(m.marginY, 50);
    }
    // The points lie inside the part that the full view shows, (799, 449) being its last pixel.
    // Halving can lose the lowest bit of a coordinate, so the fitted view may come back one pixel
    // off.
    for (auto [x, y] : {std::pair{420, 100}, {799, 449}, {600, 300}}) {
      const ViewPoint v = ImageToView(m, x, y);
      const ViewPoint back = ViewToImage(m, v.x, v.y, 800, 600);
      EXPECT_NEAR(back.x, x, full ? 0 : 1);
      EXPECT_NEAR(back.y, y, full ? 0 : 1);
    }
    const ViewPoint outside = ViewToImage(m, -50, 5000, 800, 600);
    EXPECT_EQ(outside.x, full ? 350 : 0);  // the 100 % view is scrolled by 400
    // A point outside the view is held to the image, whose last row is 599.
    EXPECT_EQ(outside.y, 599);
  }
  // A small image at 100 % is centred.
  const AdjustMapping small = MapAdjustView(100, 50, 400, 300, true, 9, 9);
  // The margin is (400 - 100) / 2 = 150, and the wanted scroll of 9 becomes 0 because the whole
  // image is visible.
  EXPECT_EQ(small.marginX, 150);
  EXPECT_EQ(small.scrollX, 0);
}

TEST(MultiAdjust, ShiftStepsAndTestFrames) {
  // An entry of -1, -1 has no point yet. The shift is the first entry minus the asked one, so
  // entry 3 gives 100 - 90 = 10 and 80 - 85 = -5, while the unset entry 2 gives no shift.
  std::vector<std::array<int, 2>> points(5, {-1, -1});
  points[0] = {100, 80};
  points[3] = {90, 85};
  EXPECT_EQ(EntryShift(points, 3).x, 10);
  EXPECT_EQ(EntryShift(points, 3).y, -5);
  EXPECT_EQ(EntryShift(points, 2).x, 0);
  points[0] = {0, 80};  // no point in the first entry: nothing moves
  EXPECT_EQ(EntryShift(points, 3).x, 0);
  // Steps go round at both ends: back from 0 to 4, and on from 4 to 0.
  EXPECT_EQ(StepEntry(0, 5, -1), 4);
  EXPECT_EQ(StepEntry(4, 5, 1), 0);
  // The number of test images is held to 500, so index 499 is the last and is followed by 0.
  EXPECT_EQ(TestImageCount(600), 500);
  EXPECT_EQ(NextTestImage(499, 500), 0);
  EXPECT_EQ(NextTestImage(2, 3), 0);  // a failed allocation left three
}

TEST(MultiAdjust, ShiftAndMaskPixels) {
  DibPtr image = CreateDib(4, 3, 24);
  FillDibWhite(image.get());
  DibPtr moved = ShiftDib(image.get(), 1, 1);  // right and down
  // Top row (stored last) and left column are black now.
  const uint8_t* top = DibRow(moved.get(), 2);
  // Rows are stored from the bottom up, so row 0 is the bottom one. The checked bytes separate the
  // two directions: the second pixel of the top row is black only through the move down, the first
  // of the bottom row only through the move right.
  const uint8_t* bottom = DibRow(moved.get(), 0);
  EXPECT_EQ(top[3], 0);
  EXPECT_EQ(bottom[0], 0);
  EXPECT_EQ(bottom[3], 255);
  DibPtr target = CreateDib(4, 3, 24);
  FillDibWhite(target.get());
  DibPtr mask = CreateDib(4, 3, 24);
  FillDibWhite(mask.get());
  // The sum of a mask pixel's three bytes decides, not each byte alone: 2 + 2 + 2 is black enough,
  // 3 + 2 + 2 is not.
  DibRow(mask.get(), 1)[0] = 2, DibRow(mask.get(), 1)[1] = 2, DibRow(mask.get(), 1)[2] = 2;  // 6: black
  DibRow(mask.get(), 1)[3] = 3, DibRow(mask.get(), 1)[4] = 2, DibRow(mask.get(), 1)[5] = 2;  // 7: kept
  BlackenMaskedPixels(target.get(), mask.get());
  EXPECT_EQ(DibRow(target.get(), 1)[0], 0);
  EXPECT_EQ(DibRow(target.get(), 1)[3], 255);
}

TEST(BatchPreview, SizesInTheBox) {
  struct Case {
    int w, h, x, y, dw, dh;
  };
  // The box is 120 x 120. An image of 300 x 100 shrinks to 120 x 40 and is centred at (120 - 40) /
  // 2 = 40. One of 50 x 80 fits and is not enlarged. A width of 0 gives an empty placement.
  const Case cases[] = {{300, 100, 0, 40, 120, 40}, {50, 80, 35, 20, 50, 80}, {160, 160, 0, 0, 120, 120},
                        {0, 10, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    const PreviewPlacement p = PlaceBatchPreview(c.w, c.h);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(p.width, c.dw);
    EXPECT_EQ(p.height, c.dh);
  }
}

TEST(BatchPreview, ExifThumbnailTurnedUpright) {
  DibPtr upright = LoadBatchPreview(LENTIVA_TEST_DATA_DIR "/batch/flower_orientation_6.jpg");
  DibPtr plain = LoadBatchPreview(test::Corpus("jpeg/flower.jpg"));
  ASSERT_TRUE(upright && plain);
  // A quarter turn exchanges width and height.
  EXPECT_EQ(GetDibWidth(upright.get()), GetDibHeight(plain.get()));
  EXPECT_EQ(GetDibHeight(upright.get()), GetDibWidth(plain.get()));
  EXPECT_LE(GetDibWidth(plain.get()), 160);
  // Turned clockwise: the plain image's bottom-left pixel is the upright one's top-left.
  const int w = GetDibWidth(upright.get()), h = GetDibHeight(upright.get());
  const uint8_t* a = DibRow(upright.get(), h - 1);  // top row
  const uint8_t* b = DibRow(plain.get(), 0);        // bottom row
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 2);
  (void)w;
  // The endings limit what is tried: the PNG refused under JpegAndMpo loads with the default. A
  // file that does not exist gives null as well.
  EXPECT_FALSE(LoadBatchPreview(test::Corpus("jpeg/flower.jpg"), PreviewEndings::JpegOnly) == nullptr);
  EXPECT_TRUE(LoadBatchPreview(test::Corpus("png/hopper.png"), PreviewEndings::JpegAndMpo) == nullptr);
  EXPECT_TRUE(LoadBatchPreview("/nowhere/x.jpg") == nullptr);
  EXPECT_TRUE(LoadBatchPreview(test::Corpus("png/hopper.png")) != nullptr);
}

}  // namespace
}  // namespace lentiva
