#include <gtest/gtest.h>

#include "platform/settings_store.h"
#include "platform/title_status.h"
#include "shell/frame/main_frame.h"
#include "tests/shell/scripted_ui.h"

namespace lentiva {
namespace {

TEST(FrameTitleStatus, ViewTextsReachTheFramesPort) {
  platform::StoreDeleteAll();
  FrameState state;
  auto ui = std::make_unique<test::ScriptedUi>();
  test::ScriptedUi& port = *ui;
  {
    MainFrame window(state, std::move(ui));
    platform::SetWindowTitle(nullptr, "Image(a.jpg [4 x 3]) (1/1)");
    platform::SetStatusText(nullptr, 2, "Taille image affichée[4 x 3]  Zoom(100 %)");
    EXPECT_EQ(port.title, "Image(a.jpg [4 x 3]) (1/1)");
    EXPECT_EQ(port.status[2], "Taille image affichée[4 x 3]  Zoom(100 %)");
  }
  EXPECT_EQ(platform::GetTitleStatusSink(), nullptr) << "a closed frame takes its sink away";
  platform::StoreDeleteAll();
}

}  // namespace
}  // namespace lentiva
