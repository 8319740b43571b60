// Exif copy between files, the ".exf" side files, orientation and thumbnail
// regeneration.
#include "formats/exif_copy.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "formats/das_file.h"
#include "formats/exif_reader.h"
#include "formats/exif_templates.h"
#include "formats/exif_thumbnail.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_writer.h"
#include "formats/mpo_file.h"
#include "formats/save_by_type.h"
#include "tests/formats/container_fixtures.h"
#include "tests/formats/shown_status.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_env.h"
#include "tests/support/xmp_fixture.h"

namespace lentiva {
namespace {

class ExifCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = test::FreshFolder("exif-copy");
    test::UseTempFolder();
    params.templates.unowned = &test::TestBoxes();  // shown at once, as the shell shows them
  }
  std::string Jpeg(const std::string& name, int seed, bool withExif) {
    const std::string path = folder + name;
    auto dib = test::MakeGradientDib(200, 150, seed);
    EXPECT_TRUE(test::WriteJpegFile(path, dib.get()));
    if (withExif) {
      EXPECT_TRUE(AddMinimalExif(params.templates, path).ok());
    }
    return path;
  }
  static bool HasExif(const std::string& path) {
    std::vector<uint8_t> t;
    return ReadJpegExifThumbnail(path, t, nullptr, nullptr) <= ExifPresent;
  }
  std::string folder;
  ExifCopyParams params;
};

// A removal whose rewrite cannot be written (a full disk) says the door's
// reason, the picture as caption, and leaves the picture with its Exif.
TEST_F(ExifCopy, ARemovalThatCannotBeWrittenSaysWhy) {
  const std::string path = Jpeg("full.jpg", 3, true);
  const std::string before = test::ReadFileBytes(path);
  // Room for the backup, not for the picture without its Exif.
  const size_t limit = ReadExifApp1(path).size() + 64;
  ASSERT_GT(before.size(), 2 * limit);
  for (bool withBackup : {false, true}) {
    SCOPED_TRACE(withBackup);
    const ExfTarget exf{folder + "full.exf"};
    Status removed;
    {
      test::FileSizeLimit diskFull(limit);
      ASSERT_TRUE(diskFull.active());
      removed = RemoveExif(path, withBackup ? &exf : nullptr, test::TestBoxes());
    }
    EXPECT_FALSE(removed.ok());
    ASSERT_EQ(removed.messages().size(), 1u);
    EXPECT_EQ(removed.messages()[0].caption, path);
    EXPECT_EQ(removed.messages()[0].text.rfind("« " + path + " » : ", 0), 0u) << removed.messages()[0].text;
    EXPECT_EQ(test::ReadFileBytes(path), before);
    EXPECT_FALSE(std::filesystem::exists(exf.path));
  }
}

TEST(ExfPath, CutsAtTheLastDotOfTheFileNameOnly) {
  EXPECT_EQ(ExfPathFor("/photos/2010.05/img"), "/photos/2010.05/img.exf");  // used to give "/photos/2010.exf"
  EXPECT_EQ(ExfPathFor("/photos/2010.05/img.jpg"), "/photos/2010.05/img.exf");
  EXPECT_EQ(ExfPathFor("pair.left.JPG"), "pair.left.exf");
  EXPECT_EQ(ExfPathFor("noext"), "noext.exf");
}

