/*
 * Picks the worker function for a job kind, runs it on a thread and words the log lines and boxes
 * a job shows. BatchRunner moves the job into the thread, which builds a context over the log and
 * the stop flag, calls the worker, lowers the running flag and then tells the log that the job has
 * ended. Stopping is cooperative: raising the flag ends nothing until the worker reads it.
 */
#include "batch/batch_runner.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>

#include "batch/align_series_worker.h"
#include "batch/batch_start.h"
#include "batch/convert_worker.h"
#include "batch/series_workers.h"
#include "core/progress.h"
#include "core/settings.h"
#include "formats/slot_loader.h"
#include "platform/message_box.h"
#include "platform/progress_sink.h"
#include "shell/state/codec_params.h"
#include "shell/state/shell_state.h"

namespace lentiva {
namespace {

// A function-local static is built on first use, so a worker can be installed while other files'
// static objects are still being set up.
std::mutex& WorkersMutex() {
  static std::mutex m;
  return m;
}
std::map<int, BatchWorker>& Workers() {
  static std::map<int, BatchWorker> workers;
  return workers;
}

}  // namespace

// An installed worker wins over the built-in choice; an installed empty function counts as none.
// The worker is returned as a copy, so a later install doesn't change a job that already holds its
// own.
BatchWorker BatchWorkerFor(MultiJobMode job) {
  std::lock_guard lock(WorkersMutex());
  auto it = Workers().find(int(job));
  if (it != Workers().end() && it->second) return it->second;
  switch (job) {
    case MultiJobMode::Convert:
    case MultiJobMode::SecondProcess:
      return [](const BatchJob& j, BatchWorkerContext& c) { RunConvertWorker(j, c); };
    case MultiJobMode::ConvertFromList:
      return [](const BatchJob& j, BatchWorkerContext& c) { RunListConvertWorker(j, c); };
    case MultiJobMode::AlignToFirst:
      return RunAlignToFirstWorker;
    case MultiJobMode::OtherJobs:
      return [](const BatchJob& j, BatchWorkerContext& c) { RunOtherJobsWorker(j, c); };
    case MultiJobMode::AutoRotate:
      return [](const BatchJob& j, BatchWorkerContext& c) { RunAutoRotateWorker(j, c); };
    case MultiJobMode::AdjustXYCrop:
      return [](const BatchJob& j, BatchWorkerContext& c) { RunAdjustXYCropWorker(j, c); };
    default:
      return RunStandInWorker;
  }
}

void InstallBatchWorker(MultiJobMode job, BatchWorker worker) {
  std::lock_guard lock(WorkersMutex());
  Workers()[int(job)] = std::move(worker);
}

std::atomic<platform::WindowRef>& ProgressWindow() {
  static std::atomic<platform::WindowRef> window{nullptr};
  return window;
}

platform::WindowRef BatchProgressWindow() { return ProgressWindow().load(); }

void SetBatchProgressWindow(platform::WindowRef window) { ProgressWindow() = window; }

void BatchDialogProgress::Progress(int percent, ProgressPhase phase) {
  platform::ProgressSink* sink = platform::GetProgressSink();
  if (!sink) return;
  // The loaded text is itself the printf format, so it may ask for one int and nothing else. A
  // caption longer than 511 bytes is cut.
  const int text = phase == ProgressPhase::Writing ? 2590 : phase == ProgressPhase::Reducing ? 2834 : 2589;
  char caption[512];
  std::snprintf(caption, sizeof caption, LoadResString(text).c_str(), percent);
  sink->DialogProgress(BatchProgressWindow(), caption, percent);
}

ProgressStop& BatchDialogDrawing() {
  // Static because the drawing object keeps a reference to the flag, which has to live as long as
  // it does.
  static const std::atomic<bool> never{false};
  static BatchDialogProgress drawing(never);
  return drawing;
}

int BatchWorkerContext::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  const int answer = platform::MessageBox(log_.Owner(), text, caption, flags);
  log_.BringToFront();
  return answer;
}

std::string BatchEntryLine(int index, int count, const std::string& path) {
  // No line end: the file's next text ("->Sortie(...)", a result) follows on the same line.
  return FormatText(LoadResString(2644).c_str(), index, count, path.c_str());
}

