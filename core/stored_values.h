// Numbers read from settings, list, alignment and keypoint files are held to
// the range they have a meaning in where they are read, so that no later
// arithmetic on them (negating, adding a margin, scaling) can overflow.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/packed_dib.h"

namespace lentiva {

// A whole number held to [low, high].
inline int LimitStoredValue(int64_t value, int low, int high) { return int(std::clamp<int64_t>(value, low, high)); }

// A real number held to [low, high]; not-a-number has no place in any range
// and gives `low`.
inline double LimitStoredReal(double value, double low, double high) {
  return std::isnan(value) ? low : std::clamp(value, low, high);
}

// An offset, position or depth in pixels: at most an image's side either way
// (sides are at most kMaxDibSide), so that turning it round for the other eye
// is defined.
inline int LimitStoredOffset(int64_t offset) { return LimitStoredValue(offset, -kMaxDibSide, kMaxDibSide); }

// A side in pixels, as a resize or a canvas asks for one.
inline int LimitStoredSide(int64_t side) { return LimitStoredValue(side, 1, kMaxDibSide); }

}  // namespace lentiva
