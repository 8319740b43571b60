// Child processes of the program file itself, for the work with the display's
// OpenGL driver that must not end the program when the driver faults: the
// probe of the display (gl_probe.h) and the viewers' drawing process
// (stereo_gl_window.h). The child is the very file this process runs, started
// with its role as first argument and handled before main (a static
// initializer), so that nothing else of the program runs in it; test programs
// that link the viewers can be the child too. Under an address-space limit
// the child gets no more room than the program still has.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace lentiva {

// The program's arguments as the kernel holds them (readable before main),
// at most the first eight.
std::vector<std::string> OwnArguments();

// A child's arguments: the program file, its role, the platform the program
// runs on, the room the program may still map (or "-"), then `extra`.
std::vector<std::string> ProgramChildArguments(const char* role, const std::vector<std::string>& extra = {});
// In the child: the arguments its QGuiApplication is made with, the
// program's name and, when the platform argument is a plain platform name,
// "-platform" and that name (they live as long as this object).
class ChildApplicationArguments {
 public:
  explicit ChildApplicationArguments(const std::vector<std::string>& args);
  int& argc() { return argc_; }
  char** argv() { return argv_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> argv_;
  int argc_ = 0;
};
// In the child: the room kept (RLIMIT_AS lowered to what the parent had left).
void KeepParentHeadroom(const std::vector<std::string>& args);

// Starts `argv` (argv[0] is the file; "/proc/self/exe" runs the very program
// file even when another has been put at its name), standard input from
// /dev/null, each pair's first descriptor given to the child as its second.
// A sanitized build's child lets a fault end it by its signal, as the
// product's would. The child's id, or -1 with `error` set.
pid_t SpawnProgramChild(const std::string& file, std::vector<std::string> argv,
                        const std::vector<std::pair<int, int>>& descriptors, int* error);

// Reaps the child: waits for its end at most `graceMs`, then kills it and
// waits for that. Its wait status (-1 when it cannot be had).
int ReapProgramChild(pid_t pid, int graceMs);

}  // namespace lentiva
