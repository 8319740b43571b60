// The geotag windows without the web view: texts of the page's commands, the
// picked position, GPS tags written and removed by the real exiftool on a
// copy of a small JPEG, and the stereo capture of the map.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <sys/stat.h>

#include "core/temp_folder.h"
#include "formats/exiftool_runner.h"
#include "platform/process.h"
#include "publish/geotag_map.h"
#include "shell/files/next_picture.h"
#include "shell/base/command_bus.h"
#include "shell/state/metadata_params.h"
#include "shell/state/shell_state.h"
#include "shell/system/geotag_commands.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Checks the geotag code at three depths: functions that turn positions and typed text into page
// commands, a GeotagDialogModel that runs the real exiftool on copied JPEGs, and a MapWindowModel
// whose grabbed views are painted here. Both models reach the outside through a host of callbacks,
// so the tests fill those with recorders and compare what was navigated, asked, shown or sent.
// Much state is shared through accessors such as shell(), geotagTarget(), gpsPosition() and
// mapWindowState(); it outlives a test, so each value a test relies on has to be set before the
// model is used.
TEST(GeotagMap, PickedPositionIsReadFromTheParenthesisedPair) {
  struct Case {
    const char* text;
    const char* lat;
    const char* lon;
  } cases[] = {
      {"( -33.8567844 , 151.2152967 )", "-33.8567844", "151.2152967"},
      {"(48.8583701,2.2944813)", "48.8583701", "2.2944813"},
      {"(1.5, 2.5) and more", "1.5", "2.5"},
      {"-33.8, 151.2)", "", ""},  // no opening parenthesis
      {"(-33.8, 151.2", "", ""},  // no closing one
      {"(-33.8 151.2)", "", ""},  // no comma
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // Both outputs start as "old", so a failed parse must be seen to empty them and not merely
    // leave them alone.
    std::string lat = "old", lon = "old";
    const int length = ParseLatLonPair(c.text, lat, lon);
    EXPECT_EQ(lat, c.lat) << c.text;
    EXPECT_EQ(lon, c.lon) << c.text;
    // The return value is the length of the longitude text: 3 for "(1.5, 2.5) and more", and 0
    // when the parse fails.
    EXPECT_EQ(length, int(lon.size())) << c.text;
  }
}

TEST(GeotagMap, PickedDegreesAreDecimalsInRange) {
  // The second argument bounds the absolute value and is itself allowed: "-180.0" passes at 180,
  // while "180.0000001" does not.
  for (const char* good : {"0", "-33.8567844", "151.2152967", "90", "-180.0"})
    EXPECT_TRUE(IsPickedDegrees(good, 180)) << good;
  // Accepted is an optional minus, digits, and a point only with digits on both sides. Exponents,
  // plus signs, blanks and decimal commas fail, because accepted text goes unquoted into a script
  // command.
  for (const char* bad : {"", "-", "1.", ".5", "+1", "1e3", "1,5", "180.0000001", "12);alert(1", " 1"})
    EXPECT_FALSE(IsPickedDegrees(bad, 180)) << bad;
  EXPECT_FALSE(IsPickedDegrees("90.5", 90));
}

TEST(GeotagMap, SouthernPositionShowsItsMinusInTitleAndMarkerCommand) {
  // A position is two magnitudes in units of 1e-7 degree, each followed by its sign: 338567844
  // with -1 reads -33.8567844. A default GpsPosition has latitude sign 0, which stands for no
  // position.
  GpsPosition sydney{338567844, -1, 1512152967, 1};
  EXPECT_EQ(GeotagTitle("/p/a.jpg", sydney), "/p/a.jpg (-33.8567844,151.2152967)");
  EXPECT_EQ(MovePositionAddress(sydney), "javascript:movePosition(-33.8567844,151.2152967);void(0);");
  EXPECT_EQ(ScriptOfAddress(MovePositionAddress(sydney)), "movePosition(-33.8567844,151.2152967);void(0);");
  GpsPosition west{5, 1, 3, -1};
  // Magnitudes below one degree need zero padding to seven decimals, so 5 becomes 0.0000005. The
  // minus must come from the sign field, since a whole part of 0 cannot carry it.
  EXPECT_EQ(GpsPositionText(west), "0.0000005,-0.0000003");
  EXPECT_EQ(GeotagTitle("/p/a.jpg", GpsPosition{}),
            "/p/a.jpg (Pas d'informations GPS trouvées dans les données EXIF.)");
  EXPECT_EQ(ScriptOfAddress("http://example.org/"), "");
}

