// Slide-show list files: reading, counting (with sound lines), appending,
// rewriting and the builder's entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "core/settings.h"
#include "formats/slide_show_list.h"
#include "tests/formats/shown_status.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

// Drives the slide-show list functions on small files written byte by byte, then checks the parsed
// fields, the exact bytes left on disk, the returned codes and the boxes shown. This helper is the
// one-call way to read entry k; the tests also load a SlideShowList and expect the same answers
// from it. The name is set to "preset" beforehand, so a test can tell an entry that was read from
// one that left the caller's data alone.
SlideShowEntry Read(const std::string& list, int k) {
  SlideShowEntry e;
  e.firstFile = "preset";
  test::Shown(ReadSlideShowEntry(list, k, e));
  return e;
}

// The number in the file is not the type handed back. Types 11, 13 and 21 have two offset fields
// after the swap field and come back less 10, so 13 gives 3. The short forms 1 and 5 have no
// offsets and come back as 1 and 11. A single picture fills both names, and backslashes become
// slashes.
TEST(SlideShowList, ReadsEveryFormOfEntry) {
  struct Case {
    const char* line;
    int type, interval, swap, x, y;
    const char *first, *second, *comment;
  } cases[] = {
      {"1,30,0,a.jpg,,", 1, 30, 0, 0, 0, "a.jpg", "a.jpg", ""},
      {"5,30,0,l.jpg,r.jpg,,", 11, 30, 0, 0, 0, "l.jpg", "r.jpg", ""},
      {"13,0,0,6,-2,x.jps,Nuit,", 3, 0, 0, 6, -2, "x.jps", "x.jps", "Nuit"},
      {"21,0,1,-12,4,l.jpg,r.jpg,Plage, le soir,", 11, 0, 1, -12, 4, "l.jpg", "r.jpg", "Plage, le soir"},
      {"11,0,0,0,0,C:\\photos\\a.jpg,", 1, 0, 0, 0, 0, "C:/photos/a.jpg", "C:/photos/a.jpg", ""},
      // Numbers past any meaning are held where they are read: offsets to an
      // image's side, the interval to a day, an interval below 0 to the default.
      {"21,99999999999,1,-2147483648,2147483648,l.jpg,r.jpg,,", 11, 864000, 1, -65535, 65535, "l.jpg", "r.jpg", ""},
      {"13,-5,0,-99999999999999999999,7,x.jpg,,", 3, 0, 0, -65535, 7, "x.jpg", "x.jpg", ""},
  };
  const std::string dir = test::FreshFolder("list_read");
  for (const char* ending : {"\r\n", "\n"}) {
    std::string text;
    // A type that wraps round to 1 in 32 bits is no entry.
    for (const Case& c : cases) text += std::string(c.line) + ending + "4294967297,0,0,w.jpg," + ending;
    WriteFileBytes(dir + "l.txt", text);
    SlideShowList list;
    ASSERT_TRUE(list.Load(dir + "l.txt").ok());
    // The file holds 14 lines, the seven cases each followed by a line with the type 4294967297. A
    // count of seven shows that those lines take no number, so case k stays entry k.
    ASSERT_EQ(list.Count(), int(std::size(cases)));
    for (int k = 0; k < int(std::size(cases)); ++k) {
      const Case& c = cases[k];
      SCOPED_TRACE(c.line);
      SlideShowEntry once;
      once.firstFile = "preset";
      EXPECT_TRUE(list.Entry(k, once));
      // Both ways of reading must agree: a fresh read of the file for one entry, and the list
      // loaded once.
      for (const SlideShowEntry& e : {Read(dir + "l.txt", k), once}) {
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.interval, c.interval);
        EXPECT_EQ(e.swap, c.swap);
        EXPECT_EQ(e.offsetX, c.x);
        EXPECT_EQ(e.offsetY, c.y);
        EXPECT_EQ(e.firstFile, c.first);
        EXPECT_EQ(e.secondFile, c.second);
        EXPECT_EQ(e.comment, c.comment);
      }
    }
  }
}

