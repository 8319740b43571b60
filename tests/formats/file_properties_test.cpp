// The file-properties reader against exiftool's own reading of the same
// files, and the value texts of the tag formatters.
#include "formats/file_properties.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "formats/exif_tag_texts.h"
#include "formats/exiftool_runner.h"
#include "formats/gps_position.h"
#include "formats/mpo_file.h"
#include "platform/process.h"
#include "tests/formats/container_fixtures.h"
#include "tests/formats/jpeg_test_bytes.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Reads one file with fixed values for the general rows and no decoded image. The rows land in the
// shared table behind filePropertyRows(), which each read fills anew, so a test has to look at
// them before the next read. The result is 0 when an Exif block was read and -1 without one.
int Read(const std::string& path, ImageSourceType type = ImageSourceType::Jpeg) {
  return ReadFileProperties(path, nullptr, type, 24, 10, 10, "", 0);
}

// The rows between the first and the second separator.
std::vector<FilePropertyRow> ExifRows() {
  std::vector<FilePropertyRow> rows;
  // A separator is a row with all three texts empty. The general rows come before the first one
  // and are left out, as is whatever follows the second.
  int separators = 0;
  for (const FilePropertyRow& row : filePropertyRows()) {
    if (row.id.empty() && row.item.empty() && row.content.empty()) {
      ++separators;
      continue;
    }
    if (separators == 1) rows.push_back(row);
  }
  return rows;
}

// One entry as exiftool sees it. The value stays a JSON value, so the comparison can tell numbers
// from strings.
struct ToolEntry {
  std::string group, id;
  QJsonValue value;
};

// The IFD entries exiftool lists (-j -n -D -G1 -a), tag ids as "%04x".
std::vector<ToolEntry> ExiftoolEntries(const std::string& file) {
  const std::string out = test::FreshFolder("exiftool-json") + "tags.json";
  platform::RunOptions options;
  options.stdoutPath = out;
  // This is EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_EQ(platform::RunProgram({"exiftool", "-j", "-n", "-D", "-G1", "-a", file}, options), 0);
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(test::ReadFileBytes(out)));
  std::vector<ToolEntry> entries;
  std::set<std::string> seen;
  // exiftool prints an array with one object per file, and a single file was asked for.
  const QJsonObject tags = doc.array().at(0).toObject();
  for (auto it = tags.begin(); it != tags.end(); ++it) {
    const std::string key = it.key().toStdString();
    // Keys look like "IFD0:Make". A key without a colon, such as SourceFile, is taken whole and
    // then dropped, as it is none of the groups.
    const std::string group = key.substr(0, key.find(':'));
    static const std::set<std::string> kGroups = {"IFD0", "IFD1", "ExifIFD", "InteropIFD", "GPS"};
    if (!kGroups.count(group)) continue;
    const QJsonObject tag = it.value().toObject();
    if (!tag.value("id").isDouble()) continue;
    // Room for four hex digits and the end mark, the form in which the rows carry their ids.
    char id[8];
    std::snprintf(id, sizeof id, "%04x", tag.value("id").toInt());
    // exiftool lists the thumbnail twice under one id (offset and image).
    if (!seen.insert(group + id).second) continue;
    entries.push_back({group, id, tag.value("val")});
  }
  return entries;
}

struct Corpus {
  const char* file;
  std::set<std::string> heldBack;  // ids whose value field is 65,000 or more
};