TEST(GeotagMap, OutsideTextReachesThePageOnlyAsDataOrNotAtAll) {
  EXPECT_EQ(MoveAddressAddress("Tour Eiffel"), "javascript:moveAddress(\"Tour Eiffel\");void(0);");
  // Quotes and backslashes are escaped, so the typed text cannot end the string literal it is
  // placed in.
  EXPECT_EQ(MoveAddressAddress("a\");alert(\"x"), "javascript:moveAddress(\"a\\\");alert(\\\"x\");void(0);");
  EXPECT_EQ(MoveAddressAddress("back\\slash\nline"), "javascript:moveAddress(\"back\\\\slash\\nline\");void(0);");
  // These three bytes are U+2028, a line separator that older JavaScript does not allow raw inside
  // a string literal.
  EXPECT_EQ(MoveAddressAddress("\xe2\x80\xa8"), "javascript:moveAddress(\"\\u2028\");void(0);");
  // The box keeps 128 characters, counted as characters, not bytes.
  const std::string long_text(200, 'e');
  EXPECT_EQ(MoveAddressAddress(long_text), "javascript:moveAddress(\"" + std::string(128, 'e') + "\");void(0);");

  EXPECT_EQ(MovePickedAddress("-33.85,151.21"), "javascript:movePosition(-33.85,151.21);void(0);");
  // An unusable pair gives an empty address. Latitude is held to 90 and longitude to 180, so
  // "91,0" and "0,181" both fail, as does a second comma.
  for (const char* bad : {"", "1", "1,", "91,0", "0,181", "1);alert(1,2", "1,2,3"})
    EXPECT_EQ(MovePickedAddress(bad), "") << bad;

  EXPECT_EQ(MapPageQuery("-33.85", "151.21"), "?Geox=-33.85&Geoy=151.21");
  // Values are percent-encoded as UTF-8 bytes, with a space as %20. An unencoded & or = would let
  // a value start another parameter.
  EXPECT_EQ(MapPageQuery("1&x=2", "é #"), "?Geox=1%26x%3D2&Geoy=%C3%A9%20%23");
  EXPECT_EQ(MapPageQuery("", ""), "?Geox=&Geoy=");
  EXPECT_EQ(StereoShiftAddress(-12), "javascript:StereoShift(-12);void(0);");
}

// A recording host for the geotag dialog's model.
struct DialogRecorder {
  // The callbacks made by Host() capture this, so a recorder must stay in place and outlive each
  // model that uses its host.
  std::vector<std::string> navigated;
  std::string title;
  // Reading an absent id with [] gives false, the same as a hidden control. Only count() tells
  // that the model never touched it.
  std::map<int, bool> shown;
  std::vector<std::string> asked;
  std::vector<int> sent;
  // One answer serves each question until a test changes it.
  int answer = platform::IDOK;
  GeotagDialogHost Host() {
    GeotagDialogHost h;
    h.navigate = [this](const std::string& a) { navigated.push_back(a); };
    h.setTitle = [this](const std::string& t) { title = t; };
    h.showControl = [this](int id, bool s) { shown[id] = s; };
    h.ask = [this](const std::string& text, const std::string&, unsigned) {
      asked.push_back(text);
      return answer;
    };
    h.sendFrame = [this](int id) { sent.push_back(id); };
    return h;
  }
};

