// lentiva-browser-host: the browser extension's native-messaging host. It
// reads one message naming the clicked address and starts lentiva beside it
// with that address as its one argument.
#include <QCoreApplication>
#include <QFileInfo>
#include <iostream>

#include "shell/system/desktop_integration.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  std::string program = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath().toStdString() + "/lentiva";
  return lentiva::RunBrowserHost(std::cin, std::cout, program);
}
