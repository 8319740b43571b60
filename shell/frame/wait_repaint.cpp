#include "shell/frame/wait_repaint.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

#include "formats/exiftool_runner.h"

namespace lentiva {

void RepaintShownWindows() {
  if (!qApp || QThread::currentThread() != qApp->thread()) return;
  // A whole repaint, not only the parts marked for update: the parts that a
  // closed dialog or another window uncovered are told by events that are
  // not read while we wait.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && !window->isMinimized()) window->repaint();
}

void InstallWaitRepaint() { SetExiftoolWaitHook(RepaintShownWindows); }

}  // namespace lentiva
