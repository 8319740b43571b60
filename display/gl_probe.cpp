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

#include "display/gl_viewer_child.h"
#include "display/program_child.h"
#include "display/stereo_gl_drawing.h"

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
  const bool built = StereoGlDrawing::BuildProgram(program) && program.bind();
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
  KeepParentHeadroom(args);
  ChildApplicationArguments appArgs(args);
  GlProbeAnswer answer;
  {
    QGuiApplication app(appArgs.argc(), appArgs.argv());
    QOpenGLContext context;
    context.setFormat(StereoGlDrawing::RequestedFormat());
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

// Before main: the program started as a probe, or as the viewers' drawing
// process, is only that.
const bool kProbeChecked = [] {
  const std::vector<std::string> args = OwnArguments();
  if (args.size() > 1 && args[1] == kGlProbeArgument) RunProbe(args);
  if (args.size() > 1 && args[1] == kGlViewerArgument) RunGlViewerChild(args);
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
  if (argv.empty()) argv = ProgramChildArguments(kGlProbeArgument);
  GlProbeAnswer answer;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    answer.failure = std::string("la sonde OpenGL ne peut pas être lancée : ") + std::strerror(errno);
    return answer;
  }
  int error = 0;
  const pid_t pid = SpawnProgramChild(file, argv, {{out[1], 1}}, &error);
  ::close(out[1]);
  if (pid < 0) {
    ::close(out[0]);
    answer.failure = std::string("la sonde OpenGL ne peut pas être lancée : ") + std::strerror(error);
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
  int status = ReapProgramChild(pid, timedOut ? 0 : left());
  if (timedOut || (status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && left() == 0)) {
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
