// The menus as a user meets them: each fits the screen, the recent files have
// one place, the top menus' Alt+letter is no accelerator, and a literal "&"
// of an item text shows.
#include <gtest/gtest.h>

#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <set>

#include "shell/base/command_bus.h"
#include "shell/base/command_table.h"
#include "shell/frame/key_router.h"
#include "shell/frame/main_frame.h"
#include "shell/base/menu_layout.h"
#include "tests/shell/scripted_ui.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

constexpr MenuName kMenus[] = {MenuName::Syoki, MenuName::Lentiva, MenuName::LentivaSgl};

// Every menu and submenu under `menu`, itself first.
void Menus(QMenu* menu, std::vector<QMenu*>& out) {
  out.push_back(menu);
  for (QAction* a : menu->actions())
    if (a->menu()) Menus(a->menu(), out);
}

std::vector<QMenu*> TopMenus(MainFrame& window) {
  std::vector<QMenu*> menus;
  for (QAction* top : window.menuBar()->actions())
    if (top->menu()) menus.push_back(top->menu());
  return menus;
}

struct FilledFrame {
  FilledFrame() {
    // Five long recent entries: the Fichier menu at its fullest.
    for (int i = 0; i < 5; ++i)
      state.recentFiles[size_t(i)] = {"/home/someone/Images/stereo/vacances/" + std::to_string(i) + "_L.jpg",
                                      "/home/someone/Images/stereo/vacances/" + std::to_string(i) + "_R.jpg"};
    window = std::make_unique<MainFrame>(state, std::make_unique<test::ScriptedUi>());
  }
  FrameState state;
  std::unique_ptr<MainFrame> window;
};

TEST(MenuBar, EveryMenuFitsTheScreenAndTheRecentFilesHaveOnePlace) {
  FilledFrame f;
  for (MenuName name : kMenus) {
    f.window->SetMenu(name);
    int recentPlaces = 0;
    for (QMenu* top : TopMenus(*f.window)) {
      emit top->aboutToShow();  // as when the user opens it
      std::vector<QMenu*> menus;
      Menus(top, menus);
      for (QMenu* menu : menus) {
        menu->ensurePolished();
        // The bound holds at the desktop's larger font too: items are counted.
        EXPECT_LE(menu->sizeHint().height(), 700) << int(name) << " " << menu->title().toStdString();
        EXPECT_LE(menu->actions().size(), 28) << int(name) << " " << menu->title().toStdString();
      }
      bool recent = false;
      for (int id = cmd::kRecentFirst; id < cmd::kRecentFirst + 5; ++id) recent = recent || FindMenuAction(top, id);
      if (recent) {
        ++recentPlaces;
        EXPECT_TRUE(FindMenuAction(top, cmd::kClearRecent)) << top->title().toStdString();
      }
    }
    EXPECT_EQ(recentPlaces, 1) << int(name);
  }
  // Opening a menu twice leaves its five items.
  f.window->SetMenu(MenuName::Lentiva);
  QMenu* file = TopMenus(*f.window).front();
  emit file->aboutToShow();
  emit file->aboutToShow();
  int items = 0;
  for (QAction* a : file->actions()) items += a->data().toInt() >= cmd::kRecentFirst && a->data().toInt() < cmd::kRecentFirst + 5;
  EXPECT_EQ(items, 5);
}

// The pair menu a load installs shows the resampling as it is set, at once.
TEST(MenuBar, APairOpenedAfterASingleImageShowsTheResamplingInItsMenu) {
  for (int resample : {1, 0}) {
    SCOPED_TRACE(resample);
    test::TestFrame f;
    shell().nZResample = resample;
    const std::string dir = test::FreshFolder("resample_menu");
    ASSERT_TRUE(test::WriteJpeg(dir + "a_l.jpg", test::GradientDib(40, 30, 1).get()));
    ASSERT_TRUE(test::WriteJpeg(dir + "a_r.jpg", test::GradientDib(40, 30, 2).get()));
    frame().singleImageMode = 1;
    f.window->SetMenu(MenuName::LentivaSgl);
    frame().leftFileName = dir + "a_l.jpg";
    frame().rightFileName = dir + "a_r.jpg";
    f.window->bus().Send(cmd::kLoadPair);
    ASSERT_EQ(f.window->menuName(), MenuName::Lentiva);
    QAction* item = nullptr;
    for (QMenu* menu : TopMenus(*f.window))
      if (!item) item = FindMenuAction(menu, 2213);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->isChecked(), resample == 1);
  }
  shell().nZResample = 0;
}

