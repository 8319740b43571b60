// What the shell's format tables answer: the open dialog's filters, the save
// dialogs' type lists and the endings a chosen type gives, the preview's
// kinds and type names, and the type of a downloaded picture by its bytes.
// Held so that a change to how the formats are described changes none of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/susie_plugin.h"
#include "shell/files/open_commands.h"
#include "shell/files/open_dialog_hooks.h"
#include "shell/files/save_commands.h"
#include "shell/frame/command_line.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Joins a filter list into one string, "name|pattern;" for each entry, so a single comparison
// holds the entries' number, order and spelling. An entry added, dropped or moved fails the test.
std::string Listed(const std::vector<SaveFilter>& filters) {
  std::string text;
  for (const SaveFilter& f : filters) text += f.name + "|" + f.pattern + ";";
  return text;
}

TEST(FormatTablesGolden, OpenDialogFilters) {
  // The expected filters name only the built-in formats. ASSERT ends the test here if plug-in type
  // names are already registered, so a difference further down comes from the built-in tables.
  ASSERT_TRUE(susiePlugins().susieFormatTypeNames.empty());
  EXPECT_EQ(PictureFilter(),
            "JPG/BMP/TIF/GIF/PNG/JP2 File (*.JPG *.jpg *.JPEG *.jpeg *.BMP *.bmp *.TIF *.tif *.TIFF *.tiff *.GIF *.gif "
            "*.PNG *.png *.J2K *.j2k *.JP2 *.jp2 *.JPT *.jpt);;All Files (*)");
  // The label and the endings do not match one to one: *.BMI, *.IOS and *.MPO are accepted though
  // the label does not name them. Each ending stands in upper and lower case.
  EXPECT_EQ(StereoFilter(), "JPS/DAS/JPG/STJ/BMP/TIF/GIF/PNG/JP2 File (*.JPS *.jps *.DAS *.das *.BMI *.bmi *.JPG *.jpg *.JPEG *.jpeg *.STJ *.stj *.BMP *.bmp *.TIF *.tif *.TIFF *.tiff *.IOS *.ios *.GIF *.gif *.PNG *.png *.J2K *.j2k *.JP2 *.jp2 *.JPT *.jpt *.MPO *.mpo);;All Files (*)");
}

TEST(FormatTablesGolden, SaveDialogTypes) {
  // The order matters as well as the names: JPEG, BMP, JPS, STJ, PNG, TIFF, GIF is the order of
  // the type numbers 0 to 6 used in the next test.
  EXPECT_EQ(Listed(OneImageSaveFilters()), "JPEG File|*.JPG;BMP File|*.BMP;JPS Stereo File|*.JPS;STJ Stereo File|*.STJ;PNG File|*.PNG;TIFF File|*.TIF;GIF File|*.GIF;");
  // The list for two files leaves out JPS and STJ, so from PNG on a position in it differs from
  // the type number. TwoFileListPositions holds the conversion.
  EXPECT_EQ(Listed(TwoFileSaveFilters()), "JPEG File|*.JPG;BMP File|*.BMP;PNG File|*.PNG;TIFF File|*.TIF;GIF File|*.GIF;");
  EXPECT_EQ(Listed(MpoSaveFilters()), "MPO file|*.mpo;");
  EXPECT_EQ(Listed(AnimatedGifSaveFilters()), "Animation GIF|*.gif;");
}

