// The stored texts of the window's border, soft-border and floating-window
// styles and the copy of them a dialog edits; the window's decoration values
// and font.
#pragma once

#include <string>

#include "core/decoration_settings.h"
#include "core/frames_borders.h"
#include "core/fuzzy_border.h"
#include "platform/win_layout.h"
#include "shell/state/shell_state.h"

namespace lentiva {

// The window's decoration values (text band, logo, canvas format and the
// small edit dialogs) and the one font of its text tools, which the text
// band's look holds.
DecorationSettings& decorations();
LogFont& logFontSetting();

// The stored texts of the state's "border" and "Flwin".
std::string BorderSettingOf(const ShellState& state);
std::string FloatWindowSettingOf(const ShellState& state);

// Reads the decoration settings, "border" and "Flwin" into the state.
void LoadShellDecorationSettings(ShellState& state);

// A copy of the state's styles for a dialog that edits them by reference;
// it writes them back into the state when it goes (a temporary of it at the
// end of the call that edits it), whatever the dialog's answer.
class EditedDecorationStyles {
 public:
  explicit EditedDecorationStyles(ShellState& state);
  ~EditedDecorationStyles();
  EditedDecorationStyles(const EditedDecorationStyles&) = delete;
  EditedDecorationStyles& operator=(const EditedDecorationStyles&) = delete;

  BorderStyle border;
  FuzzyBorderStyle fuzzy;
  FloatWindowStyle floatWindow;

 private:
  ShellState& state_;
};

}  // namespace lentiva
