// lentiva [left [right]]: the stereo photo editor.
#include <QApplication>
#include <QMainWindow>

#include "core/program_state.h"
#include "core/temp_folder.h"
#include "platform/gui/qt_services.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Zarn");
  QApplication::setApplicationName("lentivapp");
  lentiva::platform::InstallQtServices();
  lentiva::AdvanceTempFolderNumber();

  QMainWindow frame;
  frame.setWindowTitle("Lentiva");
  frame.resize(1024, 768);
  frame.show();
  int rc = app.exec();
  lentiva::RemoveTempFolder();
  return rc;
}
