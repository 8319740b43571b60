// The frame's messages and its close: menu states from the clipboard, the
// Shift key of the clone brush, the refit on resize, the right-click menu,
// and the close with its question, the return to the browser, the settings
// written (or all deleted) and the temporary folder removed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <functional>
#include <set>

#include "core/decoration_settings.h"
#include "core/settings.h"
#include "shell/state/decoration_params.h"
#include "core/temp_folder.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"
#include "platform/gui/qt_services.h"
#include "shell/edit/edit_install.h"
#include "shell/base/command_bus.h"
#include "shell/frame/frame_messages.h"
#include "shell/base/frame_settings.h"
#include "shell/frame/frame_shutdown.h"
#include "shell/base/menu_layout.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

using test::TestFrame;

// Both outputs start as "x", so the rejected texts show that the parser empties them rather than
// leaving them alone. A blank after the opening bracket is accepted, while a missing bracket or
// comma is not.
TEST(FrameMessages, GeotagTextOnTheClipboard) {
  struct Case {
    const char *text, *latitude, *longitude;
  } cases[] = {
      {"(48.8566, 2.3522)", "48.8566", "2.3522"},
      {"( -33.9,151.2)", "-33.9", "151.2"},
      {"48.8566, 2.3522)", "", ""},
      {"(48.8566, 2.3522", "", ""},
      {"(48.8566 2.3522)", "", ""},
  };
  for (const Case& c : cases) {
    std::string lat = "x", lon = "x";
    ParseGeotagText(c.text, lat, lon);
    EXPECT_EQ(lat, c.latitude) << c.text;
    EXPECT_EQ(lon, c.longitude) << c.text;
  }
  std::string lat, lon;
  // One bracket, 96 digits and the three characters ",2)" make exactly 100, the shortest length
  // that is refused.
  ParseGeotagText("(" + std::string(96, '1') + ",2)", lat, lon);
  EXPECT_EQ(lat, "") << "100 characters or more are no geotag";
}

// Writes two small pictures and opens them as a pair through command 2072. The posted commands are
// drained so the pair is in place on return, and the recorded display commands are cleared so a
// test sees only those it causes itself. A failed ASSERT leaves only this helper, not the calling
// test.
void LoadPair(TestFrame& t, const std::string& dir) {
  ASSERT_TRUE(test::WriteJpeg(dir + "a_L.jpg", test::GradientDib(40, 30, 1).get()));
  ASSERT_TRUE(test::WriteJpeg(dir + "a_R.jpg", test::GradientDib(40, 30, 2).get()));
  frame().leftFileName = dir + "a_L.jpg";
  frame().rightFileName = dir + "a_R.jpg";
  t.window->bus().Send(2072);
  t.window->bus().DrainPosted();
  t.display.clear();
}

// Finds the menu by its paste command, 2056, rather than by title or position, so renaming or
// moving the menu does not break the tests. Returns null when no top menu holds the command.
QMenu* EditMenu(TestFrame& t) {
  for (QAction* top : t.window->menuBar()->actions())
    if (top->menu() && FindMenuAction(top->menu(), 2056)) return top->menu();
  return nullptr;
}

