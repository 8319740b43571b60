// The parameter dialogs of the edits: text band, logo, soft border, floating
// window, borders, custom crop size, canvas format, resize, sharpen and edge
// detection (modal), and the clone brush and grid dialogs (modeless). The
// modal ones return the shared dialog result: 0 after OK, 1 after Cancel.
#pragma once

#include <functional>

class QWidget;
class QDialog;

namespace lentiva {

struct GridSettings;
struct CloneBrushSettings;

int RunAddTextDialog(QWidget* parent);
int RunAddLogoDialog(QWidget* parent);
int RunFuzzyBorderDialog(QWidget* parent);
int RunFloatWinDialog(QWidget* parent);
int RunBorderDialog(QWidget* parent);
int RunTrimSizeDialog(QWidget* parent);
int RunFormatDialog(QWidget* parent);
int RunResizeDialog(QWidget* parent);
int RunSharpenDialog(QWidget* parent);
int RunEdgeDetectDialog(QWidget* parent);

// Modeless: they change the settings passed in as the user moves the
// controls and call `changed` (the grid repaints the view); deleted on close.
QDialog* CreateCloneBrushDialog(QWidget* parent, CloneBrushSettings& settings, std::function<void()> changed);
QDialog* CreateGridDialog(QWidget* parent, GridSettings& settings, std::function<void()> changed);

}  // namespace lentiva
