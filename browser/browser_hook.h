// What the frame asks of the browser beyond its two commands: the destination
// dialog of its copy and move, the return to the browser when a frame opened
// from it closes, and the browser's thread and window at the program's end.
#pragma once

namespace lentiva {

void InstallBrowserFrameHooks();

}  // namespace lentiva
