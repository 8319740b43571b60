// The Edit commands on a loaded pair with a scripted port: each edit is one
// undo step, Undo and Redo bring back the images and the view values, Cancel
// changes nothing, a failed operation restores the pair, and no Edit command
// reaches the frame's stub record.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QAction>
#include <QImage>
#include <QToolBar>

#include <cstring>

#include "core/bmp_file.h"
#include "core/decoration_settings.h"
#include "core/frames_borders.h"
#include "core/settings.h"
#include "shell/state/decoration_params.h"
#include "shell/edit/edit_commands.h"
#include "shell/edit/lenticular_result.h"
#include "shell/base/frame_settings.h"
#include "shell/edit/small_dialogs.h"
#include "shell/base/command_table.h"
#include "shell/base/undo_push.h"
#include "shell/state/edit_state.h"
#include "shell/state/window_alignment.h"
#include "tests/shell/fake_frame_services.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

using namespace platform;
using test::GradientDib;
using test::TestFrame;

// Two null pointers count as the same picture and a single null as different, so a slot that lost
// its image fails the comparison instead of crashing it.
bool SameImage(const PackedDib* a, const PackedDib* b) {
  if (!a || !b) return a == b;
  // The sizes are compared first because the byte count for memcmp is taken from `a` alone and
  // must hold for `b` too. Rows are measured at 24 bits per pixel, so both pictures must be
  // 24-bit.
  return GetDibWidth(a) == GetDibWidth(b) && GetDibHeight(a) == GetDibHeight(b) &&
         std::memcmp(GetDibBits(a), GetDibBits(b), size_t(GetDibRowBytes(GetDibWidth(a), 24)) * GetDibHeight(a)) == 0;
}

// Gives each test a window with a loaded pair and known settings. The state the commands work on
// is reached through global accessors and outlives a test, so SetUp has to put back what an
// earlier test may have changed.
struct EditTest : ::testing::Test {
  TestFrame tf;
  void SetUp() override {
    decorations() = DecorationSettings{};
    overlayState().overlayImage.reset();
    overlayState().lastStepWasOverlay = 0;
    cropState() = CropState{};
    LogFont& lf = logFontSetting();
    lf = LogFont{};
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    lf.lfHeight = 14;
    Load(80, 60);
    // These two commands get recorders in place of their handlers, so `sent` shows that an edit
    // asked for them without running them. Other ids do not reach `sent` this way.
    for (int id : {2118, 2003}) tf.window->bus().SetHandler(id, [this](int id, intptr_t) { sent.push_back(id); });
  }
  void TearDown() override { decorations() = DecorationSettings{}; }
  // Replaces the current images and view values but leaves undo and redo alone, so a test that
  // loads again midway clears both slots first. The offsets 4 and -2 and the zoom 50 are the
  // values that the undo checks expect back.
  void Load(int w, int h) {
    StereoPair& p = pairRecords().stereoPair;
    for (ImageSlot* s : {p.left, p.right}) {
      s->loaded = 1;
      // Both eyes name the same file, and the geotag test relies on this when it expects a single
      // write.
      s->path = test::TestRoot() + "eye.jpg";
    }
    frame().leftLoaded = frame().rightLoaded = 1;
    // The two eyes get different gradients, so a result stored in the wrong eye shows up in the
    // comparisons.
    p.left->image = GradientDib(w, h, 1);
    p.right->image = GradientDib(w, h, 2);
    currentAlignment().alignOffsetX = 4;
    currentAlignment().alignOffsetY = -2;
    view().viewScrollX = 3;
    shell().zoomPercent = 50;
  }
  StereoPair& pair() { return pairRecords().stereoPair; }
  void Send(int id) { tf.window->bus().Send(id); }
  std::vector<int> sent;
};

