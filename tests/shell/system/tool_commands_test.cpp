// The tool commands: trashing and copying the shown files, the external
// editor's and help's argument vectors, and removing every setting.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QToolBar>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "core/settings.h"
#include "formats/file_lists.h"
#include "platform/settings_store.h"
#include "shell/state/pair_records.h"
#include "shell/frame/browser_hook.h"
#include "shell/frame/frame_shutdown.h"
#include "shell/base/frame_state.h"
#include "shell/frame/main_frame.h"
#include "shell/state/metadata_params.h"
#include "shell/system/desktop_integration.h"
#include "shell/system/tool_commands.h"
#include "shell/system/toolbar_customise.h"
#include "shell/view/view_container.h"
#include "shell/view/view_pane.h"
#include "tests/shell/fake_frame_services.h"
#include "tests/shell/scripted_ui.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/test_env.h"
#include "tests/support/unwritable_folder.h"

namespace lentiva {
namespace {
namespace fs = std::filesystem;

// Runs the tool commands without a window: what they send, ask, show and start is recorded in
// sent, asked, ui.shown and started. The host's functions hold this object's address, so it must
// stay where it was built. The commands are declared after services and ui and so are destroyed
// before them, which matters because the host refers to both.
struct Tools {
  Tools() {
    // The pair records and the frame are shared by the whole test program, so they are reset here
    // and again in the destructor.
    test::ResetProgramState();
    services.onSend = [this](int id, intptr_t) { sent.push_back(id); };
    ToolHost host{services};
    host.ui = &ui;
    // startResult is read at each call, so a test can turn a later start into a failure without
    // building new commands.
    host.startProgram = [this](const std::vector<std::string>& argv) {
      started.push_back(argv);
      return startResult;
    };
    host.closeFrame = [] { return true; };
    // The destination dialog answers from the script, recorded by its name.
    host.askDestination = [this](int command, bool twoFolders) {
      // Noted before the answer is taken, so a cancelled dialog is recorded as well. An answer of
      // 0 is a cancel and any other accepts.
      asked.push_back(command);
      return ui.RunDialog(twoFolders ? "TODIR2" : "TODIR") != 0;
    };
    commands = std::make_unique<ToolCommands>(std::move(host));
  }
  ~Tools() { test::ResetProgramState(); }
  // A shown pair (or stereo file) read from these files.
  void Show(const std::string& left, const std::string& right, int category) {
    // Only the paths and the loaded marks are set; no picture is read, which is why the test files
    // can hold a few letters. The tests give the same path twice with category 1 for a single
    // .mpo, and two paths with category 0 or 2 for a pair.
    PairRecords& pr = pairRecords();
    pr.slotRecordA.path = left;
    pr.slotRecordB.path = right;
    pr.slotRecordA.loaded = pr.slotRecordB.loaded = 1;
    frame().imageListCategory = category;
  }
  test::FakeFrameServices services;
  test::ScriptedUi ui;
  std::unique_ptr<ToolCommands> commands;
  std::vector<int> sent, asked;
  std::vector<std::vector<std::string>> started;
  bool startResult = true;
};

TEST(ToolCommands, DeleteAsksOneOrTwoNamesAndMovesIntoTheTrash) {
  std::string data = test::FreshFolder("trashdata");
  setenv("XDG_DATA_HOME", (data + "share").c_str(), 1);  // missing: it is created
  std::string dir = test::FreshFolder("todelete");
  test::WriteFileBytes(dir + "a.mpo", "A");
  test::WriteFileBytes(dir + "b_l.jpg", "B");
  test::WriteFileBytes(dir + "b_r.jpg", "C");
  {
    // The block ends the fixture before the environment variable that leads to the test's own
    // trash is taken away.
    Tools t;
    t.Show(dir + "a.mpo", dir + "a.mpo", 1);
    t.ui.answers = {7};  // No
    t.commands->Run(4228);
    ASSERT_EQ(t.ui.shown.size(), 1u);
    // Both eyes come from one file here, so the question names it once; the pair further down is
    // named as two paths with a slash between.
    EXPECT_EQ(t.ui.shown[0], "Êtes-vous sûr de vouloir envoyer '" + dir + "a.mpo' à la corbeille ?");
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(dir + "a.mpo")));
    t.ui.answers = {6};
    t.commands->Run(4228);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir + "a.mpo")));
    EXPECT_EQ(test::ReadFileBytes(data + "share/Trash/files/a.mpo"), "A");
    // In the desktop trash layout each entry under files has a .trashinfo of the same name under
    // info, which tells where it came from; without it the file could not be restored.
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(data + "share/Trash/info/a.mpo.trashinfo")));

    t.Show(dir + "b_l.jpg", dir + "b_r.jpg", 0);
    // One yes covers both files of the pair.
    t.ui.answers = {6};
    t.commands->Run(4228);
    EXPECT_EQ(t.ui.shown.back(), "Êtes-vous sûr de vouloir envoyer '" + dir + "b_l.jpg / " + dir +
                                     "b_r.jpg' à la corbeille ?");
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(data + "share/Trash/files/b_r.jpg")));

    // A relative or missing name is no file to handle.
    t.ui.shown.clear();
    t.Show("b_l.jpg", "b_r.jpg", 0);
    t.commands->Run(4228);
    EXPECT_TRUE(t.ui.shown.empty());
  }
  unsetenv("XDG_DATA_HOME");
}