// exiftool under a time limit, as the setting the runners use.
std::string LimitedExiftool(const std::string& dir) {
  const std::string path = dir + "exiftool-limited";
  // exec puts timeout in the shell's place, and the quoted "$@" keeps paths with blanks whole. The
  // file is written as plain data, so it needs the chmod below before it can be run.
  test::WriteFileBytes(path, "#!/bin/sh\nexec timeout 60 exiftool \"$@\"\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

// What exiftool reads back: "lat lon" as signed decimals, or "".
std::string ExiftoolPosition(const std::string& file) {
  const std::string out = test::FreshFolder("gps-out") + "gps.txt";
  platform::RunOptions options;
  options.stdoutPath = out;
  options.poll = [](int polls) { return polls < 1200; };
  // With -n the values come as signed decimals. A -p line whose tag is missing is not printed, so
  // an untagged file leaves the output empty, and the doubled -q silences the warning about it.
  platform::RunProgram({"exiftool", "-q", "-q", "-n", "-p", "$GPSLatitude $GPSLongitude", file}, options);
  std::string text = test::ReadFileBytes(out);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Gives each test two separate copies of the same untagged JPEG as left and right pictures, a
// time-limited exiftool and an empty position.
class GeotagDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here returns from SetUp and the test body does not run, but TearDown still does.
    if (platform::RunProgram({"sh", "-c", "command -v exiftool >/dev/null"}) != 0) GTEST_SKIP() << "no exiftool";
    AdvanceTempFolderNumber();  // the runners' job files
    dir_ = test::FreshFolder("geotag");
    left_ = dir_ + "left.jpg";
    right_ = dir_ + "right.jpg";
    test::WriteFileBytes(left_, test::ReadFileBytes(test::Corpus("jpeg/hopper.jpg")));
    test::WriteFileBytes(right_, test::ReadFileBytes(test::Corpus("jpeg/hopper.jpg")));
    shell().Exiftool = LimitedExiftool(dir_);
    shell().nExifToolBackup = 0;
    GeotagTarget& t = geotagTarget();
    t.geotagMapUrl = "qrc:/map/geotag.html";
    t.geotagLeftImagePath = left_;
    t.geotagRightImagePath = right_;
    // Without this reset a position read by an earlier test would still be there when the next
    // dialog opens, and its delete button would show.
    gpsPosition() = GpsPosition{};
  }
  // Only the exiftool setting is cleared; the target paths and the position stay as the test left
  // them.
  void TearDown() override { shell().Exiftool.clear(); }
  std::string dir_, left_, right_;
};

TEST_F(GeotagDialogTest, WritingThePickedPositionTagsBothFilesAndRefreshes) {
  DialogRecorder rec;
  GeotagDialogModel model(rec.Host());
  EXPECT_EQ(model.Open(), "qrc:/map/geotag.html");
  EXPECT_FALSE(rec.shown[kDeleteButton]) << "no position yet";
  EXPECT_EQ(rec.shown.count(kWriteButton), 0u) << "exiftool and the file are there";

  // Unreadable page texts write nothing and ask nothing.
  for (const char* text : {"", "-33.85, 151.21)", "(abc, 151.21)", "(-33.85, )"}) EXPECT_FALSE(model.WritePicked(text));
  EXPECT_TRUE(rec.asked.empty());

  rec.answer = platform::IDCANCEL;
  EXPECT_FALSE(model.WritePicked("(-33.8567844, 151.2152967)"));
  EXPECT_EQ(ExiftoolPosition(left_), "");

  rec.answer = platform::IDOK;
  test::ScriptedMessageBoxes boxes;
  EXPECT_TRUE(model.WritePicked("( -33.8567844 , 151.2152967 )"));
  EXPECT_TRUE(boxes.shown().empty()) << "no error box";
  // One question comes from the cancelled attempt and one from the accepted one; the four
  // unreadable texts added none.
  ASSERT_EQ(rec.asked.size(), 2u);
  EXPECT_EQ(rec.asked[1], "Écrire les infos géo (-33.8567844,151.2152967) dans le fichier affiché ?");
  for (const std::string& file : {left_, right_}) {
    const std::string read = ExiftoolPosition(file);
    ASSERT_EQ(read.substr(0, 9), "-33.85678") << file << ": " << read;
    EXPECT_NE(read.find(" 151.21529"), std::string::npos) << read;
  }
  // The frame is told once for the whole write, not once per file, and not at all for the
  // cancelled attempt.
  EXPECT_EQ(rec.sent, std::vector<int>{2248});
  // The frame's 2248 re-reads the file; here the test plays it.
  ReadGpsWithExiftool(ExiftoolParamsOf(shell()), left_);
  model.Refresh();
  EXPECT_EQ(gpsPosition().gpsLatitudeSign, -1);
  EXPECT_TRUE(rec.shown[kDeleteButton]);
  // exiftool prints seconds to 0.01": the position comes back within 3e-6 degree.
  EXPECT_EQ(rec.navigated.back().rfind("javascript:movePosition(-33.85678", 0), 0u) << rec.navigated.back();
  // -33.8567844 is 33° 51' 24.42384"; with the seconds cut to 24.42 it reads back as -33.8567833,
  // so the comparison stops at the fifth decimal.
  EXPECT_EQ(rec.title.rfind(left_ + " (-33.85678", 0), 0u) << rec.title;

  rec.answer = platform::IDCANCEL;
  EXPECT_FALSE(model.DeleteGps());
  EXPECT_NE(ExiftoolPosition(left_), "");
  rec.answer = platform::IDOK;
  EXPECT_TRUE(model.DeleteGps());
  EXPECT_EQ(ExiftoolPosition(left_), "");
  EXPECT_NE(ExiftoolPosition(right_), "") << "only the shown left file loses its tags";
  // The recorder's sendFrame only notes the id and nothing is re-read here, so DeleteGps itself
  // must empty the position and update page, button and title.
  EXPECT_EQ(gpsPosition().gpsLatitudeSign, 0);
  EXPECT_EQ(rec.navigated.back(), kHideMarkerAddress);
  EXPECT_FALSE(rec.shown[kDeleteButton]);
  EXPECT_EQ(rec.title, left_ + " (Pas d'informations GPS trouvées dans les données EXIF.)");
}

// A delete that exiftool did not carry out keeps the position and its button.
TEST_F(GeotagDialogTest, AFailedDeleteKeepsThePosition) {
  DialogRecorder rec;
  GeotagDialogModel model(rec.Host());
  model.Open();
  rec.answer = platform::IDOK;
  ASSERT_TRUE(model.WritePicked("(10.5, -20.25)"));
  ReadGpsWithExiftool(ExiftoolParamsOf(shell()), left_);
  model.Refresh();
  ASSERT_TRUE(rec.shown[kDeleteButton]);
  const std::string failing = dir_ + "failing-exiftool";
  test::WriteFileBytes(failing, "#!/bin/sh\necho 'Warning: nothing done'\nexit 1\n");
  ::chmod(failing.c_str(), 0755);
  shell().Exiftool = failing;
  test::ScriptedMessageBoxes boxes;
  EXPECT_FALSE(model.DeleteGps());
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].caption, "error");
  EXPECT_EQ(gpsPosition().gpsLatitudeSign, 1);
  EXPECT_TRUE(rec.shown[kDeleteButton]);
  // ExiftoolPosition runs exiftool by its plain name, not through the setting, so it still reads
  // the file while the setting points at the failing script. Both values are whole minutes (10°
  // 30', 20° 15') and come back exactly.
  EXPECT_EQ(ExiftoolPosition(left_), "10.5 -20.25");
}

