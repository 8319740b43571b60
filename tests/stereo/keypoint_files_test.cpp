/*
 * Checks the reading of keypoint text files and the matching of two of them into a text file of
 * control points. KeyFile builds the text, Write puts it in the test's own folder, and Match
 * writes a left and a right file, runs the matcher and hands back its output for the tests to
 * search. Left and right keys are meant to pair when they carry the same seed, so a test can move
 * a point without changing its descriptor. The reader tests call ReadKeypointFile and
 * ReadKeypointCount directly.
 */
#include "stereo/keypoint_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/support/test_env.h"

namespace lentiva {
namespace {

struct Key {
  float x, y;
  int seed;  // the descriptor's bytes
};

std::string KeyFile(const std::vector<Key>& keys, int length = 128) {
  std::ostringstream out;
  out << keys.size() << " " << length << "\n";
  for (const Key& k : keys) {
    out << k.x << " " << k.y << " 2.5 0.3\n";
    // The generator restarts from the key's own seed, so equal seeds give equal descriptors in
    // both files, whatever the position.
    std::mt19937 rng(uint32_t(k.seed));
    for (int i = 0; i < length; ++i) out << int(rng() % 256) << (i % 20 == 19 ? "\n" : " ");
    out << "\n";
  }
  return out.str();
}

class KeypointFiles : public ::testing::Test {
 protected:
  // Googletest builds a new fixture for each test, so this runs again every time. File names are
  // appended directly, so the path has to end with a separator.
  std::string dir_ = test::FreshFolder("keys");
  std::string Write(const std::string& name, const std::string& text) {
    test::WriteFileBytes(dir_ + name, text);
    return dir_ + name;
  }
  std::string Match(const std::vector<Key>& left, const std::vector<Key>& right, float scale = 1.0f) {
    const std::string l = Write("l.key", KeyFile(left)), r = Write("r.key", KeyFile(right));
    MatchKeypointFiles(dir_ + "out.oto", l, r, scale, NoProgress());
    return test::ReadFileBytes(dir_ + "out.oto");
  }
};

TEST_F(KeypointFiles, ReadsInReverseOrderAndStopsAtTheEnd) {
  const std::string path = Write("a.key", KeyFile({{10, 20, 1}, {30, 40, 2}}));
  std::vector<Keypoint> keys = ReadKeypointFile(path);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].column, 30);  // the file's last entry first
  EXPECT_EQ(keys[0].row, 40);
  EXPECT_EQ(keys[1].column, 10);
  EXPECT_EQ(ReadKeypointCount(path), 2);
  // Longer descriptors: 128 kept, the rest consumed.
  std::vector<Keypoint> longer = ReadKeypointFile(Write("long.key", KeyFile({{1, 2, 3}, {4, 5, 6}}, 130)));
  // Each entry has 130 values. Two left unread would be taken for the next entry's coordinates,
  // and column 4 would not come first.
  ASSERT_EQ(longer.size(), 2u);
  EXPECT_EQ(longer[0].column, 4);
  EXPECT_TRUE(ReadKeypointFile(dir_ + "missing.key").empty());
  EXPECT_TRUE(ReadKeypointFile(Write("bad.key", "not a key file")).empty());
  EXPECT_EQ(ReadKeypointCount(dir_ + "missing.key"), 0);
}

