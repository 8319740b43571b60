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

// "ANALUX", deleted when closed; its changes send 2009 to the frame.
QDialog* CreateAntiGhostDialog(MainFrame& frame);

}  // namespace lentiva
