// What an alignment's worker says while the modal box "Alignement
// automatique..." is up: never a box under that box, out of the user's reach,
// but the messages collected and shown once the run is over; and a box that a
// worker asks for all the same opens above the modal box.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <filesystem>
#include <new>
#include <thread>

#include "core/out_of_memory.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "platform/progress_sink.h"
#include "shell/align/align_commands.h"
#include "shell/align/auto_align_commands.h"
#include "shell/base/command_bus.h"
#include "shell/state/aligner_state.h"
#include "shell/state/pair_records.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "tests/shell/fake_frame_services.h"
#include "tests/shell/scripted_ui.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/stereo/align_test_support.h"
#include "tests/stereo/test_eyes.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

void WriteScript(const std::string& path, const std::string& body) {
  test::WriteFileBytes(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

// Runs the event loop until `done` holds, for at most 30 s.
template <typename Done>
bool ProcessUntil(Done done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 30000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class WorkerMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgramState();
    AdvanceTempFolderNumber();
    saved_ = shell();
    window_.resize(400, 300);
    window_.show();
    QApplication::processEvents();
    services_.onSend = [this](int id, intptr_t) { sent_.push_back(id); };
    // Each box the window shows notes whether a modal box was still up.
    ui_.whileShown = [this](const std::string&, const std::string&) {
      modalUnder_.push_back(QApplication::activeModalWidget() != nullptr);
    };
  }
  void TearDown() override {
    shell() = saved_;
    test::ResetProgramState();
  }
  void Load(DibPtr left, DibPtr right, const std::string& leftPath) {
    PairRecords& r = pairRecords();
    r.ResetPair();
    r.slotRecordA.image = std::move(left), r.slotRecordA.loaded = 1, r.slotRecordA.path = leftPath;
    r.slotRecordB.image = std::move(right), r.slotRecordB.loaded = 1;
  }

  ShellState saved_;
  QWidget window_;
  test::ScriptedUi ui_;
  test::FakeFrameServices services_;
  std::vector<int> sent_;
  std::vector<bool> modalUnder_;
};

// A second cosima run over the picture an earlier one left, whose report the
// user chose not to use: the picture that cannot replace the user's file is
// said once the progress box is gone, in words that read right, and the
// values cosima gave are applied.
TEST_F(WorkerMessages, CosimaSaysWhatItCouldNotWriteOnceItsBoxIsGone) {
  const std::string dir = test::FreshFolder("cosima_box");
  const std::string left = dir + "L.jpg", kept = dir + "cosima_output/L_cs.jpg";
  test::WriteFileBytes(left, "x");
  test::WriteFileBytes(dir + "L.adj", "the report of the first run\n");
  std::filesystem::create_directories(dir + "cosima_output");
  test::WriteFileBytes(kept, "the user's");
  WriteScript(dir + "cosima",
              "printf 'Mean error of height = 2.0\\nMean error of size = 0\\nMean error of rotation = 0\\n"
              "Mean error of vergence = 0\\nNear point deviation = 30\\nNear point deviation = 10\\n' > cosima_report.txt\n"
              "cp image_l.tga image_cs.tga\n");
  shell().cosimaAvailable = 1;
  shell().aligner.cosimaProgramPath = dir + "cosima";
  Load(test::TaggedEye(16, 8, 10), test::TaggedEye(16, 8, 20), left);
  test::ScriptedMessageBoxes workerBoxes;  // any box asked for from the worker
  ui_.answers = {platform::IDNO};          // "Voulez-vous utiliser les fichiers de rapport ?"
  AlignHost host{services_};
  host.parent = &window_;
  host.ui = &ui_;
  AlignCommands(host).Run(2227);

  EXPECT_TRUE(workerBoxes.shown().empty()) << workerBoxes.shown()[0].text;
  ASSERT_EQ(ui_.shown.size(), 2u);
  EXPECT_EQ(ui_.shown[0], LoadResString(2817));
  EXPECT_EQ(ui_.shown[1], LoadResString(2509) + "\n« " + kept + " » existe déjà et n'a pas été remplacé.");
  EXPECT_EQ(ui_.captions[1], kept);
  EXPECT_EQ(modalUnder_, (std::vector<bool>{false, false})) << "no box under the progress box";
  EXPECT_EQ(test::ReadFileBytes(kept), "the user's");
  EXPECT_EQ(currentAlignment().alignOffsetY, 2);
  EXPECT_EQ(sent_, std::vector<int>{2200});
}

// Memory that runs out on the worker of Alt+A is said as a lack of memory,
// and the window's offsets stay as they were.
TEST_F(WorkerMessages, AutoAlignmentOutOfMemoryIsSaidAsOne) {
  struct OutOfMemory : ProgressStop {
    void Progress(int, ProgressPhase) override { throw std::bad_alloc(); }
    bool StopRequested() override { return false; }
  };
  DibPtr l = test::TexturedEye(320, 240, 8);
  DibPtr r = test::Transformed(l.get(), 0.5, 1.0, 6, 5);
  Load(std::move(l), std::move(r), "");
  shell().aligner.featureMatcherKind = 0, shell().aligner.nBarrel = 5100;
  currentAlignment().alignOffsetX = 7, currentAlignment().alignOffsetY = -3;
  AutoAlignHost host{services_};
  host.ui = &ui_;
  host.showResults = false;
  host.runWithProgress = [](const std::function<int(ProgressStop&)>& work) {
    OutOfMemory progress;
    return work(progress);
  };
  AutoAlignCommands(host).Run(2234);
  EXPECT_EQ(ui_.shown, std::vector<std::string>{CommandFailureText(CommandFailure::OutOfMemory)});
  EXPECT_EQ(currentAlignment().alignOffsetX, 7);
  EXPECT_EQ(currentAlignment().alignOffsetY, -3);
  EXPECT_TRUE(sent_.empty());
}

// An aligner's failure keeps its cause: memory that ran out (thrown, or an
// image that could not be had on the way) is its own code, any other failure
// keeps its code and its messages.
TEST(AlignerStatus, ALackOfMemoryIsToldFromOtherFailures) {
  const StatusMessage said{2509, "why", 0, "path", 0};
  struct Case {
    const char* name;
    std::function<Status()> aligner;
    bool ok;
    int code;
    size_t messages;
  } cases[] = {
      {"aligned", [] { return Status::Ok(); }, true, 0, 0},
      {"aligned after an image it did without", [] { NoteOutOfMemory(); return Status::Ok(); }, true, 0, 0},
      {"failed", [&] { return Status::Failed(1).Add(said); }, false, kAlignmentFailed, 1},
      {"failed without a code", [] { return Status::Failed(0); }, false, kAlignmentFailed, 0},
      {"an image not had", [&] { NoteOutOfMemory(); return Status::Failed(1).Add(said); }, false, kAlignmentOutOfMemory, 1},
      {"thrown", []() -> Status { throw std::bad_alloc(); }, false, kAlignmentOutOfMemory, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Status status = RunNotingMemory(c.aligner);
    EXPECT_EQ(status.ok(), c.ok);
    EXPECT_EQ(status.code(), c.code);
    EXPECT_EQ(status.messages().size(), c.messages);
    EXPECT_FALSE(TakeOutOfMemory()) << "the note is the run's, taken with it";
  }
}

// A box asked for from another thread while a window-modal box blocks its
// owner opens above the modal box, where it can be answered.
TEST_F(WorkerMessages, AWorkersBoxOpensAboveTheModalBox) {
  const platform::MessageBoxHandler previous = platform::SetMessageBoxHandler(nullptr);
  platform::ProgressSink* previousSink = platform::GetProgressSink();
  platform::InstallQtServices();
  {
    QProgressDialog progress(QString::fromUtf8("Alignement automatique..."), QString::fromUtf8("Annuler"), 0, 0,
                             &window_);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.show();
    ASSERT_TRUE(ProcessUntil([&] { return QApplication::activeModalWidget() == &progress; }));
    std::atomic<int> answer{0};
    std::thread worker([&] {
      answer = platform::MessageBox(platform::ToWindowRef(&window_), "Impossible d'enregistrer l'image", "L_cs.jpg",
                                    platform::MB_OK | platform::MB_ICONWARNING);
    });
    // The box runs its own loop inside the queued call: it is looked at and
    // answered from there.
    QWidget* parentOfBox = nullptr;
    QString text;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      parentOfBox = box->parentWidget();
      text = box->text();
      box->button(QMessageBox::Ok)->click();
    });
    answerer.start(20);
    EXPECT_TRUE(ProcessUntil([&] { return answer.load() != 0; }));
    worker.join();
    EXPECT_EQ(answer.load(), platform::IDOK);
    EXPECT_EQ(parentOfBox, &progress);
    EXPECT_EQ(text, "Impossible d'enregistrer l'image");
  }
  platform::SetMessageBoxHandler(previous);
  platform::SetProgressSink(previousSink);
}

}  // namespace
}  // namespace lentiva