TEST(FrameMessages, AGeotagEnablesPasteInTheMenuBarOnly) {
  const std::string dir = test::FreshFolder("geotag_menu");
  TestFrame t;
  LoadPair(t, dir);
  // The script holds no command, so it does nothing even if it is run.
  test::WriteFileBytes(dir + "exiftool", "#!/bin/sh\n");
  shell().Exiftool = dir + "exiftool";
  QMenu* edit = EditMenu(t);
  ASSERT_NE(edit, nullptr);
  QGuiApplication::clipboard()->setText("(48.8566, 2.3522)");
  // The signal is emitted by hand because it is what refreshes the item states. No menu has to pop
  // up.
  emit edit->aboutToShow();
  EXPECT_TRUE(FindMenuAction(edit, 2056)->isEnabled());
  // The clipboard still holds the same geotag, so only the last argument, true for the right-click
  // menu, makes the difference.
  ApplyMenuStates(*t.window, edit, true);
  EXPECT_FALSE(FindMenuAction(edit, 2056)->isEnabled()) << "the right-click menu wants a picture";
  // The opening bracket is missing, so this is no geotag, and showing the menu again must take the
  // enabled state back.
  QGuiApplication::clipboard()->setText("48.8566, 2.3522)");
  emit edit->aboutToShow();
  EXPECT_FALSE(FindMenuAction(edit, 2056)->isEnabled());
  // The menu bar's other states.
  shell().grayAnaglyphKind = 2;
  // Every top menu is refreshed because the test does not assume which one holds 2171.
  for (QAction* top : t.window->menuBar()->actions())
    if (top->menu()) emit top->menu()->aboutToShow();
  for (QAction* top : t.window->menuBar()->actions())
    if (QMenu* m = top->menu())
      if (QAction* gray = FindMenuAction(m, 2171)) EXPECT_TRUE(gray->isChecked());
  EXPECT_FALSE(FindMenuAction(edit, 2031)->isEnabled()) << "no undo step yet";
  // The toolbar's drop-down of the grey anaglyphs checks the current kind.
  QMenu* grayDropDown = nullptr;
  // Toolbar actions carry their command id as data, and the drop-down hangs on the button for
  // 2008.
  for (QAction* a : t.window->toolbar()->actions())
    if (a->data().toInt() == 2008) grayDropDown = a->menu();
  ASSERT_NE(grayDropDown, nullptr);
  emit grayDropDown->aboutToShow();
  // Kind 2 was set above, so 2171 is ticked and 2169 is not.
  EXPECT_TRUE(FindMenuAction(grayDropDown, 2171)->isChecked());
  EXPECT_FALSE(FindMenuAction(grayDropDown, 2169)->isChecked());
  // The clipboard is shared by the whole process, and a geotag left on it could change the menu
  // states in later tests.
  QGuiApplication::clipboard()->clear();
}

// FrameKey has no argument for auto-repeat, so a repeat is simply a second press without a release
// in between.
TEST(FrameMessages, ShiftAutoRepeatRebuildsTheBrushOnce) {
  TestFrame t;
  FrameState& f = frame();
  t.window->FrameKey(true, Qt::Key_Shift);
  EXPECT_EQ(f.shiftKeyDown, 1);
  EXPECT_EQ(f.viewToolJustStarted, 1);
  // A recognisable value: the repeated press below must leave it as it is, where a new stroke
  // would change it.
  shell().cloneStrokeCount = 7;  // a stroke begun
  t.window->FrameKey(true, Qt::Key_Shift);
  EXPECT_EQ(shell().cloneStrokeCount, 7) << "a repeat starts no new stroke";
  t.window->FrameKey(false, Qt::Key_Shift);
  EXPECT_EQ(f.shiftKeyDown, 0);
  EXPECT_EQ(f.viewToolJustStarted, 0);
  // A mouse tool other than the Shift crop keeps the flag.
  f.viewToolState = 3;
  t.window->FrameKey(true, Qt::Key_Shift);
  t.window->FrameKey(false, Qt::Key_Shift);
  EXPECT_EQ(f.shiftKeyDown, 1);
  // The flag is still 1 from the release under tool 3, so this release needs no press before it to
  // show that tool 9 lets it go.
  f.viewToolState = 9;
  t.window->FrameKey(false, Qt::Key_Shift);
  EXPECT_EQ(f.shiftKeyDown, 0);
}

// The display commands recorded by the frame show whether a refit was sent: none in mode 0, and
// exactly one 2186 in mode 3.
TEST(FrameMessages, ResizingRefitsInAFitModeOnly) {
  const std::string dir = test::FreshFolder("refit");
  TestFrame t;
  LoadPair(t, dir);
  frame().viewFitMode = 0;
  t.window->resize(900, 700);
  QApplication::processEvents();
  EXPECT_TRUE(t.display.empty());
  frame().viewFitMode = 3;
  // The width has to differ from the 900 set before, or Qt delivers no resize event and nothing is
  // refitted.
  t.window->resize(950, 700);
  QApplication::processEvents();
  EXPECT_EQ(t.display, std::vector<int>{2186});
}

