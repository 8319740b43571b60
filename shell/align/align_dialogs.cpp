#include "shell/align/align_dialogs.h"

#include <QPointer>
#include <memory>

#include "core/program_state.h"
#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/ui_port.h"
#include "stereo/dialogs/anaglyph_dialogs.h"
#include "stereo/dialogs/colour_dialog.h"
#include "stereo/dialogs/easy_adjustment_dialog.h"

namespace lentiva {

bool RunAlignDialog(MainFrame& frame, const std::string& name, int& result) {
  FrameState& f = frame.state();
  if (name == "ANGLES" || name == "ANGLESP") {
    UiPort& ui = frame.ui();
    EasyAdjustmentFiles files;
    files.save = [&ui](const std::string& title, const std::string& path, const std::string& filter) {
      return ui.SaveFileName(title, path, filter);
    };
    files.open = [&ui](const std::string& title, const std::string& folder, const std::string& filter) {
      return ui.OpenFileName(title, folder, filter);
    };
    files.message = [&ui](const std::string& text, const std::string& caption) {
      ui.MessageBox(text, caption, platform::MB_OK | platform::MB_ICONWARNING);
    };
    result = RunEasyAdjustmentDialog(&frame, name == "ANGLESP", f.nBoth, f.nKantyo, std::move(files));
    return true;
  }
  if (name == "COLOR" || name == "COLORS") {
    result = RunColourAdjustmentDialog(&frame, [&frame](int id, intptr_t lParam) { frame.bus().Send(id, lParam); });
    return true;
  }
  if (name == "ANAGSET") {
    AnaglyphTones tones{f.nGmmar, f.nContr, f.nGmmab, f.nContb};
    result = RunAnaglyphSettingsDialog(&frame, tones);
    f.nGmmar = tones.nGmmar, f.nContr = tones.nContr, f.nGmmab = tones.nGmmab, f.nContb = tones.nContb;
    return true;
  }
  if (name == "APTANG") {
    result = RunOptimizedAnaglyphDialog(&frame);
    for (size_t k = 0; k < f.nOptang.size(); ++k) f.nOptang[k] = shell().optimizedAnaglyphMatrix[k];
    return true;
  }
  return false;
}

QDialog* CreateAntiGhostDialog(MainFrame& frame) {
  auto self = std::make_shared<QPointer<AntiGhostDialog>>();
  // The recomposition fills the histograms the dialog shows.
  auto* dialog = new AntiGhostDialog(&frame, [&frame, self] {
    frame.bus().Send(2009);
    if (*self) (*self)->update();
  });
  *self = dialog;
  shell().antiGhostDialog = platform::ToWindowRef(dialog);
  QObject::connect(dialog, &QObject::destroyed, [] { shell().antiGhostDialog = nullptr; });
  return dialog;
}

}  // namespace lentiva
