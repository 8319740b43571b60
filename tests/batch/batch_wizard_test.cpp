// The wizard's session driven by control ids, as its panel drives it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "batch/batch_settings_file.h"
#include "batch/batch_start.h"
#include "batch/batch_state.h"
#include "batch/batch_wizard.h"
#include "core/bmp_file.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "shell/base/frame_state.h"
#include "shell/edit/lenticular_result.h"
#include "shell/state/shell_state.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Runs wizard sessions without a window: a test sets controls and sends commands, while the
// fixture's host supplies the folder and selection and records dialogs, moves and program starts.
// Message boxes open inside a command, so their answers are queued before it. The job runs on its
// own thread and reports to this log; a test waits for its end before reading the results, and
// resets the runner before starting another job on that session. Options, frame state and settings
// are shared by the whole process, so what one test leaves there can reach the next.
class Log : public BatchLog {
 public:
  void Clear() override {}
  void Append(const std::string& t) override {
    {
      std::lock_guard lock(m);
      lines.push_back(t);
    }
    // Called after the lock is released, so the callback may take the lock or call into the
    // session without blocking itself.
    if (onAppend) onAppend(t);
  }
  void Finished() override {
    std::lock_guard lock(m);
    finished = true;
    cv.notify_all();
  }
  void Wait() {
    std::unique_lock lock(m);
    // The flag makes the wait correct even when the job ended before the test got here. Nothing in
    // this class clears it, so a second job on the same log needs it set back to false first.
    cv.wait(lock, [&] { return finished; });
  }
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  std::vector<std::string> lines;
  // Heard on the job's thread after each line.
  std::function<void(const std::string&)> onAppend;
};

// The host's functions keep a pointer to this object, so it must outlive the session and stay
// where it is; tests declare it before the session for that reason.
struct Fixture {
  std::string dir, out;
  std::vector<std::string> selected;
  Log log;
  int progressOpened = 0;
  std::vector<std::string> dialogs;
  // What the faked dialogs return: the adjust job goes on with 0 and gives up its start with 1.
  int dialogAnswer = 0;
  std::vector<std::vector<std::string>> started;
  bool cancelShown = true;
  std::vector<std::pair<int, int>> moves;
  WizardHost Host() {
    WizardHost h;
    // Read at the time of the call, so a test may change dir or selected after the host is made.
    h.currentFolder = [this] { return dir; };
    h.selectedNames = [this] { return selected; };
    h.currentFile = [this] { return selected.empty() ? std::string() : dir + selected[0]; };
    h.runDialog = [this](const std::string& name) {
      dialogs.push_back(name);
      return dialogAnswer;
    };
    // The session gets a pointer to a log that the fixture owns; the count tells whether a start
    // got as far as opening the progress view.
    h.openProgress = [this](int) -> BatchLog* {
      ++progressOpened;
      return &log;
    };
    h.showCancel = [this](bool on) { cancelShown = on; };
    // No window messages exist here; the closing test puts its own function in this place to act
    // while the session waits.
    h.pump = [] {};
    h.moveDialog = [this](int x, int y) { moves.push_back({x, y}); };
    h.screenWidth = [] { return 1600; };
    // Keeps the command line instead of running it, and reports success.
    h.startProgram = [this](const std::vector<std::string>& argv) {
      started.push_back(argv);
      return true;
    };
    return h;
  }
  explicit Fixture(const std::string& name) {
    dir = test::FreshFolder(name);
    out = dir + "out";
    std::filesystem::create_directory(out);
    // One byte is enough for the name and size checks of the lists, but no decoder could read
    // these files.
    for (int i = 0; i < 7; ++i) test::WriteFileBytes(dir + "p" + std::to_string(i) + ".jpg", "x");
    // The wizard takes its initial output folder from here.
    frame().SaveFolder = out;
    // The options live outside the session and survive it, so without this a test would inherit
    // those of the previous one.
    batch() = BatchState{};  // each test starts a fresh session
  }
};

