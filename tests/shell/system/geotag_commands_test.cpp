// The map query of a GPS position and the folder watch.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>

#include "formats/image_comment.h"
#include "shell/state/pair_records.h"
#include "shell/state/shell_state.h"
#include "shell/system/geotag_commands.h"
#include "tests/shell/scripted_ui.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Each axis is a whole number of ten-millionths of a degree plus a separate sign: 355000000 with
// sign -1 gives -35.5000000. Small values keep their leading zeros, so 10 gives 0.0000010. A sign
// of 0 on either axis, as in the last two cases, makes the whole query empty.
TEST(Geotag, QueryCarriesLatitudeThenLongitudeWithSevenDecimals) {
  struct Case {
    GpsPosition p;
    const char* query;
  } cases[] = {
      {{355000000, -1, 1395000000, 1}, "?Geox=-35.5000000&Geoy=139.5000000"},
      {{485000001, 1, 5000000, 1}, "?Geox=48.5000001&Geoy=0.5000000"},
      {{10, 1, 1234567, -1}, "?Geox=0.0000010&Geoy=-0.1234567"},
      {{355000000, 0, 0, 0}, ""},
      {{355000000, 1, 1, 0}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GeotagQuery(c.p), c.query);
}

// A left file without a GPS position read by the Exif reader gives the
// picture the left slot's comment.
TEST(Geotag, ReadingThePositionTakesTheLeftSlotsComment) {
  test::ResetProgramState();
  const std::string folder = test::FreshFolder("geotag_comment");
  DibPtr eye = test::GradientDib(16, 12, 1);
  ASSERT_TRUE(test::WriteJpeg(folder + "l.jpg", eye.get()));
  ImageSlot& left = *pairRecords().stereoPair.left;
  left.path = folder + "l.jpg";
  left.comment = "Gauche";
  const std::string savedTool = shell().Exiftool;
  shell().Exiftool = folder + "no-exiftool";  // no program: the Exif reader answers
  imageComment() = "Autre";
  for (int command : {2248, 2250}) {
    ReadGeotagPosition(command);
    EXPECT_EQ(imageComment(), "Gauche") << command;
    // Put back to a different text so that the second command can't pass on the comment left by
    // the first.
    imageComment() = "Autre";
  }
  shell().Exiftool = savedTool;
  imageComment().clear();
  test::ResetProgramState();
}

// Lets the watcher see the folder for a while.
void Wait(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    // Events queued for this thread run only while it processes them; a plain sleep for the whole
    // time would hold them back. The short sleep below keeps the loop from spinning.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

TEST(FolderWatch, OpensEachNewMpoOnceAndNothingElse) {
  std::string dir = test::FreshFolder("watched");
  // Written before the watch starts, so it counts as already there and must not be opened.
  test::WriteFileBytes(dir + "old.mpo", "old");
  std::vector<std::string> opened;
  FolderWatch watch([&](const std::string& path) { opened.push_back(path); });
  // The folder is passed without its trailing separator, yet opened paths must still come out as
  // folder, separator and name.
  ASSERT_TRUE(watch.Start(dir.substr(0, dir.size() - 1)));
  Wait(400);
  EXPECT_TRUE(opened.empty());

  test::WriteFileBytes(dir + "new.mpo", "a picture");
  test::WriteFileBytes(dir + "note.txt", "not a picture");
  Wait(1500);
  // Stops the test here on a wrong count, since the next line reads the first element.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], dir + "new.mpo");

  std::remove((dir + "old.mpo").c_str());
  Wait(1000);
  EXPECT_EQ(opened.size(), 1u);  // a deletion opens nothing

  watch.Stop();
  test::WriteFileBytes(dir + "later.mpo", "x");
  Wait(700);
  EXPECT_EQ(opened.size(), 1u);
}

TEST(FolderWatch, CommandIsRefusedWithNothingShown) {
  test::ResetProgramState();
  test::ScriptedUi ui;
  FolderWatch watch([](const std::string&) {});
  ToggleFolderWatch(ui, watch);
  EXPECT_FALSE(watch.active());
  EXPECT_TRUE(ui.shown.empty());

  std::string dir = test::FreshFolder("watchshown");
  test::WriteFileBytes(dir + "a.mpo", "x");
  // The watched folder comes from this path: the file name and the separator before it are
  // dropped.
  pairRecords().slotRecordA.path = dir + "a.mpo";
  pairRecords().slotRecordA.loaded = 1;
  ToggleFolderWatch(ui, watch);
  EXPECT_TRUE(watch.active());
  EXPECT_EQ(watch.folder(), dir.substr(0, dir.size() - 1));
  ToggleFolderWatch(ui, watch);
  EXPECT_FALSE(watch.active());
  // The refused call added nothing, so both entries come from the start and the stop.
  EXPECT_EQ(ui.shown.size(), 2u);
  test::ResetProgramState();
}

}  // namespace
}  // namespace lentiva
