// TIFF directory builder and fixed-offset byte layout.
#include "formats/ifd_builder.h"

#include <stdexcept>

namespace lentiva {

// The builder's byte order applies to values when they are added as well as to the directory
// fields: 0x0102 becomes 02 01 when little-endian.
std::vector<uint8_t> IfdBuilder::U16(uint16_t v) const {
  if (little_) return {uint8_t(v), uint8_t(v >> 8)};
  return {uint8_t(v >> 8), uint8_t(v)};
}

std::vector<uint8_t> IfdBuilder::U32(uint32_t v) const {
  if (little_) return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// Entries are kept and later written in call order, without sorting. TIFF wants ascending tags, so
// callers must add them that way; count is not checked against the bytes.
void IfdBuilder::Add(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> value) {
  entries_.push_back({tag, type, count, std::move(value)});
}

// A count of 0 means the text and its terminating zero, so "abc" takes 4 bytes. A larger count
// pads with zeros, and one equal to the length leaves no terminator.
void IfdBuilder::AddAscii(uint16_t tag, const std::string& text, uint32_t count) {
  if (count == 0) count = uint32_t(text.size() + 1);
  if (text.size() > count) throw std::logic_error("text longer than its count");
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.resize(count, 0);
  Add(tag, TiffAscii, count, std::move(bytes));
}

void IfdBuilder::AddShort(uint16_t tag, uint16_t value) { Add(tag, TiffShort, 1, U16(value)); }
void IfdBuilder::AddLong(uint16_t tag, uint32_t value) { Add(tag, TiffLong, 1, U32(value)); }

void IfdBuilder::AddRational(uint16_t tag, uint32_t numerator, uint32_t denominator) {
  std::vector<uint8_t> v = U32(numerator), d = U32(denominator);
  v.insert(v.end(), d.begin(), d.end());
  Add(tag, TiffRational, 1, std::move(v));
}

// The casts keep the two's complement bits, so -1 is stored as FF FF FF FF.
void IfdBuilder::AddSRational(uint16_t tag, int32_t numerator, int32_t denominator) {
  std::vector<uint8_t> v = U32(uint32_t(numerator)), d = U32(uint32_t(denominator));
  v.insert(v.end(), d.begin(), d.end());
  Add(tag, TiffSRational, 1, std::move(v));
}

void IfdBuilder::AddUndefined(uint16_t tag, std::vector<uint8_t> bytes) {
  // Read before the call, since the move could empty the vector before its size was taken.
  const uint32_t count = uint32_t(bytes.size());
  Add(tag, TiffUndefined, count, std::move(bytes));
}

const IfdBuilder::Entry& IfdBuilder::Find(uint16_t tag) const {
  for (const Entry& e : entries_)
    if (e.tag == tag) return e;
  throw std::logic_error("no entry with that tag");
}

// Fills in an offset known only later. A single LONG stays at four bytes, so the sizes and offsets
// already computed remain valid.
void IfdBuilder::SetLong(uint16_t tag, uint32_t value) {
  for (Entry& e : entries_)
    if (e.tag == tag && e.type == TiffLong) {
      e.value = U32(value);
      return;
    }
  throw std::logic_error("no LONG entry with that tag");
}

// Must agree with Build: a 2-byte count, 12 bytes per entry, a 4-byte next offset, then values
// over 4 bytes padded to even length. A SHORT and a RATIONAL give 2 + 24 + 4 + 8 = 38.
uint32_t IfdBuilder::Size() const {
  uint32_t size = 2 + 12 * uint32_t(entries_.size()) + 4;
  for (const Entry& e : entries_)
    if (e.value.size() > 4) size += uint32_t((e.value.size() + 1) & ~size_t(1));
  return size;
}

// Counted from the same origin as `at`, with no base taken off. With `at` 8 and a SHORT before a
// RATIONAL, the SHORT lies inside its entry at 18 and the RATIONAL at 38.
uint32_t IfdBuilder::ValueOffset(uint16_t tag, uint32_t at) const {
  uint32_t values = at + 2 + 12 * uint32_t(entries_.size()) + 4;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    const bool inlineValue = e.value.size() <= 4;
    if (e.tag == tag) return inlineValue ? at + 2 + 12 * uint32_t(i) + 8 : values;
    if (!inlineValue) values += uint32_t((e.value.size() + 1) & ~size_t(1));
  }
  throw std::logic_error("no entry with that tag");
}

// `at` is where the directory will stand and `base` the point its stored offsets count from. With
// one long value, `at` 20 and `base` 12, the value lands at 38 and 26 is stored.
std::vector<uint8_t> IfdBuilder::Build(uint32_t at, uint32_t base) const {
  std::vector<uint8_t> out = U16(uint16_t(entries_.size()));
  std::vector<uint8_t> values;
  uint32_t valueAt = at + 2 + 12 * uint32_t(entries_.size()) + 4;
  auto append = [&out](const std::vector<uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); };
  for (const Entry& e : entries_) {
    append(U16(e.tag));
    append(U16(e.type));
    append(U32(e.count));
    if (e.value.size() <= 4) {
      // Short values sit at the start of the 4-byte field in either byte order, zeros after them.
      std::vector<uint8_t> v = e.value;
      v.resize(4, 0);
      append(v);
    } else {
      append(U32(valueAt - base));
      values.insert(values.end(), e.value.begin(), e.value.end());
      // Keeps the next value on an even offset, as TIFF requires, provided `at` is even.
      if (values.size() % 2) values.push_back(0);
      valueAt = at + 2 + 12 * uint32_t(entries_.size()) + 4 + uint32_t(values.size());
    }
  }
  // Written as given, without subtracting `base`; zero ends the chain of directories.
  append(U32(next_));
  append(values);
  return out;
}

// Pieces may come in any order, and gaps read as zero. An overlap throws even when the bytes
// agree, possibly after part of the piece was copied.
void ByteLayout::Place(uint32_t at, const std::vector<uint8_t>& bytes) {
  if (bytes_.size() < at + bytes.size()) {
    bytes_.resize(at + bytes.size(), 0);
    used_.resize(at + bytes.size(), false);
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (used_[at + i]) throw std::logic_error("pieces of the layout overlap");
    used_[at + i] = true;
    bytes_[at + i] = bytes[i];
  }
}

// Pads the tail with zeros up to the fixed size; a layout already longer throws rather than being
// cut.
void ByteLayout::Finish(uint32_t size) {
  if (bytes_.size() > size) throw std::logic_error("layout longer than its size");
  bytes_.resize(size, 0);
  used_.resize(size, false);
}

void ExpectOffset(uint32_t actual, uint32_t expected, const char* what) {
  if (actual != expected)
    throw std::logic_error(std::string(what) + " at " + std::to_string(actual) + ", expected " +
                           std::to_string(expected));
}

}  // namespace lentiva