TEST(SlideShowList, MalformedEntriesKeepTheirNumberAndWordsAreNoEntries) {
  const std::string dir = test::FreshFolder("list_malformed");
  // "12 photos" holds letters: neither counted nor read, so the count is the
  // number of entries a player can step through.
  WriteFileBytes(dir + "l.txt", "12 photos\r\n1,0,0,x.jpg,\r\n11,0,0,0,0,b.jpg,\r\n" + std::string(600, 'c') +
                                    "\r\n11,0,0,0,0,c.jpg,long " + std::string(700, 'z') + "\r\n");
  // The three are the "1,0,0,x.jpg," line and the two lines of type 11. The first lacks the second
  // comma after the name that the short form has in the cases above, so it can't be read, yet it
  // still holds number 0.
  EXPECT_EQ(CountSlideShowEntries(dir + "l.txt").code(), 3);
  SlideShowEntry malformed = Read(dir + "l.txt", 0);
  EXPECT_EQ(malformed.firstFile, "preset");
  EXPECT_EQ(malformed.type, -1);
  EXPECT_EQ(Read(dir + "l.txt", 1).firstFile, "b.jpg");
  // The comment is 705 characters long and comes back whole, so a fixed line buffer in the reader
  // would fail here.
  EXPECT_EQ(Read(dir + "l.txt", 2).comment, "long " + std::string(700, 'z'));
  // Number 3 is one past the last entry, and the caller's name stays untouched.
  EXPECT_EQ(Read(dir + "l.txt", 3).firstFile, "preset");

  SlideShowList list;
  ASSERT_TRUE(list.Load(dir + "l.txt").ok());
  EXPECT_EQ(list.Count(), 3);
  malformed.firstFile = "preset";
  // A failed read returns false and leaves the name as the caller set it, both for a malformed
  // entry and for a number out of range on either side.
  EXPECT_FALSE(list.Entry(0, malformed));
  EXPECT_EQ(malformed.firstFile, "preset");
  EXPECT_FALSE(list.Entry(3, malformed));
  EXPECT_FALSE(list.Entry(-1, malformed));

  test::ScriptedMessageBoxes boxes;
  EXPECT_EQ(test::Shown(CountSlideShowEntries(dir + "none.txt")).code(), 0);
  EXPECT_EQ(Read(dir + "none.txt", 0).firstFile, "preset");
  EXPECT_FALSE(test::Shown(list.Load(dir + "none.txt")).ok());
  // The same object held three entries before. A failed load empties it, so no entries of the
  // earlier file remain.
  EXPECT_EQ(list.Count(), 0);
  // One box for each of the three calls on the missing file: the count, the single read and the
  // load.
  ASSERT_EQ(boxes.shown().size(), 3u);
  EXPECT_EQ(boxes.shown()[0].text, LoadResString(2681));
  EXPECT_EQ(boxes.shown()[2].text, LoadResString(2681));
}

// A list saved with a UTF-8 byte-order mark (as some editors do) keeps its
// first entry, with CR LF or LF lines, and a rewrite keeps the mark.
TEST(SlideShowList, AByteOrderMarkIsNoPartOfTheFirstEntry) {
  const std::string dir = test::FreshFolder("list_bom");
  const std::string list = dir + "l.txt";
  const std::string bom = "\xEF\xBB\xBF";
  for (const char* ending : {"\r\n", "\n"}) {
    SCOPED_TRACE(ending[0] == '\r' ? "CR LF" : "LF");
    const std::string body = std::string("11,30,0,0,0,first.jpg,Un,") + ending + "12,0,0,0,0,second.jps," + ending;
    WriteFileBytes(list, bom + body);
    EXPECT_EQ(CountSlideShowEntries(list).code(), 2);
    SlideShowList loaded;
    ASSERT_TRUE(loaded.Load(list).ok());
    ASSERT_EQ(loaded.Count(), 2);
    SlideShowEntry once;
    ASSERT_TRUE(loaded.Entry(0, once));
    EXPECT_EQ(once.firstFile, "first.jpg");
    EXPECT_EQ(once.comment, "Un");
    EXPECT_EQ(Read(list, 0).firstFile, "first.jpg");
    EXPECT_EQ(Read(list, 0).interval, 30);
    EXPECT_EQ(Read(list, 1).firstFile, "second.jps");

    std::string comment;
    // The type argument counts from 0 and is stored plus 11, so 1 becomes 12 in the file. The
    // interval isn't an argument: the 30 already in the line is kept.
    ASSERT_EQ(test::Shown(RewriteSlideShowEntry(list, 0, 1, 0, 4, 5, comment, false)).code(), 0);
    EXPECT_EQ(comment, "Un");
    // The rewritten line ends in CR LF even in a list with LF lines, while the line after it keeps
    // its own ending.
    EXPECT_EQ(ReadFileBytes(list), bom + "12,30,0,4,5,first.jpg,Un,\r\n12,0,0,0,0,second.jps," + ending);
    WriteFileBytes(list, bom + body);
    // With the last argument true the entry is removed, and the type, swap and offset arguments
    // leave no trace in the file.
    ASSERT_EQ(test::Shown(RewriteSlideShowEntry(list, 0, 0, 0, 0, 0, comment, true)).code(), 0);
    EXPECT_EQ(ReadFileBytes(list), bom + "12,0,0,0,0,second.jps," + ending);
  }
  // Only a whole mark at the very start is skipped.
  WriteFileBytes(list, "\xEF\xBB" "11,0,0,0,0,a.jpg,\r\n" + bom + "11,0,0,0,0,b.jpg,\r\n");
  // Neither line begins with a digit: the first starts with two of the mark's three bytes, the
  // second with a whole mark that isn't at the start of the file.
  EXPECT_EQ(CountSlideShowEntries(list).code(), 0);
}

