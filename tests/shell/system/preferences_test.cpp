// The preferences sheet's pages as OK applies them, a page that refuses OK,
// and the page-flip setup's choices.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <functional>

#include "core/settings.h"
#include "platform/settings_store.h"
#include "shell/base/frame_state.h"
#include "shell/state/shell_state.h"
#include "shell/system/page_flip_setup.h"
#include "shell/system/preferences_pages.h"
#include "shell/system/preferences_sheet.h"
#include "tests/shell/scripted_ui.h"

namespace lentiva {
namespace {

std::string Stored(const char* name) {
  std::string v;
  ReadSettingString(name, v);
  return v;
}

TEST(PreferencesSheet, GeneralPageClampsTheUndoDepthAndKeepsASlideInterval) {
  platform::StoreDeleteAll();
  frame() = FrameState{};
  struct Case {
    const char* typed;
    int nUndoBC;
  } cases[] = {{"0", 0}, {"150", 98}, {"-3", 0}, {"12", 11}};
  for (const Case& c : cases) {
    frame().nUndoBC = 50;
    GeneralPageValues v = ReadGeneralPage();
    v.undoDepth = c.typed;
    ApplyGeneralPage(v, 0, 0);
    EXPECT_EQ(frame().nUndoBC, c.nUndoBC) << c.typed;
    EXPECT_EQ(Stored("nUndoBC"), std::to_string(c.nUndoBC)) << c.typed;
  }
  // Lowering the depth below the history's length empties the history.
  frame().nUndoBC = 50;
  GeneralPageValues v = ReadGeneralPage();
  v.undoDepth = "5";
  EXPECT_TRUE(ApplyGeneralPage(v, 7, 0));
  v.undoDepth = "5";
  EXPECT_FALSE(ApplyGeneralPage(v, 7, 0));  // unchanged depth
  // An interval of 0 is stored as typed but never steps without a pause.
  v.slideTime = "0";
  ApplyGeneralPage(v, 0, 0);
  EXPECT_EQ(Stored("SlideTime"), "0");
  EXPECT_EQ(frame().SlideTime, 30);
  v.largePhone = true;
  ApplyGeneralPage(v, 0, 0);
  EXPECT_EQ(Stored("Docomo"), "1");
  EXPECT_EQ(frame().phoneImageHeight, 320);
  // The lists' sound player is kept whole; empty (the default) plays no sound.
  EXPECT_EQ(v.soundPlayer, "");
  v.soundPlayer = "/opt/my players/" + std::string(300, 'p');
  ApplyGeneralPage(v, 0, 0);
  EXPECT_EQ(Stored("SlideSoundPlayer"), v.soundPlayer);
  EXPECT_EQ(frame().SlideSoundPlayer, v.soundPlayer);
  platform::StoreDeleteAll();
}

TEST(PreferencesSheet, AlignmentPagePacksBarrelSharpnessAndDeviation) {
  platform::StoreDeleteAll();
  frame() = FrameState{};
  struct Case {
    const char* barrel;
    bool on;
    int nBarrel;
  } cases[] = {{"-2.5", true, 14975}, {"95", false, 5900}, {"95", true, 15900}, {"-120", false, 4100}, {"0", false, 5000}};
  for (const Case& c : cases) {
    AlignPageValues v = ReadAlignPage();
    v.barrelText = c.barrel;
    v.barrel = c.on;
    ApplyAlignPage(v);
    EXPECT_EQ(shell().aligner.nBarrel, c.nBarrel) << c.barrel;
    EXPECT_EQ(Stored("nBarrel"), std::to_string(c.nBarrel));
    EXPECT_EQ(ReadAlignPage().barrel, c.on);
  }
  EXPECT_EQ(BarrelText(14975), "-2.5");
  EXPECT_EQ(BarrelText(5900), "90.0");

  AlignPageValues v = ReadAlignPage();
  v.sharpen = true;
  v.sharpness = "70";
  v.windowChoice = 3;
  v.deviation = "62.5";  // more than 50 % of the width
  v.alignStep = "0";
  ApplyAlignPage(v);
  EXPECT_EQ(frame().nSharpness, 164);
  EXPECT_EQ(Stored("nDeviation"), "5003");
  EXPECT_EQ(Stored("nAdjustv"), "1");
  // No matcher in the folder: the built-in code.
  EXPECT_EQ(shell().aligner.featureMatcherKind, 0);
  EXPECT_EQ(shell().aligner.Autopano, LoadResString(2650));
  platform::StoreDeleteAll();
}

TEST(PreferencesSheet, CropAndViewPagesWriteTheirLists) {
  platform::StoreDeleteAll();
  frame() = FrameState{};
  shell().border.ShowBorder = 0;
  CropPageValues c = ReadCropPage();
  c.presets[0] = "320";
  c.presets[1] = "240";
  ApplyCropPage(c);
  EXPECT_EQ(Stored("TrimingSize"), "320,240,800,600,1024,768,1280,1024,1600,1200,");
  ViewPageValues v = ReadViewPage();
  v.thumbnailSize = "200";
  v.margin = "12";
  ApplyViewPage(v);
  EXPECT_EQ(Stored("Listview"), "0,0,200,0,0,640,0,480,160");
  EXPECT_EQ(frame().paneMargin, 12);
  // A margin the next start would refuse is the start's 5 now as well.
  for (const char* typed : {"100", "-2"}) {
    v.margin = typed;
    ApplyViewPage(v);
    EXPECT_EQ(frame().paneMargin, 5) << typed;
    EXPECT_EQ(Stored("nWaku"), "5") << typed;
  }
  // So is a thumbnail size it would refuse.
  for (const char* typed : {"0", "900000"}) {
    v.thumbnailSize = typed;
    ApplyViewPage(v);
    EXPECT_EQ(Stored("ExtraSize"), "420") << typed;
    EXPECT_EQ(Stored("Listview"), "0,0,420,0,0,640,0,480,160") << typed;
  }
  platform::StoreDeleteAll();
}

TEST(PreferencesSheet, ARefusingPageKeepsTheSheetOpenOnIt) {
  platform::StoreDeleteAll();
  frame() = FrameState{};
  test::ScriptedUi ui;
  PreferencesSheet sheet(nullptr, ui, nullptr);
  QWidget* page = sheet.tabs()->widget(4);
  page->findChild<QRadioButton*>("1221")->setChecked(true);
  page->findChild<QLineEdit*>("1224")->setText("");
  sheet.tabs()->setCurrentIndex(0);
  EXPECT_FALSE(sheet.ApplyPages());
  EXPECT_EQ(sheet.tabs()->currentIndex(), 4);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0], LoadResString(2613));
  EXPECT_EQ(settingsLastTab(), 4);
  // The pages before it have applied their values already.
  EXPECT_EQ(Stored("Docomo"), "0");
  settingsLastTab() = 0;
  platform::StoreDeleteAll();
}