// The wizard's own tests run the stand-in worker over their placeholder files.
struct StandInConversion {
  StandInConversion() { InstallBatchWorker(MultiJobMode::Convert, RunStandInWorker); }
  // Removing the worker in the destructor also covers a test that a failed ASSERT leaves early.
  ~StandInConversion() { InstallBatchWorker(MultiJobMode::Convert, nullptr); }
};

TEST(BatchWizard, SelectionStartsAJobWithTheLimitsApplied) {
  StandInConversion standIn;
  test::ScriptedMessageBoxes boxes;
  Fixture fx("wiz_start");
  // Given out of name order on purpose: the conversion keeps the user's order, and notes.txt drops
  // out as an unknown kind.
  fx.selected = {"p1.jpg", "p0.jpg", "notes.txt"};
  BatchWizardSession s(MultiJobMode::Convert, fx.Host());
  EXPECT_EQ(s.control(kOutputFolderEdit).text, fx.out);
  // The texts stay as typed until the start, which applies the limits and writes the held values
  // back to the controls, as the sharpen edit shows below.
  s.SetText(kGammaLeft, "0");
  s.SetText(kGammaRight, "9.99");
  s.SetText(kSharpenEdit, "100");
  boxes.Answer(platform::IDYES);
  s.Command(kStartSelected);
  // lastJob and the log are read after this, once the job's thread has reported its end.
  fx.log.Wait();
  ASSERT_EQ(fx.progressOpened, 1);
  EXPECT_FALSE(fx.cancelShown);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].caption, "Confirmation du début des conversions");
  const BatchJob& job = s.lastJob();
  EXPECT_EQ(job.files, (std::vector<std::string>{"p1.jpg", "p0.jpg"}));
  EXPECT_EQ(job.processFolder, fx.dir);
  EXPECT_EQ(job.options.Gamma_L, 1);
  EXPECT_EQ(job.options.Gamma_R, 500);
  EXPECT_EQ(job.options.Sharpen, 64);
  EXPECT_EQ(s.control(kSharpenEdit).text, "64");
  // While the job is not closed every command is refused.
  s.Command(kResizeBox);
  EXPECT_EQ(boxes.shown().back().text, "Close dialog once.");
  // A box clicked or an edit typed in meanwhile keeps its state.
  const size_t before = boxes.shown().size();
  s.SetChecked(kSwapBox, true);
  s.SetText(kPrefixEdit, "late_");
  EXPECT_EQ(boxes.shown().size(), before + 2);
  EXPECT_FALSE(s.control(kSwapBox).checked);
  EXPECT_EQ(s.options().Swap, 0);
  EXPECT_EQ(s.control(kPrefixEdit).text, "");
  EXPECT_EQ(s.options().FilePrefix, "");
  // The job counts as open until the runner is reset, even though its work is done; going back to
  // the wizard then shows Cancel again.
  s.runner().Reset();
  s.BackFromJob();
  EXPECT_TRUE(fx.cancelShown);
  // The frame receives the folder with a final slash, although the options hold it without one.
  EXPECT_EQ(frame().SaveFolder, fx.out + "/");
}

TEST(BatchWizard, StartsThatEndBeforeTheJob) {
  test::ScriptedMessageBoxes boxes;
  Fixture fx("wiz_nostart");
  BatchWizardSession s(MultiJobMode::Convert, fx.Host());
  // Nothing selected, or nothing of a known kind: nothing happens.
  s.Command(kStartSelected);
  fx.selected = {"missing.jpg"};
  s.Command(kStartSelected);
  EXPECT_TRUE(boxes.shown().empty());
  // Confirmation answered No.
  fx.selected = {"p0.jpg"};
  boxes.Answer(platform::IDNO);
  s.Command(kStartSelected);
  // A missing folder, creation declined; a Windows folder fails with 2615.
  s.SetText(kOutputFolderEdit, fx.dir + "new/a/b");
  // The folder is checked before the confirmation is asked, so this No answers the question about
  // creating it and no confirmation follows.
  boxes.Answer(platform::IDNO);
  s.Command(kStartSelected);
  EXPECT_FALSE(std::filesystem::exists(fx.dir + "new"));
  s.SetText(kOutputFolderEdit, "C:\\photos");
  s.Command(kStartSelected);
  // One confirmation, one creation question and one failure message; the Windows path fails
  // without a question, so no answer was queued for it.
  ASSERT_EQ(boxes.shown().size(), 3u);
  EXPECT_EQ(boxes.shown()[1].text.find("Le dossier destination ["), 0u);
  EXPECT_EQ(boxes.shown()[2].text, "Échec à la création d'un nouveau dossier.");
  EXPECT_EQ(fx.progressOpened, 0);
  // Created level by level after Yes.
  s.SetText(kOutputFolderEdit, fx.dir + "new/a/b/");
  boxes.Answer(platform::IDYES);
  // The answers are used in order: Yes creates the folder, No refuses the confirmation. The new
  // folder stays, and the edit shows it without its final slash.
  boxes.Answer(platform::IDNO);
  s.Command(kStartSelected);
  EXPECT_TRUE(std::filesystem::is_directory(fx.dir + "new/a/b"));
  EXPECT_EQ(s.control(kOutputFolderEdit).text, fx.dir + "new/a/b");
}

