// Alignment values, their file and their mapping onto the correction chain.
#include "stereo/alignment_values.h"

#include <climits>
#include <cmath>

#include "core/settings.h"
#include "platform/ini_file.h"

namespace lentiva {

namespace {

// Converts the alignment of an image pair between its in-memory members, an INI file and the
// arguments of the geometric correction. Values pass through an array of optional integers indexed
// by key: the readers fill it from either of two file forms, and applying it changes just the
// members whose entries are filled. Saving takes the reverse path, from members to array to file.
// The horizontal offset changes sign on each crossing, and the camera model is passed beside the
// values. The last two functions pick one eye's values and chain its correction onto a warp map.
constexpr const char* kSection = "Data";

// Member of a set for each stored key but the camera model's.
int* MemberOf(AlignmentValues& v, int key) {
  // Position_H also ends in nullptr, because its sign differs between file and member. Callers
  // treat nullptr as a key they must handle themselves.
  switch (key) {
    case kRotationL: return &v.alignRotationL;
    case kRotationR: return &v.alignRotationR;
    case kSize1000L: return &v.alignSizeL;
    case kSize1000R: return &v.alignSizeR;
    case kNPositionV: return &v.alignOffsetY;
    case kPerspectiveVL: return &v.alignPerspectiveVL;
    case kPerspectiveVR: return &v.alignPerspectiveVR;
    case kPerspectiveHL: return &v.alignPerspectiveHL;
    case kPerspectiveHR: return &v.alignPerspectiveHR;
    case kPersShiftL: return &v.alignPersShiftL;
    case kPersShiftR: return &v.alignPersShiftR;
    case kBarrelL: return &v.alignBarrelL;
    case kBarrelR: return &v.alignBarrelR;
  }
  return nullptr;
}

}  // namespace

// Indexed by AlignmentKey, so the order must match the enum exactly; a swapped pair would silently
// read and write the wrong members.
const std::array<const char*, kAlignmentKeyCount> kAlignmentKeyNames = {
    "Rotation_L",     "Rotation_R",     "Size1000_L",     "Size1000_R",  "Position_H",   "N_Position_V",
    "PerspectiveV_L", "PerspectiveV_R", "PerspectiveH_L", "PerspectiveH_R", "FocalLength", "PersShift_L",
    "PersShift_R",    "CanvasHeight",   "ReversePerspective", "Barrel_L", "Barrel_R"};

int FieldOfViewFromFocalLength(int focalLength) {
  // The factor turns radians into tenths of a degree. Dividing by a double makes a focal length of
  // 0 give infinity, hence a right angle, instead of an integer division fault. For 100,
  // atan(0.18) is about 0.1781, which gives 102.
  return static_cast<int>(std::atan2(36.0 / (2.0 * focalLength), 1.0) * 572.9577951308238);
}

AlignmentFileValues ToAlignmentFileValues(const AlignmentValues& values, const CameraModel& camera) {
  AlignmentFileValues stored;
  // MemberOf needs a modifiable set, so the constant input is copied first.
  AlignmentValues copy = values;
  for (int key = 0; key < kAlignmentKeyCount; ++key)
    if (int* member = MemberOf(copy, key)) stored[size_t(key)] = *member;
  stored[kPositionH] = -LimitStoredOffset(values.alignOffsetX);
  stored[kFocalLength] = camera.focalLength;
  stored[kCanvasHeight] = camera.canvasHeight;
  stored[kReversePerspective] = camera.reversePerspective;
  return stored;
}

void ApplyAlignmentFileValues(const AlignmentFileValues& stored, AlignmentValues& values, CameraModel& camera) {
  for (int key = 0; key < kAlignmentKeyCount; ++key) {
    const auto& v = stored[size_t(key)];
    if (!v) continue;
    // Caught before MemberOf, which also knows this key but would let the offset be stored without
    // its limit.
    if (key == kNPositionV) {
      values.alignOffsetY = LimitStoredOffset(*v);
      continue;
    }
    if (int* member = MemberOf(values, key)) {
      *member = *v;
      continue;
    }
    switch (key) {
      case kPositionH: values.alignOffsetX = -LimitStoredOffset(*v); break;
      case kFocalLength:
        camera.focalLength = *v;
        // The field of view is derived from the focal length and not stored, so both must change
        // together.
        camera.fieldOfView = FieldOfViewFromFocalLength(*v);
        break;
      case kCanvasHeight: camera.canvasHeight = *v; break;
      case kReversePerspective: camera.reversePerspective = *v; break;
    }
  }
}

int WriteAlignmentValueFile(const std::string& path, const AlignmentFileValues& stored,
                            const std::optional<AutoAlignmentFileExtras>& extras, platform::FileStatus* why) {
  platform::IniFile file;
  // The existing lines have to be loaded before any key is set, since the whole file is rewritten
  // from this object below.
  file.Load(path);
  file.Set(kSection, "AlignmentValueFile", "1");
  // An empty entry is written as 0, so "leave as it is" does not survive a save.
  for (int key = 0; key < kAlignmentKeyCount; ++key)
    file.Set(kSection, kAlignmentKeyNames[size_t(key)], std::to_string(stored[size_t(key)].value_or(0)));
  if (extras) {
    file.Set(kSection, "Near_Far_Point", std::to_string(extras->nearFarPoint));
    file.Set(kSection, "Image_Width", std::to_string(extras->imageWidth));
    file.Set(kSection, "Image_Height", std::to_string(extras->imageHeight));
    file.Set(kSection, "Mean_Error_H", std::to_string(extras->meanErrorH));
  }
  std::string text;
  for (const std::string& line : file.Lines()) text += line + "\r\n";
  // Changing the pair's own value file is the command's purpose.
  const platform::FileStatus written = platform::WriteWholeFile(path, text, platform::Existing::Agreed);
  if (why) *why = written;
  return written ? 1 : 0;
}

bool IsAlignmentValueFile(const std::string& path) { return ReadIniInt(path, "AlignmentValueFile") != 0; }

// Takes 64 bits so that a number too large for int reaches the limit without being cut off first.
int LimitStoredAlignmentValue(int key, int64_t value) {
  if (key == kSize1000L || key == kSize1000R) return kAlignSizePerMille.Hold(value);
  return LimitStoredOffset(value);
}

// Fills all the entries, so applying the result overwrites every member, with 0 where a key is
// missing.
AlignmentFileValues ReadAlignmentValueKeys(const std::string& path) {
  AlignmentFileValues stored;
  for (int key = 0; key < kAlignmentKeyCount; ++key)
    stored[size_t(key)] = LimitStoredAlignmentValue(key, ReadIniInt(path, kAlignmentKeyNames[size_t(key)]));
  return stored;
}

AutoAlignmentFileExtras ReadAutoAlignmentExtras(const std::string& path) {
  auto read = [&](const char* key) { return LimitStoredOffset(ReadIniInt(path, key)); };
  // The mean error is kept in ten-thousandths of a pixel.
  return {read("Near_Far_Point"), read("Image_Width"), read("Image_Height"),
          LimitStoredValue(ReadIniInt(path, "Mean_Error_H"), 0, INT_MAX)};
}

std::optional<AlignmentFileValues> ReadEasyAdjustmentList(const std::string& path, bool starKeepsValue) {
  // The default text marks a missing key, which keeps it distinct from a key that is present but
  // empty.
  const std::string text = platform::ReadProfileString(path, kSection, "Easy Adjustment", "NoData");
  if (text == "NoData") return std::nullopt;
  AlignmentFileValues stored;
  size_t start = 0;
  // With starKeepsValue, "5,*,7" gives Rotation_L 5, leaves Rotation_R empty and gives Size1000_L
  // 7. The list ends there, so the remaining entries stay empty and their members are kept.
  for (int key = 0; key < kAlignmentKeyCount && start <= text.size(); ++key) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string element = text.substr(start, end - start);
    if (!(starKeepsValue && !element.empty() && element[0] == '*'))
      stored[size_t(key)] = LimitStoredAlignmentValue(key, ParseInt(element));
    if (end == text.size()) break;
    start = end + 1;
  }
  return stored;
}