// The yes is about the file shown when asked: one put at its name while the
// question is open stays, and the command says so.
TEST(ToolCommands, DeleteKeepsAFilePutAtTheNameWhileAsked) {
  std::string data = test::FreshFolder("trashswap");
  setenv("XDG_DATA_HOME", (data + "share").c_str(), 1);
  std::string dir = test::FreshFolder("swapdelete");
  test::WriteFileBytes(dir + "a.mpo", "asked");
  {
    Tools t;
    t.Show(dir + "a.mpo", dir + "a.mpo", 1);
    t.ui.whileShown = [&](const std::string&, const std::string&) {
      // This runs for every message, also for the one that reports the failure. The file no longer
      // holds "asked" by then, so the swap is made only once.
      if (test::ReadFileBytes(dir + "a.mpo") != "asked") return;
      test::WriteFileBytes(dir + "new.mpo", "put there meanwhile");
      // Renaming puts a different file at the name. Writing into a.mpo would only change the
      // contents of the file that was asked about.
      fs::rename(dir + "new.mpo", dir + "a.mpo");
    };
    t.ui.answers = {6};
    t.commands->Run(4228);
    EXPECT_EQ(test::ReadFileBytes(dir + "a.mpo"), "put there meanwhile");
    EXPECT_FALSE(fs::exists(data + "share/Trash/files/a.mpo"));
    EXPECT_EQ(t.ui.shown.size(), 2u) << "the failure is said";
  }
  unsetenv("XDG_DATA_HOME");
}

TEST(ToolCommands, CopyNeverReplacesSilentlyAndThenShowsTheNextPicture) {
  std::string dir = test::FreshFolder("tocopy");
  std::string target = test::FreshFolder("copytarget");
  test::WriteFileBytes(dir + "a.mpo", "new");
  test::WriteFileBytes(dir + "b.mpo", "other");
  test::WriteFileBytes(target + "a.mpo", "kept");
  Tools t;
  t.Show(dir + "a.mpo", dir + "a.mpo", 1);
  frame().ToDir = target.substr(0, target.size() - 1);  // no final "/"
  frame().OpenFolder = dir.substr(0, dir.size() - 1);
  // The list stands at a.mpo among the .mpo files of the folder, so the picture after it is b.mpo.
  SetImageListPosition(shell(), BuildImageList(dir + "a.mpo", ExtensionCategory::MpoOnly));
  t.ui.answers = {1, 2};  // TODIR OK, then Cancel to the replace question
  t.commands->Run(4226);
  EXPECT_EQ(t.ui.dialogs, std::vector<std::string>{"TODIR"});
  EXPECT_EQ(t.ui.shown.back(), LoadResString(2512));
  EXPECT_EQ(test::ReadFileBytes(target + "a.mpo"), "kept");
  // A refused replacement sends nothing, so the shown picture stays.
  EXPECT_TRUE(t.sent.empty());

  // The first 1 accepts the destination dialog, the second the replace question.
  t.ui.answers = {1, 1};
  t.commands->Run(4227);  // move, replacing after OK
  EXPECT_EQ(test::ReadFileBytes(target + "a.mpo"), "new");
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir + "a.mpo")));
  EXPECT_EQ(t.sent, std::vector<int>{2058});
  // For a single stereo file the next name arrives in rightFileName; a pair fills both names.
  EXPECT_EQ(frame().rightFileName, dir + "b.mpo");
}