std::string BatchReadErrorLine() { return "\r\n" + LoadResString(2619); }
std::string BatchSkippedLine() { return "\r\n" + LoadResString(2624); }

std::string BatchLoadFailureText(bool outOfMemory) {
  return outOfMemory ? "Mémoire insuffisante : ce fichier est ignoré (non traité)." : LoadResString(2618);
}
std::string BatchLoadFailureLine(bool outOfMemory) {
  return outOfMemory ? "\r\nRésultat : Mémoire insuffisante.\r\n\r\n" : BatchReadErrorLine();
}

// The first 2509 or 2503 message that has a text gives the cause; those without one are passed
// over.
std::string BatchSaveCause(const std::vector<StatusMessage>& said, const platform::FileStatus& why) {
  if (!why.ok()) return why.Text();
  // The writers' failures: "cannot save" (or "cannot open") with the cause beside it.
  for (const StatusMessage& m : said)
    if ((m.textId == 2509 || m.textId == 2503) && !m.text.empty()) return m.text;
  return {};
}

std::string BatchSaveFailureText(const std::string& cause) {
  return cause.empty() ? LoadResString(2625) : LoadResString(2625) + "\n" + cause;
}

std::string BatchSaveFailureLine(const std::string& cause) {
  return cause.empty() ? LoadResString(2626) : LoadResString(2626) + "\r\n" + cause + "\r\n";
}

void RunStandInWorker(const BatchJob& job, BatchWorkerContext& context) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  BatchLog& log = context.log();
  log.Clear();
  log.Append(OutputTypeText(job.options.OutputFileType) + " [" + OutputFileExtText(job.options.OutputFileExt) +
             "]\r\n\r\n");
  const int count = int(job.files.size());
  // The numbering follows the whole list, not this range: with first = 50 of 200 files the first
  // line reads 51 of 200.
  for (int i = job.first; i < job.last && i < count; ++i) {
    if (i % 100 == 99) log.Clear();
    const std::string path = job.processFolder + job.files[size_t(i)];
    log.Append(BatchEntryLine(i + 1, count, path));
    ImageSourceType type = ImageSourceType::None;
    DibPtr image = DecodeImageFile(path, type, DecodeOptionsOf(shell(), BatchDialogDrawing()));
    log.Append(image ? BatchSkippedLine() : BatchReadErrorLine());
    // Read after the file, so one file is handled even when the stop was already asked for, and
    // the total time is still written.
    if (context.StopRequested()) break;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  log.Append(FormatText(LoadResString(2860).c_str(), int(ms)));
}

// Joins here because the thread uses both flags through this object: they are declared after
// thread_ and so destroyed before its own destructor could join.
BatchRunner::~BatchRunner() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

bool BatchRunner::Start(BatchJob job, BatchWorker worker, BatchLog& log) {
  if (running_) return false;
  // The last job's thread may still be inside Finished although running_ is already down, so it is
  // waited for before the flags are set again.
  if (thread_.joinable()) thread_.join();
  stop_ = false;
  // Raised before the thread exists, so that Running() is true as soon as Start returns.
  running_ = true;
  // The job and the worker move into the thread, but the log is held by reference and must outlive
  // it.
  thread_ = std::jthread([this, job = std::move(job), worker = std::move(worker), &log] {
    {
      BatchWorkerContext context(log, stop_);
      worker(job, context);
    }
    // Lowered before Finished, so that a log reacting to the end finds the runner no longer
    // running.
    running_ = false;
    log.Finished();
  });
  return true;
}

void BatchRunner::StopAndWait(const std::function<void()>& pump) {
  stop_ = true;
  while (running_) {
    if (pump) pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (thread_.joinable()) thread_.join();
}

// Raises no stop request: a running job goes to its own end. Without a pump the join simply
// blocks; the flag is cleared only after it, so a stop already asked for still reaches the worker.
void BatchRunner::Reset(const std::function<void()>& pump) {
  while (running_ && pump) {
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (thread_.joinable()) thread_.join();
  stop_ = false;
}

}  // namespace lentiva
