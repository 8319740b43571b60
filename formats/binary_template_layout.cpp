// Layouts of the Exif APP1 templates (a plain one, and a left and a right eye
// each for the Nintendo 3DS and the FUJIFILM FinePix REAL 3D W1 stereo
// cameras) and of the two multi-picture APP2 segments.
#include "formats/binary_template_layout.h"

#include <cstring>
#include <stdexcept>

#include "formats/ifd_builder.h"

namespace lentiva {
namespace {

// Marker 2, length 2 and "Exif\0\0" 6 bytes. Offsets inside the IFDs count from the TIFF header,
// so a segment offset is the IFD offset plus 10.
constexpr uint32_t kExifTiff = 10;  // segment offset of the Exif TIFF header
// Marker 2, length 2 and "MPF\0" 4 bytes.
constexpr uint32_t kMpfTiff = 8;    // segment offset of the MPF TIFF header
// 19 characters; with the terminator they fill the 20 bytes given to each date field.
const char kTemplateDate[] = "2010:01:01 00:00:00";

// Leaves out the terminator, as fixed four-byte values such as "0210" need.
std::vector<uint8_t> Text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

// Marker, length (of the segment without thumbnail; the writers patch it),
// identifier and TIFF header whose first IFD is at 8.
std::vector<uint8_t> SegmentHead(uint8_t marker, uint32_t size, const char* id, size_t idBytes, bool little) {
  // The JPEG length leaves out the two marker bytes and is big-endian whatever the TIFF order: a
  // size of 640 is stored as 638, bytes 02 7E.
  std::vector<uint8_t> head = {0xFF, marker, uint8_t((size - 2) >> 8), uint8_t(size - 2)};
  // The identifiers contain zero bytes, so their length is passed in and not measured.
  head.insert(head.end(), id, id + idBytes);
  if (little) head.insert(head.end(), {'I', 'I', 42, 0, 8, 0, 0, 0});
  else head.insert(head.end(), {'M', 'M', 0, 42, 0, 0, 0, 8});
  return head;
}

std::vector<uint8_t> ExifHead(uint32_t size, bool little) { return SegmentHead(0xE1, size, "Exif\0\0", 6, little); }

// IFD1 of every template: the thumbnail starts where the template ends.
IfdBuilder ThumbnailIfd(bool little, uint32_t templateSize, bool withOrientation) {
  IfdBuilder ifd1(little);
  ifd1.AddShort(0x0103, 6);
  if (withOrientation) ifd1.AddShort(0x0112, 1);
  ifd1.AddRational(0x011A, 72, 1);
  ifd1.AddRational(0x011B, 72, 1);
  ifd1.AddShort(0x0128, 2);
  // Counted from the TIFF header: a template of 640 bytes gives 630. The length in the next entry
  // is 0 until a writer patches it.
  ifd1.AddLong(0x0201, templateSize - kExifTiff);
  ifd1.AddLong(0x0202, 0);
  if (withOrientation) ifd1.AddShort(0x0213, 2);
  return ifd1;
}

// The fields the template writers patch, as segment offsets.
struct PatchedFields {
  uint32_t dateTime, dateTimeOriginal, dateTimeDigitized, width, height, thumbnailLength;
};

// Holds the computed place of each field against the fixed offset the writers use, so a changed
// entry or text length shows up here and does not let a writer overwrite other bytes.
void CheckPatches(const IfdBuilder& ifd0, uint32_t ifd0At, const IfdBuilder& exif, uint32_t exifAt,
                  const IfdBuilder& ifd1, uint32_t ifd1At, const PatchedFields& p, bool little) {
  // Widths, heights and the thumbnail length are patched in their low 16 bits.
  const uint32_t low = little ? 0 : 2;
  ExpectOffset(ifd0.ValueOffset(0x0132, ifd0At) + kExifTiff, p.dateTime, "DateTime");
  ExpectOffset(exif.ValueOffset(0x9003, exifAt) + kExifTiff, p.dateTimeOriginal, "DateTimeOriginal");
  ExpectOffset(exif.ValueOffset(0x9004, exifAt) + kExifTiff, p.dateTimeDigitized, "DateTimeDigitized");
  // In a big-endian LONG the low half is the last two bytes: in the 3DS template the width's value
  // starts at 292 and is patched at 294.
  ExpectOffset(exif.ValueOffset(0xA002, exifAt) + kExifTiff + low, p.width, "PixelXDimension");
  ExpectOffset(exif.ValueOffset(0xA003, exifAt) + kExifTiff + low, p.height, "PixelYDimension");
  ExpectOffset(ifd1.ValueOffset(0x0202, ifd1At) + kExifTiff + low, p.thumbnailLength, "JPEGInterchangeFormatLength");
}

// Little-endian template with every position written out. IFD0 starts at 8, has ten entries (126
// bytes) and 94 bytes of values, so the Exif IFD follows at 228, which is 238 in the segment.
// Adding an entry or a longer text moves all that comes after it, and the numbers here must
// follow.
std::vector<uint8_t> LayOutExifBin() {
  constexpr uint32_t kSize = 640;
  IfdBuilder ifd0(true), exif(true), interop(true);
  ifd0.AddAscii(0x010F, "Zarn&Vantrel");
  ifd0.AddAscii(0x0110, "Lentiva Creator");
  ifd0.AddShort(0x0112, 1);
  ifd0.AddRational(0x011A, 72, 1);
  ifd0.AddRational(0x011B, 72, 1);
  ifd0.AddShort(0x0128, 2);
  // 28 is more than the text and its terminator need. The DateTime value comes right after this
  // one, so its place at 218 depends on that count.
  ifd0.AddAscii(0x0131, "Zarn & Vantrel Ver1.00  ", 28);
  ifd0.AddAscii(0x0132, kTemplateDate, 20);
  ifd0.AddShort(0x0213, 2);
  // Pointers are written as segment offset minus header offset: 238 - 10 = 228, the same 228 that
  // is passed to Build below.
  ifd0.AddLong(0x8769, 238 - kExifTiff);
  ifd0.SetNext(546 - kExifTiff);

  exif.AddUndefined(0x9000, Text("0210"));
  exif.AddAscii(0x9003, kTemplateDate, 20);
  exif.AddAscii(0x9004, kTemplateDate, 20);
  // These first two dimension entries are the ones patched; their values lie inside the entries,
  // at 284 and 296.
  exif.AddLong(0xA002, 0);
  exif.AddLong(0xA003, 0);
  exif.AddSRational(0x9201, 86, 10);
  exif.AddRational(0x9202, 517, 100);
  exif.AddSRational(0x9204, 0, 10);
  exif.AddShort(0x9207, 5);
  exif.AddShort(0x9209, 0);
  exif.AddRational(0x920A, 69, 10);
  exif.AddUndefined(0xA000, Text("0100"));
  exif.AddShort(0xA001, 1);
  exif.AddLong(0xA002, 1632);  // a second, never patched pair of dimensions
  exif.AddLong(0xA003, 1232);
  exif.AddLong(0xA005, 516 - kExifTiff);

  interop.AddAscii(0x0001, "R98");
  interop.AddUndefined(0x0002, Text("0100"));
  IfdBuilder ifd1 = ThumbnailIfd(true, kSize, false);

  CheckPatches(ifd0, 8, exif, 228, ifd1, 536, {218, 436, 456, 284, 296, 616}, true);
  ByteLayout out;
  // Place takes segment offsets and Build takes offsets from the TIFF header, so the two numbers
  // of each IFD line must differ by 10.
  out.Place(0, ExifHead(kSize, true));
  out.Place(18, ifd0.Build(8));
  out.Place(238, exif.Build(228));
  out.Place(516, interop.Build(506));
  out.Place(546, ifd1.Build(536));
  out.Finish(kSize);
  return out.Bytes();
}

// Big-endian template; the eyes differ only in the parallax bytes of the maker note. The note is
// built before the Exif IFD because its finished bytes are the value of an Exif entry.
std::vector<uint8_t> LayOutExif3ds(bool right) {
  constexpr uint32_t kSize = 692;
  IfdBuilder ifd0(false), exif(false), interop(false), note(false);
  ifd0.AddAscii(0x010F, "Nintendo");
  ifd0.AddAscii(0x0110, "Nintendo 3DS");
  ifd0.AddRational(0x011A, 72, 1);
  ifd0.AddRational(0x011B, 72, 1);
  ifd0.AddShort(0x0128, 2);
  ifd0.AddAscii(0x0131, "00204");
  ifd0.AddAscii(0x0132, kTemplateDate, 20);
  ifd0.AddShort(0x0213, 2);
  ifd0.AddLong(0x8769, 198 - kExifTiff);
  ifd0.SetNext(598 - kExifTiff);

  // Maker note: an IFD of two entries; the parallax float lies 40 bytes into
  // the second one's value.
  std::vector<uint8_t> camera = Text("3DS1");
  const uint8_t fixed[] = {0x01, 0x00, 0x00, 0x00, 0xBE, 0xB8, 0x19, 0x15, 0x00, 0x00, 0x00, 0x00,
                           0x04, 0x02, 0x00, 0x00, 0x14, 0x00, 0x01, 0x00, 0xF4, 0x24, 0xDB, 0x44};
  camera.insert(camera.end(), fixed, fixed + sizeof fixed);
  // The 28 bytes so far are filled with zeros to 64, so bytes 40 to 43 exist for both eyes; in the
  // left one they stay zero, a parallax of 0.0.
  camera.resize(64, 0);
  if (right) {
    const uint8_t parallax[] = {0xCD, 0xE9, 0x23, 0xC2};  // -40.97832, little-endian float
    std::memcpy(&camera[40], parallax, 4);
  }
  note.AddUndefined(0x1100, std::vector<uint8_t>(80, 0));
  note.AddUndefined(0x1101, camera);
  constexpr uint32_t kNoteAt = 364 - kExifTiff;
  // The note starts at 364, its IFD takes 30 bytes and the first value 80, so the second value
  // begins at 474 and the float at 514.
  ExpectOffset(note.ValueOffset(0x1101, kNoteAt) + kExifTiff + 40, 514, "parallax");
  // The note's own offsets count from the TIFF header, so it must be built for the exact place
  // where it will lie; the MakerNote check below confirms that place.
  std::vector<uint8_t> noteBytes = note.Build(kNoteAt);

  exif.AddUndefined(0x9000, Text("0220"));
  exif.AddAscii(0x9003, kTemplateDate, 20);
  exif.AddAscii(0x9004, kTemplateDate, 20);
  exif.AddUndefined(0x9101, {1, 2, 3, 0});
  exif.AddUndefined(0x927C, noteBytes);
  exif.AddUndefined(0xA000, Text("0100"));
  exif.AddShort(0xA001, 1);
  exif.AddLong(0xA002, 0);
  exif.AddLong(0xA003, 0);
  exif.AddLong(0xA005, 538 - kExifTiff);
  ExpectOffset(exif.ValueOffset(0x927C, 188) + kExifTiff, 364, "MakerNote");

  interop.AddAscii(0x0001, "R98");
  interop.AddUndefined(0x0002, Text("0100"));
  interop.AddAscii(0x1000, "JPEG Exif Ver 2.2");
  IfdBuilder ifd1 = ThumbnailIfd(false, kSize, false);

  // The thumbnail length entry has its value at 668; big-endian order puts the low half at 670.
  CheckPatches(ifd0, 8, exif, 188, ifd1, 588, {178, 324, 344, 294, 306, 670}, false);
  ByteLayout out;
  out.Place(0, ExifHead(kSize, false));
  out.Place(18, ifd0.Build(8));
  out.Place(198, exif.Build(188));
  out.Place(538, interop.Build(528));
  out.Place(598, ifd1.Build(588));
  out.Finish(kSize);
  return out.Bytes();
}

// The FUJIFILM maker note: "FUJIFILM", the IFD offset 12 and little-endian
// entries whose offsets count from the note's start. The right eye's note
// carries the parallax tags 0xB211 and 0xB212 that the MPO reader looks for.
std::vector<uint8_t> FujiMakerNote(bool right, uint32_t size) {
  // Run twice: first with a trial serial length of 40 to measure the rest of the note, then with
  // the length that brings the note to `size`.
  auto build = [right](uint32_t serialCount) {
    IfdBuilder note(true);
    note.AddUndefined(0x0000, Text("0130"));
    note.AddAscii(0x0010, "FC  W1 0000000 000000000000 2009:07:01", serialCount);
    note.AddAscii(0x1000, "NORMAL ");
    note.AddShort(0x1001, 3);
    note.AddShort(0x1002, 0);
    note.AddShort(0x1003, 0);
    note.AddShort(0x1004, 0);
    note.AddShort(0x1010, 2);
    note.AddSRational(0x1011, 0, 100);
    note.AddShort(0x1020, 0);
    note.AddShort(0x1021, 0);
    note.AddShort(0x1030, 0);
    note.AddShort(0x1031, 0);
    note.AddShort(0x1032, 1);
    if (right) note.AddShort(0x1035, 1);
    note.AddShort(0x1100, 0);
    note.AddShort(0x1101, 0);
    note.AddShort(0x1300, 0);
    note.AddShort(0x1301, 0);
    note.AddShort(0x1302, 0);
    note.AddShort(0x1400, 1);
    note.AddShort(0x1401, 0);
    note.AddShort(0x1402, 0);
    note.AddShort(0x1403, 0);
    note.AddRational(0x1404, 63, 10);
    note.AddRational(0x1405, 189, 10);
    note.AddRational(0x1406, 37, 10);
    note.AddRational(0x1407, 42, 10);
    // With 0x1035 above, the right eye has three more entries of 12 bytes and two more values of
    // 8, together 52: the difference between its 506 byte note and the left eye's 454.
    if (right) {
      note.AddSRational(0xB211, 0, 3648);
      note.AddSRational(0xB212, 0, 2736);
    }
    note.AddLong(0xB213, right ? 65535 : 0);
    note.AddLong(0xB214, right ? 65535 : 0);
    return note;
  };
  // The serial number text takes up the room the fixed note size leaves.
  const uint32_t withoutSerial = 12 + build(40).Size() - 40;
  // The serial must get more than 4 bytes, since a shorter value would be kept inside its entry
  // and the size sum would no longer hold. The test also keeps the subtraction below from
  // wrapping.
  if (size <= withoutSerial + 4) throw std::logic_error("maker note too small");
  // For the left eye 454 - 414 leaves 40 bytes, for the right 506 - 466 leaves 40 as well; the
  // text needs 39 with its terminator.
  IfdBuilder note = build(size - withoutSerial);
  std::vector<uint8_t> bytes = Text("FUJIFILM");
  bytes.insert(bytes.end(), {12, 0, 0, 0});
  // 8 bytes of name and 4 of offset put the IFD at 12. Its offsets count from the note, so unlike
  // the 3DS note it does not depend on where it lies in the segment.
  std::vector<uint8_t> ifd = note.Build(12);
  bytes.insert(bytes.end(), ifd.begin(), ifd.end());
  ExpectOffset(uint32_t(bytes.size()), size, "FUJIFILM maker note size");
  if (right) {
    // The reader scans for 0xB211 with 0xB212 as the next entry.
    ExpectOffset(note.ValueOffset(0xB212, 12) - note.ValueOffset(0xB211, 12), 8, "parallax values");
  }
  return bytes;
}

// Computes the IFD positions from the sizes of the parts before them, then checks them against the
// fixed size and patch offsets. Pointers are added as 0 to hold their entry's room and set once
// the target is known; a LONG sits inside its entry, so this moves nothing.
std::vector<uint8_t> LayOutExifFuji(bool right) {
  const uint32_t size = right ? 1490 : 1478;
  // The left template has an extra IFD0 entry of 12 bytes with 28 bytes of data. Its DateTime
  // therefore lies 12 further on and its Exif fields 40 further on (572 against 532). The right
  // eye's longer note outweighs that: 52 - 40 = 12, as in 1490 against 1478.
  const PatchedFields patched = right ? PatchedFields{244, 724, 744, 532, 544, 1454}
                                      : PatchedFields{256, 764, 784, 572, 584, 1442};
  IfdBuilder ifd0(true), exif(true), interop(true);
  ifd0.AddAscii(0x010F, "FUJIFILM");
  ifd0.AddAscii(0x0110, "FinePix REAL 3D W1");
  ifd0.AddShort(0x0112, 1);
  ifd0.AddRational(0x011A, 72, 1);
  ifd0.AddRational(0x011B, 72, 1);
  ifd0.AddShort(0x0128, 2);
  ifd0.AddAscii(0x0131, "Digital Camera FinePix REAL 3D W1 Ver1.00");
  ifd0.AddAscii(0x0132, kTemplateDate, 20);
  ifd0.AddShort(0x0213, 2);
  ifd0.AddAscii(0x8298, "    ");
  ifd0.AddLong(0x8769, 0);
  if (!right) {
    std::vector<uint8_t> printIm = Text("PrintIM");
    printIm.insert(printIm.end(), {0, '0', '3', '0', '0', 0, 0, 2, 0, 1, 0, 0x16, 0, 0x16, 0, 2, 0, 1, 0, 0, 0});
    ifd0.AddUndefined(0xC4A5, printIm);
  }
  // Size is read after the last entry of IFD0 has been added; an entry added below this line would
  // make the position wrong.
  const uint32_t exifAt = 8 + ifd0.Size();
  ifd0.SetLong(0x8769, exifAt);

  exif.AddRational(0x829A, 10, 1000);
  exif.AddRational(0x829D, 370, 100);
  exif.AddShort(0x8822, 2);
  exif.AddShort(0x8827, 100);
  exif.AddUndefined(0x9000, Text("0220"));
  exif.AddAscii(0x9003, kTemplateDate, 20);
  exif.AddAscii(0x9004, kTemplateDate, 20);
  exif.AddUndefined(0x9101, {1, 2, 3, 0});
  exif.AddRational(0x9102, 30, 10);
  exif.AddSRational(0x9201, 664, 100);
  exif.AddRational(0x9202, 377, 100);
  exif.AddSRational(0x9203, 757, 100);
  exif.AddSRational(0x9204, 0, 100);
  exif.AddRational(0x9205, 377, 100);
  exif.AddShort(0x9207, 5);
  exif.AddShort(0x9208, 0);
  exif.AddShort(0x9209, 16);
  exif.AddRational(0x920A, 630, 100);
  // The note's size is part of the layout: all positions behind it, up to the template's end, rest
  // on 454 and 506.
  exif.AddUndefined(0x927C, FujiMakerNote(right, right ? 506 : 454));
  exif.AddUndefined(0xA000, Text("0100"));
  exif.AddShort(0xA001, 1);
  exif.AddLong(0xA002, 3648);
  exif.AddLong(0xA003, 2736);
  exif.AddLong(0xA005, 0);
  exif.AddRational(0xA20E, 4261, 1);
  exif.AddRational(0xA20F, 4261, 1);
  exif.AddShort(0xA210, 3);
  exif.AddShort(0xA217, 2);
  exif.AddUndefined(0xA300, {3});
  exif.AddUndefined(0xA301, {1});
  exif.AddShort(0xA401, 0);
  exif.AddShort(0xA402, 0);
  exif.AddShort(0xA403, 0);
  exif.AddShort(0xA406, 0);
  exif.AddShort(0xA40A, 0);
  exif.AddShort(0xA40C, 0);
  // The same rule as for IFD0: all Exif entries must be in before the size is taken.
  const uint32_t interopAt = exifAt + exif.Size();
  exif.SetLong(0xA005, interopAt);

  interop.AddAscii(0x0001, "R98");
  interop.AddUndefined(0x0002, Text("0100"));
  const uint32_t ifd1At = interopAt + interop.Size();
  ifd0.SetNext(ifd1At);
  IfdBuilder ifd1 = ThumbnailIfd(true, size, true);
  // The thumbnail is to start right behind IFD1, so the computed end must be the declared size,
  // which ThumbnailIfd has already turned into the thumbnail's offset.
  ExpectOffset(ifd1At + ifd1.Size() + kExifTiff, size, "end of template");

  CheckPatches(ifd0, 8, exif, exifAt, ifd1, ifd1At, patched, true);
  ByteLayout out;
  out.Place(0, ExifHead(size, true));
  out.Place(18, ifd0.Build(8));
  out.Place(exifAt + kExifTiff, exif.Build(exifAt));
  out.Place(interopAt + kExifTiff, interop.Build(interopAt));
  out.Place(ifd1At + kExifTiff, ifd1.Build(ifd1At));
  out.Finish(size);
  return out.Bytes();
}

// The MP attribute entries shared by both segments: individual number,
// base viewpoint, convergence angle and baseline length.
void AddMpAttributes(IfdBuilder& ifd, uint32_t individual, int32_t convergence, int32_t convergenceDenominator) {
  // The angle is a signed fraction given by the caller; the baseline is 77/1000 = 0.077 in both
  // segments.
  ifd.AddLong(0xB101, individual);
  ifd.AddLong(0xB204, 1);
  ifd.AddSRational(0xB205, convergence, convergenceDenominator);
  ifd.AddRational(0xB206, 77, 1000);
}

// Segment for the first picture of the file: an index IFD describing both pictures, followed by
// the attribute IFD of picture 1.
std::vector<uint8_t> LayOutMpoIndex() {
  constexpr uint32_t kSize = 192;
  IfdBuilder index(true), attributes(true);
  index.AddUndefined(0xB000, Text("0100"));
  index.AddLong(0xB001, 2);
  std::vector<uint8_t> entries;
  // U32 comes from the index builder, so the entry bytes have the same byte order as the IFD
  // around them.
  auto put = [&entries, &index](uint32_t v) {
    std::vector<uint8_t> b = index.U32(v);
    entries.insert(entries.end(), b.begin(), b.end());
  };
  // Entry 1: representative disparity image at offset 0; entry 2: disparity
  // image. Sizes and the second offset are patched by the writer.
  put(0x20020002), put(0), put(0), put(0);
  put(0x00020002), put(0), put(0), put(0);
  index.AddUndefined(0xB002, entries);
  // The index IFD takes 42 bytes from 8 and its entry table 32, which gives 82. This counts from
  // the TIFF header; in the segment the attributes start at 90.
  index.SetNext(82);
  AddMpAttributes(attributes, 1, 0, 1);
  // The table starts at 58 in the segment and each record has 16 bytes: the sizes lie 4 bytes into
  // a record (62 and 78), the second picture's offset 8 bytes into its own (82).
  ExpectOffset(index.ValueOffset(0xB002, 8) + kMpfTiff + 4, 62, "MP entry 1 size");
  ExpectOffset(index.ValueOffset(0xB002, 8) + kMpfTiff + 20, 78, "MP entry 2 size");
  ExpectOffset(index.ValueOffset(0xB002, 8) + kMpfTiff + 24, 82, "MP entry 2 offset");
  ExpectOffset(attributes.ValueOffset(0xB205, 82) + kMpfTiff, 144, "convergence angle");
  ByteLayout out;
  out.Place(0, SegmentHead(0xE2, kSize, "MPF\0", 4, true));
  out.Place(16, index.Build(8));
  out.Place(90, attributes.Build(82));
  out.Finish(kSize);
  return out.Bytes();
}

// Segment for the second picture: no index, so the attribute IFD comes first and carries the
// version entry itself. The convergence angle is 22/10 = 2.2, against 0 for the first picture.
std::vector<uint8_t> LayOutMpoAttributes() {
  constexpr uint32_t kSize = 128;
  IfdBuilder attributes(true);
  attributes.AddUndefined(0xB000, Text("0100"));
  AddMpAttributes(attributes, 2, 22, 10);
  // Five entries make an IFD of 66 bytes from 8, so the first value stored outside the entries
  // lies at 74, or 82 in the segment.
  ExpectOffset(attributes.ValueOffset(0xB205, 8) + kMpfTiff, 82, "convergence angle");
  ByteLayout out;
  out.Place(0, SegmentHead(0xE2, kSize, "MPF\0", 4, true));
  out.Place(16, attributes.Build(8));
  out.Finish(kSize);
  return out.Bytes();
}

}  // namespace

// Lays the template out anew at each call and returns bytes the caller owns and may patch. Names
// must match exactly; an unknown one throws and gives no empty template.
std::vector<uint8_t> LayOutBinaryTemplate(const std::string& name) {
  if (name == "EXIFBIN") return LayOutExifBin();
  if (name == "EXIF3DSL") return LayOutExif3ds(false);
  if (name == "EXIF3DSR") return LayOutExif3ds(true);
  if (name == "EXIFFUJIL") return LayOutExifFuji(false);
  if (name == "EXIFFUJIR") return LayOutExifFuji(true);
  if (name == "MPOLBIN") return LayOutMpoIndex();
  if (name == "MPORBIN") return LayOutMpoAttributes();
  throw std::logic_error("unknown template " + name);
}

}  // namespace lentiva
