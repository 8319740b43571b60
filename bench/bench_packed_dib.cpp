// Creating, copying, writing and reading a 24-megapixel 24-bit image.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "core/bmp_file.h"
#include "core/packed_dib.h"

namespace {

using namespace lentiva;

// Times allocating, duplicating, writing and reading one 6000 x 4000 image, with a plain memcpy of
// its block as the yardstick. The cases report throughput from one common byte count, so their
// rates compare directly. Those that need pixels fill their own source ahead of the timed loop,
// and the two BMP cases work in a folder named after the process and remove it afterwards.
constexpr int kWidth = 6000, kHeight = 4000;

DibPtr PhotoSized() {
  DibPtr dib = CreateDib(kWidth, kHeight, 24);
  uint8_t* bits = GetDibBits(dib.get());
  const size_t bytes = size_t(GetDibRowBytes(kWidth, 24)) * kHeight;
  // Keeps bits 24 to 31 of the product, so neighbouring bytes differ: i = 1 gives 158, i = 2 gives
  // 60.
  for (size_t i = 0; i < bytes; ++i) bits[i] = uint8_t(i * 2654435761u >> 24);
  return dib;
}

std::string BenchFolder() {
  std::string dir = std::filesystem::temp_directory_path().string() + "/lentiva-bench-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  return dir + "/";
}

void SetBytes(benchmark::State& state) {
  // The 64-bit factor comes first: at 72,000,000 bytes an iteration, a 32-bit int would overflow
  // from the 30th on.
  state.SetBytesProcessed(int64_t(state.iterations()) * GetDibRowBytes(kWidth, 24) * kHeight);
}

void BM_CreateDib(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CreateDib(kWidth, kHeight, 24));
  SetBytes(state);
}

void BM_DuplicateDib(benchmark::State& state) {
  DibPtr dib = PhotoSized();
  for (auto _ : state) benchmark::DoNotOptimize(DuplicateDib(dib.get()));
  SetBytes(state);
}

void BM_Memcpy(benchmark::State& state) {
  DibPtr dib = PhotoSized();
  const size_t bytes = size_t(GetDibTotalSize(dib.get()));
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes]);
  for (auto _ : state) {
    std::memcpy(copy.get(), dib->Data(), bytes);
    // Makes the copied bytes count as observed, or the optimiser could drop the memcpy.
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void BM_SaveBmp(benchmark::State& state) {
  DibPtr dib = PhotoSized();
  std::string path = BenchFolder() + "save.bmp";
  for (auto _ : state) benchmark::DoNotOptimize(SaveDibAsBmp(path, dib.get(), NoProgress()).ok());
  SetBytes(state);
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

void BM_LoadBmp(benchmark::State& state) {
  DibPtr dib = PhotoSized();
  std::string path = BenchFolder() + "load.bmp";
  // Written once outside the loop, so only loading is timed.
  SaveDibAsBmp(path, dib.get(), NoProgress());
  for (auto _ : state) benchmark::DoNotOptimize(LoadBmpAsDib(path, NoProgress()));
  SetBytes(state);
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

BENCHMARK(BM_CreateDib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DuplicateDib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBmp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
