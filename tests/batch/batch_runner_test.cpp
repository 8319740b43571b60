// The worker thread, its log and the progress log's buttons.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "batch/batch_progress.h"
#include "batch/batch_runner.h"
#include "batch/batch_state.h"
#include "core/progress.h"
#include "core/settings.h"
#include "shell/state/shell_state.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Records the log in order; Finished can be waited for.
class RecordingLog : public BatchLog {
 public:
  // Recorded as a marker entry among the lines, so a test can find where each clear falls by its
  // index.
  void Clear() override { Add("<clear>"); }
  void Append(const std::string& text) override { Add(text); }
  // "<end>" is added before the flag is set, so whoever wakes from WaitFinished also finds it in
  // entries(). Add locks m_ itself and must be called before the lock here is taken: std::mutex is
  // not recursive, and the thread would block on itself.
  void Finished() override {
    Add("<end>");
    std::lock_guard lock(m_);
    finished_ = true;
    cv_.notify_all();
  }
  // The predicate makes this return at once when the run has already ended, and ignores spurious
  // wake-ups. Nothing sets finished_ back to false, so a log serves one run only.
  void WaitFinished() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return finished_; });
  }
  // Returns a copy made under the lock, so a test can walk the entries without sharing the vector
  // with the worker thread.
  std::vector<std::string> entries() {
    std::lock_guard lock(m_);
    return entries_;
  }

 private:
  void Add(const std::string& s) {
    std::lock_guard lock(m_);
    entries_.push_back(s);
  }
  std::mutex m_;
  std::condition_variable cv_;
  bool finished_ = false;
  std::vector<std::string> entries_;
};

// Names the files by their zero-based index: a count of 250 gives "0.jpg" to "249.jpg". last is
// one past the final index, as the loop in GatedWorker reads it; first keeps its default.
BatchJob JobOf(const std::string& folder, int count) {
  BatchJob job;
  job.processFolder = folder;
  for (int i = 0; i < count; ++i) job.files.push_back(std::to_string(i) + ".jpg");
  job.last = count;
  return job;
}

TEST(BatchRunner, TwoHundredFiftyFilesClearBeforeTheHundredths) {
  const std::string dir = test::FreshFolder("run250");
  RecordingLog log;
  BatchRunner runner;
  // ASSERT rather than EXPECT: if the run did not start, WaitFinished below could block for good.
  ASSERT_TRUE(runner.Start(JobOf(dir, 250), RunStandInWorker, log));
  log.WaitFinished();
  runner.Reset();
  const auto e = log.entries();
  std::vector<size_t> clears;
  for (size_t i = 0; i < e.size(); ++i)
    if (e[i] == "<clear>") clears.push_back(i);
  ASSERT_EQ(clears.size(), 3u);  // the start, before file 100 and before file 200
  // Numbers in the log count from 1 and file names from 0, so file 100 is "99.jpg". The entry must
  // directly follow its clear, or the cleared log would begin without it.
  EXPECT_EQ(e[clears[1] + 1], BatchEntryLine(100, 250, dir + "99.jpg"));
  EXPECT_EQ(e[clears[2] + 1], BatchEntryLine(200, 250, dir + "199.jpg"));
  EXPECT_EQ(e[clears[2] + 1], "\"200/250 Entrée(" + dir + "199.jpg)\"");
  // The missing files are reported on a line of their own below the entry,
  // the total closes the run, the end comes last.
  EXPECT_EQ(e[clears[2] + 1] + e[clears[2] + 2],
            "\"200/250 Entrée(" + dir + "199.jpg)\"\r\nRésultat : Erreur de lecture du fichier.\r\n\r\n");
  // rfind with position 0 can match only at the start, so this is a "starts with" test; the time
  // after the prefix varies from run to run.
  EXPECT_EQ(e[e.size() - 2].rfind("Temps de calcul total : ", 0), 0u);
  EXPECT_EQ(e.back(), "<end>");
  EXPECT_FALSE(runner.Running());
}

TEST(BatchRunner, SecondHalfCountsFromTheWholeList) {
  RecordingLog log;
  BatchRunner runner;
  BatchJob job = JobOf("/nowhere/", 210);
  // Index 105 is the 106th file. The run covers 105 to 209, yet numbers and total still refer to
  // the whole list, so it passes number 200 but not number 100 and clears once less than a full
  // run would.
  job.first = 105;
  ASSERT_TRUE(runner.Start(job, RunStandInWorker, log));
  log.WaitFinished();
  runner.Reset();
  const auto e = log.entries();
  int clears = 0;
  for (const auto& s : e) clears += s == "<clear>";
  EXPECT_EQ(clears, 2);  // the start and before file 200 (index 199)
  EXPECT_EQ(e[2], BatchEntryLine(106, 210, "/nowhere/105.jpg"));
}

