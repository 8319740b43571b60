// The exiftool jobs against the real exiftool.
#include "formats/exiftool_runner.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <cmath>
#include <filesystem>
#include <thread>

#include "formats/gps_position.h"
#include "tests/formats/container_fixtures.h"
#include "tests/formats/shown_status.h"
#include "tests/support/landing_seam.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Each test gets a fresh folder with its own copy of one JPEG, so a job may change or delete tags
// in image_ without touching the next test. The tests drive the jobs from the command text and the
// argument list, through the run of the program, to the returned status, the message boxes and the
// global gpsPosition(). Some run the exiftool on PATH, others put a shell script in its place to
// force one answer or exit code.
class ExiftoolRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseTempFolder();
    // A folder name that a command processor would take apart.
    dir_ = test::FreshFolder("it's \"a\" $HOME; x %TEMP% dir");
    // The blank in the file name adds to the quotes, dollar and percent signs of the folder, so a
    // path that is not passed on whole fails in each test that runs a program.
    image_ = dir_ + "photo one.jpg";
    // The jobs rewrite the image in place, so they work on a copy and the corpus file keeps its
    // bytes.
    std::filesystem::copy_file(test::Corpus("jpeg/hopper.jpg"), image_);
  }
  std::string dir_, image_;
  ExiftoolParams tool_;  // exiftool on PATH, no backup
};

// Compares the command files byte for byte without running them, then the argument list built from
// the same kind of input.
TEST_F(ExiftoolRunnerTest, CommandLinesAreBuiltFromTheirPieces) {
  const std::string command = dir_ + "start.bat";
  // The sign of a coordinate moves into its Ref tag: -33.8568 becomes South with +33.8568, while
  // the unsigned 151.2153 becomes East and stays as typed. The % of the path is doubled because a
  // batch file would take a single one as the start of a variable. Backup 0 adds
  // -overwrite_original.
  ASSERT_TRUE(WriteExiftoolGpsCommand(command, "/t/result.txt", {"/usr/bin/exiftool", 0}, "/p/a%b.jpg", "-33.8568", "151.2153"));
  EXPECT_EQ(test::ReadFileBytes(command),
            "\"/usr/bin/exiftool\" -GPSLatitudeRef=\"South\" -GPSLongitudeRef=\"East\" -GPSLatitude=\"+33.8568\" "
            "-GPSLongitude=\"151.2153\" -m \"/p/a%%b.jpg\" -overwrite_original >\"/t/result.txt\" 2>&1\n");
  // Only the argument list at the end of this test uses this setting, and so it has no
  // -overwrite_original. The delete command below is handed its own parameters.
  tool_.nExifToolBackup = 1;
  ASSERT_TRUE(WriteExiftoolDeleteGpsCommand(command, "/t/r.txt", {"e", 1}, "/i.jpg"));
  // An empty assignment makes exiftool remove the tag, so the delete is four of them. The two
  // blanks after -m are part of the expected bytes.
  EXPECT_EQ(test::ReadFileBytes(command),
            "\"e\" -GPSLatitudeRef= -GPSLongitudeRef= -GPSLatitude= -GPSLongitude= -m  \"/i.jpg\" >\"/t/r.txt\" 2>&1\n");
  // The dump redirects only standard output. The write and the delete also send the error stream
  // to the result file, where the check looks for it.
  ASSERT_TRUE(WriteExiftoolDumpCommand(command, "/t/i.txt", "e", "/i.jpg"));
  EXPECT_EQ(test::ReadFileBytes(command), "\"e\" \"/i.jpg\" >\"/t/i.txt\"\n");
  // The status of a failed write names the command file itself and the cause, here a folder that
  // does not exist.
  EXPECT_EQ(WriteExiftoolDumpCommand("/no/such/folder/start.bat", "o", "e", "i").Text(),
            "« /no/such/folder/start.bat » : fichier ou dossier introuvable.");

  // The list form has no quotes, no doubled % and no redirection, since each element is one whole
  // argument. The signs are split as in the command file: -0.25 gives West and +0.25, 12.5 gives
  // North and stays as it is.
  EXPECT_EQ(ExiftoolGpsArguments(tool_, "/i.jpg", "12.5", "-0.25"),
            (std::vector<std::string>{"exiftool", "-GPSLatitudeRef=North", "-GPSLongitudeRef=West", "-GPSLatitude=12.5",
                                      "-GPSLongitude=+0.25", "-m", "/i.jpg"}));
}