// Showing the menu blocks until it is closed, so a timer that runs inside the menu's own event
// loop notes the items and closes it. Without the timer the test would hang at the first menu
// shown.
TEST(FrameMessages, TheRightClickMenuNeedsBothEyes) {
  const std::string dir = test::FreshFolder("context");
  TestFrame t;
  int shown = 0;
  std::vector<QString> items;
  auto closeWhenShown = [&] {
    // With no popup open the active popup is null and so is the cast, so those ticks do nothing.
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      ++shown;
      for (QAction* a : menu->actions())
        if (!a->isSeparator()) items.push_back(a->text());
      menu->close();
    }
  };
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, closeWhenShown);
  poll.start(20);
  ShowFrameContextMenu(*t.window, QPoint(100, 100));
  // No picture is loaded yet, so the call returns without a menu.
  EXPECT_EQ(shown, 0);
  LoadPair(t, dir);
  frame().singleImageMode = 1;
  ShowFrameContextMenu(*t.window, QPoint(100, 100));
  ASSERT_EQ(shown, 1);
  EXPECT_EQ(items, (std::vector<QString>{"Plein-écran\tEntrée", "Cacher le curseur\tT"}));
  frame().singleImageMode = 0;
  // The items are collected anew for the next menu, while the count of menus shown runs on, hence
  // 2 below.
  items.clear();
  ShowFrameContextMenu(*t.window, QPoint(100, 100));
  ASSERT_EQ(shown, 2);
  EXPECT_EQ(items, (std::vector<QString>{"Plein-écran\tEntrée", "Cacher le curseur\tT", "Fichier", "Éditer",
                                         "Visualiser", "Stéréo", "Ajuster", "Aide"}));
}

TEST(FrameMessages, TheRightClickMenuLosesNoItemOfThePairMenu) {
  // A std::function, because the lambda calls itself for nested popups and needs a name it can
  // capture.
  std::function<void(const std::vector<MenuEntry>&, std::multiset<int>&)> collect =
      [&](const std::vector<MenuEntry>& entries, std::multiset<int>& ids) {
        for (const MenuEntry& e : entries) {
          if (e.id) ids.insert(e.id);
          collect(e.popup, ids);
        }
      };
  // Multisets, so that an item found twice in one menu and once in the other also counts as a
  // difference.
  std::multiset<int> bar, context;
  for (const TopMenu& top : MenuStructure(MenuName::Lentiva)) collect(top.entries, bar);
  for (const TopMenu& top : ContextMenuStructure()) collect(top.entries, context);
  EXPECT_EQ(bar, context);
}

TEST(FrameMessages, TheToolbarDropDowns) {
  // The menus as the toolbar's arrows show them: each item's text and command.
  FrameState state;
  CommandBus bus(state);
  QWidget parent;
  auto shown = [&](const char* name) {
    std::vector<std::pair<int, QString>> items;
    // The action's data is the command id. The text is cut at the tab so that the key shown after
    // it does not matter here.
    for (QAction* a : BuildDropDownMenu(name, bus, &parent)->actions())
      if (!a->isSeparator()) items.emplace_back(a->data().toInt(), a->text().section('\t', 0, 0));
    return items;
  };
  const auto zoom = shown("ZOOM");
  ASSERT_EQ(zoom.size(), 5u);
  // The order is part of the check: 2002 stands third, between 2025 and 2026, and its text is
  // compared below.
  const int zoomIds[] = {2024, 2025, 2002, 2026, 2027};
  for (size_t i = 0; i < zoom.size(); ++i) EXPECT_EQ(zoom[i].first, zoomIds[i]) << i;
  EXPECT_EQ(zoom[2].second, "100% de la taille");
  std::vector<int> crop;
  for (const auto& item : shown("TOOLCROP")) crop.push_back(item.first);
  EXPECT_EQ(crop, (std::vector<int>{2181, 2060, 2061, 2062, 2063, 2064, 2065}));
}