TEST(MenuBar, TopMenuMnemonicsAreNoAccelerators) {
  for (MenuName name : kMenus) {
    std::set<int> seen;
    for (const TopMenu& top : MenuStructure(name)) {
      const QKeySequence mnemonic = QKeySequence::mnemonic(QString::fromUtf8(top.title.c_str()));
      ASSERT_EQ(mnemonic.count(), 1) << top.title;
      const int key = mnemonic[0].key();
      EXPECT_EQ(mnemonic[0].keyboardModifiers(), Qt::AltModifier) << top.title;
      EXPECT_EQ(AcceleratorCommand(key, Qt::AltModifier), 0) << top.title << " takes the key of a command";
      EXPECT_TRUE(seen.insert(key).second) << top.title << " shares its letter";
    }
  }
}

int MnemonicKey(const std::string& text) {
  const QKeySequence m = QKeySequence::mnemonic(QString::fromUtf8(text.c_str()));
  return m.count() ? m[0].key() : 0;
}

void ExpectOwnPopupLetters(const std::vector<MenuEntry>& entries, const std::string& where) {
  for (const MenuEntry& popup : entries) {
    // Our grouping submenus; the table's own popups carry their key after a tab.
    if (popup.popupTitle.empty() || popup.popupTitle.find('\t') != std::string::npos) continue;
    const int key = MnemonicKey(popup.popupTitle);
    EXPECT_NE(key, 0) << popup.popupTitle;
    for (const MenuEntry& other : entries) {
      if (&other == &popup) continue;
      const std::string text = other.popupTitle.empty() ? (other.id ? FindCommand(other.id)->menuText : "") : other.popupTitle;
      EXPECT_NE(MnemonicKey(text), key) << where << ": " << popup.popupTitle << " and " << text;
    }
  }
}

TEST(MenuBar, SubmenuLettersOpenTheirSubmenu) {
  for (MenuName name : kMenus)
    for (const TopMenu& top : MenuStructure(name)) ExpectOwnPopupLetters(top.entries, top.title);
}

// A "&" shows when doubled; a single one must start a mnemonic (a letter or
// digit), and a text has at most one.
void ExpectAmpersandsShow(const std::string& text, const std::string& where) {
  int mnemonics = 0;
  for (size_t i = 0; i < text.size() && text[i] != '\t'; ++i) {
    if (text[i] != '&') continue;
    if (i + 1 < text.size() && text[i + 1] == '&') {
      ++i;
      continue;
    }
    const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    EXPECT_TRUE(std::isalnum(next) || next >= 0x80) << where << ": \"" << text << "\"";
    ++mnemonics;
  }
  EXPECT_LE(mnemonics, 1) << where << ": \"" << text << "\"";
}

void CheckEntries(const std::vector<MenuEntry>& entries) {
  for (const MenuEntry& e : entries) {
    if (!e.popupTitle.empty()) {
      ExpectAmpersandsShow(e.popupTitle, "popup");
      CheckEntries(e.popup);
    }
  }
}

TEST(MenuBar, ALiteralAmpersandShowsInItsItem) {
  for (const CommandInfo& c : AllCommands()) ExpectAmpersandsShow(c.menuText, std::to_string(c.id));
  for (MenuName name : kMenus)
    for (const TopMenu& top : MenuStructure(name)) {
      ExpectAmpersandsShow(top.title, "top");
      CheckEntries(top.entries);
    }
  EXPECT_EQ(PlainItemText(FindCommand(2263)->menuText), "Ajustement X/Y & recadrage...");
  EXPECT_EQ(CommandTooltip(2263), "Ajustement X/Y & recadrage...");
}

}  // namespace
}  // namespace lentiva