std::optional<AlignmentFileValues> ReadAlignmentValueFile(const std::string& path, bool starKeepsValue) {
  // The list form is accepted without the AlignmentValueFile mark, which is checked just for the
  // separate keys.
  if (auto list = ReadEasyAdjustmentList(path, starKeepsValue)) return list;
  if (!IsAlignmentValueFile(path)) return std::nullopt;
  return ReadAlignmentValueKeys(path);
}

EyeCorrection EyeCorrectionOf(const AlignmentValues& v, bool rightEye) {
  EyeCorrection c;
  c.barrel = rightEye ? v.alignBarrelR : v.alignBarrelL;
  c.rotation = rightEye ? v.alignRotationR : v.alignRotationL;
  c.perspectiveH = rightEye ? v.alignPerspectiveVR : v.alignPerspectiveVL;
  c.perspectiveV = rightEye ? v.alignPerspectiveHR : v.alignPerspectiveHL;
  // Takes the other eye's tilt: with 0 on the left and 40 on the right, the left eye gets
  // perspectiveV 0 and forceV 40, the right eye 40 and 0.
  c.forceV = rightEye ? v.alignPerspectiveHL : v.alignPerspectiveHR;
  c.shift = rightEye ? v.alignPersShiftR : v.alignPersShiftL;
  return c;
}

WarpMapPtr CorrectWarpMapForEye(const WarpMap* map, const AlignmentValues& values, const CameraModel& camera,
                                bool rightEye, ProgressStop& progress, int width, int height) {
  const EyeCorrection c = EyeCorrectionOf(values, rightEye);
  // Width and height stand between forceV and shift, and all are plain integers, so a wrong order
  // would still compile. Sizes and offsets are not part of EyeCorrection and are not applied here.
  return CorrectWarpMapGeometry(map, c.barrel, c.rotation, c.perspectiveH, c.perspectiveV, c.forceV, width, height,
                                c.shift, camera, progress);
}

}  // namespace lentiva