TEST(SlideShowList, ASoundLineNamesOnlyAnAudioFileOfTheListsFolder) {
  namespace fs = std::filesystem;
  const std::string base = test::FreshFolder("list_sound");
  const std::string dir = base + "show/";
  fs::create_directories(dir + "sub");
  for (const char* name : {"a.wav", "B.MP3", "sub/c.ogg", "-x.flac", "note.txt", "a b.opus"})
    WriteFileBytes(dir + name, "RIFF");
  WriteFileBytes(base + "outside.wav", "RIFF");
  fs::create_directory(dir + "dir.wav");
  // Opening a pipe that has no writer blocks, so code that opened this one to look inside would
  // hang the test.
  ASSERT_EQ(mkfifo((dir + "pipe.wav").c_str(), 0600), 0);
  fs::create_symlink(base + "outside.wav", dir + "out.wav");
  fs::create_symlink("a.wav", dir + "in.wav");
  fs::create_symlink("note.txt", dir + "txt.wav");
  // The link leads to the parent folder, so "up/outside.wav" looks like a path below the list's
  // folder but resolves outside it.
  fs::create_symlink(base, dir + "up");
  // Expected paths are built on the canonical folder because the answers are resolved paths, and
  // the test folder may itself be reached through a link.
  const std::string real = fs::canonical(dir).string() + "/";
  struct Case {
    std::string line;
    std::string played;  // "" when nothing may play
  } cases[] = {
      {"sound,touch," + base + "STARTED_BY_LIST,", ""},  // the program field never runs
      {"sound,/usr/bin/player,a.wav,", real + "a.wav"},
      {"SOUND,C:\\Windows\\wmplayer.exe,sub\\c.ogg,", real + "sub/c.ogg"},
      {"sound,x," + dir + "B.MP3,", real + "B.MP3"},
      {"sound,x,-x.flac,", real + "-x.flac"},
      {"sound,x,a b.opus,", real + "a b.opus"},
      {"sound,x,in.wav,", real + "a.wav"},   // a link inside: the file it names
      {"sound,x,out.wav,", ""},              // a link out of the folder
      {"sound,x,txt.wav,", ""},              // a link to a file that is no sound
      {"sound,x,up/outside.wav,", ""},       // through a linked folder
      {"sound,x,../outside.wav,", ""},
      {"sound,x," + base + "outside.wav,", ""},
      {"sound,x,note.txt,", ""},
      {"sound,x,dir.wav,", ""},
      {"sound,x,pipe.wav,", ""},
      {"sound,x,missing.wav,", ""},
      {"sound,x,.,", ""},
      {"sound,C:\\Music\\a.wav,", ""},      // no file field
      {"sound,x,C:\\show\\a.wav,", ""},
      {"sound,,,", ""},
  };
  std::string text = "; a show\r\n11,0,0,0,0,p.jpg,\r\n";
  std::vector<std::string> expected;
  // Each line is tried alone first, so a failure names its case. The lines are then gathered into
  // one list to check that refused lines don't disturb the order of the others.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    WriteFileBytes(dir + "one.txt", c.line + "\r\n11,0,0,0,0,p.jpg,\r\n");
    const std::vector<std::string> played = SlideShowSoundFiles(dir + "one.txt");
    EXPECT_EQ(played, c.played.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.played});
    text += c.line + "\n";
    if (!c.played.empty()) expected.push_back(c.played);
  }
  WriteFileBytes(dir + "l.txt", text);
  EXPECT_EQ(SlideShowSoundFiles(dir + "l.txt"), expected) << "every line, in order";
  // The picture line at the top is the only entry; neither the comment nor any of the sound lines
  // is counted.
  EXPECT_EQ(CountSlideShowEntries(dir + "l.txt").code(), 1);
  EXPECT_TRUE(SlideShowSoundFiles(dir + "none.txt").empty());
  // The first case names "touch" as its program with this path as its file, so the file would
  // exist had the line been run as a command.
  EXPECT_FALSE(fs::exists(base + "STARTED_BY_LIST"));
}

