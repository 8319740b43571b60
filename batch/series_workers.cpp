#include "batch/series_workers.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>

#include "batch/batch_chain.h"
#include "batch/batch_lists.h"
#include "batch/batch_output.h"
#include "batch/batch_runner.h"
#include "batch/batch_start.h"
#include "batch/convert_worker.h"
#include "batch/job_outputs.h"
#include "batch/output_plan.h"
#include "core/crop_resize.h"
#include "core/frames_borders.h"
#include "core/out_of_memory.h"
#include "core/settings.h"
#include "formats/pair_shift.h"
#include "formats/slot_loader.h"
#include "platform/file_door.h"
#include "platform/message_box.h"
#include "platform/safe_file.h"
#include "shell/state/aligner_state.h"
#include "shell/state/codec_params.h"
#include "shell/state/geometry_params.h"
#include "shell/state/run_flags.h"
#include "shell/state/shell_state.h"
#include "shell/state/status_boxes.h"
#include "stereo/auto_alignment.h"

namespace lentiva {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int Milliseconds(Clock::time_point from) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
}

std::string CutAtLastDot(std::string name) {
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

// These wizards have no input-type buttons: the input part stays empty.
std::string SeriesHeaderLine(const BatchOptions& o) {
  const std::string format = OutputFormatName(o);
  return "Input:-> Output:" + format + " [" + OutputFileExtText(o.OutputFileExt) + "]\r\n\r\n";
}

std::string OutputNameOf(const BatchOptions& o, const std::string& name) {
  ConvertEntry e;
  BatchOptions single = o;
  single.OutputFileType = 0;  // one image per name
  SetOutputNames(e, single, CutAtLastDot(name));
  return e.out1;
}


// The program's automatic alignment, kept off the main window's values: the
// worker holds what it found in its own set.
int ProgramAlign(const SeriesAlignRequest& r, AlignmentValues& values) {
  AlignmentValues& program = currentAlignment();
  const AlignmentValues saved = program;
  program = values;
  shell().autoAlignMode = r.autoAlignMode;
  // No series table: nothing of this job reads it.
  const int failed = RunWindowAutoAlignment(nullptr, r.path, r.reference, r.image, BatchDialogDrawing());
  values = program;
  program = saved;
  return failed ? 0 : threadAlignerFit().autoAlignMatchCount;
}

// What the series workers share: the log, the clock, the job's settings.
class SeriesRun {
 public:
  SeriesRun(const BatchJob& job, BatchWorkerContext& context, const SeriesHooks& hooks)
      : job_(job), log_(context.log()), context_(context), hooks_(hooks), settings_(ChainSettingsFor(job.options)) {
    settings_.options.SaveBorders = 0;  // these wizards offer no borders
    names_ = job.files;
    runFlags().multiImageJobRunning = 1;
    // The job's corrections leave the background black from now on.
    settings_.window = CaptureWindowCopies();
    log_.Clear();
    log_.Append(SeriesHeaderLine(job.options));
    start_ = lastSuccess_ = lastLine_ = Clock::now();
  }
  ~SeriesRun() {
    log_.Append(FormatText(LoadResString(2860).c_str(), Milliseconds(start_)));
    runFlags().multiImageJobRunning = 0;
  }

  std::vector<std::string>& names() { return names_; }
  int count() const { return int(names_.size()); }
  std::string Input(int j) const { return job_.processFolder + names_[size_t(j)]; }
  std::string Output(int j) const { return OutputNameOf(job_.options, names_[size_t(j)]); }
  bool Stopped() const { return context_.StopRequested(); }
  BatchLog& log() { return log_; }
  BatchChainSettings& settings() { return settings_; }
  int SinceLastLine() {
    const int ms = Milliseconds(lastLine_);
    lastLine_ = Clock::now();
    return ms;
  }

  void EntryLine(int j) {
    if (j % 100 == 99) log_.Clear();
    log_.Append(BatchEntryLine(j + 1, count(), Input(j)));
  }
  // Entry `entry` reads image `image` (no output lands on a file another entry reads).
  void Reads(int entry, int image) { inputs_.Add(Input(image), entry); }
  // The plan of entry j's output, with the replace question; true to write.
  // An output an earlier entry of this job wrote, or one over a picture
  // another entry reads, is neither asked about nor written.
  bool MayWrite(int j, const std::string& out) {
    plan_ = std::make_unique<EntryPlan>(
        [this](const std::string& target) {
          return context_.MessageBox(LoadResString(2623), target, platform::MB_YESNO | platform::MB_ICONQUESTION) ==
                 platform::IDYES;
        },
        false);
    return plan_->Plan(out, written_, inputs_, j) == EntryPlan::Verdict::Write;
  }
  // The lines of an entry the last MayWrite kept from writing.
  void Skipped(const std::string& out) {
    if (plan_ && plan_->verdict() == EntryPlan::Verdict::Door) {
      SaveFailed(out, plan_->why().Text());
      return;
    }
    log_.Append(plan_ ? plan_->line() : BatchSkippedLine());
  }
  void ReadFailed(const std::string& caption) {
    context_.MessageBox(BatchLoadFailureText(outOfMemory_), caption, platform::MB_OK | platform::MB_ICONWARNING);
    log_.Append(BatchLoadFailureLine(outOfMemory_));
  }
  bool Load(ImageSlot& slot, const std::string& path) {
    ClearImageSlot(slot);
    TakeOutOfMemory();
    LoadImageIntoSlot(path, slot, DecodeOptionsOf(shell(), BatchDialogDrawing()));
    outOfMemory_ = TakeOutOfMemory();
    if (slot.loaded && slot.image) return true;
    ClearImageSlot(slot);
    return false;
  }

  // The reference into the left slot, the image into the right; the
  // message names the file that cannot be read.
  bool LoadPair(BatchPair& p, int reference, int image) {
    p.Reset();
    std::string failed;
    if (!Load(p.leftSlot, Input(reference))) failed = Input(reference);
    else if (!Load(p.rightSlot, Input(image))) failed = Input(image);
    if (failed.empty()) return true;
    p.Reset();
    ReadFailed(failed);
    return false;
  }

  // Up to three attempts, looser each time, unless enough points matched.
  void Align(const std::string& path, const PackedDib* reference, const PackedDib* image, AlignmentValues& a) {
    a.alignSizeL = a.alignSizeR = a.alignRotationL = a.alignRotationR = 0;
    a.alignPerspectiveVL = a.alignPerspectiveVR = a.alignPerspectiveHL = a.alignPerspectiveHR = 0;
    a.alignOffsetX = a.alignOffsetY = 0;
    const AlignmentValues zeros = a;
    ShellState& sh = shell();
    int matches = 0;
    UnwrittenValueFile unwritten;
    threadAlignerFit().unwrittenValueFile.clear();
    for (int mode = 1; mode <= 3; ++mode) {
      a = zeros;
      SeriesAlignRequest r{path, reference, image, mode};
      matches = hooks_.align ? hooks_.align(r, a) : ProgramAlign(r, a);
      KeepUnwrittenValueFile(unwritten);
      sh.autoAlignMode = mode + 1;
      if (matches > 50 || sh.aligner.featureMatcherKind > 0 || sh.autoAlignRecompute == 0) break;
    }
    if (!unwritten.empty()) log_.Append(UnwrittenValueFileLine(unwritten));
    if (sh.autoAlignRecompute == 1) log_.Append(FormatText(LoadResString(2436).c_str(), matches));
  }

  // The right-eye correction of the chain with the batch values, then the
  // save by file type; the lines of the outcome.
  void CorrectAndSave(int j, BatchPair& p) {
    BatchChainSettings& s = settings_;
    s.flags = {1, 1, 1};
    s.options.alignment.batchPersShiftL = s.options.alignment.batchPersShiftR = 0;
    shell().alignCanvasHeight = 0;
    shell().alignReversePerspective = 0;
    // The camera the series' alignment left in the window.
    s.window.camera = CameraModelOf(shell());
    if (hooks_.corrected) hooks_.corrected(j, s.options.alignment);
    p.ResetValidRects();
    ChainOutcome corrected;
    if (!CorrectEyeGeometry(p, s, true, corrected)) {
      for (const std::string& line : corrected.lines) log_.Append(line);
      return;
    }
    Save(j, p);
  }

  void Save(int j, BatchPair& p) {
    const BatchOptions& o = settings_.options;
    const std::string out = Output(j);
    log_.Append(FormatText(LoadResString(2620).c_str(), out.c_str()));
    // Written under a temporary name, landed under the entry's answer.
    platform::PendingFileSet files;
    ImageSaveRequest q;
    q.progress = p.progress;
    q.path = files.Add(out, plan_ ? plan_->Rule(out) : platform::Existing(platform::Existing::IfWrittenHere));
    q.shown = out;
    Boxes boxes(nullptr);
    ShownAndKept said(boxes);
    q.said = &said;
    // A JPEG file of one picture takes the source's Exif; an MPO's eyes are
    // not this worker's.
    const bool jpeg = OutputFormatRow(o.OutputFileExt).writer == FormatCodec::Jpeg;
    if (jpeg && o.nSamnail == 1) q.exifSource = p.rightSlot.path, q.exifUseRight = o.Swap == 1 ? 0 : 1;
    DibPtr image = std::move(p.rightSlot.image);
    ClearImageSlot(p.rightSlot);
    if (q.path.empty() || !image || !SaveBatchImage(std::move(image), o, BorderSingle, q) || !files.Commit()) {
      SaveFailed(out, BatchSaveCause(said.kept, files.Status()));
      return;
    }
    written_.Wrote(out, Input(j));
    log_.Append(FormatText(LoadResString(2859).c_str(), Milliseconds(lastSuccess_)));
    lastSuccess_ = Clock::now();
  }

 private:
  const BatchJob& job_;
  BatchLog& log_;
  BatchWorkerContext& context_;
  bool outOfMemory_ = false;  // the last Load ran out of memory
  // A failed save: the job's box and its line, each with the cause.
  void SaveFailed(const std::string& out, const std::string& cause) {
    context_.MessageBox(BatchSaveFailureText(cause), out, platform::MB_OK | platform::MB_ICONWARNING);
    log_.Append(BatchSaveFailureLine(cause));
  }

  const SeriesHooks& hooks_;
  BatchChainSettings settings_;
  std::vector<std::string> names_;
  Clock::time_point start_, lastSuccess_, lastLine_;
  JobOutputs written_;
  JobInputs inputs_;
  std::unique_ptr<EntryPlan> plan_;  // the current entry's
};

// The job's offsets are kept out of the main window's values, and the last
// image's values become the program's at the end.
class PublishedAlignment {
 public:
  PublishedAlignment() : values(currentAlignment()) {}
  ~PublishedAlignment() {
    AlignmentValues& program = currentAlignment();
    const int x = program.alignOffsetX, y = program.alignOffsetY;
    program = values;
    program.alignOffsetX = x, program.alignOffsetY = y;
  }
  AlignmentValues values;
};

void RunMiddleReference(SeriesRun& run) {
  PublishedAlignment published;
  AlignmentValues& a = published.values;
  BatchAlignmentValues& v = run.settings().options.alignment;
  const BatchOptions& o = run.settings().options;
  const int n = run.count();
  // Size left and right, rotation left and right, vertical perspective left and right.
  int sum[6] = {0, 0, 0, 0, 0, 0};
  BatchPair p;
  p.progress = &BatchDialogDrawing();
  for (const AutoRotateStep& step : AutoRotateSteps(n)) {
    run.Reads(step.image, step.image);
    run.Reads(step.image, step.reference);
  }
  for (const AutoRotateStep& step : AutoRotateSteps(n)) {
    const int j = step.image;
    run.EntryLine(j);
    // A refused output still takes part in the chain; only its write is skipped.
    const bool write = run.MayWrite(j, run.Output(j));
    p.Reset();
    bool loaded;
    if (step.reference == j) {
      std::fill(std::begin(sum), std::end(sum), 0);
      a.alignSizeL = a.alignSizeR = a.alignRotationL = a.alignRotationR = 0;
      a.alignPerspectiveVL = a.alignPerspectiveVR = a.alignPerspectiveHL = a.alignPerspectiveHR = 0;
      a.alignOffsetX = a.alignOffsetY = 0;
      a.alignBarrelL = a.alignBarrelR = o.nBarrel / 10000 == 1 ? o.nBarrel % 10000 - 5000 : 0;
      loaded = run.Load(p.rightSlot, run.Input(j));
      if (!loaded) run.ReadFailed(run.Input(j));
    } else {
      loaded = run.LoadPair(p, step.reference, j);
      if (loaded) {
        run.Align(run.Input(j), p.leftSlot.image.get(), p.rightSlot.image.get(), a);
      }
    }
    if (loaded) {
      sum[0] += a.alignSizeL, sum[1] += a.alignSizeR, sum[2] += a.alignRotationL, sum[3] += a.alignRotationR;
      sum[4] += a.alignPerspectiveVL, sum[5] += a.alignPerspectiveVR;
      v.Size_L = 1000 + sum[0], v.Size_R = 1000 + sum[1];
      v.Rotation_L = sum[2], v.Rotation_R = sum[3];
      v.PerspectiveV_L = sum[4], v.PerspectiveV_R = sum[5];
      v.PerspectiveH_L = a.alignPerspectiveHL, v.PerspectiveH_R = a.alignPerspectiveHR;
      v.Barrel_L = a.alignBarrelL, v.Barrel_R = a.alignBarrelR;
      if (write)
        run.CorrectAndSave(j, p);
      else
        run.Skipped(run.Output(j));
    }
    p.Reset();
    if (run.Stopped()) break;
  }
}

AutoRotateRecord RecordOf(const AlignmentValues& a) {
  return {a.alignSizeL, a.alignSizeR, a.alignRotationL, a.alignRotationR, a.alignPerspectiveVL, a.alignPerspectiveVR,
          a.alignPerspectiveHL, a.alignPerspectiveHR, a.alignOffsetX, a.alignOffsetY};
}

void RunKeepLastAndAverage(SeriesRun& run) {
  PublishedAlignment published;
  AlignmentValues& a = published.values;
  BatchAlignmentValues& v = run.settings().options.alignment;
  const int n = run.count();
  std::vector<AutoRotateRecord> records(size_t(std::max(n, 1)), AutoRotateRecord{});
  BatchPair p;
  p.progress = &BatchDialogDrawing();
  // Pass 1: the chain of neighbours. Nothing is written, so nothing is asked.
  for (int k = 1; k < n; ++k) {
    run.EntryLine(k);
    p.Reset();
    records[size_t(k)] = records[size_t(k - 1)];  // a pair that cannot be read adds nothing
    if (run.LoadPair(p, k - 1, k)) {
      run.Align(run.Input(k), p.leftSlot.image.get(), p.rightSlot.image.get(), a);
      const AutoRotateRecord found = RecordOf(a);
      for (size_t i = 0; i < found.size(); ++i) records[size_t(k)][i] += found[i];
      run.log().Append(FormatText(" (%d mS)\r\n", run.SinceLastLine()));
    }
    p.Reset();
    if (run.Stopped()) return;
  }
  // Pass 2: each image corrected by its record less its share of the drift,
  // read by its own entry alone.
  for (int k = 0; k < n; ++k) run.Reads(k, k);
  for (int k = 0; k < n; ++k) {
    run.EntryLine(k);
    if (run.MayWrite(k, run.Output(k))) {
      p.Reset();
      // Only the image itself is needed now: an unreadable neighbour does not stop it.
      if (run.Load(p.rightSlot, run.Input(k))) {
        const AutoRotateRecord c = SpreadDrift(records, k);
        v.Size_L = 1000 + c[0], v.Size_R = 1000 + c[1];
        v.Rotation_L = c[2], v.Rotation_R = c[3];
        v.PerspectiveV_L = c[4], v.PerspectiveV_R = c[5];
        v.PerspectiveH_L = c[6], v.PerspectiveH_R = c[7];
        v.Position_H = c[8], v.Position_V = c[9];
        v.Barrel_L = a.alignBarrelL, v.Barrel_R = a.alignBarrelR;
        run.CorrectAndSave(k, p);
      } else {
        run.ReadFailed(run.Input(k));
      }
    } else {
      run.Skipped(run.Output(k));
    }
    p.Reset();
    if (run.Stopped()) break;
  }
}

}  // namespace

