// The main road at full size, as a user runs it: a photo-like pair from
// make-pair opened with the open command (2072) and saved with the save
// command (2001) side by side, as a red/cyan anaglyph and interlaced by rows,
// or with the MPO save (2108), each through a scripted save dialog that
// measures as the real one does; and an MPO opened as a side-by-side image.
// At 12, 24 and 48 MP per eye. Each iteration also runs the floor: plain
// libjpeg-turbo on the same files with the same parameters, decoding straight
// into the output layout and encoding once. Counters: the floor's time, the
// ratio of the two (also against a floor that decodes its eyes on two
// threads, as the pair load does), the save command's own time and the peak
// memory of each path per pixel of the pair.
//
// Run with e.g. --benchmark_filter=MainRoad/road:0/MP:24 for one case; the
// pairs are made once in $TMPDIR (ImageMagick).
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/jpeg_floor.h"
#include "bench/peak_memory.h"
#include "bench/quiet_ui.h"
#include "bench/save_dialog_work.h"
#include "core/crop_resize.h"
#include "core/packed_dib.h"
#include "core/temp_folder.h"
#include "formats/image_slot.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_writer.h"
#include "formats/mpo_file.h"
#include "formats/slot_loader.h"
#include "platform/process.h"
#include "shell/files/open_commands.h"
#include "shell/state/pair_records.h"
#include "shell/files/save_commands.h"
#include "shell/files/save_dialog_hooks.h"
#include "shell/base/frame_state.h"
#include "shell/base/ui_port.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "stereo/alignment_values.h"
#include "stereo/display_mode.h"
#include "stereo/stereo_output.h"
#include "stereo/stereo_save.h"