TEST_F(ExiftoolRunnerTest, OnlyDecimalDegreesAreWritten) {
  // The limit itself is allowed, 90 passes and 90.01 does not, and one leading sign is fine. A
  // lone sign, a second point, a leading blank or any other character refuses the whole text.
  const std::pair<const char*, bool> cases[] = {{"-33.8568", true}, {"90", true},    {"+0.5", true}, {"90.01", false},
                                                {"", false},        {"1e2", false},  {"-", false},   {"12;rm", false},
                                                {"1.2.3", false},   {" 12", false}};
  for (const auto& [text, ok] : cases) EXPECT_EQ(IsDecimalDegrees(text, 90), ok) << text;
  // The limit is the caller's: 90 for a latitude, 180 for a longitude, and it holds for both
  // signs.
  EXPECT_TRUE(IsDecimalDegrees("-180", 180));
  test::ScriptedMessageBoxes boxes;
  const std::string before = test::ReadFileBytes(image_);
  // The latitude is good and the longitude is one degree too far, so a single bad value must stop
  // the whole write: one box, and an image with unchanged bytes.
  EXPECT_FALSE(test::Shown(WriteGpsWithExiftool(tool_, image_, "-33.8568", "181", NoProgress())).ok());
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].caption, "error");
  EXPECT_EQ(test::ReadFileBytes(image_), before);
}

// A full round trip on one image: write, check with a separate exiftool call, read back through
// the job, delete, then write again with the backup on. The steps build on each other, so their
// order matters.
TEST_F(ExiftoolRunnerTest, WritesReadsAndDeletesThePosition) {
  test::ScriptedMessageBoxes boxes;
  ASSERT_TRUE(test::Shown(WriteGpsWithExiftool(tool_, image_, "-33.8568", "151.2153", NoProgress())).ok());
  EXPECT_TRUE(boxes.shown().empty());
  auto tags = test::ExiftoolTags(image_, {"GPSLatitude", "GPSLatitudeRef", "GPSLongitude", "GPSLongitudeRef"});
  EXPECT_EQ(test::TagValue(tags, "GPS:GPSLatitudeRef"), "S");
  EXPECT_EQ(test::TagValue(tags, "GPS:GPSLongitudeRef"), "E");
  // The stored number has no sign. South is told by the Ref tag alone, so 33.8568 is expected here
  // and not -33.8568.
  EXPECT_NEAR(std::stod(test::TagValue(tags, "GPS:GPSLatitude")), 33.8568, 1e-6);
  EXPECT_NEAR(std::stod(test::TagValue(tags, "GPS:GPSLongitude")), 151.2153, 1e-6);
  EXPECT_FALSE(std::filesystem::exists(image_ + "_original"));

  // The position is a global that outlives the jobs. Clearing it first makes sure that the values
  // checked below come from this read.
  gpsPosition() = GpsPosition{};
  ReadGpsWithExiftool(tool_, image_);
  EXPECT_EQ(gpsPosition().gpsLatitudeSign, -1);
  EXPECT_EQ(gpsPosition().gpsLongitudeSign, 1);
  // Positions are whole numbers in units of 1e-7 degree, so 33.8568 degrees are 338568000. The
  // tolerance of 10 units is a millionth of a degree and leaves room for cut fractions.
  EXPECT_NEAR(gpsPosition().gpsLatitude, 338568000, 10);
  EXPECT_NEAR(gpsPosition().gpsLongitude, 1512153000, 10);

  ASSERT_TRUE(test::Shown(DeleteGpsWithExiftool(tool_, image_, NoProgress())).ok());
  tags = test::ExiftoolTags(image_, {"GPSLatitude", "GPSLongitude"});
  // TagValue gives an empty text for a tag that is gone.
  EXPECT_EQ(test::TagValue(tags, "GPS:GPSLatitude"), "");
  EXPECT_EQ(test::TagValue(tags, "GPS:GPSLongitude"), "");
  EXPECT_TRUE(boxes.shown().empty());

  // With the backup setting exiftool keeps the original beside the image.
  tool_.nExifToolBackup = 1;
  ASSERT_TRUE(test::Shown(WriteGpsWithExiftool(tool_, image_, "10", "20", NoProgress())).ok());
  EXPECT_TRUE(std::filesystem::exists(image_ + "_original"));
}

