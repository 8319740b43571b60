// The print commands with too little memory for their pictures: the
// composed pair, or the page's picture made from it. Each says so in the
// program's words for a lack of memory, not as print data or a bitmap that
// could not be made.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QTimer>

#include <cstring>

#include "core/save_failure.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "publish/dialogs/print_dialogs.h"
#include "shell/base/command_bus.h"
#include "shell/state/pair_records.h"
#include "shell/state/shell_state.h"
#include "stereo/display_mode.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/modal_guard.h"
#include "tests/shell_memory/allocation_cap.h"
#include "tests/support/test_env.h"


namespace lentiva {
namespace {

using test::FlatEye;

struct Case {
  const char* name;
  int id;
  // 3000: the side-by-side pair takes 54 MB, past the 48 MB one allocation
  // may take here (allocation_limit.cpp); 2600: the pair's 41 MB are made,
  // its 54 MB page picture is not.
  int side;
};

struct PrintShortOfMemory : ::testing::TestWithParam<Case> {};

TEST_P(PrintShortOfMemory, SaysItAsALackOfMemory) {
#ifndef LENTIVA_ALLOCATION_LIMIT
  GTEST_SKIP() << "the allocation limit needs AddressSanitizer";
#else
  const Case& c = GetParam();
  test::TestFrame f;
  InstallPublishCommands();
  // The print file is made in the run's private folder, as the start-up names it.
  SetRunTempFolderName("lva_tmp_print_short");
  const std::string folder = test::FreshFolder("print_short");
  PairRecords& pr = pairRecords();
  pr.slotRecordA.image = FlatEye(c.side, 40), pr.slotRecordA.loaded = 1, pr.slotRecordA.path = folder + "p_l.jpg";
  pr.slotRecordB.image = FlatEye(c.side, 90), pr.slotRecordB.loaded = 1, pr.slotRecordB.path = folder + "p_r.jpg";
  ASSERT_TRUE(pr.slotRecordA.image && pr.slotRecordB.image);
  frame().leftLoaded = frame().rightLoaded = 1;
  shell().displayMode = SideBySide;
  test::ScriptedMessageBoxes boxes;
  // The printer dialog, when the command gets that far, is accepted as it is.
  test::ModalGuard guard;
  bool dialogShown = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    auto* buttons = dialog ? dialog->findChild<QDialogButtonBox*>() : nullptr;
    if (!buttons) return;
    dialogShown = true;
    for (QAbstractButton* b : buttons->buttons())
      if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) {
        b->click();
        return;
      }
  });
  f.window->bus().Send(c.id);
  EXPECT_EQ(dialogShown, c.side == 2600) << "the pair was made";
  std::vector<std::string> said = f.ui->shown;
  for (const auto& box : boxes.shown()) said.push_back(box.text);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], kOutOfMemoryText);
#endif
}

const Case kCases[] = {
    {"PrintWithoutThePair", 2020, 3000},
    {"PrintCardWithoutThePair", 2203, 3000},
    {"PrintSetupWithoutThePair", 2059, 3000},
    {"PrintWithoutThePage", 2020, 2600},
};

INSTANTIATE_TEST_SUITE_P(UnderAMemoryLimit, PrintShortOfMemory, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lentiva
