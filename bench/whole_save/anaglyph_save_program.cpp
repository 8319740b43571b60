// The whole-process child of bench_anaglyph_save.
//
//   anaglyph_save_program LEFT RIGHT OUT
// is Lentiva's own start with the pair on its command line, as a user starts
// it; once the pair is open the display goes to the red/cyan colour anaglyph
// (1521), the save command (2001) runs, its save dialog (the real one) is
// given OUT and accepted, and the program quits once the command is done.
// Any other dialog or message box is a failure: its text goes to stderr and
// the exit code is 3.
//
//   anaglyph_save_program --floor LEFT RIGHT OUT
// is the floor as a process: libjpeg-turbo decodes both eyes (on two
// threads), composes and encodes OUT, with no Qt.
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/program.h"
#include "bench/jpeg_floor.h"
#include "bench/anaglyph_save_parameters.h"
#include "shell/base/frame_state.h"
#include "shell/frame/main_frame.h"
#include "shell/state/pair_records.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "stereo/alignment_values.h"

namespace {

using namespace lentiva;

constexpr int kQuality = lentiva::bench::kAnaglyphSaveQuality;

MainFrame* TheFrame() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* f = dynamic_cast<MainFrame*>(w)) return f;
  return nullptr;
}

// Answers the save dialog with `out`; any other dialog or box is a failure,
// and so is a run that has not ended within two minutes.
void WatchDialogs(const QString& out) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [out] {
    static bool answered = false;
    QFileDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || !w->isModal()) continue;
      if ((dialog = qobject_cast<QFileDialog*>(w))) continue;
      const auto* box = qobject_cast<QMessageBox*>(w);
      std::fprintf(stderr, "unexpected %s: %s\n", w->metaObject()->className(),
                   (box ? box->text() : w->windowTitle()).toUtf8().constData());
      std::_Exit(3);
    }
    if (dialog && !answered) {
      answered = true;
      dialog->selectFile(out);
      // As the Save button does, once this tick is over: a question it asks
      // runs a loop of its own, in which this timer must fire again.
      QMetaObject::invokeMethod(dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); }, Qt::QueuedConnection);
    }
  });
  timer->start();
  QTimer::singleShot(120000, [] {
    std::fprintf(stderr, "the save did not end\n");
    std::_Exit(4);
  });
}

void DriveSave(const std::string& out) {
  MainFrame* window = TheFrame();
  if (window) window->bus().DrainPosted();  // a start that was posted
  if (!window || !pairRecords().BothLoaded()) {
    std::fprintf(stderr, "the pair did not open\n");
    std::_Exit(2);
  }
  lentiva::bench::SetAnaglyphSaveParameters();
  window->bus().Send(1521);  // the colour anaglyph, red/cyan
  window->bus().DrainPosted();
  WatchDialogs(QString::fromStdString(out));
  window->bus().Send(2001);
  window->bus().DrainPosted();
  QCoreApplication::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--floor") == 0) {
    lentiva::bench::AnaglyphFloor(argv[2], argv[3], argv[4], kQuality, true);
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s [--floor] LEFT RIGHT OUT\n", argv[0]);
    return 2;
  }
  const std::string out = argv[3];
  char* programArgs[] = {argv[0], argv[1], argv[2], nullptr};
  return LentivaMain(3, programArgs, [out] {
    // Runs once the event loop starts: the start has opened the pair by then.
    QTimer::singleShot(0, [out] { DriveSave(out); });
  });
}
