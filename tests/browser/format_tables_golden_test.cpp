// What the browser's table of endings answers: the loader of each name and
// which names it lists, with and without plug-in endings. Held so that a
// change to how the formats are described changes none of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/browser_records.h"

namespace lentiva {
namespace {

TEST(FormatTablesGolden, BrowserLoadersAndListedNames) {
  const std::vector<std::string> names = {
      "a.jpg", "a.JPEG", "a.jps", "a.Stj", "a.bmp", "a.BMI", "a.png", "a.tif", "a.TIFF", "a.gif", "a.mpo", "a.das",
      "a.IOS", "a.j2k", "a.jp2", "a.jpt", "a.txt", "a.mpeg", "ajpg", "a.pic", "a.PCX", "a"};
  const std::vector<std::string> plugins = {"*.pic;*.pcx", "pcx"};
  std::string actual;
  for (const std::string& name : names)
    actual += name + " " + std::to_string(int(GetBrowserLoaderKind(name))) + " " +
              (IsBrowsablePicture(name, {}) ? "x" : "-") + (IsBrowsablePicture(name, plugins) ? "x" : "-") + "\n";
  EXPECT_EQ(actual,
              "a.jpg 1 xx\n"
              "a.JPEG 1 xx\n"
              "a.jps 1 xx\n"
              "a.Stj 1 xx\n"
              "a.bmp 0 xx\n"
              "a.BMI 0 xx\n"
              "a.png 5 xx\n"
              "a.tif 2 xx\n"
              "a.TIFF 2 xx\n"
              "a.gif 4 xx\n"
              "a.mpo 1 xx\n"
              "a.das 3 xx\n"
              "a.IOS 3 xx\n"
              "a.j2k 100 --\n"
              "a.jp2 100 --\n"
              "a.jpt 100 --\n"
              "a.txt 100 --\n"
              "a.mpeg 100 --\n"
              "ajpg 1 xx\n"
              "a.pic 100 --\n"
              "a.PCX 100 -x\n"
              "a 100 --\n");
}

}  // namespace
}  // namespace lentiva