std::vector<AutoRotateStep> AutoRotateSteps(int n) {
  std::vector<AutoRotateStep> steps;
  const int h = n / 2;
  for (int k = 0; k < n; ++k) {
    if (k < h) steps.push_back({h - k - 1, h - k});
    else if (k == h) steps.push_back({h, h});
    else steps.push_back({k, k - 1});
  }
  return steps;
}

AutoRotateRecord SpreadDrift(const std::vector<AutoRotateRecord>& records, int k) {
  AutoRotateRecord out{};
  if (k < 0 || size_t(k) >= records.size()) return out;
  out = records[size_t(k)];
  const int64_t span = int64_t(records.size()) - 1;
  if (span < 1) return out;
  const AutoRotateRecord& last = records.back();
  for (size_t i = 0; i < out.size(); ++i) out[i] -= int(int64_t(last[i]) * k / span);
  return out;
}

void RunAutoRotateWorker(const BatchJob& job, BatchWorkerContext& context, const SeriesHooks& hooks) {
  ShellState& sh = shell();
  const int recompute = sh.autoAlignRecompute;
  sh.autoAlignRecompute = 1;  // report files of earlier runs are not used
  {
    SeriesRun run(job, context, hooks);
    SortNamesNoCase(run.names());
    if (job.options.autoRotateKeepLast == 1)
      RunKeepLastAndAverage(run);
    else
      RunMiddleReference(run);
  }
  sh.autoAlignRecompute = recompute;
}

