#include "shell/frame/wait_repaint.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

#include "formats/exiftool_runner.h"

namespace lentiva {

void RepaintShownWindows() {
  if (!qApp || QThread::currentThread() != qApp->thread()) return;
  // Everything is painted, not only the parts marked for update: the parts
  // that a closed menu or another window uncovered are told by events that
  // are not read while we wait.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || window->isMinimized()) continue;
    // Each widget is marked: a repaint of the window alone leaves out the
    // children that fill their own background (the view), which then keep
    // whatever covered them.
    for (QWidget* child : window->findChildren<QWidget*>())
      if (child->isVisible()) child->update();
    window->repaint();  // paints all that is marked, at once
  }
}

void InstallWaitRepaint() { SetExiftoolWaitHook(RepaintShownWindows); }

}  // namespace lentiva
