#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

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

TEST(FrameTitleStatus, StatusPartsWidenToTheirTexts) {
  platform::StoreDeleteAll();
  FrameState state;
  MainFrame window(state);
  window.resize(1600, 600);
  window.show();
  const QString texts[2] = {QString::fromUtf8("Taille après align.[12000 x 10000]"),
                            QString::fromUtf8("Position d'alignement(x=-1086 y=-2040)")};
  for (int part = 0; part < 2; ++part) window.ui().SetStatusText(part, texts[part].toStdString());
  QApplication::processEvents();
  for (int part = 0; part < 2; ++part) {
    QLabel* label = window.statusPart(part);
    EXPECT_EQ(label->text(), texts[part]);
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(texts[part])) << part;
  }
  ASSERT_GT(window.statusPart(1)->fontMetrics().horizontalAdvance(texts[1]), 200) << "a text longer than the part";
  EXPECT_GE(window.statusPart(0)->width(), 300) << "short texts keep the parts' widths";
  EXPECT_GE(window.statusPart(1)->width(), 200);
  platform::StoreDeleteAll();
}

}  // namespace
}  // namespace lentiva
