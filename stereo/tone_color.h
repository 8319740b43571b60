// Tone curves, the toned preview anaglyphs, hue/saturation/lightness changes
// by colour range, histogram colour matching between the eyes, grey copies and
// the edge map of the adjustment preview.
#pragma once

#include <array>
#include <cstdint>

#include "core/packed_dib.h"
#include "core/progress.h"

namespace lentiva {

using ToneTable = std::array<int32_t, 256>;

// A contrast curve (contrast limited to -100..100) after a gamma (x 100; a
// value below 1 counts as 1).
void BuildToneTable(int gamma, int contrast, ToneTable& table);

// Preview anaglyphs of two whole images of the same size with their own tone
// tables. kind: 0 red/cyan, 1 red/green, 2 red/blue, 3 colour red/cyan,
// 4 half-colour red/cyan, 5 yellow/blue, 6 colour yellow/blue, 7 half-colour
// yellow/blue, 8 optimised (by the matrix). The first
// handles kinds 0-4 and 8, the second 5-7; other kinds give a black image.
// show 1 keeps only the channels of the left image, 2 only those of the right.
// The means are those of each eye's toned contribution. None when an image is
// missing, the sizes differ or memory runs out.
DibPtr ComposeTonedAnaglyph(const PackedDib* left, int leftGamma, int leftContrast, int* leftMean,
                            const PackedDib* right, int rightGamma, int rightContrast, int* rightMean, int kind,
                            int show, const std::array<int32_t, 18>& optimizedMatrix);
DibPtr ComposeTonedYellowBlueAnaglyph(const PackedDib* left, int leftGamma, int leftContrast, int* leftMean,
                                      const PackedDib* right, int rightGamma, int rightContrast, int* rightMean,
                                      int kind, int show, const std::array<int32_t, 18>& optimizedMatrix);

// The mean luminance of the last preview made by AdjustDibHsl on this thread.
int& hslMeanLuminance();

// Gamma (x 100), then, when hue, saturation or lightness is non-zero, the
// integer HSL change restricted to a colour range (0 every hue, 1 red,
// 2 yellow, 3 green, 4 cyan, 5 blue, 6 magenta). preview 1: no progress, sets
// hslMeanLuminance; otherwise the rows done show on `progress`. None for a
// missing or not 24-bit image.
DibPtr AdjustDibHsl(const PackedDib* image, int gamma, int hue, int saturation, int lightness, int range,
                    int preview, ProgressStop& progress);
// One pixel through the HSL change with the hue map and weight table (361 entries).
void AdjustPixelHsl(int& r, int& g, int& b, int lightness, int saturation, const int* hueMap, const int* weight);
int HueToChannel(int angle, int m1, int m2);

// The image with its channels mapped so that their histograms over the common
// area match those of the reference; none when the sizes differ. The rows done
// show on `progress`.
DibPtr MatchDibColors(const PackedDib* reference, const PackedDib* image, int offsetX, int offsetY,
                      ProgressStop& progress);
void BuildHistogramMatchMap(const int64_t* imageHistogram, const int64_t* referenceHistogram, int* map);
void SmoothLevelMap(int* map);

// The image's whole block, spare bytes included.
DibPtr DuplicateGlobalBlock(const PackedDib* block);

// An 8-bit map of black (0) edges on white (255): zero crossings of a 5 x 5
// Laplacian of Gaussian whose gradient exceeds the threshold (limited to
// 1..254). The progress is reported in tens of per cent.
DibPtr BuildEdgeMap(const PackedDib* image, int threshold, ProgressStop& progress);

// An 8-bit image of the grey levels with the identity grey palette; none for
// a missing image or one that is not 24-bit.
DibPtr ConvertDibToGray(const PackedDib* image, int levels);

}  // namespace lentiva
