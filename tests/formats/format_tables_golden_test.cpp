// What the extension tables answer, name by name: the kind of each ending,
// the categories a name falls in and the picture endings the program opens.
// Held so that a change to how the formats are described changes none of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/progress.h"
#include "formats/file_lists.h"
#include "formats/jpeg_reader.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// The name in three spellings: as given, upper case and mixed case.
std::vector<std::string> Spellings(const std::string& name) {
  // Upper-casing the odd positions, counted from zero, turns "a.jpg" into "a.jPg" and "a.tiff"
  // into "a.tIfF". Where the odd positions hold no lower-case letter, as in "a.j2k" or "a", the
  // third spelling equals the first and the expected text carries the same line twice.
  std::string upper = name, mixed = name;
  // A plain char may be negative for bytes above 127, and toupper takes only unsigned char values
  // or EOF, hence the cast.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  for (size_t i = 0; i < mixed.size(); ++i)
    if (i % 2) mixed[i] = char(std::toupper(static_cast<unsigned char>(mixed[i])));
  // Given, upper, mixed is also the order within each group of three lines in the expected text;
  // changing it here means rewriting that text.
  return {name, upper, mixed};
}

// One line per name: its kind, the categories 1..9 it falls in ('x' for in)
// and whether it is a picture name.
std::string Answers(const std::string& name) {
  // The kind goes in as its number, so renumbering the kinds breaks the expected text even if the
  // names stay. "a.mpo 7 x-------x pic" reads as kind 7, categories 1 and 9, and a picture name.
  std::string line = name + " " + std::to_string(int(GetExtensionKind(name))) + " ";
  for (int c = 1; c <= 9; ++c) line += IsExtensionInCategory(name, ExtensionCategory(c)) ? 'x' : '-';
  // Asked separately because it does not follow from the kind: "ajpg" has kind 0 but is no picture
  // name, while "a.jp2" has kind 100 and is one.
  line += HasPictureExtension(name) ? " pic" : " -";
  return line;
}

TEST(FormatTablesGolden, EveryEndingInEverySpelling) {
  // Besides the plain endings, the list holds names that tell the matching rules apart. "ajpg" and
  // "a.ajps" get a kind from their last letters without a dot before them, "a.mpeg" shares its
  // last three letters with "a.jpeg" but gets no kind of its own, and "dir.jpg/a" shows that an
  // ending inside a folder name does not count.
  const std::vector<std::string> names = {
      "a.jpg", "a.jpeg", "a.jps", "a.stj", "a.bmp", "a.bmi", "a.png", "a.tif", "a.tiff", "a.gif", "a.mpo", "a.das",
      "a.ios", "a.j2k", "a.jp2", "a.jpt", "a.htm", "a.html", "a.txt", "a.mpeg", "a.xiff", "ajpg", "jpg", "a.jp",
      "a.jpg.txt", "dir.jpg/a", "a.", "a", "a.pgm", "/x/.jpg", "a.jpgx", "a.ajps"};
  std::string actual;
  // 32 names in three spellings give 96 lines, in the order of the list. A new name needs its
  // three lines at the matching place below.
  for (const std::string& name : names)
    for (const std::string& s : Spellings(name)) actual += Answers(s) + "\n";
  // Comparing one text instead of 96 separate answers lets a failure show as a difference between
  // lines, with all changed names visible in one run.
  EXPECT_EQ(actual,
              "a.jpg 0 xxx-x-x-- pic\n"
              "A.JPG 0 xxx-x-x-- pic\n"
              "a.jPg 0 xxx-x-x-- pic\n"
              "a.jpeg 0 xxx-x-x-- pic\n"
              "A.JPEG 0 xxx-x-x-- pic\n"
              "a.jPeG 0 xxx-x-x-- pic\n"
              "a.jps 2 x-x------ pic\n"
              "A.JPS 2 x-x------ pic\n"
              "a.jPs 2 x-x------ pic\n"
              "a.stj 3 x-------- pic\n"
              "A.STJ 3 x-------- pic\n"
              "a.sTj 3 x-------- pic\n"
              "a.bmp 1 xx--xx--- pic\n"
              "A.BMP 1 xx--xx--- pic\n"
              "a.bMp 1 xx--xx--- pic\n"
              "a.bmi 100 x-------- pic\n"
              "A.BMI 100 x-------- pic\n"
              "a.bMi 100 x-------- pic\n"
              "a.png 4 xx------- pic\n"
              "A.PNG 4 xx------- pic\n"
              "a.pNg 4 xx------- pic\n"
              "a.tif 5 xx------- pic\n"
              "A.TIF 5 xx------- pic\n"
              "a.tIf 5 xx------- pic\n"
              "a.tiff 5 xx------- pic\n"
              "A.TIFF 5 xx------- pic\n"
              "a.tIfF 5 xx------- pic\n"
              "a.gif 6 xx------- pic\n"
              "A.GIF 6 xx------- pic\n"
              "a.gIf 6 xx------- pic\n"
              "a.mpo 7 x-------x pic\n"
              "A.MPO 7 x-------x pic\n"
              "a.mPo 7 x-------x pic\n"
              "a.das 100 x------x- pic\n"
              "A.DAS 100 x------x- pic\n"
              "a.dAs 100 x------x- pic\n"
              "a.ios 100 x------x- pic\n"
              "A.IOS 100 x------x- pic\n"
              "a.iOs 100 x------x- pic\n"
              "a.j2k 100 --------- pic\n"
              "A.J2K 100 --------- pic\n"
              "a.j2k 100 --------- pic\n"
              "a.jp2 100 --------- pic\n"
              "A.JP2 100 --------- pic\n"
              "a.jP2 100 --------- pic\n"
              "a.jpt 100 --------- pic\n"
              "A.JPT 100 --------- pic\n"
              "a.jPt 100 --------- pic\n"
              "a.htm 100 ---x----- -\n"
              "A.HTM 100 ---x----- -\n"
              "a.hTm 100 ---x----- -\n"
              "a.html 100 ---x----- -\n"
              "A.HTML 100 ---x----- -\n"
              "a.hTmL 100 ---x----- -\n"
              "a.txt 100 --------- -\n"
              "A.TXT 100 --------- -\n"
              "a.tXt 100 --------- -\n"
              "a.mpeg 100 --------- -\n"
              "A.MPEG 100 --------- -\n"
              "a.mPeG 100 --------- -\n"
              "a.xiff 100 --------- -\n"
              "A.XIFF 100 --------- -\n"
              "a.xIfF 100 --------- -\n"
              "ajpg 0 xxx-x-x-- -\n"
              "AJPG 0 xxx-x-x-- -\n"
              "aJpG 0 xxx-x-x-- -\n"
              "jpg 0 xxx-x-x-- -\n"
              "JPG 0 xxx-x-x-- -\n"
              "jPg 0 xxx-x-x-- -\n"
              "a.jp 100 --------- -\n"
              "A.JP 100 --------- -\n"
              "a.jP 100 --------- -\n"
              "a.jpg.txt 100 --------- -\n"
              "A.JPG.TXT 100 --------- -\n"
              "a.jPg.tXt 100 --------- -\n"
              "dir.jpg/a 100 --------- -\n"
              "DIR.JPG/A 100 --------- -\n"
              "dIr.jPg/a 100 --------- -\n"
              "a. 100 --------- -\n"
              "A. 100 --------- -\n"
              "a. 100 --------- -\n"
              "a 100 --------- -\n"
              "A 100 --------- -\n"
              "a 100 --------- -\n"
              "a.pgm 100 --------- -\n"
              "A.PGM 100 --------- -\n"
              "a.pGm 100 --------- -\n"
              "/x/.jpg 0 xxx-x-x-- pic\n"
              "/X/.JPG 0 xxx-x-x-- pic\n"
              "/X/.jPg 0 xxx-x-x-- pic\n"
              "a.jpgx 100 --------- -\n"
              "A.JPGX 100 --------- -\n"
              "a.jPgX 100 --------- -\n"
              "a.ajps 2 x-x------ -\n"
              "A.AJPS 2 x-x------ -\n"
              "a.aJpS 2 x-x------ -\n");
}

