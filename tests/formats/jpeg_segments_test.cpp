/*
 * Checks the editing of JPEG header segments, first in memory and then on files. WalkJpegSegments
 * reads the input once, applies one kind of edit and sends the result to a SegmentSink, with
 * exported Exif blocks going to a separate vector. RewriteJpegSegments applies such edits to a
 * file, with a side file for export and import and message boxes for some failures. Some inputs
 * travel through shared state and have to be set before the call: the prepared segment with its
 * length, and the two image lengths for the MPO index.
 */
#include "formats/jpeg_segments.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/settings.h"
#include "tests/formats/jpeg_test_bytes.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/fifo.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

using test::Segment;

// The explicit length keeps the zero bytes inside the literal, which would otherwise end the
// string after JFIF.
const std::string kApp0 = Segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
const std::string kApp1 = Segment(0xE1, std::string("Exif\0\0MM-first", 15));
const std::string kApp1b = Segment(0xE1, std::string("Exif\0\0MM-second", 16));
const std::string kApp2 = Segment(0xE2, "MPF\0x");
const std::string kCom = Segment(0xFE, "hello");
// The APP1 segments that are not the Exif block: an XMP packet, its extension,
// and one whose header only starts like Exif.
const std::string kXmp = Segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41));
const std::string kXmpExtension = Segment(0xE1, std::string("http://ns.adobe.com/xmp/extension/\0part", 39));
const std::string kNotExif = Segment(0xE1, "Exif-like");
const std::string kSof = Segment(0xC0, std::string("\x08\x00\x02\x00\x02\x01\x01\x11\x00", 9));

// Builds one table of 65 bytes: its id and 64 values of id + 1. As the fill differs for each id, a
// merge that mixes up or reorders tables shows in the bytes. With marker and length the segment
// takes 69 bytes.
std::string Dqt(uint8_t id) { return Segment(0xDB, std::string(1, char(id)) + std::string(64, char(id + 1))); }
// A Huffman table with 16 zero code counts has no symbols after them, so 17 bytes make it
// complete.
std::string Dht(uint8_t id) { return Segment(0xC4, std::string(1, char(id)) + std::string(16, '\0')); }

std::string Prepared(const std::string& tag) { return Segment(0xE1, "Exif\0\0" + tag); }

// Collects the output in memory so that it can be compared byte for byte. Write reports success
// each time, so these tests do not reach the path of a failing sink.
class VectorSink : public SegmentSink {
 public:
  bool Write(const uint8_t* data, size_t size) override {
    bytes.append(reinterpret_cast<const char*>(data), size);
    return true;
  }
  std::string bytes;
};

// One edit with its whole input and whole expected output. The insert bytes are used as they
// stand, marker and length included, which is why a plain text such as ATTR can serve as a
// segment.
struct WalkCase {
  const char* name;
  int edit;
  std::string input;
  std::string insert;
  std::string expected;
};

