// Colour reduction: a true-colour image becomes a palette image of 256 down
// to 2 colours (the setting nGensyoku) for the palette writers. The palette
// is found by splitting colour clusters in two along their principal axis in
// a perceptual colour space, each colour weighted by how often it occurs and
// eight times more in smooth areas; pixels are mapped to the nearest palette
// colour (no dithering) through a cache of candidate lists. Progress goes to
// the caller's progress object in the reducing phase, which is asked whether
// to stop after each band of the work.
//
// Every call keeps its own buffers, so reductions on different threads do
// not disturb each other.
#pragma once

#include <array>
#include <cstdint>

#include "core/packed_dib.h"
#include "core/progress.h"

namespace lentiva {

// Number of colours for an nGensyoku value: 1 (or out of 2..8) 256, 2 128, ... 8 2.
int ReductionColourCount(int nGensyoku);

struct ReductionParams {
  int nGensyoku = 0;  // the colour count, as ReductionColourCount reads it
};

// A palette image (1 bit for 2 colours, 4 bits up to 16, else 8) whose header
// has biClrUsed = the colour count and whose table is sorted dark to light;
// null when the progress object asked to stop, memory ran out or the input is
// not an uncompressed 1-, 4-, 8- or 24-bit image. The input is not changed.
DibPtr ReduceDibColors(const PackedDib* dib, const ReductionParams& params, ProgressStop& progress);
inline DibPtr ReduceDibColors(const PackedDib* dib, const ReductionParams& params, ProgressStop&& progress) {
  return ReduceDibColors(dib, params, progress);
}

// The perceptual space: coordinates c1, c2 (chroma) and L (luma), scaled by 4177920.
struct ReductionColour {
  int32_t c1, c2, L;
};

class ReductionSpace {
 public:
  // Builds the tone table and the chroma matrix and its inverse.
  ReductionSpace();
  ReductionColour ToPerceptual(uint32_t rgb) const;  // 0x00RRGGBB
  uint32_t FromPerceptual(double c1, double c2, double L) const;
  const std::array<double, 4>& Matrix() const { return m_; }
  const std::array<double, 4>& Inverse() const { return n_; }

 private:
  std::array<double, 256> tone_{};
  std::array<double, 4> m_{}, n_{};
};

}  // namespace lentiva
