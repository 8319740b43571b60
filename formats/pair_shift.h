// Shifted copies of an eye and the padding of the pair to one size, used by
// the alignment steps of the main window and the batch.
#pragma once

#include "core/packed_dib.h"
#include "core/status.h"
#include "formats/image_slot.h"

namespace lentiva {

// A new 24-bit image of the same size with the image drawn moved by
// (-offsetX, +offsetY), y counted downwards; the uncovered area is black.
// Null (after "Impossible de créer un BMP." into the sink) when the canvas
// cannot be made.
DibPtr ShiftDib(StatusSink& sink, const PackedDib* image, int offsetX, int offsetY);

// The right eye redrawn the same way on a canvas of the left eye's size
// becomes the right slot's image. 1 done; 0 when an eye is missing or the
// canvas cannot be made (the right image is then kept).
int ShiftRightImageIntoLeftFrame(StatusSink& sink, StereoPair& pair, int offsetX, int offsetY);

// Eyes of different sizes are both centred on black canvases of the larger
// width and the larger height, the left first. 1 done or nothing to do (same
// size, or fewer than two images); 0 when a copy failed, that slot keeping
// its image.
int PadPairToCommonSize(StatusSink& sink, StereoPair& pair);

}  // namespace lentiva
