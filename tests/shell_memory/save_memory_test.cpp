// The window's commands that write the composed pair, with too
// little memory for it: each says so in the program's words for a lack of
// memory ("Mémoire insuffisante : la commande n'a pas abouti.") rather than
// naming the data it could not make, and writes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "shell/base/command_bus.h"
#include "shell/state/pair_records.h"
#include "shell/state/shell_state.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/shell_memory/allocation_cap.h"
#include "tests/support/test_env.h"


namespace lentiva {
namespace {

// Each eye 27 MB, their side-by-side picture 54 MB: past the 48 MB that one
// allocation may take here (allocation_limit.cpp).
constexpr int kSide = 3000;

DibPtr FlatEye(uint8_t value) { return test::FlatEye(kSide, value); }

struct Case {
  const char* name;
  int id;
  const char* file;  // the name the save dialog gives, "" for none
};

struct ShortOfMemory : ::testing::TestWithParam<Case> {};

TEST_P(ShortOfMemory, SaysItAsALackOfMemory) {
#ifndef LENTIVA_ALLOCATION_LIMIT
  GTEST_SKIP() << "the allocation limit needs AddressSanitizer";
#else
  const Case& c = GetParam();
  test::TestFrame f;
  const std::string folder = test::FreshFolder("short");
  PairRecords& pr = pairRecords();
  pr.slotRecordA.image = FlatEye(40), pr.slotRecordA.loaded = 1, pr.slotRecordA.path = folder + "p_l.jpg";
  pr.slotRecordB.image = FlatEye(90), pr.slotRecordB.loaded = 1, pr.slotRecordB.path = folder + "p_r.jpg";
  ASSERT_TRUE(pr.slotRecordA.image && pr.slotRecordB.image);
  frame().leftLoaded = frame().rightLoaded = 1;
  frame().imageModified = 1;
  if (*c.file) f.ui->names = {folder + c.file};
  f.window->bus().Send(c.id);
  ASSERT_EQ(f.ui->shown.size(), 1u);
  EXPECT_EQ(f.ui->shown[0], CommandFailureText(CommandFailure::OutOfMemory));
  EXPECT_TRUE(std::filesystem::is_empty(folder)) << "nothing written";
  EXPECT_EQ(frame().imageModified, 1);
#endif
}

const Case kCases[] = {
    {"PngSave", 2001, "pair.png"},  {"TiffSave", 2001, "pair.tif"}, {"BmpSave", 2001, "pair.bmp"},
    {"GifSave", 2001, "pair.gif"},  {"AnimatedGif", 2229, "anim.gif"}, {"PairOn960x640", 2268, ""},
    {"ViewerSheet", 2267, ""},
};

INSTANTIATE_TEST_SUITE_P(WindowCommands, ShortOfMemory, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lentiva
