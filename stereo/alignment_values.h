// Alignment values: how the two views of a pair are corrected so that they
// match, the alignment value file (".alv", INI section "Data") they are kept
// in, and the arguments they give the geometric corrections.
//
// The per-eye members and the positions live in AlignmentValues; the camera
// model (focal length, field of view, canvas height, reverse perspective) the
// values were found with is a CameraModel kept beside them by their owner.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/camera_model.h"
#include "core/packed_dib.h"
#include "core/stored_values.h"
#include "core/warp_map.h"
#include "platform/file_door.h"

namespace lentiva {

struct AlignmentValues {
  int alignRotationL = 0, alignRotationR = 0;  // tenths of a degree, positive clockwise
  int alignSizeL = 0, alignSizeR = 0;          // per mille: scale (1000 + value) / 1000
  int alignOffsetX = 0, alignOffsetY = 0;      // pixels of the full-size images
  // Turn about the vertical axis: the height of the columns changes across the width.
  int alignPerspectiveVL = 0, alignPerspectiveVR = 0;
  // Tilt about the horizontal axis: the width of the rows changes down the height.
  int alignPerspectiveHL = 0, alignPerspectiveHR = 0;
  int alignPersShiftL = 0, alignPersShiftR = 0;
  int alignBarrelL = 0, alignBarrelR = 0;  // coefficient value / 3000
};

// A size change in per mille as the easy adjustment edits it: from -1000
// (nothing left) to 1000 (twice the size). Every reader of a size holds it so.
inline constexpr StoredInt kAlignSizePerMille{"Size1000_L", 0, -1000, 1000};

// A value of the file for `key`, held to its meaningful range (offsets as
// LimitStoredOffset, sizes as kAlignSizePerMille).
int LimitStoredAlignmentValue(int key, int64_t value);

// The 17 values of the file, in the order of the keys and of the older list form.
enum AlignmentKey : int {
  kRotationL, kRotationR, kSize1000L, kSize1000R, kPositionH, kNPositionV, kPerspectiveVL, kPerspectiveVR,
  kPerspectiveHL, kPerspectiveHR, kFocalLength, kPersShiftL, kPersShiftR, kCanvasHeight, kReversePerspective,
  kBarrelL, kBarrelR, kAlignmentKeyCount
};
// "Rotation_L" ... "Barrel_R".
extern const std::array<const char*, kAlignmentKeyCount> kAlignmentKeyNames;

// Values as stored (Position_H holds -alignOffsetX); an empty entry leaves the
// member as it is when applied.
using AlignmentFileValues = std::array<std::optional<int>, kAlignmentKeyCount>;

// The four keys the automatic alignment adds.
struct AutoAlignmentFileExtras {
  int nearFarPoint = 0;  // Near_Far_Point
  int imageWidth = 0;    // Image_Width
  int imageHeight = 0;   // Image_Height
  int meanErrorH = 0;    // Mean_Error_H, the mean error x 10,000
};

// trunc(atan2(36 / (2 f), 1) x 572.9577951308238): 35 mm gives 272, 50 mm 197;
// 0 (a missing key) gives 900.
int FieldOfViewFromFocalLength(int focalLength);

// The stored form of a set with its camera model.
AlignmentFileValues ToAlignmentFileValues(const AlignmentValues& values, const CameraModel& camera);
// Applies stored values: alignOffsetX = -Position_H; FocalLength also sets the
// field of view; CanvasHeight and ReversePerspective go to the camera model.
void ApplyAlignmentFileValues(const AlignmentFileValues& stored, AlignmentValues& values, CameraModel& camera);

// Writes AlignmentValueFile = 1 and the 17 keys in order (and the four keys of
// the automatic alignment when given), keeping every other line of the file;
// the old file survives a failed write. 1 on success, else 0 (and `why` says
// what the file door found).
int WriteAlignmentValueFile(const std::string& path, const AlignmentFileValues& stored,
                            const std::optional<AutoAlignmentFileExtras>& extras = std::nullopt,
                            platform::FileStatus* why = nullptr);
// True when the file's AlignmentValueFile reads as non-zero.
bool IsAlignmentValueFile(const std::string& path);
// The 17 separate keys (a missing key or a non-number reads 0).
AlignmentFileValues ReadAlignmentValueKeys(const std::string& path);
AutoAlignmentFileExtras ReadAutoAlignmentExtras(const std::string& path);
// The older "Easy Adjustment" list, or nothing when the key is missing. Up to 17
// elements separated by ","; an element starting with "*" is left empty when
// starKeepsValue is true (the dialog keeps that value) and reads 0 otherwise
// (the batch); elements after the 17th are ignored.
std::optional<AlignmentFileValues> ReadEasyAdjustmentList(const std::string& path, bool starKeepsValue);
// What the easy adjustment dialog and the batch value dialog read: the list when
// present, else the 17 keys of a valid file, else nothing.
std::optional<AlignmentFileValues> ReadAlignmentValueFile(const std::string& path, bool starKeepsValue);

// The arguments of the correction chain for one eye: the turn about the
// vertical axis (alignPerspectiveV*) is the chain's perspectiveH step, the tilt
// about the horizontal axis (alignPerspectiveH*) its perspectiveV step, forced
// when the other eye has one.
struct EyeCorrection {
  int barrel = 0, rotation = 0, perspectiveH = 0, perspectiveV = 0, forceV = 0, shift = 0;
  bool IsNeutral() const { return barrel == 0 && rotation == 0 && perspectiveH == 0 && perspectiveV == 0; }
};
EyeCorrection EyeCorrectionOf(const AlignmentValues& values, bool rightEye);
// The eye's correction chained on its map (width, height 0: the map's size),
// with the camera model the values go with.
WarpMapPtr CorrectWarpMapForEye(const WarpMap* map, const AlignmentValues& values, const CameraModel& camera,
                                bool rightEye, ProgressStop& progress, int width = 0, int height = 0);

}  // namespace lentiva
