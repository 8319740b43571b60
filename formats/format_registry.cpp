// The rows of the formats and the questions the tables of endings ask them.
#include "formats/format_registry.h"

#include <cstdint>

#include "core/path_utils.h"

namespace lentiva {
namespace {

bool StartsWith(std::string_view head, std::string_view magic) { return head.substr(0, magic.size()) == magic; }

// A multi-picture index is an APP2 "MPF" segment among the markers before the
// first scan; the walk stops at a bad length or the bytes' end.
bool HasMultiPictureIndex(std::string_view head) {
  for (size_t at = 2; at + 8 <= head.size() && uint8_t(head[at]) == 0xFF;) {
    const uint8_t marker = uint8_t(head[at + 1]);
    const size_t length = (size_t(uint8_t(head[at + 2])) << 8) | uint8_t(head[at + 3]);
    if (marker == 0xE2 && head.substr(at + 4, 4) == std::string_view("MPF\0", 4)) return true;
    if (marker == 0xDA || length < 2) break;
    at += 2 + length;
  }
  return false;
}

bool IsJpegStart(std::string_view h) { return StartsWith(h, "\xFF\xD8\xFF") && !HasMultiPictureIndex(h); }
bool IsMpoStart(std::string_view h) { return StartsWith(h, "\xFF\xD8\xFF") && HasMultiPictureIndex(h); }
bool IsPngStart(std::string_view h) { return StartsWith(h, "\x89PNG\r\n\x1A\n"); }
bool IsGifStart(std::string_view h) { return StartsWith(h, "GIF87a") || StartsWith(h, "GIF89a"); }
bool IsBmpStart(std::string_view h) { return StartsWith(h, "BM"); }
bool IsTiffStart(std::string_view h) {
  return StartsWith(h, std::string_view("II*\0", 4)) || StartsWith(h, std::string_view("MM\0*", 4));
}
bool IsJp2Start(std::string_view h) { return StartsWith(h, std::string_view("\0\0\0\x0CjP  ", 8)); }
bool IsJ2kStart(std::string_view h) { return StartsWith(h, "\xFF\x4F\xFF\x51"); }

using K = ExtensionKind;
using C = FormatCodec;
using S = StereoContainer;

// The order is the open dialog's stereo filter's; the other lists are these
// rows filtered, so the order serves them all.
constexpr FormatRow kFormats[] = {
    // name, kind, extensions, first bytes, reader, writer, pictures, keeps Exif, stereo, batch number,
    //   save-list name, preview kind, preview name, in folder lists, batch input
    {"JPS", K::Jps, {"JPS", ""}, nullptr, C::Jpeg, C::Jpeg, C::Jpeg, true, S::OnePicture, 2, "JPS Stereo File",
     1, "Jpeg Stereo File", true, true},
    {"DAS", K::Other, {"DAS", ""}, nullptr, C::Das, C::Das, C::Jpeg, false, S::TwoPictures, 7, "",
     2, "DAS File", true, true},
    {"BMI", K::Other, {"BMI", ""}, nullptr, C::Bmp, C::None, C::None, false, S::OnePicture, -1, "",
     5, "BMP Interlaced File", true, true},
    {"JPG", K::Jpeg, {"JPG", "JPEG"}, IsJpegStart, C::Jpeg, C::Jpeg, C::Jpeg, true, S::No, 1, "JPEG File",
     3, "Jpeg File", true, true},
    {"STJ", K::Stj, {"STJ", ""}, nullptr, C::Stj, C::Stj, C::Jpeg, false, S::OnePicture, -1, "STJ Stereo File",
     3, "Jpeg File", true, true},
    {"BMP", K::Bmp, {"BMP", ""}, IsBmpStart, C::Bmp, C::Bmp, C::Bmp, false, S::No, 0, "BMP File",
     4, "BMP File", true, true},
    {"TIFF", K::Tiff, {"TIF", "TIFF"}, IsTiffStart, C::Tiff, C::Tiff, C::Tiff, false, S::No, 4, "TIFF File",
     6, "TIFF File", true, true},
    {"IOS", K::Other, {"IOS", ""}, nullptr, C::Das, C::None, C::None, false, S::TwoPictures, -1, "",
     2, "DAS File", true, false},
    {"GIF", K::Gif, {"GIF", ""}, IsGifStart, C::Gif, C::Gif, C::Gif, false, S::No, 5, "GIF File",
     7, "GIF File", true, true},
    {"PNG", K::Png, {"PNG", ""}, IsPngStart, C::Png, C::Png, C::Png, false, S::No, 3, "PNG File",
     8, "PNG File", true, true},
    {"J2K", K::Other, {"J2K", ""}, IsJ2kStart, C::Jpeg2000, C::None, C::None, false, S::No, -1, "",
     0, "", false, false},
    {"JP2", K::Other, {"JP2", ""}, IsJp2Start, C::Jpeg2000, C::None, C::None, false, S::No, -1, "",
     0, "", false, false},
    {"JPT", K::Other, {"JPT", ""}, nullptr, C::Jpeg2000, C::None, C::None, false, S::No, -1, "",
     0, "", false, false},
    {"MPO", K::Mpo, {"MPO", ""}, IsMpoStart, C::Mpo, C::Mpo, C::Jpeg, true, S::TwoPictures, 6, "",
     3, "MPO File", true, true},
};

bool EqualNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && EndsWithNoCase(a, b); }

template <typename Match>
const FormatRow* Find(Match match) {
  for (const FormatRow& row : kFormats)
    for (std::string_view e : row.extensions)
      if (!e.empty() && match(e)) return &row;
  return nullptr;
}

}  // namespace

std::span<const FormatRow> Formats() { return kFormats; }

const FormatRow* FormatOfExtension(std::string_view extension) {
  return Find([&](std::string_view e) { return EqualNoCase(extension, e); });
}

const FormatRow* FormatOfEnding(std::string_view name) {
  return Find([&](std::string_view e) { return EndsWithNoCase(name, e); });
}

const FormatRow* FormatOfLastThreeLetters(std::string_view name) {
  if (name.size() < 3) return nullptr;
  const std::string_view tail = name.substr(name.size() - 3);
  return Find([&](std::string_view e) { return e.size() >= 3 && EqualNoCase(tail, e.substr(e.size() - 3)); });
}

const FormatRow* FormatOfBatchNumber(int number) {
  if (number < 0) return nullptr;
  for (const FormatRow& row : kFormats)
    if (row.batchNumber == number) return &row;
  return nullptr;
}

const FormatRow* FormatOfSaveType(int saveType) {
  for (const FormatRow& row : kFormats)
    if (!row.saveName.empty() && int(row.kind) == saveType) return &row;
  return nullptr;
}

const FormatRow* FormatOfFirstBytes(std::string_view head) {
  for (const FormatRow& row : kFormats)
    if (row.startsAs && row.startsAs(head)) return &row;
  return nullptr;
}

std::string WrittenExtension(const FormatRow& row) {
  std::string ext = "." + std::string(row.extensions[0]);
  for (char& c : ext) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  return ext;
}

}  // namespace lentiva
