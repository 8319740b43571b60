// The main window's alignment values (what the view, the saves and the
// commands correct the pair with) and the fit of the automatic alignments.
#pragma once

#include "stereo/alignment_values.h"
#include "stereo/control_point_fit.h"

namespace lentiva {

// The main window's set.
AlignmentValues& currentAlignment();

// The fit of the calling thread's automatic alignments, kept from one to the
// next: the window's on the user-interface thread (what the result dialog
// shows), the alignment worker's or a batch thread's own on those threads.
ControlPointFitState& threadAlignerFit();

}  // namespace lentiva
