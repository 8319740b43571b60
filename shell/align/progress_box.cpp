#include "shell/align/progress_box.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <thread>

#include "shell/state/aligner_state.h"

namespace lentiva {

int RunBesideProgressBox(QWidget* parent, const std::function<int(ProgressStop&)>& work) {
  std::atomic<bool> stop{false}, done{false};
  int result = 1;
  std::thread worker([&] {
    FlagProgress progress(stop);
    result = work(progress);
    done = true;
  });
  {
    QProgressDialog dialog(QString::fromUtf8("Alignement automatique..."), QString::fromUtf8("Annuler"), 0, 0, parent);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(300);
    QObject::connect(&dialog, &QProgressDialog::canceled, [&] { stop = true; });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (done) loop.quit();
    });
    poll.start(50);
    if (!done) loop.exec();
  }
  worker.join();
  return result;
}

}  // namespace lentiva
