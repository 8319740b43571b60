/*
 * Turns batch option numbers into texts, modes and flags, and applies the limits and exclusions
 * that hold when a job starts. The functions keep no state: those that change options do so
 * through the BatchOptions they are given. The wizard calls the selection functions as its
 * controls change, then at a start the limits, the alignment flags and the split of the list, in
 * that order.
 */
#include "batch/batch_start.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "core/decimal_text.h"
#include "core/settings.h"
#include "formats/format_registry.h"
#include "stereo/display_mode.h"

namespace lentiva {
namespace fs = std::filesystem;

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Measuring uses up a va_list, so it runs on a copy and args stays fresh for the second pass. A
  // length of 0 or an error gives an empty string.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(n > 0 ? size_t(n) : 0, '\0');
  // The extra 1 is the string's own terminator slot, where vsnprintf puts its closing zero.
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
  va_end(args);
  return out;
}

std::string OutputTypeText(int index) {
  if (index == 27) return LoadResString(2873);
  return index >= 0 && index < 27 ? LoadResString(2470 + index) : std::string();
}

int OutputTypeDisplayMode(int index) {
  // Separate files (1) name a mode of their own; the 960 x 640 layout (27) names none.
  if (index == 1) return 30;
  if (index < 0 || index >= 27) return -1;
  return DisplayModeOfBatchOutputType(index);
}

bool IsAnaglyphOutputType(int index) {
  return index >= 0 && index < 28 && DisplayModeTraitsOf(DisplayModeOfBatchOutputType(index)).anaglyph;
}

// Formats 9..12 give grey kinds 0..3 directly; 13..19 go through the table, so 15 gives colour
// kind 6. Others return family 0, and the start then leaves both kinds alone.
AnaglyphKindAtStart OutputTypeAnaglyphKind(int index) {
  if (index >= 9 && index <= 12) return {'g', index - 9};
  static const int kColour[7] = {0, 1, 6, 5, 2, 3, 4};
  if (index >= 13 && index <= 19) return {'c', kColour[index - 13]};
  return {};
}

std::string OutputFileExtText(int ext) {
  const FormatRow* row = FormatOfBatchNumber(ext);
  return row ? std::string(row->name) : std::string();
}

std::string OutputFormatName(const BatchOptions& o) {
  const FormatRow& format = OutputFormatRow(o.OutputFileExt);
  return format.writer == FormatCodec::Das ? std::string(format.name) : OutputTypeText(o.OutputFileType);
}

int OutputFileExtChoiceCount(MultiJobMode job, int inputFileType) {
  const int j = int(job);
  if (j > 2) return 5;
  return inputFileType == 4 || job == MultiJobMode::ConvertFromList ? 8 : 7;
}

OutputControlsVisibility OutputControlsFor(int ext) {
  if (OutputFormatRow(ext).writer == FormatCodec::Das) return {false, false, true};
  return {};
}

// Choosing MPO overwrites the format with 1; a later change to another type does not bring the
// former format back.
OutputControlsVisibility SelectOutputFileExt(BatchOptions& o, int ext) {
  o.OutputFileExt = ext;
  if (OutputFormatRow(ext).writer == FormatCodec::Mpo) o.OutputFileType = 1;
  return OutputControlsFor(ext);
}

bool SelectOutputFileType(BatchOptions& o, int type) {
  if (OutputFormatRow(o.OutputFileExt).writer == FormatCodec::Mpo) return false;
  o.OutputFileType = type;
  return true;
}

// Switching one alignment on clears the other, switching it off does not touch the other, so both
// may be off.
void SetAutoAlignment(BatchOptions& o, bool on) {
  o.AutoAlignment = on ? 1 : 0;
  if (on) o.ValueAlignOn = 0;
}

void SetValueAlignment(BatchOptions& o, bool on) {
  o.ValueAlignOn = on ? 1 : 0;
  if (on) o.AutoAlignment = 0;
}

std::string StripTrailingSlash(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return f;
}

