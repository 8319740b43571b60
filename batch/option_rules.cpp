#include "batch/option_rules.h"

#include <algorithm>

#include "batch/batch_start.h"
#include "core/decimal_text.h"
#include "core/settings.h"
#include "shell/state/shell_state.h"
#include "stereo/alignment_values.h"

namespace lentiva {

std::vector<std::string> ColourListEntries(int ext) {
  std::vector<std::string> entries{LoadResString(ext == 5 ? 2825 : 2556)};
  for (int id = 2825; id <= 2832; ++id) entries.push_back(LoadResString(id));
  return entries;
}

int QualityAfterScroll(int q, OptionScrollCode code, int thumb) {
  switch (code) {
    case OptionScrollCode::LineLeft: q -= 1; break;
    case OptionScrollCode::LineRight: q += 1; break;
    case OptionScrollCode::PageLeft: q -= 10; break;
    case OptionScrollCode::PageRight: q += 10; break;
    case OptionScrollCode::Thumb: q = thumb; break;
    case OptionScrollCode::LeftEnd: q = 1; break;
    case OptionScrollCode::RightEnd: q = 99; break;
    case OptionScrollCode::Other: return q;
  }
  return std::clamp(q, 1, 99);
}

int BarrelSetting(bool on, const std::string& text) {
  return (on ? 10000 : 0) + 5000 + std::clamp(ParseHundredths(text) / 10, -900, 900);
}

std::string TenthsText(int v) {
  const long long a = v < 0 ? -(long long)v : v;
  return FormatText(v < 0 ? "-%lld.%lld" : "%lld.%lld", a / 10, a % 10);
}

std::string BarrelCoefficientText(int nBarrel) { return TenthsText(nBarrel % 10000 - 5000); }

int ParseTenths(const std::string& text) { return ParseHundredths(text) / 10; }

int DeviationSetting(int choice, const std::string& text, int& deviation) {
  if (choice == 3) deviation = std::clamp(ParseHundredths(text) / 10, 0, 500);
  return choice + 10 * deviation;
}

SetValueFields SetValueFieldsOf(const BatchAlignmentValues& a) {
  return {TenthsText(a.Rotation_L),     TenthsText(a.Rotation_R),     TenthsText(a.Barrel_L),
          TenthsText(a.Barrel_R),       TenthsText(a.PerspectiveV_L), TenthsText(a.PerspectiveV_R),
          TenthsText(a.PerspectiveH_L), TenthsText(a.PerspectiveH_R), TenthsText(a.Size_L),
          TenthsText(a.Size_R),         std::to_string(a.Position_H), std::to_string(a.Position_V)};
}

void ReadSetValueFields(const SetValueFields& f, BatchAlignmentValues& a) {
  // Held as the values of a settings file are: angles within a side's count,
  // sizes up to a hundred times.
  auto tenths = [](const std::string& text) { return LimitStoredOffset(ParseTenths(text)); };
  auto size = [](const std::string& text) { return LimitStoredValue(ParseTenths(text), 0, 100000); };
  a.Rotation_L = tenths(f.rotationL);
  a.Rotation_R = tenths(f.rotationR);
  a.Barrel_L = tenths(f.barrelL);
  a.Barrel_R = tenths(f.barrelR);
  a.PerspectiveV_L = tenths(f.perspectiveVL);
  a.PerspectiveV_R = tenths(f.perspectiveVR);
  a.PerspectiveH_L = tenths(f.perspectiveHL);
  a.PerspectiveH_R = tenths(f.perspectiveHR);
  a.Size_L = size(f.sizeL);
  a.Size_R = size(f.sizeR);
  a.Position_H = LimitStoredOffset(ParseInt(f.positionH));
  a.Position_V = LimitStoredOffset(ParseInt(f.positionV));
}

bool ReadBatchAlignmentFile(const std::string& path, BatchAlignmentValues& a, BatchCameraModel& camera) {
  std::optional<AlignmentFileValues> stored = ReadEasyAdjustmentList(path, false);
  if (!stored) {
    if (!IsAlignmentValueFile(path)) return false;
    stored = ReadAlignmentValueKeys(path);
  }
  const AlignmentFileValues& v = *stored;
  auto put = [&](AlignmentKey key, int& holder, int add = 0, int sign = 1) {
    if (v[key]) holder = sign * *v[key] + add;
  };
  put(kRotationL, a.Rotation_L);
  put(kRotationR, a.Rotation_R);
  put(kSize1000L, a.Size_L, 1000);
  put(kSize1000R, a.Size_R, 1000);
  put(kPositionH, a.Position_H);
  put(kNPositionV, a.Position_V, 0, -1);
  put(kPerspectiveVL, a.PerspectiveV_L);
  put(kPerspectiveVR, a.PerspectiveV_R);
  put(kPerspectiveHL, a.PerspectiveH_L);
  put(kPerspectiveHR, a.PerspectiveH_R);
  if (v[kFocalLength]) {
    camera.focalLength = *v[kFocalLength];
    camera.fieldOfView = FieldOfViewFromFocalLength(camera.focalLength);
  }
  put(kPersShiftL, a.batchPersShiftL);
  put(kPersShiftR, a.batchPersShiftR);
  put(kCanvasHeight, camera.canvasHeight);
  put(kReversePerspective, camera.reversePerspective);
  put(kBarrelL, a.Barrel_L);
  put(kBarrelR, a.Barrel_R);
  return true;
}

bool LoadBatchAlignmentFile(const std::string& path, BatchAlignmentValues& values) {
  ShellState& s = shell();
  BatchCameraModel camera{s.alignFocalLength, s.alignFieldOfView, s.alignCanvasHeight, s.alignReversePerspective};
  if (!ReadBatchAlignmentFile(path, values, camera)) return false;
  s.alignFocalLength = camera.focalLength;
  s.alignFieldOfView = camera.fieldOfView;
  s.alignCanvasHeight = camera.canvasHeight;
  s.alignReversePerspective = camera.reversePerspective;
  return true;
}

}  // namespace lentiva