TEST(FormatTablesGolden, EndingOfTheChosenSaveType) {
  // Besides one name for each ending there are spellings to keep (.JPEG, .Jps, .TIFF), a dot in
  // the folder only (/d.x/a), which is no ending, and two dots in the name (/d/a.b.c), where only
  // the last part is replaced.
  const std::vector<std::string> names = {"/d/a", "/d/a.jpg", "/d/a.JPEG", "/d/a.bmp", "/d/a.Jps", "/d/a.stj",
                                          "/d/a.png", "/d/a.tif", "/d/a.TIFF", "/d/a.gif", "/d/a.mpo", "/d/a.das",
                                          "/d.x/a", "/d/a.b.c"};
  std::string actual;
  for (const std::string& name : names) {
    actual += name + ":";
    // Types 0 to 6 set the ending; -1, 7 and 8 lie outside and must give the name back unchanged.
    // An ending that already fits the type stays as typed: /d/a.JPEG with type 0 stays /d/a.JPEG,
    // but becomes /d/a.bmp with type 1.
    for (int type = -1; type <= 8; ++type) actual += " " + FollowSaveExtension(name, type, false);
    // With the last argument true the ending becomes .mpo although the type passed is SaveJpeg,
    // and even /d/a.jpg turns into /d/a.mpo.
    actual += " mpo:" + FollowSaveExtension(name, SaveJpeg, true) + "\n";
  }
  EXPECT_EQ(actual,
              "/d/a: /d/a /d/a.jpg /d/a.bmp /d/a.jps /d/a.stj /d/a.png /d/a.tif /d/a.gif /d/a /d/a mpo:/d/a.mpo\n"
              "/d/a.jpg: /d/a.jpg /d/a.jpg /d/a.bmp /d/a.jps /d/a.stj /d/a.png /d/a.tif /d/a.gif /d/a.jpg /d/a.jpg mpo:/d/a.mpo\n"
              "/d/a.JPEG: /d/a.JPEG /d/a.JPEG /d/a.bmp /d/a.jps /d/a.stj /d/a.png /d/a.tif /d/a.gif /d/a.JPEG /d/a.JPEG mpo:/d/a.mpo\n"
              "/d/a.bmp: /d/a.bmp /d/a.jpg /d/a.bmp /d/a.jps /d/a.stj /d/a.png /d/a.tif /d/a.gif /d/a.bmp /d/a.bmp mpo:/d/a.mpo\n"
              "/d/a.Jps: /d/a.Jps /d/a.jpg /d/a.bmp /d/a.Jps /d/a.stj /d/a.png /d/a.tif /d/a.gif /d/a.Jps /d/a.Jps mpo:/d/a.mpo\n"
              "/d/a.stj: /d/a.stj /d/a.jpg /d/a.bmp /d/a.jps /d/a.stj /d/a.png /d/a.tif /d/a.gif /d/a.stj /d/a.stj mpo:/d/a.mpo\n"
              "/d/a.png: /d/a.png /d/a.jpg /d/a.bmp /d/a.jps /d/a.stj /d/a.png /d/a.tif /d/a.gif /d/a.png /d/a.png mpo:/d/a.mpo\n"
              "/d/a.tif: /d/a.tif /d/a.jpg /d/a.bmp /d/a.jps /d/a.stj /d/a.png /d/a.tif /d/a.gif /d/a.tif /d/a.tif mpo:/d/a.mpo\n"
              "/d/a.TIFF: /d/a.TIFF /d/a.jpg /d/a.bmp /d/a.jps /d/a.stj /d/a.png /d/a.TIFF /d/a.gif /d/a.TIFF /d/a.TIFF mpo:/d/a.mpo\n"
              "/d/a.gif: /d/a.gif /d/a.jpg /d/a.bmp /d/a.jps /d/a.stj /d/a.png /d/a.tif /d/a.gif /d/a.gif /d/a.gif mpo:/d/a.mpo\n"
              "/d/a.mpo: /d/a.mpo /d/a.jpg /d/a.bmp /d/a.jps /d/a.stj /d/a.png /d/a.tif /d/a.gif /d/a.mpo /d/a.mpo mpo:/d/a.mpo\n"
              "/d/a.das: /d/a.das /d/a.jpg /d/a.bmp /d/a.jps /d/a.stj /d/a.png /d/a.tif /d/a.gif /d/a.das /d/a.das mpo:/d/a.mpo\n"
              "/d.x/a: /d.x/a /d.x/a.jpg /d.x/a.bmp /d.x/a.jps /d.x/a.stj /d.x/a.png /d.x/a.tif /d.x/a.gif /d.x/a /d.x/a mpo:/d.x/a.mpo\n"
              "/d/a.b.c: /d/a.b.c /d/a.b.jpg /d/a.b.bmp /d/a.b.jps /d/a.b.stj /d/a.b.png /d/a.b.tif /d/a.b.gif /d/a.b.c /d/a.b.c mpo:/d/a.b.mpo\n");
}

TEST(FormatTablesGolden, TwoFileListPositions) {
  std::string actual;
  // The result counts from 1: type 4 (PNG) gives 3. Types that the two-file list does not hold,
  // such as 2, 3, -1 or 7, fall back to 1, the JPEG entry.
  for (int type = -2; type <= 8; ++type) actual += std::to_string(TwoFileFilterIndex(type)) + " ";
  actual += "|";
  // This direction counts from 0, so it is no plain inverse of the call above. Type 5 gives
  // position 4 there, and index 3 gives type 5 here. Indexes above 1 skip the two stereo types,
  // hence 2 becomes 4.
  for (int index = -1; index <= 6; ++index) actual += " " + std::to_string(FileTypeOfTwoFileIndex(index));
  EXPECT_EQ(actual, "1 1 1 2 1 1 3 4 5 1 1 | -1 0 1 4 5 6 7 8");
}