// The boxes whose labels say what their values do: the copied Exif
// thumbnail kept, no picture change from the view's edges, the easy
// adjustment opened enlarged.
TEST(PreferencesSheet, BoxesSayWhatTheySet) {
  platform::StoreDeleteAll();
  frame() = FrameState{};
  shell().nRethum = 0;
  test::ScriptedUi ui;
  struct Case {
    const char* id;
    int tab;
    const char* label;
    const char* setting;
    std::function<int()> value;
  } cases[] = {
      {"3079", 0, "Lors de l'ajout de la miniature, copier les info Exif du fichier d'origine", "nRethum",
       [] { return shell().nRethum; }},
      {"3243", 0, "Ne pas changer d'image par un clic sur les bords de la vue", "nNopage", [] { return frame().nNopage; }},
      {"3061", 5, "Ouvrir l'ajustement facile en fenêtre agrandie", "nKantyo", [] { return frame().nKantyo; }},
  };
  for (bool on : {true, false}) {
    PreferencesSheet sheet(nullptr, ui, nullptr);
    for (const Case& c : cases) {
      auto* box = sheet.tabs()->widget(c.tab)->findChild<QCheckBox*>(c.id);
      ASSERT_TRUE(box) << c.id;
      EXPECT_EQ(box->text(), QString::fromUtf8(c.label));
      EXPECT_EQ(box->isChecked(), !on) << "the box shows the value" << c.id;
      box->setChecked(on);
    }
    ASSERT_TRUE(sheet.ApplyPages());
    for (const Case& c : cases) {
      EXPECT_EQ(c.value(), on ? 1 : 0) << c.id;
      EXPECT_EQ(Stored(c.setting), on ? "1" : "0") << c.id;
    }
  }
  platform::StoreDeleteAll();
}