// Compares in both directions: each entry exiftool lists needs a row, except the ids held back,
// and each row needs an entry in exiftool's list, except the pointers.
TEST(FileProperties, EveryEntryExiftoolListsHasItsRowWithTheSameValue) {
  test::UseTempFolder();
  const std::string folder = test::FreshFolder("props-mpo");
  std::filesystem::copy_file(test::Corpus("jpeg/flower.jpg"), folder + "left.jpg");
  std::filesystem::copy_file(test::Corpus("jpeg/flower.jpg"), folder + "right.jpg");
  // The pair is made from two copies of one picture, so its expected ids equal those of
  // flower.jpg. The writer returns 1 on success.
  ASSERT_EQ(test::ShowStatusBoxes(WriteMpoFile(folder + "pair.mpo", folder + "left.jpg", folder + "right.jpg", test::TestMpoParams(), NoProgress(), test::TestBoxes(), test::TestBoxes())), 1);
  // An empty name stands for the pair built above. Ids such as 9000 are held back because their
  // four ASCII digits sit in the value field itself, and read as a number they are far above the
  // limit.
  const Corpus files[] = {
      {"jpeg/flower.jpg", {"9000", "9101", "a000", "0001", "0002"}},
      {"jpeg/photoshop-200dpi.jpg", {"a001"}},  // uncalibrated, 0xFFFF
      // 0xFFFF and 0xFFFFFFFF values, "PIL" and the GPS version in the field.
      {"jpeg/exif_gps.jpg", {"0000", "001e", "0128", "0131", "0202", "8833", "a40a"}},
      {"jpeg/hopper_orientation_3.jpg", {}},
      {"jpeg/hopper_orientation_8.jpg", {}},
      {"jpeg/invalid-exif.jpg", {}},
      {"", {"9000", "9101", "a000", "0001", "0002"}},
  };
  for (const Corpus& c : files) {
    const std::string path = *c.file ? test::Corpus(c.file) : folder + "pair.mpo";
    SCOPED_TRACE(path);
    // Reading a file with a GPS block also sets the global position, so each file starts from a
    // cleared one.
    gpsPosition() = GpsPosition{};
    Read(path);
    std::multiset<std::string> ours, theirs;
    // IFD0 and IFD1 can hold the same id, so one id may lead to several contents.
    std::multimap<std::string, std::string> content;
    for (const FilePropertyRow& row : ExifRows()) {
      ours.insert(row.id);
      content.emplace(row.id, row.content);
    }
    std::set<std::string> missing;
    for (const ToolEntry& e : ExiftoolEntries(path)) {
      theirs.insert(e.id);
      if (!ours.count(e.id)) {
        missing.insert(e.id);
        continue;
      }
      // exiftool counts the thumbnail offset from the start of the file.
      if (e.id == "0201") continue;
      // IFD0 and IFD1 share ids: one of the rows of the id must agree.
      int comparable = 0, agreeing = 0;
      auto [first, last] = content.equal_range(e.id);
      for (auto it = first; it != last; ++it) {
        const std::string& text = it->second;
        std::smatch m;
        // The pattern has to match the whole text. A row with a unit or a wording, such as "1/250
        // seconds", is not comparable, and for it only the presence of the id is checked.
        if (e.value.isDouble() && std::regex_match(text, m, std::regex(R"((\d+))"))) {
          ++comparable;
          agreeing += std::stod(m[1]) == e.value.toDouble();
        } else if (e.value.isDouble() && std::regex_match(text, m, std::regex(R"((\d+)/(\d+))")) &&
                   std::stod(m[2]) != 0) {
          ++comparable;
          // exiftool gives the quotient as a decimal, so the two numbers of the row are divided
          // and compared with a small tolerance.
          agreeing += std::fabs(std::stod(m[1]) / std::stod(m[2]) - e.value.toDouble()) < 1e-5;
        } else if (e.value.isString() && (e.id == "010f" || e.id == "0110" || e.id == "0131" || e.id == "0132" ||
                                          e.id == "9003" || e.id == "9004")) {
          // Make, model, software and the dates are shown as stored, so these texts must be equal
          // to the letter.
          ++comparable;
          agreeing += text == e.value.toString().toStdString();
        }
      }
      if (comparable) EXPECT_GT(agreeing, 0) << e.group << ":" << e.id;
    }
    // The sets must be equal, so this fails when an id goes missing and also when one that should
    // be held back gets a row.
    EXPECT_EQ(missing, c.heldBack);
    // No row that exiftool does not know of, but for the pointers it follows.
    static const std::set<std::string> kPointers = {"8769", "8825", "a005", "927c"};
    for (const std::string& id : ours) EXPECT_TRUE(theirs.count(id) || kPointers.count(id)) << id;
  }
}