// A folder or a FIFO at the target is never replaced and the refusal is said;
// a shown link moves as the link; a trash that cannot take the file says so.
TEST(ToolCommands, MoveAndTrashSayWhatTheyCouldNotDo) {
  std::string dir = test::FreshFolder("hostilemove");
  std::string target = test::FreshFolder("hostilemove_to");
  std::string other = test::FreshFolder("hostilemove_other");
  test::WriteFileBytes(dir + "a.mpo", "A");
  // A folder with the file's own name stands in the way at the destination.
  fs::create_directory(target + "a.mpo");
  Tools t;
  t.Show(dir + "a.mpo", dir + "a.mpo", 1);
  frame().ToDir = target;
  t.ui.answers = {1};  // TODIR OK; nothing else is asked
  t.commands->Run(4227);
  ASSERT_EQ(t.ui.shown.size(), 1u);
  EXPECT_EQ(t.ui.shown[0], "« " + target + "a.mpo » n'est pas un fichier ordinaire.");
  EXPECT_EQ(test::ReadFileBytes(dir + "a.mpo"), "A");
  EXPECT_TRUE(fs::is_directory(target + "a.mpo"));
  EXPECT_TRUE(t.sent.empty());

  fs::remove(target + "a.mpo");
  // Opening a FIFO for reading waits until someone writes to it, so a command that opened the
  // target instead of looking at its kind would hang here.
  ASSERT_EQ(mkfifo((target + "a.mpo").c_str(), 0644), 0);
  t.ui.shown.clear();
  t.ui.answers = {1};
  t.commands->Run(4226);
  ASSERT_EQ(t.ui.shown.size(), 1u);
  EXPECT_EQ(t.ui.shown[0], "« " + target + "a.mpo » n'est pas un fichier ordinaire.");
  EXPECT_TRUE(fs::is_fifo(target + "a.mpo"));
  fs::remove(target + "a.mpo");

  // The shown file is a link: the link moves, what it names stays.
  test::WriteFileBytes(other + "real.mpo", "REAL");
  fs::create_symlink(other + "real.mpo", dir + "l.mpo");
  t.Show(dir + "l.mpo", dir + "l.mpo", 1);
  t.ui.shown.clear();
  t.ui.answers = {1};
  // The link must be moved by its own name; following it would carry real.mpo out of the other
  // folder.
  t.commands->Run(4227);
  EXPECT_TRUE(t.ui.shown.empty());
  EXPECT_TRUE(fs::is_symlink(target + "l.mpo"));
  EXPECT_EQ(test::ReadFileBytes(other + "real.mpo"), "REAL");
  // A link moved onto the very file it names is refused, not asked.
  fs::create_symlink(other + "real.mpo", dir + "real.mpo");
  t.Show(dir + "real.mpo", dir + "real.mpo", 1);
  frame().ToDir = other;
  t.ui.shown.clear();
  // The second 1 would accept a replace question if one were asked. That only one message appears,
  // and that the file survives, shows that the refusal came first.
  t.ui.answers = {1, 1};
  t.commands->Run(4227);
  ASSERT_EQ(t.ui.shown.size(), 1u);
  EXPECT_EQ(t.ui.shown[0], "« " + other + "real.mpo » : la destination est ce même fichier.");
  EXPECT_EQ(test::ReadFileBytes(other + "real.mpo"), "REAL");
  // Had the move gone through, real.mpo would now be a link naming itself and its contents would
  // be lost.
  EXPECT_FALSE(fs::is_symlink(other + "real.mpo"));

  t.Show(dir + "a.mpo", dir + "a.mpo", 1);
  test::UnwritableFolder locked(dir);
  // Where the folder cannot be made unwritable, the trash would succeed, so the rest of the test
  // is left out.
  if (!locked.ok()) return;
  t.ui.shown.clear();
  t.ui.answers = {6};
  t.commands->Run(4228);
  // The question comes first, then the failure. Taking a file out of a folder needs write
  // permission on that folder, not on the file.
  ASSERT_EQ(t.ui.shown.size(), 2u);
  EXPECT_NE(t.ui.shown[1].find("« " + dir + "a.mpo »"), std::string::npos) << t.ui.shown[1];
  EXPECT_EQ(test::ReadFileBytes(dir + "a.mpo"), "A");
}

