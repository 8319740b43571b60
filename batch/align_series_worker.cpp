#include "batch/align_series_worker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <strings.h>

#include "batch/batch_chain.h"
#include "batch/batch_lists.h"
#include "batch/batch_output.h"
#include "batch/batch_runner.h"
#include "batch/job_outputs.h"
#include "batch/output_plan.h"
#include "core/save_failure.h"
#include "core/bmp_file.h"
#include "core/crop_resize.h"
#include "core/out_of_memory.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "formats/das_file.h"
#include "formats/format_registry.h"
#include "formats/pair_shift.h"
#include "formats/slot_loader.h"
#include "formats/temp_files.h"
#include "platform/file_door.h"
#include "platform/message_box.h"
#include "platform/safe_file.h"
#include "shell/state/codec_params.h"
#include "shell/state/geometry_params.h"
#include "shell/state/run_flags.h"
#include "shell/state/shell_state.h"
#include "shell/state/status_boxes.h"
#include "shell/state/window_alignment.h"
#include "stereo/alignment_values.h"

namespace lentiva {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int Milliseconds(Clock::time_point from) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
}

}  // namespace

std::string SeriesOutputName(const BatchOptions& o, const std::string& name) {
  std::string base = o.FilePrefix + name;
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  base = JoinPath(o.OutputFolder, base);
  const FormatRow* row = FormatOfBatchNumber(o.OutputFileExt);
  return row && row->stereo != StereoContainer::TwoPictures ? base + WrittenExtension(*row) : base;
}

SeriesPlacement PlaceSeries(std::vector<double>& table, int P, int W, int N, int firstWidth, int firstHeight,
                            const std::vector<char>& usable) {
  SeriesPlacement s;
  s.x.assign(size_t(std::max(N, 0)), 0);
  s.y.assign(size_t(std::max(N, 0)), 0);
  s.common = {0, 0, firstWidth, firstHeight};
  if (N < 1 || P < 0 || W < 2 * N + 4 || table.size() < size_t(P + 4) * size_t(W)) return s;
  auto at = [&](int row, int col) -> double& { return table[size_t(row) * size_t(W) + size_t(col)]; };
  // Each image's mean distance from the first over the points found in all of them.
  for (int j = 0; j < N; ++j) {
    int count = 0;
    double sum = 0;
    for (int r = 0; r < P; ++r)
      if (at(r, 0) == N - 2) ++count, sum += at(r, 3 + 2 * j) - at(r, 3);
    at(P + 3, 3 + 2 * j) = count;
    at(P + 3, 4 + 2 * j) = count > 0 ? std::trunc(sum / count) : 0;
  }
  s.tracked = int(at(P + 3, 3 + 2 * (N - 1)));
  // The last image's own pair fixes the slope; the others follow in proportion.
  if (N > 1 && s.tracked > 0) {
    const int H = int(at(P, 3 + 2 * (N - 1))), M = int(at(P + 3, 4 + 2 * (N - 1)));
    const int e = (H - M) / (N - 1);
    for (int j = 0; j < N; ++j) at(P + 3, 4 + 2 * j) = int(at(P + 3, 4 + 2 * j)) + e * j;
  }
  for (int j = 0; j < N; ++j) {
    s.x[size_t(j)] = int(at(P + 3, 4 + 2 * j));
    s.y[size_t(j)] = int(at(P, 4 + 2 * j));
  }
  WarpRect& c = s.common;
  for (int j = 1; j < N; ++j) {
    if (j >= int(usable.size()) || !usable[size_t(j)]) continue;
    const int xj = s.x[size_t(j)], yj = s.y[size_t(j)];
    c.left = std::max(c.left, int(at(P + 1, 3 + 2 * j)) - xj);
    c.right = std::min(c.right, int(at(P + 1, 4 + 2 * j)) - xj);
    c.top = std::max(c.top, int(at(P + 2, 3 + 2 * j)) + yj);
    c.bottom = std::min(c.bottom, int(at(P + 2, 4 + 2 * j)) + yj);
  }
  return s;
}

