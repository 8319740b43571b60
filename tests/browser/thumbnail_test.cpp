// The squares of the thumbnail thread and the thread's pause and stop.
#include <gtest/gtest.h>

#include <QColor>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "browser/thumbnail_maker.h"
#include "browser/thumbnail_thread.h"
#include "tests/browser/browser_test_support.h"

namespace lentiva {
namespace {

// Fits the longer side to the square and scales the other by the same factor, smaller pictures
// being enlarged: 160x120 at 420 gives 420 by 120 * 420 / 160 = 315.
TEST(Thumbnail, GeometryKeepsAspectAndReducesHugePicturesFirst) {
  struct Case {
    // The two cases around 1760 pin the threshold for the first reduction: 1760 is 11 times 160
    // and reduces, 1759 does not. Both give a height of 9, since 100 * 160 / 1759 is about 9.1 and
    // the fraction is dropped.
    int w, h, size, tw, th;
    bool reduce;
  } cases[] = {{4000, 3000, 160, 160, 120, true}, {3000, 4000, 160, 120, 160, true}, {1600, 1600, 160, 160, 160, false},
               {1759, 100, 160, 160, 9, false},  {1760, 100, 160, 160, 9, true},   {160, 120, 420, 420, 315, false}};
  for (const Case& c : cases) {
    ThumbnailGeometry g = ComputeThumbnailGeometry(c.w, c.h, c.size);
    EXPECT_EQ(g.width, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(g.height, c.th) << c.w << "x" << c.h;
    EXPECT_EQ(g.preReduce, c.reduce) << c.w << "x" << c.h;
  }
}

TEST(Thumbnail, EmbeddedThumbnailIsTurnedUprightFramedAndMarked) {
  std::string folder = test::FreshFolder("thumb-exif");
  ASSERT_TRUE(test::WriteExifJpeg(folder + "six.jpg", 6));  // orientation 6
  ThumbnailPicture p = DecodeThumbnailPicture(folder + "six.jpg", 160, false);
  ASSERT_TRUE(p.picture);
  EXPECT_TRUE(p.fromEmbedded);
  EXPECT_EQ(p.orientation, 6);
  // Orientation 6 means a quarter turn, so a landscape thumbnail must come out taller than wide.
  EXPECT_GT(GetDibHeight(p.picture.get()), GetDibWidth(p.picture.get()));  // upright: portrait
  QImage square = RenderThumbnailSquare(p, 160, false);
  ASSERT_EQ(square.size(), QSize(160, 160));
  // The expected left edge comes from the picture after turning; the sides before turning would
  // put the frame at the wrong column.
  ThumbnailGeometry g = ComputeThumbnailGeometry(GetDibWidth(p.picture.get()), GetDibHeight(p.picture.get()), 160);
  int left = (160 - g.width) / 2;
  // White margins, then black, white, black from the outside in.
  EXPECT_EQ(square.pixelColor(left - 1, 80), QColor(Qt::white));
  EXPECT_EQ(square.pixelColor(left, 80), QColor(Qt::black));
  EXPECT_EQ(square.pixelColor(left + 1, 80), QColor(Qt::white));
  EXPECT_EQ(square.pixelColor(left + 2, 80), QColor(Qt::black));
  // The digit in the top left corner: dark pixels inside its white box.
  int dark = 0;
  // The scan starts at 3, just past the three-pixel frame, so that the frame's own black cannot
  // count as the digit.
  for (int y = 3; y < 17; ++y)
    for (int x = left + 3; x < left + 15; ++x) dark += square.pixelColor(x, y).lightness() < 100;
  EXPECT_GT(dark, 5);
}

TEST(Thumbnail, LargeSquaresNeverUseTheExifThumbnail) {
  std::string folder = test::FreshFolder("thumb-large");
  ASSERT_TRUE(test::WriteExifJpeg(folder + "a.jpg"));
  // The same file is asked for at two sizes, so only the requested size can explain the different
  // source.
  ThumbnailPicture large = DecodeThumbnailPicture(folder + "a.jpg", 420, false);
  ASSERT_TRUE(large.picture);
  EXPECT_FALSE(large.fromEmbedded);
  EXPECT_EQ(GetDibWidth(large.picture.get()), 480);  // decoded at full size
  ThumbnailPicture small = DecodeThumbnailPicture(folder + "a.jpg", 160, false);
  EXPECT_TRUE(small.fromEmbedded);
}

TEST(Thumbnail, ExifOnlyAndUnreadableFilesGetThePlaceholder) {
  std::string folder = test::FreshFolder("thumb-none");
  ASSERT_TRUE(test::WriteTestJpeg(folder + "plain.jpg", 64, 48));
  // With the last argument true, only an embedded thumbnail counts and a file without one yields
  // no picture; with false, the file itself is decoded.
  ThumbnailPicture onlyExif = DecodeThumbnailPicture(folder + "plain.jpg", 160, true);
  EXPECT_FALSE(onlyExif.picture);
  ThumbnailPicture decoded = DecodeThumbnailPicture(folder + "plain.jpg", 160, false);
  EXPECT_TRUE(decoded.picture);
  EXPECT_FALSE(decoded.fromEmbedded);
  test::WriteFileBytes(folder + "bad.png", "not a picture");
  EXPECT_FALSE(DecodeThumbnailPicture(folder + "bad.png", 160, false).picture);

  QImage placeholder = RenderThumbnailSquare(onlyExif, 160, false);
  EXPECT_NE(placeholder.pixelColor(80, 80), QColor(Qt::white));  // the sheet in the middle
  EXPECT_EQ(placeholder.pixelColor(5, 80), QColor(Qt::white));
  // The last argument leaves the square blank where the placeholder sheet would otherwise be
  // drawn, though the picture is missing in both calls.
  QImage empty = RenderThumbnailSquare(onlyExif, 160, true);
  EXPECT_EQ(empty.pixelColor(80, 80), QColor(Qt::white));
}

// Every record gets its square at its own index, readable or not.
TEST(ThumbnailThread, EveryIndexGetsOneSquareAndPausesNeverHang) {
  std::string folder = test::FreshFolder("thumb-thread");
  ASSERT_TRUE(test::WriteTestJpeg(folder + "good.jpg", 64, 48));
  test::WriteFileBytes(folder + "bad.jpg", "garbage");
  ThumbnailJob job;
  job.folder = folder;
  // Indices 1, 4, up to 58 are unreadable: 20 of the 60, mixed among good ones, so a failed decode
  // must neither skip nor shift an index.
  for (int i = 0; i < 60; ++i) job.names.push_back(i % 3 == 1 ? "bad.jpg" : "good.jpg");
  std::mutex mutex;
  std::set<int> indices;
  std::atomic<int> count{0};
  ThumbnailThread thread;
  // The callback runs while this thread goes on, hence the lock around the set and the atomic
  // count.
  thread.Start(job, [&](int index, QImage square) {
    std::lock_guard lock(mutex);
    indices.insert(index);
    EXPECT_EQ(square.width(), 160);
    ++count;
  });
  // The worker may finish during this loop, so Pause's result is not checked; later rounds may
  // then pause a thread that has ended.
  for (int i = 0; i < 1000; ++i) {
    thread.Pause(10000);
    thread.Resume();
  }
  // The deadline turns a lost wake-up into a failed expectation instead of a test that never ends.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (thread.Running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(thread.Running());
  thread.Stop();
  EXPECT_EQ(count.load(), 60);
  // 60 calls with 60 distinct indices rule out a square delivered twice in place of another.
  EXPECT_EQ(indices.size(), 60u);
  EXPECT_EQ(*indices.rbegin(), 59);
}

TEST(ThumbnailThread, StopEndsAPausedThreadAndPauseAfterTheEndReturns) {
  std::string folder = test::FreshFolder("thumb-stop");
  ASSERT_TRUE(test::WriteTestJpeg(folder + "good.jpg", 64, 48));
  ThumbnailJob job;
  job.folder = folder;
  // Enough names that work should remain when Pause is called; the check for fewer than 500
  // squares depends on it.
  job.names.assign(500, "good.jpg");
  std::atomic<int> count{0};
  ThumbnailThread thread;
  thread.Start(job, [&](int, QImage) { ++count; });
  EXPECT_TRUE(thread.Pause());
  // Read only after Pause has returned true, since a square may still arrive before that.
  int seen = count.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(count.load(), seen);  // paused means nothing more arrives
  // Stop comes without a Resume, so it must itself release the waiting worker.
  thread.Stop();
  EXPECT_FALSE(thread.Running());
  EXPECT_LT(count.load(), 500);
  EXPECT_FALSE(thread.Pause(100));  // nothing running: no wait
  thread.Resume();
}

}  // namespace
}  // namespace lentiva