// The delete request and the shutdown hooks are global and survive a test, so each test starts
// with both reset. TearDown drops the hooks again because a test may have installed one that
// captures its local variables.
struct Closing : ::testing::Test {
  void SetUp() override {
    deleteSettingsRequested() = 0;
    shutdownHooks() = ShutdownHooks{};
  }
  void TearDown() override { shutdownHooks() = ShutdownHooks{}; }
};

// Three closes use up the three answers in order. Cancel keeps the window, Yes keeps it because
// the picture is still unsaved, and No closes it and drops the change.
TEST_F(Closing, CancelAndAFailedSaveKeepTheFrameNoCloses) {
  TestFrame t;
  // The empty handler leaves imageModified at 1, which is how the close can tell that nothing was
  // saved.
  t.window->bus().SetHandler(2001, [](int, intptr_t) {});  // the save fails
  frame().imageModified = 1;
  frame().pairBaseName = "vue.jpg";
  deleteSettingsRequested() = 1;
  t.ui->answers = {platform::IDCANCEL, platform::IDYES, platform::IDNO};
  EXPECT_FALSE(t.window->close());
  // Cancelling the close also withdraws the request to delete the settings, so a later close does
  // not carry it out.
  EXPECT_EQ(deleteSettingsRequested(), 0);
  EXPECT_FALSE(t.window->close());
  EXPECT_TRUE(t.window->isVisible());
  EXPECT_EQ(t.ui->shown[0], "Enregistrer l'image modifiée [vue.jpg] ?");
  EXPECT_TRUE(t.window->close());
  EXPECT_EQ(frame().imageModified, 0);
}

// The close stops a running folder watch with the frame's timers: afterwards
// there is no watch left for Ctrl+Alt+E to stop.
TEST_F(Closing, TheCloseStopsTheFolderWatch) {
  TestFrame t;
  const std::string dir = test::FreshFolder("watched");
  PairRecords& pr = pairRecords();
  // The picture itself is never written. The record holds just the loaded mark and a path inside
  // the watched folder.
  pr.slotRecordA.loaded = 1, pr.slotRecordA.path = dir + "first.mpo";
  t.window->bus().Send(2269);
  ASSERT_EQ(t.ui->shown, std::vector<std::string>{LoadResString(2876)});
  EXPECT_TRUE(t.window->close());
  t.window->bus().Send(2269);
  // The list must still hold the single message from before the close, so the second 2269 added
  // none.
  EXPECT_EQ(t.ui->shown, std::vector<std::string>{LoadResString(2876)}) << "the watch ran on after the close";
}

// The close list names the anti-ghost dialog as the rest of the program
// does: an open one goes with the frame.
TEST_F(Closing, TheAntiGhostDialogClosesWithTheFrame) {
  TestFrame t(true);
  const std::string dir = test::FreshFolder("close_antighost");
  ASSERT_TRUE(test::WriteJpeg(dir + "v_L.jpg", test::GradientDib(60, 40, 1).get()));
  ASSERT_TRUE(test::WriteJpeg(dir + "v_R.jpg", test::GradientDib(60, 40, 2).get()));
  frame().leftFileName = dir + "v_L.jpg";
  frame().rightFileName = dir + "v_R.jpg";
  t.window->bus().Send(2072);
  t.window->bus().DrainPosted();
  ASSERT_TRUE(pairRecords().BothLoaded());
  t.window->bus().Send(1526);
  ASSERT_TRUE(ModelessDialogOpen("ANALUX"));
  // A QPointer turns null when the widget is deleted. The last check can therefore accept either a
  // deleted or a hidden dialog without touching freed memory.
  QPointer<QWidget> dialog = platform::ToWidget(shell().antiGhostDialog);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(dialog->isVisible());
  EXPECT_TRUE(t.window->close());
  EXPECT_TRUE(!dialog || !dialog->isVisible());
}