TEST(FileProperties, CanonMakerNoteRowsFollowTheCameraSettings) {
  Read(test::Corpus("jpeg/flower.jpg"));
  // Pairs in a vector, because the order of the rows is checked along with their texts.
  std::vector<std::pair<std::string, std::string>> canon;
  for (const FilePropertyRow& row : filePropertyRows())
    if (row.id == "Canon") canon.emplace_back(row.item, row.content);
  // exiftool's raw camera settings of this file: MacroMode 2, SelfTimer 0,
  // CanonFlashMode 1, ContinuousDrive 0, FocusMode 4, CanonImageSize 0,
  // EasyMode 1, Contrast/Saturation/Sharpness 0, CameraISO raw 17,
  // MeteringMode 5, AFPoint 0x3003, CanonExposureMode 1, focal lengths 682
  // and 227 (in 1/32 mm), FocusContinuous 0; shot info WhiteBalance 0, SequenceNumber 0.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Macro mode", "normal"},
      {"length of self-timer", "0 second"},
      {"Flash mode", "auto"},
      {"Continuous drive mode", "single or timer"},
      {"Focus Mode", "Single Focus"},
      {"Image size", "large"},
      {"Easy shooting mode", "Manual"},
      {"Contrast", "normal"},
      {"Saturation", "normal"},
      {"Sharpness", "normal"},
      {"ISOSpeedRatings", "100"},
      {"Metering mode", "Center-weighted"},
      {"AF point selected ", "center"},
      {"Exposure mode", "Program"},
      {"long focal length of lens", "682 mm"},
      {"short focal length of lens", "227 mm"},
      {"Focus mode", "Single AF"},
      {"White balance", "auto"},
      {"Image type", "IMG:PowerShot S40 JPEG"},
      {"Firmware version", "Firmware Version 1.10"},
      {"Owner name", "Andreas Huggel"},
  };
  EXPECT_EQ(canon, expected);
  auto tags = test::ExiftoolTags(test::Corpus("jpeg/flower.jpg"), {"MaxFocalLength", "FocalUnits", "MacroMode", "AFPoint"});
  // exiftool divides the raw focal length by the units per millimetre, so multiplying the two
  // gives back the raw 682 that the row shows.
  EXPECT_EQ(std::stod(test::TagValue(tags, "Canon:MaxFocalLength")) * std::stod(test::TagValue(tags, "Canon:FocalUnits")), 682);
  // exiftool prints the raw AF point in decimal, hence the conversion of the hex number.
  EXPECT_EQ(test::TagValue(tags, "Canon:AFPoint"), std::to_string(0x3003));
}

// The same position is read in two ways, from exiftool's printed text and from the Exif block
// itself, and both must agree.
TEST(FileProperties, GpsPositionAgreesWithExiftool) {
  test::UseTempFolder();
  const std::string image = test::FreshFolder("props-gps") + "g.jpg";
  std::filesystem::copy_file(test::Corpus("jpeg/flower.jpg"), image);
  ASSERT_TRUE(WriteGpsWithExiftool(ExiftoolParams{}, image, "-33.8568", "151.2153", NoProgress()).ok());
  gpsPosition() = GpsPosition{};
  ReadGpsWithExiftool(ExiftoolParams{}, image);
  // A copy, since the global is cleared in the next line and then filled by the second reader.
  const GpsPosition fromTool = gpsPosition();
  gpsPosition() = GpsPosition{};
  ASSERT_EQ(Read(image), 0);
  EXPECT_EQ(gpsPosition().gpsLatitudeSign, -1);
  EXPECT_EQ(gpsPosition().gpsLongitudeSign, 1);
  EXPECT_NEAR(gpsPosition().gpsLatitude, fromTool.gpsLatitude, 10);
  EXPECT_NEAR(gpsPosition().gpsLongitude, fromTool.gpsLongitude, 10);
  EXPECT_NEAR(gpsPosition().gpsLatitude, 338568000, 10);
  std::string text;
  ASSERT_EQ(FindPropertyRowValue("0002", 120, text), 1);
  // 33.8568 degrees are 33 degrees and 51.408 minutes, and 0.408 minutes are 24.48 seconds. The
  // text has no sign, which is found only in gpsLatitudeSign.
  EXPECT_EQ(text, "33 deg 51 ' 24.48 \"");
}

