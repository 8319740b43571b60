#include "display/gl_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "display/stereo_gl_window.h"

extern char** environ;

namespace lentiva {
namespace {

constexpr std::string_view kAnswerHead = "lentiva-gl-probe";
// A probe that has not answered by then is taken as hung (a loaded machine
// starts the program file in well under this).
constexpr int kProbeTimeoutMs = 30000;
constexpr size_t kAnswerLimit = 4096;

std::vector<std::string>& ProbeCommand() {
  static std::vector<std::string> command;
  return command;
}

std::optional<GlProbeAnswer>& LastAnswer() {
  static std::optional<GlProbeAnswer> answer;
  return answer;
}

// --- The probe itself (the child) -------------------------------------------

// The program's arguments, read before main has them.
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
  for (size_t start = 0; start < all.size() && args.size() < 4;) {
    const size_t end = all.find('\0', start);
    args.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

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
  for (const char* p = line + 7; *p && *p != '\n' && digits < 15; ++p)
    if (*p >= '0' && *p <= '9') {
      kb = kb * 10 + uint64_t(*p - '0');
      ++digits;
    }
  return kb * 1024;
}

// The address space the program may still map under its limit, as the
// probe's argument: "-" without a limit.
std::string HeadroomArgument() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return "-";
  const uint64_t mapped = MappedBytes();
  if (mapped == 0) return "-";
  return std::to_string(uint64_t(limit.rlim_cur) > mapped ? uint64_t(limit.rlim_cur) - mapped : 0);
}

// The probe may map no more than the program still may: the same memory
// situation (the probe maps its own OpenGL driver within that room, which
// the program may already hold).
void KeepHeadroom(const std::string& argument) {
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
  if (limit.rlim_cur != RLIM_INFINITY && wanted >= uint64_t(limit.rlim_cur)) return;
  limit.rlim_cur = rlim_t(wanted);
  ::setrlimit(RLIMIT_AS, &limit);
}

// Does what a viewer's window does with its context: a surface of the
// screen's size, the shader program, one frame drawn. A driver that faults
// on any of it (as llvmpipe may while it compiles, with little memory left)
// ends the probe here.
bool DrawAsTheWindowDoes(QOpenGLContext& context, GlProbeAnswer& answer) {
  QWindow surface;
  surface.setSurfaceType(QSurface::OpenGLSurface);
  surface.setFormat(context.format());
  QScreen* screen = QGuiApplication::primaryScreen();
  surface.setGeometry(screen ? screen->geometry() : QRect(0, 0, 1024, 768));
  surface.create();
  if (!context.makeCurrent(&surface)) return false;
  QOpenGLFunctions* gl = context.functions();
  const char* renderer = reinterpret_cast<const char*>(gl->glGetString(GL_RENDERER));
  const std::string name = renderer ? renderer : "";
  answer.software =
      name.empty() || name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos;
  gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &answer.maxTextureSize);
  QOpenGLShaderProgram program;
  const bool built = StereoGlWindow::BuildProgram(program) && program.bind();
  if (built) {
    const QSize size = surface.size();
    gl->glViewport(0, 0, size.width(), size.height());
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const GLfloat position[] = {-1, 1, 1, 1, -1, -1, 1, -1};
    const GLfloat coordinate[] = {0, 0, 1, 0, 0, 1, 1, 1};
    program.enableAttributeArray(0);
    program.enableAttributeArray(1);
    program.setAttributeArray(0, GL_FLOAT, position, 2);
    program.setAttributeArray(1, GL_FLOAT, coordinate, 2);
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    program.disableAttributeArray(0);
    program.disableAttributeArray(1);
    program.release();
    gl->glFinish();
  }
  context.doneCurrent();
  return built;
}

// Makes the viewers' context on the platform the program runs on, writes the
// answer line and leaves at once: nothing else of the program runs, and no
// exit handler of a half-started program either.
[[noreturn]] void RunProbe(const std::vector<std::string>& args) {
  if (args.size() > 3) KeepHeadroom(args[3]);
  std::string platform = args.size() > 2 && PlatformNameIsPlain(args[2]) ? args[2] : std::string();
  std::string program = "lentiva", option = "-platform";
  std::vector<char*> argv = {program.data()};
  if (!platform.empty()) {
    argv.push_back(option.data());
    argv.push_back(platform.data());
  }
  argv.push_back(nullptr);
  int argc = int(argv.size()) - 1;
  GlProbeAnswer answer;
  {
    QGuiApplication app(argc, argv.data());
    QOpenGLContext context;
    context.setFormat(StereoGlWindow::RequestedFormat());
    answer.context = context.create();
    if (answer.context) {
      answer.stereo = context.format().stereo();
      answer.context = DrawAsTheWindowDoes(context, answer);
    }
    std::printf("%.*s context=%d stereo=%d software=%d max=%d\n", int(kAnswerHead.size()), kAnswerHead.data(),
                answer.context ? 1 : 0, answer.stereo ? 1 : 0, answer.software ? 1 : 0, answer.maxTextureSize);
    std::fflush(stdout);
  }
  ::_exit(0);
}

