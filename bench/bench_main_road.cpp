// The main road at full size: a photo-like pair from make-pair opened through
// the program's own loaders and saved side by side, as a red/cyan anaglyph,
// interlaced by rows and as an MPO, and an MPO opened as a side-by-side image,
// at 12, 24 and 48 MP per eye. Each iteration also runs the floor: plain
// libjpeg-turbo on the same files with the same parameters, decoding straight
// into the output layout and encoding once. Counters: the floor's time, the
// ratio of the two and the peak memory of each path per pixel of the pair.
//
// Run with e.g. --benchmark_filter=MainRoad/0/24 for one case; the pairs are
// made once in $TMPDIR (ImageMagick).
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/crop_resize.h"
#include "core/packed_dib.h"
#include "core/program_state.h"
#include "formats/image_slot.h"
#include "formats/jpeg_writer.h"
#include "formats/mpo_file.h"
#include "formats/slot_loader.h"
#include "platform/process.h"
#include "stereo/display_mode.h"
#include "stereo/stereo_output.h"

namespace {

using namespace lentiva;

constexpr int kQuality = 92;

enum Road : int { kSideBySide = 0, kAnaglyph = 1, kRowInterlace = 2, kMpoSave = 3, kMpoOpen = 4 };

struct Size {
  int w, h;
};
Size SizeFor(int megapixels) {
  switch (megapixels) {
    case 12: return {4240, 2830};
    case 48: return {8480, 5660};
    default: return {6000, 4000};
  }
}

std::string Folder() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/lentiva-main-road/";
}

// The pair of a size, made once with the generator beside this file.
std::string PairFolder(int megapixels) {
  const Size s = SizeFor(megapixels);
  const std::string dir = Folder() + std::to_string(megapixels) + "/";
  if (!std::filesystem::exists(dir + "right.jpg"))
    platform::RunProgram({LENTIVA_BENCH_DIR "/make-pair", dir, std::to_string(s.w), std::to_string(s.h)});
  return dir;
}

// The MPO of a size, written once by the program itself.
std::string MpoOf(int megapixels) {
  const std::string dir = PairFolder(megapixels);
  if (!std::filesystem::exists(dir + "pair.mpo")) WriteMpoFile(nullptr, dir + "pair.mpo", dir + "left.jpg", dir + "right.jpg");
  return dir + "pair.mpo";
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Peak memory: VmHWM after resetting it ("5" into clear_refs), less the
// resident size before.
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return 0;
}
double PeakBytes(const std::function<void()>& run) {
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = StatusKb("VmRSS:");
  run();
  return double(StatusKb("VmHWM:") - before) * 1024.0;
}

// ---- the floor: libjpeg-turbo alone ----

struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> bgr;  // top-down, tightly packed
};

// Decodes into `out` from column `x0` of rows `stride` bytes apart; with no
// `out`, only reads the size.
bool DecodeInto(const uint8_t* data, size_t size, uint8_t* out, size_t stride, int x0, int* w, int* h) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, data, static_cast<unsigned long>(size));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_BGR;
  *w = int(d.image_width);
  *h = int(d.image_height);
  if (!out) {
    jpeg_destroy_decompress(&d);
    return true;
  }
  jpeg_start_decompress(&d);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out + stride * d.output_scanline + size_t(x0) * 3;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

std::vector<uint8_t> Encode(const uint8_t* bgr, int w, int h) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 3;
  c.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, kQuality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(bgr) + size_t(w) * 3 * c.next_scanline;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

void WriteOnce(const std::string& path, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b = {}) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(a.data(), 1, a.size(), f);
  if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
  std::fflush(f);
  fsync(fileno(f));
  std::fclose(f);
}

