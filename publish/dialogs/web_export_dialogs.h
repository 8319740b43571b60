// The web-export commands of the frame: galleries from a list of pictures
// (2067 inline viewer, 2199 thumbnail sheet), the slide show (2251) and the
// page of the shown pair (2157).
#pragma once

class QWidget;

namespace lentiva {

class MainFrame;

void RunWebExportCommand(MainFrame& frame, int command);
// The gallery (2067, 2199) or slide-show (2251) dialog: the file dialog with
// the export's options, built from its own buttons.
void RunWebExportDialog(QWidget* owner, int command);

}  // namespace lentiva
