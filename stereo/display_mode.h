// The numbering of the stereo presentations and what each one is (its panes,
// mirrors, screen pattern, border and batch output types), the anaglyph
// kinds, and the common area of the two eyes after alignment.
#pragma once

#include <cstdint>
#include <span>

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

// What the program asks of a display mode, written once per mode. The view,
// the full screen, the save and the batch ask these rows; a new mode is its
// row here and its composer.
enum class PaneLayout : uint8_t {
  SideBySidePair,  // the two eyes in panes 1 and 2, side by side
  AboveBelowPair,  // the same, one above the other
  PairAndBlend,    // the eyes above, their blend in pane 0 below (four quarters)
  OnePane,         // one image composed from both eyes in pane 0
};

// The half a mirror mode turns over (horizontally side by side, vertically above/below).
enum class MirroredHalf : uint8_t { None, Right, Left, Both };

// The screen lines a one-pane pattern is made for: its source moves by a
// pixel when the pane does not start on the matching line.
enum class ScreenPattern : uint8_t { None, Rows, Columns, Checkerboard };

struct DisplayModeTraits {
  int mode;
  PaneLayout layout;
  MirroredHalf mirrored = MirroredHalf::None;
  ScreenPattern pattern = ScreenPattern::None;
  // A mode the view can show; false for a composition only saves make.
  bool shown = true;
  // A double full screen spans both screens.
  bool bothScreens = false;
  // The border of its output: a BorderLayout (side by side 0 or 10, above/below 1,
  // one image 2), or the triple border of the left-right-left composition.
  int border = 2;
  bool tripleBorder = false;
  bool anaglyph = false;
  // The batch output types (bit t for type t) that compose this mode.
  uint32_t batchOutputTypes = 0;

  int paneCount() const { return layout == PaneLayout::OnePane ? 1 : 3; }
  // The pane whose size and image set the scroll ranges.
  int referencePane() const { return layout == PaneLayout::OnePane ? 0 : 1; }
  // Pane 0 shows an image (the blend or the one composed image).
  bool showsPane0() const { return layout == PaneLayout::PairAndBlend || layout == PaneLayout::OnePane; }
  bool twoEyePanes() const { return layout != PaneLayout::OnePane; }
};

// The row of `mode`; a number that names no mode gets a row that shows
// nothing and composes nothing (one pane, no batch output type).
const DisplayModeTraits& DisplayModeTraitsOf(int mode);
// Every mode's row, in the order of their numbers.
std::span<const DisplayModeTraits> DisplayModeTable();
// The display mode a batch output type composes (0, side by side, for a
// number that names no type).
int DisplayModeOfBatchOutputType(int outputType);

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