// OK on "Lancer" keeps every start layout it was opened with, SIS too.
TEST(PreferencesSheet, TheLaunchPageKeepsTheStoredStartLayout) {
  platform::StoreDeleteAll();
  test::ScriptedUi ui;
  struct Case {
    int layout, format;
    const char* button;
    const char* text;
  } cases[] = {{4, 1, "2985", "SIS"}, {3, 0, "2984", "Anaglyphe (N&&B)"}, {10, 2, "2991", "Demander avant d'ouvrir l'image"}};
  for (const Case& c : cases) {
    frame() = FrameState{};
    frame().startLayout = c.layout;
    frame().startFormat = c.format;
    PreferencesSheet sheet(nullptr, ui, nullptr);
    auto* radio = sheet.tabs()->widget(3)->findChild<QRadioButton*>(c.button);
    ASSERT_TRUE(radio) << c.button;
    EXPECT_EQ(radio->text(), QString::fromUtf8(c.text));
    EXPECT_TRUE(radio->isChecked()) << c.button;
    ASSERT_TRUE(sheet.ApplyPages());
    EXPECT_EQ(Stored("comset"), std::to_string(c.format + 10 * c.layout)) << c.button;
    EXPECT_EQ(frame().startLayout, c.layout);
  }
  platform::StoreDeleteAll();
}

// Each driver shows its own controls; the registry box only with its code.
TEST(PageFlipSetup, TheDriverChoosesTheControlsShown) {
  platform::StoreDeleteAll();
  struct Case {
    int driver, autoReg;
    bool resolution, depth, texture, autoRegShown;
  } cases[] = {{0, 0, true, true, false, false},
               {1, 123, true, true, false, true},
               {2, 123, false, false, true, true},
               {3, 123, true, false, false, false}};
  for (const Case& c : cases) {
    FrameState s;
    s.nVidia = c.driver;
    s.nAutoRegSet = c.autoReg;
    PageFlipSetupDialog dialog(nullptr, s, QSize(1920, 1080));
    auto shown = [&dialog](const char* id) {
      QWidget* w = dialog.findChild<QWidget*>(id);
      return w && w->isVisibleTo(&dialog);
    };
    EXPECT_EQ(shown("1025"), c.resolution) << c.driver;
    EXPECT_EQ(shown("1026"), c.depth) << c.driver;
    EXPECT_EQ(shown("1027"), c.texture) << c.driver;
    EXPECT_EQ(shown("1432"), c.autoRegShown) << c.driver;
  }
  // Clicking a driver stores it and switches the controls at once.
  FrameState s;
  PageFlipSetupDialog dialog(nullptr, s, QSize(1920, 1080));
  dialog.findChild<QRadioButton*>("3211")->click();
  EXPECT_EQ(s.nVidia, 2);
  EXPECT_EQ(Stored("nVidia"), "2");
  EXPECT_TRUE(dialog.findChild<QWidget*>("1027")->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.findChild<QWidget*>("1025")->isVisibleTo(&dialog));
  platform::StoreDeleteAll();
}

TEST(PageFlipSetup, ResolutionsDepthAndCustomSize) {
  platform::StoreDeleteAll();
  FrameState s;
  const QSize screen(1920, 1200), custom(1000, 700);
  const QSize expected[8] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1200}, custom, screen};
  for (int i = 0; i < 8; ++i) {
    ApplyPageFlipResolution(s, i, screen, custom);
    EXPECT_EQ(QSize(s.pageFlipWidth, s.pageFlipHeight), expected[i]) << i;
    EXPECT_EQ(QSize(s.fullScreenWidth, s.fullScreenHeight), expected[i]);
    EXPECT_EQ(Stored("n3DSize"), std::to_string(i));
  }
  // A stored depth of 0 shows 16 bits but stays until the combo changes.
  WriteSettingInt("n3DBpp", 0);
  EXPECT_EQ(PageFlipDepthSelection(0), 0);
  EXPECT_EQ(PageFlipDepthSelection(3), 0);
  EXPECT_EQ(PageFlipDepthSelection(2), 1);
  s.n3DBpp = 0;
  PageFlipSetupDialog dialog(nullptr, s, screen);
  EXPECT_EQ(Stored("n3DBpp"), "0");
  ApplyPageFlipDepth(s, 1);
  EXPECT_EQ(Stored("n3DBpp"), "2");
  EXPECT_EQ(s.pageFlipBpp, 32);
  // The custom size stays within what a texture can hold.
  EXPECT_EQ(ApplyCustomSize(s, "0", "99999"), QSize(1, 16384));
  EXPECT_EQ(Stored("n3DSizew"), "1");
  EXPECT_EQ(ApplyCustomSize(s, "800", "600"), QSize(800, 600));
  platform::StoreDeleteAll();
}

}  // namespace
}  // namespace lentiva