TEST(FormatTablesGolden, PreviewKindsAndTypeNames) {
  const std::vector<std::string> names = {"a.jpg", "a.JPEG", "a.mpeg", "a.jps", "a.stj", "a.bmp", "a.bmi", "a.tif",
                                          "a.tiff", "a.xiff", "a.gif", "a.png", "a.mpo", "a.MPO", "a.das", "a.ios",
                                          "a.j2k", "a.jp2", "a.pic", "a.pcx", "ab", "a.xmpo"};
  // The second plug-in claims *.gif on purpose: a.gif must stay kind 7, since a built-in kind goes
  // before a plug-in's.
  const std::vector<std::string> plugins = {"*.pic;*.pcx", "*.gif"};
  std::string actual;
  for (const std::string& name : names) {
    const int kind = PreviewKindOf(name, plugins);
    // Each line shows the kind with the plug-ins and then without them. Only a.pic and a.pcx
    // differ, 9 against 10. The type name also depends on the file name: a.mpo and a.xmpo are both
    // kind 3, yet only the first is called an MPO File.
    actual += name + " " + std::to_string(kind) + " " + std::to_string(PreviewKindOf(name, {})) + " " +
              PreviewTypeName(kind, name) + "\n";
  }
  // Kinds 1 to 8 have names of their own; 0 and 9 to 11 share the plug-in name, so a kind outside
  // the table still gets a text.
  for (int kind = 0; kind <= 11; ++kind) actual += PreviewTypeName(kind, "a.jpg") + ";";
  EXPECT_EQ(actual,
              "a.jpg 3 3 Jpeg File\n"
              "a.JPEG 3 3 Jpeg File\n"
              "a.mpeg 3 3 Jpeg File\n"
              "a.jps 1 1 Jpeg Stereo File\n"
              "a.stj 3 3 Jpeg File\n"
              "a.bmp 4 4 BMP File\n"
              "a.bmi 5 5 BMP Interlaced File\n"
              "a.tif 6 6 TIFF File\n"
              "a.tiff 6 6 TIFF File\n"
              "a.xiff 6 6 TIFF File\n"
              "a.gif 7 7 GIF File\n"
              "a.png 8 8 PNG File\n"
              "a.mpo 3 3 MPO File\n"
              "a.MPO 3 3 MPO File\n"
              "a.das 2 2 DAS File\n"
              "a.ios 2 2 DAS File\n"
              "a.j2k 10 10 Susie plug-in File\n"
              "a.jp2 10 10 Susie plug-in File\n"
              "a.pic 9 10 Susie plug-in File\n"
              "a.pcx 9 10 Susie plug-in File\n"
              "ab 10 10 Susie plug-in File\n"
              "a.xmpo 3 3 Jpeg File\n"
              "Susie plug-in File;Jpeg Stereo File;DAS File;Jpeg File;BMP File;BMP Interlaced File;TIFF File;GIF File;PNG File;Susie plug-in File;Susie plug-in File;Susie plug-in File;");
}

// The first bytes of each picture type, as a download arrives.
TEST(FormatTablesGolden, PictureTypeOfTheFirstBytes) {
  // The sizes are given explicitly because the strings hold zero bytes, at which a plain literal
  // would end. The segment length 0x000A counts its own two bytes, the four of "MPF\0" and the
  // four zeros.
  const std::string app2Mpf = std::string("\xFF\xE2\x00\x0A", 4) + std::string("MPF\0", 4) + std::string(4, '\0');
  const std::string app1 = std::string("\xFF\xE1\x00\x06", 4) + "Exif";
  const std::string sos = std::string("\xFF\xDA\x00\x08", 4) + std::string(6, '\0');
  // The cases sit on the borders: three bytes are enough for a JPEG but two are not, a PNG needs
  // its whole signature, and a TIFF's byte-order letters must agree with the order of the two
  // bytes after them. A segment length of 1 cannot even cover its own two bytes, so the search for
  // MPF stops there and the answer stays jpg.
  struct Case {
    std::string bytes;
    const char* expected;
  } cases[] = {
      {std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) + std::string(10, '\0'), "jpg"},
      {std::string("\xFF\xD8", 2) + app1 + app2Mpf, "mpo"},
      {std::string("\xFF\xD8", 2) + app2Mpf, "mpo"},
      {std::string("\xFF\xD8", 2) + app1 + sos + app2Mpf, "jpg"},  // past the scan
      {std::string("\xFF\xD8", 2) + std::string("\xFF\xE1\x00\x01", 4) + app2Mpf, "jpg"},  // bad length
      {std::string("\xFF\xD8\xFF", 3), "jpg"},
      {std::string("\xFF\xD8", 2), ""},
      {std::string("\x89PNG\r\n\x1A\n", 8) + "rest", "png"},
      {std::string("\x89PNG\r\n\x1A", 7), ""},
      {"GIF87a....", "gif"},
      {"GIF89a", "gif"},
      {"GIF88a", ""},
      {"BM", "bmp"},
      {std::string("II*\0", 4), "tif"},
      {std::string("MM\0*", 4), "tif"},
      {std::string("II\0*", 4), ""},
      {std::string("\0\0\0\x0CjP  \r\n", 10), "jp2"},
      {std::string("\xFF\x4F\xFF\x51\0\0", 6), "j2k"},
      {"MPF", ""},
      {"", ""},
  };
  const std::string folder = test::FreshFolder("picture_bytes");
  int n = 0;
  for (const Case& c : cases) {
    // The name has no extension, so the answer can come only from the bytes.
    const std::string path = folder + "download" + std::to_string(n++);
    test::WriteFileBytes(path, c.bytes);
    // n was already raised for the path, so n - 1 is the index of the failing case.
    EXPECT_EQ(PictureExtensionOfBytes(path), c.expected) << n - 1;
  }
  // A file that cannot be opened answers like unknown bytes, with an empty string.
  EXPECT_EQ(PictureExtensionOfBytes(folder + "missing"), "");
}

}  // namespace
}  // namespace lentiva
