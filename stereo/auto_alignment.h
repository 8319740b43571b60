// The automatic alignment of a pair: reuse of the pair's alignment value file,
// or control points from the built-in matcher or an outside keypoint tool, the
// fit, and the file written beside the left image.
#pragma once

#include <string>

#include "core/packed_dib.h"

namespace lentiva {

// "<left folder>/alignment/<left name without extension>.alv".
std::string AlignmentValueFilePathFor(const std::string& leftPath);

// The working size (longer side) and ratio threshold of the built-in matcher.
struct MatcherWorkingSize {
  int longerSide = 0;
  double ratio = 0;
};
MatcherWorkingSize BuiltInMatcherSize(int autoAlignMode, int apSpeed, int quickAlignSize);

// The operation itself, RunAutoAlignment(const AlignInput&, ...), is declared
// in stereo/aligner_params.h.

}  // namespace lentiva
