// The numbered names of the rename dialogs and the counter they step.
#include "core/numbered_name.h"

#include <gtest/gtest.h>

namespace lentiva {
namespace {

TEST(NumberedName, Table) {
  struct Case {
    const char* name;
    const char* prefix;
    int digits;
    const char* suffix;
    const char* number;
    const char* result;
  } cases[] = {
      {"IMG_0123.JPG", "Stereo", 4, "_B.JPG", "1", "Stereo0001_B.JPG"},
      {"c.jpg", "Stereo", 4, "_B.JPG", "12345", "Stereo12345_B.JPG"},  // at least n digits
      {"a.jpg", "", 1, "", "0", "0"},
      {"IMG_0123.JPG", "Stereo", 0, "_B.JPG", "7", "Stereo0123_B.JPG"},  // the old digits
      {"/photos/2024/IMG_77a12.jpg", "P", 0, ".jpg", "7", "P77.jpg"},     // first run, folder ignored
      {"photo.jp2", "P", 0, "", "1", "P2"},                               // the extension counts
      {"photo.jpg", "P", 0, ".jpg", "5", "P0005.jpg"},                    // no digits: 4 digits
      {"photo.jpg", "P", 0, ".jpg", "123456", "P123456.jpg"},
      {"x", "a/b", 2, "c", "3", "a/b03c"},  // prefix and suffix literal; callers check separators
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    MakeNumberedName(name, c.prefix, c.digits, c.suffix, c.number);
    EXPECT_EQ(name, c.result) << c.name << " " << c.digits;
  }
}

TEST(NumberedName, StartTextAndCounterNeverOverflow) {
  struct Case {
    const char* text;
    int digits;
    const char* number;
  } cases[] = {
      {"0001", 4, "1"}, {"*", 0, "0"}, {"", 0, "0"}, {"0000", 4, "0"}, {"12ab", 4, "12"}, {"ab", 2, "0"},
      {"99999999999999999999", 20, "99999999999999999999"},
  };
  for (const Case& c : cases) {
    const NumberingStart start = ParseNumberingStart(c.text);
    EXPECT_EQ(start.digits, c.digits) << c.text;
    EXPECT_EQ(start.number, c.number) << c.text;
  }
  std::string n = "99999999999999999999";
  IncrementDecimalText(n);
  EXPECT_EQ(n, "100000000000000000000");
  n = "1299";
  IncrementDecimalText(n);
  EXPECT_EQ(n, "1300");
  std::string name = "a.jpg";
  MakeNumberedName(name, "S", 20, "", n);
  EXPECT_EQ(name, "S00000000000000001300");
}

}  // namespace
}  // namespace lentiva
