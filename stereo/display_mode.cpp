// The common area of the two eyes from the alignment offsets.
#include "stereo/display_mode.h"

#include <algorithm>
#include <cstdlib>


namespace lentiva {

namespace {

// Limits |offset| to size - 10, keeping its sign. Eyes of fewer than 10
// pixels cannot keep 10 in common: they keep all of them instead of taking
// an offset of the wrong sign.
int LimitOffset(int offset, int size) {
  const int64_t limit = std::max<int64_t>(int64_t(size) - 10, 0);
  if (offset != 0 && std::llabs(int64_t(offset)) > limit) return int(offset > 0 ? limit : -limit);
  return offset;
}

}  // namespace

OverlapOrigins ComputeOverlapOrigins(int width, int height, int offsetX, int offsetY, int panoramaMode) {
  if (panoramaMode == 0) offsetX = LimitOffset(offsetX, width);
  offsetY = LimitOffset(offsetY, height);
  OverlapOrigins o;
  o.rightX = std::max(offsetX, 0);
  o.rightY = std::max(offsetY, 0);
  // Negating INT_MIN would overflow; such an offset only comes from a caller
  // in panorama mode and leaves no common area either way.
  o.leftX = offsetX < 0 ? (offsetX == INT32_MIN ? INT32_MAX : -offsetX) : 0;
  o.leftY = offsetY < 0 ? (offsetY == INT32_MIN ? INT32_MAX : -offsetY) : 0;
  return o;
}

}  // namespace lentiva