// A link at the destination is asked about as a file is; Cancel keeps it, OK
// replaces the link itself and never what it names.
TEST(ToolCommands, ALinkAtTheDestinationIsAskedAboutAndReplacedAsTheLink) {
  std::string dir = test::FreshFolder("linkdest");
  std::string target = test::FreshFolder("linkdest_to");
  std::string other = test::FreshFolder("linkdest_other");
  test::WriteFileBytes(dir + "a.mpo", "A");
  test::WriteFileBytes(other + "named.mpo", "NAMED");
  fs::create_symlink(other + "named.mpo", target + "a.mpo");
  // Four rounds share one set of files: copy with Cancel, copy with OK, then the same for move.
  // Cancel changes nothing, so the round after it finds the files as they were.
  for (const bool move : {false, true}) {
    for (const int answer : {2, 1}) {  // Cancel, then OK
      SCOPED_TRACE(std::string(move ? "move" : "copy") + (answer == 1 ? ", OK" : ", Cancel"));
      Tools t;
      t.Show(dir + "a.mpo", dir + "a.mpo", 1);
      frame().ToDir = target;
      t.ui.answers = {1, answer};
      t.commands->Run(move ? 4227 : 4226);
      EXPECT_EQ(t.ui.shown, std::vector<std::string>{LoadResString(2512)});
      EXPECT_EQ(fs::is_symlink(target + "a.mpo"), answer != 1);
      // Reading goes through the link, so after Cancel the name still gives NAMED; after OK it is
      // a file of its own and gives A.
      EXPECT_EQ(test::ReadFileBytes(target + "a.mpo"), answer == 1 ? "A" : "NAMED");
      EXPECT_EQ(test::ReadFileBytes(other + "named.mpo"), "NAMED");
      if (answer == 1) {
        // Back as it was for the next round.
        fs::remove(target + "a.mpo");
        fs::create_symlink(other + "named.mpo", target + "a.mpo");
        // A move has taken the source away, while a copy leaves it in place.
        if (move) test::WriteFileBytes(dir + "a.mpo", "A");
      }
    }
  }
}

TEST(ToolCommands, APairGoesIntoItsTwoFoldersAndARelativeDestinationIsAskedAgain) {
  std::string dir = test::FreshFolder("pairmove");
  std::string leftTarget = test::FreshFolder("pairmove_l"), rightTarget = test::FreshFolder("pairmove_r");
  // Each file holds its own name, so the checks below can tell which eye went to which folder.
  for (const char* name : {"a_l.jpg", "a_r.jpg", "b_l.jpg", "b_r.jpg"}) test::WriteFileBytes(dir + name, name);
  Tools t;
  t.Show(dir + "a_l.jpg", dir + "a_r.jpg", 2);
  frame().OpenFolder = dir.substr(0, dir.size() - 1);
  SetImageListPosition(shell(), BuildImageList(dir + "a_l.jpg", ExtensionCategory::SingleImage));
  int answers = 0;
  // The first answer names a folder relative to nowhere; the second is taken.
  t.commands = [&] {
    // This host replaces the fixture's, because the answer has to set the folders as the dialog
    // would. It refers to the fixture's services and ui, which outlive it.
    ToolHost host{t.services};
    host.ui = &t.ui;
    host.askDestination = [&](int command, bool twoFolders) {
      EXPECT_EQ(command, 4227);
      EXPECT_TRUE(twoFolders);
      // The first call gives "photos", the second the left folder. The left one keeps its final
      // slash and the right one loses it, so both spellings are tried.
      frame().ToDir = ++answers == 1 ? "photos" : leftTarget;
      frame().ToDir2 = rightTarget.substr(0, rightTarget.size() - 1);
      return true;
    };
    return std::make_unique<ToolCommands>(std::move(host));
  }();
  t.commands->Run(4227);
  EXPECT_EQ(answers, 2);
  EXPECT_EQ(test::ReadFileBytes(leftTarget + "a_l.jpg"), "a_l.jpg");
  EXPECT_EQ(test::ReadFileBytes(rightTarget + "a_r.jpg"), "a_r.jpg");
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir + "a_l.jpg")));
  // A relative name would have been taken from the working folder of the test program, and nothing
  // may appear there.
  EXPECT_FALSE(QFileInfo::exists("photos"));
  std::string stored;
  ReadSettingString("ToDir2", stored);
  EXPECT_EQ(stored, frame().ToDir2);  // kept for the next copy
  // The next pair of the folder comes up.
  EXPECT_EQ(t.sent, std::vector<int>{2072});
  EXPECT_EQ(frame().leftFileName, dir + "b_l.jpg");
  EXPECT_EQ(frame().rightFileName, dir + "b_r.jpg");
}

