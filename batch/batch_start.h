// The rules of the batch wizard that need no window: the output format and
// file type lists, the checks and limits applied when a job starts, the
// output folder creation, the split of a "Multi lot" run and the texts the
// wizard shows.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch_options.h"

namespace lentiva {

// printf into a string (the formats are the program's own string table texts).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline constexpr int kOutputTypeCount = 28;
// The text of entry k of the output format list (strings 2470 + k, then 2873).
std::string OutputTypeText(int index);
// The display mode the workers compose for a format (-1 for "My3D", 30 for separate files).
int OutputTypeDisplayMode(int index);
// For the anaglyph formats 9..19: 'g' or 'c' and the kind the start sets.
struct AnaglyphKindAtStart {
  char family = 0;  // 0 none, 'g' grey, 'c' colour
  int kind = 0;
};
AnaglyphKindAtStart OutputTypeAnaglyphKind(int index);
bool IsAnaglyphOutputType(int index);

// "BMP" ... "DAS" for OutputFileExt 0..7.
std::string OutputFileExtText(int ext);
// The output the log's header names: "DAS" for the DAS container, else the
// output format's text.
std::string OutputFormatName(const BatchOptions& options);
// How many file types the list offers: 8 (with DAS) for jobs 0-2 with
// separate files or list input, 7 for other jobs 0-2, 5 for jobs 3-7.
int OutputFileExtChoiceCount(MultiJobMode job, int inputFileType);

// What the wizard shows around the file type.
struct OutputControlsVisibility {
  bool optionsButton = true;  // 3131
  bool formatList = true;     // 3633
  bool dasText = false;       // 1427
};
OutputControlsVisibility OutputControlsFor(int outputFileExt);
// A new file type; MPO forces separate files as the format.
OutputControlsVisibility SelectOutputFileExt(BatchOptions& options, int ext);
// A new format; false (message 2423, format unchanged) while the type is MPO.
bool SelectOutputFileType(BatchOptions& options, int type);
// The exclusive alignment boxes: 3439 "Alignement auto" and 3109 "Valeurs d'alignement".
void SetAutoAlignment(BatchOptions& options, bool on);
void SetValueAlignment(BatchOptions& options, bool on);

// The start limits: sharpen 0..64, gammas parsed in hundredths and limited to
// 1..500, the output folder without a trailing "/" (but "/" itself).
void ApplyStartLimits(BatchOptions& options, const std::string& gammaLeftText, const std::string& gammaRightText);
// Hundredths shown as "%d.%02d" ("-%d.%02d" when negative).
std::string HundredthsText(int value);
std::string StripTrailingSlash(const std::string& folder);

// The flags derived from the batch alignment values at the start; positions
// are set to 0 when they are not used.
struct BatchAlignmentFlags {
  int batchGeometryOn = 0, batchSizeOn = 0, batchPositionOn = 0;
};
BatchAlignmentFlags DeriveAlignmentFlags(BatchOptions& options);

// The output folder check: an existing folder passes; else the question is
// asked (true = create) and every missing level is made.
enum class FolderCheck { Exists, Created, Declined, Failed };
FolderCheck EnsureOutputFolder(const std::string& folder, const std::function<bool()>& askCreate);

// The entries [first, last) one process of a split run works on. With pairs
// in consecutive files (separate files, no right folder) the split is kept even.
std::pair<int, int> MultiLotRange(int count, int multiLotHalf, bool consecutivePairs);
bool ConsecutivePairs(const BatchOptions& options);

// The lenticular texts 1447 and 1449.
std::string LenticularImageLimitText(int lpi, int dpi);
std::string LenticularPrintSizeText(int widthHundredthsInch, int dpi);
// The prefix example 3283.
std::string PrefixExampleText(const std::string& prefix);
// The confirmation 2616.
std::string StartConfirmationText(int count, int outputFileExt, const std::string& folder);

}  // namespace lentiva