TEST_F(ExifCopy, SideFilesRoundTripAndBackupFailuresKeepTheExif) {
  const std::string path = Jpeg("shot.jpg", 1, true);
  const ExfTarget exf{folder + "shot.exf"};
  EXPECT_TRUE(ExportExifToExf(path, exf).ok());
  const std::string block = test::ReadFileBytes(exf.path);
  ASSERT_GT(block.size(), 640u);
  EXPECT_EQ(block.substr(0, 2), "\xFF\xE1");
  EXPECT_EQ(test::ReadFileBytes(path).find(block), 2u);  // the raw APP1, nothing before or after

  EXPECT_TRUE(RemoveExif(path, nullptr, test::TestBoxes()).ok());
  EXPECT_FALSE(HasExif(path));
  EXPECT_FALSE(ExportExifToExf(path, {folder + "other.exf"}).ok());  // nothing to export
  EXPECT_FALSE(std::filesystem::exists(folder + "other.exf"));
  EXPECT_FALSE(RemoveExif(path, nullptr, test::TestBoxes()).ok());   // nothing to remove
  EXPECT_TRUE(ImportExifFromExf(path, test::TestBoxes()).ok());
  EXPECT_EQ(test::TagValue(test::ExiftoolTags(path, {"Make"}), "IFD0:Make"), "Zarn&Vantrel");
  EXPECT_FALSE(ImportExifFromExf(path, test::TestBoxes()).ok());  // has Exif already

  // A side file that stands there is kept unless the user agreed to its
  // replacement, and the door's word says so.
  test::ScriptedMessageBoxes boxes;
  test::WriteFileBytes(exf.path, "mine");
  const Status kept = test::Shown(BackupExifToExf(path, exf));
  EXPECT_FALSE(kept.ok());
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text,
            platform::FileStatus::Refused(platform::Refusal::TargetExists, exf.path).Text());
  EXPECT_FALSE(test::Shown(RemoveExif(path, &exf, test::TestBoxes())).ok());
  EXPECT_EQ(test::ReadFileBytes(exf.path), "mine");
  EXPECT_TRUE(HasExif(path));
  EXPECT_TRUE(BackupExifToExf(path, {exf.path, platform::Existing::Agreed}).ok());
  EXPECT_EQ(test::ReadFileBytes(exf.path), block);

  // The backup cannot be written (a folder stands in its place): the Exif stays.
  std::filesystem::remove(exf.path);
  std::filesystem::create_directory(exf.path);
  const size_t before = boxes.shown().size();
  EXPECT_FALSE(test::Shown(BackupExifToExf(path, exf)).ok());
  EXPECT_FALSE(test::Shown(RemoveExif(path, &exf, test::TestBoxes())).ok());
  EXPECT_TRUE(HasExif(path));
  ASSERT_EQ(boxes.shown().size(), before + 2);
  // The text as it stands, with the door's reason.
  EXPECT_EQ(boxes.shown()[before + 1].text, LoadResString(2646) + "\n« " + exf.path + " » n'est pas un fichier ordinaire.");
  EXPECT_EQ(boxes.shown()[before + 1].caption, exf.path);

  // Importing without a side file says so, with the side file's path as caption.
  const std::string bare = Jpeg("bare.jpg", 2, false);
  EXPECT_FALSE(test::Shown(ImportExifFromExf(bare, test::TestBoxes())).ok());
  EXPECT_EQ(boxes.shown().back().caption, folder + "bare.exf");
}

// x.jpg and x.jps have one side file; so do two spellings of one name and a
// link to another picture's side file.
TEST(ExfOwners, TheFirstPictureOfASideFileKeepsIt) {
  const std::string folder = test::FreshFolder("exf-owners");
  std::filesystem::create_directory(folder + "sub");
  test::WriteFileBytes(folder + "c.exf", "c");
  std::filesystem::create_symlink(folder + "c.exf", folder + "d.exf");
  const std::vector<std::string> pictures = {folder + "x.jpg", folder + "y.jpg", folder + "x.jps",
                                             folder + "sub/../y.JPG", folder + "c.jpg", folder + "d.jpg"};
  EXPECT_EQ(ExfOwners(pictures), (std::vector<size_t>{0, 1, 0, 1, 4, 4}));
}

