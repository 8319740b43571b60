// The dialogs of the alignment and colour commands as the frame runs them:
// the modal ones by template name through its port, the anti-ghost dialog
// modeless.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "shell/base/frame_services.h"

class QDialog;
class QWidget;

namespace lentiva {

class UiPort;
struct FrameState;

// What the dialogs take of the frame.
struct AlignDialogHost {
  FrameServices& services;
  QWidget* parent = nullptr;  // the frame: owner of the dialogs and of the view
  UiPort* ui = nullptr;
  FrameState* state = nullptr;
};

// True when `name` is one of these dialogs ("ANGLES", "ANGLESP", "COLOR",
// "COLORS", "ANAGSET", "APTANG"); its result word in `result`.
bool RunAlignDialog(const AlignDialogHost& host, const std::string& name, int& result);

// "ANALUX", deleted when closed; each change of its curves redraws the view
// with RecomposeAntiGhostView.
QDialog* CreateAntiGhostDialog(const AlignDialogHost& host);
// The ghost-reduced view composed again from its zoomed eyes; any other view
// (or an OpenGL window open) gets the colour-anaglyph command 2009.
void RecomposeAntiGhostView(const AlignDialogHost& host);

}  // namespace lentiva
