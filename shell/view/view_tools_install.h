// Connects the view's mouse tools and navigator to the frame: the commands
// and status texts they send, the forwarding of every command to the tools
// while one is active, and the commands that show the navigator (2028) and
// start the automatic scrolls (2175, 2188).
#pragma once

namespace lentiva {

class MainFrame;

void InstallViewTools(MainFrame& frame);

}  // namespace lentiva
