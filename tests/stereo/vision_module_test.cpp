// The vision module as the program loads it: a call OpenCV refuses gives a
// result instead of an exception, and the module's work runs on the caller's
// thread (OpenCV's own threads are made by a library that throws on them when
// it cannot make more, which would end the program).
#include <dirent.h>
#include <gtest/gtest.h>

#include <vector>

#include "stereo/vision_library.h"

namespace lentiva {
namespace {

int ThreadsOfThisProcess() {
  int n = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(tasks))
      if (e->d_name[0] != '.') ++n;
    closedir(tasks);
  }
  return n;
}

TEST(VisionModule, ACallOpenCvRefusesGivesAResult) {
  const VisionLibrary* vision = Vision();
  ASSERT_TRUE(vision);
  std::vector<uint8_t> rgb(size_t(16) * 16 * 3, 90), grey(size_t(16) * 16, 0), out(size_t(16) * 16, 0);
  std::vector<float> score(64, 0.f);
  double value = 0, best = 0;
  int x = 0, y = 0;
  // A negative width: OpenCV's checks throw inside the module.
  EXPECT_EQ(vision->rgbToGrey(rgb.data(), 48, -16, 16, grey.data()), VisionResult::Failed);
  EXPECT_EQ(vision->resizeGrey(grey.data(), 16, -16, 16, out.data(), 16, 8, 8, true), VisionResult::Failed);
  EXPECT_EQ(vision->deviation(grey.data(), 16, -4, 4, &value), VisionResult::Failed);
  EXPECT_EQ(vision->matchTemplate(grey.data(), 16, 16, 16, out.data(), 16, -8, 8, score.data(), &best, &x, &y),
            VisionResult::Failed);
  // Sound calls after them work.
  EXPECT_EQ(vision->rgbToGrey(rgb.data(), 48, 16, 16, grey.data()), VisionResult::Ok);
  EXPECT_EQ(grey[0], 90);
  EXPECT_EQ(vision->deviation(grey.data(), 16, 8, 8, &value), VisionResult::Ok);
  EXPECT_EQ(value, 0.0);
}

TEST(VisionModule, ItsWorkRunsOnTheCallersThread) {
  const VisionLibrary* vision = Vision();
  ASSERT_TRUE(vision);
  const int w = 1600, h = 1200;
  std::vector<uint8_t> rgb(size_t(w) * h * 3), grey(size_t(w) * h), small(size_t(w / 4) * (h / 4));
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7);
  const int before = ThreadsOfThisProcess();
  ASSERT_GT(before, 0);
  EXPECT_EQ(vision->rgbToGrey(rgb.data(), size_t(w) * 3, w, h, grey.data()), VisionResult::Ok);
  EXPECT_EQ(vision->resizeGrey(grey.data(), size_t(w), w, h, small.data(), size_t(w / 4), w / 4, h / 4, true),
            VisionResult::Ok);
  EXPECT_EQ(vision->scaleAbs(grey.data(), w, h, 0.5, 3, grey.data()), VisionResult::Ok);
  EXPECT_EQ(ThreadsOfThisProcess(), before) << "the module made threads";
}

}  // namespace
}  // namespace lentiva
