// The row of each display mode, and the common area of the two eyes from the
// alignment offsets.
#include "stereo/display_mode.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <iterator>

#include "core/frames_borders.h"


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

namespace {

constexpr uint32_t Types(std::initializer_list<int> types) {
  uint32_t bits = 0;
  for (int t : types) bits |= uint32_t(1) << t;
  return bits;
}

using L = PaneLayout;
using M = MirroredHalf;
using S = ScreenPattern;

// One row per mode: layout, mirrored half, screen pattern, shown, both
// screens, border, triple border, anaglyph, batch output types.
constexpr DisplayModeTraits kModes[] = {
    {SideBySide, L::SideBySidePair, M::None, S::None, true, true, BorderSideBySide, false, false, Types({0, 1, 27})},
    {MirrorRight, L::SideBySidePair, M::Right, S::None, true, true, BorderSideBySide, false, false, Types({3})},
    {MirrorLeft, L::SideBySidePair, M::Left, S::None, true, true, BorderSideBySide, false, false, Types({2})},
    {MirrorBoth, L::SideBySidePair, M::Both, S::None, true, true, BorderSideBySide, false, false, Types({4})},
    {Iz3d, L::SideBySidePair, M::None, S::None, true, true, BorderSideBySide, false, false, 0},
    {AboveBelow, L::AboveBelowPair, M::None, S::None, true, false, BorderAboveBelow, false, false, Types({5})},
    {MirrorBottom, L::AboveBelowPair, M::Right, S::None, true, false, BorderAboveBelow, false, false, Types({7})},
    {MirrorTop, L::AboveBelowPair, M::Left, S::None, true, false, BorderAboveBelow, false, false, Types({6})},
    {MirrorBothAboveBelow, L::AboveBelowPair, M::Both, S::None, true, false, BorderAboveBelow, false, false, Types({8})},
    {Rirodazav, L::AboveBelowPair, M::None, S::None, true, false, BorderAboveBelow, false, false, 0},
    // Composed side by side, hence the side-by-side border.
    {AdjustmentView, L::PairAndBlend, M::None, S::None, true, false, BorderSideBySideAlt, false, false, 0},
    {InterlacedRows, L::OnePane, M::None, S::Rows, true, false, BorderSingle, false, false, Types({20})},
    {GrayAnaglyph, L::OnePane, M::None, S::None, true, false, BorderSingle, false, true, Types({9, 10, 11, 12})},
    {ColorAnaglyph, L::OnePane, M::None, S::None, true, false, BorderSingle, false, true,
     Types({13, 14, 15, 16, 17, 18, 19})},
    {SharpLcd, L::OnePane, M::None, S::Columns, true, false, BorderSingle, false, false, Types({22})},
    {DlpTv, L::OnePane, M::None, S::Checkerboard, true, false, BorderSingle, false, false, Types({23})},
    {SingleImage, L::OnePane, M::None, S::None, true, false, BorderSingle, false, false, 0},
    {LeftOnly, L::OnePane, M::None, S::None, true, false, BorderSingle, false, false, Types({24})},
    {RightOnly, L::OnePane, M::None, S::None, true, false, BorderSingle, false, false, Types({25})},
    {Alternate, L::OnePane, M::None, S::None, true, false, BorderSingle, false, false, 0},
    {InterlacedColumns, L::OnePane, M::None, S::Columns, true, false, BorderSingle, false, false, Types({21})},
    // Only saves compose it: the view never shows it.
    {FreeViewLeftRightLeft, L::OnePane, M::None, S::None, false, false, BorderSingle, true, false, Types({26})},
};

constexpr DisplayModeTraits kNoMode{-1, L::OnePane, M::None, S::None, false, false, BorderSingle, false, false, 0};

}  // namespace

const DisplayModeTraits& DisplayModeTraitsOf(int mode) {
  for (const DisplayModeTraits& row : kModes)
    if (row.mode == mode) return row;
  return kNoMode;
}

std::span<const DisplayModeTraits> DisplayModeTable() { return kModes; }

int DisplayModeOfBatchOutputType(int outputType) {
  if (outputType < 0 || outputType >= 32) return SideBySide;
  for (const DisplayModeTraits& row : kModes)
    if (row.batchOutputTypes >> outputType & 1) return row.mode;
  return SideBySide;
}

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
