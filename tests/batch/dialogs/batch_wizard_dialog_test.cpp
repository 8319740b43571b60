// The batch wizard as the user meets it, offscreen with real message boxes:
// the worker's boxes belong to the progress log, which is on top again when
// the job has ended; a list typed into the name field is the list converted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "batch/batch_state.h"
#include "batch/batch_wizard.h"
#include "batch/dialogs/batch_progress_dialog.h"
#include "batch/dialogs/batch_wizard_dialog.h"
#include "core/bmp_file.h"
#include "core/settings.h"
#include "platform/gui/qt_services.h"
#include "shell/files/file_dialog_host.h"
#include "shell/base/frame_state.h"
#include "shell/edit/lenticular_result.h"
#include "shell/state/decoration_params.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// What a box showed, and the window it belonged to.
struct SeenBox {
  QString text;
  QWidget* owner = nullptr;
};

// The wizard with the program's own message boxes: `step` runs on every turn
// of the event loop with the box that is open (or null) until it returns true,
// then the wizard is closed.
struct RealWizard {
  std::function<bool(FileDialogHost&, QMessageBox*)> step;
  std::vector<SeenBox> boxes;
  FileDialogHost* dialog = nullptr;

  void Run(MultiJobMode job, const std::function<void(FileDialogHost&)>& prepare) {
    platform::MessageBoxHandler previousBoxes = platform::SetMessageBoxHandler(nullptr);
    platform::ProgressSink* previousSink = platform::GetProgressSink();
    platform::InstallQtServices();
    static RealWizard* self = nullptr;
    static std::function<void(FileDialogHost&)> before;
    self = this;
    before = prepare;
    SetBatchWizardObserver([](FileDialogHost& d, BatchWizardSession&) {
      self->dialog = &d;
      before(d);
      auto* turn = new QTimer(&d);
      QObject::connect(turn, &QTimer::timeout, &d, [&d, turn] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && (self->boxes.empty() || self->boxes.back().text != box->text()))
          self->boxes.push_back({box->text(), box->parentWidget()});
        if (self->step(d, box)) {
          turn->stop();
          d.reject();
        }
      });
      turn->start(5);
    });
    RunBatchWizard(nullptr, job);
    SetBatchWizardObserver(nullptr);
    platform::SetMessageBoxHandler(previousBoxes);
    platform::SetProgressSink(previousSink);
  }
};

QPushButton* Button(QWidget& parent, const char* name) { return parent.findChild<QPushButton*>(name); }

// Clicks from a turn of its own: the boxes the click opens are answered by the
// wizard's turns meanwhile (a timer does not fire again inside its own call).
void ClickSoon(QPushButton* button, bool& done, const std::function<void()>& before = {}) {
  QTimer::singleShot(0, button, [button, &done, before] {
    if (before) before();
    button->click();
    done = true;
  });
}

void Answer(QMessageBox* box, QMessageBox::StandardButton button) {
  if (QAbstractButton* b = box->button(button)) b->click();
}

struct WizardWindow : ::testing::Test {
  std::string in = test::FreshFolder("wizard_in"), out = test::FreshFolder("wizard_out");
  void SetUp() override {
    test::ResetProgramState();
  batch() = BatchState{};
    frame().OpenFolder = in;
    frame().SaveFolder = out;
    WriteSettingString("SaveFolder", out);
  }
};

