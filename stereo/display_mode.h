// The numbering of the stereo presentations, the anaglyph kinds, and the common
// area of the two eyes after alignment.
#pragma once

#include <cstdint>

#include "core/overlap_origins.h"

namespace lentiva {

enum DisplayMode : int {
  SideBySide = 0,
  MirrorRight = 1,
  MirrorLeft = 2,
  MirrorBoth = 3,
  Iz3d = 4,
  AboveBelow = 5,
  MirrorBottom = 6,
  MirrorTop = 7,
  MirrorBothAboveBelow = 8,
  Rirodazav = 9,
  AdjustmentView = 10,
  InterlacedRows = 20,
  GrayAnaglyph = 21,
  ColorAnaglyph = 22,
  SharpLcd = 23,
  DlpTv = 24,
  SingleImage = 25,
  LeftOnly = 26,
  RightOnly = 27,
  Alternate = 28,
  InterlacedColumns = 29,
  FreeViewLeftRightLeft = 99,
};

enum GrayAnaglyphKind : int {
  RedCyan = 0,
  RedGreen = 1,
  RedBlue = 2,
  YellowBlue = 3,
};

enum ColorAnaglyphKind : int {
  ColorRedCyan = 0,
  HalfColorRedCyan = 1,
  ColorYellowBlue = 2,
  HalfColorYellowBlue = 3,
  Optimized = 4,
  GhostReduced = 5,
  Dubois = 6,
};

// The origins for eyes of width x height moved apart by the alignment offsets.
// Outside panorama mode (panoramaMode 0) at least 10 columns stay in common;
// at least 10 rows always do.
OverlapOrigins ComputeOverlapOrigins(int width, int height, int offsetX, int offsetY, int panoramaMode);

}  // namespace lentiva
