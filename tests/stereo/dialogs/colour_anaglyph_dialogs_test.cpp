/*
 * Drives the dialogs for colours, anaglyph kinds and tones, the optimized matrix and ghost
 * reduction, and checks what they write back. The fixture plays the part of the window: it lends
 * its own settings, eyes and result, and records the messages and silence calls that come back.
 * Tests press controls by number and then compare the fixture's fields. The object behind
 * colourAdjustment() outlives a dialog, so it is cleared before and after a test; settings stored
 * as strings are not cleared here.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "core/settings.h"
#include "stereo/anaglyph_settings.h"
#include "stereo/colour_adjustment.h"
#include "stereo/dialogs/anaglyph_dialogs.h"
#include "stereo/dialogs/colour_dialog.h"
#include "stereo/easy_adjustment.h"
#include "tests/stereo/test_eyes.h"

namespace lentiva {
namespace {

// Keeps the event loop turning while time passes, because a plain sleep would keep Qt timers from
// firing. A pass may take up to 10 ms or run a slow handler, so the wait can last somewhat longer
// than asked.
void Wait(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The dialogs write into these members, so what they changed can still be checked after they are
// destroyed.
class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    left_ = test::NoiseEye(120, 90, 1);
    right_ = test::NoiseEye(120, 90, 2);
    colourAdjustment() = {};
  }
  void TearDown() override { colourAdjustment() = {}; }
  // Message 2216 also sets colorPreviewApplied, as an applied preview would. The dialog's reject()
  // depends on that flag: with it set, 2031 is sent to undo the preview; with it cleared, nothing
  // is sent.
  std::function<void(int, intptr_t)> Recorder() {
    return [this](int id, intptr_t l) {
      sent_.push_back({id, int(l)});
      if (id == 2216) colourAdjustment().colorPreviewApplied = 1;
    };
  }
  // The dialogs on the fixture's settings, eyes and result, as the window gives its own.
  AnaglyphSettingsRefs Refs() {
    return {settings_.grayKind, settings_.colorKind, settings_.leftTone, settings_.rightTone,
            settings_.optimizedMatrix};
  }
  DialogPreviewContext Context() {
    DialogPreviewContext c;
    c.previewLeft = left_.get();
    c.previewRight = right_.get();
    c.dialogResult = &result_;
    c.silenceProgress = [this](bool silent) { silenced_.push_back(silent); };
    return c;
  }
  AnaglyphParams settings_;
  // Read as well as written: a test sets it before opening to choose the starting kind, and the
  // dialog leaves its outcome in it.
  int result_ = 0;
  DibPtr left_, right_;
  // The order matters here: true when progress is silenced, false when it may show again.
  std::vector<bool> silenced_;
  std::vector<std::pair<int, int>> sent_;
};

TEST_F(DialogsTest, LiveColoursFollowAThumbOnce300MsAfterItStops) {
  colourAdjustment().colorDialogVariant = 1;
  ColourAdjustmentDialog d(nullptr, Recorder(), Context());
  EXPECT_EQ(d.objectName(), "COLORS");
  // Two thumb moves in quick succession must end in a single message. Nothing is sent while they
  // arrive, and the 450 ms wait leaves a margin over the 300 ms delay.
  d.ScrollSlider(3, SliderScrollCode::Thumb, 200);
  d.ScrollSlider(3, SliderScrollCode::Thumb, 230);
  EXPECT_TRUE(sent_.empty());
  Wait(450);
  EXPECT_EQ(sent_, (std::vector<std::pair<int, int>>{{2216, 1}}));
  EXPECT_EQ(silenced_, (std::vector<bool>{true, false, true})) << "the window's work shows its progress";
  // The position is not stored raw: the last thumb position, 230, arrives in the right eye's
  // second value as 50.
  EXPECT_EQ(colourAdjustment().colorAdjustRight[1], 50);
  d.ScrollSlider(0, SliderScrollCode::LineDown);  // not a drag: at once
  EXPECT_EQ(sent_.size(), 2u);
  d.reject();
  EXPECT_EQ(sent_.back(), (std::pair<int, int>{2031, 0}));
  // The undo message must go out once, although closing a dialog can pass through more than one
  // handler.
  EXPECT_EQ(std::count(sent_.begin(), sent_.end(), std::pair<int, int>{2031, 0}), 1);
}

TEST_F(DialogsTest, ColourSlidersKeepTheirRangesAndOnlyTheChangedEyeRelabels) {
  ColourAdjustmentDialog d(nullptr, Recorder(), Context());
  d.ScrollSlider(0, SliderScrollCode::Top);
  EXPECT_EQ(d.Position(0), 1) << "a gamma of 0 would divide";
  // The label shows the position divided by 100, so position 1 reads 0.01.
  EXPECT_EQ(d.sliderLabel(0)->text().toStdString(), "0.01");
  const QString rightBefore = d.eyeLabel(true)->text();
  const QString leftBefore = d.eyeLabel(false)->text();
  d.ScrollSlider(0, SliderScrollCode::Thumb, 300);
  EXPECT_NE(d.eyeLabel(false)->text(), leftBefore);
  EXPECT_EQ(d.eyeLabel(true)->text(), rightBefore);
  d.ScrollSlider(4, SliderScrollCode::Bottom);
  d.Press(3435);  // to the live layout, values kept
  EXPECT_EQ(result_, 2);
  EXPECT_EQ(colourAdjustment().colorDialogVariant, 1);
  EXPECT_EQ(colourAdjustment().colorAdjustLeft[0], 300);
  EXPECT_EQ(colourAdjustment().colorAdjustLeft[2], 255);
  // The three scrolls and the press sent one message between them, unlike the live layout, where a
  // line step is sent at once. The value is 2 here and 1 there.
  EXPECT_EQ(sent_, (std::vector<std::pair<int, int>>{{2216, 2}}));
  ColourAdjustmentDialog plain(nullptr, Recorder(), Context());
  // The recorder set this flag when 2216 arrived above. It has to be cleared, or reject() would
  // find a preview to undo.
  colourAdjustment().colorPreviewApplied = 0;
  sent_.clear();
  plain.reject();
  EXPECT_TRUE(sent_.empty()) << "nothing applied, nothing undone";
}

TEST_F(DialogsTest, AnaglyphKindsMapBothWays) {
  // With colour false the kind comes from gray, otherwise from col. Gray 3 takes kind 5, which
  // leaves a gap in the colour kinds: col 0 and 1 become 3 and 4, but col 2 becomes 6 and col 6
  // becomes 10.
  struct Case {
    bool colour;
    int gray, col, kind;
  } opening[] = {{false, 3, 0, 5}, {false, 1, 0, 1}, {true, 0, 0, 3}, {true, 0, 1, 4},
                 {true, 0, 2, 6},  {true, 0, 4, 8},  {true, 0, 5, 9}, {true, 0, 6, 10}};
  for (const Case& c : opening) EXPECT_EQ(InitialAnaglyphKind(c.colour, c.gray, c.col), c.kind) << c.kind;
  struct Store {
    int kind, result, gray, col;
  } stores[] = {{0, 1, 0, -1}, {5, 1, 3, -1}, {4, 2, -1, 1}, {8, 2, -1, 4}, {9, 2, -1, 5}, {10, 2, -1, 6}};
  for (const Store& s : stores) {
    // Both start at -1 so that the one not concerned can be seen to stay untouched. The return
    // value tells which was written: 1 for gray, 2 for colour.
    int gray = -1, col = -1;
    EXPECT_EQ(StoreAnaglyphKind(s.kind, gray, col), s.result) << s.kind;
    EXPECT_EQ(gray, s.gray) << s.kind;
    EXPECT_EQ(col, s.col) << s.kind;
  }
  std::string stored;
  ReadSettingString("nAnactype", stored);
  // The setting keeps the colour number of the last case, 6, and not its kind, 10.
  EXPECT_EQ(stored, "6");
  AnaglyphTones tones;
  StoreAnaglyphTones(tones, 100, 300, 0, -250);
  EXPECT_EQ(tones.nContr, 100);
  // Out-of-range input is held to the nearest limit: -250 becomes -100 here, and 0 becomes 1
  // below.
  EXPECT_EQ(tones.nContb, -100);
  EXPECT_EQ(tones.nGmmab, 1);
}

TEST_F(DialogsTest, AnaglyphSettingsOnAGhostReducedKindKeepIt) {
  // Colour kind 5 opens as kind 9, which has no button checked among 1510 to 1518. Confirming must
  // therefore keep the stored 5 instead of taking a kind from the buttons.
  settings_.colorKind = 5;
  result_ = 10;
  AnaglyphTones tones;
  {
    AnaglyphSettingsDialog d(nullptr, tones, Refs(), Context());
    EXPECT_EQ(d.kind(), 9);
    for (int k = 0; k < 9; ++k) EXPECT_FALSE(d.findChild<QRadioButton*>(QString::number(1510 + k))->isChecked());
    d.SetShow(2);
    d.SetGamma(false, 150);
    d.Confirm();
  }
  EXPECT_EQ(result_, 2);
  EXPECT_EQ(settings_.colorKind, 5);
  EXPECT_EQ(tones.nGmmar, 150);
  EXPECT_EQ(settings_.leftTone, BuildToneTables(tones).left) << "OK rebuilds the tone tables";
  // Gamma 150 has to move the middle level. The comparison above alone would also hold if the
  // tables ignored the gamma.
  EXPECT_NE(settings_.leftTone[128], 128);
  // The dialog is already destroyed here, so the silence it asked for on opening has been lifted
  // again.
  EXPECT_EQ(silenced_, (std::vector<bool>{true, false}));
  result_ = 0;
  settings_.grayKind = 3;
  AnaglyphSettingsDialog again(nullptr, tones, Refs(), Context());
  // The choice made in the first dialog is kept outside the fixture and is still there for the
  // second one.
  EXPECT_EQ(anaglyphSettingsShow(), 2);
  EXPECT_TRUE(again.findChild<QRadioButton*>("1515")->isChecked());
  EXPECT_TRUE(again.preview());
}

TEST_F(DialogsTest, OptimizedMatrixRestoresTheStoredValuesOnly) {
  // The 7 marks entries that were not restored. Six numbers are stored, so indices 0 to 5 are
  // replaced and index 6 keeps its 7.
  settings_.optimizedMatrix.fill(7);
  WriteSettingString("nOptang1", "1\t2\t3\t4\t5\t6\t");
  OptimizedAnaglyphDialog d(nullptr, settings_.optimizedMatrix);
  d.Press(3261);
  EXPECT_EQ(settings_.optimizedMatrix[5], 6);
  EXPECT_EQ(settings_.optimizedMatrix[6], 7);
  EXPECT_EQ(d.edit(0)->value(), 1);
  d.edit(17)->setValue(-40);
  d.Press(3260);
  d.Press(2);
  EXPECT_EQ(settings_.optimizedMatrix[17], -40) << "a saved matrix stays in use";
}

TEST_F(DialogsTest, AntiGhostHandlesAndEditsStayInRange) {
  settings_.antiGhost = {128, 128, 128, 128, 2};
  int recomposed = 0;
  auto* d = new AntiGhostDialog(nullptr, settings_.antiGhost, antiGhostTables(), [&] { ++recomposed; });
  d->DragHandle(0, 300);
  EXPECT_EQ(settings_.antiGhost[0], 255);
  // The edits show the level relative to 128: 255 reads 127, and an entered 50 is stored as 178.
  // Dragging changes the level without recomposing, while an edit recomposes once.
  EXPECT_EQ(d->edit(3335)->value(), 127);
  EXPECT_EQ(recomposed, 0);
  d->SetEdit(3338, 50);
  EXPECT_EQ(settings_.antiGhost[3], 178);
  EXPECT_EQ(recomposed, 1);
  d->Press(3334);
  EXPECT_EQ(settings_.antiGhost, (std::array<int32_t, 5>{128, 128, 128, 128, 2}));
  d->Press(3360);
  // Overwritten between saving with 3360 and loading with 3361, so the expected values can come
  // only from the stored string.
  settings_.antiGhost = {1, 2, 3, 4, 0};
  d->Press(3361);
  EXPECT_EQ(settings_.antiGhost, (std::array<int32_t, 5>{128, 128, 128, 128, 2}));
  // A stored method beyond the three is held to them, as its radio button shows.
  WriteSettingString("Analux", "300\t-5\t128\t128\t7\t");
  d->Press(3361);
  EXPECT_EQ(settings_.antiGhost, (std::array<int32_t, 5>{255, 0, 128, 128, 2}));
  EXPECT_TRUE(d->findChild<QRadioButton*>("3352")->isChecked());
  delete d;
}

// The four strips are painted where the layout leaves room for them: below
// the method buttons, above the Lab edits, then above the RGB edits, never
// over a label, a spin box or a button.
TEST_F(DialogsTest, AntiGhostStripsLieBetweenTheDialogsControls) {
  auto* d = new AntiGhostDialog(nullptr, settings_.antiGhost, antiGhostTables(), [] {});
  // Layout gives the children their final geometry when the dialog is shown, and isVisible() is
  // false before that, which would make the loop below skip them.
  d->show();
  QApplication::processEvents();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const QRect strip = d->stripRect(i);
    EXPECT_GE(strip.width(), 256 + 4) << "one column per level";
    EXPECT_TRUE(d->rect().contains(strip));
    if (i > 0) {
      EXPECT_GE(strip.top(), d->stripRect(i - 1).bottom()) << "stacked in order";
    }
    for (QWidget* child : d->findChildren<QWidget*>()) {
      // Nested widgets are passed over because their geometry is relative to another parent. A
      // child that encloses the whole strip is a container around it, not a control in its way.
      if (!child->isVisible() || child->parentWidget() != d || child->geometry().contains(strip)) continue;
      EXPECT_FALSE(strip.intersects(child->geometry()))
          << child->metaObject()->className() << " " << child->objectName().toStdString();
    }
  }
  // The Lab edits lie between the first and second pair of strips, the RGB ones below them.
  EXPECT_GT(d->edit(3335)->geometry().top(), d->stripRect(1).bottom());
  EXPECT_LT(d->edit(3335)->geometry().bottom(), d->stripRect(2).top());
  EXPECT_GT(d->edit(3337)->geometry().top(), d->stripRect(3).bottom());
  delete d;
}

}  // namespace
}  // namespace lentiva