TEST_F(EditTest, EveryEditIsOneUndoStepThatUndoAndRedoRestore) {
  const int commands[] = {2122, 2123, 2219, 2220, 2252, 2253, 2257, 2258, 2124, 2167, 2225,
                          2218, 2129, 2131, 2086, 2023, 4237, 2066, 2128, 2104, 2205};
  for (int id : commands) {
    SCOPED_TRACE(id);
    // After the Redo of the previous pass the slots hold an undo step again. Left there, it would
    // be pushed into the history by the next edit, and the count of 0 expected below would become
    // 1.
    ClearImageSlot(*pair().left);
    ClearImageSlot(*pair().right);
    Load(80, 60);
    DecorationSettings& d = decorations();
    // The targets differ from the loaded 80 by 60, so the commands that read them have something
    // to change. An edit that left both pictures as they were would fail the check further down.
    d.formatCanvasWidth = 100, d.formatCanvasHeight = 70, d.formatBoxWidth = 60, d.formatBoxHeight = 50;
    d.resizeTargetWidth = 40, d.resizeTargetHeight = 30;
    d.nSharpen = 20;
    cropState() = CropState{5, 5, 30, 25, 20, 16};
    overlayState().overlayImage = GradientDib(10, 10, 9);
    DibPtr beforeLeft = DuplicateDib(pair().left->image.get());
    DibPtr beforeRight = DuplicateDib(pair().right->image.get());
    tf.ui->answers = {0};  // the dialog's OK
    Send(id);
    // An ASSERT leaves the whole test, not just this pass, so the commands after a failing one are
    // not tried.
    ASSERT_TRUE(pair().left->undoImage) << "no undo step";
    // The latest step lives in the slots themselves and the history counts only the older ones, so
    // a single edit leaves the count at 0.
    EXPECT_EQ(undoHistories().undoHistoryCount, 0);
    EXPECT_TRUE(SameImage(pair().left->undoImage.get(), beforeLeft.get()));
    ASSERT_TRUE(pair().left->image && pair().right->image);
    EXPECT_EQ(frame().imageModified, 1);
    DibPtr afterLeft = DuplicateDib(pair().left->image.get());
    DibPtr afterRight = DuplicateDib(pair().right->image.get());
    // One changed eye is enough, since a command may work on a single eye.
    EXPECT_FALSE(SameImage(afterLeft.get(), beforeLeft.get()) && SameImage(afterRight.get(), beforeRight.get()));
    // The view is changed between the edit and the Undo. Undo must go back to 4 and 50 from before
    // the edit, while Redo must return to 77 and 200, the values in force when Undo was sent.
    currentAlignment().alignOffsetX = 77;
    shell().zoomPercent = 200;
    Send(2031);
    EXPECT_TRUE(SameImage(pair().left->image.get(), beforeLeft.get()));
    EXPECT_TRUE(SameImage(pair().right->image.get(), beforeRight.get()));
    EXPECT_EQ(currentAlignment().alignOffsetX, 4);
    EXPECT_EQ(currentAlignment().alignOffsetY, -2);
    EXPECT_EQ(shell().zoomPercent, 50);
    // The view clamps its scroll for a picture this small; the slot keeps the value.
    EXPECT_EQ(pair().left->redoZoom, 200);
    EXPECT_EQ(pair().left->redoOffsetX, 77);
    // The only step has moved to the redo side, so there is nothing left to undo.
    EXPECT_FALSE(pair().left->undoImage);
    Send(2032);
    EXPECT_TRUE(SameImage(pair().left->image.get(), afterLeft.get()));
    EXPECT_TRUE(SameImage(pair().right->image.get(), afterRight.get()));
    EXPECT_EQ(currentAlignment().alignOffsetX, 77) << "redo brings back the values of the edited state";
    EXPECT_EQ(shell().zoomPercent, 200);
  }
}

TEST_F(EditTest, CancelChangesNothing) {
  for (int id : {2124, 2167, 2218, 2129, 2131, 2023, 4237}) {
    SCOPED_TRACE(id);
    DibPtr before = DuplicateDib(pair().left->image.get());
    // The scripted answer 1 stands for the dialog's Cancel, as 0 stands for OK.
    tf.ui->answers = {1};  // Annuler
    Send(id);
    EXPECT_FALSE(pair().left->undoImage);
    EXPECT_TRUE(SameImage(pair().left->image.get(), before.get()));
    EXPECT_EQ(currentAlignment().alignOffsetX, 4);
  }
  // Checked once after the loop, this covers all the commands above: cancelling must not raise a
  // message either.
  EXPECT_TRUE(tf.ui->shown.empty());
}

