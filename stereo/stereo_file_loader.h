// Loading one stereo file into both eyes: MPO and DAS/IOS containers, STJ
// half-width images, two-frame GIFs, and any picture the slot loader reads,
// split by its StereoFileLayout; optionally cut to the pair's common area.
#pragma once

#include <string>

#include "formats/codec_state.h"
#include "formats/image_slot.h"
#include "formats/stereo_layout.h"
#include "stereo/alignment_values.h"
#include "stereo/stereo_output.h"

namespace lentiva {

// Loads the file into the pair's slots (the caller clears them first).
// Titles are the file-name part + " - Gauche" / " - Droite" (the bare name
// for LeftOnly). MPO and DAS files are always side by side and set the
// alignment offsets the file stores; a two-frame GIF gives its frames as the
// eyes. LeftOnly and SingleImage put the whole image into the left slot and
// leave the right one without image. cropToAlignment 1 (side by side or a
// container only) cuts both eyes to their common area at alignment's offsets,
// composed side by side with `compose` (its panorama mode sets the area).
// The readers take `options`; an MPO's left eye decodes without progress.
// 1 loaded; 0 when nothing read the file (both sourceTypes None), the layout
// has no split or a step failed, with both slots holding no image and marked
// not loaded. An eye that cannot be cut out is reported to `sink`.
int LoadStereoPairIntoSlots(StatusSink& sink, const std::string& path, StereoPair& pair, StereoFileLayout layout,
                            int cropToAlignment, AlignmentValues& alignment, const ComposeParams& compose,
                            const DecodeOptions& options);

}  // namespace lentiva