TEST_F(GeotagDialogTest, OneFileIsWrittenOnceAndMissingToolsHideTheirButtons) {
  // Both targets now name the left copy, so right_ on disk must stay untagged.
  geotagTarget().geotagRightImagePath = left_;
  DialogRecorder rec;
  GeotagDialogModel model(rec.Host());
  model.Open();
  EXPECT_TRUE(model.WritePicked("(10.5, -20.25)"));
  EXPECT_EQ(ExiftoolPosition(left_), "10.5 -20.25");
  EXPECT_EQ(ExiftoolPosition(right_), "");

  shell().Exiftool = dir_ + "no-such-exiftool";
  DialogRecorder without;
  GeotagDialogModel(without.Host()).Open();
  for (int id : {kWriteButton, kDeleteButton, kShowExifButton}) EXPECT_FALSE(without.shown[id]) << id;
  // Stepping needs no exiftool, so the model leaves the next button alone.
  EXPECT_EQ(without.shown.count(kNextButton), 0u);

  geotagTarget().geotagLeftImagePath = dir_ + "gone.jpg";
  // With a working exiftool again, the missing picture alone must hide all five buttons.
  shell().Exiftool = LimitedExiftool(dir_);
  DialogRecorder gone;
  GeotagDialogModel(gone.Host()).Open();
  for (int id : {kWriteButton, kNextButton, kPreviousButton, kDeleteButton, kShowExifButton})
    EXPECT_FALSE(gone.shown[id]) << id;
}

