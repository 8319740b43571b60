// The compiled-in templates are the layouts, parse as TIFF with every patched
// position in its tag's value, and the template writers give JPEGs an Exif
// block that exiftool reads back with the right sizes, dates and thumbnail.
#include "formats/exif_templates.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <map>

#include "formats/binary_template_layout.h"
#include "formats/jpeg_reader.h"
#include "resources/binary_templates.h"
#include "tests/formats/container_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// An independent walk of a TIFF block: where each tag's value lies (segment
// offsets), per directory name.
struct TiffWalk {
  // Held by reference, so the vector has to outlive the walk.
  const std::vector<uint8_t>& seg;
  uint32_t tiff;
  bool little;
  std::map<std::string, std::map<uint16_t, uint32_t>> values;

  // at() throws on a position outside the segment, so a bad offset fails the test instead of
  // reading stray memory.
  uint32_t U16(uint32_t at) const {
    return little ? seg.at(at) | seg.at(at + 1) << 8 : seg.at(at) << 8 | seg.at(at + 1);
  }
  uint32_t U32(uint32_t at) const {
    return little ? U16(at) | U16(at + 2) << 16 : U16(at) << 16 | U16(at + 2);
  }
  static uint32_t TypeSize(uint32_t type) {
    // 3, 4, 5 and 10 are TIFF's SHORT, LONG, RATIONAL and SRATIONAL. Text and undefined data take
    // the default of one byte per element.
    switch (type) {
      case 3: return 2;
      case 4: return 4;
      case 5:
      case 10: return 8;
      default: return 1;
    }
  }
  // Walks one directory whose offsets count from `base`; returns the next-IFD field.
  uint32_t Walk(const std::string& name, uint32_t at, uint32_t base) {
    // A directory is a 2-byte entry count, 12 bytes per entry (tag, type, element count, value
    // field) and a 4-byte offset of the next directory.
    const uint32_t count = U16(at);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t e = at + 2 + 12 * i;
      const uint32_t bytes = TypeSize(U16(e + 2)) * U32(e + 4);
      // A value of up to 4 bytes sits in the entry itself, while a longer one is replaced by its
      // offset. Two SHORTs (4 bytes) are found at e + 8; a single RATIONAL (8 bytes) is found
      // where the field points, counted from base.
      const uint32_t value = bytes <= 4 ? e + 8 : base + U32(e + 8);
      EXPECT_LE(value + bytes, seg.size()) << name << " tag " << U16(e);
      // emplace keeps the first of repeated tags. That matters for the minimal Exif block, which
      // holds ExifImageWidth twice and has only the first one patched.
      values[name].emplace(uint16_t(U16(e)), value);
    }
    return U32(at + 2 + 12 * count);
  }
  // Where the value of `tag` lies in directory `name`; 0 (and a failure) when missing.
  uint32_t At(const std::string& name, uint16_t tag) {
    // A directory that was never walked gives an empty map here, so it is reported like a missing
    // tag.
    auto it = values[name].find(tag);
    if (it != values[name].end()) return it->second;
    ADD_FAILURE() << "no tag " << tag << " in " << name;
    return 0;
  }
};

// The templates that have patch positions to check. The two MPO ones take part only in the size
// and layout comparison.
const char* const kExifTemplates[] = {"EXIFBIN", "EXIF3DSL", "EXIF3DSR", "EXIFFUJIL", "EXIFFUJIR"};

TEST(BinaryTemplates, CompiledInBytesAreTheLayoutsWithTheirSizes) {
  // Sizes are spelled out because the comparison with the layout alone would still pass if both
  // sides grew or shrank together.
  const std::map<std::string, size_t> sizes = {{"EXIFBIN", 640},   {"EXIF3DSL", 692}, {"EXIF3DSR", 692},
                                               {"EXIFFUJIL", 1478}, {"EXIFFUJIR", 1490}, {"MPOLBIN", 192},
                                               {"MPORBIN", 128}};
  for (const auto& [name, size] : sizes) {
    std::span<const uint8_t> compiled = resources::LoadBinaryResource(name);
    std::vector<uint8_t> laidOut = LayOutBinaryTemplate(name);
    EXPECT_EQ(compiled.size(), size) << name;
    // The four-iterator form also compares lengths, so a layout of another size fails instead of
    // being read past its end.
    EXPECT_TRUE(std::equal(compiled.begin(), compiled.end(), laidOut.begin(), laidOut.end())) << name;
  }
  EXPECT_TRUE(resources::LoadBinaryResource("NOSUCH").empty());
}