TEST(FileProperties, GeneralRowsAndFilesWithoutExif) {
  DibPtr image = CreateDib(12, 7, 24);
  // The result is -1 because a BMP has no Exif block, yet the general rows are filled. The image
  // in memory is given a size and depth unlike the original's, so the two numbers in a row cannot
  // be mixed up.
  ASSERT_EQ(ReadFileProperties(test::Corpus("bmp/pal8.bmp"), image.get(), ImageSourceType::Bmp, 8, 127, 64, "", 0), -1);
  const std::vector<FilePropertyRow>& rows = filePropertyRows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].content, "BMP");
  EXPECT_EQ(rows[1].item, "Original Image Width");
  EXPECT_EQ(rows[1].content, "127 pixel (12 pixel)");
  EXPECT_EQ(rows[2].content, "64 pixel (7 pixel)");
  // 8 bits give 256 colors for the original, and the 24 bits of the image in memory are shown as
  // full color.
  EXPECT_EQ(rows[3].content, "256 color (Full color)");
  EXPECT_EQ(rows[4].content, std::to_string(std::filesystem::file_size(test::Corpus("bmp/pal8.bmp"))) + " byte");
  for (const FilePropertyRow& row : rows) EXPECT_EQ(row.id, "General");
  EXPECT_EQ(ReadFileProperties("/no/such/file", nullptr, ImageSourceType::Paste, 32, 1, 1, "", 0), -1);
  // Without an image in memory the part in brackets is gone, and there is no row for the file
  // size.
  EXPECT_EQ(filePropertyRows().size(), 4u);
  EXPECT_EQ(filePropertyRows()[3].content, "32 bit");
  // An unknown source type shows the path, cut to the room of the column.
  const std::string longPath = "/" + std::string(300, 'x');
  ReadFileProperties(longPath, nullptr, ImageSourceType::None, 24, 1, 1, "", 0);
  // The path has 301 characters and its first 119 are kept.
  EXPECT_EQ(filePropertyRows()[0].content, longPath.substr(0, 119));
}

// A little TIFF block: IFD0 with the given entries, in either byte order.
struct RawEntry {
  // The types used here are those of TIFF: 2 is text, 3 a 16-bit number, 5 a pair of 32-bit
  // numbers and 7 raw bytes.
  uint16_t tag, type;
  uint32_t count, value;  // value: a number held in the field, or an offset
};

// Builds a whole JPEG around one IFD: byte order mark, header, entries, offset of the next IFD,
// then the data that the entries point to. The caller works out these offsets with DataOffset, and
// next is 0 when no further IFD follows.
std::string ExifJpeg(bool little, const std::vector<RawEntry>& entries, const std::string& data = {},
                     uint32_t next = 0) {
  std::string tiff = little ? "II" : "MM";
  // 42 is TIFF's fixed mark and 8 the offset of IFD0, which follows the 8-byte header directly.
  tiff += test::Exif16(little, 42) + test::Exif32(little, 8) + test::Exif16(little, entries.size());
  for (const RawEntry& e : entries) {
    tiff += test::Exif16(little, e.tag) + test::Exif16(little, e.type) + test::Exif32(little, e.count);
    // A 16-bit value sits in the first two bytes of the field in both byte orders. Written as a
    // 32-bit number it would land in the last two for "MM" and read as 0.
    if (e.type == 3 && e.count <= 2)
      tiff += test::Exif16(little, e.value) + test::Exif16(little, 0);
    else if (e.type == 2 && e.count <= 4)
      tiff += std::string(reinterpret_cast<const char*>(&e.value), 4);
    else
      tiff += test::Exif32(little, e.value);
  }
  tiff += test::Exif32(little, next) + data;
  // The length 6 is given because the text holds two zero bytes, at which a plain conversion would
  // stop.
  return test::Soi() + test::Segment(0xE1, std::string("Exif\0\0", 6) + tiff) + test::ScanAndEoi();
}

// Where data placed after the IFD starts, counted from the TIFF header.
uint32_t DataOffset(size_t entries) { return 8 + 2 + 12 * entries + 4; }

