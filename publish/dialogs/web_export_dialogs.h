// The web-export commands of the frame: galleries from a list of pictures
// (2067 inline viewer, 2199 thumbnail sheet), the slide show (2251) and the
// page of the shown pair (2157).
#pragma once

namespace lentiva {

class MainFrame;

void RunWebExportCommand(MainFrame& frame, int command);

}  // namespace lentiva