TEST(BinaryTemplates, EveryPatchedPositionLiesInItsTagsValue) {
  for (const char* name : kExifTemplates) {
    SCOPED_TRACE(name);
    std::span<const uint8_t> bytes = resources::LoadBinaryResource(name);
    // Copied because TiffWalk refers to a vector, not to a span.
    std::vector<uint8_t> seg(bytes.begin(), bytes.end());
    const ExifTemplateFields* f = FindExifTemplateFields(name);
    ASSERT_TRUE(f);
    // The signature follows 2 bytes of marker and 2 of length, which puts the TIFF header at 4 + 6
    // = 10. Offsets in the block count from there, hence the 10 in the walks below.
    ASSERT_EQ(std::memcmp(&seg[4], "Exif\0\0", 6), 0);
    TiffWalk w{seg, 10, seg[10] == 'I', {}};
    EXPECT_EQ(w.little, f->littleEndian);
    // The header's field at 10 + 4 gives the first directory, whose closing field in turn leads to
    // the thumbnail directory, IFD1.
    const uint32_t ifd1 = w.Walk("IFD0", 10 + w.U32(14), 10);
    // 0x8769 in IFD0 points to the Exif directory and 0xA005 there to the interoperability
    // directory, so the walks have to run in this order: At() finds only tags of directories
    // already walked.
    const uint32_t exifAt = w.U32(w.At("IFD0", 0x8769));
    EXPECT_EQ(w.Walk("Exif", 10 + exifAt, 10), 0u);
    w.Walk("Interop", 10 + w.U32(w.At("Exif", 0xA005)), 10);
    w.Walk("IFD1", 10 + ifd1, 10);
    // Sizes are patched as 16-bit numbers inside 4-byte values. 320 is 40 01 00 00 in
    // little-endian order, with its low half at 0, but 00 00 01 40 in big-endian order, with its
    // low half at 2.
    const uint32_t low = f->littleEndian ? 0 : 2;
    EXPECT_EQ(w.At("IFD0", 0x0132), f->dateTime);
    EXPECT_EQ(w.At("Exif", 0x9003), f->dateTimeOriginal);
    EXPECT_EQ(w.At("Exif", 0x9004), f->dateTimeDigitized);
    EXPECT_EQ(w.At("Exif", 0xA002) + low, f->width);
    EXPECT_EQ(w.At("Exif", 0xA003) + low, f->height);
    EXPECT_EQ(w.At("IFD1", 0x0202) + low, f->thumbnailLength);
    // The thumbnail starts where the template ends.
    EXPECT_EQ(w.U32(w.At("IFD1", 0x0201)) + 10, seg.size());

    // The checks below are about the camera maker's note (tag 0x927C), which are not made for this
    // template.
    if (std::string(name) == "EXIFBIN") continue;
    const uint32_t note = w.At("Exif", 0x927C);
    if (std::string(name).starts_with("EXIF3DS")) {
      // This note is a bare directory whose offsets count from the TIFF header, like those of the
      // main directories.
      w.Walk("Note", note, 10);
      EXPECT_EQ(w.At("Note", 0x1101) + 40, 514u);
      float parallax;
      // memcpy, because position 514 is not a multiple of 4 and a float must not be read through a
      // cast byte pointer.
      std::memcpy(&parallax, &seg[514], 4);
      EXPECT_FLOAT_EQ(parallax, name == std::string("EXIF3DSR") ? -40.97832f : 0.0f);
    }
    if (std::string(name) == "EXIFFUJIR") {
      // The note opens with its maker's name and a little-endian 12, the offset of its directory
      // from the start of the note.
      ASSERT_EQ(std::memcmp(&seg[note], "FUJIFILM\x0C\0\0\0", 12), 0);
      // The note has its own byte order and its own origin. It is read as little-endian with
      // offsets counted from the note, so passing 10 as base here would land on the wrong values.
      TiffWalk fuji{seg, note, true, {}};
      fuji.Walk("Note", note + 12, note);
      EXPECT_EQ(fuji.U32(fuji.At("Note", 0xB211) + 4), 3648u);
      EXPECT_EQ(fuji.U32(fuji.At("Note", 0xB212) + 4), 2736u);
      EXPECT_EQ(fuji.U32(fuji.At("Note", 0xB213)), 65535u);
    }
  }
}

