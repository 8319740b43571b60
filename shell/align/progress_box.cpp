/*
 * Runs alignment work on its own thread while the calling thread keeps a cancellable box alive in
 * a local event loop. The two sides share only the stop and done flags until the join.
 */
#include "shell/align/progress_box.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <exception>
#include <thread>

#include "shell/base/ui_port.h"
#include "shell/state/aligner_state.h"
#include "shell/state/status_boxes.h"

namespace lentiva {

int RunAlignmentWithProgress(QWidget* parent, const std::function<int(ProgressStop&)>& work) {
  std::atomic<bool> stop{false}, done{false};
  int result = 1;
  std::exception_ptr failure;
  std::thread worker([&] {
    FlagProgress progress(stop);
    // An exception may not end the thread: it is raised again here below.
    try {
      result = work(progress);
    } catch (...) {
      failure = std::current_exception();
    }
    // Set last, and after a failure too: without it the loop below would never quit.
    done = true;
  });
  {
    QProgressDialog dialog(QString::fromUtf8("Alignement automatique..."), QString::fromUtf8("Annuler"), 0, 0, parent);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(300);
    QObject::connect(&dialog, &QProgressDialog::canceled, [&] { stop = true; });
    QEventLoop loop;
    // The worker touches no widget; the box notices the end by polling, at most about 50 ms late.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (done) loop.quit();
    });
    poll.start(50);
    if (!done) loop.exec();
  }
  // `result` and `failure` may be read only after the join.
  worker.join();
  if (failure) std::rethrow_exception(failure);
  return result;
}

void ShowCollectedMessages(UiPort* ui, const std::vector<StatusMessage>& messages) {
  // Without a port the messages are dropped.
  if (!ui) return;
  for (const StatusMessage& m : messages) ui->MessageBox(MessageText(m), MessageCaption(m), m.flags);
}

}  // namespace lentiva
