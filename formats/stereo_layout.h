// How one image holds both eyes, the split of such an image into the two
// eyes, and the paste of a clipboard picture into the pair's slots.
#pragma once

#include "core/packed_dib.h"
#include "core/status.h"
#include "formats/image_slot.h"

namespace lentiva {

enum class StereoFileLayout : int {
  SideBySide = 0,
  OverUnder = 1,
  Interlaced = 2,
  AnaglyphGrey = 3,
  RotatedOverUnder = 4,
  AnaglyphColour = 5,
  TriDeltaHH = 6,
  TriDeltaBB = 7,
  LeftRightLeft = 8,
  SingleImage = 9,
  SeparateFiles = 10,
  LeftOnly = 20,
};

struct StereoEyes {
  DibPtr left;
  DibPtr right;
};

// Splits a 24-bit image into the eyes of the layout (halves and thirds by
// integer division, so an odd last column or row is dropped; the turned
// layouts turn the image a quarter first). LeftOnly and SingleImage give a
// copy of the whole image as the left eye and no right eye. False, with both
// eyes empty, for SeparateFiles, any other value and any failed step. An eye
// that cannot be made is reported to `sink`.
bool SplitStereoImage(StatusSink& sink, const PackedDib* image, StereoFileLayout layout, StereoEyes& eyes);

// Puts the pasted image into the slots: paths and titles "Coller Image -
// Gauche" / "Coller Image - Droite", source type Paste, and the eyes split by
// inputLayout (leftOnly 1: the whole image as the left eye).
// The image stays the caller's. 1 loaded; 0 with both slots holding no image
// and marked not loaded when the layout has no split or a step failed.
int PasteStereoImageIntoSlots(StatusSink& sink, const PackedDib* image, StereoPair& pair, int leftOnly,
                              StereoFileLayout inputLayout);

}  // namespace lentiva