// With swap set, the two names change places and both offsets change sign: L, R, 8, -3 is stored
// as R, L, -8, 3. Type 10 becomes 21 in the file, and type 0 becomes 11, which stores just the
// first name.
TEST(SlideShowList, AppendSwapsNamesNegatesOffsetsAndStartsANewLine) {
  const std::string dir = test::FreshFolder("list_append");
  // The last line has no line end, so the append must add one, or the new entry would become part
  // of the comment line.
  WriteFileBytes(dir + "l.txt", "; no line end");
  ASSERT_EQ(test::Shown(AppendSlideShowEntry(dir + "l.txt", "L.jpg", "R.jpg", 10, 30, 1, 8, -3, "Vue")).code(), 0);
  ASSERT_EQ(test::Shown(AppendSlideShowEntry(dir + "l.txt", "p.jps", "p.jps", 0, 0, 0, 2, 1, "")).code(), 0);
  EXPECT_EQ(ReadFileBytes(dir + "l.txt"), "; no line end\r\n21,30,1,-8,3,R.jpg,L.jpg,Vue,\r\n11,0,0,2,1,p.jps,,\r\n");

  test::ScriptedMessageBoxes boxes;
  // Appending doesn't create a list: a missing file gives code 1 and one box, and is still missing
  // afterwards.
  EXPECT_EQ(test::Shown(AppendSlideShowEntry(dir + "missing.txt", "a", "b", 0, 0, 0, 0, 0, "")).code(), 1);
  EXPECT_FALSE(std::filesystem::exists(dir + "missing.txt"));
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, LoadResString(2679));
}

