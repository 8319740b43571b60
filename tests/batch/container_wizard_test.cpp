// The DAS, MPO and lossless wizards: job kind, title and folder controls by
// filter or operation, the whole-folder lists and the start questions.
#include "batch/container_wizard.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "batch/batch_state.h"
#include "core/settings.h"
#include "shell/base/frame_state.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {
namespace fs = std::filesystem;

// Drives the container wizards without a window: a test builds a session on the fixture's host,
// sets controls by id and reads back the title, visibility and job fields. Questions go to
// scripted message boxes, whose answers must be queued before the command that asks them. A
// started job reports to WaitLog, so a test waits for Finished before it reads the collected text.
// Sessions also share the global frame and batch state, which is how one wizard's choices reach
// the next.
class WaitLog : public BatchLog {
 public:
  void Clear() override {}
  void Append(const std::string& t) override {
    std::lock_guard lock(m);
    text += t;
  }
  void Finished() override {
    std::lock_guard lock(m);
    done = true;
    cv.notify_all();
  }
  // Returns at once if the job has already finished, because the predicate is checked before
  // sleeping. Nothing sets done back to false, so one log can wait for one job only.
  void Wait() {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
  }
  void BringToFront() override { ++broughtToFront; }
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  // Guarded by m while a job runs; the tests read it without the lock, but only after Wait.
  std::string text;
  int broughtToFront = 0;  // on the wizard's thread
};

struct WizardFixture {
  std::string dir;
  WaitLog log;
  // The callbacks capture this, so the fixture must outlive the sessions built on its host; the
  // tests declare it first for that reason.
  WizardHost Host() {
    WizardHost h;
    h.currentFolder = [this] { return dir; };
    h.selectedNames = [] { return std::vector<std::string>{}; };
    h.openProgress = [this](int) -> BatchLog* { return &log; };
    h.pump = [] {};
    return h;
  }
  explicit WizardFixture(const std::string& name) {
    dir = test::FreshFolder(name);
    // One file per extension, so the counts and lists in the start tests depend on exactly these
    // five names. The single byte "x" is no picture: a started job can only be checked for its
    // file list and log text, not for output.
    for (const char* n : {"a.das", "b.ios", "c.jpg", "d.mpo", "e.jps"}) test::WriteFileBytes(dir + n, "x");
    // Only the path is set here, the folder is not created, which is why a first start asks about
    // creating it.
    frame().SaveFolder = dir + "out/";
    batch() = BatchState{};  // each test starts a fresh session
  }
};

TEST(ContainerWizard, FilterPicksKindTitleAndFolders) {
  WizardFixture fx("container_filters");
  ContainerWizardSession das(ContainerWizardKind::Das, fx.Host());
  EXPECT_EQ(das.title(), "Créer/Restaurer fichier DAS");
  EXPECT_EQ(das.filters().size(), 4u);
  EXPECT_TRUE(das.Visible(kContainerOutputLabel));
  EXPECT_FALSE(das.Visible(kContainerRightOutputEdit));
  // Filters are chosen by a number counted from 1, while filters() is indexed from 0: entry [1]
  // below is the one SelectFilter(2) picks.
  das.SelectFilter(4);
  EXPECT_EQ(das.title(), "Restaurer des fichiers DAS (DAS ---> JPEG/BMP)");
  EXPECT_EQ(das.batchFileJobMode(), 1);
  EXPECT_TRUE(das.Visible(kContainerLeftLabel));
  EXPECT_TRUE(das.Visible(kContainerRightOutputBrowse));
  EXPECT_FALSE(das.Visible(kRightFolderOn));

  ContainerWizardSession mpo(ContainerWizardKind::Mpo, fx.Host());
  EXPECT_EQ(mpo.filters()[1], "SBS(croisé) JPEG (*.jpg *.JPG)");
  mpo.SelectFilter(2);
  EXPECT_EQ(mpo.mpoInputKind(), 2);
  EXPECT_FALSE(mpo.Visible(kRightFolderOn));
  // Input kind 0 takes the two eyes from separate files, so the right folder switch appears; its
  // edit stays hidden until the switch is on.
  mpo.SelectFilter(3);
  EXPECT_EQ(mpo.mpoInputKind(), 0);
  EXPECT_TRUE(mpo.Visible(kRightFolderOn));
  EXPECT_FALSE(mpo.Visible(kRightFolderEdit));
  mpo.SetChecked(kRightFolderOn, true);
  EXPECT_TRUE(mpo.Visible(kRightFolderEdit));
  mpo.SelectFilter(4);
  EXPECT_EQ(mpo.title(), "Restaurer des fichiers MPO (MPO ---> JPEG)");
  EXPECT_EQ(mpo.batchFileJobMode(), 2);

  ContainerWizardSession lossless(ContainerWizardKind::Lossless, fx.Host());
  lossless.SetChecked(kLosslessJoinLRL, true);
  EXPECT_EQ(lossless.losslessJpegJob(), 6);
  EXPECT_EQ(lossless.batchFileJobMode(), 0);
  // The join is not unchecked first: choosing another operation replaces it, taking the job from 6
  // to 3 and the mode from 0 to 1.
  lossless.SetChecked(3100, true);
  EXPECT_EQ(lossless.losslessJpegJob(), 3);
  EXPECT_EQ(lossless.batchFileJobMode(), 1);
  EXPECT_TRUE(lossless.Visible(kContainerOutputLabel));
  EXPECT_FALSE(lossless.Visible(kRightFolderOn));
}