void Floor(int road, const std::string& dir, const std::string& out) {
  if (road == kMpoOpen) {
    // Both images decoded from the file's bytes into one side-by-side buffer.
    const std::vector<uint8_t> mpo = ReadAll(dir + "pair.mpo");
    size_t second = 2;
    while (second + 3 < mpo.size() && !(mpo[second] == 0xFF && mpo[second + 1] == 0xD9 && mpo[second + 2] == 0)) ++second;
    while (second + 1 < mpo.size() && !(mpo[second] == 0xFF && mpo[second + 1] == 0xD8)) ++second;
    int w, h;
    DecodeInto(mpo.data(), mpo.size(), nullptr, 0, 0, &w, &h);
    std::vector<uint8_t> sbs(size_t(w) * 6 * size_t(h));
    DecodeInto(mpo.data(), mpo.size(), sbs.data(), size_t(w) * 6, 0, &w, &h);
    DecodeInto(mpo.data() + second, mpo.size() - second, sbs.data(), size_t(w) * 6, w, &w, &h);
    benchmark::DoNotOptimize(sbs.data());
    return;
  }
  const std::vector<uint8_t> l = ReadAll(dir + "left.jpg"), r = ReadAll(dir + "right.jpg");
  int w, h;
  DecodeInto(l.data(), l.size(), nullptr, 0, 0, &w, &h);
  if (road == kSideBySide) {
    std::vector<uint8_t> sbs(size_t(w) * 6 * size_t(h));
    DecodeInto(l.data(), l.size(), sbs.data(), size_t(w) * 6, 0, &w, &h);
    DecodeInto(r.data(), r.size(), sbs.data(), size_t(w) * 6, w, &w, &h);
    WriteOnce(out, Encode(sbs.data(), 2 * w, h));
    return;
  }
  std::vector<uint8_t> a(size_t(w) * 3 * size_t(h)), b(a.size());
  DecodeInto(l.data(), l.size(), a.data(), size_t(w) * 3, 0, &w, &h);
  DecodeInto(r.data(), r.size(), b.data(), size_t(w) * 3, 0, &w, &h);
  if (road == kAnaglyph) {
    for (size_t i = 0; i < a.size(); i += 3) a[i] = b[i], a[i + 1] = b[i + 1];  // red of the left, the rest of the right
    WriteOnce(out, Encode(a.data(), w, h));
  } else if (road == kRowInterlace) {
    const size_t row = size_t(w) * 3;
    for (int y = 1; y < h; y += 2) std::memcpy(&a[row * size_t(y)], &b[row * size_t(y)], row);
    WriteOnce(out, Encode(a.data(), w, h));
  } else {
    WriteOnce(out, Encode(a.data(), w, h), Encode(b.data(), w, h));
  }
}

// ---- the program's own road ----

void Project(int road, const std::string& dir, const std::string& out) {
  if (road == kMpoOpen) {
    DibPtr sbs = OpenMpoAsSideBySide(nullptr, dir + "pair.mpo", nullptr);
    benchmark::DoNotOptimize(sbs.get());
    return;
  }
  ImageSlot left, right;
  LoadTwoImagesIntoSlots(dir + "left.jpg", left, dir + "right.jpg", right);
  const StereoPair pair{&left, &right};
  if (road == kMpoSave) {
    // As the save command: the composed pair cut into eyes, each saved, then the MPO.
    DibPtr whole = ComposeStereoOutput(nullptr, pair, SideBySide, 0, 0, 0);
    const int w = GetDibWidth(whole.get()), h = GetDibHeight(whole.get());
    DibPtr eyes[2] = {CropDib(nullptr, whole.get(), 0, 0, w / 2, h), CropDib(nullptr, whole.get(), w / 2, 0, w / 2 * 2, h)};
    whole.reset();
    SaveDibAsJpeg(nullptr, out + ".l.jpg", eyes[0].get(), JpegSaveKind::Colour, kQuality);
    SaveDibAsJpeg(nullptr, out + ".r.jpg", eyes[1].get(), JpegSaveKind::Colour, kQuality);
    WriteMpoFile(nullptr, out, out + ".l.jpg", out + ".r.jpg");
    return;
  }
  const int mode = road == kSideBySide ? int(SideBySide) : road == kAnaglyph ? int(ColorAnaglyph) : int(InterlacedRows);
  shell().colorAnaglyphKind = ColorRedCyan;
  DibPtr composed = ComposeStereoOutput(nullptr, pair, mode, 0, 0, 0);
  SaveDibAsJpeg(nullptr, out, composed.get(), JpegSaveKind::Colour, kQuality);
}

void BM_MainRoad(benchmark::State& state) {
  const int road = int(state.range(0)), megapixels = int(state.range(1));
  if (shell().tempFolderName.empty()) shell().tempFolderName = "lva_tmp_bench";
  shell().jpegSampling = 0;
  const std::string dir = PairFolder(megapixels);
  if (road == kMpoOpen) MpoOf(megapixels);
  const std::string out = Folder() + "out.jpg";
  using Clock = std::chrono::steady_clock;
  double project = 0, floor = 0, projectPeak = 0, floorPeak = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    projectPeak = std::max(projectPeak, PeakBytes([&] { Project(road, dir, out); }));
    auto t1 = Clock::now();
    floorPeak = std::max(floorPeak, PeakBytes([&] { Floor(road, dir, out); }));
    auto t2 = Clock::now();
    const double p = std::chrono::duration<double>(t1 - t0).count();
    project += p;
    floor += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(p);
  }
  const Size s = SizeFor(megapixels);
  const double pairPixels = 2.0 * s.w * s.h;
  state.counters["floor_ms"] = 1000.0 * floor / double(state.iterations());
  state.counters["ratio"] = floor > 0 ? project / floor : 0;
  state.counters["B/px"] = projectPeak / pairPixels;
  state.counters["floor_B/px"] = floorPeak / pairPixels;
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"road", "MP"});
  for (int road : {kSideBySide, kAnaglyph, kRowInterlace, kMpoSave, kMpoOpen})
    for (int mp : {12, 24, 48}) b->Args({road, mp});
}
// Several seconds per case and repetitions, so that the medians hold still.
BENCHMARK(BM_MainRoad)
    ->Apply(Cases)
    ->UseManualTime()
    ->MinTime(3.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
