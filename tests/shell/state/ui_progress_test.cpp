// The window's progress object: the colour reduction's text once per
// percentage and its stop question.
#include "shell/state/ui_progress.h"

#include <gtest/gtest.h>

#include <set>

#include "core/color_reduction.h"
#include "platform/pending_input.h"
#include "tests/formats/dib_test_util.h"
#include "tests/support/recording_title_status.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Runs colour reductions on small generated photos and sends percentages through the progress
// objects, while recorders catch the message boxes, reports and status texts. A key press, faked
// through an input probe, makes the reduction ask whether to stop; Yes gives a null result and No
// lets it finish. Where progress is drawn depends on a shared target that scopes and
// SetUiProgressTarget change, so a test has to leave it on the status bar for the next.
TEST(ColourReduction, KeyPressOffersToStopAndYesStops) {
  DibPtr photo = test::PhotoLikeDib(40, 30, 3);
  int window = 0;
  const platform::WindowRef title = reinterpret_cast<platform::WindowRef>(&window);
  int presses = 1;
  // Answers true once per press: presses is 1 at the first poll and 0 after it. A poll for another
  // window stops at the first test and uses no press up. The probe holds references to locals, so
  // it must be removed before the test ends.
  platform::SetReductionInputProbe([&](platform::WindowRef w) { return w == title && presses-- > 0; });
  {
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(platform::IDYES);
    EXPECT_EQ(ReduceDibColors(photo.get(), ReductionParams{1}, TitleProgress(title)), nullptr);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Voulez-vous arrêter ?");
    EXPECT_EQ(boxes.shown()[0].caption, "Confirmation");
  }
  {
    // The first run used the press up, so it is set again; otherwise no question would come.
    presses = 1;
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(platform::IDNO);
    EXPECT_NE(ReduceDibColors(photo.get(), ReductionParams{1}, TitleProgress(title)), nullptr);
    EXPECT_EQ(boxes.shown().size(), 1u);
  }
  {
    presses = 1;
    test::ScriptedMessageBoxes boxes;
    EXPECT_NE(ReduceDibColors(photo.get(), ReductionParams{1}, TitleProgress(nullptr)), nullptr);
    EXPECT_TRUE(boxes.shown().empty()) << "no title window, no question";
  }
  platform::SetReductionInputProbe(nullptr);
}

TEST(ColourReduction, ProgressInTheTitleShowsEachPercentOnce) {
  DibPtr photo = test::PhotoLikeDib(50, 40, 4);
  test::RecordingProgress recording;
  ScopedUiProgressTarget caption(UiProgressTarget::Caption);
  ASSERT_NE(ReduceDibColors(photo.get(), ReductionParams{3}, TitleProgress(nullptr)), nullptr);
  ASSERT_FALSE(recording.reports.empty());
  EXPECT_EQ(recording.reports.front().caption, "Couleurs réduites 0 %");
  std::set<std::string> seen;
  for (const auto& r : recording.reports) {
    EXPECT_EQ(r.target, 'T');
    // insert reports false for a caption seen before, and only the opening one, at 0 %, may come
    // again.
    EXPECT_TRUE(seen.insert(r.caption).second || r.caption == recording.reports.front().caption) << r.caption;
  }
  EXPECT_TRUE(seen.count("Couleurs réduites 99 %") || seen.count("Couleurs réduites 98 %"));
}

// The window's progress goes where its target says, and the window's own
// worker threads keep drawing on the status bar while a dialog silences it.
TEST(UiProgress, TargetChoosesWhereTheWindowsProgressIsDrawn) {
  test::RecordingProgress recording;
  UiProgress().Progress(40);
  {
    ScopedUiProgressTarget silent(UiProgressTarget::Silent);
    UiProgress().Progress(41, ProgressPhase::Writing);
    TitleProgress(nullptr).Progress(43, ProgressPhase::Reducing);
    StatusBarProgress().Progress(44);
    {
      ScopedUiProgressTarget caption(UiProgressTarget::Caption);
      UiProgress().Progress(7);
    }
    // The inner scope has put Silent back on closing, so 45 is dropped like 41 and 43; 44 gets
    // through because StatusBarProgress does not follow the target.
    UiProgress().Progress(45);
  }
  SetUiProgressTarget(UiProgressTarget::Silent);  // as the dialog hooks do at open and close
  UiProgress().Progress(46);
  SetUiProgressTarget(UiProgressTarget::StatusBar);
  UiProgress().Progress(5);
  test::RecordingTitleStatus status;
  TitleProgress(nullptr).Progress(6, ProgressPhase::Reducing);
  EXPECT_EQ(status.status[0], "Couleurs réduites 6 %") << "the reduction names itself beside its bar";
  EXPECT_EQ(status.status[1], "unset");
  // The five are 40, 44, 7, 5 and 6, in that order. On the status bar the value is three times the
  // percentage, so 40 gives 120 and 44 gives 132; in the title it is written as text.
  ASSERT_EQ(recording.reports.size(), 5u);
  EXPECT_EQ(recording.reports[0].target, 'S');
  EXPECT_EQ(recording.reports[0].value, 120);
  EXPECT_EQ(recording.reports[1].target, 'S');
  EXPECT_EQ(recording.reports[1].value, 132) << "the worker threads' object ignores the dialog";
  EXPECT_EQ(recording.reports[2].target, 'T');
  EXPECT_EQ(recording.reports[2].caption, "7 %");
  EXPECT_EQ(recording.reports[3].target, 'S');
  EXPECT_EQ(recording.reports[3].value, 15);
  EXPECT_EQ(recording.reports[4].target, 'S');
  EXPECT_EQ(recording.reports[4].value, 18);
  EXPECT_EQ(CurrentUiProgressTarget(), UiProgressTarget::StatusBar);
}

}  // namespace
}  // namespace lentiva
