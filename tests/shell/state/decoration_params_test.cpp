// The decoration styles as the window's state holds them.
#include "shell/state/decoration_params.h"

#include <gtest/gtest.h>

namespace lentiva {
namespace {

// Takes both decoration settings from text through an editable copy into the state and back to the
// same text, after checking that a fresh state formats like default styles.
TEST(DecorationParams, StylesStartAsTheStateAndGoBackIntoIt) {
  const ShellState fresh;
  EXPECT_EQ(BorderSettingOf(fresh), FormatBorderSetting(BorderStyle{}, FuzzyBorderStyle{}));
  EXPECT_EQ(FloatWindowSettingOf(fresh), FormatFloatWindowSetting(FloatWindowStyle{}));

  ShellState state;
  const std::string border = "1\t0\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\t15\t16\t17\t18\t";
  const std::string window = "0\t0\t1\t2\t3\t4\t5\t6\t7\t";
  {
    EditedDecorationStyles styles(state);
    ParseBorderSetting(border, styles.border, styles.fuzzy);
    ParseFloatWindowSetting(window, styles.floatWindow);
    EXPECT_EQ(state.border.ShowBorder, 0) << "written back only when the copy goes";
  }
  EXPECT_EQ(BorderSettingOf(state), border);
  EXPECT_EQ(FloatWindowSettingOf(state), window);
  // From the third on, each border field holds its own position, so 12 and 16 show which field
  // landed where; 7 is the ninth and last window field.
  EXPECT_EQ(state.border.BorderBackground, 12u);
  EXPECT_EQ(state.fuzzyBorder.fuzzyBorderGradient, 16);
  EXPECT_EQ(state.floatWindow.floatWindowInnerColor, 7u);
}

}  // namespace
}  // namespace lentiva
