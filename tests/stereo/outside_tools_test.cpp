#include "stereo/outside_tools.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include "core/path_utils.h"
#include "core/temp_folder.h"
#include "formats/jpeg_reader.h"
#include "formats/tiff_file.h"
#include "platform/private_dir.h"
#include "platform/process.h"
#include "stereo/aligner_params.h"
#include "stereo/alignment_values.h"
#include "stereo/auto_alignment.h"
#include "stereo/control_point_fit.h"
#include "stereo/keypoint_files.h"
#include "tests/stereo/align_test_support.h"
#include "tests/stereo/test_eyes.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/fifo.h"
#include "tests/support/file_size_limit.h"

namespace lentiva {
namespace {

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// The cosima working folders still there (each run's own, "cosima-" and six
// letters, in the run's temporary folder or the private base).
std::vector<std::string> CosimaFoldersLeft() {
  std::vector<std::string> left;
  std::string run;
  CreateTempFolder(run);
  for (const std::string& parent : {run, platform::PrivateTempBase()}) {
    std::error_code ec;
    if (parent.empty()) continue;
    for (const auto& entry : std::filesystem::directory_iterator(parent, ec))
      if (entry.path().filename().string().starts_with("cosima-")) left.push_back(entry.path().string());
  }
  return left;
}

// The six report lines, with the height given (a shell expression).
std::string ReportLines(const std::string& height) {
  return "printf 'Mean error of height = %s\\nMean error of size = 0\\nMean error of rotation = 0\\n"
         "Mean error of vergence = 0\\nNear point deviation = 30\\nNear point deviation = 10\\n' \"" + height +
         "\" > cosima_report.txt\n";
}

void WriteScript(const std::string& path, const std::string& body) {
  test::WriteFileBytes(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

// Grid points of a w x h pair, the right ones `dy` lower and `dx` right.
std::string PointLines(int w, int h, double dx, double dy) {
  std::string text;
  char line[160];
  for (int j = 1; j < 8; ++j)
    for (int i = 1; i < 10; ++i) {
      const double x = w * i / 10.0, y = h * j / 8.0;
      std::snprintf(line, sizeof line, "c n0 N1 x%f y%f X%f Y%f t0\n", x, y, x + dx, y + dy);
      text += line;
    }
  return text;
}

class OutsideTools : public ::testing::Test {
 protected:
  void SetUp() override {
    AdvanceTempFolderNumber();
    dir_ = test::FreshFolder("tools");
    tools_ = dir_ + "Autopano/";
    std::filesystem::create_directories(tools_);
    settings_.Autopano = tools_;
    state_.autoAlignMode = 1, state_.recompute = 1, settings_.nReport = 0, settings_.nBarrel = 5100;
    settings_.stereoWindowMode = 0, settings_.nAutopara = 0, settings_.nNotuserot = 0;
  }
  // One alignment on the fixture's state, as the window counts it: 0 aligned, 1 not.
  int Align(const std::string& leftPath, const PackedDib* l, const PackedDib* r) {
    return RunAutoAlignment(AlignInput{leftPath, l, r}, settings_, state_, NoProgress()).ok() ? 0 : 1;
  }
  int Cosima(const std::string& leftPath, const PackedDib* l, const PackedDib* r) {
    return RunCosimaAlignment(AlignInput{leftPath, l, r}, settings_, state_, NoProgress()).ok() ? 0 : 1;
  }
  AlignerSettings settings_;
  AlignerState state_;
  std::string dir_, tools_;
};

TEST_F(OutsideTools, CommandFilesAreWrittenByteForByte) {
  const std::string tools = "C:\\Tools\\";
  const std::string p = dir_ + "start.bat";
  ASSERT_TRUE(WriteAutopanoSiftBatch(p, tools).ok());
  EXPECT_EQ(test::ReadFileBytes(p),
            "\"C:\\Tools\\generatekeys.exe\" image_l.tif image_l.tif.gz 700\r\n"
            "\"C:\\Tools\\generatekeys.exe\" image_r.tif image_r.tif.gz 700\r\n"
            "\"C:\\Tools\\autopano\" --maxmatches 0 --ransac off output.oto image_l.tif.gz image_r.tif.gz\r\n");
  ASSERT_TRUE(WriteAutopanoBatch(p, tools).ok());
  EXPECT_EQ(test::ReadFileBytes(p), "\"C:\\Tools\\autopano.exe\" .\\ /validation:0 /name:output\r\n");
  ASSERT_TRUE(WriteSiftKeypointBatch(p, tools).ok());
  EXPECT_EQ(test::ReadFileBytes(p),
            "\"C:\\Tools\\sift_keypoint.exe\" /quiet image_l.tif image_l.key\r\n"
            "\"C:\\Tools\\sift_keypoint.exe\" /quiet image_r.tif image_r.key\r\n");
  ASSERT_TRUE(WriteCosimaBatch(p).ok());
  EXPECT_EQ(test::ReadFileBytes(p), "cosima.exe /LR=0 /SO=1 /AO=0 <file.txt\r\n");
  ASSERT_TRUE(WriteCosimaAnswers(p).ok());
  EXPECT_EQ(test::ReadFileBytes(p), "\r\nn\r\n");
  EXPECT_FALSE(WriteAutopanoBatch(dir_ + "missing/start.bat", tools).ok());
}

TEST_F(OutsideTools, GeneratekeysAndAutopanoGiveThePoints) {
  const int w = 320, h = 240;
  test::WriteFileBytes(dir_ + "points.txt", PointLines(w, h, 6, 5));
  WriteScript(tools_ + "generatekeys.exe", "[ \"$3\" = 700 ] && [ -s \"$1\" ] || exit 3\ncp \"$1\" \"$2\"\n");
  WriteScript(tools_ + "autopano",
              "[ \"$*\" = \"--maxmatches 0 --ransac off output.oto image_l.tif.gz image_r.tif.gz\" ] || exit 3\n"
              "[ -f image_l.tif.gz ] && [ -f image_r.tif.gz ] || exit 4\n"
              "cp '" + dir_ + "points.txt' output.oto\n");
  settings_.featureMatcherKind = 1;
  DibPtr l = test::TexturedEye(w, h, 1), r = test::TexturedEye(w, h, 2);
  ASSERT_EQ(Align("", l.get(), r.get()), 0);
  EXPECT_EQ(state_.values.alignOffsetY, -5);
  EXPECT_EQ(state_.values.alignOffsetX, 6);
  EXPECT_EQ(state_.fit.autoAlignMatchCount, 63);
}

TEST_F(OutsideTools, AutopanoExeWritesOutput0) {
  test::WriteFileBytes(dir_ + "points.txt", PointLines(200, 100, 3, -2));
  WriteScript(tools_ + "autopano.exe", "[ \"$*\" = '.\\ /validation:0 /name:output' ] || exit 3\n"
                                        "cp '" + dir_ + "points.txt' output0.oto\n");
  settings_.featureMatcherKind = 2;
  DibPtr l = test::TexturedEye(200, 100, 1);
  ASSERT_EQ(Align("", l.get(), l.get()), 0);
  EXPECT_EQ(state_.values.alignOffsetY, 2);
}

TEST_F(OutsideTools, SiftKeypointGetsReducedTiffsAndItsKeysAreScaledBack) {
  // One key file for both eyes: the matches have no disparity.
  std::string keys = "12 128\n";
  for (int i = 0; i < 12; ++i) {
    keys += std::to_string(100 + 40 * i) + " " + std::to_string(40 + 30 * i) + " 2 0\n";
    for (int k = 0; k < 128; ++k) keys += std::to_string((k * 37 + i * 101) % 256) + " ";
    keys += "\n";
  }
  test::WriteFileBytes(dir_ + "keys.key", keys);
  std::filesystem::create_directories(dir_ + "seen");
  WriteScript(tools_ + "sift_keypoint.exe", "[ \"$1\" = /quiet ] || exit 3\n"
                                             "cp \"$2\" '" + dir_ + "seen/'\n"
                                             "cp '" + dir_ + "keys.key' \"$3\"\n");
  settings_.featureMatcherKind = 3;
  DibPtr big = test::FilledEye(3000, 2000, [](int x, int y) { return test::Px{x & 255, y & 255, 9}; });
  ASSERT_EQ(Align("", big.get(), big.get()), 0);
  for (const char* name : {"image_l.tif", "image_r.tif"}) {
    DibPtr tiff = LoadTiffAsDib(dir_ + "seen/" + name, test::TestDecodeOptions());
    ASSERT_TRUE(tiff) << name;
    EXPECT_EQ(GetDibWidth(tiff.get()), 800);
    EXPECT_EQ(GetDibHeight(tiff.get()), 533);
  }
  // Scale 3.75: the first key (100, 40) is read back at (375, 150).
  const ControlPointFitState& s = state_.fit;
  ASSERT_EQ(s.controlPointCount, 12);
  bool found = false;
  for (const ControlPoint& p : s.filePoints) found = found || (p.x == 375 && p.y == 150 && p.X == 375);
  EXPECT_TRUE(found);
}

// A tool is looked for under its name without ".exe" first, then with it.
TEST_F(OutsideTools, ToolsAreFoundWithoutExeFirst) {
  test::WriteFileBytes(dir_ + "points.txt", PointLines(200, 100, 3, -2));
  const std::string windowsRan = "touch '" + dir_ + "windows-name-ran'\nexit 3\n";
  WriteScript(tools_ + "autopano", "[ \"$1\" = '.\\' ] && cp '" + dir_ + "points.txt' output0.oto ||"
                                   " cp '" + dir_ + "points.txt' output.oto\n");
  WriteScript(tools_ + "autopano.exe", windowsRan);
  WriteScript(tools_ + "generatekeys", "cp \"$1\" \"$2\"\n");
  WriteScript(tools_ + "generatekeys.exe", windowsRan);
  DibPtr l = test::TexturedEye(200, 100, 1);
  for (int kind : {1, 2}) {
    settings_.featureMatcherKind = kind;
    state_.values = {};
    ASSERT_EQ(Align("", l.get(), l.get()), 0) << kind;
    EXPECT_EQ(state_.values.alignOffsetY, 2) << kind;
  }
  EXPECT_FALSE(Exists(dir_ + "windows-name-ran"));
  EXPECT_EQ(TakeMissingToolText(), "");
}

TEST_F(OutsideTools, AMissingToolGivesNoPointsAndIsNamed) {
  settings_.featureMatcherKind = 1;
  DibPtr l = test::TexturedEye(120, 80, 1);
  EXPECT_EQ(Align("", l.get(), l.get()), 1);
  EXPECT_EQ(TakeMissingToolText(),
            "Programme introuvable : " + tools_ + "generatekeys ou " + tools_ + "generatekeys.exe");
  EXPECT_EQ(TakeMissingToolText(), "") << "taken once";
  // Present but not executable counts as missing too.
  test::WriteFileBytes(tools_ + "autopano.exe", "#!/bin/sh\nexit 0\n");
  settings_.featureMatcherKind = 2;
  EXPECT_EQ(Align("", l.get(), l.get()), 1);
  ToolRun run{{tools_ + "autopano.exe"}, dir_, "", false};
  EXPECT_EQ(RunTool(run, NoProgress()), platform::kProgramNotStarted);
}

TEST_F(OutsideTools, ToolsReadTheirAnswersAndAStopEndsThem) {
  test::WriteFileBytes(dir_ + "answers.txt", "1\r\n2\r\n");
  WriteScript(tools_ + "reader", "cat > '" + dir_ + "heard'\n");
  EXPECT_EQ(RunTool(ToolRun{{tools_ + "reader"}, dir_, dir_ + "answers.txt", false}, NoProgress()), 0);
  EXPECT_EQ(test::ReadFileBytes(dir_ + "heard"), "1\r\n2\r\n");

  // A tool that hangs is ended once the stop is asked.
  WriteScript(tools_ + "hang", "echo $$ > '" + dir_ + "pid'\nexec sleep 30\n");
  std::atomic<bool> stop{false};
  struct StopOnFlag : ProgressStop {
    explicit StopOnFlag(const std::atomic<bool>& f) : flag(f) {}
    void Progress(int, ProgressPhase) override {}
    bool StopRequested() override { return flag.load(); }
    const std::atomic<bool>& flag;
  } stopOnFlag(stop);
  std::thread raise([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  });
  EXPECT_EQ(RunTool(ToolRun{{tools_ + "hang"}, dir_, "", false}, stopOnFlag), platform::kProgramNotStarted);
  raise.join();
  const int pid = std::stoi(test::ReadFileBytes(dir_ + "pid"));
  EXPECT_NE(::kill(pid, 0), 0) << "the tool still runs";
}

TEST_F(OutsideTools, QuickModeNeverStartsATool) {
  WriteScript(tools_ + "autopano.exe", "touch '" + dir_ + "started'\n");
  settings_.featureMatcherKind = 2, state_.autoAlignMode = 0, settings_.quickAlignSize = 0;
  const std::string left = dir_ + "left.jpg";
  test::WriteFileBytes(left, "x");
  DibPtr l = test::TexturedEye(320, 240, 1);
  DibPtr r = test::Transformed(l.get(), 0, 1.0, 4, 0);
  EXPECT_EQ(Align(left, l.get(), r.get()), 0);
  EXPECT_FALSE(Exists(dir_ + "started"));
  EXPECT_FALSE(Exists(AlignmentValueFilePathFor(left)));
  EXPECT_GT(state_.fit.autoAlignMatchCount, 20);
}

TEST_F(OutsideTools, TgaRoundTripAndReaderLimits) {
  DibPtr eye = test::TaggedEye(7, 3, 200);
  const std::string path = dir_ + "a.tga";
  ASSERT_TRUE(WriteTga(path, eye.get()).ok());
  const std::string bytes = test::ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), 18u + 7 * 3 * 3);
  EXPECT_EQ(bytes.substr(0, 18), std::string("\0\0\2\0\0\0\0\0\0\0\0\0\7\0\3\0\x18\0", 18));
  DibPtr back = ReadTga(path);
  ASSERT_TRUE(back);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(test::At(back.get(), x, y), test::At(eye.get(), x, y));

  // Run-length, top row first, 32 bits: a repeat packet longer than the row is clipped.
  std::string rle("\0\0\x0a\0\0\0\0\0\0\0\0\0\3\0\2\0\x20\x20", 18);
  rle += std::string("\x84\x01\x02\x03\xff", 5);               // 5 x (1,2,3) for a row of 3
  rle += std::string("\x02\x0a\x0b\x0c\xff\x0d\x0e\x0f\xff\x10\x11\x12\xff", 13);  // three raw pixels
  test::WriteFileBytes(dir_ + "rle.tga", rle);
  DibPtr r = ReadTga(dir_ + "rle.tga");
  ASSERT_TRUE(r);
  EXPECT_EQ(test::At(r.get(), 2, 1), (test::Px{3, 2, 1}));  // the top row
  EXPECT_EQ(test::At(r.get(), 0, 0), (test::Px{0x0c, 0x0b, 0x0a}));
  EXPECT_EQ(test::At(r.get(), 2, 0), (test::Px{0x12, 0x11, 0x10}));

  struct Bad {
    const char* name;
    std::string bytes;
  };
  std::string mapped = bytes;
  mapped[1] = 1;
  std::string paletted = bytes;
  paletted[2] = 1;
  std::string sixteen = bytes;
  sixteen[16] = 16;
  std::string huge("\0\0\x0a\0\0\0\0\0\0\0\0\0\xff\xff\xff\xff\x18\0\x80\1\2\3", 22);
  const Bad bad[] = {{"short", bytes.substr(0, bytes.size() - 1)}, {"header only", bytes.substr(0, 10)},
                     {"colour map", mapped}, {"palette type", paletted}, {"16 bits", sixteen}, {"huge rle", huge}};
  for (const Bad& b : bad) {
    test::WriteFileBytes(dir_ + "bad.tga", b.bytes);
    EXPECT_FALSE(ReadTga(dir_ + "bad.tga")) << b.name;
  }
  EXPECT_FALSE(ReadTga(dir_ + "missing.tga"));
  const Status unwritten = WriteTga(dir_ + "no/such/a.tga", eye.get());
  EXPECT_FALSE(unwritten.ok());
  ASSERT_EQ(unwritten.messages().size(), 1u);
  // A file written that cannot be: the "cannot write" text with the door's reason.
  EXPECT_EQ(unwritten.messages()[0].textId, 2509);
  EXPECT_NE(unwritten.messages()[0].text.find("« " + dir_ + "no/such/a.tga » : "), std::string::npos)
      << unwritten.messages()[0].text;
  EXPECT_EQ(unwritten.messages()[0].caption, dir_ + "no/such/a.tga");
}

TEST_F(OutsideTools, CosimaReportValuesInHundredths) {
  struct Case {
    const char* text;
    int value;
  };
  for (const Case& c : {Case{"x = 1.5", 150}, {"x =2", 200}, {"x = -0.25", -25}, {"x = 1.239 px", 123}, {"x", 0}})
    EXPECT_EQ(ParseCosimaValue(c.text), c.value) << c.text;
  const std::string report = dir_ + "cosima_report.txt";
  test::WriteFileBytes(report,
                       "Cosima\nMean error of height = -1.26 pixel\nMean error of size = 0.04\n"
                       "Mean error of rotation = 0.15\nother = 9\nMean error of vergence = 0.2\n"
                       "Near point deviation = 12.5\nNear point deviation = 2.5\n");
  CosimaReport r;
  ASSERT_TRUE(ReadCosimaReport(report, r).ok());
  EXPECT_EQ(r.height, -126);
  EXPECT_EQ(r.nearPoint2, 250);
  AlignmentValues a;
  CameraModel camera;
  ApplyCosimaReport(r, a, camera);
  EXPECT_EQ(camera.fieldOfView, 272);
  EXPECT_EQ(a.alignOffsetY, -1);
  EXPECT_EQ(a.alignSizeL, 0);
  EXPECT_EQ(a.alignSizeR, 0);
  EXPECT_EQ(a.alignRotationL, -1);
  EXPECT_EQ(a.alignRotationR, 1);
  EXPECT_EQ(a.alignPerspectiveVL, 2);
  EXPECT_EQ(a.alignPerspectiveVR, -2);
  EXPECT_EQ(a.alignOffsetX, 10);
  test::WriteFileBytes(report, "Mean error of height = 1\nMean error of size = 1\n");
  EXPECT_FALSE(ReadCosimaReport(report, r).ok());
  EXPECT_FALSE(ReadCosimaReport(dir_ + "missing.txt", r).ok());
}

TEST_F(OutsideTools, CosimaRunLeavesItsReportAndPictureBesideTheLeftImage) {
  // Named "cosima.exe" where the program folder holds "cosima".
  const std::string program = dir_ + "cosima";
  WriteScript(program, "[ \"$*\" = '/LR=0 /SO=1 /AO=0' ] && [ -f file.txt ] && [ -s image_r.tga ] || exit 3\n"
                       "printf 'Mean error of height = 2.0\\nMean error of size = 0\\nMean error of rotation = 0\\n"
                       "Mean error of vergence = 0\\nNear point deviation = 30\\nNear point deviation = 10\\n' > cosima_report.txt\n"
                       "cp image_l.tga image_cs.tga\n");
  WriteScript(dir_ + "cosima.exe", "exit 3\n");
  settings_.cosimaProgramPath = dir_ + "cosima.exe";
  const std::string left = dir_ + "pair_l.jpg";
  test::WriteFileBytes(left, "x");
  DibPtr l = test::TaggedEye(16, 8, 10), r = test::TaggedEye(16, 8, 20);
  ASSERT_EQ(Cosima(left, l.get(), r.get()), 0);
  EXPECT_EQ(state_.values.alignOffsetY, 2);
  EXPECT_EQ(state_.values.alignOffsetX, 20);
  EXPECT_TRUE(Exists(dir_ + "pair_l.adj"));
  DibPtr rectified = LoadJpegAsDib(dir_ + "cosima_output/pair_l_cs.jpg", nullptr, nullptr, 0, NoProgress());
  ASSERT_TRUE(rectified);
  EXPECT_EQ(GetDibWidth(rectified.get()), 16);
  EXPECT_TRUE(CosimaFoldersLeft().empty());

  // The report beside the image is used without running cosima.
  state_.recompute = 0;
  settings_.cosimaProgramPath = dir_ + "missing-program";
  state_.values = {};
  EXPECT_EQ(Cosima(left, l.get(), r.get()), 0);
  EXPECT_EQ(state_.values.alignOffsetX, 20);
  // Recomputing without the program fails, and the report stays.
  const std::string report = test::ReadFileBytes(dir_ + "pair_l.adj");
  state_.recompute = 1;
  EXPECT_EQ(Cosima(left, l.get(), r.get()), 1);
  EXPECT_EQ(test::ReadFileBytes(dir_ + "pair_l.adj"), report);
  EXPECT_EQ(TakeMissingToolText(),
            "Programme introuvable : " + dir_ + "missing-program ou " + dir_ + "missing-program.exe");
}

// A report computed again replaces the user's only when cosima gives a whole
// new one; a report past the read bound is refused by its size, with a word,
// and nothing of it is copied beside the picture.
TEST_F(OutsideTools, CosimaRerunKeepsTheUsersReportUntilANewOneReplacesIt) {
  const std::string sixLines =
      "printf 'Mean error of height = 3.0\\nMean error of size = 0\\nMean error of rotation = 0\\n"
      "Mean error of vergence = 0\\nNear point deviation = 30\\nNear point deviation = 10\\n' > cosima_report.txt\n";
  const std::string tooLarge = "head -c " + std::to_string(kMaxCosimaReportBytes + 1) + " /dev/zero > cosima_report.txt\n";
  const std::string userReport = "the user's report\n";
  const std::string left = dir_ + "pair_l.jpg", adj = dir_ + "pair_l.adj";
  test::WriteFileBytes(left, "x");
  DibPtr l = test::TaggedEye(16, 8, 10), r = test::TaggedEye(16, 8, 20);
  settings_.cosimaProgramPath = dir_ + "cosima";
  struct Case {
    const char* name;
    std::string script;
    bool aligned;
    std::string why, then;  // the start of what the failure says, and a later part of it
  } cases[] = {
      {"no report", "exit 0\n", false,
       "cosima s'est terminé avec le code 0 sans rapport lisible : « ", "/cosima_report.txt » : fichier ou dossier"},
      {"five lines", "printf 'Mean error of height = 3.0\\n' > cosima_report.txt\n", false,
       "cosima s'est terminé avec le code 0 ; son rapport « ", "/cosima_report.txt » ne donne pas les six valeurs."},
      {"past the bound", tooLarge, false, "cosima s'est terminé avec le code 0 sans rapport lisible : Le rapport de cosima « ",
       "/cosima_report.txt » dépasse 1 Mo"},
      {"a new report", sixLines, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFileBytes(adj, userReport);
    WriteScript(dir_ + "cosima", c.script);
    state_.recompute = 1;
    EXPECT_EQ(Cosima(left, l.get(), r.get()), c.aligned ? 0 : 1);
    const std::string why = TakeMissingToolText();
    EXPECT_EQ(why.substr(0, c.why.size()), c.why) << why;
    EXPECT_NE(why.find(c.then), std::string::npos) << why;
    if (c.why.empty()) EXPECT_EQ(why, "");
    if (c.aligned) {
      EXPECT_EQ(state_.values.alignOffsetY, 3);
      EXPECT_NE(test::ReadFileBytes(adj).find("Mean error of height = 3.0"), std::string::npos);
    } else {
      EXPECT_EQ(test::ReadFileBytes(adj), userReport);
    }
    EXPECT_TRUE(CosimaFoldersLeft().empty());
  }
  // A report of the user's past the bound is refused unread, with the same word.
  WriteScript(dir_ + "cosima", tooLarge);
  std::filesystem::resize_file(adj, kMaxCosimaReportBytes + 1);
  state_.recompute = 0;
  EXPECT_EQ(Cosima(left, l.get(), r.get()), 1);
  EXPECT_EQ(TakeMissingToolText(), "Le rapport de cosima « " + adj + " » dépasse 1 Mo : il n'est pas lu.");
}

// What the outside tools leave is read only when it is a regular file: a FIFO
// under the name of their output is refused at once, where opening it would
// wait for a writer for ever.
TEST_F(OutsideTools, EveryReaderOfTheToolsOutputRefusesAFifoAtOnce) {
  const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> cases = {
      {"control points",
       [](const std::string& f) {
         ControlPointFitState fit;
         ReadControlPoints(fit, f);
         return fit.controlPointCount == 0;
       }},
      {"TGA", [](const std::string& f) { return !ReadTga(f); }},
      {"cosima report",
       [](const std::string& f) {
         CosimaReport r;
         return !ReadCosimaReport(f, r).ok();
       }},
      {"keypoints", [](const std::string& f) { return ReadKeypointFile(f).empty() && ReadKeypointCount(f) <= 0; }},
  };
  for (const auto& [name, fails] : cases) {
    SCOPED_TRACE(name);
    const std::string fifo = test::MakeFifo(dir_ + "output.oto");
    ASSERT_FALSE(fifo.empty());
    bool failed = false;
    EXPECT_TRUE(test::ReturnsWithoutWaiting(fifo, [&] { failed = fails(fifo); }));
    EXPECT_TRUE(failed);
  }
}

// A folder or a FIFO that cosima leaves where its report or its picture
// should be: the report's fails the run and is named, the picture's only
// skips the picture; the program goes on and the working folder is removed.
TEST_F(OutsideTools, CosimaOutputThatIsNoFileFailsOrIsSkipped) {
  const std::string report =
      "printf 'Mean error of height = 2.0\\nMean error of size = 0\\nMean error of rotation = 0\\n"
      "Mean error of vergence = 0\\nNear point deviation = 30\\nNear point deviation = 10\\n' > cosima_report.txt\n";
  struct Case {
    const char* name;
    std::string script;
    bool aligned;
  } cases[] = {
      {"report is a folder", "mkdir cosima_report.txt\n", false},
      {"report is a FIFO", "mkfifo cosima_report.txt\n", false},
      {"picture is a folder", report + "mkdir image_cs.tga\n", true},
      {"picture is a FIFO", report + "mkfifo image_cs.tga\n", true},
  };
  const std::string left = dir_ + "pair_l.jpg";
  test::WriteFileBytes(left, "x");
  DibPtr l = test::TaggedEye(16, 8, 10), r = test::TaggedEye(16, 8, 20);
  settings_.cosimaProgramPath = dir_ + "cosima";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_ + "cosima_output");
    std::filesystem::remove(dir_ + "pair_l.adj");
    WriteScript(dir_ + "cosima", c.script);
    state_.recompute = 1;
    int result = -1;
    // The FIFO's name in the run's working folder, for a reader that would wait on it.
    auto waitedOn = [&]() -> std::string {
      const std::vector<std::string> folders = CosimaFoldersLeft();
      return folders.empty() ? "" : folders[0] + (c.aligned ? "/image_cs.tga" : "/cosima_report.txt");
    };
    std::string why;  // taken on the thread that ran cosima
    EXPECT_TRUE(test::ReturnsWithoutWaiting(std::function<std::string()>(waitedOn), [&] {
      result = Cosima(left, l.get(), r.get());
      why = TakeMissingToolText();
    }));
    EXPECT_EQ(result, c.aligned ? 0 : 1);
    if (c.aligned) {
      EXPECT_EQ(why, "");
      EXPECT_EQ(state_.values.alignOffsetY, 2);
      EXPECT_FALSE(Exists(dir_ + "cosima_output/pair_l_cs.jpg"));
    } else {
      EXPECT_NE(why.find("cosima_report.txt"), std::string::npos) << why;
      EXPECT_FALSE(Exists(dir_ + "pair_l.adj"));
    }
    EXPECT_TRUE(CosimaFoldersLeft().empty());
  }
}

// The "alignment" folder beside the pictures is made for a value file only:
// when the file cannot be written (here the disk is full for anything larger
// than the tool's few points), the folder made for it goes again, while a
// folder that was there stays.
TEST_F(OutsideTools, TheAlignmentFolderStaysOnlyWithItsValueFile) {
  std::string points;
  char line[160];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(line, sizeof line, "c x%d y%d X%d Y%d\n", 20 + 40 * i, 30 + 10 * i, 23 + 40 * i, 28 + 10 * i);
    points += line;
  }
  test::WriteFileBytes(dir_ + "points.txt", points);
  WriteScript(tools_ + "autopano.exe", "cp '" + dir_ + "points.txt' output0.oto\n");
  settings_.featureMatcherKind = 2;
  const std::string left = dir_ + "pair_l.jpg";
  test::WriteFileBytes(left, "x");
  DibPtr l = test::TexturedEye(200, 100, 1);
  for (bool folderBefore : {false, true}) {
    SCOPED_TRACE(folderBefore);
    std::filesystem::remove_all(dir_ + "alignment");
    if (folderBefore) std::filesystem::create_directory(dir_ + "alignment");
    state_.recompute = 1;
    {
      test::FileSizeLimit full(points.size() + 40);
      ASSERT_TRUE(full.active());
      Align(left, l.get(), l.get());
    }
    EXPECT_EQ(state_.fit.unwrittenValueFile, dir_ + "alignment/pair_l.alv");
    EXPECT_EQ(Exists(dir_ + "alignment"), folderBefore);
  }
  // With room the file is written, and its folder with it.
  std::filesystem::remove_all(dir_ + "alignment");
  state_.recompute = 1;
  Align(left, l.get(), l.get());
  EXPECT_TRUE(Exists(dir_ + "alignment/pair_l.alv"));
}