TEST(FileProperties, ByteOrdersGiveTheSameRowsAndBadBlocksAreBounded) {
  const std::string folder = test::FreshFolder("props-synthetic");
  // Writes the bytes to one file that is used again for each case, reads it and joins every Exif
  // row into a single text, so that whole lists can be compared.
  auto rowsOf = [&](const std::string& bytes) {
    test::WriteFileBytes(folder + "x.jpg", bytes);
    const int result = Read(folder + "x.jpg");
    std::vector<std::string> rows;
    for (const FilePropertyRow& row : ExifRows()) rows.push_back(row.id + "|" + row.item + "|" + row.content);
    return std::make_pair(result, rows);
  };
  for (bool little : {true, false}) {
    SCOPED_TRACE(little);
    // With five entries the data starts at 8 + 2 + 60 + 4 = 74, counted from the byte order mark.
    const uint32_t data = DataOffset(5);
    // Two pairs of 8 bytes each, 1/250 and 28/10, then the text at data + 16. The offsets in the
    // entries below depend on this order.
    std::string values = test::Exif32(little, 1) + test::Exif32(little, 250) + test::Exif32(little, 28) +
                         test::Exif32(little, 10) + "Lentiva camera";
    // The entry counts 15 bytes, the 14 letters and the closing zero, which joining the strings
    // does not add.
    values += '\0';
    auto [result, rows] = rowsOf(ExifJpeg(little,
                                          {{0x0112, 3, 1, 6},
                                           {0x829a, 5, 1, data},
                                           {0x829d, 5, 1, data + 8},
                                           {0x0110, 2, 15, data + 16},
                                           {0x9000, 7, 4, 0x30323230}},
                                          values));
    EXPECT_EQ(result, 0);
    // Four rows for five entries: the version 0x9000 holds a number above the limit in its field
    // and gets none. The list is the same for both byte orders.
    EXPECT_EQ(rows, (std::vector<std::string>{"0112|Orientation |0th row is right side, 0th column is top.",
                                              "829a|ExposureTime|1/250 seconds", "829d|FNumber|F2.8",
                                              "0110|Model |Lentiva camera"}));
  }
  // An IFD chained to itself is read once; an entry count past the block adds nothing.
  auto [loop, loopRows] = rowsOf(ExifJpeg(true, {{0x0112, 3, 1, 1}}, {}, 8));
  // The next offset of 8 leads back to IFD0. Without a stop the reader would go round for ever or
  // fill the table with copies of one row.
  EXPECT_EQ(loop, 0);
  EXPECT_EQ(loopRows.size(), 1u);
  std::string huge = ExifJpeg(true, {{0x0112, 3, 1, 1}});
  // The index skips the start marker (2), the segment marker and length (4), the Exif mark (6) and
  // the TIFF header (8). The low byte of the count goes from 1 to 255, and 255 entries of 12 bytes
  // need 3060 bytes, far more than the block has.
  huge[2 + 4 + 6 + 8] = char(0xFF);  // entry count 0x??FF
  EXPECT_TRUE(rowsOf(huge).second.empty());
  // Offsets past the segment read as zeros, not as bytes after it.
  auto [far, farRows] = rowsOf(ExifJpeg(true, {{0x0110, 2, 20, 5000}}));
  // The row is still listed, with an empty text, because the entry itself is sound and only its
  // offset of 5000 leads outside.
  EXPECT_EQ(farRows, (std::vector<std::string>{"0110|Model |"}));
  // A first APP1 that is not Exif hides a later Exif one.
  const std::string xmpFirst = test::Soi() + test::Segment(0xE1, "http://ns.adobe.com/xap/1.0/") +
                               ExifJpeg(true, {{0x0112, 3, 1, 1}}).substr(2);
  // The cut of two bytes above drops the second start marker, so the file is one JPEG with two
  // APP1 segments. The result is the same as for a file without Exif.
  EXPECT_EQ(rowsOf(xmpFirst).first, -1);
  // More entries than the table holds: it stops at 256 rows.
  std::vector<RawEntry> many(400, RawEntry{0x0112, 3, 1, 1});
  rowsOf(ExifJpeg(true, many));
  // The limit counts the whole table, general rows and separators included, so fewer than 256 of
  // the 400 entries get a row.
  EXPECT_EQ(filePropertyRows().size(), 256u);
}