TEST(JpegSegmentWalk, EditsGiveExactBytes) {
  // The text after the end marker shows that whatever follows the start of the scan is copied as
  // it is.
  const std::string tail = test::ScanAndEoi() + "MORE-AFTER-EOI";
  const std::string prepared = Prepared("new");
  std::string fourDqt = Dqt(0) + Dqt(1) + Dqt(2) + Dqt(3);
  // Each source segment is 69 bytes long, and its first 4 are marker and length. The table of
  // segment 2 therefore starts at 2 * 69 + 4 = 142. The merged segment keeps one header in front
  // of the four tables.
  std::string mergedDqt = Segment(0xDB, fourDqt.substr(4, 65) + fourDqt.substr(69 + 4, 65) +
                                            fourDqt.substr(2 * 69 + 4, 65) + fourDqt.substr(3 * 69 + 4, 65));
  std::string mergedDht = Segment(0xC4, Dht(0).substr(4) + Dht(1).substr(4));
  // Some cases rest on position. The attribute goes after the APP1 run, and after an APP2 that
  // follows it directly; when the first APP1 comes after a table, as in the case without app1,
  // nothing is inserted. Normalise keeps a single APP1, drops APP0 and APP2, and joins
  // neighbouring tables of one kind. The bytes FF FF FF D0 are fill bytes before a marker that has
  // no length field, and they are copied through.
  const std::vector<WalkCase> cases = {
      {"insert before JFIF", InsertPreparedApp1, test::Soi() + kApp0 + kApp1 + Dqt(0) + tail, prepared,
       test::Soi() + prepared + kApp0 + Dqt(0) + tail},
      // A new Exif block stands first, before an MP segment too.
      {"insert right after the soi", InsertPreparedApp1, test::Soi() + kApp1 + kApp2 + Dqt(0) + tail, prepared,
       test::Soi() + prepared + kApp2 + Dqt(0) + tail},
      {"import is an insert", ImportApp1, test::Soi() + kCom + kApp1 + kSof + tail, prepared,
       test::Soi() + prepared + kCom + kSof + tail},
      {"drop app0", DropApp0, test::Soi() + kApp0 + kApp1 + kApp0 + Dqt(0) + tail, "",
       test::Soi() + kApp1 + Dqt(0) + tail},
      {"drop app1", DropApp1, test::Soi() + kApp0 + kApp1 + kApp1b + Dqt(0) + tail, "",
       test::Soi() + kApp0 + Dqt(0) + tail},
      {"export changes nothing", ExportApp1, test::Soi() + kApp1 + kApp1b + Dqt(0) + tail, "",
       test::Soi() + kApp1 + kApp1b + Dqt(0) + tail},
      {"attribute after first app1 run", InsertMpoAttributeApp2, test::Soi() + kApp1 + kApp2 + kCom + Dqt(0) + tail,
       "ATTR", test::Soi() + kApp1 + kApp2 + "ATTR" + kCom + Dqt(0) + tail},
      {"attribute without app1", InsertMpoAttributeApp2, test::Soi() + kApp0 + Dqt(0) + kApp1 + tail, "ATTR",
       test::Soi() + kApp0 + Dqt(0) + kApp1 + tail},
      {"normalise", Normalise, test::Soi() + kApp0 + kApp1 + kApp1b + kApp2 + fourDqt + kSof + Dht(0) + Dht(1) + tail,
       "", test::Soi() + kApp1 + mergedDqt + kSof + mergedDht + tail},
      {"standalone markers and fill bytes", DropApp1,
       test::Soi() + std::string("\xFF\xFF\xFF\xD0", 4) + kApp1 + Dqt(0) + tail, "",
       test::Soi() + std::string("\xFF\xFF\xFF\xD0", 4) + Dqt(0) + tail},
      {"no scan", DropApp0, test::Soi() + kApp0 + kCom, "", test::Soi() + kCom},
      // The Exif edits own the Exif block alone: every other APP1 stays in
      // place and in order, and a new Exif block goes before them.
      {"drop keeps xmp after exif", DropApp1, test::Soi() + kApp0 + kApp1 + kXmp + kXmpExtension + Dqt(0) + tail, "",
       test::Soi() + kApp0 + kXmp + kXmpExtension + Dqt(0) + tail},
      {"drop keeps xmp before exif", DropApp1, test::Soi() + kXmp + kApp1 + kNotExif + Dqt(0) + tail, "",
       test::Soi() + kXmp + kNotExif + Dqt(0) + tail},
      {"insert keeps xmp", InsertPreparedApp1, test::Soi() + kApp1 + kXmp + Dqt(0) + tail, prepared,
       test::Soi() + prepared + kXmp + Dqt(0) + tail},
      {"insert goes before xmp that came first", InsertPreparedApp1, test::Soi() + kXmp + kApp1 + Dqt(0) + tail,
       prepared, test::Soi() + prepared + kXmp + Dqt(0) + tail},
      {"import into a file with xmp only", ImportApp1, test::Soi() + kApp0 + kXmp + Dqt(0) + tail, prepared,
       test::Soi() + prepared + kApp0 + kXmp + Dqt(0) + tail},
      {"export takes the exif block, not the first app1", ExportApp1, test::Soi() + kXmp + kApp1 + kApp1b + Dqt(0) + tail,
       "", test::Soi() + kXmp + kApp1 + kApp1b + Dqt(0) + tail},
      // A normalised eye keeps its Exif block, wherever it stands, as its one APP1.
      {"normalise keeps the exif block after an xmp packet", Normalise,
       test::Soi() + kXmp + kNotExif + kApp1 + kApp1b + Dqt(0) + tail, "", test::Soi() + kApp1 + Dqt(0) + tail},
      {"normalise without exif keeps the first app1", Normalise, test::Soi() + kXmp + kXmpExtension + Dqt(0) + tail,
       "", test::Soi() + kXmp + Dqt(0) + tail},
      {"mpo segment after the app1 run, xmp included", InsertMpoAttributeApp2,
       test::Soi() + kApp1 + kXmp + Dqt(0) + tail, "ATTR", test::Soi() + kApp1 + kXmp + "ATTR" + Dqt(0) + tail},
  };
  for (const WalkCase& c : cases) {
    VectorSink out;
    std::vector<uint8_t> exported;
    int result = WalkJpegSegments(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size(), c.edit,
                                  reinterpret_cast<const uint8_t*>(c.insert.data()), c.insert.size(), out, &exported);
    // The result is the same when the edit found nothing to change, so it tells that the walk
    // succeeded, not that the bytes differ.
    EXPECT_EQ(result, SegmentsRewritten) << c.name;
    EXPECT_EQ(out.bytes, c.expected) << c.name;
    // The export takes every Exif block, and nothing else.
    if (c.edit == ExportApp1) {
      EXPECT_EQ(std::string(exported.begin(), exported.end()), kApp1 + kApp1b) << c.name;
    }
  }
  // Marker, length field and four tables make 264 bytes, which confirms that the expected value
  // above was cut out correctly.
  EXPECT_EQ(mergedDqt.size(), size_t(2 + 2 + 4 * 65));
}