// Covers both ways to an error text: a real run on a file that does not exist, then the result
// check alone on files written by hand.
TEST_F(ExiftoolRunnerTest, AnErrorResultShowsTheCommandLineAndTheError) {
  test::ScriptedMessageBoxes boxes;
  const std::string missing = dir_ + "missing.jpg";
  EXPECT_FALSE(test::Shown(DeleteGpsWithExiftool(tool_, missing, NoProgress())).ok());
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].caption, "error");
  const std::string& text = boxes.shown()[0].text;
  // The text has to begin with the command line, the program in quotes first, so a user sees what
  // was run before what went wrong.
  EXPECT_EQ(text.rfind("\"exiftool\" -GPSLatitudeRef=", 0), 0u) << text;
  EXPECT_NE(text.find("\nError"), std::string::npos) << text;

  // A result that is no error (a count of updated files) gives none.
  const std::string command = dir_ + "c.bat", result = dir_ + "r.txt";
  test::WriteFileBytes(command, "line\n");
  test::WriteFileBytes(result, "    1 image files updated\n");
  std::string out;
  // The check takes the command file, the result file and a text to fill. It returns 0 for an
  // answer that counts as success and 1 for an error.
  EXPECT_EQ(CheckExiftoolResult(command, result, out), 0);
  test::WriteFileBytes(result, "Error: boom\n");
  EXPECT_EQ(CheckExiftoolResult(command, result, out), 1);
  // The error text is the command file's content, a line break, then the result: "line\n" and
  // "Error: boom\n" end up with an empty line between them.
  EXPECT_EQ(out, "line\n\nError: boom\n");
  // The result file is still there, but without a readable command file no text can be put
  // together, so a fixed one takes its place.
  EXPECT_EQ(CheckExiftoolResult(dir_ + "none.bat", result, out), 1);
  EXPECT_EQ(out, "Internal error!");
}

