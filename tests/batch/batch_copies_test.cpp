// A conversion works on the copies of the window's settings taken when it
// starts: what the window changes while the job runs (here while the job asks
// whether cosima's reports may be used again, after its settings were taken
// and before its compute thread starts) reaches neither cosima nor the Exif
// copy of the outputs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "batch/batch_runner.h"
#include "batch/convert_worker.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "formats/jpeg_writer.h"
#include "platform/message_box.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {
namespace fs = std::filesystem;

class Log : public BatchLog {
 public:
  void Clear() override {}
  void Append(const std::string& text) override { all += text; }
  void Finished() override {}
  std::string all;
  std::atomic<bool> stop{false};
};

// Answers no to the question whether reports are used again, calling
// `atQuestion` first; every other box gets its default answer.
class ReportAnswer {
 public:
  explicit ReportAnswer(std::function<void()> atQuestion) {
    previous_ = platform::SetMessageBoxHandler(
        [this, atQuestion](platform::WindowRef, const std::string& text, const std::string&, unsigned flags) {
          if (text != LoadResString(2817)) return platform::DefaultMessageBoxAnswer(flags);
          ++asked;
          if (atQuestion) atQuestion();
          return int(platform::IDNO);
        });
  }
  ~ReportAnswer() { platform::SetMessageBoxHandler(previous_); }
  int asked = 0;

 private:
  platform::MessageBoxHandler previous_;
};

// The window's values this test changes, put back when it ends.
struct WindowValues {
  std::string cosima;
  int rethum = 0, sampling = 0;
  AlignmentValues alignment;
  void Set() const {
    shell().aligner.cosimaProgramPath = cosima;
    shell().nRethum = rethum;
    shell().jpegSampling = sampling;
  }
  static WindowValues Now() {
    return {shell().aligner.cosimaProgramPath, shell().nRethum, shell().jpegSampling, currentAlignment()};
  }
};

// The bytes with each Exif date ("YYYY:MM:DD HH:MM:SS") blanked: an eye
// without Exif of its own gets the time of its save.
std::string WithoutDates(std::string bytes) {
  static const char kShape[] = "dddd:dd:dd dd:dd:dd";
  for (size_t i = 0; i + 19 <= bytes.size(); ++i) {
    size_t k = 0;
    while (k < 19 && (kShape[k] == 'd' ? bytes[i + k] >= '0' && bytes[i + k] <= '9' : bytes[i + k] == kShape[k])) ++k;
    if (k == 19) bytes.replace(i, 19, "0000:00:00 00:00:00");
  }
  return bytes;
}

struct JobOutcome {
  std::string log;
  int asked = 0;
  // The outputs and cosima's pictures by name, their Exif dates blanked.
  std::map<std::string, std::string> outputs;
};

// Two pairs aligned by cosima and converted with the Exif of the left
// images; `atQuestion` runs when the job asks about the report of an earlier run.
JobOutcome Convert(const std::string& name, int outputType, const WindowValues& start,
                   const std::function<void()>& atQuestion) {
  const std::string dir = test::FreshFolder(name), in = dir + "in/", out = dir + "out/";
  fs::create_directories(in);
  fs::create_directories(out);
  // The program reports a height of 2 and near points 20 apart, and gives back its left picture.
  const std::string program = dir + "cosima";
  test::WriteFileBytes(program,
                       "#!/bin/sh\n"
                       "printf 'Mean error of height = 2.0\\nMean error of size = 0\\nMean error of rotation = 0\\n"
                       "Mean error of vergence = 0\\nNear point deviation = 30\\nNear point deviation = 10\\n' > "
                       "cosima_report.txt\n"
                       "cp image_l.tga image_cs.tga\n");
  ::chmod(program.c_str(), 0755);
  // Left eyes whose Exif (with a thumbnail) is copied into the outputs.
  const std::string exifLeft = test::ReadFileBytes(test::Corpus("jpeg/flower.jpg"));
  DibPtr right = CreateDib(480, 360, 24);
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 3 * 480; ++x) DibRow(right.get(), y)[x] = uint8_t(x * 3 + y * 7);
  EXPECT_TRUE(SaveDibAsJpeg(in + "a_R.jpg", right.get(), JpegSaveKind::Colour, 90, {}, NoProgress()).ok());
  fs::copy_file(in + "a_R.jpg", in + "b_R.jpg");
  test::WriteFileBytes(in + "a_L.jpg", exifLeft);
  test::WriteFileBytes(in + "b_L.jpg", exifLeft);
  test::WriteFileBytes(in + "earlier.adj", "");

  BatchJob job;
  job.processFolder = in;
  job.files = {"a_L.jpg", "a_R.jpg", "b_L.jpg", "b_R.jpg"};
  job.last = 4;
  BatchOptions& o = job.options;
  o.OutputFolder = out.substr(0, out.size() - 1);
  o.InputFileType = 4;
  o.OutputFileExt = 1;
  o.OutputFileType = outputType;
  o.nQuality = 85;
  o.nSamnail = 1;
  o.batchUseCosima = 1;

  const WindowValues before = WindowValues::Now();
  WindowValues values = start;
  values.cosima = program;
  values.Set();
  JobOutcome run;
  {
    ReportAnswer answer(atQuestion);
    Log log;
    BatchWorkerContext context(log, log.stop);
    RunConvertWorker(job, context, 4);
    run.log = log.all;
    run.asked = answer.asked;
  }
  before.Set();
  for (const std::string& folder : {out, in + "cosima_output/"}) {
    if (!fs::is_directory(folder)) continue;
    for (const auto& e : fs::directory_iterator(folder))
      run.outputs[e.path().filename().string()] = WithoutDates(test::ReadFileBytes(e.path().string()));
  }
  return run;
}