void ApplyStartLimits(BatchOptions& o, const std::string& gammaLeftText, const std::string& gammaRightText) {
  using B = BatchOptions;
  o.Sharpen = StoredRuleOf(kBatchOptionFields, &B::Sharpen).Hold(o.Sharpen);
  o.Gamma_L = StoredRuleOf(kBatchOptionFields, &B::Gamma_L).Hold(ParseHundredths(gammaLeftText));
  o.Gamma_R = StoredRuleOf(kBatchOptionFields, &B::Gamma_R).Hold(ParseHundredths(gammaRightText));
  o.OutputFolder = StripTrailingSlash(o.OutputFolder);
  o.RightImageFolder = StripTrailingSlash(o.RightImageFolder);
}

// The sign sits in the format because -5 / 100 is 0 and would lose it: -5 gives "-0.05". Widening
// before the negation keeps the lowest int in range.
std::string HundredthsText(int value) {
  const long long v = value < 0 ? -(long long)value : value;
  return FormatText(value < 0 ? "-%lld.%02lld" : "%lld.%02lld", v / 100, v % 100);
}

BatchAlignmentFlags DeriveAlignmentFlags(BatchOptions& o) {
  BatchAlignmentFlags f;
  BatchAlignmentValues& a = o.alignment;
  if (o.ValueAlignOn == 1) {
    f.batchGeometryOn = (a.Rotation_L || a.Rotation_R || a.Barrel_L || a.Barrel_R || a.PerspectiveV_L ||
                         a.PerspectiveV_R || a.PerspectiveH_L || a.PerspectiveH_R)
                            ? 1
                            : 0;
    // A size of 1000 and a position of 0 count as unchanged.
    f.batchSizeOn = a.Size_L != 1000 || a.Size_R != 1000 ? 1 : 0;
    f.batchPositionOn = a.Position_H != 0 || a.Position_V != 0 ? 1 : 0;
  }
  if (!f.batchPositionOn) a.Position_H = a.Position_V = 0;
  return f;
}

FolderCheck EnsureOutputFolder(const std::string& folder, const std::function<bool()>& askCreate) {
  std::error_code ec;
  if (!folder.empty() && fs::is_directory(folder, ec)) return FolderCheck::Exists;
  // A relative name (such as a Windows "C:\photos" from a settings file)
  // would be made in whatever folder the program runs in.
  if (folder.empty() || folder[0] != '/') return FolderCheck::Failed;
  if (!askCreate()) return FolderCheck::Declined;
  fs::create_directories(folder, ec);
  // Whether the folder is there afterwards decides, not the error code of the creation.
  return fs::is_directory(folder, ec) ? FolderCheck::Created : FolderCheck::Failed;
}

bool ConsecutivePairs(const BatchOptions& o) { return o.InputFileType == 4 && o.RightImageFolderOn == 0; }

// Both processes work out the split from the same count, so their ranges meet without gap or
// overlap. 10 files split at 5, but with consecutive pairs at 4: {0, 4} and {4, 10}.
std::pair<int, int> MultiLotRange(int count, int half, bool consecutivePairs) {
  int split = count / 2;
  if (consecutivePairs) split -= split % 2;
  if (half == 1) return {0, split};
  if (half == 2) return {split, count};
  return {0, count};
}

std::string LenticularImageLimitText(int lpi, int dpi) {
  const int images = lpi < 1 || dpi < 1 ? 0 : dpi / lpi;
  return FormatText(LoadResString(2438).c_str(), images);
}

std::string LenticularPrintSizeText(int width, int dpi) {
  // The 64-bit products keep a large width from overflowing. A width of 400 at 300 dpi gives 101
  // mm (101.6 cut) and 1200 points.
  const long long mm = (long long)width * 254 / 1000;
  const long long points = dpi < 1 ? 0 : (long long)width * dpi / 100;
  return FormatText(LoadResString(2439).c_str(), int(mm), int(points));
}

std::string PrefixExampleText(const std::string& prefix) {
  return " img001.jpg ---> " + prefix + "img001.jpg";
}

std::string StartConfirmationText(int count, int ext, const std::string& folder) {
  return FormatText(LoadResString(2616).c_str(), count, OutputFileExtText(ext).c_str(), folder.c_str());
}

}  // namespace lentiva
