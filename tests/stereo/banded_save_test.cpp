// Saves that never hold the whole composed image must write exactly what the
// whole image would: the banded JPEG save of every display mode, and the eyes
// of a two-eye save made one at a time from their own slots.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/crop_resize.h"
#include "formats/exif_copy.h"
#include "formats/exif_reader.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_writer.h"
#include "stereo/stereo_output.h"
#include "stereo/stereo_save.h"
#include "test_eyes.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Odd sizes, so that rows are padded and the halves of odd heights show.
DibPtr Eye(int w, int h, int shift) {
  return test::FilledEye(w, h, [shift](int x, int y) {
    return test::Px{(x + shift) * 7 % 256, (y * 11 + x) % 256, ((x ^ y) * 5 + shift) % 256};
  });
}

struct Pair {
  ImageSlot left, right;
  StereoPair Refs() { return {&left, &right}; }
  Pair(int w, int h) {
    left.image = Eye(w, h, 0), right.image = Eye(w, h, 4);
    left.loaded = right.loaded = 1;
  }
};

// Header, colour-table-free pixels and spare bytes alike.
void ExpectSameImage(const PackedDib* a, const PackedDib* b) {
  ASSERT_TRUE(a && b);
  ASSERT_EQ(GetDibTotalSize(a), GetDibTotalSize(b));
  EXPECT_EQ(std::memcmp(a->Data(), b->Data(), size_t(GetDibTotalSize(a))), 0);
}

TEST(BandedSave, EveryModeWritesTheWholeImagesBytes) {
  const std::string dir = test::FreshFolder("banded_save");
  int sampling = 0;
  const JpegEncodeParams encode{&sampling};
  Pair p(37, 23);
  const StereoPair pair = p.Refs();
  ComposeParams params;
  struct Mode {
    int mode, colorKind;
  };
  const Mode modes[] = {{SideBySide, 0},       {MirrorRight, 0},   {MirrorBoth, 0},        {Iz3d, 0},
                        {AboveBelow, 0},       {MirrorTop, 0},     {Rirodazav, 0},         {AdjustmentView, 0},
                        {InterlacedRows, 0},   {GrayAnaglyph, 0},  {ColorAnaglyph, ColorRedCyan},
                        {ColorAnaglyph, HalfColorYellowBlue},      {ColorAnaglyph, Optimized},
                        {ColorAnaglyph, GhostReduced},             {ColorAnaglyph, Dubois},
                        {SharpLcd, 0},         {DlpTv, 0},         {SingleImage, 0},       {LeftOnly, 0},
                        {RightOnly, 0},        {InterlacedColumns, 0}, {FreeViewLeftRightLeft, 0}};
  const JpegSaveKind kinds[] = {JpegSaveKind::Colour, JpegSaveKind::Grey, JpegSaveKind::ColourNoSubsampling};
  for (const Mode& m : modes)
    for (int wrap : {0, 1})
      for (JpegSaveKind kind : kinds) {
        SCOPED_TRACE(testing::Message() << "mode " << m.mode << " kind " << m.colorKind << " wrap " << wrap
                                        << " jpeg " << int(kind));
        params.anaglyph.colorKind = m.colorKind;
        DibPtr whole = ComposeStereoOutput(pair, m.mode, 3, -2, wrap, params);
        const std::string banded = dir + "banded.jpg", plain = dir + "plain.jpg";
        if (!whole) {
          EXPECT_EQ(SaveStereoOutputAsJpeg(banded, pair, m.mode, 3, -2, wrap, kind, 90, params, encode,
                                           NoProgress()).code(), 0);
          continue;
        }
        ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsJpeg(plain, whole.get(), kind, 90, encode, NoProgress())), 1);
        ASSERT_EQ(SaveStereoOutputAsJpeg(banded, pair, m.mode, 3, -2, wrap, kind, 90, params, encode,
                                         NoProgress()).code(), 1);
        EXPECT_EQ(test::ReadFileBytes(banded), test::ReadFileBytes(plain));
      }

  // Nothing composed: eyes of different sizes, an unknown mode.
  Pair odd(20, 10);
  odd.right.image = Eye(21, 10, 0);
  EXPECT_EQ(SaveStereoOutputAsJpeg(dir + "none.jpg", odd.Refs(), SideBySide, 0, 0, 0,
                                   JpegSaveKind::Colour, 90, params, encode, NoProgress()).code(), 0);
  EXPECT_EQ(SaveStereoOutputAsJpeg(dir + "none.jpg", pair, 77, 0, 0, 0, JpegSaveKind::Colour, 90, params,
                                   encode, NoProgress()).code(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "none.jpg"));
}