SeriesShift AdjustShiftOf(const std::vector<std::array<int, 2>>& points, int u) {
  SeriesShift s;
  if (u < 0 || size_t(u) >= points.size()) return s;
  const auto& p0 = points.front();
  const auto& pu = points[size_t(u)];
  if (pu[0] >= 1 && p0[0] >= 1) s.dx = pu[0] - p0[0];
  if (pu[1] >= 1 && p0[1] >= 1) s.dy = p0[1] - pu[1];
  return s;
}

void RunAdjustXYCropWorker(const BatchJob& job, BatchWorkerContext& context) {
  SeriesHooks none;
  SeriesRun run(job, context, none);
  const std::array<int, 4>& crop = job.adjustCrop;
  const bool cropping = int64_t(crop[2]) - crop[0] > 10 && int64_t(crop[3]) - crop[1] > 10;
  BatchPair p;
  p.progress = &BatchDialogDrawing();
  for (int u = 0; u < run.count(); ++u) run.Reads(u, u);
  for (int u = 0; u < run.count(); ++u) {
    run.EntryLine(u);
    p.Reset();
    if (!run.MayWrite(u, run.Output(u))) {
      run.Skipped(run.Output(u));
    } else if (!run.Load(p.rightSlot, run.Input(u))) {
      run.ReadFailed(run.Input(u));
    } else {
      const SeriesShift shift = AdjustShiftOf(job.adjustPoints, u);
      if (shift.dx != 0 || shift.dy != 0)
        ReplaceIfMade(p.rightSlot, ShiftDib(Boxes(nullptr), p.rightSlot.image.get(), shift.dx, shift.dy));
      if (cropping)
        ReplaceIfMade(p.rightSlot, CropDib(Boxes(nullptr), p.rightSlot.image.get(), crop[0], crop[1], crop[2], crop[3]));
      run.Save(u, p);
    }
    p.Reset();
    if (run.Stopped()) break;
  }
}

}  // namespace lentiva
