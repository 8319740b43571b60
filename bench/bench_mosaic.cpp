// Placing the pieces of a mosaic: 20 pieces of 2000 x 1500 with a 100-column
// overlap into their canvas, timed beside a plain copy of the canvas.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "batch/mosaic.h"
#include "core/packed_dib.h"

namespace {

using namespace lentiva;

constexpr int kPieces = 20, kWidth = 2000, kHeight = 1500, kOverlap = 100;
constexpr int kCanvasWidth = kOverlap + kPieces * (kWidth - kOverlap);

DibPtr Busy(int width, int height, unsigned seed) {
  DibPtr dib = CreateDib(width, height, 24);
  uint8_t* bits = GetDibBits(dib.get());
  const size_t bytes = size_t(GetDibRowBytes(width, 24)) * height;
  for (size_t i = 0; i < bytes; ++i) bits[i] = uint8_t((i + seed) * 2654435761u >> 24);
  return dib;
}

size_t CanvasBytes() { return size_t(GetDibRowBytes(kCanvasWidth, 24)) * kHeight; }

void BM_BlendOverlapColumns(benchmark::State& state) {
  std::vector<DibPtr> pieces;
  for (int k = 0; k < kPieces; ++k) pieces.push_back(Busy(kWidth, kHeight, unsigned(k)));
  DibPtr canvas = CreateDib(kCanvasWidth, kHeight, 24);
  for (auto _ : state) {
    int64_t x = 0;
    for (const DibPtr& piece : pieces) {
      BlendOverlapColumns(canvas.get(), piece.get(), x, 0, kOverlap);
      x += kWidth - kOverlap;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CanvasBytes()));
}

void BM_MemcpyCanvas(benchmark::State& state) {
  DibPtr canvas = Busy(kCanvasWidth, kHeight, 1);
  std::unique_ptr<uint8_t[]> copy(new uint8_t[CanvasBytes()]);
  // Resident before timing, as the blend's canvas is: page faults are no part of the floor.
  std::memset(copy.get(), 0, CanvasBytes());
  for (auto _ : state) {
    std::memcpy(copy.get(), GetDibBits(canvas.get()), CanvasBytes());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(CanvasBytes()));
}

BENCHMARK(BM_BlendOverlapColumns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyCanvas)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
