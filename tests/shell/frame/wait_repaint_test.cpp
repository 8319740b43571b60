// The frame keeps its windows painted while exiftool runs on the user
// interface's thread, and nothing else of the program runs meanwhile.
#include "shell/frame/wait_repaint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <filesystem>
#include <set>
#include <thread>

#include "core/temp_folder.h"
#include "formats/exiftool_runner.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// The paint events of a window's widgets and the keys it gets.
class WindowEvents : public QObject {
 public:
  explicit WindowEvents(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
  ~WindowEvents() override { qApp->removeEventFilter(this); }
  int paints = 0, keys = 0;
  std::set<QWidget*> painted;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->window() == window_) {
      if (event->type() == QEvent::Paint) {
        ++paints;
        painted.insert(widget);
      }
      if (event->type() == QEvent::KeyPress) ++keys;
    }
    return false;
  }

 private:
  QWidget* window_;
};

TEST(WaitRepaint, TheFramePaintsWhileExiftoolRunsAndRunsNothingElse) {
  if (RunTempFolderName().empty()) SetRunTempFolderName("lva_tmp1");
  test::TestFrame f;
  const std::string dir = test::FreshFolder("wait-repaint");
  const std::string slow = dir + "exiftool", image = dir + "a.jpg";
  test::WriteFileBytes(slow, "#!/bin/sh\nsleep 0.5\n");
  std::filesystem::permissions(slow, std::filesystem::perms::owner_all);
  test::WriteFileBytes(image, "x");
  QApplication::processEvents();

  WindowEvents events(f.window.get());
  int commands = 0;
  bool timerRan = false;
  f.window->bus().SetHandler(2054, [&](int, intptr_t) { ++commands; });
  f.window->bus().Post(2054);
  QTimer::singleShot(0, [&] { timerRan = true; });
  QCoreApplication::postEvent(f.window.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));

  // Another thread's wait paints nothing.
  std::thread([] { RepaintShownWindows(); }).join();
  EXPECT_EQ(events.paints, 0);

  ReadGpsWithExiftool({slow, 0}, image);
  EXPECT_GE(events.paints, 2);
  // All of the window, the view that fills its own background too.
  for (QWidget* widget : f.window->findChildren<QWidget*>())
    if (widget->isVisible() && !widget->visibleRegion().isEmpty())
      EXPECT_TRUE(events.painted.count(widget)) << widget->metaObject()->className() << " "
                                                << widget->objectName().toStdString();
  EXPECT_EQ(events.keys, 0);
  EXPECT_FALSE(timerRan);
  EXPECT_EQ(commands, 0);

  // All of it was only held back.
  QApplication::processEvents();
  EXPECT_EQ(events.keys, 1);
  EXPECT_TRUE(timerRan);
  EXPECT_EQ(commands, 1);
}

}  // namespace
}  // namespace lentiva