// Headers and tokens that would keep a reader going past the file, and
// coordinates that no image has: the read ends, is refused or holds them.
TEST_F(KeypointFiles, HostileFilesEndTheRead) {
  std::string huge = KeyFile({{10, 20, 1}});
  // Only the count's single digit is replaced; the one entry behind it stays whole.
  huge.replace(0, 1, "2000000000");
  // A file of two keypoints whose second has `from` changed to `to`.
  const std::string one = KeyFile({{10, 20, 1}});
  auto second = [&](const std::string& from, const std::string& to) {
    std::string entry = one.substr(one.find('\n') + 1);
    entry.replace(entry.find(from), from.size(), to);
    // The header's "1" becomes "2" and the altered entry follows the intact one, so a result of 1
    // means the first keypoint survived the bad second.
    return "2" + one.substr(1) + entry;
  };
  struct Case {
    const char* what;
    std::string text;
    size_t keys;
  } cases[] = {
      {"a count no file of this size holds", huge, 0},
      {"the fourteen bytes", "2000000000 0\nx\n", 0},
      {"a negative count", "-1 128\n", 0},
      {"a count past 64 bits", "99999999999999999999 128\n", 0},
      {"a word for a coordinate", second("10 20", "xx 20"), 1},
      {"a word in a descriptor", second("0.3\n", "0.3\nsix "), 1},
      {"not-a-number coordinates", second("10 20", "nan nan"), 1},
      {"an infinite scale", second("2.5", "inf"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadKeypointFile(Write("k.key", c.text)).size(), c.keys);
  }
  // Coordinates past any image are held to its sides.
  std::string far = KeyFile({{10, 20, 1}});
  far.replace(far.find("10 20"), 5, "1e30 -1e30");
  const std::vector<Keypoint> held = ReadKeypointFile(Write("far.key", far));
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].column, 65535.0f);
  EXPECT_EQ(held[0].row, -65535.0f);
  // The count comes from the header alone, so it is capped at INT_MAX although no entry follows.
  EXPECT_EQ(ReadKeypointCount(Write("big.key", "99999999999 128\n")), INT_MAX);
}

TEST_F(KeypointFiles, SameKeypointsMatchWithZeroDisparity) {
  std::vector<Key> keys;
  for (int i = 0; i < 12; ++i) keys.push_back({float(20 + 30 * i), float(15 + 10 * i), 100 + i});
  const std::string out = Match(keys, keys, 2.0f);
  // The first key, (20, 15), is written multiplied by the scale of 2.
  EXPECT_NE(out.find("c x40.000000 y30.000000 X40.000000 Y30.000000\n"), std::string::npos);
  EXPECT_NE(out.find("Found 12 matches.\n"), std::string::npos);
}

TEST_F(KeypointFiles, OrientationsAtOnePlaceCountOnce) {
  // Seeds 1 and 2 share (50, 50), so three descriptors can pair but only two places count.
  std::vector<Key> left = {{50, 50, 1}, {50, 50, 2}, {90, 60, 3}};
  const std::string out = Match(left, left);
  EXPECT_NE(out.find("Found 2 matches.\n"), std::string::npos);
}

TEST_F(KeypointFiles, SpreadDisparitiesSearchAgainWithTheWiderWindow) {
  // 12 at vertical disparity 0, 8 at 95, 6 at -95 within the first window; 30
  // more at 150 only within the second. The second pass's densest bins hold
  // the 8 and the 30.
  std::vector<Key> left, right;
  // Runs on across the add calls, giving all 56 pairs their own place and descriptor.
  int seed = 1;
  auto add = [&](int count, float dy) {
    for (int i = 0; i < count; ++i, ++seed) {
      const float x = float(10 + 7 * seed), y = 300 + float(seed);
      left.push_back({x, y, seed});
      right.push_back({x + 5, y - dy, seed});
    }
  };
  add(12, 0), add(8, 95), add(6, -95), add(30, 150);
  const std::string out = Match(left, right);
  // 8 + 30 = 38. The first window alone holds only 12 + 8 + 6 = 26.
  EXPECT_NE(out.find("Found 38 matches.\n"), std::string::npos) << out.substr(out.size() > 40 ? out.size() - 40 : 0);
}

TEST_F(KeypointFiles, NothingWrittenWithoutKeypoints) {
  const std::string l = Write("l.key", KeyFile({{1, 1, 1}}));
  MatchKeypointFiles(dir_ + "none.oto", l, dir_ + "missing.key", 1.0f, NoProgress());
  EXPECT_FALSE(std::ifstream(dir_ + "none.oto").good());
}

}  // namespace
}  // namespace lentiva