// The same maker note is built for two makes, and its rows appear for "CANON" but not for "Canon
// Inc", so the make text decides whether the note is read.
TEST(FileProperties, ACanonMakeReadsTheMakerNote) {
  const std::string folder = test::FreshFolder("props-canon");
  for (const char* make : {"CANON", "Canon Inc"}) {
    SCOPED_TRACE(make);
    const uint32_t data = DataOffset(2);
    // The maker note: one entry, the camera settings array (index 1 macro = 1).
    std::string note = test::Exif16(true, 1) + test::Exif16(true, 1) + test::Exif16(true, 3) + test::Exif32(true, 3) +
                       test::Exif32(true, data + 16 + 18) + test::Exif32(true, 0);
    // Three numbers: the length of the array in bytes, the macro mode and the self-timer. With the
    // 18 bytes of the note's own IFD they make the 24 bytes its entry declares, and the array's
    // offset counts from the TIFF header, not from the note.
    note += test::Exif16(true, 6) + test::Exif16(true, 1) + test::Exif16(true, 0);  // the array
    std::string makeText(make);
    // Both makes are filled up to 16 bytes, so the note starts at data + 16 for either of them.
    makeText.resize(16, '\0');
    const std::string bytes = ExifJpeg(true, {{0x010f, 2, 16, data}, {0x927c, 7, 24, data + 16}}, makeText + note);
    test::WriteFileBytes(folder + "c.jpg", bytes);
    Read(folder + "c.jpg");
    std::vector<std::string> canon;
    for (const FilePropertyRow& row : filePropertyRows())
      if (row.id == "Canon") canon.push_back(row.item + "=" + row.content);
    if (std::string(make) == "CANON")
      EXPECT_EQ(canon, (std::vector<std::string>{"Macro mode=macro", "length of self-timer=0 second"}));
    else
      EXPECT_TRUE(canon.empty());
  }
}

