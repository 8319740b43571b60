/*
 * Drives the platform services through their public calls and compares the results with worked
 * values: message boxes, the dialog's progress bar, the settings store, private folders and child
 * programs. The store tests share one settings file, found through HOME and XDG_CONFIG_HOME, so
 * what one test writes can still be there when the next begins. Several tests change process-wide
 * state, such as environment variables, the working folder or the store's reporter, and put the
 * earlier values back at the end of their body. The program tests run small shell scripts and
 * judge them by exit code and by the files they leave.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/message_box.h"
#include "platform/private_dir.h"
#include "platform/process.h"
#include "platform/progress_sink.h"
#include "platform/settings_store.h"
#include "platform/user_folders.h"
#include "tests/support/test_env.h"

namespace lentiva::platform {
namespace {

TEST(MessageBox, DefaultAnswerFollowsButtonsAndDefaultButton) {
  // The default-button flag picks by position among the buttons shown: MB_YESNO offers Yes then
  // No, so MB_DEFBUTTON2 gives IDNO. Without such a flag the first button answers, and the icon
  // flag changes nothing.
  struct Case {
    unsigned flags;
    int answer;
  } cases[] = {
      {MB_OK | MB_ICONWARNING, IDOK},  {MB_YESNO, IDYES},         {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL}, {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultMessageBoxAnswer(c.flags), c.answer) << c.flags;
}

TEST(MessageBox, ScriptedAnswersAreRecorded) {
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(IDNO);
  EXPECT_EQ(MessageBox(nullptr, "Texte", "Attention", MB_YESNO), IDNO);
  // The one scripted answer is used up, so this box gets the default for its flags, the first
  // button, Yes.
  EXPECT_EQ(MessageBox(nullptr, "Encore", "Erreur", MB_YESNO), IDYES);
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[0].caption, "Attention");
}

// The percentage is scaled over 99, not 100: 50 of 198 pixels gives 50 * 198 / 99 = 100. At 100
// percent of 200 pixels the same sum gives 202, so the result has to be capped at the width.
TEST(ProgressSink, DialogBarFillsWholeAreaFrom99Percent) {
  EXPECT_EQ(DialogBarFill(0, 200), 0);
  EXPECT_EQ(DialogBarFill(50, 198), 100);
  EXPECT_EQ(DialogBarFill(99, 200), 200);
  EXPECT_EQ(DialogBarFill(100, 200), 200);
}

TEST(SettingsStore, TextAndBinaryValuesOfAnyLength) {
  std::string text;
  std::string longText(5000, 'x');
  longText += "\tfin é";
  ASSERT_EQ(StoreWriteText("textset", longText), kStoreOk);
  EXPECT_EQ(StoreReadText("textset", text), kStoreOk);
  EXPECT_EQ(text, longText);
  // A name missing from an existing store is no error: the call answers kStoreOk and empties the
  // text, which still held the long value. Only a store without a file answers kStoreNotFound, as
  // after the delete below.
  EXPECT_EQ(StoreReadText("missing", text), kStoreOk);
  EXPECT_EQ(text, "");

  // Zero bytes fill the middle, so a store that treated the value as a C string would lose the
  // final 7.
  std::vector<uint8_t> bytes(60, 0), back;
  bytes[0] = 0xFF, bytes[59] = 7;
  ASSERT_EQ(StoreWriteBinary("LOGFONT", bytes), kStoreOk);
  EXPECT_EQ(StoreReadBinary("LOGFONT", back), kStoreOk);
  EXPECT_EQ(back, bytes);
  EXPECT_NE(StoreFilePath().find(test::TestRoot()), std::string::npos) << "tests must not touch the user's store";

  ASSERT_TRUE(StoreDeleteAll());
  EXPECT_EQ(StoreReadText("textset", text), kStoreNotFound);
  EXPECT_EQ(text, "");
}

TEST(SettingsStore, SessionReadsAndWritesAsSeparateOpens) {
  // Earlier tests may have left a settings file, and the first read below counts on there being
  // none.
  ASSERT_TRUE(StoreDeleteAll());
  std::string text;
  {
    StoreSession session;
    StoreSession inner;  // does nothing: the outer one stays
    EXPECT_EQ(StoreReadText("first", text), kStoreNotFound) << "no file yet";
    ASSERT_EQ(StoreWriteText("first", "un"), kStoreOk);
    EXPECT_EQ(StoreReadText("first", text), kStoreOk) << "the write made the file";
    EXPECT_EQ(text, "un");
    // Another thread opens the store itself and sees what the session wrote;
    // what it writes, the session reads.
    std::thread([] {
      // The thread is joined at once, so its steps fall between the session's write above and its
      // read below; that order is what makes the expected values certain.
      std::string seen;
      EXPECT_EQ(StoreReadText("first", seen), kStoreOk);
      EXPECT_EQ(seen, "un");
      EXPECT_EQ(StoreWriteText("second", "deux"), kStoreOk);
    }).join();
    EXPECT_EQ(StoreReadText("second", text), kStoreOk);
    EXPECT_EQ(text, "deux");
    // Deleting inside an open session must also drop whatever the session holds, or "first" would
    // still be found.
    ASSERT_TRUE(StoreDeleteAll());
    EXPECT_EQ(StoreReadText("first", text), kStoreNotFound);
    ASSERT_EQ(StoreWriteText("third", "trois"), kStoreOk);
  }
  EXPECT_EQ(StoreReadText("third", text), kStoreOk) << "the session's writes are on disk";
  EXPECT_EQ(text, "trois");
  // The write of "third" made a new file, so the deleted name now reads as kStoreOk with empty
  // text instead of kStoreNotFound.
  EXPECT_EQ(StoreReadText("first", text), kStoreOk);
  EXPECT_EQ(text, "");
}

// The store is where the desktop files look: a relative HOME gives way to the
// password database's home, a relative XDG_CONFIG_HOME counts as unset, and
// nothing is written under the working folder.
TEST(SettingsStore, FollowsTheAbsoluteHomeNeverTheWorkingFolder) {
  const struct passwd* entry = getpwuid(geteuid());
  ASSERT_TRUE(entry && entry->pw_dir && entry->pw_dir[0] == '/');
  // Copied at once, because a later getpwuid call may overwrite the entry. The slash is added only
  // where it is lacking: "/root" becomes "/root/", while "/" stays as it is.
  const std::string userHome = std::string(entry->pw_dir) + (std::string(entry->pw_dir).back() == '/' ? "" : "/");
  // Kept as strings, since the pointers from getenv may not outlast the setenv calls below.
  const std::string savedHome = std::getenv("HOME"), savedConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string work = test::FreshFolder("store_cwd"), home = test::FreshFolder("store_home");
  const std::string config = test::FreshFolder("store_config");
  const std::filesystem::path savedCwd = std::filesystem::current_path();
  std::filesystem::current_path(work);
  struct Case {
    std::string home, config;  // config "" unset
    std::string expected;
    bool write;  // not into the user's real home
  } cases[] = {
      {"rel", "", userHome + ".config/Zarn/lentivapp.conf", false},
      {"rel", "relconfig", userHome + ".config/Zarn/lentivapp.conf", false},
      {home, "relconfig", home + ".config/Zarn/lentivapp.conf", true},
      {home, config, config + "Zarn/lentivapp.conf", true},
  };
  // The path has to follow the environment as it is at each call, not as it was at the first. With
  // both variables relative, the password database's home is used; with an absolute HOME and
  // "relconfig", HOME's .config; with both absolute, XDG_CONFIG_HOME wins.
  for (const Case& c : cases) {
    const std::string what = "HOME=" + c.home + " XDG_CONFIG_HOME=" + c.config;
    setenv("HOME", c.home.c_str(), 1);
    if (c.config.empty()) unsetenv("XDG_CONFIG_HOME");
    else setenv("XDG_CONFIG_HOME", c.config.c_str(), 1);
    EXPECT_EQ(std::filesystem::path(StoreFilePath()).lexically_normal(), std::filesystem::path(c.expected)) << what;
    if (c.write) {
      EXPECT_EQ(StoreWriteText("where", c.expected), kStoreOk) << what;
      EXPECT_NE(test::ReadFileBytes(c.expected).find("where="), std::string::npos) << what;
    }
  }
  // A folder named "rel" or "relconfig" here would mean a relative value had been used after all.
  EXPECT_TRUE(std::filesystem::is_empty(work)) << "nothing under the working folder";
  std::filesystem::current_path(savedCwd);
  setenv("HOME", savedHome.c_str(), 1);
  setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  EXPECT_NE(StoreFilePath().find(test::TestRoot()), std::string::npos);
}

// Records what the store hands its reporter, and removes the reporter after.
struct RecordedStoreProblems {
  // The reporter holds this object's address, so the object must stay where it was made while the
  // reporter is set.
  RecordedStoreProblems() {
    SetStoreProblemReporter([this](const StoreProblem& p) { problems.push_back(p); });
  }
  // Runs before the vector is destroyed, so no report can reach a dead list.
  ~RecordedStoreProblems() { SetStoreProblemReporter(nullptr); }
  std::vector<StoreProblem> problems;
};

// A home that does not exist is not made: nothing is kept, and the store says
// so once, not at every value; the store itself shows nothing.
TEST(SettingsStore, AHomeThatDoesNotExistKeepsNothingAndSaysSoOnce) {
  const std::string savedHome = std::getenv("HOME"), savedConfig = std::getenv("XDG_CONFIG_HOME");
  // Two levels are missing below a folder that exists, so making either of them would be the
  // store's own doing.
  const std::string missing = test::FreshFolder("store_nohome") + "gone/home";
  setenv("HOME", missing.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  {
    test::ScriptedMessageBoxes boxes;
    RecordedStoreProblems told;
    EXPECT_EQ(StoreWriteText("first", "1"), kStoreAccessDenied);
    EXPECT_EQ(StoreWriteText("second", "2"), kStoreAccessDenied);
    std::string text;
    EXPECT_EQ(StoreReadText("first", text), kStoreNotFound);
    EXPECT_FALSE(std::filesystem::exists(missing)) << "the home was made";
    ASSERT_EQ(told.problems.size(), 1u);
    EXPECT_TRUE(told.problems[0].noHome);
    EXPECT_TRUE(boxes.shown().empty()) << "the platform shows nothing itself";
  }
  setenv("HOME", savedHome.c_str(), 1);
  setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  RecordedStoreProblems told;
  // A kept write also ends the silence after a reported failure, so the store can speak up again.
  EXPECT_EQ(StoreWriteText("first", "1"), kStoreOk);
  EXPECT_TRUE(told.problems.empty());
}

// The settings file's place taken: every write fails, and the store says so
// once with the file and the reason, until a write is kept again.
TEST(SettingsStore, ASettingsFileThatCannotBeWrittenIsSaidOnceWithItsCause) {
  const std::string savedConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string config = test::FreshFolder("store_blocked");
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const std::string file = config + "Zarn/lentivapp.conf";
  struct Case {
    const char* name;
    // Both capture the paths by reference. The block step is run twice in each case, the second
    // time over a settings file that was really written.
    std::function<void()> block, unblock;
    int error;
    std::string about;
  } cases[] = {
      {"a folder in the file's place",
       [&] {
         // Clears the settings file left by a kept write; a folder cannot be made over it.
         std::filesystem::remove_all(file);
         std::filesystem::create_directories(file);
       },
       [&] { std::filesystem::remove_all(file); }, EISDIR, file},
      {"a file in the folder's place",
       [&] {
         // The folder may hold a settings file by now, so the whole tree goes before a plain file
         // takes its name.
         std::filesystem::remove_all(config + "Zarn");
         test::WriteFileBytes(config + "Zarn", "x");
       },
       [&] { std::filesystem::remove(config + "Zarn"); }, ENOTDIR, config + "Zarn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedStoreProblems told;
    c.block();
    EXPECT_EQ(StoreWriteText("first", "1"), kStoreAccessDenied);
    {
      StoreSession session;  // as the start writes through one open store
      // The three failures, before, inside and after a session, count as one run and give one
      // report.
      EXPECT_EQ(StoreWriteText("second", "2"), kStoreAccessDenied);
    }
    EXPECT_EQ(StoreWriteText("third", "3"), kStoreAccessDenied);
    ASSERT_EQ(told.problems.size(), 1u) << "said once, not at every value";
    EXPECT_FALSE(told.problems[0].noHome);
    EXPECT_EQ(told.problems[0].cause.error, c.error);
    EXPECT_EQ(std::filesystem::path(told.problems[0].cause.path).lexically_normal(),
              std::filesystem::path(c.about).lexically_normal());
    // Once a write is kept, a later failure is said again.
    c.unblock();
    EXPECT_EQ(StoreWriteText("first", "1"), kStoreOk);
    c.block();
    EXPECT_EQ(StoreWriteText("first", "1"), kStoreAccessDenied);
    EXPECT_EQ(told.problems.size(), 2u);
    // The case ends on a failed write with no kept one after it, yet the next case expects a
    // report of its own. So a new reporter or a different cause must end the silence too.
    c.unblock();
  }
  setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}

TEST(PrivateDir, BaseIsPrivateAndUnsafeBaseIsRefused) {
  std::string base = PrivateTempBase();
  ASSERT_FALSE(base.empty());
  // The base ends in a slash, which is dropped for the check.
  EXPECT_TRUE(IsPrivateFolder(base.substr(0, base.size() - 1)));

  // A base that another user could read, or a link to elsewhere, is never used.
  std::string root = test::FreshFolder("unsafe_tmp");
  std::string previous = getenv("TMPDIR");
  setenv("TMPDIR", root.c_str(), 1);
  // Must match the name PrivateTempBase uses under TMPDIR: for user 1000 it is "lentiva-1000".
  std::string own = root + "lentiva-" + std::to_string(geteuid());
  mkdir(own.c_str(), 0755);
  // The existing folder is open to others, and the answer is an empty string: its mode is not
  // tightened and no other place is chosen.
  EXPECT_EQ(PrivateTempBase(), "");
  rmdir(own.c_str());
  std::string elsewhere = test::FreshFolder("elsewhere");
  // The target itself is private, so the link is the only reason left to refuse it.
  chmod(elsewhere.c_str(), 0700);
  symlink(elsewhere.c_str(), own.c_str());
  EXPECT_EQ(PrivateTempBase(), "");
  setenv("TMPDIR", previous.c_str(), 1);
}

TEST(PrivateDir, RemovalDoesNotFollowLinks) {
  std::string dir = test::FreshFolder("remove_tree");
  std::string keep = test::FreshFolder("keep_me");
  test::WriteFileBytes(keep + "precious.jpg", "x");
  std::filesystem::create_directories(dir + "tree/sub");
  test::WriteFileBytes(dir + "tree/sub/a.tmp", "a");
  // The removal must take away the link itself and leave the folder behind it alone.
  symlink(keep.c_str(), (dir + "tree/link").c_str());
  EXPECT_TRUE(RemoveTreeNoFollow(dir + "tree"));
  EXPECT_FALSE(std::filesystem::exists(dir + "tree"));
  EXPECT_TRUE(std::filesystem::exists(keep + "precious.jpg"));
  EXPECT_FALSE(RemoveTreeNoFollow(""));
  EXPECT_FALSE(RemoveTreeNoFollow("/"));
}

TEST(Process, RunsWithArgumentVectorInItsFolder) {
  std::string dir = test::FreshFolder("process");
  // Shell metacharacters in an argument stay plain text.
  int rc = RunProgram({"sh", "-c", "printf '%s' \"$1\" > out.txt; exit 3", "sh", "a; rm -rf x $(id)"}, dir);
  // The script's exit code comes back unchanged. The second "sh" in the vector becomes $0, which
  // makes the text with the metacharacters $1.
  EXPECT_EQ(rc, 3);
  EXPECT_EQ(test::ReadFileBytes(dir + "out.txt"), "a; rm -rf x $(id)");
  // A program that cannot be run and an empty vector give the same value, kept apart from an exit
  // code such as the 3 above.
  EXPECT_EQ(RunProgram({"/nonexistent/program"}), kProgramNotStarted);
  EXPECT_EQ(RunProgram({}), kProgramNotStarted);
  EXPECT_TRUE(StartProgram({"true"}));
}

// A link at an output name is never written through: the program does not
// start and what the link names stays as it was.
TEST(ProcessTest, AnOutputNameThatIsALinkStartsNothing) {
  const std::string dir = test::FreshFolder("process_link_output");
  {
    std::FILE* f = std::fopen((dir + "mine.txt").c_str(), "wb");
    std::fputs("mine", f);
    std::fclose(f);
  }
  ASSERT_EQ(symlink((dir + "mine.txt").c_str(), (dir + "out.txt").c_str()), 0);
  for (bool toStdout : {true, false}) {
    RunOptions options;
    (toStdout ? options.stdoutPath : options.stderrPath) = dir + "out.txt";
    // The script would end with 0 if it ran, so any other result shows that it did not run to its
    // end.
    EXPECT_NE(RunProgram({"sh", "-c", "echo over; echo over >&2"}, options), 0) << toStdout;
    EXPECT_EQ(test::ReadFileBytes(dir + "mine.txt"), "mine") << toStdout;
  }
}

TEST(ProcessTest, OptionsRedirectStreamsAndPollCanEndTheChild) {
  std::string dir = test::FreshFolder("process_options");
  {
    std::FILE* f = std::fopen((dir + "in.txt").c_str(), "wb");
    std::fputs("from stdin", f);
    std::fclose(f);
  }
  RunOptions options;
  options.workdir = dir;
  options.stdinPath = dir + "in.txt";
  // Both streams name one file and must share one write position; opened separately, each would
  // start at the beginning and "err" would land on top of the earlier text.
  options.stdoutPath = dir + "both.txt";
  options.stderrPath = dir + "both.txt";
  int polls = 0;
  options.poll = [&](int n) {
    polls = n;
    return true;
  };
  // The sleep keeps the child alive long enough for at least two polls.
  int rc = RunProgram({"sh", "-c", "cat; echo; sleep 0.2; echo err >&2; pwd > here.txt"}, options);
  EXPECT_EQ(rc, 0);
  EXPECT_GE(polls, 2);
  EXPECT_EQ(test::ReadFileBytes(dir + "both.txt"), "from stdin\nerr\n");
  // Searched for, not compared whole: pwd adds a newline and may spell the path differently.
  EXPECT_NE(test::ReadFileBytes(dir + "here.txt").find("process_options"), std::string::npos);

  // Separate files; the poll answering false ends a program that ignores nothing.
  RunOptions stop;
  stop.stdoutPath = dir + "out.txt";
  stop.stderrPath = dir + "err.txt";
  // Answers false once the count reaches 3. It keeps no state, so the same options serve the next
  // run too.
  stop.poll = [](int n) { return n < 3; };
  rc = RunProgram({"sh", "-c", "echo out; echo err >&2; exec sleep 30"}, stop);
  // An end by signal is given as 128 plus its number, as shells do: SIGTERM is 15, so 143. The
  // exec puts sleep in the shell's place, so the signal reaches it directly.
  EXPECT_EQ(rc, 128 + 15);
  EXPECT_EQ(test::ReadFileBytes(dir + "out.txt"), "out\n");
  EXPECT_EQ(test::ReadFileBytes(dir + "err.txt"), "err\n");

  // A program that ignores SIGTERM is killed.
  rc = RunProgram({"sh", "-c", "trap '' TERM; while :; do sleep 0.05; done"}, stop);
  // SIGKILL is 9, so 137: the polite signal comes first, and the kill follows when the program
  // lives on.
  EXPECT_EQ(rc, 128 + 9);

  RunOptions missing;
  missing.stdinPath = dir + "no-such-file";
  // The program exists, but an input file that cannot be opened stops the start.
  EXPECT_EQ(RunProgram({"cat"}, missing), kProgramNotStarted);
}

}  // namespace
}  // namespace lentiva::platform