TEST(BatchWizard, EmptyWholeFolderStillAsksWithZeroFiles) {
  test::ScriptedMessageBoxes boxes;
  Fixture fx("wiz_empty");
  // The fixture's own folder already holds seven pictures, so the session is pointed at an empty
  // one, while the output folder remains in the first.
  fx.dir = test::FreshFolder("wiz_empty_folder");
  BatchWizardSession s(MultiJobMode::Convert, fx.Host());
  // An empty selection ends a start silently, but a whole folder with no files still asks and
  // still runs a job of zero files.
  boxes.Answer(platform::IDYES);
  s.Command(kStartAll);
  fx.log.Wait();
  EXPECT_NE(boxes.shown()[0].text.find("[0] fichiers"), std::string::npos);
  EXPECT_EQ(s.lastJob().nIAll, 1);
  s.runner().Reset();
}

TEST(BatchWizard, OutputTypeRulesAndExclusiveBoxes) {
  test::ScriptedMessageBoxes boxes;
  Fixture fx("wiz_rules");
  BatchWizardSession s(MultiJobMode::Convert, fx.Host());
  // DAS is the eighth choice, at index 7, and appears once the input is set to separate images.
  EXPECT_EQ(s.control(kOutputExtList).items.size(), 7u);
  s.SetChecked(kInputSeparate, true);
  EXPECT_EQ(s.control(kOutputExtList).items.size(), 8u);
  EXPECT_TRUE(s.control(kRightFolderOn).visible);
  EXPECT_FALSE(s.control(kRightFolderEdit).visible);
  s.SetChecked(kRightFolderOn, true);
  EXPECT_TRUE(s.control(kRightFolderEdit).visible);
  s.Select(kOutputExtList, 7);  // DAS
  EXPECT_FALSE(s.control(kOutputOptions).visible);
  EXPECT_FALSE(s.control(kOutputTypeList).visible);
  EXPECT_TRUE(s.control(kDasText).visible);
  s.SetChecked(kInputSideBySide, true);  // DAS is no longer offered: JPG
  EXPECT_EQ(s.options().OutputFileExt, 1);
  // Leaving separate input also switches the right folder off and does not just hide its box.
  EXPECT_EQ(s.options().RightImageFolderOn, 0);
  EXPECT_FALSE(s.control(kRightFolderOn).visible);
  s.Select(kOutputExtList, 6);  // MPO
  EXPECT_EQ(s.control(kOutputTypeList).selection, 1);
  // The refused choice must be undone in the list as well as in the options, so the selection goes
  // back to 1.
  s.Select(kOutputTypeList, 5);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Pour la sortie de type MPO, il faut sélectionner Indépendant(G/D)!");
  EXPECT_EQ(s.control(kOutputTypeList).selection, 1);

  s.SetChecked(kValueAlignBox, true);
  s.SetChecked(kAutoAlignBox, true);
  EXPECT_FALSE(s.control(kValueAlignBox).checked);
  EXPECT_EQ(s.options().ValueAlignOn, 0);
  s.SetChecked(kResizeBox, true);
  // Visibility is nested: resizing reveals the keep-size box, and that one, when checked, reveals
  // the border choice.
  EXPECT_TRUE(s.control(kKeepSizeBox).visible);
  EXPECT_FALSE(s.control(kFitBorders).visible);
  s.SetChecked(kKeepSizeBox, true);
  EXPECT_TRUE(s.control(kFitBorders).visible);
  s.SetChecked(kColorBox, true);
  // Checking the colour box selects 2 by itself; the left choice then changes it to 1.
  EXPECT_EQ(s.options().AutoColorAdjustment, 2);
  s.SetChecked(kColorLeft, true);
  EXPECT_EQ(s.options().AutoColorAdjustment, 1);
  s.SetText(kPrefixEdit, "a/b_");
  EXPECT_EQ(s.control(kPrefixExample).text, " img001.jpg ---> ab_img001.jpg");
  // The output options dialog by type.
  s.Select(kOutputExtList, 4);
  // The extension decides first: 4 opens the TIF dialog. With extension 1 the type decides, 13
  // opening the anaglyph dialog and 0 the JPG one.
  s.Command(kOutputOptions);
  s.Select(kOutputExtList, 1);
  s.Select(kOutputTypeList, 13);
  s.Command(kOutputOptions);
  s.Select(kOutputTypeList, 0);
  s.Command(kOutputOptions);
  EXPECT_EQ(fx.dialogs, (std::vector<std::string>{"MSAVETIF", "MSAVEANA", "MSAVEJPG"}));
}

