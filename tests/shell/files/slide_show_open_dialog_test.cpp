// The slide-show list open dialog: its panel shows and changes the frame's
// list options, the interval is kept in range, and the dialog answers the
// chosen list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <fstream>

#include "core/settings.h"
#include "shell/base/frame_state.h"
#include "shell/files/slide_show_open_dialog.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// The options live in the frame state that frame() returns, shared by all callers, so each test
// starts from the defaults and leaves none of its changes to the next one.
struct SlideShowOpenDialogTest : ::testing::Test {
  void SetUp() override { frame() = FrameState{}; }
  void TearDown() override { frame() = FrameState{}; }
};

// A value outside the range is not moved to the nearest limit but replaced by 30: "3601" gives 30,
// not 3600. A leading blank is accepted, and a number too large for an int also ends at 30.
TEST_F(SlideShowOpenDialogTest, IntervalIsKeptBetweenOneAndThreeThousandSixHundred) {
  struct Case {
    const char* text;
    int interval;
  } cases[] = {{"25", 25}, {"1", 1}, {"3600", 3600}, {" 12", 12}, {"0", 30},
               {"3601", 30}, {"-5", 30}, {"", 30}, {"abc", 30}, {"99999999999", 30}};
  for (const Case& c : cases) EXPECT_EQ(SlideIntervalFromText(c.text), c.interval) << '"' << c.text << '"';
}

TEST_F(SlideShowOpenDialogTest, PanelShowsAndChangesTheListOptions) {
  FrameState& f = frame();
  EXPECT_EQ(f.slideShowAutoStart, 1) << "automatic start is on from the beginning";
  // The options are set before the panel is built, since its controls take their first state from
  // them. The layout button's name is 1500 plus nSSType, so 3 checks "1503".
  f.nSSType = 3;
  f.slideShowHideComment = 1;
  f.SlideTime = 45;
  // The stored value starts at 3, so reading 5 after the click proves that the click wrote it.
  WriteSettingString("nSSType", "3");
  SlideShowOpenPanel panel;
  EXPECT_TRUE(panel.findChild<QRadioButton*>("1503")->isChecked());
  EXPECT_FALSE(panel.findChild<QCheckBox*>("3141")->isChecked());
  EXPECT_TRUE(panel.findChild<QCheckBox*>("1507")->isChecked());
  EXPECT_TRUE(panel.findChild<QCheckBox*>("1519")->isChecked());
  EXPECT_EQ(panel.findChild<QLineEdit*>("1246")->text(), "45");

  panel.findChild<QRadioButton*>("1505")->click();
  EXPECT_EQ(f.nSSType, 5);
  EXPECT_EQ(ReadSettingInt("nSSType"), 5) << "a layout button is written at once";
  panel.findChild<QCheckBox*>("3141")->click();
  panel.findChild<QCheckBox*>("1507")->click();
  panel.findChild<QCheckBox*>("1519")->click();
  EXPECT_EQ(f.slideShowSwap, 1);
  EXPECT_EQ(f.slideShowHideComment, 0);
  EXPECT_EQ(f.slideShowAutoStart, 0);

  panel.findChild<QLineEdit*>("1246")->setText("120");
  panel.Close();
  EXPECT_EQ(f.SlideTime, 120);
  EXPECT_EQ(ReadSettingInt("SlideTime"), 120);
  panel.findChild<QLineEdit*>("1246")->setText("0");
  panel.Close();
  EXPECT_EQ(f.SlideTime, 30) << "a zero interval would step the show without pause";
  EXPECT_EQ(ReadSettingInt("SlideTime"), 30);

  f.nSSType = 8;  // a stored value beyond the six buttons checks none of them
  SlideShowOpenPanel beyond;
  for (int id = 1500; id <= 1505; ++id) EXPECT_FALSE(beyond.findChild<QRadioButton*>(QString::number(id))->isChecked());
}

// Closes the coming modal file dialog with the interval typed and OK or Cancel.
void CloseFileDialog(const QString& interval, bool accept) {
  // The timer fires only once an event loop runs, here the modal dialog's own, so this must be
  // called before the dialog is run. The interval is captured by value because the caller's string
  // is gone by then.
  QTimer::singleShot(0, [interval, accept] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit*>("1246")->setText(interval);
    QDialog* box = dialog;  // QFileDialog::accept checks the name; it is reached through QDialog
    accept ? box->accept() : box->reject();
  });
}

TEST_F(SlideShowOpenDialogTest, DialogAnswersTheChosenListAndKeepsTheOldOneOnCancel) {
  const std::string folder = test::FreshFolder("slide_show_open");
  const std::string list = folder + "show.txt";
  std::ofstream(list) << "a.jpg\n";
  FrameState& f = frame();
  f.OpenFolder = folder;
  // The test picks no file in the dialog, so the answer on OK has to come from this path.
  f.slideShowListPath = list;

  CloseFileDialog("77", true);
  EXPECT_EQ(RunSlideShowOpenDialog(nullptr), list);
  EXPECT_EQ(f.slideShowListPath, list);
  EXPECT_EQ(f.SlideTime, 77);

  f.slideShowListPath = folder + "other.txt";
  // 5000 is out of range and becomes 30, which differs from the 77 left by the first run and so
  // shows that Cancel also takes the interval.
  CloseFileDialog("5000", false);
  EXPECT_EQ(RunSlideShowOpenDialog(nullptr), "");
  EXPECT_EQ(f.slideShowListPath, folder + "other.txt");
  EXPECT_EQ(f.SlideTime, 30) << "the interval is taken when the dialog closes either way";
  EXPECT_EQ(ReadSettingInt("SlideTime"), 30);
}

}  // namespace
}  // namespace lentiva