// A category outside 2..9 is every known ending.
TEST(FormatTablesGolden, CategoriesOutsideTheListAreAllKnown) {
  // The numbers lie on both sides of 2..9, with 1 as the listed category that gives the same
  // answer. The four names are chosen to separate "all known" from the narrower lists.
  for (int c : {0, 1, 10, -3, 100}) {
    // In the table above, "a.stj" falls in category 1 and in no other, so a number that slipped
    // into one of the lists 2..9 would fail here.
    EXPECT_TRUE(IsExtensionInCategory("a.stj", ExtensionCategory(c))) << c;
    EXPECT_TRUE(IsExtensionInCategory("a.IOS", ExtensionCategory(c))) << c;
    // "a.jp2" is a picture name yet belongs to no category, and "a.html" belongs to category 4
    // alone. Both must stay out, so "all known" means neither all picture names nor all endings
    // found in some category.
    EXPECT_FALSE(IsExtensionInCategory("a.jp2", ExtensionCategory(c))) << c;
    EXPECT_FALSE(IsExtensionInCategory("a.html", ExtensionCategory(c))) << c;
  }
}

// The Exif thumbnail is read from the JPEG and MPO endings alone, by their
// last three letters.
TEST(FormatTablesGolden, ExifThumbnailEndings) {
  // The same JPEG bytes are stored under each ending, so a different answer can come from the name
  // alone and not from the content.
  const std::string bytes = test::ReadFileBytes(test::Corpus("jpeg/flower.jpg"));
  // With no bytes each ending would answer "-", which would look like a fault in the ending rules;
  // stopping here points to the corpus file instead.
  ASSERT_FALSE(bytes.empty());
  const std::string folder = test::FreshFolder("thumbnail_endings");
  std::string actual;
  // "mpeg" is here because its last three letters are those of "jpeg": it gets a thumbnail
  // although the table above gives it no kind. "stj" holds the same JPEG bytes and still gets
  // none.
  for (const char* ending : {"jpg", "JPEG", "mpeg", "jps", "mpo", "MPO", "stj", "das", "bmp", "tif", "jp2", "txt"}) {
    const std::string path = folder + "flower." + ending;
    test::WriteFileBytes(path, bytes);
    actual += std::string(ending) + (LoadExifThumbnailAsDib(path, NoProgress()) ? "=x " : "=- ");
  }
  EXPECT_EQ(actual, "jpg=x JPEG=x mpeg=x jps=x mpo=x MPO=x stj=- das=- bmp=- tif=- jp2=- txt=- ");
}

}  // namespace
}  // namespace lentiva