TEST(BatchWizard, TemplatesOfTheJobs) {
  Fixture fx("wiz_templates");
  BatchWizardSession list(MultiJobMode::ConvertFromList, fx.Host());
  EXPECT_TRUE(list.Has(kStartList));
  // The names are joined with "or" inside EXPECT_FALSE, so a single one of these controls being
  // present fails the line.
  EXPECT_FALSE(list.Has(kStartSelected) || list.Has(kPreviewBox) || list.Has(kInputSideBySide));
  EXPECT_EQ(list.control(kOutputExtList).items.size(), 8u);
  BatchWizardSession other(MultiJobMode::OtherJobs, fx.Host());
  EXPECT_EQ(other.control(kOutputExtList).items.size(), 5u);
  EXPECT_FALSE(other.Has(kAutoAlignBox) || other.Has(kMultiLotBox));
  EXPECT_TRUE(other.Has(kSharpenBox));
  BatchWizardSession lenticular(MultiJobMode::Lenticular, fx.Host());
  EXPECT_FALSE(lenticular.Has(kOutputExtList) || lenticular.Has(kOutputFolderEdit));
  EXPECT_EQ(lenticular.control(kImageLimitText).text, "Vous pouvez utiliser 10 images aux max.");
  EXPECT_EQ(lenticular.control(kPrintSizeText).text, "(Env. 101 mm / 2400 points)");
  // The limit follows the edit without a start: 1200 / 60 gives 20, where 600 / 60 gave 10.
  lenticular.SetText(kDpiEdit, "1200");
  EXPECT_EQ(lenticular.control(kImageLimitText).text, "Vous pouvez utiliser 20 images aux max.");
  BatchWizardSession rotate(MultiJobMode::AutoRotate, fx.Host());
  EXPECT_TRUE(rotate.Has(kKeepLastBox) && rotate.Has(kAutoAlignParams));
}

