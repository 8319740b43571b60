// Starting outside programs with an argument vector (never through a shell),
// in a working folder of their own.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lentiva::platform {

inline constexpr int kProgramNotStarted = -1;

// Runs argv[0] (looked up on PATH when it has no "/") with the arguments and
// waits for it. Returns its exit code, kProgramNotStarted when it could not be
// started, or 128 + signal when a signal ended it. An empty workdir keeps ours.
int RunProgram(const std::vector<std::string>& argv, const std::string& workdir = {});

// How a waited-for program runs. Empty paths keep ours (folder, stdin, stdout,
// stderr); stdout and stderr files are created or truncated, and the same path
// for both gives one file with both streams in order.
struct RunOptions {
  std::string workdir;
  std::string stdinPath;
  std::string stdoutPath;
  std::string stderrPath;
  // Called every 50 ms while the program runs, with the number of polls so
  // far; returning false ends the program (SIGTERM, then SIGKILL after 2 s).
  std::function<bool(int polls)> poll;
};

// RunProgram with options. A program ended by the poll gives 128 + SIGTERM
// (or SIGKILL); a stdin file that cannot be opened, kProgramNotStarted.
int RunProgram(const std::vector<std::string>& argv, const RunOptions& options);

// Starts the program and returns at once; true when it was started.
bool StartProgram(const std::vector<std::string>& argv, const std::string& workdir = {});

// The file RunProgram would start for `name` (one without "/" looked up on
// PATH): the first regular file there that may be executed, empty when none.
std::string FindProgram(const std::string& name);
// What the user is told when an outside program is not there: every name or
// path looked for ("Programme introuvable : /t/cosima ou /t/cosima.exe").
std::string MissingProgramText(const std::vector<std::string>& lookedFor);

}  // namespace lentiva::platform
