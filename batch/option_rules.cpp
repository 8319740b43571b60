/*
 * Translates between the text and scroll steps of the option dialogs and the integers the batch
 * settings store, limiting typed values on the way in. Some settings pack two things into one int:
 * nBarrel a switch and a coefficient, nDeviation a choice and a percentage. Reading an alignment
 * file changes only the values the file holds, and LoadBatchAlignmentFile passes the camera part
 * on to the shared shell state once the read has succeeded.
 */
#include "batch/option_rules.h"

#include <algorithm>

#include "batch/batch_start.h"
#include "core/decimal_text.h"
#include "core/settings.h"
#include "shell/state/shell_state.h"
#include "stereo/alignment_values.h"

namespace lentiva {

std::vector<std::string> ColourListEntries(int ext) {
  // One entry ahead of the eight from the loop, so positions 1 to 8 carry the same ids for each
  // format. For GIF, 2825 therefore appears twice.
  std::vector<std::string> entries{LoadResString(OutputFormatRow(ext).writer == FormatCodec::Gif ? 2825 : 2556)};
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
    case OptionScrollCode::LeftEnd: q = kJpegQuality.low; break;
    case OptionScrollCode::RightEnd: q = kJpegQuality.high; break;
    // Leaves without the clamp, so an unrelated code changes nothing.
    case OptionScrollCode::Other: return q;
  }
  // A page step from 95 gives 105, held at 99.
  return std::clamp(q, kJpegQuality.low, kJpegQuality.high);
}

int BarrelSetting(bool on, const std::string& text) {
  // On with "-2.5" gives 10000 + 5000 - 25 = 14975. The limit of 900 tenths either way keeps the
  // lower part between 4100 and 5900, so it never spills into the switch.
  return (on ? 10000 : 0) + 5000 + kBarrelTenths.Hold(ParseHundredths(text) / 10);
}

std::string TenthsText(int v) {
  // Widened first, so that the lowest int can be negated too.
  const long long a = v < 0 ? -(long long)v : v;
  return FormatText(v < 0 ? "-%lld.%lld" : "%lld.%lld", a / 10, a % 10);
}

// Undoes BarrelSetting: 14975 % 10000 - 5000 is -25, shown as "-2.5"; the switch drops out with
// the remainder.
std::string BarrelCoefficientText(int nBarrel) { return TenthsText(nBarrel % 10000 - 5000); }

int ParseTenths(const std::string& text) { return ParseHundredths(text) / 10; }

int DeviationSetting(int choice, const std::string& text, int& deviation) {
  if (choice == 3) deviation = kDeviationTenths.Hold(ParseHundredths(text) / 10);
  // For choices other than 3 the earlier deviation is packed again and so survives. Choice 3 with
  // "2.5" gives 3 + 10 * 25 = 253.
  return choice + 10 * deviation;
}

SetValueFields SetValueFieldsOf(const BatchAlignmentValues& a) {
  return {TenthsText(a.Rotation_L),     TenthsText(a.Rotation_R),     TenthsText(a.Barrel_L),
          TenthsText(a.Barrel_R),       TenthsText(a.PerspectiveV_L), TenthsText(a.PerspectiveV_R),
          TenthsText(a.PerspectiveH_L), TenthsText(a.PerspectiveH_R), TenthsText(a.Size_L),
          TenthsText(a.Size_R),         std::to_string(a.Position_H), std::to_string(a.Position_V)};
}

void ReadSetValueFields(const SetValueFields& f, BatchAlignmentValues& a) {
  // Held as the values of a settings file are.
  using A = BatchAlignmentValues;
  auto tenths = [&](const std::string& text, int A::*field) {
    // The rule is looked up by the member pointer, so each field is held to its own limits.
    a.*field = StoredRuleOf(kBatchAlignmentFields, field).Hold(ParseTenths(text));
  };
  tenths(f.rotationL, &A::Rotation_L);
  tenths(f.rotationR, &A::Rotation_R);
  tenths(f.barrelL, &A::Barrel_L);
  tenths(f.barrelR, &A::Barrel_R);
  tenths(f.perspectiveVL, &A::PerspectiveV_L);
  tenths(f.perspectiveVR, &A::PerspectiveV_R);
  tenths(f.perspectiveHL, &A::PerspectiveH_L);
  tenths(f.perspectiveHR, &A::PerspectiveH_R);
  tenths(f.sizeL, &A::Size_L);
  tenths(f.sizeR, &A::Size_R);
  a.Position_H = StoredRuleOf(kBatchAlignmentFields, &A::Position_H).Hold(ParseInt(f.positionH));
  a.Position_V = StoredRuleOf(kBatchAlignmentFields, &A::Position_V).Hold(ParseInt(f.positionV));
}

bool ReadBatchAlignmentFile(const std::string& path, BatchAlignmentValues& a, BatchCameraModel& camera) {
  // The adjustment list form is tried first, the key form only after it. Both tests come before
  // the first assignment, which is why a false return leaves the values and the camera as they
  // were.
  std::optional<AlignmentFileValues> stored = ReadEasyAdjustmentList(path, false);
  if (!stored) {
    if (!IsAlignmentValueFile(path)) return false;
    stored = ReadAlignmentValueKeys(path);
  }
  const AlignmentFileValues& v = *stored;
  auto put = [&](AlignmentKey key, int& holder, int add = 0, int sign = 1) {
    // A key absent from the file leaves its holder alone. Sizes are stored as the difference from
    // 1000, so 25 becomes 1025; the vertical position is stored with the opposite sign, so -12
    // becomes 12.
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
    // Derived again here so that the angle keeps matching the new focal length.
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
  // Starts from the current state, so that what the file lacks is written back unchanged below.
  BatchCameraModel camera{s.alignFocalLength, s.alignFieldOfView, s.alignCanvasHeight, s.alignReversePerspective};
  if (!ReadBatchAlignmentFile(path, values, camera)) return false;
  s.alignFocalLength = camera.focalLength;
  s.alignFieldOfView = camera.fieldOfView;
  s.alignCanvasHeight = camera.canvasHeight;
  s.alignReversePerspective = camera.reversePerspective;
  return true;
}

}  // namespace lentiva
