// The frame's browser commands reach the browser through the installed hook.
#include <gtest/gtest.h>

#include <QApplication>

#include "browser/browser_install.h"
#include "browser/browser_window.h"
#include "shell/frame/browser_hook.h"
#include "tests/browser/browser_test_support.h"
#include "tests/shell/shell_fixtures.h"

namespace lentiva {
namespace {

TEST(BrowserInstall, AltOOpensTheBrowserOnceAndAnIdmFlviewStartHidesTheFrame) {
  test::PrivateBrowserSockets("install-sockets");
  test::TestFrame f;
  frame().OpenFolder = test::FreshFolder("install-folder");
  InstallFileBrowser();
  f.window->bus().Send(2036);
  BrowserWindow* browser = FileBrowserWindow();
  ASSERT_TRUE(browser);
  EXPECT_TRUE(browser->isVisible());
  EXPECT_EQ(browser->objectName(), "dgaslist");
  EXPECT_EQ(frame().openedFromBrowser, 1);
  f.window->bus().Send(2036);
  EXPECT_EQ(FileBrowserWindow(), browser);  // brought up, not made again
  browser->close();
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(FileBrowserWindow(), nullptr);
  EXPECT_EQ(frame().openedFromBrowser, 0);
  EXPECT_TRUE(f.window->isVisible());  // a frame showing a picture stays

  f.window->bus().Send(2141);
  ASSERT_TRUE(FileBrowserWindow());
  EXPECT_FALSE(f.window->isVisible());
  FileBrowserWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Without the browser linked in, the command does nothing.
  SetFileBrowserHook(nullptr);
  f.window->bus().Send(2036);
  EXPECT_EQ(FileBrowserWindow(), nullptr);
}

}  // namespace
}  // namespace lentiva
