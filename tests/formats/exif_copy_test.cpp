// Exif copy between files, the ".exf" side files, orientation and thumbnail
// regeneration.
#include "formats/exif_copy.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "formats/das_file.h"
#include "formats/exif_reader.h"
#include "formats/exif_templates.h"
#include "formats/exif_thumbnail.h"
#include "formats/save_by_type.h"
#include "tests/formats/container_fixtures.h"
#include "tests/formats/shown_status.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/test_env.h"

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

TEST(ExfPath, CutsAtTheLastDotOfTheFileNameOnly) {
  EXPECT_EQ(ExfPathFor("/photos/2010.05/img"), "/photos/2010.05/img.exf");  // used to give "/photos/2010.exf"
  EXPECT_EQ(ExfPathFor("/photos/2010.05/img.jpg"), "/photos/2010.05/img.exf");
  EXPECT_EQ(ExfPathFor("pair.left.JPG"), "pair.left.exf");
  EXPECT_EQ(ExfPathFor("noext"), "noext.exf");
}

TEST_F(ExifCopy, SideFilesRoundTripAndBackupFailuresKeepTheExif) {
  const std::string path = Jpeg("shot.jpg", 1, true);
  EXPECT_EQ(ExportExifToExf(path), 1);
  const std::string exf = test::ReadFileBytes(folder + "shot.exf");
  ASSERT_GT(exf.size(), 640u);
  EXPECT_EQ(exf.substr(0, 2), "\xFF\xE1");
  EXPECT_EQ(test::ReadFileBytes(path).find(exf), 2u);  // the raw APP1, nothing before or after

  EXPECT_EQ(RemoveExif(path, 0, test::TestBoxes()), 1);
  EXPECT_FALSE(HasExif(path));
  EXPECT_EQ(ExportExifToExf(path), 0);  // nothing to export
  EXPECT_TRUE(ImportExifFromExf(path, test::TestBoxes()).ok());
  EXPECT_EQ(test::TagValue(test::ExiftoolTags(path, {"Make"}), "IFD0:Make"), "Zarn&Vantrel");
  EXPECT_FALSE(ImportExifFromExf(path, test::TestBoxes()).ok());  // has Exif already

  // The backup cannot be written (a folder stands in its place): the Exif stays.
  std::filesystem::remove(folder + "shot.exf");
  std::filesystem::create_directory(folder + "shot.exf");
  EXPECT_EQ(BackupExifToExf(path), 0);
  EXPECT_EQ(RemoveExif(path, 1, test::TestBoxes()), 0);
  EXPECT_TRUE(HasExif(path));

  // Importing without a side file says so, with the side file's path as caption.
  const std::string bare = Jpeg("bare.jpg", 2, false);
  test::ScriptedMessageBoxes boxes;
  EXPECT_FALSE(test::Shown(ImportExifFromExf(bare, test::TestBoxes())).ok());
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].caption, folder + "bare.exf");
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
