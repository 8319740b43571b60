// main() of every test executable: a private HOME, XDG_CONFIG_HOME and TMPDIR
// for the whole run, so that no test touches the user's settings or folders,
// and an offscreen QGuiApplication for the tests that draw.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "tests/support/test_env.h"

int main(int argc, char** argv) {
  const std::string& root = lentiva::test::TestRoot();
  for (const char* sub : {"home", "config", "tmp"}) std::filesystem::create_directories(root + sub);
  setenv("HOME", (root + "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "config").c_str(), 1);
  setenv("TMPDIR", (root + "tmp").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // No test speaks to the desktop's own session bus (a test that needs one starts its own).
  unsetenv("DBUS_SESSION_BUS_ADDRESS");

  lentiva::test::ApplicationFactory factory = lentiva::test::GetApplicationFactory();
  std::unique_ptr<QGuiApplication> app(factory ? factory(argc, argv) : new QGuiApplication(argc, argv));
  testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  app.reset();
  std::filesystem::remove_all(root);
  return rc;
}

// Allocations that system libraries keep until the process ends: fontconfig
// under Qt's font database, and the web engine of the map windows.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libQt6WebEngineCore.so\n";
}