namespace {

using namespace lentiva;

constexpr int kQuality = 92;

enum Road : int { kSideBySide = 0, kAnaglyph = 1, kRowInterlace = 2, kMpoSave = 3, kMpoOpen = 4, kPairOpen = 5 };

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

// The pair of a size, made once with the generator beside this file. The
// generator's ImageMagick refuses 48 MP within its resource policy: that pair
// is the 24 MP one scaled up.
std::string PairFolder(int megapixels) {
  const Size s = SizeFor(megapixels);
  const std::string dir = Folder() + std::to_string(megapixels) + "/";
  if (std::filesystem::exists(dir + "right.jpg")) return dir;
  if (megapixels > 24) {
    const std::string from = PairFolder(24);
    std::filesystem::create_directories(dir);
    for (const char* eye : {"left.jpg", "right.jpg"}) {
      DibPtr small = LoadJpegAsDib(from + eye, nullptr, nullptr, 0, NoProgress());
      DibPtr large = small ? ResizeDib(small.get(), s.w, s.h, NoProgress()) : nullptr;
      if (large) SaveDibAsJpeg(dir + eye, large.get(), JpegSaveKind::Colour, kQuality, JpegEncodeParams{}, NoProgress());
    }
  } else {
    platform::RunProgram({LENTIVA_BENCH_DIR "/make-pair", dir, std::to_string(s.w), std::to_string(s.h)});
  }
  return dir;
}

// The MPO of a size, written once by the program itself.
std::string MpoOf(int megapixels) {
  const std::string dir = PairFolder(megapixels);
  if (!std::filesystem::exists(dir + "pair.mpo")) WriteMpoFile(dir + "pair.mpo", dir + "left.jpg", dir + "right.jpg", MpoWriteParams{}, NoProgress(), NoStatusSink(), NoStatusSink());
  return dir + "pair.mpo";
}

using bench::PeakBytes;

// ---- the floor: libjpeg-turbo alone (bench/jpeg_floor.h) ----
//
// The floor decodes its two eyes one after the other; `twoThreads` decodes
// them at the same time, as the project's pair load does.

using bench::Buffer;
using bench::Decoder;
using bench::DecodeBoth;
using bench::ReadAll;
using bench::Uninitialised;
void EncodeToFile(const std::string& path, int w, int h, const uint8_t* a, const uint8_t* b = nullptr) {
  bench::EncodeToFile(path, w, h, kQuality, a, b);
}

void Floor(int road, const std::string& dir, const std::string& out, bool twoThreads) {
  if (road == kMpoOpen) {
    // Both images decoded from the file's bytes into one side-by-side buffer.
    const std::vector<uint8_t> mpo = ReadAll(dir + "pair.mpo");
    size_t second = 2;
    while (second + 3 < mpo.size() && !(mpo[second] == 0xFF && mpo[second + 1] == 0xD9 && mpo[second + 2] == 0)) ++second;
    while (second + 1 < mpo.size() && !(mpo[second] == 0xFF && mpo[second + 1] == 0xD8)) ++second;
    Decoder l("", mpo.data(), mpo.size()), r("", mpo.data() + second, mpo.size() - second);
    const int w = l.w(), h = l.h();
    Buffer sbs = Uninitialised(size_t(w) * 6 * size_t(h));
    DecodeBoth(l, r, sbs.get(), sbs.get(), size_t(w) * 6, w, twoThreads);
    benchmark::DoNotOptimize(sbs.get());
    return;
  }
  const std::string left = dir + "left.jpg", right = dir + "right.jpg";
  if (road == kSideBySide) return bench::SideBySideFloor(left, right, out, kQuality, twoThreads);
  if (road == kAnaglyph) return bench::AnaglyphFloor(left, right, out, kQuality, twoThreads);
  if (road == kMpoSave) return bench::TwoEyeFloor(left, right, out, kQuality, twoThreads);
  Decoder l(left), r(right);
  const int w = l.w(), h = l.h();
  const size_t row = size_t(w) * 3;
  Buffer a = Uninitialised(row * size_t(h)), b = Uninitialised(row * size_t(h));
  DecodeBoth(l, r, a.get(), b.get(), row, 0, twoThreads);
  if (road == kPairOpen) {
    benchmark::DoNotOptimize(a.get());
    return;
  }
  for (int y = 1; y < h; y += 2) std::memcpy(a.get() + row * size_t(y), b.get() + row * size_t(y), row);
  EncodeToFile(out, w, h, a.get());
}

// ---- the program's own road ----

using bench::QuietUi;

// The open command on the pair's two files.
void OpenPair(const std::string& dir) {
  static QuietUi ui;
  static bench::QuietServices services;
  OpenHost host{services};
  host.ui = &ui;
  FrameState& f = frame();
  f.leftFileName = dir + "left.jpg";
  f.rightFileName = dir + "right.jpg";
  f.imageModified = 0;
  OpenCommands(host).Run(2072);
}

// A save command with its dialog scripted: the dialog's session opens on
// what the command hands it (the size text, the thumbnail) and OK chooses `out`.
// The dialog's own time (its size text and thumbnail) is added to *dialogTime.
void RunSaveCommand(int id, const std::string& out, double* dialogTime) {
  static QuietUi ui;
  static bench::QuietServices services;
  SaveHost host{services};
  host.ui = &ui;
  host.runSaveDialog = [&](const SaveDialogRequest& request) {
    const auto opened = std::chrono::steady_clock::now();
    bench::OpenSaveDialogSession(request);
    *dialogTime += std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    return SaveDialogResult{out, 1};
  };
  SaveCommands(std::move(host)).Run(id);
}

// Returns the command's own time: the save's, or the open's for kPairOpen (0 for the MPO); the
// open's time is added to *openTime and the save dialog's to *dialogTime.
double Project(int road, const std::string& dir, const std::string& out, double* openTime, double* dialogTime) {
  if (road == kMpoOpen) {
    DibPtr sbs = OpenMpoAsSideBySide(NoStatusSink(), dir + "pair.mpo", nullptr, NoProgress());
    benchmark::DoNotOptimize(sbs.get());
    return 0;
  }
  using Clock = std::chrono::steady_clock;
  const auto opening = Clock::now();
  OpenPair(dir);
  const auto opened = Clock::now();
  *openTime += std::chrono::duration<double>(opened - opening).count();
  const auto start = road == kPairOpen ? opening : opened;
  if (road == kMpoSave) {
    std::filesystem::remove(out);  // no question about replacing it
    RunSaveCommand(2108, out, dialogTime);
  } else if (road != kPairOpen) {
    shell().displayMode =
        road == kSideBySide ? int(SideBySide) : road == kAnaglyph ? int(ColorAnaglyph) : int(InterlacedRows);
    shell().colorAnaglyphKind = ColorRedCyan;
    saveState().saveFileType = SaveJpeg;
    RunSaveCommand(2001, out, dialogTime);
  }
  const double command = std::chrono::duration<double>(Clock::now() - start).count();
  PairRecords& pr = pairRecords();
  ClearImageSlot(pr.slotRecordA);
  ClearImageSlot(pr.slotRecordB);
  return command;
}

void BM_MainRoad(benchmark::State& state) {
  const int road = int(state.range(0)), megapixels = int(state.range(1));
  if (RunTempFolderName().empty()) SetRunTempFolderName("lva_tmp_bench");
  shell().jpegSampling = 0;
  FrameState& f = frame();
  f.nQuality = kQuality;
  f.nTgtSize = {0, 0};
  f.nSamnail = 0;
  f.showSavedJpeg = 0;
  shell().border.ShowBorder = 0;
  currentAlignment() = AlignmentValues{};
  const std::string dir = PairFolder(megapixels);
  if (road == kMpoOpen) MpoOf(megapixels);
  if (!std::filesystem::exists(dir + "right.jpg") || (road == kMpoOpen && !std::filesystem::exists(dir + "pair.mpo"))) {
    state.SkipWithError("the pair could not be made");
    return;
  }
  const std::string out = Folder() + (road == kMpoSave ? "out.mpo" : "out.jpg");
  using Clock = std::chrono::steady_clock;
  double project = 0, command = 0, open = 0, dialog = 0, floor = 0, floor2 = 0, projectPeak = 0, floorPeak = 0;
  // For a profile of the program's road alone: LENTIVA_ROAD_ONLY=1 leaves the floors out.
  const char* only = std::getenv("LENTIVA_ROAD_ONLY");
  const bool roadOnly = only && *only == '1';
  for (auto _ : state) {
    auto t0 = Clock::now();
    projectPeak = std::max(projectPeak, PeakBytes([&] { command += Project(road, dir, out, &open, &dialog); }));
    auto t1 = Clock::now();
    if (roadOnly) {
      project += std::chrono::duration<double>(t1 - t0).count();
      state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
      continue;
    }
    floorPeak = std::max(floorPeak, PeakBytes([&] { Floor(road, dir, out, false); }));
    auto t2 = Clock::now();
    Floor(road, dir, out, true);
    auto t3 = Clock::now();
    const double p = std::chrono::duration<double>(t1 - t0).count();
    project += p;
    floor += std::chrono::duration<double>(t2 - t1).count();
    floor2 += std::chrono::duration<double>(t3 - t2).count();
    state.SetIterationTime(p);
  }
  const Size s = SizeFor(megapixels);
  const double pairPixels = 2.0 * s.w * s.h;
  state.counters["floor_ms"] = 1000.0 * floor / double(state.iterations());
  state.counters["ratio"] = floor > 0 ? project / floor : 0;
  // Against the floor that decodes its eyes on two threads too.
  state.counters["ratio_2t"] = floor2 > 0 ? project / floor2 : 0;
  state.counters["command_ms"] = 1000.0 * command / double(state.iterations());
  state.counters["open_ms"] = 1000.0 * open / double(state.iterations());
  state.counters["dialog_ms"] = 1000.0 * dialog / double(state.iterations());
  state.counters["B/px"] = projectPeak / pairPixels;
  state.counters["floor_B/px"] = floorPeak / pairPixels;
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"road", "MP"});
  for (int road : {kSideBySide, kAnaglyph, kRowInterlace, kMpoSave, kMpoOpen, kPairOpen})
    for (int mp : {12, 24, 48}) b->Args({road, mp});
}
// Several seconds per case and repetitions, so that the medians hold still.
BENCHMARK(BM_MainRoad)
    ->Apply(Cases)
    ->UseManualTime()
    ->MinTime(3.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
