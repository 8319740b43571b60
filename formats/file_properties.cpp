// The file-properties reader: finds the first APP1 segment of a JPEG file,
// takes it whole into its own buffer and walks its IFDs, turning every
// 12-byte entry into a row with the formatters of the value types. Offsets
// that leave the segment read as zero bytes; chains are bounded, so a file
// whose IFDs point at each other ends.
#include "formats/file_properties.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "formats/exif_tag_texts.h"
#include "formats/gps_position.h"
#include "platform/file_door.h"

namespace lentiva {
namespace {

constexpr size_t kScanBytes = 65535;  // the window the APP1 segment must start in
constexpr int kMaxChainLength = 16;

enum TiffType : uint16_t {
  Byte = 1, Ascii = 2, Short = 3, Long = 4, Rational = 5, SByte = 6, Undefined = 7, SShort = 8, SLong = 9,
  SRational = 10, Float = 11, Double = 12,
};

int TypeSize(uint16_t type) {
  static const int kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type <= 12 ? kSizes[type] : 0;
}

std::string Printf(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

struct Entry {
  uint16_t tag, type;
  uint32_t count;
  uint8_t field[4];  // after the byte-order fix-ups
  uint32_t value;    // the field as a little-endian number
  const char* name;
};

class Reader {
 public:
  explicit Reader(std::vector<FilePropertyRow>& rows) : rows_(rows) {}

  // Exif rows from bytes that start where the file (or the DAS eye) starts.
  int ReadExif(std::vector<uint8_t> bytes) {
    bytes_ = std::move(bytes);
    size_t app1 = 0;
    if (!FindApp1Segment(&app1) || app1 == 0) return -1;
    if (app1 + 10 > bytes_.size() || std::memcmp(&bytes_[app1 + 4], "Exif", 4) != 0) return -1;
    const uint32_t length = (bytes_[app1 + 2] << 8) | bytes_[app1 + 3];
    // The segment and nothing after it: offsets beyond it read as zeros.
    if (bytes_.size() > app1 + 2 + length) bytes_.resize(app1 + 2 + length);
    tiffBase_ = 10 + app1;
    segmentLimit_ = app1 + length + 4;
    if (ByteAt(tiffBase_) == 'M' && ByteAt(tiffBase_ + 1) == 'M')
      bigEndian_ = true;
    else if (ByteAt(tiffBase_) == 'I' && ByteAt(tiffBase_ + 1) == 'I')
      bigEndian_ = false;
    else
      return -1;
    const uint32_t ifd0 = U32(tiffBase_ + 4);
    AddRow("", "", "");
    WalkChain(ifd0, exifTagNames());
    if (exifIfd_) ReadIfd(exifIfd_, exifTagNames());
    if (interopIfd_) ReadIfd(interopIfd_, interopTagNames());
    if (gpsIfd_) ReadIfd(gpsIfd_, gpsTagNames());
    std::string make;
    FindPropertyRowValue("010f", 20, make);
    if (makerNoteOffset_ > 0 && strcasecmp(make.c_str(), "canon") == 0) {
      canon_ = true;
      AddRow("", "", "");
      tiffBase_ = makerNoteTiffBase_;
      WalkChain(makerNoteOffset_, exifTagNames());
    }
    return 0;
  }

 private:
  uint8_t ByteAt(uint64_t position) const { return position < bytes_.size() ? bytes_[position] : 0; }
  uint16_t U16(uint64_t p) const {
    return bigEndian_ ? static_cast<uint16_t>(ByteAt(p) << 8 | ByteAt(p + 1)) : static_cast<uint16_t>(ByteAt(p) | ByteAt(p + 1) << 8);
  }
  uint32_t U32(uint64_t p) const {
    return bigEndian_ ? (uint32_t(ByteAt(p)) << 24 | uint32_t(ByteAt(p + 1)) << 16 | uint32_t(ByteAt(p + 2)) << 8 | ByteAt(p + 3))
                      : (uint32_t(ByteAt(p)) | uint32_t(ByteAt(p + 1)) << 8 | uint32_t(ByteAt(p + 2)) << 16 | uint32_t(ByteAt(p + 3)) << 24);
  }
  uint64_t At(const Entry& e) const { return tiffBase_ + static_cast<uint64_t>(e.value); }

  // A marker code follows a 0xFF byte; other segments are jumped over.
  bool FindApp1Segment(size_t* position) const {
    const size_t end = std::min(bytes_.size(), kScanBytes);
    size_t i = 1;
    while (i < end) {
      if (bytes_[i - 1] != 0xFF) {
        ++i;
        continue;
      }
      const uint8_t code = bytes_[i];
      if (code == 0xD8) {
        ++i;
      } else if (code == 0xD9 || code == 0xDA || code == 0xFF) {
        *position = 0;
        return false;
      } else if (code == 0xE1) {
        *position = i - 1;
        return true;
      } else {
        if (i + 2 >= end) return false;
        i += 2 + ((bytes_[i + 1] << 8) | bytes_[i + 2]);
      }
    }
    return false;
  }

  bool Full() const { return rows_.size() >= static_cast<size_t>(kMaxFilePropertyRows); }

  void AddRow(std::string id, std::string item, std::string content) {
    if (Full()) return;
    if (id.size() > 9) id.resize(9);
    if (item.size() > 119) item.resize(119);
    if (content.size() > 119) content.resize(119);
    rows_.push_back({std::move(id), std::move(item), std::move(content)});
  }

  void WalkChain(uint32_t offset, ExifTagTable table) {
    std::set<uint32_t> seen;
    for (int n = 0; n < kMaxChainLength && seen.insert(offset).second; ++n) {
      offset = ReadIfd(offset, table);
      if (offset == 0) break;
    }
  }

  uint32_t ReadIfd(uint32_t offset, ExifTagTable table) {
    const uint64_t start = tiffBase_ + static_cast<uint64_t>(offset);
    const uint32_t count = U16(start);
    const uint64_t next = start + 2 + 12ull * count;
    if (next >= segmentLimit_) return 0;
    for (uint32_t i = 0; i < count; ++i) AddEntryRow(start + 2 + 12ull * i, table);
    return U32(next);
  }

  void AddEntryRow(uint64_t position, ExifTagTable table) {
    Entry e{};
    e.tag = U16(position);
    e.type = U16(position + 2);
    e.count = U32(position + 4);
    for (int k = 0; k < 4; ++k) e.field[k] = ByteAt(position + 8 + k);
    const uint64_t total = static_cast<uint64_t>(e.count) * TypeSize(e.type);
    if (bigEndian_) {
      if (total > 4 || e.type == Long || e.type == SLong) {
        std::swap(e.field[0], e.field[3]);
        std::swap(e.field[1], e.field[2]);
      } else if (e.type == Short || e.type == SShort) {
        std::swap(e.field[0], e.field[1]);
        std::swap(e.field[2], e.field[3]);
      }
    }
    e.value = uint32_t(e.field[0]) | uint32_t(e.field[1]) << 8 | uint32_t(e.field[2]) << 16 | uint32_t(e.field[3]) << 24;
    e.name = FindExifTagName(table, e.tag);
    if (e.value < 65000 && !Full()) {
      FilePropertyRow row{Printf("%04x", e.tag), e.name, ""};
      if (Format(e, row)) AddRow(row.id, row.item, row.content);
    }
    if (e.tag == 0x8769 && exifIfd_ == 0) exifIfd_ = e.value;
    if (e.tag == 0xA005 && interopIfd_ == 0) interopIfd_ = e.value;
    if (e.tag == 0x8825 && gpsIfd_ == 0) gpsIfd_ = e.value;
  }

  // Fills the entry's row; false when the entry has no row of its own.
  bool Format(const Entry& e, FilePropertyRow& row) {
    switch (e.type) {
      case Byte:
      case SByte:
      case Undefined:
        row.content = ByteText(e);
        return true;
      case Ascii:
        return AsciiText(e, row);
      case Short:
      case SShort:
        return ShortText(e, row);
      case Long:
      case SLong:
        return LongText(e, row);
      case Rational:
      case SRational:
        row.content = RationalEntryText(e);
        return true;
      case Float: {
        const uint32_t bits = e.count <= 1 ? FieldInFileOrder(e) : U32(At(e));
        float value;
        std::memcpy(&value, &bits, 4);
        row.content = Printf("%f", static_cast<double>(value)) + (e.count > 1 ? ",..." : "");
        return true;
      }
      case Double: {
        const uint64_t first = U32(At(e)), second = U32(At(e) + 4);
        const uint64_t bits = bigEndian_ ? (first << 32 | second) : (second << 32 | first);
        double value;
        std::memcpy(&value, &bits, 8);
        row.content = Printf("%lf", value) + (e.count > 1 ? ",..." : "");
        return true;
      }
      default:
        row.item = "unknown";
        row.content = "unknown";
        return true;
    }
  }

  // FLOAT bytes stay as the file has them; read them in its byte order.
  uint32_t FieldInFileOrder(const Entry& e) const {
    const uint8_t* f = e.field;
    return bigEndian_ ? (uint32_t(f[0]) << 24 | uint32_t(f[1]) << 16 | uint32_t(f[2]) << 8 | f[3])
                      : (uint32_t(f[0]) | uint32_t(f[1]) << 8 | uint32_t(f[2]) << 16 | uint32_t(f[3]) << 24);
  }

  std::string ByteText(const Entry& e) {
    uint8_t bytes[8] = {};
    if (e.count <= 4)
      std::memcpy(bytes, e.field, 4);
    else
      for (int k = 0; k < 8; ++k) bytes[k] = ByteAt(At(e) + k);
    if (e.tag == 0x927C) {
      makerNoteOffset_ = e.value;
      makerNoteTiffBase_ = tiffBase_;
    } else if (e.tag == 0xA300) {
      return bytes[0] == 3 ? "DSC" : "unknown";
    } else if (e.tag == 0xA301) {
      return bytes[0] == 1 ? "Direct capture" : "unknown";
    }
    std::string text;
    const uint32_t shown = std::max<uint32_t>(1, std::min<uint32_t>(e.count, 8));
    for (uint32_t k = 0; k < shown; ++k)
      text += (bytes[k] >= 0x21 && bytes[k] <= 0x7E) ? std::string(1, char(bytes[k])) : Printf("[%02X]", bytes[k]);
    if (e.count > 8) text += "...";
    return text;
  }

  bool AsciiText(const Entry& e, FilePropertyRow& row) {
    std::string text;
    if (static_cast<int32_t>(e.count) <= 4) {
      for (int32_t k = 0; k < static_cast<int32_t>(e.count) && e.field[k]; ++k) text += char(e.field[k]);
    } else {
      for (uint32_t k = 0; k < std::min<uint32_t>(e.count, 80); ++k) {
        const uint8_t c = ByteAt(At(e) + k);
        if (!c) break;
        text += char(c);
      }
    }
    row.content = text;
    if (canon_) {
      static const char* const kItems[] = {"Image type", "Firmware version", nullptr, "Owner name"};
      if (e.tag == 6 || e.tag == 7 || e.tag == 9) {
        row.id = "Canon";
        row.item = kItems[e.tag - 6];
      }
    } else if (static_cast<int32_t>(e.count) <= 4) {
      if (e.tag == 1) gpsPosition().gpsLatitudeSign = text == "N" ? 1 : -1;
      if (e.tag == 3) gpsPosition().gpsLongitudeSign = text == "E" ? 1 : -1;
    }
    return true;
  }

  static std::string NumberList(const std::vector<uint32_t>& values, uint32_t count, uint32_t shownMax) {
    std::string text = Printf("%u", values.empty() ? 0u : values[0]);
    for (uint32_t k = 1; k < std::min<uint32_t>(count, shownMax) && k < values.size(); ++k) text += Printf(",%u", values[k]);
    if (count > shownMax) text += ",...";
    return text;
  }

  bool ShortText(const Entry& e, FilePropertyRow& row) {
    std::vector<uint32_t> values;
    std::vector<uint16_t> shorts;
    if (e.count > 2) {
      for (uint32_t k = 0; k < std::min<uint32_t>(e.count, 100); ++k) shorts.push_back(U16(At(e) + 2 * k));
    } else {
      shorts.push_back(static_cast<uint16_t>(e.field[0] | e.field[1] << 8));
      shorts.push_back(static_cast<uint16_t>(e.field[2] | e.field[3] << 8));
    }
    values.assign(shorts.begin(), shorts.end());
    const uint32_t first = values[0];
    if (canon_) {
      switch (e.tag) {
        case 0: case 2: case 3: case 10: case 13: case 15:
          return false;
        case 1:
          for (uint32_t i = 1; i < std::min<uint32_t>(e.count, 100) && i < shorts.size(); ++i)
            if (const CanonSetting* setting = FindCanonCameraSetting(static_cast<int>(i)))
              AddRow("Canon", CanonSettingItem(*setting), CanonSettingText(*setting, shorts[i]));
          return false;
        case 4:
          if (shorts.size() > 7 && e.count > 7) AddRow("Canon", "White balance", CanonWhiteBalanceText(shorts[7]));
          if (shorts.size() > 9 && e.count > 9 && shorts[9] > 0) AddRow("Canon", "Sequence number", Printf("No. %d", shorts[9]));
          return false;
        default:
          row.content = NumberList(values, e.count, 4);
          return true;
      }
    }
    if (const char* text = ShortValueText(e.tag, first)) {
      row.content = text;
    } else if (e.tag == 0x9214) {
      uint16_t v[4] = {};
      for (size_t k = 0; k < 4 && k < shorts.size(); ++k) v[k] = shorts[k];
      row.content = SubjectLocationText(e.count, v);
    } else if (e.tag == 0xA405) {
      row.content = first == 0 ? "unknown" : Printf("%dmm", static_cast<int>(first));
    } else {
      row.content = NumberList(values, e.count, 4);
    }
    return true;
  }

  bool LongText(const Entry& e, FilePropertyRow& row) {
    std::vector<uint32_t> values;
    if (e.count <= 1)
      values.push_back(e.value);
    else
      values = {U32(At(e)), U32(At(e) + 4)};
    if (canon_) {
      row.id = "Canon";
      if (e.tag == 8) row.item = "Image Number";
      if (e.tag == 12) row.item = "Camera serial number";
    }
    row.content = NumberList(values, e.count, 2);
    return true;
  }

  std::string RationalEntryText(const Entry& e) {
    int32_t parts[6] = {};
    const bool three = e.tag == 2 || e.tag == 4 || e.tag == 7;
    for (int k = 0; k < (three ? 6 : 2); ++k) parts[k] = static_cast<int32_t>(U32(At(e) + 4 * k));
    if (e.tag == 2 || e.tag == 4) {
      std::string text;
      int32_t magnitude = 0;
      if (GpsCoordinateText(parts, text, magnitude)) (e.tag == 2 ? gpsPosition().gpsLatitude : gpsPosition().gpsLongitude) = magnitude;
      return text;
    }
    if (e.tag == 7) return GpsTimeText(parts);
    return RationalText(e.tag, parts[0], parts[1]);
  }

  std::vector<FilePropertyRow>& rows_;
  std::vector<uint8_t> bytes_;
  uint64_t tiffBase_ = 10;
  uint64_t segmentLimit_ = 0;
  bool bigEndian_ = false;
  bool canon_ = false;
  uint32_t exifIfd_ = 0, interopIfd_ = 0, gpsIfd_ = 0;
  uint32_t makerNoteOffset_ = 0;
  uint64_t makerNoteTiffBase_ = 0;
};

const char* SourceTypeName(ImageSourceType type) {
  switch (type) {
    case ImageSourceType::Bmp: return "BMP";
    case ImageSourceType::Jpeg: return "JPEG";
    case ImageSourceType::Png: return "PNG";
    case ImageSourceType::Tiff: return "TIFF";
    case ImageSourceType::Gif: return "GIF";
    case ImageSourceType::Paste: return "Paste";
    case ImageSourceType::Das: return "DAS";
    case ImageSourceType::SusiePlugin: return "Susie Plug-in";
    default: return nullptr;
  }
}

std::string DepthText(int bits) {
  switch (bits) {
    case 24: return "Full color (Full color)";
    case 16: return "64k color (Full color)";
    case 8: return "256 color (Full color)";
    case 4: return "16 color (Full color)";
    case 1: return "2 color (Full color)";
    default: return Printf("%d bit", bits);
  }
}

std::string Cut(std::string text, size_t size) {
  if (text.size() > size) text.resize(size);
  return text;
}

}  // namespace

std::vector<FilePropertyRow>& filePropertyRows() {
  thread_local std::vector<FilePropertyRow> rows;
  return rows;
}

std::string& propertyPathText() {
  thread_local std::string path;
  return path;
}

int ReadFileProperties(const std::string& path, const PackedDib* image, ImageSourceType sourceType,
                       int sourceBitCount, int sourceWidth, int sourceHeight, const std::string& /*comment*/,
                       int dasOffset) {
  std::vector<FilePropertyRow>& rows = filePropertyRows();
  rows.clear();
  propertyPathText() = path;
  const char* typeName = SourceTypeName(sourceType);
  rows.push_back({"General", "Image File Type", Cut(typeName ? typeName : path, 119)});
  rows.push_back({"General", "Original Image Width", Printf("%d pixel (%d pixel)", sourceWidth, GetDibWidth(image))});
  rows.push_back({"General", "Original Image Length", Printf("%d pixel (%d pixel)", sourceHeight, GetDibHeight(image))});
  rows.push_back({"General", "Original Color depth", DepthText(sourceBitCount)});
  std::FILE* file = platform::OpenForReading(path);
  if (!file) return -1;
  struct stat st {};
  if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode))
    rows.push_back({"General", "File size", Printf("%lld byte", static_cast<long long>(st.st_size))});
  if (sourceType == ImageSourceType::Das && std::fseek(file, dasOffset, SEEK_SET) != 0) {
    std::fclose(file);
    return -1;
  }
  // Room for an APP1 segment that starts anywhere in the scanned window.
  std::vector<uint8_t> bytes(kScanBytes + 2 + 65535);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  return Reader(rows).ReadExif(std::move(bytes));
}

int ReadFilePropertiesFromBytes(const uint8_t* data, size_t size) {
  std::vector<FilePropertyRow>& rows = filePropertyRows();
  rows.clear();
  std::vector<uint8_t> bytes(data, data + std::min(size, kScanBytes + 2 + 65535));
  return Reader(rows).ReadExif(std::move(bytes));
}

int FindPropertyRowValue(const std::string& key, int max, std::string& text) {
  text.clear();
  int found = 0;
  for (const FilePropertyRow& row : filePropertyRows())
    if (strcasecmp(row.id.c_str(), key.c_str()) == 0) {
      text = row.content.substr(0, max > 0 ? static_cast<size_t>(max - 1) : 0);
      found = 1;
    }
  return found;
}

}  // namespace lentiva
