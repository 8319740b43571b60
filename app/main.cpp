// lentiva [left [right]]: the stereo photo editor.
#include <QApplication>
#include <string>
#include <vector>

#include "display/stereo_viewers.h"
#include "batch/dialogs/batch_wizard_dialog.h"
#include "browser/browser_install.h"
#include "publish/dialogs/print_dialogs.h"
#include "shell/frame/startup.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Zarn");
  QApplication::setApplicationName("lentivapp");
  lentiva::InstallFrenchQtTexts();
  lentiva::InstallStereoViewers();
  lentiva::InstallBatchWizards();
  lentiva::InstallFileBrowser();
  lentiva::InstallPublishCommands();
  std::vector<std::string> args(argv + 1, argv + argc);
  return lentiva::RunLentiva(QApplication::applicationFilePath().toStdString(), args);
}
