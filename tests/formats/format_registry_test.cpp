// The format rows hold together: every question has at most one answer, the
// numbers stored files use stay where they are, and each format's first
// bytes are claimed by that format alone.
#include "formats/format_registry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/path_utils.h"

namespace lentiva {
namespace {

// OutputFileExt in the batch settings files users keep: these numbers are
// stored, so they never move.
TEST(FormatRegistry, BatchSettingsNumbersBothWays) {
  const char* const kNames[] = {"BMP", "JPG", "JPS", "PNG", "TIFF", "GIF", "MPO", "DAS"};
  for (int n = 0; n < 8; ++n) {
    const FormatRow* row = FormatOfBatchNumber(n);
    ASSERT_NE(row, nullptr) << n;
    EXPECT_EQ(row->name, kNames[n]);
    EXPECT_EQ(row->batchNumber, n);
    EXPECT_TRUE(IsWritable(*row)) << n;
  }
  for (int n : {-1, 8, 100}) EXPECT_EQ(FormatOfBatchNumber(n), nullptr) << n;
  std::set<int> numbers;
  for (const FormatRow& row : Formats())
    if (row.batchNumber >= 0) EXPECT_TRUE(numbers.insert(row.batchNumber).second) << row.name;
  EXPECT_EQ(numbers.size(), 8u);
}

// What each number of the batch settings file writes: the file's writer, the
// writer of each picture in it, and whether those pictures keep the source's
// Exif. The batch asks these of the row, never the number.
TEST(FormatRegistry, WritersOfTheBatchNumbers) {
  auto codec = [](FormatCodec c) {
    static const char* const kNames[] = {"None", "Jpeg", "Stj", "Mpo", "Das", "Bmp", "Tiff", "Gif", "Png", "Jpeg2000"};
    return std::string(kNames[int(c)]);
  };
  std::string actual;
  for (int n = 0; n < 8; ++n) {
    const FormatRow& row = *FormatOfBatchNumber(n);
    actual += std::string(row.name) + " " + codec(row.writer) + " " + codec(row.pictures) +
              (row.keepsExif ? " exif\n" : " -\n");
  }
  EXPECT_EQ(actual,
            "BMP Bmp Bmp -\n"
            "JPG Jpeg Jpeg exif\n"
            "JPS Jpeg Jpeg exif\n"
            "PNG Png Png -\n"
            "TIFF Tiff Tiff -\n"
            "GIF Gif Gif -\n"
            "MPO Mpo Jpeg exif\n"
            "DAS Das Jpeg -\n");
  // A format is written exactly when its pictures are; only JPEG pictures
  // carry an Exif block.
  for (const FormatRow& row : Formats()) {
    EXPECT_EQ(IsWritable(row), row.pictures != FormatCodec::None) << row.name;
    if (row.keepsExif) {
      EXPECT_EQ(row.pictures, FormatCodec::Jpeg) << row.name;
    }
  }
}

// The one-image save list's positions are the kinds, JPEG first; the
// settings keep the position.
TEST(FormatRegistry, SaveTypesAreTheKinds) {
  const char* const kEndings[] = {".jpg", ".bmp", ".jps", ".stj", ".png", ".tif", ".gif"};
  for (int type = 0; type < 7; ++type) {
    const FormatRow* row = FormatOfSaveType(type);
    ASSERT_NE(row, nullptr) << type;
    EXPECT_EQ(int(row->kind), type);
    EXPECT_EQ(WrittenExtension(*row), kEndings[type]);
    EXPECT_TRUE(IsWritable(*row));
  }
  EXPECT_EQ(FormatOfSaveType(7), nullptr);
  EXPECT_EQ(FormatOfSaveType(-1), nullptr);
}

// No extension is the ending or the last three letters of another's, so the
// rows' order never decides a name's format.
TEST(FormatRegistry, EachNameHasOneFormat) {
  std::set<std::string> tails;
  for (const FormatRow& a : Formats())
    for (std::string_view ea : a.extensions) {
      if (ea.empty()) continue;
      EXPECT_GE(ea.size(), 3u);
      EXPECT_TRUE(tails.insert(std::string(ea.substr(ea.size() - 3))).second) << ea;
      for (const FormatRow& b : Formats())
        for (std::string_view eb : b.extensions)
          if (!eb.empty() && ea != eb) EXPECT_FALSE(EndsWithNoCase(ea, eb)) << ea << " " << eb;
      EXPECT_EQ(FormatOfExtension(ea), &a);
      EXPECT_EQ(FormatOfEnding("x." + std::string(ea)), &a);
      EXPECT_EQ(FormatOfLastThreeLetters("x" + std::string(ea.substr(ea.size() - 3))), &a);
    }
  EXPECT_EQ(FormatOfExtension("jpgx"), nullptr);
  EXPECT_EQ(FormatOfEnding("x.jpgx"), nullptr);
  EXPECT_EQ(FormatOfLastThreeLetters("pg"), nullptr);
}

// Small first bytes of each format that shows itself: the one row claims
// them, however the rows are ordered.
TEST(FormatRegistry, FirstBytesClaimedByOneFormat) {
  const std::string mpf = std::string("\xFF\xE2\x00\x0A", 4) + std::string("MPF\0", 4) + std::string(4, '\0');
  const struct {
    std::string head;
    const char* format;
  } cases[] = {
      {std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\0", 11), "JPG"},
      {std::string("\xFF\xD8", 2) + mpf, "MPO"},
      {std::string("\x89PNG\r\n\x1A\n", 8), "PNG"},
      {"GIF89a", "GIF"},
      {"BM", "BMP"},
      {std::string("MM\0*", 4), "TIFF"},
      {std::string("\0\0\0\x0CjP  ", 8), "JP2"},
      {std::string("\xFF\x4F\xFF\x51", 4), "J2K"},
  };
  for (const auto& c : cases) {
    int claims = 0;
    for (const FormatRow& row : Formats())
      if (row.startsAs && row.startsAs(c.head)) {
        ++claims;
        EXPECT_EQ(row.name, c.format);
      }
    EXPECT_EQ(claims, 1) << c.format;
    ASSERT_NE(FormatOfFirstBytes(c.head), nullptr) << c.format;
    EXPECT_EQ(FormatOfFirstBytes(c.head)->name, c.format);
  }
  EXPECT_EQ(FormatOfFirstBytes(""), nullptr);
  EXPECT_EQ(FormatOfFirstBytes("GIF88a"), nullptr);
}

// A stereo container is read by a codec of its own or carries its pair in
// one picture; the lists that leave them out ask this.
TEST(FormatRegistry, StereoContainers) {
  std::string containers;
  for (const FormatRow& row : Formats())
    if (IsStereoContainer(row)) containers += std::string(row.name) + " ";
  EXPECT_EQ(containers, "JPS DAS BMI STJ IOS MPO ");
}

}  // namespace
}  // namespace lentiva