TEST(JpegSegmentWalk, MpoIndexIsPatchedWithLengthsAndOffset) {
  // Zero bytes everywhere but in the marker, so the fields filled in by the walk stand out.
  std::string index(100, '\0');
  index[0] = char(0xFF);
  index[1] = char(0xE2);
  // The walk takes both lengths from shared state, so they are set before it runs.
  mpoFirstImageLength() = 0x10000;
  mpoSecondImageLength() = 0x2345;
  std::string input = test::Soi() + kApp1 + Dqt(0) + test::ScanAndEoi();
  VectorSink out;
  ASSERT_EQ(WalkJpegSegments(reinterpret_cast<const uint8_t*>(input.data()), input.size(), InsertMpoIndexApp2,
                             reinterpret_cast<const uint8_t*>(index.data()), index.size(), out, nullptr),
            SegmentsRewritten);
  // The index belongs after the two bytes of the start marker and the Exif segment.
  size_t at = 2 + kApp1.size();
  ASSERT_EQ(out.bytes.size(), input.size() + index.size());
  // Reads four bytes of the inserted segment, lowest byte first, by starting from the highest one
  // and shifting.
  auto le32 = [&](size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(out.bytes[at + offset + i]);
    return v;
  };
  EXPECT_EQ(le32(62), 0x10000u);
  EXPECT_EQ(le32(78), 0x2345u);
  // The offset of the second image counts from 8 bytes into the inserted segment, not from the
  // start of the file. The Exif segment takes 19 bytes, so at is 21 and the value is 65,536 - 29 =
  // 65,507.
  EXPECT_EQ(le32(82), uint32_t(0x10000 - (at + 8)));
  EXPECT_EQ(out.bytes.substr(at + index.size()), Dqt(0) + test::ScanAndEoi());
}

TEST(JpegSegmentWalk, MalformedSegmentsAreRefused) {
  const std::vector<std::string> bad = {
      test::Soi() + "x" + Dqt(0),                                      // no 0xFF
      test::Soi() + Dqt(0).substr(0, 30),                              // length past the end
      test::Soi() + std::string("\xFF\xDB\x00\x01", 4) + test::ScanAndEoi(),  // length below 2
      test::Soi() + std::string("\xFF", 1),                            // marker cut off
  };
  for (const std::string& input : bad) {
    VectorSink out;
    // Only the result counts here. The sink may already hold bytes from before the bad segment, so
    // a caller must not use its content after a refusal.
    EXPECT_EQ(WalkJpegSegments(reinterpret_cast<const uint8_t*>(input.data()), input.size(), Normalise, nullptr, 0,
                               out, nullptr),
              SegmentsBadSegment);
  }
}