TEST_F(EditTest, AFailedOperationRestoresThePairAndTakesNoStep) {
  // One earlier step, so that the restore also brings the history back.
  tf.ui->answers = {0};
  Send(2252);
  ASSERT_TRUE(pair().left->undoImage);
  // Both the picture and its undo picture are copied, because an operation that fails after
  // pushing its step has to put back the two of them.
  DibPtr current = DuplicateDib(pair().left->image.get());
  DibPtr undo = DuplicateDib(pair().left->undoImage.get());
  // Each case arranges its own failure, a logo file that does not exist or a box of zero width,
  // and names the message the user must then see.
  struct Case { int id; std::function<void()> arrange; std::string message; } cases[] = {
      {2131, [] { decorations().LogoFile = test::TestRoot() + "missing_l.png"; }, LoadResString(2503)},
      {4237, [] { decorations().formatBoxWidth = 0, decorations().formatCanvasWidth = 50; }, LoadResString(2506)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    c.arrange();
    tf.ui->shown.clear();
    tf.ui->answers = {0};
    // The first edit has already set this flag. It is cleared so that a failed operation that
    // marks the pair as modified is noticed.
    frame().imageModified = 0;
    Send(c.id);
    EXPECT_TRUE(SameImage(pair().left->image.get(), current.get()));
    EXPECT_TRUE(SameImage(pair().left->undoImage.get(), undo.get()));
    // Had the failed command kept its step, the earlier one would have moved into the history and
    // the count would be 1.
    EXPECT_EQ(undoHistories().undoHistoryCount, 0);
    EXPECT_EQ(frame().imageModified, 0);
    ASSERT_EQ(tf.ui->shown.size(), 1u);
    EXPECT_EQ(tf.ui->shown[0], c.message);
  }
  // The second case does not touch the logo, so the name set by the first must still be there at
  // the end.
  EXPECT_EQ(decorations().LogoFile, test::TestRoot() + "missing_l.png") << "the named logo is never emptied";
}

TEST_F(EditTest, TextBandDepthSignsFollowTheSwap) {
  DecorationSettings& d = decorations();
  d.TextPositionDepth = 5;
  // Without band or shadow, the white of the letter is the only thing that the search for ink
  // should meet.
  d.text.UseTextZone = 0;
  d.text.UseShadow = 0;
  d.text.TextColor = 0xFFFFFF;
  d.InputText = "I";
  d.TextPosition = TopLeft;
  // The offset is larger than the depth of 5, which leaves room for the eye whose text moves to
  // the left.
  d.TextPositionXoffset = 20;
  // Walks column by column, so the first hit is the leftmost inked column. Only pure white counts,
  // which skips the softer pixels at a letter's edge, and -1 means that no text was found.
  auto inkLeft = [](const PackedDib* dib) {
    for (int x = 0; x < GetDibWidth(dib); ++x)
      for (int y = 0; y < GetDibHeight(dib); ++y)
        if (DibRow(dib, y)[3 * x] == 255 && DibRow(dib, y)[3 * x + 1] == 255 && DibRow(dib, y)[3 * x + 2] == 255)
          return x;
    return -1;
  };
  for (int swapped : {0, 1}) {
    // New images replace the gradients, so that no bright gradient pixel can be taken for text.
    pair().left->image = CreateDib(80, 60, 24);
    pair().right->image = CreateDib(80, 60, 24);
    currentAlignment().alignOffsetX = currentAlignment().alignOffsetY = 0;
    shell().eyesSwapped = swapped;
    tf.ui->answers = {0};
    Send(2129);
    const int l = inkLeft(pair().left->image.get()), r = inkLeft(pair().right->image.get());
    // Without this check a missing text could pass: -1 on the left and 9 on the right also differ
    // by 10.
    ASSERT_GE(l, 0);
    // The left half gets -depth (the text moves right), the right half +depth.
    EXPECT_EQ(r - l, swapped ? 10 : -10);
  }
}

TEST_F(EditTest, CropOnAnEmptyRectangleDoesNothing) {
  // The rectangle runs from x 10 to x 10, so it has a height but no width. The crop must then
  // return before it takes an undo step.
  cropState() = CropState{10, 10, 10, 30};
  Send(2066);
  EXPECT_FALSE(pair().left->undoImage);
  cropState() = CropState{0, 0, 20, 10};
  Send(2066);
  ASSERT_TRUE(pair().left->undoImage);
  EXPECT_EQ(GetDibWidth(pair().left->image.get()), 20);
  EXPECT_EQ(GetDibHeight(pair().right->image.get()), 10);
  // The pair was loaded with an offset of 4, and the crop leaves it at 0.
  EXPECT_EQ(currentAlignment().alignOffsetX, 0);
}

TEST_F(EditTest, PhoneCropIsPortraitAndSaved) {
  cropState() = CropState{0, 0, 40, 50};
  Send(2104);
  // The selection of 40 by 50 comes out as 88 by 220, so both its size and its proportions change,
  // from 0.8 to 0.4 in width over height.
  EXPECT_EQ(GetDibWidth(pair().left->image.get()), 88);
  EXPECT_EQ(GetDibHeight(pair().left->image.get()), 220);
  EXPECT_EQ(sent.back(), 2118);
}

TEST_F(EditTest, RightOnlyTurnPadsThePair) {
  Send(2219);
  // Turning the right eye makes it 60 by 80 while the left stays 80 by 60. Both are padded to the
  // larger width and the larger height, hence 80 by 80 for the two of them.
  EXPECT_EQ(GetDibWidth(pair().left->image.get()), 80);
  EXPECT_EQ(GetDibHeight(pair().left->image.get()), 80);
  EXPECT_EQ(GetDibWidth(pair().right->image.get()), 80);
  EXPECT_EQ(GetDibHeight(pair().right->image.get()), 80);
}

TEST_F(EditTest, OverlayMovesCostNoUndoLevel) {
  overlayState().overlayImage = GradientDib(16, 12, 3);
  frame().alignStep = 2;
  Send(2205);
  const int x0 = pair().left->undoOffsetX;  // the offset the overlay was composed at
  DibPtr firstUndo = DuplicateDib(pair().left->undoImage.get());
  // With a step of 2, four moves one way and one back add up to 4 * 2 - 2 = 6.
  for (int id : {2208, 2208, 2208, 2208, 2209}) Send(id);
  EXPECT_EQ(pair().left->undoOffsetX, x0 + 6);
  // The overlay's position is followed in the left slot's undo offset, so the moves leave the
  // alignment of the composed pair at 0.
  EXPECT_EQ(currentAlignment().alignOffsetX, 0);
  EXPECT_EQ(undoHistories().undoHistoryCount, 0);
  // The undo picture is still the one from before the overlay, so a single Undo takes the overlay
  // off however often it was moved.
  EXPECT_TRUE(SameImage(pair().left->undoImage.get(), firstUndo.get()));
  EXPECT_FALSE(pair().left->redoImage);
  // After another kind of edit the moves stop: they would undo that edit.
  Send(2252);
  DibPtr flipped = DuplicateDib(pair().left->image.get());
  Send(2208);
  EXPECT_TRUE(SameImage(pair().left->image.get(), flipped.get()));
}

TEST_F(EditTest, UndoHistoryRunsBackThroughSeveralSteps) {
  std::vector<DibPtr> states;
  states.push_back(DuplicateDib(pair().left->image.get()));
  for (int id : {2252, 2257, 2122}) {
    Send(id);
    states.push_back(DuplicateDib(pair().left->image.get()));
  }
  // Three edits make two history entries, because the newest step stays in the slots.
  EXPECT_EQ(undoHistories().undoHistoryCount, 2);
  // states[k] is the picture after k edits. The first Undo therefore leads from states[3] to
  // states[2], and the last one to the loaded picture.
  for (int k = 2; k >= 0; --k) {
    Send(2031);
    EXPECT_TRUE(SameImage(pair().left->image.get(), states[size_t(k)].get())) << k;
  }
  Send(2031);  // nothing left to undo
  EXPECT_TRUE(SameImage(pair().left->image.get(), states[0].get()));
  for (int k = 1; k <= 3; ++k) {
    Send(2032);
    EXPECT_TRUE(SameImage(pair().left->image.get(), states[size_t(k)].get())) << k;
  }
  // Clearing the undo steps asks first: No must keep them, and Yes drops both the step in the
  // slots and the older ones in the history.
  tf.ui->answers = {IDNO};
  Send(2038);
  EXPECT_TRUE(pair().left->undoImage);
  tf.ui->answers = {IDYES};
  Send(2038);
  EXPECT_FALSE(pair().left->undoImage);
  EXPECT_EQ(undoHistories().undoHistoryCount, 0);
}

TEST_F(EditTest, BorderToggleSetsTheMarginAndWritesTheSetting) {
  shell().border.ShowBorder = 0;
  // This is the margin that must come back once the borders are hidden again.
  frame().nWaku = 5;
  tf.window->SetToolbarSet(kStereoSet);
  // Finds the button by the command id kept in its action. A missing button is reported as a
  // failure of its own, since the plain false would look like an unchecked button.
  auto borderButtonChecked = [&] {
    for (QAction* a : tf.window->toolbar()->actions())
      if (a->data().toInt() == 2034) return a->isChecked();
    ADD_FAILURE() << "no border button";
    return false;
  };
  Send(2034);
  EXPECT_EQ(shell().border.ShowBorder, 1);
  EXPECT_TRUE(borderButtonChecked());
  // While the borders show, the margin is the sum of the three displayed widths and no longer the
  // 5 set above.
  EXPECT_EQ(frame().paneMargin, shell().border.BorderOuterDisplay + shell().border.BorderMiddleDisplay + shell().border.BorderInnerDisplay);
  std::string stored;
  ReadSettingString("border", stored);
  // The setting is a tab-separated text whose first field is the on/off flag; only that field is
  // checked here.
  EXPECT_EQ(stored.substr(0, 2), "1\t");
  Send(2034);
  EXPECT_EQ(frame().paneMargin, 5);
  EXPECT_FALSE(borderButtonChecked());
  // Showing the borders changes no picture: no undo step, so Undo stays greyed.
  EXPECT_FALSE(pair().left->undoImage);
  EXPECT_FALSE(pair().right->undoImage);
  EXPECT_EQ(undoHistories().undoHistoryCount, 0);
  shell().border.ShowBorder = 0;
}

TEST(Geotag, OnlyTwoDecimalsInRange) {
  // The limits themselves are accepted, 90 for the latitude and 180 for the longitude, on either
  // side of zero. Exponents and a third number are refused, while spaces around the numbers are
  // allowed.
  struct Case { const char* text; bool found; } cases[] = {
      {"Paris (48.8566,2.3522)", true}, {"(-90,180)", true},      {"(91,0)", false},
      {"(0,-181)", false},              {"(a,b)", false},         {"(1,2,3)", false},
      {"no position", false},           {"(1e3,2)", false},       {"( 12.5 , -7 )", true}};
  for (const auto& c : cases) EXPECT_EQ(ParseClipboardGeotag(c.text).has_value(), c.found) << c.text;
  // The numbers come back as the text that was found, not converted, and the words around the
  // parentheses are ignored.
  auto g = ParseClipboardGeotag("x (48.8566,2.3522) y");
  EXPECT_EQ(g->first, "48.8566");
  EXPECT_EQ(g->second, "2.3522");
}

TEST_F(EditTest, PasteOfAGeotagWritesOnlyAfterYes) {
  std::vector<std::string> written;
  test::FakeFrameServices services;
  // A host built by hand replaces the clipboard and the GPS writer, so the paste neither reads the
  // real clipboard nor alters a file.
  EditHost host{services};
  host.ui = tf.ui;
  host.clipboardText = [] { return std::string("(45.5,6.25)"); };
  host.writeGps = [&](const std::string& path, const std::string& lat, const std::string& lon) {
    written.push_back(path + " " + lat + " " + lon);
    return true;
  };
  EditCommands edit(host);
  // Cancel must count as a refusal just like No.
  for (int answer : {IDNO, IDCANCEL}) {
    tf.ui->answers = {answer};
    edit.Run(2056);
  }
  EXPECT_TRUE(written.empty());
  tf.ui->answers = {IDYES};
  edit.Run(2056);
  ASSERT_EQ(written.size(), 1u);  // the right eye shares the left file
  EXPECT_EQ(written[0], pair().left->path + " 45.5 6.25");
}

TEST_F(EditTest, PasteSplitsASideBySideImage) {
  test::FakeFrameServices services;
  EditHost host{services};
  host.ui = tf.ui;
  host.clipboardImage = [] { return GradientDib(60, 20, 4); };
  host.clipboardText = [] { return std::string(); };
  EditCommands edit(host);
  // With layout 0 the 60 pixel wide picture is cut into two halves of 30. With layout 9, further
  // down, it stays whole in the left slot and the right image is dropped.
  frame().startLayout = 0;
  edit.Run(2056);
  ASSERT_TRUE(pairRecords().BothLoaded());
  EXPECT_EQ(GetDibWidth(pair().left->image.get()), 30);
  frame().startLayout = 9;
  edit.Run(2056);
  EXPECT_EQ(frame().singleImageMode, 1);
  EXPECT_EQ(GetDibWidth(pair().left->image.get()), 60);
  EXPECT_FALSE(pair().right->image);
  // The fixture does not reset this flag, so it is put back by hand for the tests that follow.
  frame().singleImageMode = 0;
}

// A pair captured by the map window (autoAlignMode 20) is aligned as it is
// pasted; every pasted pair is then shown by the fit or zoom command that
// shows an opened pair.
TEST_F(EditTest, APasteFromTheMapIsAlignedAndEveryPasteIsShownAsAnOpenedPair) {
  QImage picture(120, 40, QImage::Format_RGB888);
  picture.fill(QColor(90, 120, 150));
  QGuiApplication::clipboard()->setImage(picture);
  std::vector<int> aligned;
  // A recorder stands in for the alignment command, so the test counts how often it is asked for
  // without aligning anything.
  tf.window->bus().SetHandler(2090, [&aligned](int id, intptr_t) { aligned.push_back(id); });
  frame().startLayout = 0;
  // Mode 20 must ask for one alignment and mode 1 for none. The show command is 2002 when nFitSize
  // is set, whatever viewFitMode says; otherwise viewFitMode 0, 2 and 3 lead to 2003, 2174 and
  // 2186.
  struct Case {
    int autoAlignMode, nFitSize, viewFitMode;
    size_t alignments;
    int shown;
  } cases[] = {
      {20, 0, 0, 1, 2003}, {1, 0, 0, 0, 2003}, {1, 1, 2, 0, 2002},
      {1, 0, 2, 0, 2174},  {20, 0, 3, 1, 2186},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.autoAlignMode << " " << c.nFitSize << " " << c.viewFitMode);
    ClearImageSlot(*pair().left);
    ClearImageSlot(*pair().right);
    Load(80, 60);
    shell().autoAlignMode = c.autoAlignMode;
    frame().nFitSize = c.nFitSize;
    frame().viewFitMode = c.viewFitMode;
    aligned.clear(), sent.clear(), tf.display.clear();
    Send(2056);
    // Posted commands run only when the queue is drained, so the lists must not be read before
    // this.
    tf.window->bus().DrainPosted();
    ASSERT_TRUE(pair().left->image && pair().right->image);
    EXPECT_EQ(GetDibWidth(pair().left->image.get()), 60);
    EXPECT_EQ(aligned.size(), c.alignments);
    // Mode 20 lasts for one paste and falls back to 1, so the next picture is not aligned by
    // mistake.
    EXPECT_EQ(shell().autoAlignMode, 1);
    // Show commands may land in the fixture's recorder or in the frame's display list. Joining the
    // two proves that exactly one was sent, and the right one.
    std::vector<int> shown = sent;
    shown.insert(shown.end(), tf.display.begin(), tf.display.end());
    EXPECT_EQ(shown, std::vector<int>{c.shown});
  }
  frame().nFitSize = 0, frame().viewFitMode = 0;
  QGuiApplication::clipboard()->clear();
}

