// lentiva [left [right]]: the stereo photo editor.
#include <QApplication>
#include <string>
#include <vector>

#include "display/stereo_viewers.h"
#include "batch/dialogs/batch_wizard_dialog.h"
#include "browser/browser_install.h"
#include "publish/dialogs/print_dialogs.h"
#include "publish/map/geotag_windows.h"
#include "batch/dialogs/slide_show_builder_dialog.h"
#include "shell/files/next_picture.h"
#include "shell/files/pair_records.h"
#include "shell/frame/startup.h"

namespace {

// The picture steps reach the OpenGL window of the display part through hooks.
void InstallOpenGlStepHooks() {
  lentiva::NextPictureHooks& hooks = lentiva::nextPictureHooks();
  hooks.uploadOpenGlTextures = [] {
    lentiva::StereoPair& pair = lentiva::pairRecords().stereoPair;
    for (lentiva::ImageSlot* slot : {pair.left, pair.right})
      if (lentiva::DibPtr shrunk = lentiva::ShrinkDibToTextureSize(slot->image.get())) slot->image = std::move(shrunk);
    lentiva::UploadStereoTextures(pair.left->image.get(), pair.right->image.get());
  };
  hooks.sendOpenGlMessage = [](int message) { lentiva::SendOpenGlMessage(message); };
}

}  // namespace

int main(int argc, char* argv[]) {
  // The map windows' web engine shares OpenGL contexts with the widgets.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Zarn");
  QApplication::setApplicationName("lentivapp");
  lentiva::InstallFrenchQtTexts();
  lentiva::InstallStereoViewers();
  lentiva::InstallBatchWizards();
  lentiva::InstallFileBrowser();
  lentiva::InstallPublishCommands();
  lentiva::InstallGeotagWindows();
  lentiva::InstallSlideShowBuilder();
  InstallOpenGlStepHooks();
  std::vector<std::string> args(argv + 1, argv + argc);
  return lentiva::RunLentiva(QApplication::applicationFilePath().toStdString(), args);
}
