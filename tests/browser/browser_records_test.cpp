// Listing a folder, the loader kinds, the column texts, the saved layout, the
// row-snapped scroll and the CSV bytes.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/browser_records.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Checks the browser's list from the folder on disk to the text shown, saved and exported. The
// listing tests make real files in a fresh folder, while the others pass literal values straight
// to the functions. No test depends on what another leaves behind.
TEST(BrowserRecords, LoaderKindLooksAtTheEndOfTheNameOnly) {
  struct Case {
    const char* path;
    int kind;
  } cases[] = {{"xJPG", 1}, {"a.tiff", 2}, {"b.TIF", 2}, {"c.mpo", 1}, {"d.jpeg", 1}, {"e.das", 3},
               {"f.IOS", 3}, {"g.gif", 4}, {"h.png", 5}, {"i.bmi", 0}, {"j.xyz", 100}, {"", 100}};
  // "xJPG" has no dot and still counts as kind 1, while an unknown ending and an empty name both
  // give 100.
  for (const Case& c : cases) EXPECT_EQ(GetBrowserLoaderKind(c.path), c.kind) << c.path;
  // One entry can hold several extensions separated by semicolons, matched without regard to case.
  EXPECT_TRUE(IsBrowsablePicture("p.PIC", {"pic;pct"}));
  EXPECT_TRUE(IsBrowsablePicture("p.pct", {"pic;pct"}));
  EXPECT_FALSE(IsBrowsablePicture("p.txt", {"pic;pct"}));
  // An empty entry or alternative names no extension.
  EXPECT_FALSE(IsBrowsablePicture("p.txt", {"", "pic;", ";pct", ";"}));
}

TEST(BrowserRecords, ListingSkipsEmptyFilesAndFoldersAndSortsWithoutCase) {
  std::string folder = test::FreshFolder("listing");
  test::WriteFileBytes(folder + "b.JPG", "x");
  test::WriteFileBytes(folder + "A.b.jpeg", "xx");
  test::WriteFileBytes(folder + "c.png", "xyz");
  test::WriteFileBytes(folder + "empty.jpg", "");
  test::WriteFileBytes(folder + "notes.txt", "text");
  std::filesystem::create_directory(folder + "dir.jpg");
  // Three of the six entries remain: empty.jpg has no bytes, notes.txt is no picture and dir.jpg
  // is a folder.
  auto records = ListBrowserFolder(folder, {});
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].name, "A.b.jpeg");
  EXPECT_EQ(records[0].extension, "JPEG");
  EXPECT_EQ(GetBrowserLoaderKind(records[0].name), kBrowserJpeg);
  EXPECT_EQ(records[1].name, "b.JPG");
  EXPECT_EQ(records[2].name, "c.png");
  EXPECT_EQ(records[2].size, 3u);

  auto none = ListBrowserFolder(test::FreshFolder("listing-empty"), {});
  // A folder without pictures yields one placeholder record, so a count of one does not prove that
  // a file was found.
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(BrowserColumnText(none[0], 0), "Pas d'image");
  EXPECT_EQ(BrowserColumnText(none[0], 1), "");
}

TEST(BrowserRecords, ListingStopsAtTwoThousandFiles) {
  std::string folder = test::FreshFolder("listing-many");
  test::WriteFileBytes(folder + "seed.jpg", "x");
  // Hard links give 2011 names, seed included, without writing the data again, and each has a size
  // above zero.
  for (int i = 0; i < 2010; ++i) std::filesystem::create_hard_link(folder + "seed.jpg", folder + "f" + std::to_string(i) + ".jpg");
  auto records = ListBrowserFolder(folder, {});
  EXPECT_EQ(records.size(), 2000u);
  for (size_t i = 1; i < records.size(); ++i) EXPECT_LE(CompareListItems(records[i - 1], records[i], 0), 0);
}

TEST(BrowserRecords, ColumnTexts) {
  BrowserFileRecord r;
  r.name = "a_l.jpg";
  r.size = 1234567;
  r.extension = "JPG";
  EXPECT_EQ(BrowserColumnText(r, 1), "1,234,567octet");
  EXPECT_EQ(FormatBrowserSize(999), "999octet");
  EXPECT_EQ(FormatBrowserSize(1000), "1,000octet");
  EXPECT_EQ(BrowserColumnText(r, 2), "JPG image");
  // Only the length is checked, as the record was given no time of its own.
  EXPECT_EQ(BrowserColumnText(r, 3).size(), 19u);  // "YYYY/MM/DD hh:mm:ss"
  std::string longName(200, 'n');
  r.name = longName + ".jpg";
  EXPECT_EQ(BrowserColumnText(r, 0), r.name);  // kept whole
  EXPECT_EQ(RecordExtension("x.jpeg"), "JPEG");
  // Six letters are too many for an extension here, so the result is empty, while the four of
  // "jpeg" are kept.
  EXPECT_EQ(RecordExtension("x.abcdef"), "");
  EXPECT_EQ(NameContains("_l.", "IMG_L.JPG"), 1);
  EXPECT_EQ(NameContains("_r.", "IMG_L.JPG"), 0);
}

TEST(BrowserRecords, ListviewSettingRoundTrip) {
  std::array<int, 9> v{1, 0, 120, 3, -5, 800, 10, 600, 200};
  EXPECT_EQ(FormatListviewSetting(v), "1,0,120,3,-5,800,10,600,200");
  EXPECT_EQ(ParseListviewSetting(FormatListviewSetting(v)), v);
  std::array<int, 9> defaults{0, 0, 160, 0, 0, 640, 0, 480, 160};
  EXPECT_EQ(ParseListviewSetting(""), defaults);
}

TEST(BrowserRecords, ThumbnailRowsScrollToRowBoundaries) {
  const int row = ThumbnailRowHeight(160);
  EXPECT_EQ(row, 203);
  struct Case {
    // A landing between two rows goes back to the boundary nearer the start: 100 + 203 = 303
    // becomes 203, a delta of 103, and 406 - 100 = 306 returns to 406, a delta of 0.
    int d, y0, expected;
  } cases[] = {{203, 0, 203}, {203, 100, 103}, {-203, 406, -203}, {-100, 406, 0}, {500, 0, 406}, {-500, 609, -406}};
  for (const Case& c : cases) {
    int d = SnapScrollDelta(c.d, c.y0, row);
    EXPECT_EQ(d, c.expected) << c.d << " from " << c.y0;
    EXPECT_EQ((c.y0 + d) % row, 0);
  }
  EXPECT_EQ(RowBoundaryDelta(1, 0, row), 203);
  EXPECT_EQ(RowBoundaryDelta(1, 50, row), 153);
  EXPECT_EQ(RowBoundaryDelta(-1, 50, row), -50);
  // From a boundary the step is a whole row, 406 to 203; from 50 it only reaches the row's own
  // edge.
  EXPECT_EQ(RowBoundaryDelta(-1, 406, row), -203);
}

TEST(BrowserRecords, CsvBytes) {
  // A comma inside a field becomes a space, so it cannot split the column, and each row ends with
  // a comma before its CRLF.
  std::string csv = BuildBrowserCsv({"Nom", "Taille"}, {{"a,b.jpg", "1,234octet"}, {"c.jpg", "5octet"}});
  EXPECT_EQ(csv, "Nom,Taille,\r\na b.jpg,1 234octet,\r\nc.jpg,5octet,\r\n");
}

}  // namespace
}  // namespace lentiva