// Each Exif operation changes the Exif block only: an XMP block after it or
// before it keeps its title, rating and keywords, and the backup holds the
// Exif block, not whichever APP1 comes first.
TEST_F(ExifCopy, EveryExifOperationKeepsTheXmpBlock) {
  for (bool xmpFirst : {false, true}) {
    SCOPED_TRACE(xmpFirst ? "xmp first" : "exif first");
    const std::string path = Jpeg(xmpFirst ? "xf.jpg" : "xa.jpg", 1, true);
    ASSERT_TRUE(test::AddXmp(path, xmpFirst));
    const std::string exif = test::ExifSegmentOf(path);
    ASSERT_FALSE(exif.empty());
    ASSERT_EQ(test::XmpOf(path), test::kXmpValues);
    const ExfTarget exf{folder + (xmpFirst ? "xf.exf" : "xa.exf")};

    EXPECT_TRUE(BackupExifToExf(path, exf).ok());
    EXPECT_EQ(test::ReadFileBytes(exf.path), exif);
    std::filesystem::remove(exf.path);
    EXPECT_TRUE(RemoveExif(path, &exf, test::TestBoxes()).ok());
    EXPECT_EQ(test::ReadFileBytes(exf.path), exif);
    EXPECT_EQ(test::ExifSegmentOf(path), "");
    EXPECT_EQ(test::XmpOf(path), test::kXmpValues);

    EXPECT_TRUE(ImportExifFromExf(path, test::TestBoxes()).ok());
    EXPECT_EQ(test::ExifSegmentOf(path), exif);
    EXPECT_EQ(test::XmpOf(path), test::kXmpValues);

    EXPECT_EQ(RegenerateExifThumbnail(path, JpegEncodeParams{}, NoProgress()).code(), 0);
    EXPECT_EQ(test::XmpOf(path), test::kXmpValues);
    const std::string redone = test::ExifSegmentOf(path);

    // The template's block takes the place of the one there (the first block
    // was the same template, and is the same again when made within the
    // second of the file's time).
    EXPECT_TRUE(ReplaceWithMinimalExif(params.templates, path).ok());
    EXPECT_NE(test::ExifSegmentOf(path), redone);
    EXPECT_EQ(test::XmpOf(path), test::kXmpValues);

    // The copy takes the source's Exif block, not its XMP, and keeps the
    // destination's own XMP.
    const std::string source = Jpeg(xmpFirst ? "sf.jpg" : "sa.jpg", 4, true);
    ASSERT_EQ(platform::RunProgram({"exiftool", "-q", "-overwrite_original", "-XMP-dc:Title=Autre", source}), 0);
    EXPECT_TRUE(CopyExifFromFile(params, path, source, 0).ok());
    EXPECT_EQ(test::XmpOf(path), test::kXmpValues);
    // All but the thumbnail, which is made anew from the destination.
    EXPECT_EQ(test::ExifSegmentOf(path).substr(4, 636), test::ExifSegmentOf(source).substr(4, 636));
  }
}

TEST_F(ExifCopy, CopiesTheSourcesExifWithANewThumbnailOrFallsBackToTheTemplate) {
  const std::string source = Jpeg("source.jpg", 1, true);
  ASSERT_EQ(SetExifOrientation(source, 3), 1);
  EXPECT_EQ(test::TagValue(test::ExiftoolTags(source, {"Orientation"}), "IFD0:Orientation"), "8");

  params.nRethum = 0;
  const std::string dest = Jpeg("dest.jpg", 5, false);
  ASSERT_TRUE(CopyExifFromFile(params, dest, source, 0).ok());
  auto tags = test::ExiftoolTags(dest, {"Orientation", "Make"});
  EXPECT_EQ(test::TagValue(tags, "IFD0:Make"), "Zarn&Vantrel");
  EXPECT_EQ(test::TagValue(tags, "IFD0:Orientation"), "1");  // the new thumbnail shows the stored pixels
  EXPECT_NE(test::ExiftoolBinary(dest, "ThumbnailImage"), test::ExiftoolBinary(source, "ThumbnailImage"));

  params.nRethum = 1;
  const std::string kept = Jpeg("kept.jpg", 5, false);
  ASSERT_TRUE(CopyExifFromFile(params, kept, source, 0).ok());
  EXPECT_EQ(test::ExiftoolBinary(kept, "ThumbnailImage"), test::ExiftoolBinary(source, "ThumbnailImage"));

  // A source without Exif, or none: the program's own template.
  const std::string plain = Jpeg("plain.jpg", 3, false), target = Jpeg("target.jpg", 4, false);
  ASSERT_TRUE(CopyExifFromFile(params, target, plain, 0).ok());
  EXPECT_TRUE(HasExif(target));
}

