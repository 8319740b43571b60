// The clone brush's masks and the packed settings of the clone brush and the
// grid overlay. A mask is an 8-bit square image with a grey-ramp colour table:
// 0 takes the source pixel fully, 255 keeps the target pixel, values between
// blend the two.
#pragma once

#include "core/packed_dib.h"

namespace lentiva {

enum CloneBrushShape : int {
  Round = 0,
  Square = 1,
  HorizontalLine = 2,
  VerticalLine = 3,
  DiagonalRight = 4,
  DiagonalLeft = 5,
};

inline constexpr int kCloneBrushMaxSize = 200;
inline constexpr int kCloneBrushMaxBorder = 100;
inline constexpr int kGridMaxLines = 100;
// The largest side a mask is made with, whatever the zoom.
inline constexpr int kCloneBrushMaxSide = 4096;

struct CloneBrushSettings {
  int cloneBrushShape = Round;
  int cloneBrushSize = 20;    // side at 100 % zoom, 1..200
  int cloneBrushBorder = 50;  // percent of the half side that is fully opaque, 1..100
};

struct GridSettings {
  int gridVisible = 0;  // 1 = shown
  int gridVerticalLines = 10;
  int gridHorizontalLines = 10;
};

// "Clonebrush" = size x 10000 + border x 10 + shape. Each value is limited to
// its range on reading, so that a damaged setting can neither divide by zero
// nor make a huge mask.
CloneBrushSettings DecodeCloneBrushSetting(int value);
int EncodeCloneBrushSetting(const CloneBrushSettings& settings);
// "Glid" = horizontal lines x 10000 + vertical lines x 10 + visible; the line
// counts are limited to 1..100.
GridSettings DecodeGridSetting(int value);
int EncodeGridSetting(const GridSettings& settings);

// The L x L mask, L = zoomPercent x size / 100 (at least 1, at most
// kCloneBrushMaxSide); size, border and shape are limited to their ranges.
// Null when the image cannot be made.
DibPtr MakeCloneBrushMask(int zoomPercent, int shape, int size, int border);

// The masks in use: at 100 % and at the view's zoom.
struct CloneBrushMasks {
  DibPtr cloneBrushMask;
  DibPtr cloneBrushZoomedMask;
};
// The program's masks (user-interface thread).
CloneBrushMasks& cloneBrush();

// Makes both masks again, the zoomed one at the view's zoom. Returns 0.
int RebuildCloneBrush(int shape, int size, int border, int zoomPercent);

}  // namespace lentiva
