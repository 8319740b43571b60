// Whether this display can give the viewers an OpenGL context, asked of a
// short-lived child process rather than of the program itself: a driver that
// faults while it makes the context (it may, with little memory left) ends
// the child, and the program with its unsaved pair goes on. The child is the
// running program file itself, started with one argument that makes it do
// what a viewer's window does with its context (the context of the viewers'
// format, a surface of the screen's size, the shader program, one frame),
// say what it got and leave before anything else of the program starts.
// Under an address-space limit the probe gets no more room than the program
// still has.
#pragma once

#include <string>
#include <vector>

namespace lentiva {

struct GlProbeAnswer {
  bool context = false;     // a context of the viewers' format was made
  bool stereo = false;      // with stereo (quad) buffers
  bool software = true;     // drawn by a software renderer (or unknown)
  int maxTextureSize = 0;   // 0: unknown
  std::string failure;      // why there is no context: the child's end
};

// Runs the probe now and waits for its answer (a probe that does not answer
// in time is ended and counts as a failure). The memory left may differ from
// one call to the next: nothing is kept but the last answer.
GlProbeAnswer ProbeOpenGl();
// The answer of the last probe of this run, or none yet.
const GlProbeAnswer* LastGlProbeAnswer();

// Tests: the command run as the probe instead of the program (empty: the
// program itself). Its standard output is read as the program's probe writes it.
void SetGlProbeCommand(std::vector<std::string> argv);

// The argument that makes the program a probe.
inline constexpr const char* kGlProbeArgument = "--lentiva-gl-probe";

}  // namespace lentiva
