// The map windows in the real web engine, without network: the page shows the
// query's position, a scripted pick fills "datalatlon", the search fails
// cleanly, 1003 tags a JPEG copy through exiftool and the capture gives a
// 2w x h pair. Skipped where the web engine cannot start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>

#include "core/temp_folder.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "publish/map/geotag_windows.h"
#include "publish/map/map_engine.h"
#include "shell/files/next_picture.h"
#include "shell/state/shell_state.h"
#include "shell/system/geotag_commands.h"
#include "tests/support/modal_guard.h"
#include "tests/support/test_env.h"

// The web engine library itself frees some of its objects with a smaller
// sized delete than it allocated them with; that is its own, not ours.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
// It (and fontconfig under it) also keeps some allocations until the process
// ends: the suppressions of every test binary (test_main.cpp) name both.

namespace lentiva {
namespace {

const bool kInstalled = test::SetApplicationFactory([](int& argc, char** argv) -> QGuiApplication* {
  // CI runs as root, where the engine's sandbox cannot start.
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
  // As in the program: no OpenGL context at start; the engine module is
  // loaded with the first map view.
  return new QApplication(argc, argv);
});

bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// The result of a script, waited for at most 20 s.
std::string Evaluate(MapView& view, const std::string& script) {
  bool done = false;
  std::string result = "<no answer>";
  view.Evaluate(script, [&](const std::string& text) {
    result = text;
    done = true;
  });
  WaitFor([&] { return done; }, 20000);
  return result;
}

std::string Picked(MapView& view) {
  std::string text = "<no answer>";
  bool done = false;
  view.ReadPicked([&](const std::string& t) {
    text = t;
    done = true;
  });
  WaitFor([&] { return done; }, 20000);
  return text;
}

// Waits for the page; false (and the test skips) when the engine gave none.
bool Loaded(MapView& view) { return WaitFor([&] { return view.loaded(); }, 60000) && view.loadOk(); }

// Without the web engine neither window stays open: a box says why, and the
// modal dialog is never entered.
TEST(MapWindows, WithoutTheWebEngineTheWindowsCloseAtOnce) {
  ForceNoMapEngine(true);
  test::ScriptedMessageBoxes boxes;
  test::ModalGuard guard;  // a dialog entered after all fails the test, it does not hang it
  geotagTarget().geotagMapUrl = kGeotagPage;
  EXPECT_EQ(OpenGeotagMapWindow(nullptr), nullptr);
  EXPECT_EQ(openMapWindow(), nullptr);
  OpenGeotagEditDialog(nullptr, nullptr);
  EXPECT_EQ(openGeotagDialog(), nullptr);
  EXPECT_EQ(slideShow().geotagEditOpen, 0);
  ForceNoMapEngine(false);
  ASSERT_EQ(boxes.shown().size(), 2u);
  for (const auto& box : boxes.shown()) {
    EXPECT_NE(box.text.find("carte"), std::string::npos) << box.text;
    EXPECT_EQ(box.caption, "Attention");
  }
}

const char* kClick = "map.fire('click', {latlng: L.latLng(10, 20)}); 1";

TEST(MapWindows, MapWindowShowsThePositionPicksSearchesAndCaptures) {
  geotagTarget().geotagMapUrl = std::string(kEarthPage) + "?Geox=-33.8567844&Geoy=151.2152967";
  MapWindow* window = OpenGeotagMapWindow(nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(OpenGeotagMapWindow(nullptr), window) << "a second request keeps the one window";
  if (!Loaded(window->view())) {
    CloseGeotagWindows();
    GTEST_SKIP() << "the web engine did not load the page";
  }
  EXPECT_EQ(Picked(window->view()), "(-33.8567844, 151.2152967)");
  EXPECT_EQ(Evaluate(window->view(), "String(map.hasLayer(marker))"), "true");

  Evaluate(window->view(), kClick);
  EXPECT_EQ(Picked(window->view()), "(10.0000000, 20.0000000)");

  // Without network the search says so and the marker stays.
  window->model().Search("Tour \"Eiffel\"");
  EXPECT_TRUE(WaitFor([&] {
    return Evaluate(window->view(), "document.getElementById('message').textContent") ==
           "La recherche d'adresse demande une connexion Internet.";
  }, 30000));
  EXPECT_EQ(Picked(window->view()), "(10.0000000, 20.0000000)");

  window->model().ToggleNavigation();
  EXPECT_TRUE(WaitFor([&] { return Evaluate(window->view(), "String(!!zoom._map)") == "false"; }, 20000));
  window->model().ToggleNavigation();

  // "L", then closing the window: the pair still reaches the clipboard.
  QGuiApplication::clipboard()->clear();
  const QSize view = window->view().widget()->size();
  window->Capture();
  EXPECT_EQ(static_cast<QPushButton*>(window->control(kCaptureButton))->text(), "R");
  window->close();
  ASSERT_TRUE(WaitFor([] { return openMapWindow() == nullptr; }, 10000));
  const QImage pair = QGuiApplication::clipboard()->image();
  EXPECT_EQ(pair.size(), QSize(2 * (view.width() - 38), view.height() - 16));
}

TEST(MapWindows, GeotagDialogWritesThePickedPositionIntoTheFile) {
  if (platform::RunProgram({"sh", "-c", "command -v exiftool >/dev/null"}) != 0) GTEST_SKIP() << "no exiftool";
  AdvanceTempFolderNumber();  // the runners' job files
  const std::string dir = test::FreshFolder("mapdialog");
  const std::string file = dir + "shown.jpg";
  test::WriteFileBytes(file, test::ReadFileBytes(test::Corpus("jpeg/hopper.jpg")));
  const std::string tool = dir + "exiftool-limited";
  test::WriteFileBytes(tool, "#!/bin/sh\nexec timeout 60 exiftool \"$@\"\n");
  ::chmod(tool.c_str(), 0755);
  shell().Exiftool = tool;
  shell().nExifToolBackup = 0;
  gpsPosition() = GpsPosition{};
  GeotagTarget& t = geotagTarget();
  t.geotagMapUrl = kGeotagPage;
  t.geotagLeftImagePath = t.geotagRightImagePath = file;

  test::ScriptedMessageBoxes boxes;
  boxes.Answer(platform::IDOK);
  auto dialog = std::make_unique<GeotagDialog>(nullptr, nullptr);
  dialog->show();
  if (!Loaded(dialog->view())) GTEST_SKIP() << "the web engine did not load the page";
  EXPECT_EQ(Picked(dialog->view()), "") << "no position, no marker";
  Evaluate(dialog->view(), kClick);
  static_cast<QPushButton*>(dialog->control(kWriteButton))->click();
  ASSERT_TRUE(WaitFor([&] { return !boxes.shown().empty(); }, 20000));
  EXPECT_EQ(boxes.shown()[0].text, "Écrire les infos géo (10.0000000,20.0000000) dans le fichier affiché ?");

  const std::string out = dir + "gps.txt";
  platform::RunOptions options;
  options.stdoutPath = out;
  options.poll = [](int polls) { return polls < 1200; };
  platform::RunProgram({"exiftool", "-q", "-q", "-n", "-p", "$GPSLatitude $GPSLongitude", file}, options);
  EXPECT_EQ(test::ReadFileBytes(out), "10 20\n");
  shell().Exiftool.clear();
}

}  // namespace
}  // namespace lentiva