TEST_F(WizardWindow, TheWorkersBoxBelongsToTheLogWhichIsOnTopWhenTheJobEnds) {
  test::WriteFileBytes(in + "damaged.jpg", "not a picture");
  RealWizard wizard;
  BatchProgressDialog* progress = nullptr;
  bool clicked = false, clickDone = false;
  QWidget* activeAtEnd = nullptr;
  int endTurns = 0;
  wizard.step = [&](FileDialogHost& d, QMessageBox* box) {
    if (box) {
      // The start's confirmation, then the worker's "file of another kind".
      Answer(box, box->text().contains("Voulez-vous commencer") ? QMessageBox::Yes : QMessageBox::Ok);
      return false;
    }
    if (!clicked) {
      clicked = true;
      ClickSoon(Button(d, "control1368"), clickDone);  // "Convertir tous les fichiers"
      return false;
    }
    if (!clickDone) return false;
    if (!progress) progress = d.findChild<BatchProgressDialog*>("PROCES");
    if (!progress) return true;  // no job started: the checks below tell
    if (!Button(*progress, "button1")->isVisible()) return false;  // "Sortir": the job has ended
    // A turn more for the window system to hand the activation over.
    if (++endTurns < 3) return false;
    activeAtEnd = QApplication::activeWindow();
    return true;
  };
  wizard.Run(MultiJobMode::Convert, [](FileDialogHost&) {});
  ASSERT_TRUE(progress);
  ASSERT_EQ(wizard.boxes.size(), 2u);
  EXPECT_EQ(wizard.boxes[0].owner, wizard.dialog) << "the start's question is the wizard's";
  EXPECT_EQ(wizard.boxes[1].text.toStdString(), LoadResString(2618));
  EXPECT_EQ(wizard.boxes[1].owner, progress) << "the worker's box is the log's";
  EXPECT_EQ(activeAtEnd, progress) << "the finished log is not left behind the wizard";
}