// A run's result is only what its own cosima wrote: what an earlier run (one
// the program was killed in) left in the old shared folder is never read, a
// cosima that fails or is killed fails the run with how it ended, and
// nothing is written beside the picture.
TEST_F(OutsideTools, CosimaThatFailsGivesNoEarlierRunsResult) {
  const std::string shared = platform::PrivateTempBase() + "cosima/";
  std::filesystem::create_directories(shared);
  test::WriteFileBytes(shared + "cosima_report.txt", "");
  WriteScript(dir_ + "earlier", ReportLines("7.0"));
  ASSERT_EQ(platform::RunProgram({dir_ + "earlier"}, shared), 0);
  DibPtr l = test::TaggedEye(16, 8, 10), r = test::TaggedEye(16, 8, 20);
  ASSERT_TRUE(WriteTga(shared + "image_cs.tga", l.get()).ok());
  const std::string left = dir_ + "pair_l.jpg";
  test::WriteFileBytes(left, "x");
  settings_.cosimaProgramPath = dir_ + "cosima";
  // The folder cosima starts in holds its inputs alone.
  const std::string alone = "[ -e cosima_report.txt ] || [ -e image_cs.tga ] && exit 9\n";
  struct Case {
    const char* name;
    std::string script, why;
  } cases[] = {
      {"fails", "exit 5\n", "cosima s'est terminé avec le code 5 sans rapport lisible : « "},
      {"killed", "kill -9 $$\n", "cosima s'est terminé avec le code 137 (arrêté par le signal 9) sans rapport"},
      {"killed halfway through its report",
       "printf 'Mean error of height = 3.0\\n' > cosima_report.txt\ncp image_l.tga image_cs.tga\nkill -9 $$\n",
       "cosima s'est terminé avec le code 137 (arrêté par le signal 9) ; son rapport « "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteScript(dir_ + "cosima", alone + c.script);
    state_.recompute = 1;
    state_.values.alignOffsetY = 99;
    EXPECT_EQ(Cosima(left, l.get(), r.get()), 1);
    const std::string why = TakeMissingToolText();
    EXPECT_EQ(why.substr(0, c.why.size()), c.why) << why;
    EXPECT_EQ(state_.values.alignOffsetY, 0) << "no earlier pair's values";
    EXPECT_FALSE(Exists(dir_ + "pair_l.adj"));
    EXPECT_FALSE(Exists(dir_ + "cosima_output/pair_l_cs.jpg"));
    EXPECT_TRUE(CosimaFoldersLeft().empty());
  }
  EXPECT_TRUE(Exists(shared + "cosima_report.txt")) << "another run's folder is not this run's to empty";
}

// Cosima does not run on pictures that could not be written: the run fails
// and says which file, with the system's reason, as a file not written.
TEST_F(OutsideTools, CosimaDoesNotRunOnPicturesNotWritten) {
  WriteScript(dir_ + "cosima", "touch '" + dir_ + "ran'\n");
  settings_.cosimaProgramPath = dir_ + "cosima";
  const std::string left = dir_ + "pair_l.jpg";
  test::WriteFileBytes(left, "x");
  DibPtr l = test::TaggedEye(16, 8, 10), r = test::TaggedEye(16, 8, 20);  // 402 bytes each as TGA
  state_.recompute = 1;
  Status status;
  {
    test::FileSizeLimit full(300);
    ASSERT_TRUE(full.active());
    status = RunCosimaAlignment(AlignInput{left, l.get(), r.get()}, settings_, state_, NoProgress());
  }
  EXPECT_FALSE(status.ok());
  ASSERT_EQ(status.messages().size(), 1u);
  const StatusMessage& m = status.messages()[0];
  EXPECT_EQ(m.textId, 2509);
  EXPECT_TRUE(m.caption.ends_with("/image_l.tga")) << m.caption;
  EXPECT_NE(m.text.find("« " + m.caption + " » : "), std::string::npos) << m.text;
  EXPECT_FALSE(Exists(dir_ + "ran"));
  EXPECT_FALSE(Exists(dir_ + "pair_l.adj"));
  EXPECT_TRUE(CosimaFoldersLeft().empty());
}

// Two runs at once (two pairs, or two instances of the program) each work in
// a folder of their own and each get their own tool's values.
TEST_F(OutsideTools, TwoCosimaRunsShareNoFile) {
  std::string first, second;
  ASSERT_TRUE(MakeCosimaWorkingFolder(first));
  ASSERT_TRUE(MakeCosimaWorkingFolder(second));
  EXPECT_NE(first, second);
  EXPECT_TRUE(platform::IsPrivateFolder(first.substr(0, first.size() - 1)));
  platform::RemoveOwnTree(first);
  platform::RemoveOwnTree(second);

  // The height is the rows of the left eye the tool was handed (16 pixels wide).
  WriteScript(dir_ + "cosima", "h=$(( ($(wc -c < image_l.tga) - 18) / 48 ))\npwd > '" + dir_ + "'ran_$h\n" +
                                   ReportLines("$h.0") + "cp image_l.tga image_cs.tga\n");
  settings_.cosimaProgramPath = dir_ + "cosima";
  struct Run {
    int rows;
    std::string left;
    AlignerState state;
    int result = -1;
  } runs[2] = {{8, dir_ + "a_l.jpg", state_}, {12, dir_ + "b_l.jpg", state_}};
  std::vector<std::thread> threads;
  for (Run& run : runs) {
    test::WriteFileBytes(run.left, "x");
    threads.emplace_back([&run, this] {
      DibPtr l = test::TaggedEye(16, run.rows, 10), r = test::TaggedEye(16, run.rows, 20);
      run.result =
          RunCosimaAlignment(AlignInput{run.left, l.get(), r.get()}, settings_, run.state, NoProgress()).ok() ? 0 : 1;
    });
  }
  for (std::thread& t : threads) t.join();
  for (const Run& run : runs) {
    SCOPED_TRACE(run.rows);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.state.values.alignOffsetY, run.rows);
    EXPECT_NE(test::ReadFileBytes(PathWithoutExtension(run.left) + ".adj")
                  .find("Mean error of height = " + std::to_string(run.rows) + ".0"),
              std::string::npos);
    DibPtr rectified = LoadJpegAsDib(dir_ + "cosima_output/" + GetFileNamePart(PathWithoutExtension(run.left)) +
                                         "_cs.jpg", nullptr, nullptr, 0, NoProgress());
    ASSERT_TRUE(rectified);
    EXPECT_EQ(GetDibHeight(rectified.get()), run.rows);
  }
  EXPECT_NE(test::ReadFileBytes(dir_ + "ran_8"), test::ReadFileBytes(dir_ + "ran_12"));
  EXPECT_TRUE(CosimaFoldersLeft().empty());
}

}  // namespace
}  // namespace lentiva
