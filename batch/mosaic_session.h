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
  std::string proposedFor;  // the list whose crop box was proposed last
};
MosaicState& mosaicState();

// The barrel value as the edit shows it: "%d.%d", "-%d.%d" when negative.
std::string MosaicBarrelText(int tenths);
// A relative output name is taken in the dialog's folder.
std::string ResolveInFolder(const std::string& path, const std::string& folder);

// The pieces of a slide-show list: each entry's first file (taken in the
// list's folder when relative) and its x offset, counted without starting
// the list's sounds. An entry that cannot be read gives a piece without a
// file, which leaves its place black.
std::vector<MosaicPiece> ListMosaicPieces(const std::string& listPath);

// The crop box proposed for a list whose first picture is width x height
// with x offset xOffset: the strip of |xOffset| columns (plus the overlap)
// in the picture's middle, over its whole height.
struct MosaicCropBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};
MosaicCropBox ProposeMosaicCrop(int width, int height, int xOffset, int overlap);
// The proposal when the list shown is not the one proposed for last; the
// first entry's picture is loaded with `load`. False when nothing is proposed.
bool ProposeCropForList(const std::string& listPath, const std::function<DibPtr(const std::string&)>& load,
                        MosaicCropBox& box);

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