// The lenticular job: settings out of range told before anything starts, the
// print built on the job's thread and handed to the frame when the wizard
// closes, a print too large told by the job, a stop that leaves no print.
TEST(BatchWizard, TheLenticularPrintIsBuiltOnTheJobsThreadAndToldByItsCause) {
  // The width is in hundredths of an inch and the height keeps the view's proportions. "built": 5
  // x 600 / 100 = 30 points wide, and 30 x 20 / 40 = 15 high. "too large": 100 x 65535 / 100 =
  // 65535 wide, and 65535 x 600 / 800 = 49151 high, cut to a whole number.
  struct Case {
    const char* name;
    std::string dpi, width;
    int viewWidth, viewHeight;
    bool stopAtSecondView;
    int progressOpened;
    std::vector<std::string> boxes;  // the start of each box's text
    std::string logged;              // a line of the log
    int printWidth;                  // 0: no print for the frame
  } cases[] = {
      {"a setting past its range", "100000", "5", 40, 20, false, 0,
       {"Résolution imprimante : 100000 DPI est hors des limites, de 1 à 65535 DPI."}, "", 0},
      {"built", "600", "5", 40, 20, false, 1, {}, "Image lenticulaire : 30 x 15 points, 4 vues placées.\r\n\r\n", 30},
      {"too large", "65535", "100", 800, 600, false, 1, {"L'image lenticulaire demandée ferait 65535 x 49151 points"},
       "", 0},
      {"stopped", "600", "5", 40, 20, true, 1, {}, "Image lenticulaire arrêtée à la vue 2/4 : aucune image n'est gardée.\r\n\r\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScriptedMessageBoxes boxes;
    Fixture fx("wiz_lenticular");
    // Frame state carries over from one case to the next, so the value that a refused start must
    // leave alone is set again here.
    frame().nIPdpi = 600;
    for (int v = 0; v < 4; ++v) {
      DibPtr view = CreateDib(c.viewWidth, c.viewHeight, 24);
      ASSERT_TRUE(SaveDibAsBmp(fx.dir + "v" + std::to_string(v) + ".bmp", view.get(), NoProgress()).ok());
    }
    // Shuffled so that the log can show the views being put in name order.
    fx.selected = {"v3.bmp", "v1.bmp", "v0.bmp", "v2.bmp"};
    // A print left by an earlier case would make the checks for "no print yet" meaningless.
    lenticularImage().reset();
    {
      BatchWizardSession s(MultiJobMode::Lenticular, fx.Host());
      if (c.stopAtSecondView)
        fx.log.onAppend = [&](const std::string& line) {
          // Asked from the job's own thread while it reports the second view, so the stop falls at
          // a fixed point and does not depend on timing.
          if (line.find("\"2/4 Entr") == 0) s.runner().RequestStop();
        };
      s.SetText(kDpiEdit, c.dpi);
      s.SetText(kPrintWidthEdit, c.width);
      s.Command(kStartSelected);
      EXPECT_EQ(fx.progressOpened, c.progressOpened);
      // A refused start opens no progress and never reports an end, so waiting for it would hang.
      if (c.progressOpened) fx.log.Wait();
      EXPECT_FALSE(lenticularImage());  // the frame gets the print once the wizard closes
      s.Close();
      // The callback refers to the session, which is destroyed at the end of this block while the
      // log lives on.
      fx.log.onAppend = nullptr;
    }
    ASSERT_EQ(boxes.shown().size(), c.boxes.size());
    // rfind from position 0 can match at the start alone, which makes this a test of the text's
    // beginning.
    for (size_t i = 0; i < c.boxes.size(); ++i) EXPECT_EQ(boxes.shown()[i].text.rfind(c.boxes[i], 0), 0u);
    if (!c.logged.empty()) {
      EXPECT_NE(std::find(fx.log.lines.begin(), fx.log.lines.end(), c.logged), fx.log.lines.end());
    }
    EXPECT_EQ(lenticularImage() ? int(GetDibWidth(lenticularImage().get())) : 0, c.printWidth);
    // A refused start keeps the settings as they were.
    EXPECT_EQ(frame().nIPdpi, c.progressOpened ? ParseInt(c.dpi) : 600);
    if (c.progressOpened) {
      // The selection began with v3.bmp, so v0.bmp as view 1 shows the sort.
      EXPECT_EQ(fx.log.lines[1], "\"1/4 Entrée(" + fx.dir + "v0.bmp)\"\r\n");
    }
  }
  // The print belongs to the process and would otherwise stay for the tests that follow.
  lenticularImage().reset();
}

TEST(BatchWizard, AdjustJobRunsTheMarkingDialogFirst) {
  test::ScriptedMessageBoxes boxes;
  Fixture fx("wiz_adjust");
  fx.selected = {"p3.jpg", "p1.jpg"};
  BatchWizardSession s(MultiJobMode::AdjustXYCrop, fx.Host());
  // The marking dialog comes before the confirmation, so giving it up must leave no message box
  // behind.
  fx.dialogAnswer = 1;  // cancelled: no start
  s.Command(kStartSelected);
  EXPECT_EQ(fx.dialogs, std::vector<std::string>{"MULTIADJ"});
  // The files are already sorted by name when the dialog opens, so that each point record matches
  // its file by index.
  EXPECT_EQ(s.files(), (std::vector<std::string>{"p1.jpg", "p3.jpg"}));
  EXPECT_EQ(s.adjustPoints().size(), 2u);
  // The faked dialog marks nothing, so the record still holds the -1 it was prepared with.
  EXPECT_EQ(s.adjustPoints()[1][0], -1);
  EXPECT_TRUE(boxes.shown().empty());
  fx.dialogAnswer = 0;
  boxes.Answer(platform::IDYES);
  s.Command(kStartSelected);
  fx.log.Wait();
  EXPECT_EQ(s.lastJob().adjustPoints.size(), 2u);
  s.runner().Reset();
}

TEST(BatchWizard, MultiLotWritesTheJobFileAndStartsTheSecondHalf) {
  StandInConversion standIn;
  test::ScriptedMessageBoxes boxes;
  Fixture fx("wiz_lot");
  shell().programPath = "/usr/bin/lentiva";
  fx.selected = {"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg", "p6.jpg"};
  BatchWizardSession s(MultiJobMode::Convert, fx.Host());
  s.SetChecked(kMultiLotBox, true);
  // Without a job file no second instance starts, and this one does it all.
  SetRunTempFolderName("");
  // The confirmation still comes first; the failure to write the job file is told after it, in a
  // box of its own.
  boxes.Answer(platform::IDYES);
  s.Command(kStartSelected);
  fx.log.Wait();
  EXPECT_TRUE(fx.started.empty());
  EXPECT_TRUE(fx.moves.empty());
  EXPECT_EQ(boxes.shown().back().caption, "Erreur");
  // The whole list of 7 is done here, not the first half, since no other process will take the
  // rest.
  EXPECT_EQ(s.lastJob().last, 7);
  s.runner().Reset();
  // Otherwise the next Wait would return at once on the flag left by the first job.
  fx.log.finished = false;

  SetRunTempFolderName("lva_tmp_lot");
  s.SetChecked(kMultiLotBox, true);
  boxes.Answer(platform::IDYES);
  s.Command(kStartSelected);
  fx.log.Wait();
  ASSERT_EQ(fx.started.size(), 1u);
  ASSERT_EQ(fx.started[0].size(), 2u);
  EXPECT_EQ(fx.started[0][0], "/usr/bin/lentiva");
  // The job file's path is the only argument handed to the second instance.
  const std::string jobFile = fx.started[0][1];
  EXPECT_EQ(std::filesystem::path(jobFile).filename(), "multi.2nd");
  EXPECT_EQ(s.lastJob().first, 0);
  // 7 / 2 gives 3: this instance takes files 0 to 2, and the second starts at 3.
  EXPECT_EQ(s.lastJob().last, 3);
  EXPECT_EQ(ReadSettingInt("nMltdual"), 1);
  // The two wizards side by side: this one at the screen's left.
  EXPECT_EQ(fx.moves, (std::vector<std::pair<int, int>>{{0, 0}}));
  s.runner().Reset();

  // The second process: no question, the other half, Sortir only.
  Fixture second("wiz_lot2");
  // The second fixture has just reset the shared options and has a folder of its own, so the list,
  // range and folder checked below have to come from the job file.
  BatchWizardSession two(MultiJobMode::SecondProcess, second.Host());
  EXPECT_TRUE(two.secondProcess());
  EXPECT_FALSE(two.Has(kPreviewBox));
  const size_t shown = boxes.shown().size();
  two.StartSecondProcess(jobFile);
  second.log.Wait();
  // The user has already confirmed in the first instance, so the second must start without opening
  // a box.
  EXPECT_EQ(boxes.shown().size(), shown);
  EXPECT_EQ(two.multiLotHalf(), 2);
  EXPECT_EQ(two.lastJob().first, 3);
  EXPECT_EQ(two.lastJob().last, 7);
  EXPECT_EQ(two.lastJob().processFolder, fx.dir);
  // x is 820 on the fake screen of 1600, to the right of the first wizard at 0.
  EXPECT_EQ(second.moves, (std::vector<std::pair<int, int>>{{1600 - 780, 0}}));
  two.runner().Reset();

  // A job file that cannot be written is said with the door's reason, and
  // this instance does it all.
  std::filesystem::remove(jobFile);
  // A folder under the job file's name makes the write fail whatever rights the tests run with,
  // which permission bits would not do for root.
  std::filesystem::create_directory(jobFile);
  fx.started.clear();
  s.SetChecked(kMultiLotBox, true);
  boxes.Answer(platform::IDYES);
  s.Command(kStartSelected);
  fx.log.Wait();
  EXPECT_TRUE(fx.started.empty());
  EXPECT_EQ(boxes.shown().back().text, LoadResString(2626) + "« " + jobFile + " » n'est pas un fichier ordinaire.");
  EXPECT_EQ(s.lastJob().last, 7);
  s.runner().Reset();
  std::filesystem::remove(jobFile);
  // The setting outlasts the sessions, so it is put back for later tests.
  WriteSettingInt("nMltdual", 0);
}

TEST(BatchWizard, ClosingMidJobStopsAfterTheFile) {
  test::ScriptedMessageBoxes boxes;
  Fixture fx("wiz_close");
  fx.selected = {"p0.jpg", "p1.jpg", "p2.jpg"};
  std::mutex m;
  std::condition_variable cv;
  // A two-way signal: the worker sets inside once it is in its first file, then waits there until
  // release is set.
  bool inside = false, release = false;
  std::vector<int> done;
  // The worker refers to this test's local variables, so it has to be removed before they go out
  // of scope.
  InstallBatchWorker(MultiJobMode::OtherJobs, [&](const BatchJob& job, BatchWorkerContext& ctx) {
    for (int i = job.first; i < job.last; ++i) {
      std::unique_lock lock(m);
      inside = true;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
      // Recorded before the stop is looked at, so the file in hand is always finished.
      done.push_back(i);
      if (ctx.StopRequested()) break;
    }
  });
  {
    auto host = fx.Host();
    // Close pumps while it waits for the job, and that is what frees the worker here. The stop
    // must be requested before the pump runs, or the worker could go on to file 1.
    host.pump = [&] {
      std::lock_guard lock(m);
      release = true;
      cv.notify_all();
    };
    BatchWizardSession s(MultiJobMode::OtherJobs, host);
    boxes.Answer(platform::IDYES);
    s.Command(kStartSelected);
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return inside; });
    // The pump takes this same mutex on this same thread during Close, so still holding it would
    // deadlock.
    lock.unlock();
    s.Close();
    EXPECT_FALSE(s.runner().Active());
  }
  InstallBatchWorker(MultiJobMode::OtherJobs, nullptr);
  EXPECT_EQ(done, std::vector<int>{0});
  EXPECT_EQ(boxes.shown().back().text, "Finished by Demand, File may break.");
}

