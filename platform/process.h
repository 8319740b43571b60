// Starting outside programs with an argument vector (never through a shell),
// in a working folder of their own.
#pragma once

#include <string>
#include <vector>

namespace lentiva::platform {

inline constexpr int kProgramNotStarted = -1;

// Runs argv[0] (looked up on PATH when it has no "/") with the arguments and
// waits for it. Returns its exit code, kProgramNotStarted when it could not be
// started, or 128 + signal when a signal ended it. An empty workdir keeps ours.
int RunProgram(const std::vector<std::string>& argv, const std::string& workdir = {});

// Starts the program and returns at once; true when it was started.
bool StartProgram(const std::vector<std::string>& argv, const std::string& workdir = {});

}  // namespace lentiva::platform