TEST(JpegSegmentWalk, MergedTablesNeverExceedOneSegment) {
  // 1,100 tables of 65 bytes would make a run far longer than one segment.
  std::string input = test::Soi();
  // The ids repeat, since a table id runs from 0 to 3. The tables come to 71,500 bytes, while the
  // 16-bit length field allows 65,533 bytes of content, room for 1,008 tables of 65 bytes. The run
  // therefore has to be split in two.
  for (int i = 0; i < 1100; ++i) input += Dqt(uint8_t(i % 4));
  input += test::ScanAndEoi();
  VectorSink out;
  ASSERT_EQ(WalkJpegSegments(reinterpret_cast<const uint8_t*>(input.data()), input.size(), Normalise, nullptr, 0,
                             out, nullptr),
            SegmentsRewritten);
  // Walk the output: every DQT is a valid segment and all table bytes survive.
  size_t p = 2, tableBytes = 0, segments = 0;
  // Starts after the 2-byte start marker and ends at the first segment that is not a quantisation
  // table, here the scan.
  while (uint8_t(out.bytes[p + 1]) == 0xDB) {
    // The length is stored high byte first and counts its own two bytes but not the marker. The
    // whole segment is thus length + 2 bytes and its content length - 2.
    size_t length = (uint8_t(out.bytes[p + 2]) << 8) | uint8_t(out.bytes[p + 3]);
    ASSERT_LE(length + 2, kJpegSegmentBufferSize);
    tableBytes += length - 2;
    p += length + 2;
    ++segments;
  }
  EXPECT_EQ(segments, 2u);
  EXPECT_EQ(tableBytes, 1100u * 65);
  EXPECT_EQ(out.bytes.substr(p), test::ScanAndEoi());
}

// Gives each test a folder, a path for the picture and a recorder for message boxes. The path is
// built from the folder, so the folder has to be declared before it.
class JpegSegmentFile : public ::testing::Test {
 protected:
  std::string folder = test::FreshFolder("segments");
  std::string path = folder + "eye.jpg";
  test::ScriptedMessageBoxes boxes;
};

TEST_F(JpegSegmentFile, InsertReplacesTheFileAndKeepsItsTimes) {
  std::string original = test::Soi() + kApp0 + kApp1 + Dqt(0) + test::ScanAndEoi();
  test::WriteFileBytes(path, original);
  // The first entry is the access time, the second the modification time. Both lie far in the
  // past, so a rewrite that stamped the file with the current time would show.
  struct timespec times[2] = {{1000000, 5}, {2000000, 7}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  std::string prepared = Prepared("inserted");
  // The insert is not an argument: the rewrite takes it from the shared buffer, and the length set
  // next tells how many bytes of it count.
  std::memcpy(jpegSegmentBuffer(), prepared.data(), prepared.size());
  preparedSegmentLength() = int32_t(prepared.size());

  ASSERT_EQ(RewriteJpegSegments(path, "", InsertPreparedApp1, test::TestBoxes()), SegmentsRewritten);
  // Times first: reading the file may move its access time.
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000);
  EXPECT_EQ(st.st_mtim.tv_sec, 2000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 7);
  EXPECT_EQ(test::ReadFileBytes(path), test::Soi() + prepared + kApp0 + Dqt(0) + test::ScanAndEoi());
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(JpegSegmentFile, ExportAndImportGoThroughTheSideFile) {
  std::string original = test::Soi() + kApp1 + kApp1b + Dqt(0) + test::ScanAndEoi();
  test::WriteFileBytes(path, original);
  std::string side = folder + "eye.exf";
  // The side file holds every Exif block the picture has, and gives them all back.
  ASSERT_EQ(RewriteJpegSegments(path, side, ExportApp1, test::TestBoxes()), SegmentsRewritten);
  EXPECT_EQ(test::ReadFileBytes(side), kApp1 + kApp1b);
  EXPECT_EQ(test::ReadFileBytes(path), original);

  // Takes the Exif blocks out first, so the import has to bring them back itself. The result
  // equals the original because both blocks stood right after the start marker, where the import
  // puts them.
  ASSERT_EQ(RewriteJpegSegments(path, "", DropApp1, test::TestBoxes()), SegmentsRewritten);
  ASSERT_EQ(RewriteJpegSegments(path, side, ImportApp1, test::TestBoxes()), SegmentsRewritten);
  EXPECT_EQ(test::ReadFileBytes(path), original);

  // For an import this result means that the side file could not be used, whether it is missing, a
  // FIFO or without a fitting segment.
  EXPECT_EQ(RewriteJpegSegments(path, folder + "missing.exf", ImportApp1, test::TestBoxes()), SegmentsCannotOpenOutput);
  // A FIFO as the side file is refused at once, where opening it would wait.
  const std::string fifo = test::MakeFifo(folder + "fifo.exf");
  int fromFifo = -1;
  EXPECT_TRUE(test::ReturnsWithoutWaiting(
      fifo, [&] { fromFifo = RewriteJpegSegments(path, fifo, ImportApp1, NoStatusSink()); }));
  EXPECT_EQ(fromFifo, SegmentsCannotOpenOutput);
  // A side file that holds no whole APP1 segment leaves the JPEG as it was;
  // bytes after a whole one are not taken in.
  ASSERT_EQ(RewriteJpegSegments(path, "", DropApp1, test::TestBoxes()), SegmentsRewritten);
  const std::string bare = test::ReadFileBytes(path);
  // The bad contents are plain text, a whole segment of the wrong kind, an Exif segment one byte
  // short, a marker broken off, and an XMP packet. The last is a whole APP1 segment, so the marker
  // alone is not enough: the content has to be Exif.
  for (const std::string& bad :
       {std::string("not an exf"), kApp0, kApp1.substr(0, kApp1.size() - 1), std::string("\xFF\xE1\x00"), kXmp}) {
    test::WriteFileBytes(side, bad);
    EXPECT_EQ(RewriteJpegSegments(path, side, ImportApp1, test::TestBoxes()), SegmentsCannotOpenOutput);
    // A refused import must not touch the picture, so it is compared again after each bad side
    // file.
    EXPECT_EQ(test::ReadFileBytes(path), bare);
  }
  test::WriteFileBytes(side, kApp1 + "trailing");
  ASSERT_EQ(RewriteJpegSegments(path, side, ImportApp1, test::TestBoxes()), SegmentsRewritten);
  EXPECT_EQ(test::ReadFileBytes(path), test::Soi() + kApp1 + Dqt(0) + test::ScanAndEoi());
  EXPECT_EQ(RewriteJpegSegments(path, folder + "no/such/folder.exf", ExportApp1, test::TestBoxes()), SegmentsCannotCreate);
  // The refused imports above showed no message, so the single box comes from the export into a
  // folder that does not exist.
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, LoadResString(2646));
  EXPECT_EQ(boxes.shown()[0].caption, folder + "no/such/folder.exf");
  // A side file that stands there is the user's: the export keeps it.
  test::WriteFileBytes(side, "mine");
  // The refusal has the same result as a file that cannot be created, and the old content has to
  // survive it.
  EXPECT_EQ(RewriteJpegSegments(path, side, ExportApp1, test::TestBoxes()), SegmentsCannotCreate);
  EXPECT_EQ(test::ReadFileBytes(side), "mine");
}