// Crafted files whose ShutterSpeedValue, ApertureValue and GPS coordinate
// reach past any whole number: each is listed as unknown.
TEST(FileProperties, HostileExifValuesAreUnknown) {
  struct Case {
    const char* file;
    const char* item;
  } cases[] = {{"overflow-356.bin", "ShutterSpeedValue"}, {"overflow-365.bin", "ApertureValue"},
               {"overflow-396.bin", "GPSLatitude"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = test::ReadFileBytes(std::string(LENTIVA_TEST_DATA_DIR) + "/exif-texts/" + c.file);
    ASSERT_FALSE(bytes.empty());
    // Hands the block to the reader straight from memory, with no JPEG around it.
    ReadFilePropertiesFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::vector<std::string> shown;
    for (const FilePropertyRow& row : filePropertyRows()) {
      // Matches the start of the item, as names in the tables can end in blanks.
      if (row.item.rfind(c.item, 0) == 0) shown.push_back(row.content);
    }
    // Without a matching row the loop below would check nothing and the test would pass.
    ASSERT_FALSE(shown.empty());
    for (const std::string& content : shown) EXPECT_EQ(content, "unknown");
  }
}

TEST(ExifTagTexts, ValueTexts) {
  struct Case {
    uint16_t tag;
    int32_t numerator, denominator;
    const char* text;
  };
  // Tags 0x9201 and 0x9202 hold exponents of two: a shutter value of 8 gives 1/256, and an
  // aperture value of 3 gives the root of 8, F2.8. The largest shutter value shown is 31, since 2
  // to the power of 32 no longer fits into 32 bits. Other fractions are cut, so -2/3 becomes
  // -0.66. The pair -1 and INT32_MIN has a positive quotient of 2147483648, one more than a signed
  // 32-bit number can hold.
  const Case rationals[] = {
      {0x829a, 1, 250, "1/250 seconds"}, {0x829a, 2, 1, "1/0 seconds"},   {0x829a, 0, 1, "unknown"},
      {0x829d, 28, 10, "F2.8"},          {0x9202, 3, 1, "F2.8"},          {0x9204, -2, 3, "EV-0.66"},
      {0x9203, 5, 2, "EV2.50"},          {0x920a, 25, 4, "6.250 (mm)"},   {0x9206, 3, 2, "1.500 (m)"},
      {0xa404, 3, 2, "3/2"},             {0x9201, 8, 1, "1/256 seconds"}, {0x829d, 28, 0, "unknown"},
      {0x9204, 1, 0, "unknown"},
      // Values a crafted file makes infinite, negative or past 32 bits.
      {0x9201, INT32_MAX, 1, "unknown"},     {0x9201, 31, 1, "1/2147483648 seconds"},
      {0x9201, 32, 1, "unknown"},            {0x9202, INT32_MAX, 1, "unknown"},
      {0x9202, 2, 1, "F2.0"},                {0x829d, INT32_MAX, 1, "unknown"},
      {0x9205, -28, 10, "unknown"},          {0x829a, -1, 10, "unknown"},
      {0x829a, -1, INT32_MIN, "1/2147483648 seconds"},
      {0x9206, -3, 2, "unknown"},            {0x920a, INT32_MAX, 1, "unknown"},
  };
  for (const Case& c : rationals) EXPECT_EQ(RationalText(c.tag, c.numerator, c.denominator), c.text) << c.tag;
  EXPECT_STREQ(ShortValueText(0x0112, 6), "0th row is right side, 0th column is top.");
  EXPECT_STREQ(ShortValueText(0x0103, 7), "JPEG compression");
  // 0x5D is made of flag bits: 0x01 fired, 0x04 no return light detected, 0x18 auto mode and 0x40
  // red-eye reduction.
  EXPECT_STREQ(ShortValueText(0x9209, 0x5D), "Flash fired, auto mode, return light not detected, red-eye reduction mode");
  EXPECT_STREQ(ShortValueText(0x9208, 255), "other light source");
  EXPECT_STREQ(ShortValueText(0xa40c, 0), "unknown");
  // The answer for this tag is null and not the text "unknown", so a caller must test the pointer
  // before using it as a string.
  EXPECT_EQ(ShortValueText(0x0100, 1), nullptr);
  const uint16_t location[] = {1, 2, 3, 4};
  // The count decides the meaning: three numbers are a center and a diameter, and the fourth
  // element is not used.
  EXPECT_EQ(SubjectLocationText(3, location), "Center X coordinate(1),Center Y coordinate(2),Diameter(3)");
  EXPECT_EQ(SubjectLocationText(5, location), "unknown");

  std::string text;
  int32_t magnitude = 0;
  // Degrees, minutes and seconds, each as numerator and denominator. The sum is 350000000 +
  // 6500000 + 125000 = 356625000 units of 1e-7 degree.
  const int32_t seconds45[] = {35, 1, 39, 1, 45, 1};
  ASSERT_TRUE(GpsCoordinateText(seconds45, text, magnitude));
  EXPECT_EQ(text, "35 deg 39 ' 45.00 \"");
  EXPECT_EQ(magnitude, 356625000);
  // One zero denominator makes the whole coordinate unknown, although the minutes and seconds are
  // good.
  const int32_t zero[] = {35, 0, 39, 1, 45, 1};
  EXPECT_FALSE(GpsCoordinateText(zero, text, magnitude));
  EXPECT_EQ(text, "unknown");
  // Past 32 bits of 1e-7 degree is no place on earth.
  for (const auto& far : {std::array<int32_t, 6>{INT32_MAX, 1, 0, 1, 0, 1}, {-215, 1, 0, 1, 0, 1},
                          {0, 1, INT32_MAX, 1, INT32_MAX, 1}}) {
    // A marker value: a refused coordinate must leave the caller's magnitude as it was, and 7
    // would show a change.
    magnitude = 7;
    EXPECT_FALSE(GpsCoordinateText(far.data(), text, magnitude)) << far[0];
    EXPECT_EQ(text, "unknown");
    EXPECT_EQ(magnitude, 7);
  }
  // The last whole degree before the limit: -214 gives -2140000000, which still fits, while -215
  // above does not. Here the sign stays in the magnitude.
  const int32_t south[] = {-214, 1, 0, 1, 0, 1};
  ASSERT_TRUE(GpsCoordinateText(south, text, magnitude));
  EXPECT_EQ(magnitude, -2140000000);
  const int32_t time[] = {12, 1, 34, 1, 5678, 100};
  // 5678/100 is 56.78 seconds, and the fraction is cut, not rounded to 57.
  EXPECT_EQ(GpsTimeText(time), "12 : 34 : 56 (UTC)");

  // Tag 0 is found in the GPS table; names keep their blanks.
  EXPECT_STREQ(FindExifTagName(gpsTagNames(), 0), "GPSVersion");
  EXPECT_STREQ(FindExifTagName(exifTagNames(), 0x0110), "Model ");
  EXPECT_STREQ(FindExifTagName(exifTagNames(), 0x0001), "unknown");
  // The sizes of both tables are fixed here, so adding or removing a tag name means changing these
  // numbers too.
  EXPECT_EQ(exifTagNames().count, 157u);
  EXPECT_EQ(gpsTagNames().count, 31u);
  const CanonSetting* self = FindCanonCameraSetting(2);
  ASSERT_NE(self, nullptr);
  // The self-timer is stored in tenths of a second, so 100 is shown as 10.
  EXPECT_EQ(CanonSettingText(*self, 100), "10 second");
  // An index without a setting gives null, so the result has to be checked before it is used.
  EXPECT_EQ(FindCanonCameraSetting(3), nullptr);
}

}  // namespace
}  // namespace lentiva
