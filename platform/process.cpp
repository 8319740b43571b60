#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace lentiva::platform {
namespace {

// Spawns the program; the child's pid, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& workdir) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workdir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kProgramNotStarted;
  }
  if (WIFEXITED(status)) {
    // posix_spawnp reports a failed exec (missing program, bad folder) as exit 127.
    return WEXITSTATUS(status);
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kProgramNotStarted;
}

}  // namespace

int RunProgram(const std::vector<std::string>& argv, const std::string& workdir) {
  pid_t pid = Spawn(argv, workdir);
  if (pid < 0) return kProgramNotStarted;
  return Wait(pid);
}

bool StartProgram(const std::vector<std::string>& argv, const std::string& workdir) {
  pid_t pid = Spawn(argv, workdir);
  if (pid < 0) return false;
  // Reap the child when it ends so that it leaves no zombie behind.
  std::thread([pid] { Wait(pid); }).detach();
  return true;
}

}  // namespace lentiva::platform
