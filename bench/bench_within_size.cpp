// The save within a size (2001 with a target size), as a user runs it: a
// photo-like pair loaded in the slots, saved side by side through a scripted
// save dialog with the target on, at 12 and 24 MP per eye and for targets
// that the search meets at a high, a middle and a low quality, and for the
// default target, which no quality meets at these sizes. Beside it, in the
// same iterations, two floors of plain libjpeg-turbo on the composed image:
//  (a) the search as it is: one full encoding per quality the search tries;
//  (b) a kept coefficient form: the forward DCT done once, then per trial only
//      quantisation and entropy coding (jpeg_write_coefficients of the
//      trial's coefficients, plus a reciprocal quantisation of as many
//      coefficients, timed apart).
// Counters: the number of encodings the search makes, the time per trial of
// the command and of each floor, the whole search of each, and the memory:
// the command's peak above the loaded pair (and with it) and what a kept
// coefficient form would hold, per pixel of the pair.
//
// Run with e.g. --benchmark_filter=WithinSize/MP:24 for one size.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/peak_memory.h"
#include "bench/window_bench.h"
#include "core/packed_dib.h"
#include "core/temp_folder.h"
#include "formats/jpeg_writer.h"
#include "shell/state/pair_records.h"
#include "shell/files/save_commands.h"
#include "shell/files/save_dialog_hooks.h"
#include "shell/base/frame_state.h"
#include "shell/state/compose_params.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "stereo/alignment_values.h"
#include "stereo/display_mode.h"
#include "stereo/stereo_output.h"

namespace {

using namespace lentiva;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Peak memory of `run` above the resident size before it, the benchmark's
// own freed room given back first.
double PeakBytes(const std::function<void()>& run) { return bench::PeakBytes(run, true); }

// ---- plain libjpeg-turbo ----

// The composed image's rows, top-down, as the program's encoder sees them
// (bottom-up B, G, R rows of a 24-bit image).
struct Rows {
  const uint8_t* top;
  ptrdiff_t step;
  int w, h;
};
Rows RowsOf(const PackedDib* dib) {
  const ptrdiff_t rowBytes = GetDibRowBytes(GetDibWidth(dib), 24);
  return {GetDibBits(dib) + rowBytes * (GetDibHeight(dib) - 1), -rowBytes, GetDibWidth(dib), GetDibHeight(dib)};
}

// Encoded bytes in room kept between encodings, never zero-filled.
struct Bytes {
  std::unique_ptr<uint8_t[]> room;
  size_t capacity = 0, size = 0;
  const uint8_t* data() const { return room.get(); }
  bool operator==(const std::vector<uint8_t>& other) const {
    return other.size() == size && std::memcmp(other.data(), data(), size) == 0;
  }
};

// One encoding at `quality` with the program's parameters (4:2:0, the
// standard tables) into `out`.
void EncodeOnce(const Rows& r, int quality, Bytes& out) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  if (out.capacity < size_t(r.w) * size_t(r.h)) {
    out.capacity = size_t(r.w) * size_t(r.h);
    out.room.reset(new uint8_t[out.capacity]);
  }
  unsigned char* buffer = out.room.get();
  unsigned long size = out.capacity;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = JDIMENSION(r.w);
  c.image_height = JDIMENSION(r.h);
  c.input_components = 3;
  c.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(r.top + r.step * ptrdiff_t(c.next_scanline));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  if (buffer != out.room.get()) {  // grown by libjpeg: take its room
    out.room.reset(new uint8_t[size]);
    std::memcpy(out.room.get(), buffer, size);
    out.capacity = size;
    std::free(buffer);
  }
  out.size = size;
}

// The qualities the program's search encodes for a target, given the size
// each quality gives (the search's own bisection, and the final encoding
// at quality 1 when nothing fitted).
std::vector<int> SearchedQualities(const std::function<size_t(int)>& sizeAt, int64_t maxBytes) {
  std::vector<int> tried;
  int low = 1, high = 100, quality = 60, trials = 0, best = 0;
  while (trials < 30) {
    tried.push_back(quality);
    const bool fits = int64_t(sizeAt(quality)) <= maxBytes;
    const int step = fits ? high - quality : quality - low;
    const int next = fits ? quality + (high - quality) / 2 : low + (quality - low) / 2;
    if (std::abs(step) < 2) trials = 30;
    ++trials;
    if (fits) low = best = quality;
    else high = quality;
    quality = next;
  }
  if (best != low) tried.push_back(low);
  return tried;
}

