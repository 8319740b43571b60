// The rules of the wizard's small option dialogs: output file options
// (colours, JPEG quality bar, target size, MPO extras) and the automatic
// alignment and alignment value dialogs. The Qt dialogs call these.
#pragma once

#include <string>
#include <vector>

#include "batch/batch_options.h"

namespace lentiva {

// The nine entries of the colour list (GIF starts with "256 couleurs").
std::vector<std::string> ColourListEntries(int outputFileExt);

enum class OptionScrollCode { LineLeft, LineRight, PageLeft, PageRight, Thumb, LeftEnd, RightEnd, Other };
// The quality after a scroll-bar step, limited to 1..99.
int QualityAfterScroll(int quality, OptionScrollCode code, int thumbPosition = 0);

// nBarrel from the box and the typed coefficient (tenths, limited to -900..900).
int BarrelSetting(bool on, const std::string& coefficientText);
// The coefficient edit's text ("%d.%d" in tenths).
std::string BarrelCoefficientText(int nBarrel);
// nDeviation from the choice and, for choice 3, the typed percent (tenths,
// 0..500); `deviation` receives the stored deviation.
int DeviationSetting(int choice, const std::string& percentText, int& deviation);
// Tenths shown with one decimal ("-%d.%d" for negative values).
std::string TenthsText(int value);
// A one-decimal edit back to tenths ("1.25" gives 12).
int ParseTenths(const std::string& text);

// The values SETVALUE shows and reads, in tenths, per mille and pixels.
struct SetValueFields {
  std::string rotationL, rotationR, barrelL, barrelR, perspectiveVL, perspectiveVR, perspectiveHL, perspectiveHR;
  std::string sizeL, sizeR, positionH, positionV;
};
SetValueFields SetValueFieldsOf(const BatchAlignmentValues& values);
void ReadSetValueFields(const SetValueFields& fields, BatchAlignmentValues& values);

// Reads an alignment value file into the batch values (with the perspective
// shifts) and the shared camera model; false when the file has neither form
// (nothing changes).
struct BatchCameraModel {
  int focalLength = 0, fieldOfView = 0, canvasHeight = 0, reversePerspective = 0;
};
bool ReadBatchAlignmentFile(const std::string& path, BatchAlignmentValues& values, BatchCameraModel& camera);
// The value dialog's load: the file into the batch values, its camera into the
// program's alignment state; false when the file has neither form.
bool LoadBatchAlignmentFile(const std::string& path, BatchAlignmentValues& values);

}  // namespace lentiva
