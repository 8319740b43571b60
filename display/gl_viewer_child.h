// The viewers' drawing process: the program file started with its own
// argument, handled before main. It makes the OpenGL context, draws into a
// window of its own placed inside the program's viewer window, and does what
// the program asks over its socket (gl_viewer_protocol.h). A driver that
// faults ends this process, not the program.
#pragma once

#include <string>
#include <vector>

namespace lentiva {

// The argument that makes the program the drawing process; after it come the
// platform, the room left (see program_child.h), the id of the window to draw
// in (0: a window of its own) and "1" for stereo buffers taken as granted.
inline constexpr const char* kGlViewerArgument = "--lentiva-gl-viewer";

// Runs the drawing process with the program's arguments; never returns.
[[noreturn]] void RunGlViewerChild(const std::vector<std::string>& args);

}  // namespace lentiva
