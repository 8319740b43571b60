// Laying out TIFF structures byte by byte: one image file directory at a time
// (its entries, the next-IFD field and the values that do not fit in an
// entry, each on an even offset), and a block that places such pieces at
// fixed offsets and checks that nothing overlaps. Used to lay out the Exif
// and multi-picture templates whose patch positions are fixed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lentiva {

enum TiffType : uint16_t {
  TiffByte = 1,
  TiffAscii = 2,
  TiffShort = 3,
  TiffLong = 4,
  TiffRational = 5,
  TiffUndefined = 7,
  TiffSRational = 10,
};

class IfdBuilder {
 public:
  explicit IfdBuilder(bool littleEndian) : little_(littleEndian) {}

  // Entries are written in the order they are added.
  void Add(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> value);
  // Text of `count` bytes: the characters, then zeros (count 0: the text and one zero).
  void AddAscii(uint16_t tag, const std::string& text, uint32_t count = 0);
  void AddShort(uint16_t tag, uint16_t value);
  void AddLong(uint16_t tag, uint32_t value);
  void AddRational(uint16_t tag, uint32_t numerator, uint32_t denominator);
  void AddSRational(uint16_t tag, int32_t numerator, int32_t denominator);
  void AddUndefined(uint16_t tag, std::vector<uint8_t> bytes);
  // Changes the value of a LONG entry added before (for pointers found later).
  void SetLong(uint16_t tag, uint32_t value);
  void SetNext(uint32_t offset) { next_ = offset; }

  // Bytes of the directory and its values when it starts at `at`; offsets
  // count from `base` (the TIFF header, or a maker note's start).
  std::vector<uint8_t> Build(uint32_t at, uint32_t base = 0) const;
  // Directory plus value area, in bytes.
  uint32_t Size() const;
  // Where the value of the first entry with `tag` lies for a directory at
  // `at`: inside the entry for short values. Throws when there is no such tag.
  uint32_t ValueOffset(uint16_t tag, uint32_t at) const;

  // Byte-order helpers of this directory.
  std::vector<uint8_t> U16(uint16_t v) const;
  std::vector<uint8_t> U32(uint32_t v) const;

 private:
  struct Entry {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint8_t> value;
  };
  const Entry& Find(uint16_t tag) const;
  bool little_;
  std::vector<Entry> entries_;
  uint32_t next_ = 0;
};

// A byte block assembled from pieces at fixed offsets; gaps are zero. Place
// throws std::logic_error when a piece would overlap one placed before.
class ByteLayout {
 public:
  void Place(uint32_t at, const std::vector<uint8_t>& bytes);
  // Zero-pads (or fails when already longer) to exactly `size` bytes.
  void Finish(uint32_t size);
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<bool> used_;
};

// Throws std::logic_error with `what` when the two differ: the layouts check
// every position that is patched or read elsewhere with it.
void ExpectOffset(uint32_t actual, uint32_t expected, const char* what);

}  // namespace lentiva
