/*
 * Checks how title, status text and progress travel between the platform layer and a main frame.
 * Text set through the platform calls must arrive at the UI port the frame was given, and the
 * frame must withdraw its sink when it is destroyed. The other tests use the frame's default UI
 * and look at the real status labels: their widths, and the progress bar drawn inside the first
 * one. The settings store is process-wide, so each test empties it before building its frame and
 * again at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "platform/progress_sink.h"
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
  // The frame takes ownership of the UI, so this reference is good only while the window lives;
  // the port is therefore checked inside the block.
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
  // Lets the pending layout work run, since the label widths are read right after.
  QApplication::processEvents();
  for (int part = 0; part < 2; ++part) {
    QLabel* label = window.statusPart(part);
    EXPECT_EQ(label->text(), texts[part]);
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(texts[part])) << part;
  }
  // Guards the width check above: were this text no wider than 200 pixels, the part would hold it
  // without widening.
  ASSERT_GT(window.statusPart(1)->fontMetrics().horizontalAdvance(texts[1]), 200) << "a text longer than the part";
  EXPECT_GE(window.statusPart(0)->width(), 300) << "short texts keep the parts' widths";
  EXPECT_GE(window.statusPart(1)->width(), 200);
  platform::StoreDeleteAll();
}

// A long operation's progress is a dark grey bar over the first part, 3 pixels
// a percent; the next text of that part paints over it.
TEST(FrameTitleStatus, ProgressBarOverTheFirstPartUntilItsNextText) {
  platform::StoreDeleteAll();
  // The handler in force is taken out here and put back after the install, so the test runs with
  // the same message boxes as before.
  platform::MessageBoxHandler boxes = platform::SetMessageBoxHandler(nullptr);
  platform::ProgressSink* previous = platform::GetProgressSink();
  platform::InstallQtServices();
  platform::SetMessageBoxHandler(boxes);
  FrameState state;
  MainFrame window(state);
  window.resize(1200, 600);
  window.show();
  QApplication::processEvents();
  QLabel* part = window.statusPart(0);
  platform::GetProgressSink()->StatusBarProgress(platform::ToWindowRef(part), 3 * 40);
  auto* bar = part->findChild<QWidget*>("statusBarProgress");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  // 40 percent gives 3 * 40 = 120 pixels; the bar leaves 3 pixels free above and 2 below.
  EXPECT_EQ(bar->geometry(), QRect(0, 3, 120, part->height() - 5));
  EXPECT_EQ(bar->palette().color(QPalette::Window), QColor(64, 64, 64));
  platform::GetProgressSink()->StatusBarProgress(platform::ToWindowRef(part), 3 * 90);
  // 90 percent asks for 270 pixels, but the bar stops at the part's own width.
  EXPECT_EQ(bar->width(), std::min(270, part->width())) << "the same bar grows";
  window.ui().SetStatusText(0, "Taille image[4 x 3]");
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(part->text(), "Taille image[4 x 3]");
  // No text follows this time, so the bar has to hide by itself while the wait runs the event
  // loop.
  platform::GetProgressSink()->StatusBarProgress(platform::ToWindowRef(part), 3 * 100);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 5000)) << "the bar goes once the work is over";
  platform::SetProgressSink(previous);
  platform::StoreDeleteAll();
}

}  // namespace
}  // namespace lentiva