TEST_F(JpegSegmentFile, FailuresLeaveTheOriginalUntouched) {
  struct Case {
    std::string bytes;
    int result;
  };
  // The first two inputs are too short for a start marker, and the third has other bytes in its
  // place. The last two begin as a JPEG and fail later, once valid segments have been passed, so
  // output may already have been written by then.
  const std::vector<Case> cases = {
      {"", SegmentsTooShort},
      {"\xFF", SegmentsTooShort},
      {"GIF89a", SegmentsNotJpeg},
      {test::Soi() + kApp0 + Dqt(0).substr(0, 20), SegmentsBadSegment},
      {test::Soi() + kApp0 + "junk" + test::ScanAndEoi(), SegmentsBadSegment},
  };
  for (const Case& c : cases) {
    test::WriteFileBytes(path, c.bytes);
    EXPECT_EQ(RewriteJpegSegments(path, "", DropApp0, test::TestBoxes()), c.result);
    EXPECT_EQ(test::ReadFileBytes(path), c.bytes);
  }
  // Only the original is left in the folder: no temporary file stays behind.
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++entries;
  // The rewrite has to remove whatever it created on the way, also when it fails halfway through
  // the segments.
  EXPECT_EQ(entries, 1u);
  // Five refusals give two messages, so a caller cannot count on a box and has to look at the
  // result as well.
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[0].text, LoadResString(2647));
  EXPECT_EQ(boxes.shown()[0].caption, LoadResString(2505));
}

TEST_F(JpegSegmentFile, MissingFileIsReportedWithItsPath) {
  EXPECT_EQ(RewriteJpegSegments(folder + "absent.jpg", "", DropApp0, test::TestBoxes()), SegmentsCannotOpen);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, LoadResString(2645));
  // Here the caption names the file that could not be opened, unlike the caption for bad content
  // above, which is a fixed text.
  EXPECT_EQ(boxes.shown()[0].caption, folder + "absent.jpg");
}

}  // namespace
}  // namespace lentiva
