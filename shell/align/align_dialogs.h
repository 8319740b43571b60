// The dialogs of the alignment and colour commands as the frame runs them:
// the modal ones by template name through its port, the anti-ghost dialog
// modeless.
#pragma once

#include <string>

class QDialog;

namespace lentiva {

class MainFrame;

// True when `name` is one of these dialogs ("ANGLES", "ANGLESP", "COLOR",
// "COLORS", "ANAGSET", "APTANG"); its result word in `result`.
bool RunAlignDialog(MainFrame& frame, const std::string& name, int& result);

// "ANALUX", deleted when closed; each change of its curves redraws the view
// with RecomposeAntiGhostView.
QDialog* CreateAntiGhostDialog(MainFrame& frame);
// The ghost-reduced view composed again from its zoomed eyes; any other view
// (or an OpenGL window open) gets the colour-anaglyph command 2009.
void RecomposeAntiGhostView(MainFrame& frame);

}  // namespace lentiva