TEST(BatchCopies, AJobUsesTheWindowsSettingsAsTheyWereWhenItStarted) {
  const WindowValues saved = WindowValues::Now();
  const int savedFieldOfView = shell().alignFieldOfView;
  if (RunTempFolderName().empty()) SetRunTempFolderName("lva_tmp1");  // where the sources' Exif is copied aside
  // The composition encoded from the eyes, then its Exif copied; each eye saved with its Exif.
  struct Case {
    int type;
    std::string first, second;
  } cases[] = {{0, "a.jpg", "b.jpg"}, {1, "a_l.jpg", "b_l.jpg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string name = "copies" + std::to_string(c.type);
    AlignmentValues start;
    start.alignRotationL = 7, start.alignBarrelL = 5, start.alignOffsetX = 3, start.alignOffsetY = 4;
    currentAlignment() = start;
    const JobOutcome changed = Convert(name, c.type, WindowValues{}, [] {
      shell().aligner.cosimaProgramPath = "/nonexistent/cosima";
      shell().nRethum = 1;
      shell().jpegSampling = 3;
    });
    ASSERT_EQ(changed.asked, 1);
    // Both pairs aligned by the program the job started with.
    EXPECT_EQ(changed.log.find("Cosima adjustment error"), std::string::npos) << changed.log;
    // The window keeps what the last cosima run left, its own offsets back.
    const AlignmentValues& now = currentAlignment();
    EXPECT_EQ(now.alignRotationL, 0);
    EXPECT_EQ(now.alignBarrelL, 5);
    EXPECT_EQ(now.alignOffsetX, 3);
    EXPECT_EQ(now.alignOffsetY, 4);
    EXPECT_EQ(shell().alignFieldOfView, 272);

    // What the job writes is what it writes when nothing changes ...
    currentAlignment() = start;
    const JobOutcome same = Convert(name + "-same", c.type, WindowValues{}, nullptr);
    // ... and not what the changed values would have made of it.
    WindowValues other;
    other.rethum = 1, other.sampling = 3;
    const JobOutcome otherRun = Convert(name + "-other", c.type, other, nullptr);
    for (const std::string& file : {c.first, c.second, std::string("a_L_cs.jpg"), std::string("b_L_cs.jpg")}) {
      SCOPED_TRACE(file);
      ASSERT_EQ(same.outputs.count(file), 1u);
      ASSERT_EQ(otherRun.outputs.count(file), 1u);
      EXPECT_TRUE(changed.outputs.count(file) == 1 && changed.outputs.at(file) == same.outputs.at(file));
      EXPECT_FALSE(otherRun.outputs.at(file) == same.outputs.at(file));
    }
  }
  saved.Set();
  currentAlignment() = saved.alignment;
  shell().alignFieldOfView = savedFieldOfView;
}

}  // namespace
}  // namespace lentiva