// A worker that waits inside each file until the test lets it go on.
struct GatedWorker {
  std::mutex m;
  std::condition_variable cv;
  // entered counts the files begun, released the files allowed to finish. File i goes on once
  // released > i: Release(2) lets files 0 and 1 through and holds file 2.
  int released = 0, entered = 0;
  void operator()(const BatchJob& job, BatchWorkerContext& ctx) {
    for (int i = job.first; i < job.last; ++i) {
      {
        std::unique_lock lock(m);
        ++entered;
        // One condition variable serves both directions, waking the test in WaitEntered and the
        // worker at the gate, so each side notifies all and rechecks its own predicate.
        cv.notify_all();
        cv.wait(lock, [&] { return released > i; });
      }
      ctx.log().Append("file " + std::to_string(i));
      // Looked at after the file is logged, so a stop asked for while a file is held at the gate
      // still lets that file be recorded.
      if (ctx.StopRequested()) break;
    }
  }
  void WaitEntered(int n) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return entered >= n; });
  }
  // Sets the total number of files let through; it does not add to the earlier one.
  void Release(int n) {
    std::lock_guard lock(m);
    released = n;
    cv.notify_all();
  }
};

TEST(BatchProgress, StopInTheLastFileThenLeaveOrBack) {
  test::ScriptedMessageBoxes boxes;
  GatedWorker worker;
  RecordingLog log;
  BatchRunner runner;
  BatchProgressControl control(runner, 0);
  EXPECT_TRUE(control.stopShown());
  EXPECT_FALSE(control.leaveShown() || control.backShown());
  // std::ref is needed because GatedWorker holds a mutex and cannot be copied, and because the
  // test has to open the gate of the very object the thread runs.
  ASSERT_TRUE(runner.Start(JobOf("/x/", 3), std::ref(worker), log));
  worker.Release(2);
  // Three files entered with two released means the worker now sits in the last file, so the stop
  // is sure to arrive there.
  worker.WaitEntered(3);
  EXPECT_EQ(control.Press(kProgressStop), ProgressAction::Stay);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Arrêt après la fin du traitement en cours.");
  EXPECT_EQ(boxes.shown()[0].caption, "Attention");
  worker.Release(3);
  log.WaitFinished();
  // The recording log is not tied to the control, so the test passes the end on by hand.
  control.OnFinished();
  EXPECT_TRUE(control.leaveShown());
  EXPECT_TRUE(control.backShown());
  EXPECT_FALSE(control.stopShown());
  EXPECT_EQ(control.title(), "Conversion multiple");
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"file 0", "file 1", "file 2", "<end>"}));
  // After the end the close box acts as "Sortir"; "Retour" goes back.
  EXPECT_EQ(control.Press(kProgressBack), ProgressAction::BackToWizard);
  EXPECT_FALSE(runner.Active());
  EXPECT_FALSE(runner.StopRequested());
  // The same button closes the wizard once the run is over, and the count below shows that no
  // second message appears.
  EXPECT_EQ(control.Press(kProgressStop), ProgressAction::CloseWizard);
  EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST(BatchProgress, StopEndsAfterTheCurrentFile) {
  test::ScriptedMessageBoxes boxes;
  GatedWorker worker;
  RecordingLog log;
  BatchRunner runner;
  BatchProgressControl control(runner, 0);
  ASSERT_TRUE(runner.Start(JobOf("/x/", 10), std::ref(worker), log));
  worker.WaitEntered(1);
  control.Press(kProgressStop);
  // The gate opens for all ten files only after the stop is set. In the other order the worker
  // could log more files before it saw the stop.
  worker.Release(10);
  log.WaitFinished();
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"file 0", "<end>"}));
  runner.Reset();
}

// No job is started: OnFinished alone switches the buttons. With 2 as the second argument, where
// the tests above pass 0, "Retour" stays hidden and pressing it has no effect.
TEST(BatchProgress, SecondProcessOffersLeaveOnly) {
  BatchRunner runner;
  BatchProgressControl control(runner, 2);
  control.OnFinished();
  EXPECT_TRUE(control.leaveShown());
  EXPECT_FALSE(control.backShown());
  EXPECT_EQ(control.Press(kProgressBack), ProgressAction::Stay);
  EXPECT_EQ(control.Press(kProgressLeave), ProgressAction::CloseWizard);
}

