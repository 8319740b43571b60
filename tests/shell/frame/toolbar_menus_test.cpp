// The toolbar sets with their default, reset and saved layouts, and the
// recent-file and preset-crop menu items.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <QToolBar>

#include "core/settings.h"
#include "platform/settings_store.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/recent_menus.h"
#include "shell/base/toolbar_sets.h"
#include "tests/shell/scripted_ui.h"

namespace lentiva {
namespace {

// Checks the toolbar's button sets and two menus that are rebuilt in place. Ids boils a layout
// down to its command numbers, with 0 for a separator, so that parsed, saved, default and
// on-screen layouts compare as plain lists. The tests that load or save layouts share the settings
// store and clear it before and after; the menu tests need no window, only a CommandBus on a fresh
// FrameState. They rebuild each menu twice in a row to show that items are replaced and not piled
// up.
std::vector<int> Ids(const std::vector<ToolbarButton>& layout) {
  std::vector<int> ids;
  for (const ToolbarButton& b : layout) ids.push_back(b.command);
  return ids;
}

TEST(Toolbar, DefaultAndResetLayouts) {
  EXPECT_EQ(Ids(DefaultToolbarLayout(kStartSet)), (std::vector<int>{0, 2019, 2000, 2182, 2036, 2246, 2051}));
  std::vector<int> single = Ids(DefaultToolbarLayout(kSingleSet));
  ASSERT_EQ(single.size(), 21u);
  EXPECT_EQ(single.back(), 2051);
  std::vector<int> stereo = Ids(DefaultToolbarLayout(kStereoSet));
  ASSERT_EQ(stereo.size(), 37u);
  EXPECT_EQ(stereo[35], 2067);
  EXPECT_EQ(stereo[36], 2051);

  // The stereo reset layout is as long as the default one but not the same: it ends in a separator
  // and holds neither 2067 nor 2051, the default's last two entries.
  std::vector<int> reset = Ids(ResetToolbarLayout(kStereoSet));
  ASSERT_EQ(reset.size(), 37u);
  EXPECT_EQ(reset.back(), 0) << "ends with the separator after the first entries";
  EXPECT_EQ(std::count(reset.begin(), reset.end(), 2051), 0);
  EXPECT_EQ(std::count(reset.begin(), reset.end(), 2067), 0);
  EXPECT_EQ(ResetToolbarLayout(kStartSet).size(), 7u);
  EXPECT_EQ(ResetToolbarLayout(kSingleSet).size(), 21u);
}

TEST(Toolbar, EachSetKeepsItsSavedLayout) {
  platform::StoreDeleteAll();
  // Five ids go in and four come out: 9999 is dropped while 0 stays as a separator.
  std::vector<ToolbarButton> custom = ParseToolbarLayout(kStereoSet, "2001,0,2010,9999,2051");
  EXPECT_EQ(Ids(custom), (std::vector<int>{2001, 0, 2010, 2051})) << "unknown ids are dropped";
  SaveToolbarLayout(kStereoSet, custom);
  EXPECT_EQ(Ids(LoadToolbarLayout(kStereoSet)), Ids(custom));
  EXPECT_EQ(Ids(LoadToolbarLayout(kStartSet)), Ids(DefaultToolbarLayout(kStartSet)));
  EXPECT_EQ(Ids(LoadToolbarLayout(kSingleSet)), Ids(DefaultToolbarLayout(kSingleSet)));
  WriteSettingString("tbb_single", "garbage");
  EXPECT_EQ(Ids(LoadToolbarLayout(kSingleSet)), Ids(DefaultToolbarLayout(kSingleSet)));
  platform::StoreDeleteAll();
}

TEST(Toolbar, FrameShowsTheSetsWithTooltipsAndDisabledUndo) {
  platform::StoreDeleteAll();
  FrameState state;
  MainFrame window(state, std::make_unique<test::ScriptedUi>());
  auto commands = [&] {
    std::vector<int> ids;
    // Separators read as 0 to match Ids, and the actions are fetched at each call because changing
    // the set changes them.
    for (QAction* a : window.toolbar()->actions()) ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
    return ids;
  };
  EXPECT_EQ(commands(), Ids(DefaultToolbarLayout(kStartSet)));
  for (int set : {kSingleSet, kStereoSet}) {
    window.SetToolbarSet(set);
    int checked = 0;
    for (QAction* a : window.toolbar()->actions()) {
      int id = a->data().toInt();
      if (id == 2031 || id == 2032) {
        EXPECT_FALSE(a->isEnabled()) << id;
      }
      if (id == 2004) {
        EXPECT_EQ(a->text(), QString("Zoom Avant"));
      }
      // The bool adds 0 or 1, so the total of 1 asks for exactly one checkable 2028 in each of the
      // two sets.
      if (id == 2028) checked += a->isCheckable();
      if (!a->isSeparator()) {
        EXPECT_FALSE(a->text().isEmpty()) << id;
      }
    }
    EXPECT_EQ(checked, 1);
  }
  // The loop ended on the stereo set, so its buttons are the ones tested: the first flag enables
  // 2031, the second keeps 2032 disabled.
  window.UpdateUndoRedoButtons(true, false);
  for (QAction* a : window.toolbar()->actions()) {
    if (a->data().toInt() == 2031) {
      EXPECT_TRUE(a->isEnabled());
    }
    if (a->data().toInt() == 2032) {
      EXPECT_FALSE(a->isEnabled());
    }
  }
  // Leaving a set saves its layout.
  window.SetToolbarSet(kStartSet);
  std::string saved;
  ReadSettingString("tbb_stereo", saved);
  EXPECT_EQ(saved, FormatToolbarLayout(DefaultToolbarLayout(kStereoSet)));
  platform::StoreDeleteAll();
}

TEST(Toolbar, ADoubleClickOnTheToolbarOpensItsCustomisationInEverySet) {
  platform::StoreDeleteAll();
  FrameState state;
  auto owned = std::make_unique<test::ScriptedUi>();
  test::ScriptedUi* ui = owned.get();
  MainFrame window(state, std::move(owned));
  for (int set : {kStartSet, kStereoSet}) {
    window.SetToolbarSet(set);
    ui->dialogs.clear();
    QTest::mouseDClick(window.toolbar(), Qt::LeftButton, {}, QPoint(window.toolbar()->width() - 3, 3));
    EXPECT_TRUE(ui->dialogs.empty()) << "posted, not run inside the toolbar's click";
    // Runs the posted command; the scripted port notes the dialog's name and, with no answers
    // queued, returns 1.
    window.bus().DrainPosted();
    EXPECT_EQ(ui->dialogs, std::vector<std::string>{"TBCUSTOMIZE"}) << set;
  }
  platform::StoreDeleteAll();
}

QStringList Texts(QMenu& menu) {
  QStringList texts;
  for (QAction* a : menu.actions()) texts << (a->isSeparator() ? QString("-") : a->text());
  return texts;
}

QAction* Item(QMenu& menu, int id, const char* text) {
  QAction* a = menu.addAction(QString::fromUtf8(text));
  a->setData(id);
  return a;
}

TEST(RecentFiles, ItemsBeforeTheClearItem) {
  FrameState state;
  CommandBus bus(state);
  std::vector<int> ran;
  bus.SetOwnerHandler(CommandOwner::Open, [&](int id, intptr_t) { ran.push_back(id); });
  QMenu menu;
  Item(menu, 2000, "open");
  Item(menu, 2149, "clear");
  std::array<RecentFile, 5> recent;
  RebuildRecentFilesMenu(&menu, recent, bus);
  EXPECT_EQ(Texts(menu), (QStringList{"open", "clear"}));
  EXPECT_FALSE(menu.actions()[1]->isEnabled()) << "empty history: clear is greyed";

  // Slots 2 and 4 stay empty and give no item. A pair shows its first path plus the second file's
  // bare name, and & is doubled since Qt takes a single one as a shortcut mark.
  recent[0] = {"/pics/a_L.jpg", "/pics/a_R.jpg"};
  recent[1] = {"/pics/B&W.jpg", ""};
  recent[3] = {"/pics/d.jpg", ""};
  RebuildRecentFilesMenu(&menu, recent, bus);
  RebuildRecentFilesMenu(&menu, recent, bus);
  EXPECT_EQ(Texts(menu), (QStringList{"open", "/pics/a_L.jpg/a_R.jpg", "/pics/B&&W.jpg", "/pics/d.jpg", "clear"}));
  EXPECT_TRUE(menu.actions().back()->isEnabled());
  // Entry 3 of the menu is the third recent file, held in slot 3 because slot 2 is empty; its
  // trigger reaches the Open handler at once, without draining the bus.
  menu.actions()[3]->trigger();
  EXPECT_EQ(ran, std::vector<int>{2154});

  recent = {};
  RebuildRecentFilesMenu(&menu, recent, bus);
  EXPECT_EQ(Texts(menu), (QStringList{"open", "clear"}));
}

TEST(PresetCrop, TwiceLeavesFiveItemsWithTheCurrentSizes) {
  FrameState state;
  CommandBus bus(state);
  QMenu menu;
  Item(menu, 2060, "custom");
  for (int i = 0; i < 5; ++i) Item(menu, 2061 + i, "old");
  Item(menu, 2029, "after");
  // Five width and height pairs in a row: preset i, counted from 0, sits at 2i and 2i+1, so
  // changing entries 0 and 1 turns the first item from 640x480 into 320x240.
  std::array<int, 10> presets{640, 480, 800, 600, 1024, 768, 1280, 1024, 1600, 1200};
  RebuildPresetCropMenu(&menu, presets, bus);
  presets[0] = 320;
  presets[1] = 240;
  RebuildPresetCropMenu(&menu, presets, bus);
  QStringList texts = Texts(menu);
  ASSERT_EQ(texts.size(), 7);
  EXPECT_EQ(texts[1], QString::fromUtf8("Recadrage prédéfini (320x240)\t1"));
  EXPECT_EQ(texts[5], QString::fromUtf8("Recadrage prédéfini (1600x1200)\t5"));
  EXPECT_EQ(texts[6], "after");
}

}  // namespace
}  // namespace lentiva