TEST(ToolCommands, CopyWithoutADestinationDialogOrOnCancelDoesNothing) {
  std::string dir = test::FreshFolder("nodialog");
  test::WriteFileBytes(dir + "a.mpo", "A");
  Tools t;
  t.Show(dir + "a.mpo", dir + "a.mpo", 1);
  // The folder is a valid one, so the cancel alone is what stops the copy.
  frame().ToDir = test::FreshFolder("nodialog_target");
  t.ui.answers = {0};  // Cancel
  t.commands->Run(4226);
  EXPECT_EQ(t.asked, std::vector<int>{4226});
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(frame().ToDir + "a.mpo")));
  EXPECT_TRUE(t.sent.empty());
  // The frame's own host asks the installed dialog; none installed stops.
  test::TestFrame f;
  SetToDirDialogHook(nullptr);
  t.Show(dir + "a.mpo", dir + "a.mpo", 1);
  frame().leftLoaded = frame().rightLoaded = 1;
  frame().ToDir = test::FreshFolder("nodialog_target2");
  f.window->bus().Send(4226);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(frame().ToDir + "a.mpo")));
  QWidget* parent = nullptr;
  // The hook accepts without touching ToDir, so the copy goes to the folder already set above.
  SetToDirDialogHook([&](QWidget* p, int command, bool twoFolders) {
    parent = p;
    EXPECT_EQ(command, 4226);
    EXPECT_FALSE(twoFolders);
    return true;
  });
  f.window->bus().Send(4226);
  // The hook is shared by the whole program and refers to a local variable, so it has to be
  // removed before the test returns.
  SetToDirDialogHook(nullptr);
  EXPECT_EQ(parent, f.window.get());
  EXPECT_EQ(test::ReadFileBytes(frame().ToDir + "a.mpo"), "A");
}

TEST(ToolCommands, EditorAndHelpGetTheirArgumentVectors) {
  Tools t;
  // The blank in the path shows that the name is passed as one argument and is not split as a
  // shell would do.
  frame().GaibuFile = "/usr/bin/my editor";
  t.commands->Run(2073);
  ASSERT_EQ(t.started.size(), 1u);
  EXPECT_EQ(t.started[0], std::vector<std::string>{"/usr/bin/my editor"});
  t.startResult = false;
  t.commands->Run(2073);
  EXPECT_EQ(t.ui.shown.size(), 1u);  // a failed start is told

  t.startResult = true;
  std::string folder = test::FreshFolder("program");
  frame().programFolder = folder.substr(0, folder.size() - 1);
  // With no help file named, the page is looked for in the help folder under the program folder,
  // which does not exist yet.
  frame().helpFilePath.clear();
  t.ui.shown.clear();
  t.commands->Run(2051);
  ASSERT_EQ(t.ui.shown.size(), 1u);
  EXPECT_EQ(t.ui.shown[0], LoadResString(2523));
  QDir().mkpath(QString::fromStdString(folder + "help"));
  test::WriteFileBytes(folder + "help/index.html", HelpPageHtml());
  t.started.clear();
  // Help is reached by a second command number here, now that the page exists; the path is an
  // argument of its own after xdg-open.
  t.commands->Run(4233);
  ASSERT_EQ(t.started.size(), 1u);
  EXPECT_EQ(t.started[0], (std::vector<std::string>{"xdg-open", folder + "help/index.html"}));
  EXPECT_NE(HelpPageHtml().find("<td>Imprimer...</td><td>Ctrl+P</td>"), std::string::npos);
}

TEST(ToolCommands, DeletingEverySettingLeavesNoSettingsFile) {
  Tools t;
  // Gives the store something to write, so that there is a settings file to delete.
  WriteSettingInt("nUndoBC", 5);
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(platform::StoreFilePath())));
  // Two questions are asked in a row and both need a yes: 6 then 7 keeps the file, 6 then 6
  // removes it.
  t.ui.answers = {6, 7};
  t.commands->Run(2075);
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(platform::StoreFilePath())));
  t.ui.answers = {6, 6};
  t.commands->Run(2075);
  EXPECT_EQ(deleteSettingsRequested(), 1);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(platform::StoreFilePath())));
  // The request is kept outside the fixture, so it is set back by hand for the tests that follow.
  deleteSettingsRequested() = 0;
}