TEST(ContainerWizard, WholeFolderListsAndStartQuestions) {
  WizardFixture fx("container_start");
  test::ScriptedMessageBoxes boxes;
  {
    ContainerWizardSession das(ContainerWizardKind::Das, fx.Host());
    das.SelectFilter(4);
    das.SetText(kContainerRightOutputEdit, fx.dir + "right");
    boxes.Answer(platform::IDYES);  // create out
    boxes.Answer(platform::IDYES);  // create right
    boxes.Answer(platform::IDNO);   // do not start
    das.Command(kStartAll);
    // Stops the test here if a question is missing, since the third box is indexed below.
    ASSERT_EQ(boxes.shown().size(), 3u);
    // The folders are made as soon as their questions are answered, so declining the start does
    // not undo them.
    EXPECT_TRUE(fs::is_directory(fx.dir + "right"));
    EXPECT_EQ(boxes.shown()[2].text, "LVA va convertir les [2] fichiers sélectionnés [Jpeg/BMP] et les enregistrer dans "
                                     "le dossier [" + fx.dir + "out/" + fx.dir + "right]. Voulez-vous commencer la "
                                     "conversion ?");
  }
  {
    ContainerWizardSession lossless(ContainerWizardKind::Lossless, fx.Host());
    lossless.SetChecked(kLosslessSplit, true);
    lossless.SetText(kContainerRightOutputEdit, fx.dir + "right/");
    // One answer is enough, as both output folders exist since the block above.
    boxes.Answer(platform::IDYES);
    lossless.Command(kStartAll);
    EXPECT_NE(boxes.shown().back().text.find("[1] fichiers sélectionnés [Stereo Pair]"), std::string::npos);
    fx.log.Wait();
    // A split takes c.jpg alone; e.jps is not listed.
    EXPECT_EQ(lossless.lastJob().files, std::vector<std::string>{"c.jpg"});
    EXPECT_NE(fx.log.text.find("Lossless Jpeg Multi Conversion"), std::string::npos);
    EXPECT_EQ(frame().SaveFolder, fx.dir + "out/");
  }
}

// While a job runs a click on the wizard is refused (2610), and the job's
// log, with its progress and Stop, comes back in front of the wizard.
TEST(ContainerWizard, ARefusedClickBringsTheLogBackInFront) {
  WizardFixture fx("container_refused");
  test::ScriptedMessageBoxes boxes;
  ContainerWizardSession lossless(ContainerWizardKind::Lossless, fx.Host());
  lossless.SetChecked(kLosslessSplit, true);
  lossless.SetText(kContainerRightOutputEdit, fx.dir + "right/");
  boxes.Answer(platform::IDYES);
  lossless.Command(kStartAll);
  fx.log.Wait();
  // Counted after the start, so that only what the refused click adds is compared. The log has
  // already had Finished by now, and the click is still refused.
  const int before = fx.log.broughtToFront;
  const size_t shown = boxes.shown().size();
  lossless.SetChecked(kLosslessSwap, true);
  ASSERT_EQ(boxes.shown().size(), shown + 1);
  EXPECT_EQ(boxes.shown().back().text, LoadResString(2610));
  EXPECT_EQ(fx.log.broughtToFront, before + 1);
  lossless.Close();
}