TEST_F(WizardWindow, AListPathTypedInTheNameFieldIsConvertedAndAMissingOneIsTold) {
  test::WriteFileBytes(in + "a.jpg", "x");
  test::WriteFileBytes(in + "show.txt", "21,0,0,0,0,a.jpg,a.jpg,\r\n");
  const std::string other = test::FreshFolder("wizard_list");
  test::WriteFileBytes(other + "far.txt", "21,0,0,0,0,a.jpg,a.jpg,\r\n21,0,0,0,0,a.jpg,a.jpg,\r\n");
  struct Case {
    std::string typed, expected;
  } cases[] = {
      {"show.txt", "[1]"},                  // a name in the folder shown
      {other + "far.txt", "[2]"},           // a full path elsewhere
      {"missing.txt", LoadResString(2681)},  // told, nothing started
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    RealWizard wizard;
    bool clicked = false, clickDone = false;
    wizard.step = [&](FileDialogHost& d, QMessageBox* box) {
      if (box) {
        // No job is run: the confirmation is answered No, a warning OK.
        Answer(box, box->button(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok);
        return false;
      }
      if (!clicked) {
        clicked = true;
        // "Convertir les fichiers" with the name typed.
        ClickSoon(Button(d, "control1369"), clickDone, [&] { d.SetTypedName(QString::fromStdString(c.typed)); });
      }
      return clickDone;
    };
    wizard.Run(MultiJobMode::ConvertFromList, [](FileDialogHost&) {});
    ASSERT_EQ(wizard.boxes.size(), 1u);
    EXPECT_NE(wizard.boxes[0].text.toStdString().find(c.expected), std::string::npos)
        << wizard.boxes[0].text.toStdString();
  }
}

// The lenticular print is built while the window's loop goes on, and the
// frame gets it once the log's "Sortir" has closed the wizard.
TEST_F(WizardWindow, TheLenticularPrintIsBuiltBehindTheLogAndHandedOverAtSortir) {
  for (int v = 0; v < 4; ++v) {
    DibPtr view = CreateDib(40, 20, 24);
    ASSERT_TRUE(SaveDibAsBmp(in + "v" + std::to_string(v) + ".bmp", view.get(), NoProgress()).ok());
  }
  frame().nILpich = 60, frame().nIPdpi = 600, frame().nIPwidht = 5;
  lenticularImage().reset();
  RealWizard wizard;
  BatchProgressDialog* progress = nullptr;
  bool clicked = false, clickDone = false, left = false, leftDone = false;
  wizard.step = [&](FileDialogHost& d, QMessageBox* box) {
    if (box) {
      Answer(box, QMessageBox::Ok);
      return false;
    }
    if (!clicked) {
      clicked = true;
      ClickSoon(Button(d, "control1368"), clickDone);  // "Convertir tous les fichiers"
      return false;
    }
    if (!clickDone) return false;
    if (!progress) progress = d.findChild<BatchProgressDialog*>("PROCES");
    if (!progress) return true;  // no job started: the checks below tell
    if (!Button(*progress, "button1")->isVisible()) return false;  // "Sortir": the job has ended
    if (!left) {
      left = true;
      EXPECT_FALSE(lenticularImage()) << "the print is the frame's once the wizard closes";
      ClickSoon(Button(*progress, "button1"), leftDone);
    }
    return leftDone;
  };
  wizard.Run(MultiJobMode::Lenticular, [](FileDialogHost&) {});
  ASSERT_TRUE(progress);
  EXPECT_TRUE(wizard.boxes.empty());
  ASSERT_TRUE(lenticularImage());
  EXPECT_EQ(GetDibWidth(lenticularImage().get()), 30);
  EXPECT_EQ(GetDibHeight(lenticularImage().get()), 15);
  lenticularImage().reset();
}

// The edits say what they set: the gamma range, the lenticular units.
TEST_F(WizardWindow, EditsShowTheirRangeAndUnits) {
  struct Case {
    MultiJobMode job;
    std::vector<QString> texts;
  } cases[] = {{MultiJobMode::OtherJobs, {"0(Doux) -- 64(Dur)", "0.01(Foncé) -- 5.00(Clair)"}},
               {MultiJobMode::Lenticular, {"LPI", "DPI", "* 1/100 pouce"}}};
  for (const Case& c : cases) {
    static QStringList labels;
    labels.clear();
    SetBatchWizardObserver([](FileDialogHost& d, BatchWizardSession&) {
      for (QLabel* label : d.panel()->findChildren<QLabel*>()) labels << label->text();
      QTimer::singleShot(0, &d, [&d] { d.reject(); });
    });
    RunBatchWizard(nullptr, c.job);
    SetBatchWizardObserver(nullptr);
    for (const QString& text : c.texts) EXPECT_TRUE(labels.contains(text)) << text.toStdString();
  }
}

// The multi-image adjustment opens maximised when the text or logo dialog's
// "Agrandir cette fenêtre la prochaine fois" was last checked.
TEST_F(WizardWindow, MultiImageAdjustmentOpensMaximisedWhenAsked) {
  for (int enlarge : {0, 1}) {
    decorations().enlargeDialogNextTime = enlarge;
    test::WriteFileBytes(in + "a.jpg", "x");
    static bool maximised;
    maximised = !enlarge;
    SetBatchWizardObserver([](FileDialogHost& d, BatchWizardSession&) {
      QTimer::singleShot(0, &d, [&d] {
        QTimer::singleShot(0, [] {
          if (auto* adjust = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            maximised = adjust->isMaximized();
            adjust->reject();
          }
        });
        Button(d, "control1368")->click();  // the start opens MULTIADJ
        d.reject();
      });
    });
    RunBatchWizard(nullptr, MultiJobMode::AdjustXYCrop);
    SetBatchWizardObserver(nullptr);
    EXPECT_EQ(maximised, enlarge == 1);
  }
  decorations().enlargeDialogNextTime = 0;
}

// A second process's frame is hidden all its life: when its wizard closes, the
// frame's close runs and the event loop ends, so that the process ends.
TEST(SecondProcess, EndsWhenItsWizardCloses) {
  struct HiddenFrame : QWidget {
    bool closed = false;
    void closeEvent(QCloseEvent* e) override {
      closed = true;
      e->accept();
    }
  } frame;
  EndSecondProcess(&frame);
  // Only a loop that never ends meets this guard.
  bool stuck = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    stuck = true;
    QCoreApplication::exit(1);
  });
  guard.start(120000);
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_FALSE(stuck);
  EXPECT_TRUE(frame.closed);
}

}  // namespace
}  // namespace lentiva