TEST_F(ExifCopy, DasSourcesGiveTheChosenEyesExifAndBrokenOnesReportFailure) {
  const std::string left = Jpeg("l.jpg", 1, true), right = Jpeg("r.jpg", 2, false);
  params.templates.nMpotype = 1;
  ASSERT_TRUE(AddRightEyeExif(params.templates, right).ok());
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, folder + "pair.das", left, right, 0, 0, JpegEncodeParams{}, NoProgress()), 1);
  const std::string dest = Jpeg("d.jpg", 3, false);
  ASSERT_TRUE(CopyExifFromFile(params, dest, folder + "pair.das", 1).ok());
  EXPECT_EQ(test::TagValue(test::ExiftoolTags(dest, {"Model"}), "IFD0:Model"), "Nintendo 3DS");

  test::WriteFileBytes(folder + "broken.das", "DAS   short");
  const std::string other = Jpeg("o.jpg", 3, false);
  EXPECT_FALSE(CopyExifFromFile(params, other, folder + "broken.das", 0).ok());  // used to report success
  EXPECT_FALSE(HasExif(other));
}

TEST_F(ExifCopy, RegeneratedThumbnailKeepsTheFileLength) {
  const std::string path = Jpeg("regen.jpg", 1, true);
  const auto size = std::filesystem::file_size(path);
  EXPECT_EQ(RegenerateExifThumbnail(path, JpegEncodeParams{}, NoProgress()).code(), 0);
  EXPECT_EQ(std::filesystem::file_size(path), size);
  EXPECT_EQ(RegenerateExifThumbnail(Jpeg("none.jpg", 1, false), JpegEncodeParams{}, NoProgress()).code(), 1);
}

// The luminance sampling (h, v) of a JPEG's first frame component.
std::pair<int, int> LumaSampling(const std::vector<uint8_t>& jpeg) {
  for (size_t i = 2; i + 12 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) return {jpeg[i + 11] >> 4, jpeg[i + 11] & 15};
  return {0, 0};
}

// A save without subsampling leaves the caller's sampling at 0, and the
// template the Exif copy then writes is encoded with that, not with the
// sampling the caller held when it asked for the save.
TEST_F(ExifCopy, TheCopyAfterASaveReadsTheSamplingTheSaveLeft) {
  const std::string plain = Jpeg("plain.jpg", 3, false), out = folder + "saved.jpg";
  DibPtr image = test::MakeGradientDib(200, 150, 2);
  struct Case {
    JpegSaveKind kind;
    std::pair<int, int> thumbnail;
  };
  for (const Case& c : {Case{JpegSaveKind::Colour, {1, 2}}, Case{JpegSaveKind::ColourNoSubsampling, {2, 2}}}) {
    SCOPED_TRACE(int(c.kind));
    int sampling = 1;
    SaveByTypeOptions o;
    o.jpegKind = c.kind;
    o.exifSource = plain;
    params.templates.sampling = sampling;  // as filled when the save was asked for
    const Status saved =
        SaveDibByType(out, image.get(), o, JpegEncodeParams{&sampling, false}, params, NoProgress());
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved.code(), int(SaveByTypeResult::Written));
    EXPECT_EQ(sampling, c.kind == JpegSaveKind::Colour ? 1 : 0);
    std::vector<uint8_t> thumbnail;
    ASSERT_EQ(ReadJpegExifThumbnail(out, thumbnail, nullptr, nullptr), ExifThumbnailWritten);
    EXPECT_EQ(LumaSampling(thumbnail), c.thumbnail);
  }
}

}  // namespace
}  // namespace lentiva