TEST(SlideShowList, RewritesKeepEveryOtherLineByteForByte) {
  const std::string dir = test::FreshFolder("list_rewrite");
  const std::string list = dir + "l.txt";
  // A sound line, a comment ended by LF alone and a malformed entry. A rewrite must carry all
  // three over unchanged, and the malformed one counts as entry 0.
  const std::string head = "sound,/bin/true,x,\r\n; comment\n1,0,0,bad,\r\n";
  // The entries mix CR LF and LF, and the last has no line end, so a rewrite that evened out the
  // endings would show up.
  const std::string original = head + "13,25,0,6,-2,x.jps,Nuit,\r\n21,0,0,0,0,l.jpg,r.jpg,Plage, le soir,\n"
                                      "11,0,0,0,0,last.jpg,";
  WriteFileBytes(list, original);
  std::string comment;
  // Entry 1 is x.jps: the malformed entry before it keeps its number.
  ASSERT_EQ(test::Shown(RewriteSlideShowEntry(list, 1, 10, 1, 5, 7, comment, false)).code(), 0);
  EXPECT_EQ(comment, "Nuit");
  // Type 10 is stored as 21, a form with two names, so the single x.jps is written twice. Swap is
  // set, so the offsets 5, 7 are stored as -5, -7. The lines around it keep their bytes, down to
  // the missing line end.
  EXPECT_EQ(ReadFileBytes(list), head + "21,25,1,-5,-7,x.jps,x.jps,Nuit,\r\n21,0,0,0,0,l.jpg,r.jpg,Plage, le soir,\n"
                                        "11,0,0,0,0,last.jpg,");

  WriteFileBytes(list, original);
  ASSERT_EQ(test::Shown(RewriteSlideShowEntry(list, 2, 0, 0, 0, 0, comment, true)).code(), 0);
  EXPECT_EQ(comment, "Plage, le soir");
  // The removed line goes together with its own LF, and the comment it held is still handed back
  // to the caller.
  EXPECT_EQ(ReadFileBytes(list), head + "13,25,0,6,-2,x.jps,Nuit,\r\n11,0,0,0,0,last.jpg,");
  EXPECT_EQ(CountSlideShowEntries(list).code(), 3);

  WriteFileBytes(list, original);
  // The comment variable still holds "Plage, le soir" from the call before, so the empty string
  // expected next shows that this call sets it.
  ASSERT_EQ(test::Shown(RewriteAllSlideShowEntries(list, 0, 0, 3, -1, comment)).code(), 0);
  EXPECT_EQ(comment, "");
  // Going from type 21 to 11 drops the second name, so r.jpg is gone from the list. Each readable
  // entry keeps its interval and comment and now ends in CR LF, the last one included; the
  // malformed entry in the head stays as it was.
  EXPECT_EQ(ReadFileBytes(list), head + "11,25,0,3,-1,x.jps,Nuit,\r\n11,0,0,3,-1,l.jpg,Plage, le soir,\r\n"
                                        "11,0,0,3,-1,last.jpg,,\r\n");
}

TEST(SlideShowList, AListThatCannotBeWrittenStaysAsItWas) {
  const std::string dir = test::FreshFolder("list_readonly");
  const std::string original = "11,0,0,0,0,a.jpg,\r\n11,0,0,0,0,b.jpg,\r\n";
  WriteFileBytes(dir + "l.txt", original);
  test::ScriptedMessageBoxes boxes;
  std::string comment;
  {
    // A read-only folder (the superuser writes there anyway) and a full disk.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Eight bytes are fewer than a single entry line of 19, so even the removal, which would leave
    // one line, can't be written in full. The limit lasts until the end of this block.
    test::FileSizeLimit full(8);
    ASSERT_TRUE(full.active());
    EXPECT_EQ(test::Shown(RewriteSlideShowEntry(dir + "l.txt", 0, 0, 0, 0, 0, comment, true)).code(), 1);
    EXPECT_EQ(test::Shown(AppendSlideShowEntry(dir + "l.txt", "c", "c", 0, 0, 0, 0, 0, "")).code(), 1);
    EXPECT_EQ(test::Shown(RewriteAllSlideShowEntries(dir + "l.txt", 1, 0, 0, 0, comment)).code(), 1);
  }
  // Write permission is given back so that the folder can be cleared later.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  EXPECT_EQ(ReadFileBytes(dir + "l.txt"), original);
  ASSERT_EQ(boxes.shown().size(), 3u);
  // Finding the text at position 0 means the box begins with the message and the quoted path;
  // whatever follows is the reason.
  for (const auto& box : boxes.shown())
    EXPECT_EQ(box.text.rfind(LoadResString(2679) + "\n« " + dir + "l.txt »", 0), 0u) << "with the reason: " << box.text;
  // The list must be the only file in the folder, so a half-written copy would be caught here.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename(), "l.txt") << "no temporary file is left";
}