void WriteSynced(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size, f);
  std::fflush(f);
  fsync(fileno(f));
  std::fclose(f);
}

// A JPEG's quantised coefficients, read back whole.
struct Coefficients {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  jvirt_barray_ptr* arrays = nullptr;
  explicit Coefficients(const Bytes& jpeg) {
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size));
    jpeg_read_header(&d, TRUE);
    arrays = jpeg_read_coefficients(&d);
  }
  ~Coefficients() { jpeg_destroy_decompress(&d); }
  // What a kept coefficient form of this image holds: 16 bits per
  // coefficient of every block, padded to whole MCUs as libjpeg pads them.
  size_t Bytes() const {
    size_t n = 0;
    for (int c = 0; c < d.num_components; ++c) {
      const jpeg_component_info& ci = d.comp_info[c];
      const size_t rows = (ci.height_in_blocks + ci.v_samp_factor - 1) / ci.v_samp_factor * ci.v_samp_factor;
      n += rows * ci.width_in_blocks * sizeof(JBLOCK);
    }
    return n;
  }
};

// The entropy coding of a trial: the kept coefficients written as a JPEG.
size_t WriteCoefficients(Coefficients& in, Bytes& out) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = out.room.get();
  unsigned long size = out.capacity;
  jpeg_mem_dest(&c, &buffer, &size);
  jpeg_copy_critical_parameters(&in.d, &c);
  c.optimize_coding = FALSE;  // the standard tables, as the program's encoder
  jpeg_write_coefficients(&c, in.arrays);
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  if (buffer != out.room.get()) std::free(buffer);
  return size;
}

// The quantisation of a trial as libjpeg-turbo's SIMD quantiser does it
// (the magnitude plus a correction, multiplied by the divisor's reciprocal
// and by a scale, high halves kept, the sign restored), over a kept form
// held as one array of 16-bit coefficients per component.
struct Divisors {
  uint16_t reciprocal[DCTSIZE2], correction[DCTSIZE2], scale[DCTSIZE2];
  explicit Divisors(const JQUANT_TBL* table) {
    for (int i = 0; i < DCTSIZE2; ++i) {  // libjpeg-turbo's reciprocal of a divisor
      const uint32_t divisor = uint32_t(table->quantval[i]) << 3;
      int b = 31 - __builtin_clz(divisor), r = 16 + b;
      uint32_t fq = (1u << r) / divisor, fr = (1u << r) % divisor, c = divisor / 2;
      if (fr == 0) fq >>= 1, --r;
      else if (fr <= divisor / 2) ++c;
      else ++fq;
      reciprocal[i] = uint16_t(fq), correction[i] = uint16_t(c), scale[i] = uint16_t(1u << (32 - r));
    }
  }
};

// (Compiled for AVX2, which libjpeg-turbo's quantiser uses on this machine.)
__attribute__((optimize("O3"), target("avx2"))) void QuantiseBlocks(const int16_t* __restrict in,
                                                                      int16_t* __restrict out, size_t blocks,
                                                                      const Divisors& d) {
  for (size_t b = 0; b < blocks; ++b, in += DCTSIZE2, out += DCTSIZE2)
    for (int i = 0; i < DCTSIZE2; ++i) {
      const int16_t v = in[i];
      const uint16_t a = uint16_t(v < 0 ? -v : v);
      uint16_t t = uint16_t((uint32_t(uint16_t(a + d.correction[i])) * d.reciprocal[i]) >> 16);
      t = uint16_t((uint32_t(t) * d.scale[i]) >> 16);
      out[i] = int16_t(v < 0 ? -t : t);
    }
}