// A program that does not start, ends with an error code, or answers
// nothing has not written the position: the write and the delete say so.
TEST_F(ExiftoolRunnerTest, AMissingFailingOrSilentExiftoolIsAFailure) {
  // Writes a shell script into the test folder and makes it executable, since a file without that
  // permission would not start and would test the wrong failure.
  auto script = [&](const std::string& name, const std::string& body) {
    const std::string path = dir_ + name;
    test::WriteFileBytes(path, "#!/bin/sh\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  };
  // The entry for the missing program must stay first, because the loop compares with
  // cases[0].said to know when the box has to name that program.
  struct Case {
    std::string program;
    const char* said;  // nullptr: success
  } cases[] = {{dir_ + "no-such-exiftool", "n'a pas pu être lancé"},
               {script("fails", "echo 'Warning: cannot write'\nexit 1\n"), "Warning: cannot write\nexiftool a échoué (code de sortie 1)"},
               {script("silent", "exit 0\n"), "exiftool n'a rien répondu"},
               {script("counts", "echo '    1 image files updated'\n"), nullptr}};
  // None of the four programs touches the image, not even the one that reports an update, so the
  // bytes must be the same after all eight jobs.
  const std::string before = test::ReadFileBytes(image_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    for (bool write : {true, false}) {
      test::ScriptedMessageBoxes boxes;
      const ExiftoolParams tool{c.program, 0};
      const Status status = write ? WriteGpsWithExiftool(tool, image_, "10", "20", NoProgress())
                                  : DeleteGpsWithExiftool(tool, image_, NoProgress());
      EXPECT_EQ(test::Shown(status).ok(), c.said == nullptr);
      if (!c.said) {
        EXPECT_TRUE(boxes.shown().empty());
        continue;
      }
      ASSERT_EQ(boxes.shown().size(), 1u);
      EXPECT_EQ(boxes.shown()[0].caption, "error");
      // The quoted command line in the box holds the program's path, so the missing name must
      // appear in its own case and in no other.
      EXPECT_EQ(boxes.shown()[0].text.find("no-such-exiftool") != std::string::npos, c.said == cases[0].said);
      EXPECT_NE(boxes.shown()[0].text.find("\" -GPSLatitudeRef="), std::string::npos) << "the command line";
      EXPECT_NE(boxes.shown()[0].text.find(c.said), std::string::npos) << boxes.shown()[0].text;
    }
  }
  EXPECT_EQ(test::ReadFileBytes(image_), before);
  // An empty answer is no success for the check either.
  const std::string command = dir_ + "c.bat", result = dir_ + "r.txt";
  test::WriteFileBytes(command, "line\n");
  test::WriteFileBytes(result, "");
  std::string out;
  // The file exists but is empty. That is told apart from a missing command file: the command line
  // is still shown, followed by the sentence about the silence.
  EXPECT_EQ(CheckExiftoolResult(command, result, out), 1);
  EXPECT_EQ(out, "line\n\nexiftool n'a rien répondu.");
}

// A command file that cannot be written (a full disk at its sync) stops the
// job before exiftool runs, and the box says the door's cause.
TEST_F(ExiftoolRunnerTest, ACommandFileThatCannotBeWrittenSaysWhy) {
  const std::string before = test::ReadFileBytes(image_);
  for (bool write : {true, false}) {
    SCOPED_TRACE(write ? "write" : "delete");
    test::ScriptedMessageBoxes boxes;
    // Declared outside the inner block, so the simulated disk failure is over before the status is
    // shown and only the job itself runs under it.
    Status status;
    {
      test::DiskFailureScope disk(ENOSPC, 0);
      status = write ? WriteGpsWithExiftool(tool_, image_, "10", "20", NoProgress())
                     : DeleteGpsWithExiftool(tool_, image_, NoProgress());
    }
    EXPECT_FALSE(test::Shown(status).ok());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "error");
    EXPECT_NE(boxes.shown()[0].text.find("start.bat » : le disque est plein."), std::string::npos)
        << boxes.shown()[0].text;
  }
  // Equal bytes after both rounds show that neither job got as far as changing the picture.
  EXPECT_EQ(test::ReadFileBytes(image_), before);
}

TEST_F(ExiftoolRunnerTest, ParsesPrintedPositionsAsDecimals) {
  struct Case {
    const char* seconds;
    // In units of 1e-7 degree and without a sign. For 0.5 seconds the sum is 350000000 + 6500000 +
    // 1388.89, which is cut to 356501388, where rounding would give 356501389.
    int32_t magnitude;
  };
  // 35 deg 39' s": 35e7 + 39 x 166666.667 + s x 2777.777777778, cut.
  const Case cases[] = {{"26.40", 356573333}, {"26", 356572222}, {"26.400", 356573333}, {"0.5", 356501388}};
  for (const Case& c : cases) {
    const std::string file = dir_ + "geo.txt";
    // The text follows exiftool's printed layout. It has a Ref line for the latitude only, so West
    // has to come from the letter at the end of the longitude.
    test::WriteFileBytes(file, std::string("GPS Latitude Ref                : North\n"
                                           "GPS Latitude                    : 35 deg 39' ") +
                                   c.seconds + "\" N\nGPS Longitude                   : 139 deg 0' 0.00\" W\n");
    gpsPosition() = GpsPosition{};
    ASSERT_EQ(ParseExiftoolGps(file), 0);
    EXPECT_EQ(gpsPosition().gpsLatitude, c.magnitude) << c.seconds;
    EXPECT_EQ(gpsPosition().gpsLatitudeSign, 1);
    // The magnitude stays positive and the sign is kept apart. Even 180 degrees, 1800000000, fits
    // into 32 bits.
    EXPECT_EQ(gpsPosition().gpsLongitude, 1390000000);
    EXPECT_EQ(gpsPosition().gpsLongitudeSign, -1);
  }
  // A file that cannot be opened gives 1, a parsed one 0.
  EXPECT_EQ(ParseExiftoolGps(dir_ + "nothing.txt"), 1);
}

TEST_F(ExiftoolRunnerTest, TheTagListIsOpenedAndKept) {
  std::string opened;
  // Stands in for the program that would open the list on screen. It notes the path and reports
  // success.
  TagListOpener previous = SetTagListOpener([&](const std::string& path) {
    opened = path;
    return true;
  });
  const std::string list = ShowTagsWithExiftool(tool_, image_, NoProgress());
  // The opener refers to a local variable, so the previous one is put back as soon as the call is
  // done.
  SetTagListOpener(previous);
  EXPECT_EQ(opened, list);
  EXPECT_EQ(std::filesystem::path(list).filename(), "photo one.txt");
  // The list must still be on disk after the call, because the program that opened it may read it
  // later.
  EXPECT_NE(test::ReadFileBytes(list).find("photo one.jpg"), std::string::npos);
  // A program that cannot start gives an empty path instead of the name of a list that was never
  // filled.
  EXPECT_EQ(ShowTagsWithExiftool({"/no/such/exiftool", 0}, image_, NoProgress()), "");
}

// The window that waits for exiftool is called back on its own thread while
// the child runs, whether the job shows progress or not.
TEST_F(ExiftoolRunnerTest, TheWaitHookIsCalledWhileExiftoolRuns) {
  const std::string slow = dir_ + "slow exiftool";
  // The script ignores its arguments and sleeps half a second, which gives the waiting loop time
  // for several polls. Its answer has the printed form that the position reader parses.
  test::WriteFileBytes(slow,
                       "#!/bin/sh\nsleep 0.5\ncat <<'E'\n"
                       "GPS Latitude                    : 35 deg 39' 0.00\" N\n"
                       "GPS Longitude                   : 139 deg 0' 0.00\" E\nE\n");
  std::filesystem::permissions(slow, std::filesystem::perms::owner_all);
  int calls = 0;
  bool otherThread = false;
  const std::thread::id waiting = std::this_thread::get_id();
  ExiftoolWaitHook previous = SetExiftoolWaitHook([&] {
    ++calls;
    // Once set it stays set, so a single call from a wrong thread is enough to fail the test.
    otherThread = otherThread || std::this_thread::get_id() != waiting;
  });
  gpsPosition() = GpsPosition{};
  ReadGpsWithExiftool({slow, 0}, image_);
  // The hook's counter runs on over both jobs. This value splits it into the calls of the read and
  // those of the write.
  const int readCalls = calls;
  struct Counting : ProgressStop {
    int reports = 0;
    void Progress(int, ProgressPhase) override { ++reports; }
  } counting;
  // The returned status is left alone, as only the number of polls and reports counts here.
  WriteGpsWithExiftool({slow, 0}, image_, "1", "2", counting);  // a job that shows progress
  // The hook refers to local variables of this test, so it must be taken out before they go.
  SetExiftoolWaitHook(previous);
  EXPECT_GE(readCalls, 2);
  EXPECT_GE(calls - readCalls, 2);
  EXPECT_EQ(counting.reports, calls - readCalls) << "one report per poll, to the object handed";
  EXPECT_FALSE(otherThread);
  // 35 degrees and 39 minutes are 350000000 + 6500000, which shows that the slow answer was waited
  // for and parsed.
  EXPECT_EQ(gpsPosition().gpsLatitude, 356500000);
}

}  // namespace
}  // namespace lentiva
