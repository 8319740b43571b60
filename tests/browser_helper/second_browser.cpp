// A second program instance for the browser tests: one browser on the folder
// of argv[1] with its first file selected, answering its socket until killed.
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "browser/browser_window.h"
#include "shell/base/frame_state.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  lentiva::frame().OpenFolder = argv[1];
  lentiva::BrowserWindow browser(lentiva::BrowserHost{});
  browser.SelectRows({0});
  std::printf("ready\n");
  std::fflush(stdout);
  return QApplication::exec();
}