void RunAlignToFirstWorker(const BatchJob& job, BatchWorkerContext& context) {
  BatchLog& log = context.log();
  auto ask = [&](const std::string& text, const std::string& caption) {
    return context.MessageBox(text, caption, platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
  };
  auto warnText = [&](const std::string& text, const std::string& caption) {
    context.MessageBox(text, caption, platform::MB_OK | platform::MB_ICONWARNING);
  };
  BatchChainSettings s = ChainSettingsFor(job.options);
  s.batchUseCosima = 0;
  BatchOptions& o = s.options;
  std::vector<std::string> names = job.files;
  SortNamesNoCase(names);
  const int N = int(names.size());

  ShellState& sh = shell();
  AlignmentValues& program = currentAlignment();
  // The main window's alignment is the user's: the series' values do not outlive the job.
  const AlignmentValues savedAlignment = program;
  const int savedRecompute = sh.autoAlignRecompute, savedMode = sh.autoAlignMode;
  program.alignOffsetX = program.alignOffsetY = 0;
  runFlags().multiImageJobRunning = 1;
  // The job's corrections leave the background black from now on.
  s.window = CaptureWindowCopies();
  log.Clear();
  sh.autoAlignRecompute = 1;
  s.autoAlignRecompute = 1;
  const auto start = Clock::now();
  auto lastSuccess = start;
  runFlags().seriesRowCount = N;
  ControlPointFitState& fit = threadAlignerFit();
  fit.seriesPointTable.clear();
  fit.seriesRowCount = fit.seriesRowWidth = 0;

  const bool aligning = o.AutoAlignment == 1;
  const std::string first = N > 0 ? job.processFolder + names[0] : std::string();
  // Images refused or kept in pass 1 are not written in pass 2.
  std::vector<char> usable(size_t(N), 0);
  int firstWidth = 0, firstHeight = 0;
  BatchPair p;
  p.progress = &BatchDialogDrawing();
  auto loadPair = [&](const std::string& right) {
    p.Reset();
    TakeOutOfMemory();
    LoadImageIntoSlot(first, p.leftSlot, DecodeOptionsOf(shell(), *p.progress));
    LoadImageIntoSlot(right, p.rightSlot, DecodeOptionsOf(shell(), *p.progress));
    const bool outOfMemory = TakeOutOfMemory();
    if (p.leftSlot.loaded && p.rightSlot.loaded && p.leftSlot.image && p.rightSlot.image) return true;
    p.Reset();
    warnText(BatchLoadFailureText(outOfMemory), first);
    log.Append(BatchLoadFailureLine(outOfMemory));
    return false;
  };
  auto success = [&] {
    log.Append(FormatText(LoadResString(2859).c_str(), Milliseconds(lastSuccess)));
    lastSuccess = Clock::now();
  };

  // Outputs an earlier entry of this job will write (planned in pass 1)
  // and wrote (pass 2): no later entry is asked about them or lands on them.
  JobOutputs planned, written;
  // Every image is read with the first: no output lands on another's picture.
  JobInputs inputs;
  for (int i = 0; i < N; ++i) {
    inputs.Add(first, i);
    inputs.Add(job.processFolder + names[size_t(i)], i);
  }
  // Each image's plan from pass 1: pass 2 replaces only the file its answer was about.
  std::vector<std::unique_ptr<EntryPlan>> plans(size_t(std::max(N, 0)));
  bool stopped = false;
  for (int i = 0; i < N && !stopped; ++i) {
    const std::string right = job.processFolder + names[size_t(i)];
    const std::string out = SeriesOutputName(o, names[size_t(i)]);
    if (i % 100 == 99) log.Clear();
    log.Append(BatchEntryLine(i + 1, N, right));
    stopped = true;  // until the image's last line
    auto plan = std::make_unique<EntryPlan>([&](const std::string& target) { return ask(LoadResString(2623), target); }, false);
    const EntryPlan::Verdict verdict = plan->Plan(out, planned, inputs, i);
    if (verdict == EntryPlan::Verdict::Door) {
      warnText(BatchSaveFailureText(plan->why().Text()), out);
      log.Append(BatchSaveFailureLine(plan->why().Text()));
    } else if (verdict != EntryPlan::Verdict::Write) {
      log.Append(plan->line());
    } else if (loadPair(right)) {
      plans[size_t(i)] = std::move(plan);
      usable[size_t(i)] = 1;
      planned.Wrote(out, right);
      OrientEyes(p, o.InputOrientation_L, o.InputOrientation_R);
      // The common rectangle is one of the turned images, as the positions and edges are.
      firstWidth = GetDibWidth(p.leftSlot.image.get());
      firstHeight = GetDibHeight(p.leftSlot.image.get());
      if (aligning) {
        sh.autoAlignMode = 1;
        program.alignSizeL = program.alignSizeR = program.alignRotationL = program.alignRotationR = 0;
        program.alignPerspectiveHL = program.alignPerspectiveHR = program.alignOffsetX = program.alignOffsetY = 0;
        if (i == 0) {
          program.alignBarrelL = program.alignBarrelR = sh.aligner.nBarrel / 10000 == 1 ? sh.aligner.nBarrel % 10000 - 5000 : 0;
        } else {
          UnwrittenValueFile unwritten;
          fit.unwrittenValueFile.clear();
          for (int attempt = 0; attempt < 3; ++attempt) {
            RunBatchAutoAlignment(right, p.leftSlot.image.get(), p.rightSlot.image.get(), i + 1);
            KeepUnwrittenValueFile(unwritten);
            ++sh.autoAlignMode;
            if (fit.autoAlignMatchCount > 50 || sh.aligner.featureMatcherKind > 0) break;
          }
          if (!unwritten.empty()) log.Append(UnwrittenValueFileLine(unwritten));
          log.Append(FormatText(LoadResString(2436).c_str(), fit.autoAlignMatchCount));
        }
        TakeAlignmentValues(s, program, false);
        // The aligner of the next image reads the window's camera.
        sh.alignCanvasHeight = sh.alignReversePerspective = 0;
        s.window.camera = CameraModelOf(sh);
        if (strcasecmp(GetFileExtension(p.leftSlot.path).c_str(), "das") == 0)
          if (const Status written = WriteDasAlignment(p.leftSlot.path, -program.alignOffsetX, program.alignOffsetY);
              !written)
            log.Append("\r\n" + FailureText(written) + "\r\n");
      }
      ChainOutcome corrected;
      if (!CorrectEyeGeometry(p, s, true, corrected)) {
        // Not written in pass 2 either.
        usable[size_t(i)] = 0;
        for (const std::string& line : corrected.lines) log.Append(line);
        p.Reset();
        stopped = context.StopRequested();
        continue;
      }
      const int P = fit.seriesRowCount, W = fit.seriesRowWidth;
      if (aligning && i >= 1 && !fit.seriesPointTable.empty() && 4 + 2 * i < W &&
          fit.seriesPointTable.size() >= size_t(P + 3) * size_t(W)) {
        double* rows = fit.seriesPointTable.data() + size_t(P + 1) * size_t(W);
        const WarpRect& v = p.validRight;
        rows[3 + 2 * i] = std::max(0, v.left);
        rows[4 + 2 * i] = std::min(v.right, int(GetDibWidth(p.leftSlot.image.get())));
        rows[W + 3 + 2 * i] = std::max(0, v.top);
        rows[W + 4 + 2 * i] = v.bottom;
      }
      log.Append(FormatText(LoadResString(2620).c_str(), out.c_str()));
      // Written only to learn that it can be; the final file is pass 2's.
      DibPtr half = ComposeBatchOutput(p, o, 1);
      const std::string scratch = UniqueTempFilePath("SERIES.BMP");
      const Status saved = half && !scratch.empty() ? SaveDibAsBmp(scratch, half.get(), *p.progress) : Status::Failed();
      ShowStatus(nullptr, saved);
      const bool written = saved.ok();
      RemoveTempFile(scratch);
      if (written) {
        success();
      } else {
        const std::string cause = BatchSaveCause(saved.messages(), platform::FileStatus::Ok());
        warnText(BatchSaveFailureText(cause), out);
        log.Append(BatchSaveFailureLine(cause));
      }
      p.Reset();
    }
    stopped = context.StopRequested();
  }

  int tracked = 0;
  if (!stopped) {
    const bool haveTable = aligning && !fit.seriesPointTable.empty();
    SeriesPlacement place;
    if (haveTable) {
      place = PlaceSeries(fit.seriesPointTable, fit.seriesRowCount, fit.seriesRowWidth, N, firstWidth, firstHeight,
                          usable);
    } else {
      place.x.assign(size_t(N), 0);
      place.y.assign(size_t(N), 0);
    }
    tracked = place.tracked;
    const WarpRect c = place.common;
    const std::string tableFile = N > 0 ? SeriesOutputName(o, names[0]) + ".csv" : std::string();
    for (int step = 1; step <= N; ++step) {
      const int k = step % N;  // the first image last
      const std::string right = job.processFolder + names[size_t(k)];
      const std::string out = SeriesOutputName(o, names[size_t(k)]);
      const int shown = k == 0 ? N : k;
      if (shown % 100 == 0) log.Clear();
      log.Append(BatchEntryLine(shown, N, right));
      if (!usable[size_t(k)]) {
        log.Append(BatchSkippedLine());
      } else if (loadPair(right)) {
        // Turned as in pass 1, whose positions and rectangle are those of the turned images.
        OrientEyes(p, o.InputOrientation_L, o.InputOrientation_R);
        BatchOptions eo = o;
        if (aligning) {
          const int xk = place.x[size_t(k)], yk = place.y[size_t(k)];
          eo.alignment.Position_H = xk, eo.alignment.Position_V = yk;
          ShiftRightImageIntoLeftFrame(Boxes(nullptr), p.pair, xk, yk);
          // Without a table there is no rectangle to cut to.
          if (eo.nAutoCrop == 1 && haveTable && c.right > c.left && c.bottom > c.top)
            for (ImageSlot* slot : {&p.leftSlot, &p.rightSlot})
              ReplaceIfMade(*slot, CropDib(Boxes(nullptr), slot->image.get(), c.left, c.top, c.right, c.bottom));
          if (k == 0 && haveTable) {
            if (const platform::FileStatus table = WriteSeriesPointTable(fit, tableFile, N); !table)
              log.Append("\r\n" + table.Text() + "\r\n");
            fit.seriesPointTable.clear();
          }
        }
        ChainOutcome chain;
        CropEyes(p, eo);
        MatchEyeColors(p, eo.AutoColorAdjustment);
        const bool resized = ResizeEyes(p, eo, chain);
        LimitForMpo(p, eo);
        ApplyGamma(p, eo);
        SharpenEyes(p, eo);
        AddTextToEyes(p, eo);
        const bool decorated = resized && AddLogoToEyes(p, eo, chain);
        for (const std::string& line : chain.lines) log.Append(line);
        // Swap turns the depth of text and logo only: the image written is image k.
        if (const std::string* earlier = decorated ? written.WrittenFor(out) : nullptr) {
          log.Append(EarlierOutputLine(out, *earlier));
        } else if (decorated) {
          log.Append(FormatText(LoadResString(2620).c_str(), out.c_str()));
          platform::PendingFileSet files;
          ImageSaveRequest q;
          q.progress = p.progress;
          // The yes of pass 1 lets this write replace that very file; a file
          // put there since, or at a name that was free, is kept.
          q.path = files.Add(out, plans[size_t(k)] ? plans[size_t(k)]->Rule(out)
                                                   : platform::Existing(platform::Existing::IfWrittenHere));
          q.shown = out;
          Boxes boxes(nullptr);
          ShownAndKept said(boxes);
          q.said = &said;
          if (eo.nSamnail == 1) q.exifSource = p.rightSlot.path, q.exifUseRight = eo.Swap == 1 ? 0 : 1;
          DibPtr image = ComposeBatchOutput(p, eo, 1);
          const int border = BorderKindOfMode(ComposedModeOfOutputType(eo.OutputFileType), eo.OutputFileType == 1);
          if (!q.path.empty() && image && SaveBatchImage(std::move(image), eo, border, q) && files.Commit()) {
            written.Wrote(out, right);
            success();
          } else {
            const std::string cause = BatchSaveCause(said.kept, files.Status());
            warnText(BatchSaveFailureText(cause), out);
            log.Append(BatchSaveFailureLine(cause));
          }
        }
        p.Reset();
      }
      if (context.StopRequested()) break;
    }
  }
  log.Append(FormatText(tracked > 0 ? "Result : Successful(%d points)\r\n" : "Result : NG ! (%d points)\r\n",
                        tracked));
  log.Append(FormatText(LoadResString(2860).c_str(), Milliseconds(start)));
  fit.seriesPointTable.clear();
  program = savedAlignment;
  sh.autoAlignRecompute = savedRecompute;
  sh.autoAlignMode = savedMode;
  runFlags().multiImageJobRunning = 0;
}

}  // namespace lentiva