class TemplateWriter : public ::testing::Test {
 protected:
  void SetUp() override { folder = test::FreshFolder("exif-templates"); }
  // Writes a gradient picture as a JPEG and returns its path. It uses EXPECT because an ASSERT
  // cannot leave a function that returns a value.
  std::string Jpeg(const std::string& name, int w, int h) {
    const std::string path = folder + name;
    auto dib = test::MakeGradientDib(w, h, 1);
    EXPECT_TRUE(test::WriteJpegFile(path, dib.get()));
    return path;
  }
  std::string folder;
  ExifTemplateParams params;
};

TEST_F(TemplateWriter, MinimalExifReadsBackInExiftoolWithSizesDatesAndThumbnail) {
  const std::string path = Jpeg("plain.jpg", 320, 240);
  std::array<int, 6> date{};
  // Read before the block is added: the dates expected in the Exif data are those of the file as
  // it was, and adding the block rewrites it.
  ASSERT_TRUE(FileModificationDate(path, date));
  ASSERT_TRUE(AddMinimalExif(params, path).ok());

  auto tags = test::ExiftoolTags(path, {"Make", "Model", "ExifImageWidth", "ExifImageHeight", "DateTimeOriginal",
                                        "ModifyDate", "CreateDate", "ThumbnailLength", "ExifByteOrder"});
  // Exif dates have the fixed form "YYYY:MM:DD HH:MM:SS", 19 characters, so the buffer has room to
  // spare.
  char text[32];
  std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", date[0], date[1], date[2], date[3], date[4],
                date[5]);
  EXPECT_EQ(test::TagValue(tags, "IFD0:Make"), "Zarn&Vantrel");
  EXPECT_EQ(test::TagValue(tags, "IFD0:Model"), "Lentiva Creator");
  EXPECT_EQ(test::TagValue(tags, "IFD0:ModifyDate"), text);
  EXPECT_EQ(test::TagValue(tags, "ExifIFD:DateTimeOriginal"), text);
  EXPECT_EQ(test::TagValue(tags, "ExifIFD:CreateDate"), text);
  // The first pair of dimensions is patched, the second stays as it was.
  auto widths = tags.equal_range("ExifIFD:ExifImageWidth");
  std::vector<std::string> w;
  // Entries with equal keys keep the order in which they were inserted, so the patched width comes
  // first.
  for (auto it = widths.first; it != widths.second; ++it) w.push_back(it->second);
  EXPECT_EQ(w, (std::vector<std::string>{"320", "1632"}));
  EXPECT_EQ(test::TagValue(tags, "ExifIFD:ExifImageHeight"), "240");

  std::string thumb = test::ExiftoolBinary(path, "ThumbnailImage");
  ASSERT_FALSE(thumb.empty());
  // The length tag has to match the bytes actually stored, or a reader would cut the thumbnail
  // short or run past it.
  EXPECT_EQ(test::TagValue(tags, "IFD1:ThumbnailLength"), std::to_string(thumb.size()));
  int tw = 0, th = 0;
  DibPtr decoded = LoadJpegMemoryAsDib(reinterpret_cast<const uint8_t*>(thumb.data()), thumb.size(), &tw, &th, 0, NoProgress());
  ASSERT_TRUE(decoded);
  // 320 x 240 scaled to a longer side of 160 gives 160 x 120, which fills the canvas without black
  // bars.
  EXPECT_EQ(GetDibWidth(decoded.get()), 160);
  EXPECT_EQ(GetDibHeight(decoded.get()), 120);
  // The thumbnail carries no JFIF header of its own.
  EXPECT_EQ(thumb.find("JFIF"), std::string::npos);

  // A file that has Exif is left alone.
  const std::string before = test::ReadFileBytes(path);
  EXPECT_FALSE(AddMinimalExif(params, path).ok());
  EXPECT_EQ(test::ReadFileBytes(path), before);
}