// close() answers false because the frame stays alive, yet the window is hidden and the browser is
// called exactly once. The flag is cleared on the way, so it serves for one return only.
TEST_F(Closing, OpenedFromTheBrowserTheFrameOnlyHides) {
  TestFrame t;
  int backToBrowser = 0;
  shutdownHooks().returnToBrowser = [&] { ++backToBrowser; };
  frame().openedFromBrowser = 1;
  EXPECT_FALSE(t.window->close());
  EXPECT_FALSE(t.window->isVisible());
  EXPECT_EQ(backToBrowser, 1);
  EXPECT_EQ(frame().openedFromBrowser, 0);
}

TEST_F(Closing, TheElevenValuesComeBackAtTheNextStart) {
  // Starts from an empty store, so the values read back can only come from the write below.
  platform::StoreDeleteAll();
  FrameState s;
  s.nSamnail = 1;
  s.cloneBrushShape = 1;
  s.cloneBrushSize = 35;
  s.cloneBrushBorder = 70;
  s.gridShown = 1;
  s.gridVerticalLines = 7;
  s.gridHorizontalLines = 12;
  s.nJfilesave = 1;
  s.showSavedHtml = 0;
  s.showSavedAnimatedGif = 1;
  s.showSavedJpeg = 1;
  s.showSavedPng = 0;
  s.showSavedGif = 1;
  s.nBoth = 1;
  s.nMulprmgn = 25;
  s.OpenFolder = "/photos/été";
  s.SaveFolder = "/sorties";
  shell().grayAnaglyphKind = 3;
  shell().colorAnaglyphKind = 5;
  WriteClosingSettings(s);
  // These values live in globals, not in FrameState, so they are wiped between writing and
  // reading. Otherwise the old values would pass for loaded ones.
  shell().grayAnaglyphKind = shell().colorAnaglyphKind = 0;
  decorations() = DecorationSettings{};
  FrameState r;
  StartEnvironment env;
  LoadFrameSettings(r, env);
  EXPECT_EQ(r.nSamnail, 1);
  EXPECT_EQ(r.cloneBrushShape, 1);
  EXPECT_EQ(r.cloneBrushSize, 35);
  EXPECT_EQ(r.cloneBrushBorder, 70);
  EXPECT_EQ(r.gridShown, 1);
  EXPECT_EQ(r.gridVerticalLines, 7);
  EXPECT_EQ(r.gridHorizontalLines, 12);
  EXPECT_EQ(r.nJfilesave, 1);
  // Packs five flags into one number, a decimal digit each, with the HTML flag as the last digit.
  // Written as 0, 1, 1, 0, 1, they give 10 + 100 + 10000 = 10110, so a swapped pair of unequal
  // flags shows.
  EXPECT_EQ(r.showSavedHtml + 10 * r.showSavedAnimatedGif + 100 * r.showSavedJpeg + 1000 * r.showSavedPng +
                10000 * r.showSavedGif,
            10110);
  EXPECT_EQ(r.nBoth, 1);
  EXPECT_EQ(r.nMulprmgn, 25);
  EXPECT_EQ(r.OpenFolder, "/photos/été");
  EXPECT_EQ(r.SaveFolder, "/sorties");
  EXPECT_EQ(shell().grayAnaglyphKind, 3);
  EXPECT_EQ(shell().colorAnaglyphKind, 5);
  // Puts the shared kinds back to 0 for the tests that follow.
  shell().grayAnaglyphKind = shell().colorAnaglyphKind = 0;
}