// A kept unquantised form standing in for the DCT's output: the trial's
// coefficients scaled back by their divisors (so that quantising them gives
// the trial's coefficients again, which is checked).
struct Unquantised {
  std::vector<std::vector<int16_t>> components;
  std::vector<Divisors> divisors;
  explicit Unquantised(Coefficients& in) {
    for (int c = 0; c < in.d.num_components; ++c) {
      jpeg_component_info& ci = in.d.comp_info[c];
      divisors.emplace_back(ci.quant_table);
      std::vector<int16_t>& all = components.emplace_back();
      all.reserve(size_t(ci.height_in_blocks) * ci.width_in_blocks * DCTSIZE2);
      for (JDIMENSION row = 0; row < ci.height_in_blocks; ++row) {
        JBLOCKARRAY blocks = Row(in, c, row);
        for (JDIMENSION b = 0; b < ci.width_in_blocks; ++b)
          for (int i = 0; i < DCTSIZE2; ++i)
            all.push_back(int16_t(blocks[0][b][i] * (int(ci.quant_table->quantval[i]) << 3)));
      }
    }
  }
  static JBLOCKARRAY Row(Coefficients& in, int c, JDIMENSION row) {
    return (*in.d.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&in.d), in.arrays[c], row, 1, FALSE);
  }
  // Into `out`, which has room for the largest component.
  void Quantise(int16_t* out, int c) const {
    const std::vector<int16_t>& from = components[size_t(c)];
    QuantiseBlocks(from.data(), out, from.size() / DCTSIZE2, divisors[size_t(c)]);
  }
  size_t Largest() const {
    size_t n = 0;
    for (const auto& c : components) n = std::max(n, c.size());
    return n;
  }
  bool Reproduces(Coefficients& in) const {
    std::vector<int16_t> out(Largest());
    for (int c = 0; c < in.d.num_components; ++c) {
      Quantise(out.data(), c);
      const jpeg_component_info& ci = in.d.comp_info[c];
      size_t at = 0;
      for (JDIMENSION row = 0; row < ci.height_in_blocks; ++row) {
        JBLOCKARRAY blocks = Row(in, c, row);
        if (std::memcmp(blocks[0], out.data() + at, ci.width_in_blocks * sizeof(JBLOCK)) != 0) return false;
        at += size_t(ci.width_in_blocks) * DCTSIZE2;
      }
    }
    return true;
  }
};

// ---- the command ----

