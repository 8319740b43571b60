// The program's modules come from the program's own folder only: this test
// program has them beside it, and the same program alone in another folder
// has none (the alignment routines and the network are missing there, and a
// download says why it cannot run), as a program copied away from its build.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/process.h"
#include "platform/program_module.h"
#include "shell/system/network_library.h"
#include "shell/system/url_download.h"
#include "stereo/depth_map.h"
#include "stereo/vision_library.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAloneRun = "LENTIVA_TEST_PROGRAM_ALONE";

TEST(ProgramModules, BesideTheProgramOnlyAndMissingWhereTheProgramIsAlone) {
  if (const char* alone = std::getenv(kAloneRun)) {
    EXPECT_EQ(Vision(), nullptr);
    EXPECT_EQ(Network(), nullptr);
    // The depth map says which: no module, or one that could not be loaded.
    const bool broken = std::string(alone) == "broken";
    EXPECT_EQ(VisionModuleInstalled(), broken);
    DibPtr eye = CreateDib(8, 8, 24);
    EXPECT_EQ(MakeDepthMap(eye.get(), eye.get(), NoProgress()).failure,
              broken ? DepthMapFailure::FeatureNotLoaded : DepthMapFailure::MissingFeature);
    if (broken) return;
    // A download without the network says so.
    std::string told;
    DownloadHooks hooks;
    hooks.failed = [&told](const std::string& message) { told = message; };
    UrlDownload download("http://127.0.0.1:9/a.jpg", test::FreshFolder("alone_download") + "a.jpg", hooks);
    QEventLoop loop;
    download.onFinished = [&loop] { loop.quit(); };
    download.Start();
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (download.running()) loop.exec();
    EXPECT_EQ(download.result(), 1);
    EXPECT_NE(told.find("le module réseau du programme est absent ou refusé"), std::string::npos) << told;
    return;
  }
  EXPECT_NE(Vision(), nullptr);
  EXPECT_NE(Network(), nullptr);

  // This program alone in a folder of its own (on the build's file system, so
  // that a link does instead of a copy).
  const std::string home = platform::RunningProgramFolder();
  const std::string alone = home + "/alone_" + std::to_string(getpid());
  fs::remove_all(alone);
  fs::create_directory(alone);
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const std::string program = alone + "/" + self.filename().string();
  std::error_code linked;
  fs::create_hard_link(self, program, linked);
  if (linked) fs::copy_file(self, program);
  platform::RunOptions options;
  options.stdoutPath = alone + "/output.txt";
  auto runAlone = [&](const char* how) {
    setenv(kAloneRun, how, 1);
    const int rc = platform::RunProgram(
        {program, "--gtest_filter=ProgramModules.BesideTheProgramOnlyAndMissingWhereTheProgramIsAlone"}, options);
    unsetenv(kAloneRun);
    const std::string output = test::ReadFileBytes(options.stdoutPath);
    EXPECT_EQ(rc, 0) << how << ": a module was found away from the program:\n" << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
  };
  runAlone("1");
  // A module file that is no library: there, but it does not load.
  test::WriteFileBytes(alone + "/lentiva-vision.so", "not a library");
  chmod((alone + "/lentiva-vision.so").c_str(), 0644);
  runAlone("broken");
  fs::remove_all(alone);
}

}  // namespace
}  // namespace lentiva
