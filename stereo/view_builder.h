// The view images the panes paint 1:1: each eye cut to the common area (or
// shifted with wrap-around in panorama mode), scaled to the zoom and
// mirrored, flipped, tilted or converted as the display mode asks, and the
// composed one-pane image; the sizes the shell reads; the main window's title
// and the three status-bar texts. Also the whole-image flips of the eye-flip
// commands and the clone-brush merge of brushed areas of the left eye onto
// the right eye.
#pragma once

#include <cstdint>
#include <string>

#include "core/overlap_origins.h"
#include "core/packed_dib.h"
#include "formats/image_slot.h"

namespace lentiva {

// What the builders publish for the view panes and the full-screen viewers
// (user-interface thread).
struct ViewState {
  DibPtr viewLeftImage;
  DibPtr viewRightImage;
  DibPtr viewComposedImage;
  // The common area within the zoom-scaled eyes, of the last one-pane build.
  OverlapOrigins viewOverlapOrigins;
  int32_t overlapWidth = 0, overlapHeight = 0;  // the common area at full size
  int32_t pairWidth = 0, pairHeight = 0;        // the left eye at the last build
  std::string leftViewTitle, leftViewPath, rightViewTitle;
};
ViewState& viewState();

// Builds all three view images for the mode at the zoom (100 = 1:1) from the
// pair and currentAlignment()'s offsets, then sets the title of `window` and
// the status bar of shell().statusWindow. Images that cannot be made stay
// none (an empty common area at a small zoom gives no composed image). 1.
int RebuildStereoView(WindowRef window, const StereoPair& pair, int zoomPercent, int mode);
// The same, keeping the zoom-scaled eyes of a one-pane mode outside panorama
// mode and composing them again at the new offsets. 1.
int RecomposeStereoView(WindowRef window, const StereoPair& pair, int zoomPercent, int mode);
// Sizes, title and status texts only (the shown size is the zoomed one). 1.
int UpdateViewTitleAndStatus(WindowRef window, const StereoPair& pair, int zoomPercent);
// The title only; 0 without changing anything when a slot is not loaded.
int UpdateViewTitle(WindowRef window, const StereoPair& pair);

// The window title for the pair (SingleImage mode, or no right image: the
// one-image form), with the slide-show interval or "Mode Panorama" appended.
std::string StereoViewTitle(const StereoPair& pair, bool singleImage);

// New 24-bit images with the rows in reverse order / each row reversed;
// none when out of memory or the input is not 24-bit.
DibPtr FlipDibVertically(const PackedDib* image);
DibPtr FlipDibHorizontally(const PackedDib* image);

// Merges the recorded stroke (shell().cloneStrokePoints, cloneStrokeCount;
// full-size pixels of the common area from its top-left corner) of the brush
// mask cloneBrush().cloneBrushMask from the source's common area onto the
// target's, in place; only positions inside the common area change. The
// number of points applied; 0 when an image or the mask is missing or the
// images are not 24-bit images of the same size.
int ApplyCloneBrushStroke(const PackedDib* source, PackedDib* target, OverlapOrigins origins);

}  // namespace lentiva