namespace lentiva {
namespace {

// Where the first Exif block's thumbnail stands in the file, and its length.
std::pair<size_t, size_t> ThumbnailPlace(const std::string& path) {
  std::vector<uint8_t> thumbnail;
  if (ReadJpegExifThumbnail(path, thumbnail, nullptr, nullptr) != ExifThumbnailWritten) return {0, 0};
  return {exifThumbnailOffset(), exifThumbnailLength()};
}

DibPtr Thumbnail(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (ReadJpegExifThumbnail(path, bytes, nullptr, nullptr) != ExifThumbnailWritten) return nullptr;
  return LoadJpegMemoryAsDib(bytes.data(), bytes.size(), nullptr, nullptr, 0, NoProgress());
}

// The mean difference of two pictures' bytes of one size (-1 for two sizes).
double MeanDifference(const PackedDib* a, const PackedDib* b) {
  if (!a || !b || GetDibWidth(a) != GetDibWidth(b) || GetDibHeight(a) != GetDibHeight(b)) return -1;
  double sum = 0;
  const int w = GetDibWidth(a) * 3, h = GetDibHeight(a);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) sum += std::abs(int(DibRow(a, y)[x]) - int(DibRow(b, y)[x]));
  return sum / (double(w) * h);
}

// A save that keeps a camera's Exif is encoded once with the block as its
// first segment; its bytes are those of the save followed by the copy into
// the written file (how it was made before), the thumbnail's bytes excepted:
// the thumbnail is made from the picture rather than from the decoded file,
// in the same place and room.
TEST_F(ExifCopy, TheOneWriteGivesTheBytesOfTheSaveThenTheCopyOutsideTheThumbnail) {
  const std::string camera = LENTIVA_TEST_DATA_DIR "/corpus/jpeg/flower.jpg";
  ASSERT_GT(ThumbnailPlace(camera).second, 9u);
  DibPtr image = test::MakeGradientDib(640, 480, 5);
  struct Case {
    JpegSaveKind kind;
    bool rgb;
    int64_t limit;  // < 0: quality 70
    int nRethum;
  };
  const Case cases[] = {
      {JpegSaveKind::Colour, false, -1, 0},
      {JpegSaveKind::Colour, false, 12000, 0},
      {JpegSaveKind::ColourNoSubsampling, false, -1, 0},
      {JpegSaveKind::ColourNoSubsampling, true, -1, 0},
      {JpegSaveKind::Grey, false, -1, 0},
      {JpegSaveKind::Colour, false, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.kind) << " rgb " << c.rgb << " limit " << c.limit << " rethum "
                                    << c.nRethum);
    params.nRethum = c.nRethum;
    const std::string before = folder + "before.jpg", once = folder + "once.jpg";
    int sampling = 1;
    const Status plain = c.limit >= 0 ? SaveDibAsJpegWithinSize(before, image.get(), c.kind, c.limit,
                                                                JpegEncodeParams{&sampling, c.rgb}, NoProgress())
                                      : SaveDibAsJpeg(before, image.get(), c.kind, 70, JpegEncodeParams{&sampling, c.rgb},
                                                      NoProgress());
    ASSERT_TRUE(plain.ok());
    ExifCopyParams copy = params;
    copy.templates.sampling = sampling;
    ASSERT_TRUE(CopyExifFromFile(copy, before, camera, 0).ok());

    sampling = 1;
    SaveByTypeOptions o;
    o.jpegKind = c.kind;
    o.nQuality = 70;
    o.targetSizeOn = c.limit >= 0 ? 1 : 0;
    o.targetSize = int(c.limit);
    o.exifSource = camera;
    ASSERT_TRUE(SaveDibByType(once, image.get(), o, JpegEncodeParams{&sampling, c.rgb}, params, NoProgress()).ok());

    const std::string a = test::ReadFileBytes(before), b = test::ReadFileBytes(once);
    ASSERT_EQ(a.size(), b.size());
    const auto [offset, room] = ThumbnailPlace(before);
    ASSERT_GT(room, 9u);
    EXPECT_EQ(ThumbnailPlace(once), std::make_pair(offset, room));
    EXPECT_EQ(a.substr(0, offset), b.substr(0, offset));
    EXPECT_EQ(a.substr(offset + room), b.substr(offset + room));
    if (c.nRethum == 1) {
      EXPECT_EQ(a, b);  // the camera's own thumbnail, in both
      continue;
    }
    // Both thumbnails show the picture, near enough to be the same to the eye.
    DibPtr ta = Thumbnail(before), tb = Thumbnail(once);
    const double difference = MeanDifference(ta.get(), tb.get());
    EXPECT_GE(difference, 0);
    EXPECT_LT(difference, 3.0);
  }
}

}  // namespace
}  // namespace lentiva

