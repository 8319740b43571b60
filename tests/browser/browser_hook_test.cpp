// What the frame asks of the browser: closing a frame opened from the browser
// puts the browser in front with the item handed over selected again; the
// program's end stops the thumbnail thread and closes the browser; the
// frame's copy and move ask their folders in the browser's dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include "browser/browser_install.h"
#include "browser/browser_window.h"
#include "shell/frame/browser_hook.h"
#include "shell/frame/frame_shutdown.h"
#include "tests/browser/browser_test_support.h"
#include "tests/shell/shell_fixtures.h"

namespace lentiva {
namespace {

struct BrowserHooks : ::testing::Test {
  void TearDown() override {
    SetFileBrowserHook(nullptr);
    SetToDirDialogHook(nullptr);
    shutdownHooks() = ShutdownHooks{};
  }
};

TEST_F(BrowserHooks, TheFrameGoesBackToTheBrowserAndTheProgramsEndClosesIt) {
  test::PrivateBrowserSockets("hook-sockets");
  const std::string folder = test::FreshFolder("hook-folder");
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) ASSERT_TRUE(test::WriteTestJpeg(folder + name, 64, 32));
  test::TestFrame f;
  frame().OpenFolder = folder;
  InstallFileBrowser();
  f.window->bus().Send(2036);
  BrowserWindow* browser = FileBrowserWindow();
  ASSERT_TRUE(browser);
  ASSERT_EQ(browser->records().size(), 3u);
  browser->SelectRows({2});
  browser->Command(2192);  // c.jpg opened in the frame as side by side
  EXPECT_EQ(frame().openedFromBrowser, 1);
  browser->SelectRows({0});

  EXPECT_FALSE(f.window->close());
  EXPECT_FALSE(f.window->isVisible());
  EXPECT_TRUE(browser->isVisible());
  EXPECT_EQ(browser->SelectedRows(), std::vector<int>{2});
  EXPECT_EQ(frame().openedFromBrowser, 0);

  // Now the frame's close ends the program.
  EXPECT_TRUE(f.window->close());
  EXPECT_EQ(FileBrowserWindow(), nullptr);
  EXPECT_FALSE(browser->isVisible());
  EXPECT_FALSE(browser->thumbnailThread().Running());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(BrowserHooks, CopyAndMoveAskTheirFoldersInTheBrowsersDialog) {
  test::TestFrame f;
  InstallFileBrowser();
  const ToDirDialogHook& dialog = GetToDirDialogHook();
  ASSERT_TRUE(dialog);
  frame().ToDir = "/old/left";
  std::string title;
  QTimer::singleShot(0, [&] {
    QWidget* shown = QApplication::activeModalWidget();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->objectName(), "TODIR2");
    title = shown->windowTitle().toStdString();
    auto* left = shown->findChild<QLineEdit*>("3235");
    ASSERT_TRUE(left);
    EXPECT_EQ(left->text(), "/old/left");
    left->setText("/new/left");
    shown->findChild<QLineEdit*>("4229")->setText("/new/right");
    QMetaObject::invokeMethod(shown, "accept");
  });
  EXPECT_TRUE(dialog(f.window.get(), 4227, true));
  EXPECT_EQ(title, "Déplacer dans le dossier destination");
  EXPECT_EQ(frame().ToDir, "/new/left");
  EXPECT_EQ(frame().ToDir2, "/new/right");
}

}  // namespace
}  // namespace lentiva