TEST(BatchWizard, SettingsSavedAndRestoredThroughTheButtons) {
  test::ScriptedMessageBoxes boxes;
  Fixture fx("wiz_mcv");
  const std::string path = fx.dir + "opts.mcv";
  auto host = fx.Host();
  // Saving and loading both get this path, so no real file dialog is needed.
  host.settingsFileDialog = [&](bool, const std::string&) { return path; };
  BatchWizardSession s(MultiJobMode::Convert, host);
  s.SetChecked(kResizeBox, true);
  s.SetText(kResizeWidth, "1024");
  s.Command(kSaveSettingsAsk);
  // The chosen path is remembered in a setting, apart from the options saved in the file itself.
  std::string stored;
  ReadSettingString("MultiSettingFileName", stored);
  EXPECT_EQ(stored, path);
  // Both values are changed after saving, so what is seen after loading can only come from the
  // file.
  s.SetChecked(kResizeBox, false);
  s.SetText(kResizeWidth, "5");
  s.Command(kLoadSettings);
  EXPECT_TRUE(s.control(kResizeBox).checked);
  EXPECT_EQ(s.control(kResizeWidth).text, "1024");
  // Loading must also refresh which controls are shown, not just their values.
  EXPECT_TRUE(s.control(kKeepSizeBox).visible);
  // A failed save is reported with the door's reason.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  s.Command(kSaveSettings);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].caption, "Erreur");
  EXPECT_EQ(boxes.shown()[0].text, LoadResString(2626) + "« " + path + " » n'est pas un fichier ordinaire.");
  // The failed save must leave what stands at the path untouched.
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

// The options are the session's: closing the wizard (its Cancel) and opening
// it again, for this job or another, shows what the user set.
TEST(BatchWizard, OptionsOutliveTheWizard) {
  Fixture fx("wiz_kept");
  {
    BatchWizardSession s(MultiJobMode::Convert, fx.Host());
    s.SetChecked(kResizeBox, true);
    // The input choices have consecutive ids, so adding 1 reaches the next one; checking it must
    // clear the first.
    s.SetChecked(kInputSideBySide + 1, true);  // "Dessus-Dessous"
    s.SetText(kPrefixEdit, "3D_");
    s.SetChecked(kValueAlignBox, true);
    // Written straight to the options because the faked dialog changes nothing itself.
    s.options().alignment.Rotation_L = 12;  // as SETVALUE leaves it
  }
  BatchWizardSession again(MultiJobMode::Convert, fx.Host());
  // Nothing was saved to a settings file and no job ran, so these values can only have come from
  // the shared batch state.
  EXPECT_TRUE(again.control(kResizeBox).checked);
  EXPECT_TRUE(again.control(kKeepSizeBox).visible);
  EXPECT_TRUE(again.control(kInputSideBySide + 1).checked);
  EXPECT_FALSE(again.control(kInputSideBySide).checked);
  EXPECT_EQ(again.control(kPrefixEdit).text, "3D_");
  EXPECT_EQ(again.control(kPrefixExample).text, PrefixExampleText("3D_"));
  EXPECT_TRUE(again.control(kValueAlignBox).checked);
  EXPECT_EQ(again.options().alignment.Rotation_L, 12);  // the user's values, not neutralised
  again.Close();
  // A job without settings-file buttons shows them too.
  BatchWizardSession other(MultiJobMode::OtherJobs, fx.Host());
  EXPECT_TRUE(other.control(kResizeBox).checked);
  EXPECT_EQ(other.control(kPrefixEdit).text, "3D_");
}

// The stored texts the preview flag may meet, and whether each reads as on.
TEST(BatchWizard, PreviewFlagReadsAsItsSettingSays) {
  Fixture fx("wiz_preview_texts");
  for (auto [stored, on] : {std::pair{"", false}, {"0", false}, {"1", true}, {"2", false}, {"-1", false},
                            {"abc", false}, {" 1", true}}) {
    // Written as text, since some of these values could not be stored as a number. The flag is
    // read when the session is built, so this has to come first. Exactly 1 counts as on, with a
    // leading blank allowed; 2 and -1 do not.
    WriteSettingString("nOpenPreview", stored);
    BatchWizardSession s(MultiJobMode::Convert, fx.Host());
    EXPECT_EQ(s.previewOn(), on) << stored;
  }
}

TEST(BatchWizard, PreviewFlagIsKeptInItsSetting) {
  Fixture fx("wiz_preview");
  WriteSettingInt("nOpenPreview", 1);
  {
    BatchWizardSession s(MultiJobMode::Convert, fx.Host());
    EXPECT_TRUE(s.control(kPreviewBox).checked);
    s.SetChecked(kPreviewBox, false);
  }
  // Read once the session is gone, to show that the change was stored and not just held by the
  // control.
  EXPECT_EQ(ReadSettingInt("nOpenPreview"), 0);
  BatchWizardSession again(MultiJobMode::Convert, fx.Host());
  EXPECT_FALSE(again.previewOn());
}

}  // namespace
}  // namespace lentiva
