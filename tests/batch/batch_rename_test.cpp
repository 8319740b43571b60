// Renaming a series in a temporary folder: every mode, existing names kept
// byte for byte, and no file lost when a move fails or names go round.
#include "batch/batch_rename.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "shell/base/frame_state.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {
namespace fs = std::filesystem;

// The names are sorted because a directory is listed in no fixed order, so expected lists must be
// sorted too.
std::vector<std::string> FolderNames(const std::string& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each file's contents name the file it began as, so a test can tell which one ended up under a
// new name.
struct RenameFixture {
  std::string dir;
  std::vector<std::string> selected;
  RenameHost Host() {
    RenameHost h;
    // The host's functions read the fixture when they are called: a later change of `selected` is
    // seen, and the fixture must outlive the session that uses them.
    h.currentFolder = [this] { return dir; };
    h.selectedNames = [this] { return selected; };
    return h;
  }
  explicit RenameFixture(const std::string& name, const std::vector<std::string>& files) {
    dir = test::FreshFolder(name);
    for (const std::string& f : files) test::WriteFileBytes(dir + f, "bytes of " + f);
    // The texts and the mode live in the shared frame state, where RenameAll leaves them, so an
    // earlier test's values are cleared first.
    frame().szRename = {};
    frame().nRename = 0;
  }
};

TEST(BatchRename, EachModeRenamesAsTyped) {
  // Mode 0 adds a text before the extension, even to a name that already ends in it in other case.
  // Mode 1 takes the text away and leaves names without it alone. Mode 2 exchanges one ending for
  // another, finding "_L.JPG" in "a_l.jpg" whatever the case. Mode 3 numbers the files between two
  // texts. Modes 0 and 1 have one text, so their rows give the same slot twice.
  struct Case {
    int mode;
    int textIndex[2];
    const char* texts[2];
    std::vector<std::string> files, after;
  } cases[] = {
      {0, {0, 0}, {"_L", "_L"}, {"photo.jpg"}, {"photo_L.jpg"}},
      {1, {1, 1}, {"_L", "_L"}, {"photo_L.jpg", "other.jpg"}, {"other.jpg", "photo.jpg"}},
      {2, {2, 3}, {"_L.JPG", "_R.JPG"}, {"a_l.jpg"}, {"a_R.JPG"}},
      {3, {4, 5}, {"Stereo", "_B.JPG"}, {"c.jpg", "a.jpg", "b.jpg"},
       {"Stereo0001_B.JPG", "Stereo0002_B.JPG", "Stereo0003_B.JPG"}},
      {0, {0, 0}, {"_l", "_l"}, {"x_L.png"}, {"x_L_l.png"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    RenameFixture fx("rename_mode" + std::to_string(n++), c.files);
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(platform::IDYES);
    BatchRenameSession session(fx.Host());
    session.SetMode(c.mode);
    session.SetText(c.textIndex[0], c.texts[0]);
    session.SetText(c.textIndex[1], c.texts[1]);
    session.RenameAll();
    EXPECT_EQ(FolderNames(fx.dir), c.after) << c.mode;
    ASSERT_EQ(boxes.shown().size(), 1u);  // the question only
    EXPECT_EQ(boxes.shown()[0].text, "Renommer " + std::to_string(c.files.size()) + " fichiers. Voulez-vous continuer ?");
    // The run leaves its mode and texts in the frame state.
    EXPECT_EQ(frame().nRename, c.mode);
    EXPECT_EQ(frame().szRename[size_t(c.textIndex[0])], c.texts[0]);
    // Mode 3 sorted the names first: a became number 1.
    if (c.mode == 3) EXPECT_EQ(test::ReadFileBytes(fx.dir + "Stereo0001_B.JPG"), "bytes of a.jpg");
  }
}

TEST(BatchRename, NumberingKeepsOldDigitsAndRestartsEachRun) {
  RenameFixture fx("rename_star", {"IMG_0123.JPG", "plain.jpg"});
  BatchRenameSession session(fx.Host());
  EXPECT_EQ(session.example(), "IMG_0123.JPG --> Stereo0001_B.JPG");
  session.SetMode(3);
  // Text 6 is the number: "*" keeps the digits of the old name, so IMG_0123 gives 0123 where the
  // example had 0001.
  session.SetText(6, "*");
  EXPECT_EQ(session.example(), "IMG_0123.JPG --> Stereo0123_B.JPG");
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(platform::IDYES);
  session.RenameAll();
  // "plain.jpg" has no digits: the counter (0, then 1 after the first file) with 4 digits.
  EXPECT_EQ(FolderNames(fx.dir), (std::vector<std::string>{"Stereo0001_B.JPG", "Stereo0123_B.JPG"}));
}

TEST(BatchRename, NeverReplacesAndLosesNothing) {
  // A name that exists stays byte for byte; a cycle of names moves what it can.
  RenameFixture fx("rename_exists", {"Stereo0001.jpg", "Stereo0002.jpg", "z.jpg"});
  const std::string before = test::ReadFileBytes(fx.dir + "Stereo0002.jpg");
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(platform::IDYES);
  BatchRenameSession session(fx.Host());
  session.SetMode(3);
  session.SetText(4, "Stereo");
  session.SetText(5, ".jpg");
  // Numbering starts at 2, so the first file's new name is held by the second one. Files move one
  // at a time in sorted order: the first is skipped although its target becomes free one step
  // later, and its number is still used up.
  session.SetText(6, "0002");
  session.RenameAll();
  // Stereo0001 -> Stereo0002 exists (2666); Stereo0002 -> Stereo0003; z -> Stereo0004.
  EXPECT_EQ(FolderNames(fx.dir), (std::vector<std::string>{"Stereo0001.jpg", "Stereo0003.jpg", "Stereo0004.jpg"}));
  // The contents show that this is the former Stereo0002 and not a file written over.
  EXPECT_EQ(test::ReadFileBytes(fx.dir + "Stereo0003.jpg"), before);
  EXPECT_EQ(test::ReadFileBytes(fx.dir + "Stereo0001.jpg"), "bytes of Stereo0001.jpg");
  EXPECT_EQ(test::ReadFileBytes(fx.dir + "Stereo0004.jpg"), "bytes of z.jpg");
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[1].text, "Ce fichier existe déjà. Fichier ignoré (non traité).");
  // For a name that exists the caption is the target's path; for a move that fails it is the
  // source's.
  EXPECT_EQ(boxes.shown()[1].caption, fx.dir + "Stereo0002.jpg");
  EXPECT_EQ(boxes.shown()[1].flags, unsigned(platform::MB_ICONWARNING));
  // The selection only, and an unchanged case-only name does nothing.
  fx.selected = {"Stereo0004.jpg", "missing.jpg"};
  session.SetMode(2);
  session.SetText(2, "0004.JPG");
  session.SetText(3, "0004.jpg");
  boxes.Answer(platform::IDYES);
  session.RenameSelected();
  // The one new box is the question. No warning follows, since the exchange gives Stereo0004.jpg
  // its own name again and "missing.jpg" does not have the ending.
  EXPECT_EQ(boxes.shown().size(), 3u);
  EXPECT_TRUE(fs::exists(fx.dir + "Stereo0004.jpg"));
}

TEST(BatchRename, AFailedMoveOrABadNameSkipsOnlyThatFile) {
  RenameFixture fx("rename_fail", {"a.jpg", "b.jpg", "c.jpg"});
  RenameHost host = fx.Host();
  // The move of b.jpg reports a failure without touching the disk, while the others are really
  // moved, so c.jpg shows that the run goes on after it.
  host.move = [](const std::string& from, const std::string& to) {
    if (from.find("b.jpg") != std::string::npos) return platform::MoveResult::Failed;
    return platform::MoveFileNoReplace(from, to);
  };
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(platform::IDYES);
  BatchRenameSession session(host);
  session.SetMode(0);
  session.SetText(0, "_x");
  session.RenameAll();
  EXPECT_EQ(FolderNames(fx.dir), (std::vector<std::string>{"a_x.jpg", "b.jpg", "c_x.jpg"}));
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[1].text, "Erreur au renommage. Fichier ignoré (non traité).");
  EXPECT_EQ(boxes.shown()[1].caption, fx.dir + "b.jpg");

  // A typed "/" or a name that is only dots: 2667, nothing moves.
  for (auto [mode, k, text] : {std::tuple{0, 0, "/../x"}, std::tuple{3, 4, "../"}, std::tuple{2, 3, "/"}}) {
    session.SetMode(mode);
    session.SetText(k, text);
    // Mode 2 changes only a name that has the searched text, so an existing name is given in full;
    // the result would be just "/".
    if (mode == 2) session.SetText(2, "a_x.jpg");
    boxes.Answer(platform::IDYES);
    const size_t shownBefore = boxes.shown().size();
    session.RenameAll();
    // The question accounts for one box, so more than one new box means that at least one name was
    // refused.
    EXPECT_GT(boxes.shown().size(), shownBefore + 1) << text;
    EXPECT_EQ(boxes.shown().back().text, "Erreur au renommage. Fichier ignoré (non traité).");
    EXPECT_EQ(FolderNames(fx.dir), (std::vector<std::string>{"a_x.jpg", "b.jpg", "c_x.jpg"})) << text;
  }
  // Replacing the whole of "a.jpg" leaves ".." in the first check and nothing in the second.
  // RenamedFileName answers both with an empty string, its sign for a name that cannot be used.
  RenameTexts dots{2, {}};
  dots.text[2] = "a.jpg";
  dots.text[3] = "..";
  EXPECT_EQ(RenamedFileName("a.jpg", dots, 0, "0"), "");
  dots.text[3] = "";
  EXPECT_EQ(RenamedFileName("a.jpg", dots, 0, "0"), "");
  // Answering No renames nothing.
  session.SetMode(0);
  session.SetText(0, "_y");
  boxes.Answer(platform::IDNO);
  session.RenameAll();
  EXPECT_EQ(FolderNames(fx.dir), (std::vector<std::string>{"a_x.jpg", "b.jpg", "c_x.jpg"}));
}

}  // namespace
}  // namespace lentiva
