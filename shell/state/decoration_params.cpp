#include "shell/state/decoration_params.h"

#include "core/decoration_settings.h"

namespace lentiva {
namespace {

// Each style field beside the state's field of the same name, so that the
// copies both ways list them once.
template <typename State, typename Style>
void EachBorderField(State& s, Style& b, auto&& f) {
  f(s.ShowBorder, b.ShowBorder);
  f(s.BorderMiddleRoundCorners, b.BorderMiddleRoundCorners);
  f(s.BorderOuterDisplay, b.BorderOuterDisplay);
  f(s.BorderMiddleDisplay, b.BorderMiddleDisplay);
  f(s.BorderInnerDisplay, b.BorderInnerDisplay);
  f(s.BorderOuterSave, b.BorderOuterSave);
  f(s.BorderMiddleSave, b.BorderMiddleSave);
  f(s.BorderInnerSave, b.BorderInnerSave);
  f(s.BorderOuterColor, b.BorderOuterColor);
  f(s.BorderMiddleColor, b.BorderMiddleColor);
  f(s.BorderInnerColor, b.BorderInnerColor);
  f(s.BorderBackground, b.BorderBackground);
  f(s.BorderLRSpace, b.BorderLRSpace);
  f(s.BorderLRSpaceColor, b.BorderLRSpaceColor);
}

template <typename State, typename Style>
void EachFuzzyField(State& s, Style& z, auto&& f) {
  f(s.fuzzyBorderCorner, z.fuzzyBorderCorner);
  f(s.fuzzyBorderWidth, z.fuzzyBorderWidth);
  f(s.fuzzyBorderColor, z.fuzzyBorderColor);
  f(s.fuzzyBorderGradient, z.fuzzyBorderGradient);
}

template <typename State, typename Style>
void EachFloatWindowField(State& s, Style& w, auto&& f) {
  f(s.floatWindowUnit, w.floatWindowUnit);
  f(s.floatWindowRounded, w.floatWindowRounded);
  f(s.floatWindowOuter, w.floatWindowOuter);
  f(s.floatWindowMiddle, w.floatWindowMiddle);
  f(s.floatWindowInner, w.floatWindowInner);
  f(s.floatWindowOffset, w.floatWindowOffset);
  f(s.floatWindowOuterColor, w.floatWindowOuterColor);
  f(s.floatWindowMiddleColor, w.floatWindowMiddleColor);
  f(s.floatWindowInnerColor, w.floatWindowInnerColor);
}

constexpr auto kToStyle = [](const auto& state, auto& style) { style = state; };
constexpr auto kToState = [](auto& state, const auto& style) { state = style; };

}  // namespace

DecorationSettings& decorations() {
  static DecorationSettings settings;
  return settings;
}

LogFont& logFontSetting() {
  static LogFont font{};
  return font;
}

BorderStyle BorderStyleOf(const ShellState& state) {
  BorderStyle style;
  EachBorderField(state, style, kToStyle);
  return style;
}

FuzzyBorderStyle FuzzyBorderStyleOf(const ShellState& state) {
  FuzzyBorderStyle style;
  EachFuzzyField(state, style, kToStyle);
  return style;
}

FloatWindowStyle FloatWindowStyleOf(const ShellState& state) {
  FloatWindowStyle style;
  EachFloatWindowField(state, style, kToStyle);
  return style;
}

void SetBorderStyle(ShellState& state, const BorderStyle& style) { EachBorderField(state, style, kToState); }
void SetFuzzyBorderStyle(ShellState& state, const FuzzyBorderStyle& style) { EachFuzzyField(state, style, kToState); }
void SetFloatWindowStyle(ShellState& state, const FloatWindowStyle& style) {
  EachFloatWindowField(state, style, kToState);
}

std::string BorderSettingOf(const ShellState& state) {
  return FormatBorderSetting(BorderStyleOf(state), FuzzyBorderStyleOf(state));
}

std::string FloatWindowSettingOf(const ShellState& state) {
  return FormatFloatWindowSetting(FloatWindowStyleOf(state));
}

void LoadShellDecorationSettings(ShellState& state) {
  EditedDecorationStyles styles(state);
  LoadDecorationSettings(decorations(), styles.border, styles.fuzzy, styles.floatWindow);
}

EditedDecorationStyles::EditedDecorationStyles(ShellState& state)
    : border(BorderStyleOf(state)),
      fuzzy(FuzzyBorderStyleOf(state)),
      floatWindow(FloatWindowStyleOf(state)),
      state_(state) {}

EditedDecorationStyles::~EditedDecorationStyles() {
  SetBorderStyle(state_, border);
  SetFuzzyBorderStyle(state_, fuzzy);
  SetFloatWindowStyle(state_, floatWindow);
}

}  // namespace lentiva