TEST(SlideShowList, BuilderRingPairsSortingAndRefusals) {
  const std::string dir = test::FreshFolder("list_build");
  SlideListBuild b;
  b.listPath = dir + "ring.txt";
  b.inputType = 5;
  b.folder = dir;
  b.names = {"p3.jpg", "P2Ü.jpg", "p1.jpg"};
  b.interval = 20;
  b.lowerCase = 1;  // the whole name, "Ü" too
  // A ring of n names gives n pairs, the last joining the final name to the first. Sorting comes
  // before pairing: p3, P2Ü, p1 becomes p1-p2ü, p2ü-p3, p3-p1.
  EXPECT_EQ(test::Shown(BuildSlideShowList(b)).code(), 3);
  EXPECT_EQ(ReadFileBytes(b.listPath), "21,20,0,0,0,p1.jpg,p2ü.jpg,,\r\n21,20,0,0,0,p2ü.jpg,p3.jpg,,\r\n"
                                       "21,20,0,0,0,p3.jpg,p1.jpg,,\r\n");

  b.listPath = dir + "pairs.txt";
  b.inputType = 4;
  b.lowerCase = 0;
  b.fullPath = 1;
  b.swap = 1;
  b.comment = "Plage";
  // Sorting ignores case: by byte value B.jpg would come before a.jpg and the pairs would be
  // wrong.
  b.names = {"d.jpg", "c.jpg", "B.jpg", "a.jpg"};
  // The code counts pictures, not lines: four names make two lines and give 4. Unlike the append,
  // the builder only records swap in its field and leaves the names in sorted order.
  EXPECT_EQ(test::Shown(BuildSlideShowList(b)).code(), 4);
  EXPECT_EQ(ReadFileBytes(b.listPath), "21,20,1,0,0," + dir + "a.jpg," + dir + "B.jpg,Plage,\r\n21,20,1,0,0," + dir +
                                           "c.jpg," + dir + "d.jpg,Plage,\r\n");

  // The same build object is used again, so the interval, swap and comment set earlier carry over
  // into this line.
  b.listPath = dir + "side.txt";
  b.inputType = 2;
  b.fullPath = 0;
  b.names = {"x.jps"};
  EXPECT_EQ(test::Shown(BuildSlideShowList(b)).code(), 1);
  EXPECT_EQ(ReadFileBytes(b.listPath), "13,20,1,0,0,x.jps,Plage,\r\n");

  test::ScriptedMessageBoxes boxes;
  b.inputType = 4;
  b.listPath = dir + "odd.txt";
  b.names = {"a.jpg", "b.jpg", "c.jpg"};
  // Three names can't be split into pairs, so the build is refused with -1 before a list file is
  // made.
  EXPECT_EQ(test::Shown(BuildSlideShowList(b)).code(), -1);
  b.listPath.clear();
  // The names are still odd in number, but the box is the one for the empty path, so the path is
  // checked first.
  EXPECT_EQ(test::Shown(BuildSlideShowList(b)).code(), -1);
  EXPECT_FALSE(std::filesystem::exists(dir + "odd.txt"));
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[0].text, LoadResString(2678));
  EXPECT_EQ(boxes.shown()[1].text, LoadResString(2677));
}

