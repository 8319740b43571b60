// The frame's services for tests that build a family's Host by hand: every
// call is recorded in order ("send 2003", "build 100 5", "relayout", ...),
// a sent command goes to `onSend` when a test routes it, and nothing else runs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/base/frame_services.h"
#include "shell/base/menu_layout.h"

namespace lentiva::test {

class FakeFrameServices : public FrameServices {
 public:
  std::vector<std::string> calls;
  std::vector<int> sent, posted;
  std::function<void(int id, intptr_t param)> onSend;
  MenuName menu = MenuName::Syoki;

  // How many calls start with `prefix` ("build", "send 2072").
  int Count(const std::string& prefix) const {
    return int(std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }

  void Send(int id, intptr_t param = 0) override {
    calls.push_back("send " + std::to_string(id));
    sent.push_back(id);
    if (onSend) onSend(id, param);
  }
  void Post(int id) override {
    calls.push_back("post " + std::to_string(id));
    posted.push_back(id);
  }
  void SetMenu(MenuName name) override {
    menu = name;
    calls.push_back("menu " + std::to_string(int(name)));
  }
  MenuName menuName() const override { return menu; }
  void SetToolbarSet(int set) override { calls.push_back("toolbar " + std::to_string(set)); }
  void UpdateUndoRedoButtons(bool hasUndo, bool hasRedo) override {
    calls.push_back(std::string("undo ") + (hasUndo ? "1" : "0") + (hasRedo ? "1" : "0"));
  }
  void CheckToolbarButton(int id, bool checked) override {
    calls.push_back("check " + std::to_string(id) + (checked ? " on" : " off"));
  }
  void RepaintStatusBar() override { calls.push_back("repaint status"); }
  void BuildViewImages(int zoom, int mode) override {
    calls.push_back("build " + std::to_string(zoom) + " " + std::to_string(mode));
  }
  void RelayoutView() override { calls.push_back("relayout"); }
  // As the frame does it: the images, then the layout.
  void RebuildView(int zoom, int mode) override {
    BuildViewImages(zoom, mode);
    RelayoutView();
  }
  void RecomposeView(int mode) override { calls.push_back("recompose " + std::to_string(mode)); }
  void CloseOpenGlWindow() override { calls.push_back("close gl"); }
};

}  // namespace lentiva::test
