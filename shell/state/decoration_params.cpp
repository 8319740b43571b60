/*
 * Keeps the one set of decoration values and moves the border, soft-border and floating-window
 * styles between the state, their stored texts and a dialog's copy.
 */
#include "shell/state/decoration_params.h"

#include "core/decoration_settings.h"

namespace lentiva {

DecorationSettings& decorations() {
  static DecorationSettings settings;
  return settings;
}

LogFont& logFontSetting() { return decorations().text.font; }

std::string BorderSettingOf(const ShellState& state) { return FormatBorderSetting(state.border, state.fuzzyBorder); }

std::string FloatWindowSettingOf(const ShellState& state) { return FormatFloatWindowSetting(state.floatWindow); }

void LoadShellDecorationSettings(ShellState& state) {
  LoadDecorationSettings(decorations(), state.border, state.fuzzyBorder, state.floatWindow);
}

EditedDecorationStyles::EditedDecorationStyles(ShellState& state)
    : border(state.border), fuzzy(state.fuzzyBorder), floatWindow(state.floatWindow), state_(state) {}

// Overwrites all three styles, so a change made directly in the state while the copy was alive is
// lost.
EditedDecorationStyles::~EditedDecorationStyles() {
  state_.border = border;
  state_.fuzzyBorder = fuzzy;
  state_.floatWindow = floatWindow;
}

}  // namespace lentiva