// The size-limited save finds the whole image's quality and bytes from the
// bands too, and a file that cannot be created brings back the encoder's
// messages: banded (side by side) and whole (mirrored) alike.
TEST(BandedSave, SizeLimitAndFailuresMatchTheWholeImage) {
  const std::string dir = test::FreshFolder("banded_save_limit");
  int sampling = 0;
  const JpegEncodeParams encode{&sampling};
  Pair p(37, 23);
  const StereoPair pair = p.Refs();
  const ComposeParams params;
  const std::string missing = dir + "no such folder/out.jpg";
  for (int mode : {int(SideBySide), int(MirrorRight)}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    DibPtr whole = ComposeStereoOutput(pair, mode, 3, -2, 0, params);
    ASSERT_TRUE(whole);
    const std::string banded = dir + "banded.jpg", plain = dir + "plain.jpg";
    ASSERT_EQ(test::ShowStatusBoxes(
                  SaveDibAsJpegWithinSize(plain, whole.get(), JpegSaveKind::Colour, 1500, encode, NoProgress())),
              1);
    const int wholeQuality = lastFittedJpegQuality();
    const Status fitted = SaveStereoOutputAsJpegWithinSize(banded, pair, mode, 3, -2, 0,
                                                           JpegSaveKind::Colour, 1500, params, encode, NoProgress());
    EXPECT_TRUE(fitted.ok());
    EXPECT_EQ(fitted.code(), 1);
    EXPECT_TRUE(fitted.messages().empty());
    EXPECT_EQ(lastFittedJpegQuality(), wholeQuality);
    EXPECT_EQ(test::ReadFileBytes(banded), test::ReadFileBytes(plain));

    const Status failed = SaveStereoOutputAsJpeg(missing, pair, mode, 3, -2, 0, JpegSaveKind::Colour, 90,
                                                 params, encode, NoProgress());
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.code(), -1);
    ASSERT_EQ(failed.messages().size(), 1u);
    EXPECT_EQ(failed.messages()[0].textId, 2503);
    EXPECT_EQ(failed.messages()[0].caption, missing);
    const Status notFitted = SaveStereoOutputAsJpegWithinSize(missing, pair, mode, 3, -2, 0,
                                                              JpegSaveKind::Colour, 1500, params, encode, NoProgress());
    EXPECT_EQ(notFitted.code(), -1);
    ASSERT_EQ(notFitted.messages().size(), 2u);
    EXPECT_EQ(notFitted.messages()[0].textId, 2503);
    EXPECT_EQ(notFitted.messages()[1].textId, 2509);
  }
}

// The reduced copy a save dialog shows: a small output is itself (a block
// one pixel high samples its one row), a larger one the block means, and
// the copy made from rows equals the one of the whole image.
TEST(ReducedOutput, SmallOutputsAreKeptAndLargerOnesAveraged) {
  DibPtr small = Eye(37, 23, 0);
  ReducedOutput same = ReduceImage(small.get(), 440);
  ExpectSameImage(same.image.get(), small.get());
  EXPECT_EQ(same.width, 37);

  DibPtr wide = test::FilledEye(900, 4, [](int x, int y) { return test::Px{(x % 2 ? 100 : 50) + (y % 2 ? 20 : 0), 5, 7}; });
  ReducedOutput halved = ReduceImage(wide.get(), 440);
  ASSERT_TRUE(halved.image);
  EXPECT_EQ(GetDibWidth(halved.image.get()), 450);
  EXPECT_EQ(GetDibHeight(halved.image.get()), 2);
  // Two columns of two rows: red (50 + 100 + 70 + 120) / 4.
  EXPECT_EQ(test::At(halved.image.get(), 3, 0), (test::Px{85, 5, 7}));

  Pair p(37, 23);
  const StereoPair pair = p.Refs();
  ComposeParams params;
  DibPtr whole = ComposeStereoOutput(pair, SideBySide, 0, 0, 0, params);
  ReducedOutput fromRows = ReduceStereoOutput(pair, SideBySide, 0, 0, 0, 440, params);
  ExpectSameImage(fromRows.image.get(), ReduceImage(whole.get(), 440).image.get());
  ExpectSameImage(fromRows.image.get(), whole.get());
}

// Where the file's first Exif thumbnail stands, and its length.
struct ThumbnailIn {
  size_t offset = 0, room = 0;
  explicit ThumbnailIn(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (ReadJpegExifThumbnail(path, bytes, nullptr, nullptr) != ExifThumbnailWritten) return;
    offset = exifThumbnailOffset(), room = exifThumbnailLength();
  }
};