namespace lentiva {
namespace {

// The bytes of two MPO files but for each eye's Exif thumbnail (the first's
// in the file, the second's in its own image).
void ExpectSameMpoOutsideTheThumbnails(const std::string& before, const std::string& once, const std::string& folder) {
  const std::string a = test::ReadFileBytes(before), b = test::ReadFileBytes(once);
  ASSERT_EQ(a.size(), b.size());
  std::vector<std::pair<size_t, size_t>> thumbnails = {ThumbnailPlace(before)};
  const size_t second = a.find("\xFF\xD8\xFF\xE1", 2);
  ASSERT_NE(second, std::string::npos);
  const std::string secondEye = folder + "second.jpg";
  test::WriteFileBytes(secondEye, a.substr(second));
  const auto [offset, room] = ThumbnailPlace(secondEye);
  thumbnails.push_back({second + offset, room});
  size_t at = 0;
  for (const auto& [start, length] : thumbnails) {
    ASSERT_GT(length, 9u);
    EXPECT_EQ(a.substr(at, start - at), b.substr(at, start - at));
    at = start + length;
  }
  EXPECT_EQ(a.substr(at), b.substr(at));
}

// The MPO of two eyes keeping a camera's Exif, encoded once in memory, holds
// the bytes the eye files copied and rewritten gave (save, copy, thumbnail,
// then the multi-picture write), each eye's thumbnail excepted.
TEST_F(ExifCopy, TheOneWriteMpoGivesTheBytesOfTheEyeFilesOutsideTheThumbnails) {
  const std::string camera = LENTIVA_TEST_DATA_DIR "/corpus/jpeg/flower.jpg";
  DibPtr eyes[2] = {test::MakeGradientDib(640, 480, 6), test::MakeGradientDib(640, 480, 7)};
  for (int nRethum : {0, 1}) {
    SCOPED_TRACE(nRethum);
    params.nRethum = nRethum;
    int sampling = 1;
    MpoWriteParams mpo;
    mpo.jpeg = JpegEncodeParams{&sampling};
    mpo.templates = params.templates;
    mpo.templates.sampling = sampling;
    std::string files[2];
    std::vector<uint8_t> encoded[2];
    for (int i = 0; i < 2; ++i) {
      files[i] = folder + (i ? "eye_r.jpg" : "eye_l.jpg");
      ASSERT_TRUE(SaveDibAsJpeg(files[i], eyes[i].get(), JpegSaveKind::Colour, 80, mpo.jpeg, NoProgress()).ok());
      ExifCopyParams copy = params;
      copy.templates.sampling = sampling;
      ASSERT_TRUE(CopyExifFromFile(copy, files[i], camera, 0).ok());

      std::vector<uint8_t> exif;
      const DibPtr reduced = ExifThumbnailSourceOf(eyes[i].get(), false);
      ASSERT_TRUE(MakeExifForOutput(copy, camera, 0, reduced.get(), 640, 480, files[i], exif, true).ok());
      JpegEncodeParams jpeg{&sampling};
      jpeg.leadingSegments = &exif;
      ASSERT_TRUE(EncodeDibAsJpeg(encoded[i], eyes[i].get(), JpegSaveKind::Colour, 80, jpeg, NoProgress()));
    }
    const std::string before = folder + "before.mpo", once = folder + "once.mpo";
    ASSERT_TRUE(WriteMpoFile(before, files[0], files[1], mpo, NoProgress(), NoStatusSink(), NoStatusSink()).ok());
    ASSERT_TRUE(WriteMpoFromEncodedEyes(once, encoded[0], encoded[1], NoStatusSink()).ok());
    // The eyes encoded straight into the file, one after the other or side by side.
    for (bool bothHeld : {false, true}) {
      SCOPED_TRACE(bothHeld);
      const std::string streamed = folder + "streamed.mpo";
      const MpoEyeExif exifOf = [&](int i, const PackedDib* reduced, int width, int height) {
        ExifCopyParams copy = params;
        copy.templates.sampling = sampling;
        std::vector<uint8_t> exif;
        EXPECT_TRUE(MakeExifForOutput(copy, camera, 0, reduced, width, height, streamed, exif, true).ok());
        return exif;
      };
      ASSERT_TRUE(WriteMpoFromPictures(streamed, 80, JpegEncodeParams{&sampling}, params.templates, NoProgress(),
                                     NoStatusSink(), NoStatusSink(), [&](int i) { return eyes[i].get(); }, bothHeld,
                                     exifOf).ok());
      EXPECT_EQ(test::ReadFileBytes(streamed), test::ReadFileBytes(once));
    }
    ExpectSameMpoOutsideTheThumbnails(before, once, folder);
  }
}

// The MPO whose eyes are re-encoded (mpoRecompress 1), and the one without
// the sources' Exif under a size limit, made from eyes held in memory, hold
// the bytes of the eye files written and then joined: the re-encoded eyes'
// thumbnails excepted (made from the eye's pixels rather than from its
// decoded file).
TEST_F(ExifCopy, TheMpoMadeInMemoryGivesTheBytesOfTheEyeFilesJoined) {
  DibPtr eyes[2] = {test::MakeGradientDib(640, 480, 6), test::MakeGradientDib(640, 480, 7)};
  ExifTemplateParams templates = params.templates;
  // Dated on a chosen day, so that both writes date their eyes alike.
  templates.nMpotype = 1, templates.n3Dtime = 1, templates.mpoExifDateTime = {2021, 3, 4, 5, 6, 7};
  for (int recompress : {1, 0}) {
    SCOPED_TRACE(recompress);
    int sampling = 1;
    const JpegEncodeParams jpeg{&sampling};
    const int64_t limit = 20000;
    std::string files[2];
    MpoEye inMemory[2];
    for (int i = 0; i < 2; ++i) {
      files[i] = folder + (i ? "eye_r.jpg" : "eye_l.jpg");
      ASSERT_TRUE((recompress ? SaveDibAsJpeg(files[i], eyes[i].get(), JpegSaveKind::Colour, 90, jpeg, NoProgress())
                              : SaveDibAsJpegWithinSize(files[i], eyes[i].get(), JpegSaveKind::Colour, limit, jpeg,
                                                        NoProgress()))
                      .ok());
      if (recompress) {
        ASSERT_TRUE(EncodeMpoEye(eyes[i].get(), 90, inMemory[i], jpeg, NoProgress()));
        ASSERT_TRUE(RecompressMpoEye(inMemory[i], jpeg, NoProgress()));
      } else {
        ASSERT_TRUE(EncodeDibAsJpegWithinSize(inMemory[i].jpeg, eyes[i].get(), JpegSaveKind::Colour, limit, jpeg,
                                              NoProgress()));
        // The eye template's thumbnail from the eye decoded reduced, as from
        // its file: the same thumbnail, and so the same lengths.
        inMemory[i].reduced = LoadJpegMemoryAsDib(inMemory[i].jpeg.data(), inMemory[i].jpeg.size(),
                                                  &inMemory[i].width, &inMemory[i].height, 1, NoProgress());
      }
    }
    const std::string before = folder + "before.mpo", once = folder + "once.mpo";
    MpoWriteParams mpo{recompress, jpeg, templates};
    ASSERT_TRUE(WriteMpoFile(before, files[0], files[1], mpo, NoProgress(), NoStatusSink(), NoStatusSink()).ok());
    ASSERT_TRUE(WriteMpoFromEyes(once, inMemory[0], inMemory[1], templates, NoStatusSink(), NoStatusSink()).ok());
    if (recompress)
      ExpectSameMpoOutsideTheThumbnails(before, once, folder);
    else
      EXPECT_EQ(test::ReadFileBytes(before), test::ReadFileBytes(once));
  }
}


// A save with the Exif kept that cannot be written whole (a full disk) leaves
// the file it was to replace as it was: nothing was landed before the end.
TEST_F(ExifCopy, AOneWriteSaveThatFailsLeavesTheOldFile) {
  const std::string camera = LENTIVA_TEST_DATA_DIR "/corpus/jpeg/flower.jpg";
  const std::string out = folder + "kept.jpg";
  {
    std::FILE* f = std::fopen(out.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("the user's file", f);
    std::fclose(f);
  }
  DibPtr image = test::MakeGradientDib(640, 480, 8);
  SaveByTypeOptions o;
  o.exifSource = camera;
  Status saved;
  {
    test::FileSizeLimit diskFull(ReadExifApp1Blocks(camera).size() + 512);
    ASSERT_TRUE(diskFull.active());
    int sampling = 1;
    saved = SaveDibByType(out, image.get(), o, JpegEncodeParams{&sampling}, params, NoProgress());
  }
  EXPECT_FALSE(saved.ok());
  EXPECT_EQ(test::ReadFileBytes(out), "the user's file");
}

}  // namespace
}  // namespace lentiva
