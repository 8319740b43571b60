// The parameter dialogs of the edits: text band, logo, soft border, floating
// window, borders, custom crop size, canvas format, resize, sharpen and edge
// detection (modal), and the clone brush and grid dialogs (modeless). The
// modal ones return 0 after OK, 1 after Cancel. The styles they edit are the
// caller's; the preview images are the caller's and may be null.
#pragma once

#include <functional>

#include "core/progress.h"
#include "platform/window_ref.h"

class QWidget;
class QDialog;

namespace lentiva {

struct GridSettings;
struct CloneBrushSettings;
struct BorderStyle;
struct FuzzyBorderStyle;
struct FloatWindowStyle;
struct StatusMessage;
struct DecorationSettings;
struct LogFont;
class PackedDib;

// Shows a question as a box owned by `owner` and returns the answer.
using AskUser = std::function<int(platform::WindowRef owner, const StatusMessage& question)>;

// The text, logo, crop size, format, resize, sharpen and edge dialogs edit the
// decoration values given (the text dialog also their font).
// "Save the configuration" asks before it replaces the stored defaults.
int RunAddTextDialog(QWidget* parent, const PackedDib* preview, DecorationSettings& settings, const AskUser& ask);
int RunAddLogoDialog(QWidget* parent, const PackedDib* preview, DecorationSettings& settings, const AskUser& ask);
// Stores "border" with the borders given after OK.
// A preview that cannot be made is shown through `ask` in a box without an owner.
int RunFuzzyBorderDialog(QWidget* parent, const PackedDib* preview, FuzzyBorderStyle& fuzzy,
                         const BorderStyle& border, const AskUser& ask);
int RunFloatWinDialog(QWidget* parent, FloatWindowStyle& style);
int RunBorderDialog(QWidget* parent, BorderStyle& border, const FuzzyBorderStyle& fuzzy);
int RunTrimSizeDialog(QWidget* parent, DecorationSettings& settings);
int RunFormatDialog(QWidget* parent, const PackedDib* previewLeft, const PackedDib* previewRight,
                    DecorationSettings& settings, ProgressStop& progress);
int RunResizeDialog(QWidget* parent, DecorationSettings& settings);
int RunSharpenDialog(QWidget* parent, DecorationSettings& settings);
int RunEdgeDetectDialog(QWidget* parent, DecorationSettings& settings);

// Modeless: they change the settings passed in as the user moves the
// controls and call `changed` (the grid repaints the view); deleted on close.
// The clone brush's masks are made at the view's zoom as it is at each change.
QDialog* CreateCloneBrushDialog(QWidget* parent, CloneBrushSettings& settings, const int& zoomPercent,
                                std::function<void()> changed);
QDialog* CreateGridDialog(QWidget* parent, GridSettings& settings, std::function<void()> changed);

}  // namespace lentiva
