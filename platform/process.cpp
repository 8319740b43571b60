#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace lentiva::platform {
namespace {

// Spawns the program; the child's pid, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const RunOptions& options) {
  if (argv.empty() || argv[0].empty()) return -1;
  // A missing stdin file would otherwise show as the program's own failure.
  if (!options.stdinPath.empty() && access(options.stdinPath.c_str(), R_OK) != 0) return -1;
  const std::string& workdir = options.workdir;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Redirections are opened before the change of folder, so relative paths are ours.
  if (!options.stdinPath.empty())
    posix_spawn_file_actions_addopen(&actions, 0, options.stdinPath.c_str(), O_RDONLY, 0);
  // A link at an output name is not followed: the child starts only when the
  // name is a file of its own.
  const int created = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
  if (!options.stdoutPath.empty())
    posix_spawn_file_actions_addopen(&actions, 1, options.stdoutPath.c_str(), created, 0600);
  if (!options.stderrPath.empty()) {
    if (options.stderrPath == options.stdoutPath)
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
      posix_spawn_file_actions_addopen(&actions, 2, options.stderrPath.c_str(), created, 0600);
  }
  if (!workdir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int StatusCode(int status) {
  if (WIFEXITED(status)) {
    // posix_spawnp reports a failed exec (missing program, bad folder) as exit 127.
    return WEXITSTATUS(status);
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kProgramNotStarted;
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return kProgramNotStarted;
  }
  return StatusCode(status);
}

// Waits in 50 ms polls; a poll that answers false ends the child.
int WaitPolling(pid_t pid, const std::function<bool(int)>& poll) {
  using namespace std::chrono_literals;
  int polls = 0;
  int termPolls = -1;  // polls since SIGTERM was sent
  for (;;) {
    int status = 0;
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return StatusCode(status);
    if (got < 0 && errno != EINTR) return kProgramNotStarted;
    std::this_thread::sleep_for(50ms);
    if (termPolls >= 0) {
      if (++termPolls == 40) kill(pid, SIGKILL);
      continue;
    }
    if (!poll(++polls)) {
      kill(pid, SIGTERM);
      termPolls = 0;
    }
  }
}

}  // namespace

int RunProgram(const std::vector<std::string>& argv, const std::string& workdir) {
  RunOptions options;
  options.workdir = workdir;
  return RunProgram(argv, options);
}

int RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  pid_t pid = Spawn(argv, options);
  if (pid < 0) return kProgramNotStarted;
  return options.poll ? WaitPolling(pid, options.poll) : Wait(pid);
}

bool StartProgram(const std::vector<std::string>& argv, const std::string& workdir) {
  RunOptions options;
  options.workdir = workdir;
  pid_t pid = Spawn(argv, options);
  if (pid < 0) return false;
  // Reap the child when it ends so that it leaves no zombie behind.
  std::thread([pid] { Wait(pid); }).detach();
  return true;
}

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  // posix_spawnp's own search: an empty entry is the current folder.
  const char* path = std::getenv("PATH");
  const std::string folders = path ? path : "/bin:/usr/bin";
  for (size_t start = 0;;) {
    const size_t colon = folders.find(':', start);
    std::string folder = folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

std::string MissingProgramText(const std::vector<std::string>& lookedFor) {
  std::string text = "Programme introuvable : ";
  for (size_t i = 0; i < lookedFor.size(); ++i) text += (i ? " ou " : "") + lookedFor[i];
  return text;
}

}  // namespace lentiva::platform
