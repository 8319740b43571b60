// The table of display modes: every batch output type belongs to exactly one
// mode, every mode has its composer, and a number that names no mode is shown
// and composed by nothing.
#include <gtest/gtest.h>

#include "stereo/display_mode.h"
#include "stereo/stereo_output.h"
#include "tests/formats/stereo_fixtures.h"

namespace lentiva {
namespace {

TEST(DisplayModeTraits, EachBatchOutputTypeHasOneModeAndEachModeOneRow) {
  const auto table = DisplayModeTable();
  EXPECT_EQ(table.size(), 22u);
  for (int t = 0; t < 32; ++t) {
    int owners = 0;
    for (const DisplayModeTraits& row : table) owners += row.batchOutputTypes >> t & 1;
    EXPECT_EQ(owners, t < 28 ? 1 : 0) << t;
  }
  // Each row is found by its number, and its composer makes a picture.
  ImageSlot left, right;
  left.image = test::MakeQuadrants(8, 6);
  right.image = test::MakeQuadrants(8, 6);
  const StereoPair pair{&left, &right};
  for (const DisplayModeTraits& row : table) {
    EXPECT_EQ(&DisplayModeTraitsOf(row.mode), &row) << row.mode;
    EXPECT_TRUE(ComposeStereoOutput(pair, row.mode, 0, 0, 0, ComposeParams{})) << row.mode;
  }
}

TEST(DisplayModeTraits, ANumberThatNamesNoModeShowsAndComposesNothing) {
  ImageSlot left, right;
  left.image = test::MakeQuadrants(8, 6);
  right.image = test::MakeQuadrants(8, 6);
  const StereoPair pair{&left, &right};
  for (int mode : {-1, 11, 19, 30, 98, 100}) {
    const DisplayModeTraits& t = DisplayModeTraitsOf(mode);
    EXPECT_FALSE(t.shown) << mode;
    EXPECT_EQ(t.batchOutputTypes, 0u) << mode;
    EXPECT_FALSE(ComposeStereoOutput(pair, mode, 0, 0, 0, ComposeParams{})) << mode;
  }
  EXPECT_EQ(DisplayModeOfBatchOutputType(-1), SideBySide);
  EXPECT_EQ(DisplayModeOfBatchOutputType(40), SideBySide);
}

}  // namespace
}  // namespace lentiva