TEST_F(GeotagDialogTest, StepsThroughThePicturesOfTheFolder) {
  const std::string folder = test::FreshFolder("geostep");
  for (const char* name : {"A.jpg", "B.jpg", "C.jpg", "D.jpg"})
    test::WriteFileBytes(folder + name, test::ReadFileBytes(test::Corpus("jpeg/hopper.jpg")));
  ASSERT_TRUE(ShowMetadataStatus(nullptr, WriteGpsWithExiftool(ExiftoolParamsOf(shell()), folder + "C.jpg", "-35.5", "0.25", NoProgress())).ok());
  // The wrapper's path is kept across the making of the frame and put back, so later reads run
  // under the time limit whatever that does to the setting.
  const std::string exiftool = shell().Exiftool;
  test::TestFrame t;
  shell().Exiftool = exiftool;
  slideShow() = SlideShowState{};
  frame().leftFileName = folder + "A.jpg";
  frame().rightFileName = folder + "B.jpg";
  t.window->bus().Send(2072);
  t.window->bus().DrainPosted();
  ASSERT_TRUE(pairRecords().BothLoaded());
  t.window->bus().Send(2248);

  DialogRecorder rec;
  GeotagDialogHost host = rec.Host();
  // Replaced before the model is built, this sends the model's commands to the real bus. A Step
  // then runs through the frame's command and the showGeotag hook back into model.Refresh().
  host.sendFrame = [&](int id) { t.window->bus().Send(id); };
  GeotagDialogModel model(host);
  EXPECT_EQ(model.Open(), std::string(kGeotagPage));
  // Open leaves the caption alone when there is no position, whereas a later Refresh writes the
  // "Pas d'informations" title.
  EXPECT_EQ(rec.title, "") << "no position: the caption stays";
  // What the windows install: the open dialog follows each step.
  nextPictureHooks().showGeotag = [&] { model.Refresh(); };
  slideShow().geotagEditOpen = 1;

  model.Step(2069);
  // One step moves by a pair, from A and B to C and D. C is the only tagged picture, and its -35.5
  // and 0.25 are whole minutes, so all seven decimals can be compared.
  EXPECT_EQ(rec.title, folder + "C.jpg (-35.5000000,0.2500000)");
  EXPECT_EQ(rec.navigated.back(), "javascript:movePosition(-35.5000000,0.2500000);void(0);");
  EXPECT_EQ(geotagTarget().geotagRightImagePath, folder + "D.jpg");
  model.Step(2070);
  EXPECT_EQ(rec.title, folder + "A.jpg (Pas d'informations GPS trouvées dans les données EXIF.)");
  EXPECT_EQ(rec.navigated.back(), kHideMarkerAddress);
  // The hook holds a reference to the local model, so it must be cleared before the model goes
  // away.
  nextPictureHooks().showGeotag = nullptr;
  slideShow() = SlideShowState{};
}

TEST(GeotagMap, PickedPositionIsHandedToTheOpenDialog) {
  DialogRecorder rec;
  GeotagDialogModel dialog(rec.Host());
  bool open = false, moved = false, opened = false;
  MapWindowHost host;
  host.navigate = [](const std::string&) {};
  host.geotagDialogOpen = [&] { return open; };
  host.moveGeotagDialog = [&] {
    moved = true;
    dialog.MoveToPicked();
  };
  host.openGeotagDialog = [&] { opened = true; };
  MapWindowModel map(host);

  // GoogleMaps parses the pair and stores it for the dialog, then either opens a dialog or moves
  // the open one, as geotagDialogOpen answers.
  map.GoogleMaps("(48.8583701, 2.2944813)");
  EXPECT_TRUE(opened);
  EXPECT_EQ(geotagTarget().geotagMapUrl, std::string(kGeotagPage) + "?Geox=48.8583701&Geoy=2.2944813");

  open = true;
  map.GoogleMaps("(-1.5, 2.5)");
  EXPECT_TRUE(moved);
  EXPECT_EQ(mapWindowState().geotagPickedPosition, "-1.5,2.5");
  EXPECT_EQ(rec.navigated.back(), "javascript:movePosition(-1.5,2.5);void(0);");

  // An unreadable position passes on empty values and moves nothing.
  rec.navigated.clear();
  map.GoogleMaps("no position");
  EXPECT_EQ(geotagTarget().geotagMapUrl, std::string(kGeotagPage) + "?Geox=&Geoy=");
  // Two empty texts joined by the comma give ",", which MoveToPicked cannot turn into an address,
  // so the page gets no command.
  EXPECT_EQ(mapWindowState().geotagPickedPosition, ",");
  EXPECT_TRUE(rec.navigated.empty());
}