// The job's progress object draws the dialog's reading and writing texts in
// the dialog, and stops with the job; the compute threads' draws nothing.
TEST(BatchProgress, DialogProgressDrawsTheDialogTextsAndStopsWithTheJob) {
  std::atomic<bool> stop{false};
  const std::vector<test::RecordingProgress::Report> expected = {{'D', "Lecture en cours... 7 %", 7},
                                                                   {'D', "Écriture en cours... 42 %", 42}};
  test::RecordingProgress drawn;
  BatchDialogProgress progress(stop);
  progress.Progress(7);
  progress.Progress(42, ProgressPhase::Writing);
  progress.Progress(99, ProgressPhase::Reducing);
  ASSERT_EQ(drawn.reports.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(drawn.reports[i].target, 'D');
    EXPECT_EQ(drawn.reports[i].caption, expected[i].caption);
    EXPECT_EQ(drawn.reports[i].value, expected[i].value);
  }
  EXPECT_EQ(drawn.reports[2].caption, "Couleurs réduites 99 %");
  EXPECT_FALSE(progress.StopRequested());
  StopOnly quiet(stop);
  quiet.Progress(50);
  // Still three reports: the call on quiet has added none.
  EXPECT_EQ(drawn.reports.size(), 3u);
  // Both objects were made before this change and report it below, so they look at the shared flag
  // itself and not at its value at construction.
  stop = true;
  EXPECT_TRUE(progress.StopRequested());
  EXPECT_TRUE(quiet.StopRequested());
}

// The reads and writes of the job's thread draw on the dialog that is open and
// go to their end whatever the job's stop says.
TEST(BatchProgress, JobThreadDrawingGoesToTheOpenDialogAndNeverStops) {
  // Keeps each dialog drawing with its window, and only counts those sent to the status bar or
  // title, which must stay at 0.
  struct WindowSink : platform::ProgressSink {
    void StatusBarProgress(platform::WindowRef, int) override { ++others; }
    void TitleProgress(platform::WindowRef, const std::string&) override { ++others; }
    void DialogProgress(platform::WindowRef w, const std::string& caption, int percent) override {
      drawn.push_back({w, caption + "|" + std::to_string(percent)});
    }
    std::vector<std::pair<platform::WindowRef, std::string>> drawn;
    int others = 0;
  } sink;
  // The sink is set process-wide and this one lives on the stack, so the previous one is kept and
  // put back before the test ends.
  platform::ProgressSink* previous = platform::SetProgressSink(&sink);
  int dialog = 0;
  // The address of a local variable serves as a distinct, non-null handle; the sink only stores
  // and compares it.
  const platform::WindowRef window = reinterpret_cast<platform::WindowRef>(&dialog);
  SetBatchProgressWindow(window);
  BatchRunner runner;
  RecordingLog log;
  // Starts as true so that the final check can pass only if the worker really wrote false.
  bool stopSeen = true;
  ASSERT_TRUE(runner.Start(JobOf("/x/", 1), [&](const BatchJob&, BatchWorkerContext&) {
    BatchDialogDrawing().Progress(3);
    BatchDialogDrawing().Progress(60, ProgressPhase::Writing);
    BatchDialogDrawing().Progress(60, ProgressPhase::Writing);
    stopSeen = BatchDialogDrawing().StopRequested();
  }, log));
  // The worker writes stopSeen and sink through references; the test relies on Reset to wait for
  // the thread before it reads them.
  runner.Reset();
  SetBatchProgressWindow(nullptr);
  BatchDialogDrawing().Progress(9);
  platform::SetProgressSink(previous);
  ASSERT_EQ(sink.drawn.size(), 4u);
  EXPECT_EQ(sink.drawn[0], std::make_pair(window, std::string("Lecture en cours... 3 %|3")));
  EXPECT_EQ(sink.drawn[1], std::make_pair(window, std::string("Écriture en cours... 60 %|60")));
  // The same percentage twice gives two drawings: repeats are not dropped.
  EXPECT_EQ(sink.drawn[2], sink.drawn[1]);
  EXPECT_EQ(sink.drawn[3].first, nullptr) << "no dialog open, none named";
  EXPECT_EQ(sink.others, 0);
  EXPECT_FALSE(stopSeen);
}

TEST(BatchRunner, StopAndWaitServesTheEventLoopUntilTheFileEnds) {
  GatedWorker worker;
  RecordingLog log;
  BatchRunner runner;
  ASSERT_TRUE(runner.Start(JobOf("/x/", 5), std::ref(worker), log));
  worker.WaitEntered(1);
  int pumped = 0;
  // The "event loop" lets the file under way finish.
  runner.StopAndWait([&] {
    // The first two calls leave the worker held, so StopAndWait has to keep calling back while it
    // waits. If it blocked without calling, the gate would never open and the test would hang.
    if (++pumped == 3) worker.Release(5);
  });
  // At least three, not exactly three, as more calls may come between the release and the end of
  // the thread.
  EXPECT_GE(pumped, 3);
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"file 0", "<end>"}));
  EXPECT_FALSE(runner.Active());
}

}  // namespace
}  // namespace lentiva
