// A small direct-mapped cache from a 24-bit colour to a 24-bit result, for
// per-pixel colour functions that cost far more than a look-up: photographs
// repeat their colours, so most pixels are found again.
#pragma once

#include <cstdint>
#include <vector>

namespace lentiva {

class ColourCache {
 public:
  ColourCache() : keys_(kSize, 0), values_(kSize) {}

  // value = compute() unless the colour's result is cached; both packed as r << 16 | g << 8 | b.
  template <class Compute>
  uint32_t Get(uint32_t colour, Compute compute) {
    const uint32_t key = colour + 1;  // 0 marks an empty entry
    const uint32_t slot = (key * 2654435761u) >> (32 - kBits);
    if (keys_[slot] == key) return values_[slot];
    const uint32_t value = compute();
    keys_[slot] = key;
    values_[slot] = value;
    return value;
  }

 private:
  static constexpr int kBits = 16;
  static constexpr uint32_t kSize = 1u << kBits;
  std::vector<uint32_t> keys_, values_;
};

inline uint32_t PackColour(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

}  // namespace lentiva
