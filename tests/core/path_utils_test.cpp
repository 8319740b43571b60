/*
 * Runs tables of paths and file names through the path functions, one row per rule or edge case.
 * Some functions return a new string, while others change the string they are given, so those
 * tests work on a copy of the table entry. The slash is the separator throughout, and backslashes
 * count only in the drive and network forms of IsAbsolutePath. Names with multi-byte characters
 * right before a separator, dot or marker show that such a byte is still recognised there.
 */
#include "core/path_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lentiva {
namespace {

// UTF-8 names whose continuation bytes would have been taken as double-byte
// lead bytes: "é" is C3 A9, "€" is E2 82 AC, "あ" is E3 81 82.

TEST(PathSplit, DirectoryAndFileNameParts) {
  // A path without a slash comes back whole from both functions, so directory plus file name
  // rebuilds the path only when there is a slash. With a final slash the file name is empty.
  struct Case {
    const char* path;
    const char* directory;
    const char* file_name;
  };
  const std::vector<Case> cases = {
      {"/photos/a.jpg", "/photos/", "a.jpg"},
      {"a.jpg", "a.jpg", "a.jpg"},
      {"/photos/", "/photos/", ""},
      {"/", "/", ""},
      {"", "", ""},
      {"dir€/x.jpg", "dir€/", "x.jpg"},
      {"dirあ/x.jpg", "dirあ/", "x.jpg"},
      {"/photos/a.b/é.jpg", "/photos/a.b/", "é.jpg"},
      // "\" is not a separator here.
      {"C:\\photos\\a.jpg", "C:\\photos\\a.jpg", "C:\\photos\\a.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(GetDirectoryPart(c.path), c.directory);
    EXPECT_EQ(GetFileNamePart(c.path), c.file_name);
  }
}

TEST(PathSplit, FileExtensionIgnoresDotsInFolders) {
  // A name without a dot is returned whole, so "/photos/a.b/file" gives "file". An empty result
  // means that the name ends in a dot or is empty.
  struct Case {
    const char* path;
    const char* extension;
  };
  const std::vector<Case> cases = {
      {"/photos/a.b/file", "file"},
      {"/x/pic.JPG", "JPG"},
      {"/x/a.b.jpg", "jpg"},
      {"é.jpg", "jpg"},
      {"dir€/x.mpo", "mpo"},
      {"/x/abc.", ""},
      {"/x/.hidden", "hidden"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(GetFileExtension(c.path), c.extension);
  }
}

TEST(PathSplit, TextAfterLastDotIsNotPathAware) {
  // The whole text is searched, slashes included, so a dot in a folder name can win: "a.b/file"
  // gives "b/file". GetFileExtension looks at the file name only.
  EXPECT_EQ(GetTextAfterLastDot("a.b.c"), "c");
  EXPECT_EQ(GetTextAfterLastDot("abc"), "abc");
  EXPECT_EQ(GetTextAfterLastDot("http://host/a.b/file"), "b/file");
  EXPECT_EQ(GetTextAfterLastDot("abc."), "");
}

TEST(PathSplit, StripFileExtensionCutsAtLastDotOrSlash) {
  // The cut falls at whichever comes last, a dot or a slash. "/dir/file" has no dot in its name
  // and therefore loses the name itself, leaving "/dir".
  struct Case {
    const char* path;
    const char* stripped;
  };
  const std::vector<Case> cases = {
      {"/dir/file.jpg", "/dir/file"},
      {"/dir/file", "/dir"},
      {"/photos/a.b/file", "/photos/a.b"},
      {"/dir/a.b.jpg", "/dir/a.b"},
      // The first and the last character are never taken.
      {".jpg", ".jpg"},
      {"a.", "a."},
      {"/a", "/a"},
      {"dir/", "dir/"},
      {"", ""},
      {"x", "x"},
      // A separator right after a multi-byte character is still one.
      {"é.jpg", "é"},
      {"dir€/x", "dir€"},
      {"あ_R.jpg", "あ_R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(StripFileExtension(c.path), c.stripped);
  }
}

TEST(PathAbsolute, RootedDriveAndNetworkForms) {
  // Each doubled backslash below is one character, so "C:\\a" has exactly the four that a drive
  // path needs. "C:a\\b" is long enough but has no backslash right after the colon.
  struct Case {
    const char* path;
    int absolute;
  };
  const std::vector<Case> cases = {
      {"/", 1},
      {"/photos/a.jpg", 1},
      {"photos/a.jpg", 0},
      {"", 0},
      {"C:\\a", 1},
      {"C:\\", 0},  // a drive path needs 4 characters
      {"C:a\\b", 0},
      {"?:\\a", 1},  // the drive letter is not tested
      {"\\\\x\\y", 1},
      {"\\\\x", 0},
      {"\\x\\y", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsAbsolutePath(c.path), c.absolute);
  }
}

TEST(PathCase, LowerCaseLowersTheWholeNameAsUnicode) {
  struct Case {
    std::string text;
    std::string lowered;
  };
  // The overlong case is written as two literals because a hex escape takes every hex digit that
  // follows, and "\xC1A" would be read as one escape.
  const std::vector<Case> cases = {
      {"ABC", "abc"},
      {"@AZ[`az{", "@az[`az{"},
      {"PHOTO_É.JPG", "photo_é.jpg"},
      {"ÑANDÚ_ÜBER_ÇA.JPG", "ñandú_über_ça.jpg"},
      {"ΣΤΕΡΕΟ_ДВА.MPO", "στερεο_два.mpo"},
      {"\xF0\x90\x90\x80.JPG", "\xF0\x90\x90\xA8.jpg"},  // four bytes: U+10400 to U+10428
      {"ß_ǅ", "ß_ǆ"},
      // Bytes that form no character stay, and do not protect the next one.
      {"\x82\x41\x42", "\x82\x61\x62"},
      {"\xC3", "\xC3"},
      {"\xC0\xC1" "A", "\xC0\xC1" "a"},         // overlong forms
      {"\xED\xA0\x80X", "\xED\xA0\x80x"},        // a surrogate
      {"\xC3\x89\xC3", "\xC3\xA9\xC3"},          // É, then a cut sequence
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    // The text is changed in place, hence the copy.
    LowerCaseDbcs(text);
    EXPECT_EQ(text, c.lowered);
  }
}

TEST(PathCase, EndsWithNoCaseFoldsAsciiLettersOnly) {
  // "@" and "`" differ by the same bit 0x20 as "A" and "a", and so do "[" and "{". Those rows fail
  // if that bit is ignored for characters other than letters. "É" and "é" stay different here,
  // although LowerCaseDbcs would make them equal.
  struct Case {
    const char* text;
    const char* ending;
    bool ends;
  };
  const Case cases[] = {
      {"photo.JPG", ".jpg", true},   {"photo.jpg", ".JPG", true},  {"ajpg", "jpg", true},
      {"photo.jpeg", ".jpg", false}, {"jpg", ".jpg", false},       {"x", "", true},
      {"", "", true},                {"PHOTO_É", "_é", false},     {"photo_é", "_é", true},
      {"a@", "a`", false},           {"A[", "a{", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.ending);
    EXPECT_EQ(EndsWithNoCase(c.text, c.ending), c.ends);
  }
}

TEST(PathStereoNames, StripLeftRightMarker) {
  // The result is the file name without its folder. A "_" or "." before the letter is dropped with
  // it, while a digit is kept, so "img2R.jpg" gives "img2.jpg". Markers may also stand in the
  // middle: "a_L.b_R.jpg" loses both and becomes "a.b.jpg".
  struct Case {
    const char* path;
    const char* pair_name;
  };
  const std::vector<Case> cases = {
      {"img_L.jpg", "img.jpg"},
      {"img.L.jpg", "img.jpg"},
      {"img_l.jpg", "img.jpg"},
      {"img_r.jpg", "img.jpg"},
      {"img2R.jpg", "img2.jpg"},
      {"/photos/a.b/img_R.jpg", "img.jpg"},
      {"dir€/x_L.jpg", "x.jpg"},
      {"あ_R.jpg", "あ.jpg"},
      {"é.L.jpg", "é.jpg"},
      {"a_L.b_R.jpg", "a.b.jpg"},
      // Unchanged: no separator, no dot after the letter, or not a letter.
      {"imgL.jpg", "imgL.jpg"},
      {"img_Lx.jpg", "img_Lx.jpg"},
      {"img_L", "img_L"},
      {"img_X.jpg", "img_X.jpg"},
      {"img_2.jpg", "img_2.jpg"},
      // The kept dot is copied, not examined again.
      {"img_L.R.jpg", "img.R.jpg"},
      {"/photos/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(StripLeftRightMarker(c.path), c.pair_name);
  }
}

TEST(PathStereoNames, SwapLeftRightLetter) {
  // Only the letter right before the extension's dot is looked at. It needs no separator, so
  // "picl.jpg" pairs with "picr.jpg", and it keeps its case. The folder stays in the result,
  // unlike with StripLeftRightMarker.
  struct Case {
    const char* source;
    const char* partner;
    int formed;
  };
  const std::vector<Case> cases = {
      {"pic_L.jpg", "pic_R.jpg", 1},
      {"pic_R.jpg", "pic_L.jpg", 1},
      {"x.L.jpg", "x.R.jpg", 1},
      {"picl.jpg", "picr.jpg", 1},
      {"picr.jpg", "picl.jpg", 1},
      {"/photos/a.b/img_L.jpg", "/photos/a.b/img_R.jpg", 1},
      {"あ_R.jpg", "あ_L.jpg", 1},
      {"dir€/x_l.jpg", "dir€/x_r.jpg", 1},
      {"L.jpg", "R.jpg", 1},
      {"pic.jpg", "pic.jpg", 0},
      {"pic", "pic", 0},
      {"picL.", "picL.", 0},
      {".jpg", ".jpg", 0},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // Old contents show that the destination is replaced even when no partner is formed; it then
    // holds the source name and the return value is 0.
    std::string destination = "previous contents";
    EXPECT_EQ(SwapLeftRightLetter(c.source, destination), c.formed);
    EXPECT_EQ(destination, c.partner);
  }
}

TEST(PathBuild, JoinPathPutsOneSeparator) {
  // An empty folder adds no slash, which keeps the name relative. An empty name still gets the
  // separator, so the result is the folder with a final slash.
  const struct { const char* folder; const char* name; const char* joined; } cases[] = {
      {"/home/u", "a.jpg", "/home/u/a.jpg"},
      {"/home/u/", "a.jpg", "/home/u/a.jpg"},
      {"", "a.jpg", "a.jpg"},
      {"/", "a.jpg", "/a.jpg"},
      {"/home/u", "", "/home/u/"},
      {"rel", "sub/b.jps", "rel/sub/b.jps"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

TEST(PathBuild, WithFinalSlashEndsEveryFolderWithOne) {
  // An empty folder becomes "/", the root, whereas JoinPath leaves a name with an empty folder
  // relative.
  const struct { const char* folder; const char* ended; } cases[] = {
      {"/home/u", "/home/u/"}, {"/home/u/", "/home/u/"}, {"/", "/"}, {"", "/"}, {"rel", "rel/"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithFinalSlash(c.folder), c.ended) << c.folder;
}

TEST(PathBuild, InsertSubfolder) {
  // The new folder goes between the directory and the file name. A bare "a.jpg" has no directory,
  // so the subfolder comes first and no leading slash is added.
  struct Case {
    const char* path;
    const char* subfolder;
    const char* result;
  };
  const std::vector<Case> cases = {
      {"/photos/a.jpg", "thumbs", "/photos/thumbs/a.jpg"},
      {"/photos/a.b/é.jpg", "L", "/photos/a.b/L/é.jpg"},
      {"dir€/x.jpg", "sub", "dir€/sub/x.jpg"},
      {"/a.jpg", "sub", "/sub/a.jpg"},
      {"a.jpg", "sub", "sub/a.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string path = c.path;
    InsertSubfolder(path, c.subfolder);
    EXPECT_EQ(path, c.result);
  }
}

TEST(PathBuild, InsertSuffixBeforeExtension) {
  // The suffix goes in front of the last dot only, so "a.b.jpg" becomes "a.b_L.jpg". A name with
  // no extension gets it at the end.
  struct Case {
    const char* name;
    const char* result;
  };
  const std::vector<Case> cases = {
      {"a.b.jpg", "a.b_L.jpg"},
      {"abc", "abc_L"},
      {"abc.", "abc_L"},   // the final dot is lost
      {".jpg", ".jpg_L"},  // a leading dot is not an extension
      {"é.jpg", "é_L.jpg"},
      {"", "_L"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    InsertSuffixBeforeExtension(name, "_L");
    EXPECT_EQ(name, c.result);
  }
}

TEST(PathBuild, RemoveSuffixBeforeExtension) {
  // The suffix is compared without regard to case against the end of the base, the part before the
  // last dot. In "pic.jpg_L" the base is "pic" and "jpg_L" is the extension, so nothing is
  // removed. A suffix as long as the base leaves just the extension.
  struct Case {
    const char* name;
    const char* suffix;
    const char* result;
  };
  const std::vector<Case> cases = {
      {"pic_L.jpg", "_l", "pic.jpg"},
      {"pic_L.jpg", "_R", "pic_L.jpg"},
      {"a.b_L.jpg", "_L", "a.b.jpg"},
      {"pic_L", "_L", "pic"},
      {"_L.jpg", "_L", ".jpg"},
      {"L.jpg", "_L", "L.jpg"},  // base shorter than the suffix
      {"pic.jpg_L", "_L", "pic.jpg_L"},  // only the base is looked at
      {"あ_R.jpg", "_r", "あ.jpg"},
      {"pic.jpg", "", "pic.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " - " + c.suffix);
    std::string name = c.name;
    RemoveSuffixBeforeExtension(name, c.suffix);
    EXPECT_EQ(name, c.result);
  }
}

TEST(PathBuild, ReplaceTrailingSuffix) {
  // The old ending matches in either case, and the new one is written exactly as given:
  // "pic_L.JPG" becomes "pic_L.png". A name that doesn't end that way, or is shorter than the
  // ending, is left alone; one equal to the ending can become empty.
  struct Case {
    const char* name;
    const char* old_ending;
    const char* new_ending;
    const char* result;
  };
  const std::vector<Case> cases = {
      {"pic_L.JPG", ".jpg", ".png", "pic_L.png"},
      {"x_l.jpg", "_L.JPG", "_R.jpg", "x_R.jpg"},
      {"pic.jpeg", ".jpg", ".png", "pic.jpeg"},
      {"a", "abc", "x", "a"},
      {"abc", "abc", "", ""},
      {"é_L.jpg", "_L.jpg", "", "é"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    ReplaceTrailingSuffix(name, c.old_ending, c.new_ending);
    EXPECT_EQ(name, c.result);
  }
}

TEST(PathSjis, LeadByteRanges) {
  // The result is inverted: 0 marks a lead byte. The rows sit on both sides of each limit of the
  // two lead ranges, 0x81 to 0x9F and 0xE0 to 0xFC.
  struct Case {
    unsigned char byte;
    int not_lead;
  };
  const std::vector<Case> cases = {
      {0x00, 1}, {0x41, 1}, {0x80, 1}, {0x81, 0}, {0x9F, 0}, {0xA0, 1},
      {0xDF, 1}, {0xE0, 0}, {0xFC, 0}, {0xFD, 1}, {0xFF, 1},
  };
  for (const Case& c : cases) {
    // Without the cast the byte would be printed as a character instead of a number.
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(IsNotSjisLeadByte(c.byte), c.not_lead);
  }
}

}  // namespace
}  // namespace lentiva