TEST(SmallDialogRules, ComsetFreeTrimIntervalHolo) {
  FrameState f;
  f.startFormat = 6;
  f.fullScreenKind = 2;
  f.quitOnEsc = 0;
  ComsetChoice c = ComsetOpen(f);
  EXPECT_EQ(c.format, 5);
  EXPECT_TRUE(c.quit);
  ComsetOk(c, f);
  EXPECT_EQ(ReadSettingInt("comset"), 5);
  // The tens carry the quit choice and the units the full-screen kind: quit with kind 2 is stored
  // as 12.
  EXPECT_EQ(ReadSettingInt("comsetful"), 10 + 2);
  f.fullScreenKind = 0;
  f.startFormat = 6;
  EXPECT_FALSE(ComsetOpen(f).quit);

  int preset = 0;
  // The preset fills in the aspect 4 to 5, which is then stored after the keep flag as
  // tab-separated fields.
  FreeTrimPreset(3394, f, preset);
  f.nCrdStyle = 1031;
  FreeTrimOk(f.aspectKeep == 1, f.aspectX, f.aspectY, preset, f);
  std::string aspect;
  ReadSettingString("nAspect", aspect);
  EXPECT_EQ(aspect, "1\t4\t5\t");
  EXPECT_EQ(f.nCrdStyle, 1041);
  EXPECT_EQ(shell().dialogResult, 1);
  // A side of 0 gives no usable ratio, so both sides are stored as 4 and the 7 is not kept.
  FreeTrimOk(true, 0, 7, 0, f);
  ReadSettingString("nAspect", aspect);
  EXPECT_EQ(aspect, "1\t4\t4\t");
  shell().dialogResult = 0;

  // Values out of range, here 0 and 601, open as the default 10, while 25 is kept.
  EXPECT_EQ(OpenedInterval(0), 10);
  EXPECT_EQ(OpenedInterval(601), 10);
  EXPECT_EQ(OpenedInterval(25), 25);
  EXPECT_EQ(OpenedHoloAngle(101), 20);
  EXPECT_EQ(HoloSetting(0, 35), 1350);
}

}  // namespace
}  // namespace lentiva

namespace lentiva {
namespace {

TEST_F(EditTest, LenticularResultOpensAsOneImageAndIsTakenOver) {
  lenticularImage() = GradientDib(30, 15, 3);
  const PackedDib* made = lenticularImage().get();
  // The pixels are copied out beforehand because the command takes the picture over, after which
  // `made` must no longer be relied on.
  const std::vector<uint8_t> bytes(GetDibBits(made), GetDibBits(made) + GetDibRowBytes(30, 24) * 15);
  Send(2091);
  // The result is moved into the pair, not shared with it, which is why a second command finds
  // nothing to show.
  EXPECT_FALSE(lenticularImage());
  ASSERT_TRUE(pair().left->image);
  EXPECT_EQ(GetDibWidth(pair().left->image.get()), 30);
  EXPECT_EQ(std::memcmp(GetDibBits(pair().left->image.get()), bytes.data(), bytes.size()), 0);
  EXPECT_EQ(pair().left->title, "Image Lenticulaire");
  EXPECT_EQ(frame().singleImageMode, 1);
  // Nothing to show: nothing changes.
  Send(2091);
  EXPECT_EQ(pair().left->title, "Image Lenticulaire");
}

}  // namespace
}  // namespace lentiva