// Settings that cannot be kept are said once, with why: a settings file whose
// place is taken (the close keeps none of the run's settings), or no home.
TEST_F(Closing, SettingsThatCannotBeKeptAreSaidOnceWithWhy) {
  // Copies are kept because setenv may invalidate the pointers that getenv returned.
  const std::string savedHome = std::getenv("HOME"), savedConfig = std::getenv("XDG_CONFIG_HOME");
  platform::StoreDeleteAll();
  const std::string file = platform::StoreFilePath();
  ASSERT_FALSE(file.empty());
  // The folder "gone" is never created, so HOME will name a place that does not exist.
  const std::string missing = test::FreshFolder("close_nohome") + "gone";
  struct Case {
    const char* name;
    std::function<void()> block, unblock;
    std::string text;
  } cases[] = {
      {"the file's place taken", [&] { std::filesystem::create_directories(file); },
       [&] { std::filesystem::remove_all(file); },
       "Les réglages ne peuvent pas être enregistrés : « " + file +
           " » : c'est un dossier. Ils ne seront pas conservés."},
      {"no home",
       [&] {
         setenv("HOME", missing.c_str(), 1);
         // With this variable left set, the settings could still find a place without HOME.
         unsetenv("XDG_CONFIG_HOME");
       },
       [&] {
         setenv("HOME", savedHome.c_str(), 1);
         setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
       },
       "Aucun dossier personnel existant n'est connu (HOME) : les réglages ne seront pas conservés."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The message boxes have to be scripted before anything can report a problem, or a real box
    // would wait for an answer.
    test::ScriptedMessageBoxes boxes;
    InstallSettingsNotKeptReport();
    c.block();
    {
      // The frame lives in its own block so that it is destroyed while saving is still impossible.
      // Anything it writes on the way out then cannot reach the store either.
      TestFrame t;
      frame().nQuality = 42;
      WriteSettingInt("nQuality", 42);
      EXPECT_TRUE(t.window->close());
    }
    // The place is restored before the value is read back below, so the read looks where the
    // settings normally are.
    c.unblock();
    // The reporter is global, so it is removed before the scripted boxes go out of scope.
    platform::SetStoreProblemReporter(nullptr);
    // Exactly one message, although both the write above and the close had something to save.
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, c.text);
    EXPECT_EQ(boxes.shown()[0].caption, "Attention");
    EXPECT_TRUE(boxes.shown()[0].flags & platform::MB_ICONWARNING);
    std::string quality;
    ReadSettingString("nQuality", quality);
    EXPECT_NE(quality, "42") << "nothing was kept";
  }
}

TEST_F(Closing, TheDeleteRequestLeavesNoSettingsAndTheTemporaryFolderGoes) {
  SetRunTempFolderName("lva_tmp_close");
  std::string temp;
  CreateTempFolder(temp);
  ASSERT_FALSE(temp.empty());
  // A file inside means the close has to remove a folder that is not empty.
  test::WriteFileBytes(temp + "TMP00.JPG", "x");
  {
    TestFrame t;
    WriteSettingInt("nQuality", 80);
    // The file has to exist at this point, or its absence after the close would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(platform::StoreFilePath()));
    deleteSettingsRequested() = 1;
    EXPECT_TRUE(t.window->close());
    ASSERT_EQ(t.ui->shown.size(), 1u);
    EXPECT_EQ(t.ui->shown[0], LoadResString(2772));
  }
  // Checked after the frame is destroyed, so neither the close nor the destructor may write the
  // file again.
  EXPECT_FALSE(std::filesystem::exists(platform::StoreFilePath()));
  EXPECT_FALSE(std::filesystem::exists(temp));
  // A request left standing would make the next frame delete its settings as well.
  deleteSettingsRequested() = 0;
  // Without the request the toolbar layout and the eleven values are kept.
  {
    TestFrame t;
    EXPECT_TRUE(t.window->close());
  }
  // Preset to a text the store does not hold, so the "0" below must have been read from it. The
  // reader returns 0 on success.
  std::string folder = "unset";
  EXPECT_EQ(ReadSettingString("nAnatype", folder), 0);
  EXPECT_EQ(folder, "0");
}

}  // namespace
}  // namespace lentiva