// Every container wizard opens with the preview switch its setting holds,
// whatever the open dialog last left in the frame, and keeps it on closing.
TEST(ContainerWizard, PreviewSwitchFollowsItsSetting) {
  WizardFixture fx("container_preview");
  for (ContainerWizardKind kind : {ContainerWizardKind::Das, ContainerWizardKind::Mpo, ContainerWizardKind::Lossless}) {
    // Set opposite to the stored setting, so a wizard that read the frame's value would fail.
    frame().openPreviewOn = 0;
    WriteSettingInt("nOpenPreview", 1);
    {
      ContainerWizardSession s(kind, fx.Host());
      EXPECT_TRUE(s.previewOn()) << int(kind);
      EXPECT_TRUE(s.Checked(kPreviewBox));
      s.Close();
    }
    EXPECT_EQ(ReadSettingInt("nOpenPreview"), 1) << int(kind);
  }
  // Only text that reads as 1 switches the preview on: "2" is off though not zero, and " 1" is on
  // despite its blank. The first element names std::pair so that the braced ones after it can take
  // its type.
  for (auto [stored, on] : {std::pair{"", false}, {"0", false}, {"2", false}, {"abc", false}, {" 1", true}}) {
    WriteSettingString("nOpenPreview", stored);
    ContainerWizardSession s(ContainerWizardKind::Mpo, fx.Host());
    EXPECT_EQ(s.previewOn(), on) << stored;
    s.Close();
  }
}

// The operation, the swap, the marker copy and the folders are the
// session's: a wizard opened again shows them, even after a start the user
// declined.
TEST(ContainerWizard, ChoicesOutliveTheWizard) {
  WizardFixture fx("container_kept");
  test::ScriptedMessageBoxes boxes;
  {
    ContainerWizardSession lossless(ContainerWizardKind::Lossless, fx.Host());
    lossless.SetChecked(kLosslessSplit, true);
    lossless.SetChecked(kLosslessSwap, true);
    lossless.SetChecked(kLosslessCopyMarkers, true);
    lossless.SetText(kOutputFolderEdit, fx.dir + "left");
    lossless.SetText(kContainerRightOutputEdit, fx.dir + "right");
    // Answers are used up in the order of the questions: left folder, right folder, then the
    // start.
    boxes.Answer(platform::IDYES);  // create left
    boxes.Answer(platform::IDYES);  // create right
    boxes.Answer(platform::IDNO);   // do not start
    lossless.Command(kStartAll);
    // The session ends here without Close, so the choices must already be stored outside it.
    ASSERT_EQ(boxes.shown().size(), 3u);
  }
  ContainerWizardSession again(ContainerWizardKind::Lossless, fx.Host());
  EXPECT_EQ(again.losslessJpegJob(), 1);
  EXPECT_TRUE(again.Checked(kLosslessSplit));
  EXPECT_TRUE(again.Checked(kLosslessSwap));
  EXPECT_TRUE(again.Checked(kLosslessCopyMarkers));
  // Shown because the restored operation is the split, which writes two halves.
  EXPECT_TRUE(again.Visible(kContainerRightOutputEdit));
  EXPECT_EQ(again.Text(kOutputFolderEdit), fx.dir + "left");
  EXPECT_EQ(again.Text(kContainerRightOutputEdit), fx.dir + "right");
  again.Close();
  // The output folder is the batch wizard's too.
  ContainerWizardSession das(ContainerWizardKind::Das, fx.Host());
  EXPECT_EQ(das.Text(kOutputFolderEdit), fx.dir + "left");
}

}  // namespace
}  // namespace lentiva