// 2001 with its dialog scripted: the dialog's session opens on what the
// command hands it (the size text, the thumbnail) and OK chooses `out`.
void RunSave(const std::string& out) {
  static bench::QuietUi ui;
  static bench::QuietServices services;
  SaveHost host{services};
  host.ui = &ui;
  host.runSaveDialog = [&](const SaveDialogRequest&) {
    SaveState& s = saveState();
    {
      SaveHookSession session(s.saveSource.get(), s.saveDialogKind, false);
      benchmark::DoNotOptimize(session.sizeText().size());
    }
    return SaveDialogResult{out, 1};
  };
  SaveCommands(std::move(host)).Run(2001);
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Size {
  int w, h;
};
Size SizeFor(int megapixels) { return megapixels == 12 ? Size{4240, 2830} : Size{6000, 4000}; }

// Targets: the size of the composed image at a quality (so that the search
// ends on it), or the dialog's default.
constexpr int kTargetQualities[] = {90, 70, 30};
constexpr int64_t kDefaultTarget = 300000;

void BM_WithinSize(benchmark::State& state) {
  const int megapixels = int(state.range(0)), target = int(state.range(1));
  const Size s = SizeFor(megapixels);
  bench::LoadPhotoPair(s.w, s.h);
  if (RunTempFolderName().empty()) SetRunTempFolderName("lva_tmp_bench");
  shell().jpegSampling = 0;
  shell().displayMode = SideBySide;
  shell().border.ShowBorder = 0;
  shell().panoramaMode = 0;
  currentAlignment() = AlignmentValues{};
  FrameState& f = frame();
  f.nQuality = 92;
  f.nSamnail = 0;
  f.showSavedJpeg = 0;
  SaveState& ss = saveState();
  ss.saveFileType = SaveJpeg;
  ss.mirrorLeftOnSave = 0;
  const char* tmp = std::getenv("TMPDIR");
  const std::string out = std::string(tmp && *tmp ? tmp : "/tmp") + "/lentiva-within-size.jpg";

  // The composed image for the floors, and the size of each quality.
  DibPtr composed = ComposeStereoOutput(pairRecords().stereoPair, SideBySide, 0, 0, 0, ComposeParamsOf(shell()));
  const Rows rows = RowsOf(composed.get());
  Bytes scratch;
  std::vector<size_t> sizes(101, 0);
  auto sizeAt = [&](int q) {
    if (!sizes[size_t(q)]) {
      EncodeOnce(rows, q, scratch);
      sizes[size_t(q)] = scratch.size;
    }
    return sizes[size_t(q)];
  };
  const int64_t maxBytes = target < 3 ? int64_t(sizeAt(kTargetQualities[target])) : kDefaultTarget;
  const std::vector<int> tried = SearchedQualities(sizeAt, maxBytes);
  f.nTgtSize = {1, int(maxBytes)};

  // The command writes what the floor's search finds.
  RunSave(out);
  const int fitted = lastFittedJpegQuality();
  if (fitted >= 1) EncodeOnce(rows, fitted, scratch);
  if (fitted < 1 || !(scratch == ReadAll(out))) {
    state.SkipWithError("the command's file is not the floor's");
    return;
  }

  const double pairPixels = 2.0 * s.w * s.h;
  size_t keptBytes = 0;
  double command = 0, floorA = 0, entropy = 0, quantise = 0, commandPeak = 0;
  Bytes trial, best, coded;
  std::unique_ptr<int16_t[]> quantised;
  size_t quantisedRoom = 0;
  bool reproduced = true;
  for (auto _ : state) {
    auto t0 = Clock::now();
    commandPeak = std::max(commandPeak, PeakBytes([&] { RunSave(out); }));
    const double c = Seconds(t0);
    command += c;
    state.SetIterationTime(c);

    // (a): every trial a full encoding, the fitting one written.
    t0 = Clock::now();
    for (int q : tried) {
      EncodeOnce(rows, q, trial);
      if (int64_t(trial.size) <= maxBytes || q == tried.back()) std::swap(best, trial);
    }
    WriteSynced(out, best);
    floorA += Seconds(t0);

    // (b): per trial the entropy coding of its coefficients and their
    // quantisation (the coefficients read back untimed).
    for (int q : tried) {
      EncodeOnce(rows, q, trial);
      Coefficients kept(trial);
      keptBytes = kept.Bytes();
      if (coded.capacity < trial.capacity) {
        coded.capacity = trial.capacity;
        coded.room.reset(new uint8_t[coded.capacity]);
      }
      t0 = Clock::now();
      benchmark::DoNotOptimize(WriteCoefficients(kept, coded));
      entropy += Seconds(t0);
      const Unquantised unquantised(kept);
      if (quantisedRoom < unquantised.Largest()) {
        quantisedRoom = unquantised.Largest();
        quantised.reset(new int16_t[quantisedRoom]);
        std::memset(quantised.get(), 0, quantisedRoom * sizeof(int16_t));  // touched once, as a kept buffer
      }
      t0 = Clock::now();
      for (int c = 0; c < kept.d.num_components; ++c) {
        unquantised.Quantise(quantised.get(), c);
        benchmark::DoNotOptimize(quantised.get());
      }
      quantise += Seconds(t0);
      reproduced = reproduced && unquantised.Reproduces(kept);
    }
  }
  if (!reproduced) state.SkipWithError("the quantiser does not give the trial's coefficients");
  const double n = double(state.iterations()), trials = double(tried.size());
  state.counters["encodings"] = trials;
  state.counters["quality"] = fitted;
  state.counters["cmd_ms/trial"] = 1000.0 * command / n / trials;
  state.counters["a_ms/trial"] = 1000.0 * floorA / n / trials;
  state.counters["b_entropy_ms/trial"] = 1000.0 * entropy / n / trials;
  state.counters["b_quant_ms/trial"] = 1000.0 * quantise / n / trials;
  // The coefficient form's whole search: the DCT once (a full encoding less
  // its quantisation and entropy coding) and every trial's quantisation and
  // entropy coding.
  state.counters["b_ms"] = 1000.0 * (floorA / n / trials + (trials - 1) * (entropy + quantise) / n / trials);
  state.counters["a_ms"] = 1000.0 * floorA / n;
  state.counters["cmd_B/px"] = commandPeak / pairPixels;
  // With the loaded pair itself, as the save commands' ceiling counts.
  const double eyes = 2.0 * double(GetDibRowBytes(s.w, 24)) * s.h;
  state.counters["cmd_with_pair_B/px"] = (commandPeak + eyes) / pairPixels;
  // The kept unquantised form alone; jpeg_write_coefficients would also need
  // the trial's quantised coefficients whole, as much again.
  state.counters["kept_B/px"] = double(keptBytes) / pairPixels;
  state.counters["target_KB"] = double(maxBytes) / 1000.0;
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"MP", "target"});
  for (int mp : {12, 24})
    for (int target : {0, 1, 2, 3}) b->Args({mp, target});
}
BENCHMARK(BM_WithinSize)
    ->Apply(Cases)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWindowBenchmarks(argc, argv, [] {
    PairRecords& pr = pairRecords();
    ClearImageSlot(pr.slotRecordA);
    ClearImageSlot(pr.slotRecordB);
  });
}
