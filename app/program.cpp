// The program's start: the Qt application, the parts installed into the
// frame, and the frame run with the command line.
#include "app/program.h"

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
#include "shell/state/pair_records.h"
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

namespace lentiva {

int LentivaMain(int argc, char* argv[], const std::function<void()>& started) {
  // No OpenGL context is made at start (no shared one either): the viewers
  // make theirs when they open, and the map windows' web engine is a module
  // loaded with the first map view. OpenCV (lentiva-vision.so), Qt Network
  // (lentiva-network.so), libsecret and libtiff are likewise loaded with
  // their first use, not with the program.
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
  if (started) started();
  std::vector<std::string> args(argv + 1, argv + argc);
  return RunLentiva(QApplication::applicationFilePath().toStdString(), args);
}

}  // namespace lentiva
