// The automatic alignment as an operation: its settings, the state it reads
// and leaves (the values, the camera, the fit and the run's flags), its input
// pair, and a status back. The window and the batch each keep their own state.
#pragma once

#include <string>

#include "core/camera_model.h"
#include "core/packed_dib.h"
#include "core/progress.h"
#include "core/status.h"
#include "stereo/alignment_values.h"
#include "stereo/control_point_fit.h"

namespace lentiva {

// What the user chose for the automatic alignment (read only by the aligner).
struct AlignerSettings {
  int featureMatcherKind = 0;
  int quickAlignSize = 0;
  std::string cosimaProgramPath;
  int nNotuserot = 0;
  int nBarrel = 5100;
  int nReport = 0;
  int APWindow = 0;
  int APSpeed = 0;
  int nAutopara = 0;
  int nInfinity = 100;
  int stereoWindowMode = 1;
  int stereoWindowDeviation = 30;
  std::string Autopano;
  // Set while a multi-image job (a series) runs: the series table is filled
  // and the rotation goes to the right eye alone.
  bool multiImage = false;
  int seriesRowCount = 0;
};

// What an alignment reads and leaves behind.
struct AlignerState {
  AlignmentValues values;
  CameraModel camera;
  int autoAlignMode = 1;
  int recompute = 0;  // 1: stored alignment value files are not reused (sticky)
  ControlPointFitState fit;
  // Set when the call used a value it did not make itself (one left by an
  // earlier call): its result then depends on what came before it.
  bool readCarried = false;
};

struct AlignInput {
  std::string leftPath;
  const PackedDib* left = nullptr;
  const PackedDib* right = nullptr;
  int seriesIndex = 0;
};

// Ok when the values were set (from the pair's alignment value file or by the
// fit); failed when there was no control point, no working folder, or the
// stop was asked (then the state is as it was).
Status RunAutoAlignment(const AlignInput& input, const AlignerSettings& settings, AlignerState& state,
                        ProgressStop& progress);
Status RunCosimaAlignment(const AlignInput& input, const AlignerSettings& settings, AlignerState& state,
                          ProgressStop& progress);

}  // namespace lentiva