// The reader splits fields at commas, ends an entry at a line break and turns backslashes into
// slashes. A name with one of these would come back as another: "b\c.jpg" would be read as
// "b/c.jpg". Such names are left out and listed in one box, and the returned code counts just the
// names written.
TEST(SlideShowList, NamesThatWouldReadBackAsOtherFilesAreLeftOutWithAWord) {
  const std::string dir = test::FreshFolder("list_comma");
  test::ScriptedMessageBoxes boxes;
  struct Case {
    int inputType;
    std::vector<std::string> names;
    int added;
    std::string list;  // what the list holds afterwards
    std::vector<std::string> named;  // the names the word gives
  } cases[] = {
      {0, {"x,y.jpg", "a.jpg", "b\\c.jpg"}, 1, "11,0,0,0,0,a.jpg,,\r\n", {"b\\c.jpg", "x,y.jpg"}},
      // A pair goes whole: its other half alone would pair the wrong files.
      {4, {"a_l.jpg", "a_r.jpg", "b,_l.jpg", "b,_r.jpg", "c_l.jpg", "c_r.jpg"}, 4,
       "21,0,0,0,0,a_l.jpg,a_r.jpg,,\r\n21,0,0,0,0,c_l.jpg,c_r.jpg,,\r\n", {"b,_l.jpg", "b,_r.jpg"}},
      {4, {"a_l.jpg", "a_r.jpg", "b_l.jpg", "b_r\nx.jpg"}, 2, "21,0,0,0,0,a_l.jpg,a_r.jpg,,\r\n", {"b_r\nx.jpg"}},
      // The ring closes over the names that can be written.
      {5, {"p1.jpg", "p2,x.jpg", "p3.jpg"}, 2, "21,0,0,0,0,p1.jpg,p3.jpg,,\r\n21,0,0,0,0,p3.jpg,p1.jpg,,\r\n",
       {"p2,x.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.front());
    std::filesystem::remove(dir + "l.txt");
    // Boxes pile up over the cases, so this count is also the index of the box the next build
    // shows.
    const size_t before = boxes.shown().size();
    SlideListBuild b;
    b.listPath = dir + "l.txt";
    b.inputType = c.inputType;
    b.folder = dir;
    b.names = c.names;
    EXPECT_EQ(test::Shown(BuildSlideShowList(b)).code(), c.added);
    EXPECT_EQ(ReadFileBytes(b.listPath), c.list);
    ASSERT_EQ(boxes.shown().size(), before + 1);
    for (const std::string& name : c.named)
      EXPECT_NE(boxes.shown()[before].text.find("\n" + name), std::string::npos) << name;
    EXPECT_EQ(boxes.shown()[before].caption, LoadResString(2505));
  }
  // Every name read back is a name written.
  SlideShowList list;
  // The file on disk is the one of the last case, the ring over p1 and p3.
  ASSERT_TRUE(list.Load(dir + "l.txt").ok());
  for (int k = 0; k < list.Count(); ++k) {
    SlideShowEntry e;
    ASSERT_TRUE(list.Entry(k, e));
    EXPECT_EQ(e.firstFile.find(','), std::string::npos);
  }

  // A folder with a comma in full-path mode leaves every name out, and so
  // does the pair's own append.
  const size_t before = boxes.shown().size();
  SlideListBuild b;
  b.listPath = dir + "full.txt";
  // The comma is in the folder, not the name. It matters because full-path mode writes the folder
  // into the list too.
  b.folder = "/photos/2024,été/";
  b.fullPath = 1;
  b.names = {"a.jpg"};
  EXPECT_EQ(test::Shown(BuildSlideShowList(b)).code(), 0);
  EXPECT_EQ(ReadFileBytes(b.listPath), "");
  // The append refuses the whole entry when one name can't be written, even though the other is
  // fine.
  EXPECT_EQ(test::Shown(AppendSlideShowEntry(b.listPath, "/p/a\\b.jpg", "/p/c.jpg", 10, 0, 0, 0, 0, "")).code(), 1);
  EXPECT_EQ(ReadFileBytes(b.listPath), "");
  ASSERT_EQ(boxes.shown().size(), before + 2);
  EXPECT_NE(boxes.shown()[before].text.find("\n/photos/2024,été/a.jpg"), std::string::npos);
  EXPECT_NE(boxes.shown()[before + 1].text.find("\n/p/a\\b.jpg"), std::string::npos);
}

// With the right folder on, the names given are the left pictures alone, so three of them are not
// refused as an odd number. The partner is looked up under the same name, as for a.jpg, or with _L
// changed to _R, as for b_L.jpg.
TEST(SlideShowList, BuilderFindsRightFilesInTheirFolder) {
  const std::string dir = test::FreshFolder("list_right");
  std::filesystem::create_directory(dir + "right");
  // One byte is enough as content, since the pairing goes by file names and decodes no picture.
  WriteFileBytes(dir + "right/a.jpg", "x");
  WriteFileBytes(dir + "right/b_R.jpg", "x");
  SlideListBuild b;
  b.listPath = dir + "l.txt";
  b.inputType = 4;
  b.rightFolderOn = 1;
  b.rightFolder = dir + "right";
  b.names = {"a.jpg", "b_L.jpg", "c.jpg"};
  test::ScriptedMessageBoxes boxes;
  // Here the code counts left names that found a partner: two of three. c.jpg has none, so it gets
  // a box and no line, and the build goes on.
  EXPECT_EQ(test::Shown(BuildSlideShowList(b)).code(), 2);
  // Left names are stored as given, but the right ones carry their folder although fullPath is
  // off, because they lie somewhere other than the left pictures.
  EXPECT_EQ(ReadFileBytes(b.listPath), "21,0,0,0,0,a.jpg," + dir + "right/a.jpg,,\r\n21,0,0,0,0,b_L.jpg," + dir +
                                           "right/b_R.jpg,,\r\n");
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Not find pair image file!");
  EXPECT_EQ(boxes.shown()[0].caption, "c.jpg");
}

}  // namespace
}  // namespace lentiva