// The preferences sheet as a user who picks a red background.
struct RedBackgroundUi : test::ScriptedUi {
  int RunDialog(const std::string& name) override {
    // The colour is changed before the dialog's answer is returned, as if it had been picked while
    // the sheet was open.
    if (name == "SETTEI") shell().border.BorderBackground = 0x0000FF;  // red in the low byte
    return test::ScriptedUi::RunDialog(name);
  }
};

TEST(ToolCommands, TheViewTakesTheBackgroundChosenInThePreferencesAtOnce) {
  test::ResetProgramState();
  const ShellState saved = shell();
  shell().border.BorderBackground = 0;
  {
    MainFrame window(frame(), std::make_unique<RedBackgroundUi>());
    window.show();
    QApplication::processEvents();
    // The view must start black, or finding it red afterwards would prove nothing.
    ASSERT_EQ(window.viewContainer()->palette().color(QPalette::Window), QColor(Qt::black));
    window.bus().Send(2057);
    EXPECT_EQ(window.viewContainer()->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(window.viewContainer()->pane(0)->palette().color(QPalette::Window), QColor(Qt::red));
  }
  // The window is gone by now, so the state is put back without a live view that depends on it.
  shell() = saved;
  test::ResetProgramState();
}

TEST(ToolbarCustomise, TheChosenButtonsAreShownAndStored) {
  test::TestFrame f;
  int set = f.window->state().toolbarSet;
  std::vector<ToolbarButton> table;
  for (const ToolbarButton& b : ToolbarTable(set))
    if (b.command != 0 && table.size() < 2) table.push_back(b);
  ASSERT_EQ(table.size(), 2u);
  // The two buttons are given in reverse order with a separator, command 0, between them, so both
  // the order and the separator have to survive.
  std::vector<ToolbarButton> layout{table[1], {0, -1, 0}, table[0]};
  ApplyToolbarLayout(*f.window, layout);
  auto shown = f.window->CurrentToolbarLayout();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].command, table[1].command);
  EXPECT_EQ(shown[1].command, 0);
  EXPECT_EQ(shown[2].command, table[0].command);
  // The stored layout counts the separator too: two buttons and one separator make three.
  EXPECT_EQ(LoadToolbarLayout(set).size(), 3u);
  auto leftOut = ToolbarButtonsLeftOut(set, layout);
  for (const ToolbarButton& b : leftOut) EXPECT_NE(b.command, table[0].command);
  f.window->bus().Send(4231);
  EXPECT_EQ(f.ui->dialogs.back(), "TBCUSTOMIZE");
  // The layout is stored apart from the frame and would outlast it, so the default is written
  // back.
  SaveToolbarLayout(set, DefaultToolbarLayout(set));
}

// The customisation rebuilds the toolbar: Undo and Redo keep what the left
// eye's steps say, not the table's greyed start.
TEST(ToolbarCustomise, TheRebuiltToolbarKeepsTheUndoState) {
  test::TestFrame f;
  f.window->SetToolbarSet(kStereoSet);
  ImageSlot& left = *pairRecords().stereoPair.left;
  // The left eye gets a picture to go back to, which matches the Undo state set on the next lines.
  left.undoImage = CreateDib(4, 4, 24);
  f.window->UpdateUndoRedoButtons(true, false);
  std::vector<ToolbarButton> layout;
  for (const ToolbarButton& b : ToolbarTable(kStereoSet))
    if (b.command == 2031 || b.command == 2032) layout.push_back(b);
  ASSERT_EQ(layout.size(), 2u);
  ApplyToolbarLayout(*f.window, layout);
  int seen = 0;
  for (QAction* a : f.window->toolbar()->actions()) {
    const int id = a->data().toInt();
    if (id != 2031 && id != 2032) continue;
    // Undo, 2031, must be enabled and Redo, 2032, must not, as they were before the toolbar was
    // rebuilt.
    EXPECT_EQ(a->isEnabled(), id == 2031) << id;
    ++seen;
  }
  // Without this count the loop would also pass on a toolbar that had lost both buttons.
  EXPECT_EQ(seen, 2);
  // The slot belongs to the shared pair records, so the picture would otherwise stay for later
  // tests.
  left.undoImage.reset();
  SaveToolbarLayout(kStereoSet, DefaultToolbarLayout(kStereoSet));
}

}  // namespace
}  // namespace lentiva
