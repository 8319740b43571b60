// A user-interface port for the benchmarks: it answers every question with
// Yes or OK and shows nothing; and the frame's services with no frame behind them.
#pragma once

#include <string>

#include "platform/message_box.h"
#include "shell/base/frame_services.h"
#include "shell/base/menu_layout.h"
#include "shell/base/ui_port.h"

namespace lentiva::bench {

class QuietUi : public UiPort {
 public:
  // Yes to a yes-or-no question (replacing the file a save writes again), OK to the others.
  int MessageBox(const std::string&, const std::string&, unsigned flags) override {
    return (flags & platform::MB_BUTTONMASK) == platform::MB_YESNO ? platform::IDYES : platform::IDOK;
  }
  std::string OpenFileName(const std::string&, const std::string&, const std::string&) override { return {}; }
  std::string SaveFileName(const std::string&, const std::string&, const std::string&) override { return {}; }
  int RunDialog(const std::string&) override { return 1; }
  void SetTitle(const std::string&) override {}
  void SetStatusText(int, const std::string&) override {}
};

class QuietServices : public FrameServices {
 public:
  void Send(int, intptr_t) override {}
  void Post(int) override {}
  void SetMenu(MenuName) override {}
  MenuName menuName() const override { return MenuName::Lentiva; }
  void SetToolbarSet(int) override {}
  void UpdateUndoRedoButtons(bool, bool) override {}
  void CheckToolbarButton(int, bool) override {}
  void RepaintStatusBar() override {}
  void BuildViewImages(int, int) override {}
  void RelayoutView() override {}
  void RebuildView(int, int) override {}
  void RecomposeView(int) override {}
  void CloseOpenGlWindow() override {}
};

}  // namespace lentiva::bench
