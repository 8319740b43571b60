// Product table, 24-bit view of any image and the bitmap-creation message.
#include "core/resample_support.h"

#include <array>

#include "platform/message_box.h"

namespace lentiva {

namespace {

constexpr std::array<uint8_t, 65536> BuildProductTable() {
  std::array<uint8_t, 65536> table{};
  // Rounding down (128 x 128 / 255 gives 64) keeps two products whose weights sum to 255 within
  // 255, so a blend can index the table again.
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) table[size_t(a << 8 | b)] = static_cast<uint8_t>(a * b / 255);
  return table;
}

constexpr std::array<uint8_t, 65536> kProductTable = BuildProductTable();

}  // namespace

const uint8_t* ProductTable() { return kProductTable.data(); }

const PackedDib* As24Bit(const PackedDib* dib, DibPtr& holder) {
  if (!dib) return nullptr;
  if (GetDibBitCount(dib) == 24) return dib;
  // holder owns the converted copy, so the returned pointer is valid only while holder keeps it;
  // null or 24-bit input leaves holder untouched.
  holder = ConvertDibTo24Bit(dib);
  return holder.get();
}

StatusMessage CannotCreateBitmap() {
  StatusMessage m;
  m.textId = 2588;
  m.captionId = 2505;
  m.flags = platform::MB_ICONWARNING;
  return m;
}

}  // namespace lentiva
