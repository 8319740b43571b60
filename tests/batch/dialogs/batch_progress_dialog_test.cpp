// The progress log's title and bar: reports from the job's threads, however
// many, are drawn by the user-interface thread at its own pace, the last one
// shown; the job's end gives the closing title, not a late percentage.
#include <gtest/gtest.h>

#include <atomic>

#include <QApplication>
#include <QElapsedTimer>
#include <thread>

#include "batch/batch_runner.h"
#include "batch/batch_start.h"
#include "batch/dialogs/batch_progress_dialog.h"
#include "core/settings.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Serves the event loop until `done` holds or a long while has passed.
template <typename F>
bool ServeUntil(F done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

TEST(BatchProgressDialog, ManyReportsFromThreadsAreDrawnAtTheTimersPace) {
  BatchRunner runner;
  BatchProgressDialog dialog(nullptr, runner, 0);
  constexpr int kReports = 4000;
  // Four threads at once, as the compute threads of a conversion; the last
  // report comes after all of them.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < kReports; ++i) BatchDialogDrawing().Progress(i % 100, ProgressPhase::Reducing);
    });
  for (std::thread& t : threads) t.join();
  BatchDialogDrawing().Progress(42, ProgressPhase::Writing);
  const QString last = QString::fromStdString(FormatText(LoadResString(2590).c_str(), 42));
  ASSERT_TRUE(ServeUntil([&] { return dialog.windowTitle() == last; })) << dialog.windowTitle().toStdString();
  // One draw per tick at most: a handful, not one per report.
  EXPECT_GE(dialog.progressDrawn(), 1);
  EXPECT_LT(dialog.progressDrawn(), 100);

  // A report still waiting when the job ends is not drawn over the closing title.
  std::atomic<bool> ran{false};  // written by the worker, read here
  ASSERT_TRUE(runner.Start(BatchJob{}, [&](const BatchJob&, BatchWorkerContext&) {
    BatchDialogDrawing().Progress(7);
    ran = true;
  }, dialog));
  const std::string closing = LoadResString(2605);
  ASSERT_TRUE(ServeUntil([&] { return ran && !runner.Running() && dialog.windowTitle().toStdString() == closing; }));
  const int drawn = dialog.progressDrawn();
  ServeUntil([] { return false; }, 5 * BatchProgressDialog::kProgressDrawMs);  // a few ticks
  EXPECT_EQ(dialog.windowTitle().toStdString(), closing);
  EXPECT_EQ(dialog.progressDrawn(), drawn);
  runner.Reset();
}

}  // namespace
}  // namespace lentiva