TEST_F(TemplateWriter, EyeTemplatesFollowTheCameraChoiceAndTheMpoClock) {
  // nMpotype 1 selects the Nintendo template and 0, further down, the Fuji one. With n3Dtime at 1
  // the date comes from mpoExifDateTime instead of from the file.
  params.nMpotype = 1;
  params.n3Dtime = 1;
  params.mpoExifDateTime = {2011, 2, 26, 13, 5, 9};
  const std::string left = Jpeg("left.jpg", 200, 120), right = Jpeg("right.jpg", 200, 120);
  ASSERT_TRUE(AddLeftEyeExif(params, left).ok());
  ASSERT_TRUE(AddRightEyeExif(params, right).ok());
  auto tags = test::ExiftoolTags(right, {"Model", "DateTimeOriginal", "Parallax", "ExifImageWidth"});
  EXPECT_EQ(test::TagValue(tags, "IFD0:Model"), "Nintendo 3DS");
  EXPECT_EQ(test::TagValue(tags, "ExifIFD:DateTimeOriginal"), "2011:02:26 13:05:09");
  EXPECT_EQ(test::TagValue(tags, "ExifIFD:ExifImageWidth"), "200");
  // Compared with a tolerance because the tag arrives as printed decimal text. stod throws if the
  // tag is missing, which fails the test too.
  EXPECT_NEAR(std::stod(test::TagValue(tags, "Nintendo:Parallax")), -40.97832, 1e-3);

  params.nMpotype = 0;
  const std::string fuji = Jpeg("fuji.jpg", 180, 240);
  ASSERT_TRUE(AddRightEyeExif(params, fuji).ok());
  tags = test::ExiftoolTags(fuji, {"Model", "Parallax", "ExifImageWidth", "ExifImageHeight", "ThumbnailLength"});
  EXPECT_EQ(test::TagValue(tags, "IFD0:Model"), "FinePix REAL 3D W1");
  EXPECT_EQ(test::TagValue(tags, "FujiFilm:Parallax"), "0");
  EXPECT_EQ(test::TagValue(tags, "ExifIFD:ExifImageWidth"), "180");
  EXPECT_EQ(test::TagValue(tags, "ExifIFD:ExifImageHeight"), "240");
  EXPECT_FALSE(test::TagValue(tags, "IFD1:ThumbnailLength").empty());
}

TEST_F(TemplateWriter, ThumbnailSizesNeverReachZeroAndCentreOnTheBlackCanvas) {
  int w = 0, h = 0;
  // The longer side becomes 160 and the other follows: 3000 * 160 / 4000 = 120. For 600 x 1 the
  // height would be 160 / 600, below one pixel, and is raised to 1.
  ExifThumbnailSize(4000, 3000, &w, &h);
  EXPECT_EQ(std::pair(w, h), std::pair(160, 120));
  ExifThumbnailSize(3000, 4000, &w, &h);
  EXPECT_EQ(std::pair(w, h), std::pair(120, 160));
  ExifThumbnailSize(600, 1, &w, &h);  // used to give a 0-pixel-high thumbnail
  EXPECT_EQ(std::pair(w, h), std::pair(160, 1));

  // The whole writer has to cope with such a picture too: 2 * 160 / 400 is 0.8 of a pixel.
  const std::string thin = Jpeg("thin.jpg", 400, 2);
  EXPECT_TRUE(AddMinimalExif(params, thin).ok());

  params.sampling = 2;
  const std::string wide = Jpeg("wide.jpg", 320, 160);
  ASSERT_TRUE(AddMinimalExif(params, wide).ok());
  std::string thumb = test::ExiftoolBinary(wide, "ThumbnailImage");
  int tw, th;
  DibPtr decoded = LoadJpegMemoryAsDib(reinterpret_cast<const uint8_t*>(thumb.data()), thumb.size(), &tw, &th, 0, NoProgress());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(GetDibWidth(decoded.get()), 160);
  EXPECT_EQ(GetDibHeight(decoded.get()), 120);
  // 20 black rows above and below the 160 x 80 picture.
  EXPECT_LT(DibRow(decoded.get(), 119)[240], 24);
  EXPECT_LT(DibRow(decoded.get(), 0)[240], 24);
  EXPECT_GT(DibRow(decoded.get(), 60)[240], 60);
}

// The MPO clock steps one second within its day and stops at its last second.
TEST(ExifClock, StepsOneSecondAndStopsAtTheEndOfTheDay) {
  // In turn: a plain step, a carry through minutes into the hour, the step onto the last second,
  // and the last second itself, which stays put so that the date never changes.
  const std::array<int, 6> cases[][2] = {
      {{2011, 2, 26, 13, 5, 9}, {2011, 2, 26, 13, 5, 10}},
      {{2011, 2, 26, 13, 59, 59}, {2011, 2, 26, 14, 0, 0}},
      {{2011, 2, 26, 23, 59, 58}, {2011, 2, 26, 23, 59, 59}},
      {{2011, 2, 26, 23, 59, 59}, {2011, 2, 26, 23, 59, 59}},
  };
  for (const auto& [before, after] : cases) {
    // A copy, since StepExifClock changes its argument in place.
    std::array<int, 6> clock = before;
    StepExifClock(clock);
    EXPECT_EQ(clock, after);
  }
}

}  // namespace
}  // namespace lentiva
