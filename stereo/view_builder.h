// The view images the panes paint 1:1: each eye cut to the common area (or
// shifted with wrap-around in panorama mode), scaled to the zoom and
// mirrored, flipped, tilted or converted as the display mode asks, and the
// composed one-pane image; the sizes the shell reads; the main window's title
// and the three status-bar texts. Also the whole-image flips of the eye-flip
// commands and the clone-brush merge of brushed areas of the left eye onto
// the right eye.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/crop_resize.h"
#include "core/overlap_origins.h"
#include "core/packed_dib.h"
#include "core/progress.h"
#include "formats/image_slot.h"
#include "stereo/stereo_output.h"
#include "stereo/view_texts.h"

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

// What the title shows besides the pair: the place in the image list (index
// from 0) and the slide show's interval (tenths of a second) while it runs.
struct TitleInputs {
  int imageListIndex = 0;
  int imageListCount = 0;
  int slideShowRunning = 0;
  int currentSlideInterval = 0;
};

// What a view is built with: the zoom (100 = 1:1) and the quality the eyes
// are scaled in, the display mode, the window's alignment offsets, the
// composition settings (their panorama mode also chooses the wrapped eyes)
// and the title's inputs.
struct ViewParams {
  int zoomPercent = 100;
  ResampleQuality quality = ResampleQuality::Fast;
  int mode = 0;
  int offsetX = 0, offsetY = 0;
  ComposeParams compose;
  TitleInputs title;
};

// Builds all three view images of params.mode into `out`, then sets the title
// and the status bar's texts in `texts`. Images that cannot be made stay none (an
// empty common area at a small zoom gives no composed image); a scaled or
// tilted eye that cannot be made is reported to `sink`. 1.
int RebuildStereoView(ViewTextSink& texts, StatusSink& sink, const StereoPair& pair, const ViewParams& params,
                      ViewState& out);
// The same, keeping the zoom-scaled eyes of a one-pane mode outside panorama
// mode and composing them again at the new offsets. 1.
int RecomposeStereoView(ViewTextSink& texts, StatusSink& sink, const StereoPair& pair, const ViewParams& params,
                        ViewState& out);
// Sizes, title and status texts only (the shown size is the zoomed one; the
// mode is not read). 1.
int UpdateViewTitleAndStatus(ViewTextSink& texts, const StereoPair& pair, const ViewParams& params, ViewState& out);
// The title only; 0 without changing anything when a slot is not loaded.
int UpdateViewTitle(ViewTextSink& texts, const StereoPair& pair, const ViewParams& params, ViewState& out);

// The window title for the pair (SingleImage mode, or no right image: the
// one-image form), with the slide-show interval or, in panorama mode 1,
// "Mode Panorama" appended.
std::string StereoViewTitle(const StereoPair& pair, bool singleImage, const TitleInputs& title, int panoramaMode);

// New 24-bit images with the rows in reverse order / each row reversed;
// none when out of memory or the input is not 24-bit.
DibPtr FlipDibVertically(const PackedDib* image);
DibPtr FlipDibHorizontally(const PackedDib* image);

// One recorded point of a clone-brush stroke, in full-size pixels.
struct ClonePoint {
  int x = 0;
  int y = 0;
};

// The recorded points of a clone-brush stroke: the first `count` of `points`
// (a count beyond them is held to their number).
struct CloneStroke {
  std::span<const ClonePoint> points;
  int count = 0;
};

// Merges the stroke (full-size pixels of the common area from its top-left
// corner) of the brush mask cloneBrush().cloneBrushMask from the source's
// common area onto the target's, in place; only positions inside the common
// area change; the points done show on `progress`. The number of points
// applied; 0 when an image or the mask is missing or the images are not 24-bit
// images of the same size.
int ApplyCloneBrushStroke(const PackedDib* source, PackedDib* target, OverlapOrigins origins,
                          const CloneStroke& stroke, ProgressStop& progress);

}  // namespace lentiva
