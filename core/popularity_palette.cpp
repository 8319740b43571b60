#include "core/popularity_palette.h"

#include <unordered_map>
#include <vector>

namespace lentiva {

PopularityPalette& popularityPalette() {
  thread_local PopularityPalette palette;
  return palette;
}

namespace {

struct CountedColour {
  uint8_t r, g, b;
  int count;
};

// Samples the image with the colour mask; false when more than 1,500 colours appear.
bool Sample(const PackedDib* dib, uint8_t mask, std::vector<CountedColour>& table) {
  const int w = GetDibWidth(dib), h = GetDibHeight(dib);
  const int stepX = w / 200 + 1, stepY = h / 200 + 1;
  table.clear();
  table.push_back({0, 0, 0, 0});
  table.push_back({mask, mask, mask, 0});
  // Index of the first table entry of each colour.
  std::unordered_map<uint32_t, size_t> index;
  auto key = [](uint8_t r, uint8_t g, uint8_t b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | b; };
  index.emplace(key(0, 0, 0), 0);
  index.emplace(key(mask, mask, mask), 1);
  for (int y = 0; y < h; y += stepY) {
    const uint8_t* row = DibRow(dib, y);
    for (int x = 0; x < w; x += stepX) {
      const uint8_t b = row[3 * x] & mask, g = row[3 * x + 1] & mask, r = row[3 * x + 2] & mask;
      auto [it, added] = index.emplace(key(r, g, b), table.size());
      if (!added) {
        ++table[it->second].count;
        continue;
      }
      if (table.size() >= 1500) return false;
      table.push_back({r, g, b, 1});
    }
  }
  return true;
}

}  // namespace

int32_t BuildPopularityPalette(const PackedDib* dib) {
  if (!dib || GetDibBitCount(dib) < 16) return 0;
  std::vector<CountedColour> table;
  uint8_t mask = 0xF0;
  // Coarser masks until the sample fits; with the mask 0 every colour is black.
  while (!Sample(dib, mask, table)) mask = uint8_t(mask << 1);
  table[1] = {255, 255, 255, table[1].count};
  PopularityPalette& out = popularityPalette();
  for (int slot = 0; slot < 256; ++slot) {
    size_t best = 0;
    int bestCount = 0;
    for (size_t i = 0; i < table.size(); ++i) {
      if (table[i].count > bestCount) {
        bestCount = table[i].count;
        best = i;
      }
    }
    if (bestCount > 0) table[best].count = 0;
    // Once every count is used up, the remaining slots take entry 0 (black).
    const CountedColour& c = bestCount > 0 ? table[best] : table[0];
    out.red[slot] = c.r, out.green[slot] = c.g, out.blue[slot] = c.b;
  }
  return 1;
}

}  // namespace lentiva