// The band path keeps a camera's Exif with a thumbnail made from a reduced
// copy composed from the eyes row by row, never from the whole picture: its
// file holds the bytes of the whole picture's save with the camera's block
// and a thumbnail made from that picture, its thumbnail too.
TEST(BandedSave, TheExifThumbnailMadeInBandsIsTheWholePicturesOutsideItsRoom) {
  const std::string camera = LENTIVA_TEST_DATA_DIR "/corpus/jpeg/flower.jpg";
  const std::string dir = test::FreshFolder("banded_exif");
  // Smooth eyes, as photographs are at a thumbnail's scale.
  Pair p(403, 301);
  p.left.image = test::FilledEye(403, 301, [](int x, int y) { return test::Px{x * 255 / 402, y * 255 / 300, 90}; });
  p.right.image = test::FilledEye(403, 301, [](int x, int y) { return test::Px{200, x * 200 / 402, y * 255 / 300}; });
  const StereoPair pair = p.Refs();
  ComposeParams params;
  struct Case {
    int mode, colorKind;
    JpegSaveKind kind;
  };
  const Case cases[] = {{SideBySide, 0, JpegSaveKind::Colour},
                        {AboveBelow, 0, JpegSaveKind::Colour},
                        {ColorAnaglyph, ColorRedCyan, JpegSaveKind::ColourNoSubsampling},
                        {InterlacedRows, 0, JpegSaveKind::Colour}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " jpeg " << int(c.kind));
    params.anaglyph.colorKind = c.colorKind;
    DibPtr whole = ComposeStereoOutput(pair, c.mode, 0, 0, 0, params);
    ASSERT_TRUE(whole);
    const std::string banded = dir + "banded.jpg", plain = dir + "plain.jpg";
    auto save = [&](const std::string& path, const PackedDib* reduced, int width, int height, bool inBands) {
      int sampling = 0;
      ExifCopyParams copy;
      copy.templates.sampling = 1;
      std::vector<uint8_t> exif;
      EXPECT_EQ(MakeExifForOutput(copy, camera, 0, reduced, width, height, path, exif).code(), 1);
      JpegEncodeParams encode{&sampling};
      encode.leadingSegments = &exif;
      return inBands ? SaveStereoOutputAsJpeg(path, pair, c.mode, 0, 0, 0, c.kind, 85, params, encode, NoProgress())
                           .code() == 1
                     : SaveDibAsJpeg(path, whole.get(), c.kind, 85, encode, NoProgress()).ok();
    };
    const ReducedOutput fromRows = ReduceStereoOutputForThumbnail(pair, c.mode, 0, 0, 0, params);
    ASSERT_TRUE(fromRows.image);
    EXPECT_EQ(fromRows.width, GetDibWidth(whole.get()));
    EXPECT_EQ(fromRows.height, GetDibHeight(whole.get()));
    ASSERT_TRUE(save(banded, fromRows.image.get(), fromRows.width, fromRows.height, true));
    const DibPtr fromWhole = ExifThumbnailSourceOf(whole.get(), false);
    ASSERT_TRUE(save(plain, fromWhole.get(), GetDibWidth(whole.get()), GetDibHeight(whole.get()), false));

    const std::string a = test::ReadFileBytes(banded), b = test::ReadFileBytes(plain);
    ASSERT_EQ(a.size(), b.size());
    const ThumbnailIn ta(banded), tb(plain);
    ASSERT_GT(ta.room, 9u);
    ASSERT_EQ(ta.offset, tb.offset);
    ASSERT_EQ(ta.room, tb.room);
    // The copies the thumbnails are made from are one, and so are they.
    ExpectSameImage(fromRows.image.get(), fromWhole.get());
    EXPECT_EQ(a, b);
  }
}

TEST(BandedSave, SavedEyesAreTheHalvesOfTheWholeImage) {
  Pair p(37, 23);
  const StereoPair pair = p.Refs();
  const ComposeParams params;
  for (int mode : {int(SideBySide), int(MirrorRight), int(MirrorLeft), int(MirrorBoth)})
    for (int wrap : {0, 1})
      for (bool mirrorLeft : {false, true})
        for (int offsetX : {0, 5, -3}) {
          SCOPED_TRACE(testing::Message() << "mode " << mode << " wrap " << wrap << " mirror " << mirrorLeft
                                          << " offset " << offsetX);
          DibPtr whole = ComposeStereoOutput(pair, mode, offsetX, 2, wrap, params);
          ASSERT_TRUE(whole);
          if (mirrorLeft) whole = MirrorLeftHalf(whole.get());
          const int W = GetDibWidth(whole.get()), H = GetDibHeight(whole.get());
          DibPtr halves[2] = {CropDib(NoStatusSink(), whole.get(), 0, 0, W / 2, H),
                              CropDib(NoStatusSink(), whole.get(), W / 2, 0, W / 2 * 2, H)};
          for (int eye = 0; eye < 2; ++eye)
            ExpectSameImage(ComposeSavedEye(pair, mode, offsetX, 2, wrap, mirrorLeft, eye, params).get(),
                            halves[eye].get());
        }
  // The above/below layouts are not made eye by eye; nor are unequal eyes.
  EXPECT_FALSE(SavedEyeComposable(AboveBelow) || SavedEyeComposable(MirrorTop) || SavedEyeComposable(Iz3d));
  EXPECT_FALSE(ComposeSavedEye(pair, MirrorTop, 0, 0, 0, false, 0, params));
  Pair odd(20, 10);
  odd.right.image = Eye(20, 11, 0);
  for (int wrap : {0, 1}) EXPECT_FALSE(ComposeSavedEye(odd.Refs(), SideBySide, 0, 0, wrap, false, 1, params));
}

}  // namespace
}  // namespace lentiva
