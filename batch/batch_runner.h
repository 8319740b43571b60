// One batch job on its worker thread: the job handed over by value, the log
// the worker writes to, the stop request, and the end signal. The wizard
// starts a job, the progress log's buttons stop it or wait for it.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_options.h"
#include "core/progress.h"
#include "core/status.h"
#include "platform/file_door.h"
#include "platform/window_ref.h"

namespace lentiva {

// What a worker gets: the list and its companions, and the options.
struct BatchJob {
  MultiJobMode job = MultiJobMode::Convert;
  std::vector<std::string> files;  // names without folder (nProcess = size)
  std::string processFolder;       // with a trailing "/", or the list's path (nIAll 2)
  int nIAll = 0;                   // 0 selection, 1 whole folder, 2 list
  int wholeFolder = 0;
  std::vector<int> rightPairIndex;  // empty unless right images come from RightImageFolder
  int first = 0, last = 0;          // the entries this process works on
  int multiLotHalf = 0;
  BatchOptions options;
  // The X/Y adjustment job: the point marked in each entry (-1 = none) and the crop.
  std::vector<std::array<int, 2>> adjustPoints;
  std::array<int, 4> adjustCrop{-1, -1, -1, -1};
};

// The progress log as the worker sees it. Called from the worker thread;
// implementations keep the calls in order.
class BatchLog {
 public:
  virtual ~BatchLog() = default;
  virtual void Clear() = 0;
  virtual void Append(const std::string& text) = 0;
  // The job has ended (the runner calls it once, after the worker returned).
  virtual void Finished() = 0;
  // The window that owns the job's message boxes (null: none), and bringing
  // it back on top once a box has closed.
  virtual platform::WindowRef Owner() const { return nullptr; }
  virtual void BringToFront() {}
};

// The batch progress dialog the job's progress is drawn on; null while none is
// open. Set by the dialog, read by the job's thread.
platform::WindowRef BatchProgressWindow();
void SetBatchProgressWindow(platform::WindowRef window);

// The job's progress in the batch progress dialog ("reading", "writing" or
// "reducing" with the percentage), stopped by the job's stop request. For
// work on the job's own thread.
class BatchDialogProgress : public ProgressStop {
 public:
  explicit BatchDialogProgress(const std::atomic<bool>& stop) : stop_(stop) {}
  void Progress(int percent, ProgressPhase phase = ProgressPhase::Reading) override;
  bool StopRequested() override { return stop_.load(); }

 private:
  const std::atomic<bool>& stop_;
};

// Drawn on the batch progress dialog as BatchDialogProgress, and never stops:
// for the reads and writes of the job's own thread, which go to their end.
ProgressStop& BatchDialogDrawing();

// Shows nothing; stops when its flag is up. For the compute threads, whose
// progress is never drawn.
class StopOnly : public ProgressStop {
 public:
  explicit StopOnly(const std::atomic<bool>& stop) : stop_(stop) {}
  void Progress(int, ProgressPhase = ProgressPhase::Reading) override {}
  bool StopRequested() override { return stop_.load(); }

 private:
  const std::atomic<bool>& stop_;
};

class BatchWorkerContext {
 public:
  BatchWorkerContext(BatchLog& log, const std::atomic<bool>& stop) : log_(log), stop_(stop), progress_(stop) {}
  BatchLog& log() { return log_; }
  // Read between files: the job ends after the file under way.
  bool StopRequested() const { return stop_.load(); }
  // A message box of the job: owned by the progress window, which is brought
  // back on top when the box closes, so that the end of the job stays in view.
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags);
  // The progress of work on the job's thread.
  BatchDialogProgress& progress() { return progress_; }
  // The entries computed again in their turn, having been computed ahead
  // from another state than the one the entries before them left.
  void CountRecomputedEntry() { ++recomputed_; }
  int recomputedEntries() const { return recomputed_; }

 private:
  BatchLog& log_;
  const std::atomic<bool>& stop_;
  BatchDialogProgress progress_;
  int recomputed_ = 0;
};

using BatchWorker = std::function<void(const BatchJob&, BatchWorkerContext&)>;

// The worker of a job kind; the stand-in until a real one is installed.
BatchWorker BatchWorkerFor(MultiJobMode job);
void InstallBatchWorker(MultiJobMode job, BatchWorker worker);

// The stand-in worker: the log lines of every file (clearing before each
// hundredth), each file read and reported as not processed, the stop request
// read after each file, the total time at the end.
void RunStandInWorker(const BatchJob& job, BatchWorkerContext& context);
// The line of a file's first entry, "n/count Entrée(path)" in quotes.
std::string BatchEntryLine(int index, int count, const std::string& path);
// The results that follow a file's entry line directly (a file that cannot be
// read, a file not processed): each ends that line first, so that it stands on
// its own line.
std::string BatchReadErrorLine();
std::string BatchSkippedLine();
// An entry that did not load: the box's text and the log line. Memory that ran
// out while reading (TakeOutOfMemory) says so; anything else is a file of
// another type (2618) that could not be read (2619).
std::string BatchLoadFailureText(bool outOfMemory);
std::string BatchLoadFailureLine(bool outOfMemory);
// A failed save's cause: the door's reason when it refused the landing, else
// what the writer said of its failure ("" when neither said one).
std::string BatchSaveCause(const std::vector<StatusMessage>& said, const platform::FileStatus& why);
// The box of a failed save (2625), its cause on the next line.
std::string BatchSaveFailureText(const std::string& cause);
// The job's line of a failed save (2626), its cause on the line after it.
std::string BatchSaveFailureLine(const std::string& cause);

// Shows each message as `shown` does and keeps it, for the save's cause.
class ShownAndKept : public StatusSink {
 public:
  explicit ShownAndKept(StatusSink& shown) : shown_(shown) {}
  void Add(const StatusMessage& message) override {
    shown_.Add(message);
    kept.push_back(message);
  }
  std::vector<StatusMessage> kept;

 private:
  StatusSink& shown_;
};

class BatchRunner {
 public:
  BatchRunner() = default;
  ~BatchRunner();
  BatchRunner(const BatchRunner&) = delete;
  BatchRunner& operator=(const BatchRunner&) = delete;

  // Starts the worker on its own thread with the progress mode of the batch
  // dialog; false when a job is still running.
  bool Start(BatchJob job, BatchWorker worker, BatchLog& log);
  bool Running() const { return running_.load(); }
  bool Active() const { return thread_.joinable(); }
  bool StopRequested() const { return stop_.load(); }
  void RequestStop() { stop_ = true; }
  // Asks the worker to stop and waits for it, running `pump` (the event
  // loop) meanwhile so that the worker's log calls and questions are served.
  void StopAndWait(const std::function<void()>& pump);
  // Waits for the thread and clears the stop request ("Sortir", "Retour").
  void Reset(const std::function<void()>& pump = {});

 private:
  std::jthread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
};

}  // namespace lentiva
