// Renders the main window on a real (virtual) X display, saves a PNG of it and
// checks that it is not blank: menu bar and toolbar present and drawn.
// Usage: shell_screenshot OUT.png   (run under xvfb-run)
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenuBar>
#include <QScreen>
#include <QSet>
#include <QToolBar>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/temp_folder.h"
#include "platform/gui/qt_services.h"
#include "shell/base/frame_settings.h"
#include "shell/frame/main_frame.h"

namespace {

int Fail(const char* why) {
  std::fprintf(stderr, "main window screenshot: %s\n", why);
  return 1;
}

// Distinct colours in a band of the image.
int ColoursIn(const QImage& image, int top, int bottom) {
  QSet<QRgb> colours;
  for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  return colours.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("no output file given");
  // Never the user's own settings: a private home next to the output.
  std::filesystem::path root = std::filesystem::absolute(argv[1]).parent_path() / "screenshot_home";
  std::filesystem::remove_all(root);
  for (const char* sub : {"home", "config", "tmp"}) std::filesystem::create_directories(root / sub);
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("TMPDIR", (root / "tmp").c_str(), 1);

  QApplication app(argc, argv);
  QApplication::setOrganizationName("Zarn");
  QApplication::setApplicationName("lentivapp");
  lentiva::platform::InstallQtServices();
  lentiva::AdvanceTempFolderNumber();
  lentiva::FrameState state;
  lentiva::LoadFrameSettings(state, lentiva::StartEnvironment{});
  int rc = 0;
  {
    lentiva::MainFrame window(state);
    window.resize(900, 600);
    window.show();
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 1500) app.processEvents(QEventLoop::AllEvents, 50);

    QImage shot = window.screen()->grabWindow(window.winId()).toImage();
    if (shot.isNull() || !shot.save(argv[1])) {
      rc = Fail("no picture of the window");
    } else if (!window.menuBar()->isVisible() || window.menuBar()->actions().size() < 3) {
      rc = Fail("no menu bar");
    } else if (!window.toolbar() || !window.toolbar()->isVisible() || window.toolbar()->actions().size() < 7) {
      rc = Fail("no toolbar");
    } else {
      int toolbarBottom = window.toolbar()->geometry().bottom();
      int menuBottom = window.menuBar()->geometry().bottom();
      if (ColoursIn(shot, 0, menuBottom) < 3) rc = Fail("the menu bar is blank");
      else if (ColoursIn(shot, menuBottom, toolbarBottom) < 8) rc = Fail("the toolbar is blank");
      else if (ColoursIn(shot, 0, shot.height()) < 10) rc = Fail("the window is blank");
    }
  }
  lentiva::RemoveTempFolder();
  std::filesystem::remove_all(root);
  if (rc == 0) std::printf("main window screenshot: %s\n", argv[1]);
  return rc;
}