// Before main: the program started as a probe is only that.
const bool kProbeChecked = [] {
  const std::vector<std::string> args = OwnArguments();
  if (args.size() > 1 && args[1] == kGlProbeArgument) RunProbe(args);
  return true;
}();

// --- The program's side ----------------------------------------------------

// "key=value" of the answer line, held to its range; `fallback` without it.
int Field(const std::string& line, const std::string& key, int low, int high, int fallback) {
  const std::string wanted = " " + key + "=";
  const size_t at = line.find(wanted);
  if (at == std::string::npos) return fallback;
  long value = 0;
  size_t i = at + wanted.size(), digits = 0;
  for (; i < line.size() && digits < 9 && line[i] >= '0' && line[i] <= '9'; ++i, ++digits)
    value = value * 10 + (line[i] - '0');
  if (digits == 0 || value < low || value > high) return fallback;
  return int(value);
}

GlProbeAnswer ParseAnswer(const std::string& output) {
  GlProbeAnswer answer;
  const size_t start = output.find(kAnswerHead);
  const size_t end = start == std::string::npos ? std::string::npos : output.find('\n', start);
  if (end == std::string::npos) {
    answer.failure = "la sonde OpenGL n'a rien répondu";
    return answer;
  }
  const std::string line = output.substr(start, end - start);
  answer.context = Field(line, "context", 0, 1, 0) == 1;
  answer.stereo = Field(line, "stereo", 0, 1, 0) == 1;
  answer.software = Field(line, "software", 0, 1, 1) == 1;
  answer.maxTextureSize = Field(line, "max", 0, 1 << 20, 0);
  if (!answer.context) answer.failure = "aucun contexte OpenGL de ce format ne peut être créé";
  return answer;
}

std::string EndText(int status) {
  if (WIFSIGNALED(status)) return "la sonde OpenGL s'est arrêtée sur le signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status)) return "la sonde OpenGL a fini avec le code " + std::to_string(WEXITSTATUS(status));
  return "la sonde OpenGL a fini sans réponse";
}

GlProbeAnswer RunChild() {
  std::vector<std::string> argv = ProbeCommand();
  // The very program file this process runs, even if another has since been
  // put at its name.
  std::string file = argv.empty() ? "/proc/self/exe" : argv[0];
  if (argv.empty()) {
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    argv = {program.empty() ? std::string("lentiva") : program, kGlProbeArgument,
            QGuiApplication::platformName().toStdString(), HeadroomArgument()};
  }
  GlProbeAnswer answer;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    answer.failure = std::string("la sonde OpenGL ne peut pas être lancée : ") + std::strerror(errno);
    return answer;
  }
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, file.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    answer.failure = std::string("la sonde OpenGL ne peut pas être lancée : ") + std::strerror(spawned);
    return answer;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kProbeTimeoutMs);
  auto left = [&] {
    return int(std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
  };
  std::string output;
  bool timedOut = false;
  // Read until the answer line is whole (something the child started may
  // hold the pipe open after it left), the pipe ends, or the time is out.
  auto answered = [&output] {
    const size_t head = output.find(kAnswerHead);
    return head != std::string::npos && output.find('\n', head) != std::string::npos;
  };
  while (!answered()) {
    pollfd p{out[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, left());
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timedOut = ready == 0;
      break;
    }
    char buffer[256];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, std::min(size_t(n), kAnswerLimit - std::min(output.size(), kAnswerLimit)));
    if (output.size() >= kAnswerLimit) break;
  }
  ::close(out[0]);
  // The child leaves right after its answer; one that does not by the
  // deadline is ended.
  int status = 0;
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      status = -1;
      break;
    }
    if (timedOut || left() == 0) {
      timedOut = true;
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    ::poll(nullptr, 0, 20);
  }
  if (timedOut) {
    answer.failure = "la sonde OpenGL n'a pas répondu à temps";
    return answer;
  }
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    answer.failure = status == -1 ? "la sonde OpenGL a fini sans réponse" : EndText(status);
    return answer;
  }
  return ParseAnswer(output);
}

}  // namespace

GlProbeAnswer ProbeOpenGl() {
  (void)kProbeChecked;
  GlProbeAnswer answer = RunChild();
  LastAnswer() = answer;
  return answer;
}

const GlProbeAnswer* LastGlProbeAnswer() { return LastAnswer() ? &*LastAnswer() : nullptr; }

void SetGlProbeCommand(std::vector<std::string> argv) { ProbeCommand() = std::move(argv); }

}  // namespace lentiva