TEST(GeotagMap, NavigationTogglesBetweenShowAndHide) {
  std::vector<std::string> navigated;
  MapWindowHost host;
  host.navigate = [&](const std::string& a) { navigated.push_back(a); };
  MapWindowModel map(host);
  // The flag is shared state and decides the direction: from 1 the first toggle hides the
  // navigation and the second shows it again.
  mapWindowState().mapNavigationShown = 1;
  map.ToggleNavigation();
  map.ToggleNavigation();
  EXPECT_EQ(navigated, (std::vector<std::string>{kHideNavAddress, kShowNavAddress}));
}

TEST(GeotagMap, StereoCaptureJoinsTwoShotsOfTheViewSideBySide) {
  struct Case {
    const char* shift;
    std::vector<std::string> navigated;
  } cases[] = {
      {"30", {"javascript:StereoShift(30);void(0);", kStereoShiftRetAddress}},
      {"0", {}},
      {"-5", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> navigated;
    std::vector<std::string> captions;
    int grabs = 0, pasted = 0;
    MapWindowHost host;
    host.navigate = [&](const std::string& a) { navigated.push_back(a); };
    host.setCaptureText = [&](const std::string& t) { captions.push_back(t); };
    host.grabView = [&] {
      QImage view(200, 120, QImage::Format_RGB32);
      // The first shot is red and the second blue, which tells the halves of the joined picture
      // apart.
      view.fill(grabs++ == 0 ? Qt::red : Qt::blue);
      view.setPixelColor(11, 16, Qt::green);  // the capture's first pixel
      return view;
    };
    host.pastePair = [&] { ++pasted; };
    MapWindowModel map(host);
    // A capture takes two calls: the first stores a shot and leaves capturing() true, the second
    // adds the other shot, ends the capture and pastes the pair.
    ASSERT_TRUE(map.Capture(c.shift));
    EXPECT_TRUE(map.capturing());
    EXPECT_EQ(pasted, 0);
    ASSERT_TRUE(map.Capture(c.shift));
    EXPECT_FALSE(map.capturing());
    EXPECT_EQ(pasted, 1);
    EXPECT_EQ(captions, (std::vector<std::string>{"R", "L"}));
    EXPECT_EQ(navigated, c.navigated) << c.shift;
    const QImage& pair = map.pair();
    // Each shot loses 38 columns, 11 at the left and 27 at the right, and its top 16 rows. A 200 x
    // 120 view leaves 162 x 104, so the pair is 324 x 104.
    ASSERT_EQ(pair.width(), 2 * (200 - 38));
    ASSERT_EQ(pair.height(), 120 - 16);
    EXPECT_EQ(pair.pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(pair.pixelColor(161, 50), QColor(Qt::red));
    // Column 161 is the last of the first shot and 162 the first of the second, so the green
    // corner pixel must appear again exactly here.
    EXPECT_EQ(pair.pixelColor(162, 0), QColor(Qt::green));
    EXPECT_EQ(pair.pixelColor(323, 103), QColor(Qt::blue));
  }

  MapWindowHost tiny;
  // A view 38 wide leaves 38 - 38 = 0 columns, so Capture refuses it and no capture is begun.
  tiny.grabView = [] { return QImage(38, 100, QImage::Format_RGB32); };
  MapWindowModel small(tiny);
  EXPECT_FALSE(small.Capture("30"));
  EXPECT_FALSE(small.capturing());
}

}  // namespace
}  // namespace lentiva
