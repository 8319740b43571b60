// The stereo viewers' OpenGL back end beside the plain driver call it wraps:
// two 4096 x 4096 eyes uploaded into their textures, and one side-by-side
// picture of 2 x 1920 x 1080 uploaded and drawn to the window, each against a
// bare glTexSubImage2D of the same bytes in the same context. Needs a display
// with OpenGL (run under xvfb-run); without one the benchmarks say so and skip.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <cstdlib>
#include <memory>

#include "bench/photo_eye.h"
#include "core/packed_dib.h"
#include "display/stereo_gl_drawing.h"

namespace {

using namespace lentiva;

constexpr int kEyeSide = 4096;
constexpr int kScreenW = 1920, kScreenH = 1080;
constexpr unsigned kBgr = 0x80E0, kBgra = 0x80E1;

// One window for the whole run, shown and initialised; closed before the
// application ends.
std::unique_ptr<StereoGlDrawing> window;

StereoGlDrawing* Window() {
  if (!window) {
    window = std::make_unique<StereoGlDrawing>();
    window->resize(kScreenW, kScreenH);
    window->show();
    QElapsedTimer wait;
    wait.start();
    while (!window->initialized() && wait.elapsed() < 5000) QGuiApplication::processEvents();
  }
  return window->initialized() ? window.get() : nullptr;
}

// The floor: a texture of the viewer's size and format, filled by one call.
struct PlainTexture {
  GLuint id = 0;
  explicit PlainTexture(StereoGlDrawing* window, int side) {
    window->makeCurrent();
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    gl->glGenTextures(1, &id);
    gl->glBindTexture(GL_TEXTURE_2D, id);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, side, side, 0, kBgra, GL_UNSIGNED_BYTE, nullptr);
  }
  void Upload(const PackedDib* dib) {
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    gl->glBindTexture(GL_TEXTURE_2D, id);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GetDibWidth(dib), GetDibHeight(dib), kBgr, GL_UNSIGNED_BYTE,
                        GetDibBits(dib));
    gl->glFinish();
  }
};

void Finish(StereoGlDrawing* window) {
  window->makeCurrent();
  QOpenGLContext::currentContext()->functions()->glFinish();
}

void BM_UploadTwoEyes(benchmark::State& state) {
  StereoGlDrawing* window = Window();
  if (!window) return state.SkipWithError("no OpenGL display");
  DibPtr left = bench::PhotoEye(kEyeSide, kEyeSide, 0), right = bench::PhotoEye(kEyeSide, kEyeSide, 40);
  // The textures are made by the first upload, as the viewer's first picture does.
  window->SetTextureFromBgrRows(0, kEyeSide, GetDibBits(left.get()), kEyeSide, kEyeSide);
  window->SetTextureFromBgrRows(1, kEyeSide, GetDibBits(right.get()), kEyeSide, kEyeSide);
  Finish(window);
  for (auto _ : state) {
    window->SetTextureFromBgrRows(0, kEyeSide, GetDibBits(left.get()), kEyeSide, kEyeSide);
    window->SetTextureFromBgrRows(1, kEyeSide, GetDibBits(right.get()), kEyeSide, kEyeSide);
    Finish(window);
  }
  state.SetBytesProcessed(state.iterations() * 2 * int64_t(kEyeSide) * kEyeSide * 3);
}
BENCHMARK(BM_UploadTwoEyes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UploadTwoEyesPlainGl(benchmark::State& state) {
  StereoGlDrawing* window = Window();
  if (!window) return state.SkipWithError("no OpenGL display");
  DibPtr left = bench::PhotoEye(kEyeSide, kEyeSide, 0), right = bench::PhotoEye(kEyeSide, kEyeSide, 40);
  PlainTexture a(window, kEyeSide), b(window, kEyeSide);
  for (auto _ : state) {
    a.Upload(left.get());
    b.Upload(right.get());
  }
  state.SetBytesProcessed(state.iterations() * 2 * int64_t(kEyeSide) * kEyeSide * 3);
}
BENCHMARK(BM_UploadTwoEyesPlainGl)->Unit(benchmark::kMillisecond)->UseRealTime();

// The side-by-side picture uploaded and drawn: the frame is timed to its swap.
void BM_SideBySideRedraw(benchmark::State& state) {
  StereoGlDrawing* window = Window();
  if (!window) return state.SkipWithError("no OpenGL display");
  DibPtr picture = bench::PhotoEye(2 * kScreenW, kScreenH, 0);
  bool swapped = false;
  QObject::connect(window, &QOpenGLWindow::frameSwapped, [&] { swapped = true; });
  const QSize size(2 * kScreenW, kScreenH);
  GlEye eye{0, {{QRectF(0, 0, kScreenW, kScreenH),
                 QRectF(0, 0, double(size.width()) / kEyeSide, double(size.height()) / kEyeSide)}}};
  window->SetEyes(eye, eye);
  for (auto _ : state) {
    swapped = false;
    window->SetTextureFromBgrRows(0, kEyeSide, GetDibBits(picture.get()), size.width(), size.height());
    while (!swapped) QGuiApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  QObject::disconnect(window, &QOpenGLWindow::frameSwapped, nullptr, nullptr);
}
BENCHMARK(BM_SideBySideRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SideBySideUploadPlainGl(benchmark::State& state) {
  StereoGlDrawing* window = Window();
  if (!window) return state.SkipWithError("no OpenGL display");
  DibPtr picture = bench::PhotoEye(2 * kScreenW, kScreenH, 0);
  PlainTexture texture(window, kEyeSide);
  for (auto _ : state) texture.Upload(picture.get());
}
BENCHMARK(BM_SideBySideUploadPlainGl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Without a display the window cannot open: run offscreen and skip.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  window.reset();
  return 0;
}
