// Side-by-side pairs laid out on the fixed canvases of stereo viewers: the
// 3052 x 860 viewer panel, the 960 x 640 phone viewer image, the 3600 x 2400
// sheet of two panels, and a single image fitted into 640 x 480.
#pragma once

#include "core/packed_dib.h"
#include "core/progress.h"
#include "core/status.h"
#include "core/stored_values.h"

namespace lentiva {

// Fills the canvas black (blackBackground 1) or white with a one-pixel black
// frame, then draws both images unscaled with their top-left corners at the
// given places (from the canvas's top-left corner). 1, or 0 when the canvas
// is not a 24-bit image.
int PlacePairOnCanvas(PackedDib* canvas, const PackedDib* first, int x1, int y1, const PackedDib* second, int x2,
                      int y2, int blackBackground);

// Each half cropped to 1080:808 and scaled to 1080 x 808 at (352, 26) and
// (1620, 26) on white; none when the input is missing. A half that cannot be
// cut out is reported to `sink`.
DibPtr ComposeViewerPanel(StatusSink& sink, const PackedDib* sideBySide, ProgressStop& progress);
// Each half fitted into a 452 x 640 box at x 0 and x 508 on black.
DibPtr ComposePairOn960x640(StatusSink& sink, const PackedDib* sideBySide, ProgressStop& progress);
// Two images at (0, 340) and (0, 1200) on black.
DibPtr ComposeViewerSheet(const PackedDib* firstPanel, const PackedDib* secondPanel);
// The image scaled into 640 x 480 less a border of n3dswaku pixels on each
// side, sharpened and centred on black. Always consumes the input. The border
// is a setting: below 0 it means none, and from 240 on it leaves nothing to
// scale to.
inline constexpr StoredInt kFixedCanvasBorder{"n3dswaku", 0, 0, 240};
DibPtr FitDibTo640x480(DibPtr dib, int n3dswaku, ProgressStop& progress);

}  // namespace lentiva
