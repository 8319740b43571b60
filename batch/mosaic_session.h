// The mosaic dialog's state and its run: the values the dialog keeps while
// the program runs, the questions, the two passes, the files written and the
// picture or pair opened afterwards.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/mosaic.h"

namespace lentiva {

enum MosaicControlId : int {
  kMosaicSelected = 1367, kMosaicAll = 1368, kMosaicList = 1369, kMosaicOutput = 1410, kMosaicChoose = 1269,
  kMosaicQualityLabel = 1228, kMosaicQuality = 1215, kMosaicOverlap = 3115, kMosaicBarrelBox = 3109,
  kMosaicBarrel = 3383, kMosaicCropBox = 3266, kMosaicCropLeft = 3128, kMosaicCropTop = 3129,
  kMosaicCropRight = 3135, kMosaicCropBottom = 3136, kMosaicSymmetric = 3440, kMosaicColorBox = 3436,
  kMosaicColorStart = 3437, kMosaicColorEnd = 3438,
};

// What the dialog keeps from one run to the next.
struct MosaicState {
  std::string outputPath;
  int overlap = 0;
  int symmetric = 0;
  int crop = 0;
  int cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;
  int barrelOn = 0;
  int barrelL = 0;  // tenths
  int autoColor = 0;
};
MosaicState& mosaicState();

// The barrel value as the edit shows it: "%d.%d", "-%d.%d" when negative.
std::string MosaicBarrelText(int tenths);
// A relative output name is taken in the dialog's folder.
std::string ResolveInFolder(const std::string& path, const std::string& folder);

struct MosaicRunHost {
  platform::WindowRef owner = nullptr;
  std::function<DibPtr(const std::string& path)> load;
  std::function<bool()> escapePressed;
  std::function<void(const std::string&)> title;
  // Opens the written mosaic: a pair (left, right) or one picture (right empty).
  std::function<void(const std::string& left, const std::string& right)> open;
};

enum class MosaicRunResult { Declined, Abandoned, Finished };

// The run (3071) over the pieces, with the output path as typed, the
// quality text and the folder relative names are taken in. Finished means
// the dialog closes.
MosaicRunResult RunMosaic(std::vector<MosaicPiece> pieces, const std::string& folder, const std::string& qualityText,
                          const MosaicRunHost& host, bool listMode = false);

}  // namespace lentiva
