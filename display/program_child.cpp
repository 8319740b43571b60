/*
 * Builds the command line for running this program again in another role, starts such a child and
 * collects its end. The argument vector is positional: program, role, Qt platform name, memory
 * headroom, then the extras. OwnArguments reads such a vector back from the running process;
 * ChildApplicationArguments takes index 2 from it and KeepParentHeadroom index 3, so writer and
 * readers must change together. A pid from SpawnProgramChild stays a zombie after its end until
 * ReapProgramChild has waited for it.
 */
#include "display/program_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>

extern char** environ;

namespace lentiva {
namespace {

// Accepts 1 to 64 letters, digits, '-' or '_'. "xcb" passes, while a name with ':' or '/' fails,
// so no plugin options or path get into "-platform".
bool PlatformNameIsPlain(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
  return true;
}

// The address space this process has mapped, in bytes (0 when unknown).
uint64_t MappedBytes() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[8192];
  ssize_t n;
  do n = ::read(fd, buffer, sizeof buffer - 1);
  while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return 0;
  buffer[n] = '\0';
  const char* line = std::strstr(buffer, "VmSize:");
  if (!line) return 0;
  uint64_t kb = 0;
  int digits = 0;
  // Starts past the 7 characters of "VmSize:" and skips the padding: "VmSize:   20480 kB" gives
  // 20480, returned as 20971520 bytes. Fifteen digits times 1024 still fit in 64 bits.
  for (const char* p = line + 7; *p && *p != '\n' && digits < 15; ++p)
    if (*p >= '0' && *p <= '9') {
      kb = kb * 10 + uint64_t(*p - '0');
      ++digits;
    }
  return kb * 1024;
}

// The address space the program may still map under its limit: "-" without a limit.
std::string HeadroomArgument() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return "-";
  const uint64_t mapped = MappedBytes();
  if (mapped == 0) return "-";
  // With a 4 GiB limit and 1 GiB mapped this is "3221225472". A process already past its limit
  // gives "0", as the unsigned difference would wrap.
  return std::to_string(uint64_t(limit.rlim_cur) > mapped ? uint64_t(limit.rlim_cur) - mapped : 0);
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own fault handler would turn a driver's fault into an exit
// code: the child ends by the signal, as the program's does.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  std::string asan = "ASAN_OPTIONS=";
  for (char** e = environ; e && *e; ++e) {
    // The user's own options stay in front; ours follow, since the later setting of an option
    // wins.
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0) asan = std::string(*e) + ":";
    else env.emplace_back(*e);
  }
  env.push_back(asan + "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0");
  return env;
}
#endif

}  // namespace

std::vector<std::string> OwnArguments() {
  std::vector<std::string> args;
  const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return args;
  char buffer[4096];
  std::string all;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || all.size() > 16 * sizeof buffer) break;
    all.append(buffer, size_t(n));
  }
  ::close(fd);
  // Arguments are split at their NULs, empty ones kept. The NUL after the last argument adds no
  // empty entry, and no more than eight are returned.
  for (size_t start = 0; start < all.size() && args.size() < 8;) {
    const size_t end = all.find('\0', start);
    args.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

std::vector<std::string> ProgramChildArguments(const char* role, const std::vector<std::string>& extra) {
  const std::string program = QCoreApplication::applicationFilePath().toStdString();
  std::vector<std::string> argv = {program.empty() ? std::string("lentiva") : program, role,
                                   QGuiApplication::platformName().toStdString(), HeadroomArgument()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return argv;
}

ChildApplicationArguments::ChildApplicationArguments(const std::vector<std::string>& args) {
  strings_.push_back("lentiva");
  if (args.size() > 2 && PlatformNameIsPlain(args[2])) {
    strings_.push_back("-platform");
    strings_.push_back(args[2]);
  }
  // Pointers are taken only once strings_ is complete: a later push_back could move the strings
  // and leave argv_ dangling.
  for (std::string& s : strings_) argv_.push_back(s.data());
  argc_ = int(argv_.size());
  argv_.push_back(nullptr);
}

// The child may map no more than the program still may: the same memory
// situation (the child maps its own OpenGL driver within that room, which
// the program may already hold).
void KeepParentHeadroom(const std::vector<std::string>& args) {
  if (args.size() < 4) return;
  const std::string& argument = args[3];
  // Nineteen digits stay below 2^64, so the sum cannot overflow. The "-" for no known limit fails
  // the digit test and leaves the limit alone.
  if (argument.empty() || argument.size() > 19) return;
  uint64_t headroom = 0;
  for (char c : argument) {
    if (c < '0' || c > '9') return;
    headroom = headroom * 10 + uint64_t(c - '0');
  }
  const uint64_t mapped = MappedBytes();
  rlimit limit{};
  if (mapped == 0 || ::getrlimit(RLIMIT_AS, &limit) != 0) return;
  const uint64_t wanted = mapped + headroom;
  // The limit is only ever lowered: 200 MiB mapped here plus 3072 MiB of headroom sets 3272 MiB,
  // unless the present limit is that low already. The hard limit stays as it was.
  if (limit.rlim_cur != RLIM_INFINITY && wanted >= uint64_t(limit.rlim_cur)) return;
  limit.rlim_cur = rlim_t(wanted);
  ::setrlimit(RLIMIT_AS, &limit);
}

// Returns the pid, or -1 with the error number in `error` when that is not null. argv is taken by
// value because args points into its writable characters until the spawn.
pid_t SpawnProgramChild(const std::string& file, std::vector<std::string> argv,
                        const std::vector<std::pair<int, int>>& descriptors, int* error) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  char** env = environ;
#if defined(__SANITIZE_ADDRESS__)
  std::vector<std::string> own = ChildEnvironment();
  std::vector<char*> envp;
  for (std::string& e : own) envp.push_back(e.data());
  envp.push_back(nullptr);
  env = envp.data();
#endif
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The pairs are applied in order, after stdin is opened on /dev/null: a pair onto 0 replaces
  // that, and a target that is a later pair's source overwrites it.
  for (const auto& [from, to] : descriptors) posix_spawn_file_actions_adddup2(&actions, from, to);
  // The child starts with no signal blocked and each at its default, whatever
  // the thread that starts it holds: a fault must end it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, file.c_str(), &actions, &attributes, args.data(), env);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    if (error) *error = spawned;
    return -1;
  }
  return pid;
}

// Returns the raw wait status, to be read with WIFEXITED and the like, or -1 when there is no such
// child to wait for.
int ReapProgramChild(pid_t pid, int graceMs) {
  if (pid <= 0) return -1;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(graceMs, 0));
  int status = 0;
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    // Tested after waitpid, so a child that has already ended is collected unkilled even with a
    // grace of 0.
    if (Clock::now() >= deadline) break;
    ::poll(nullptr, 0, 10);
  }
  ::kill(pid, SIGKILL);
  // SIGKILL cannot be caught, so this wait blocks without a deadline. The status may still be a
  // normal exit if the child ended just before the signal.
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, 0);
    if (got == pid) return status;
    if (got < 0 && errno != EINTR) return -1;
  }
}

}  // namespace lentiva
