// The automatic alignment as an operation: its settings, the state it reads
// and leaves (the values, the camera, the fit and the run's flags), its input
// pair, and a status back. The window and the batch each keep their own state.
#pragma once

#include <algorithm>
#include <string>

#include "core/camera_model.h"
#include "core/packed_dib.h"
#include "core/progress.h"
#include "core/status.h"
#include "core/stored_values.h"
#include "formats/jpeg_writer.h"
#include "stereo/alignment_values.h"
#include "stereo/control_point_fit.h"

namespace lentiva {

// The automatic alignment's stored choices, in the settings store and (under
// the batch's own names) in a batch settings file. The input pair is 0
// parallel, 1 crossed, 2 automatic. The barrel correction is packed as
// 10000 x on + 5000 + tenths of the coefficient; the stereo window as its
// choice + 10 x its deviation in tenths of a percent of the width: each part
// is held to its own range (see HoldBarrelSetting, HoldStereoWindowSetting).
inline constexpr StoredInt kInputPairKind{"nAutopara", 0, 0, 2};
inline constexpr StoredInt kBarrelSetting{"nBarrel", 5100};
inline constexpr StoredInt kBarrelTenths{"", 0, -900, 900};
inline constexpr StoredInt kStereoWindowSetting{"nDeviation", 301};
inline constexpr StoredInt kDeviationChoice{"", 0, 0, 4};
inline constexpr StoredInt kDeviationTenths{"", 0, 0, 500};
// The far points' spacing of stereo-window choice 4, in pixels: at most an
// image's side.
inline constexpr StoredInt kFarPointSpacing{"nInfinity", 100, 0, kMaxDibSide};

inline int HoldBarrelSetting(int v) {
  return 10000 * std::clamp(v / 10000, 0, 1) + 5000 + kBarrelTenths.Hold(v % 10000 - 5000);
}
inline int HoldStereoWindowSetting(int v) {
  return kDeviationChoice.Hold(v % 10) + 10 * kDeviationTenths.Hold(v / 10);
}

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
  // Where the alignment's own messages go as they arise (null: into the
  // returned status).
  StatusSink* messages = nullptr;
  // How an outside aligner's rectified picture is encoded.
  JpegEncodeParams jpeg{};
};

// What the fit reads of the settings and the state.
FitSettings FitSettingsOf(const AlignerSettings& settings, int autoAlignMode);

// Ok when the values were set (from the pair's alignment value file or by the
// fit). Failed when an image is missing or no working folder could be made,
// and on a stop: the state is then as it was. Failed too when the outside
// tool failed or no control point was found: the values are then cleared
// (rotation, size, offsets, turn) and the fit holds the points read, but its
// match count is the one it came with. A fit leaves the camera's focal length
// (and, when no file is written, its canvas height) as they came; a reused
// file leaves the fit's points and match count as they came.
// readCarried tells whether the result used anything the call did not make.
Status RunAutoAlignment(const AlignInput& input, const AlignerSettings& settings, AlignerState& state,
                        ProgressStop& progress);
// Ok when the report beside the left image or a run of cosima set the values.
// Cosima runs one at a time (OutsideToolMutex).
Status RunCosimaAlignment(const AlignInput& input, const AlignerSettings& settings, AlignerState& state,
                          ProgressStop& progress);

}  // namespace lentiva
