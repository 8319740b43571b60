// The automatic alignment on large pairs, each beside an OpenCV floor in the
// same run: SURF detection and description beside single-thread SIFT and ORB,
// the neighbour search beside a brute-force k = 2 matcher, the depth map beside
// semi-global block matching, the whole alignment, and the fit alone.
#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "bench/photo_eye.h"
#include "core/temp_folder.h"
#include "stereo/aligner_params.h"
#include "stereo/auto_alignment.h"
#include "stereo/control_point_fit.h"
#include "stereo/depth_map.h"
#include "stereo/surf_matcher.h"

namespace {

using namespace lentiva;

// A textured photo-like grey picture and a turned, scaled, moved copy.
cv::Mat Scene(int w, int h) {
  cv::Mat m(h, w, CV_8UC3, cv::Scalar(120, 120, 120));
  // The fixed seed makes every call with the same size draw the same picture.
  cv::RNG rng(5);
  // The number of discs follows the area, so that both sizes are equally dense: 1600 x 1200 gets
  // 4800 discs, 4000 x 3000 gets 30000. The upper bound of uniform is exclusive, so the radii run
  // from 2 to 25 and from 2 to 65; the max keeps that range from being empty on a narrow picture.
  for (int i = 0; i < w * h / 400; ++i) {
    const int g = rng.uniform(0, 256);
    cv::circle(m, {rng.uniform(0, w), rng.uniform(0, h)}, rng.uniform(2, std::max(3, w / 60)), cv::Scalar(g, 255 - g, g / 2),
               cv::FILLED, cv::LINE_AA);
  }
  cv::GaussianBlur(m, m, {3, 3}, 0);
  return m;
}
cv::Mat Moved(const cv::Mat& m) {
  cv::Mat t = cv::getRotationMatrix2D({m.cols / 2.0f, m.rows / 2.0f}, -0.8, 1.01), out;
  // The shift grows with the picture: 1600 x 1200 moves 60 pixels right and 30 up, 4000 x 3000
  // moves 150 and 75. It is added after the turn and the scaling about the centre.
  t.at<double>(0, 2) += m.cols * 24.0 / 640, t.at<double>(1, 2) -= m.rows * 12.0 / 480;
  // The size stays the same, so what moves past an edge is lost and the uncovered border turns
  // black.
  cv::warpAffine(m, out, t, m.size());
  return out;
}
// Takes an 8-bit BGR picture; the copy counts three bytes a pixel.
DibPtr ToDib(const cv::Mat& m) {
  DibPtr dib = CreateDib(m.cols, m.rows, 24);
  // The picture's top row goes to the last DIB row, as DIBs are stored bottom-up. Copying row by
  // row lets the two sides differ in row padding.
  for (int y = 0; y < m.rows; ++y) std::memcpy(DibRow(dib.get(), m.rows - 1 - y), m.ptr(y), size_t(m.cols) * 3);
  return dib;
}
cv::Mat Gray(const cv::Mat& m) {
  cv::Mat g;
  cv::cvtColor(m, g, cv::COLOR_BGR2GRAY);
  return g;
}

struct Pair1600 {
  // Scene runs twice here, and the right eye matches the left because both runs draw the same
  // discs.
  cv::Mat left = Gray(Scene(1600, 1200)), right = Gray(Moved(Scene(1600, 1200)));
};
// Built on the first call and then kept, so callers fetch it before their timed loop.
Pair1600& pair1600() {
  static Pair1600 p;
  return p;
}

void BM_SurfDetectDescribe(benchmark::State& state) {
  // This OpenCV setting holds for the whole process, so it stays in force for later benchmarks.
  cv::setNumThreads(1);
  const Pair1600& p = pair1600();
  size_t n = 0;
  for (auto _ : state) {
    for (const cv::Mat* g : {&p.left, &p.right}) {
      SurfDetector d(g->data, g->cols, g->rows, int(g->step));
      std::vector<SurfKeypoint> k = d.Detect(500);
      std::vector<float> f = d.Describe(k);
      // Overwritten for each eye, so the counter shows the right eye's keypoints, not the sum of
      // both.
      n = k.size();
      benchmark::DoNotOptimize(f.data());
    }
  }
  state.counters["keypoints"] = double(n);
}
BENCHMARK(BM_SurfDetectDescribe)->Unit(benchmark::kMillisecond);

// Takes a factory rather than a detector, so that the detector is created here, before the timed
// loop, and reused for both pictures.
template <typename Make>
void DetectWithOpenCv(benchmark::State& state, Make make, const cv::Mat& a, const cv::Mat& b) {
  cv::setNumThreads(1);
  auto detector = make();
  size_t n = 0;
  for (auto _ : state) {
    for (const cv::Mat* g : {&a, &b}) {
      std::vector<cv::KeyPoint> k;
      cv::Mat d;
      detector->detectAndCompute(*g, cv::noArray(), k, d);
      n = k.size();
    }
  }
  state.counters["keypoints"] = double(n);
}
void BM_OpenCvSiftDetectDescribe(benchmark::State& state) {
  DetectWithOpenCv(state, [] { return cv::SIFT::create(); }, pair1600().left, pair1600().right);
}
BENCHMARK(BM_OpenCvSiftDetectDescribe)->Unit(benchmark::kMillisecond);

// The brief's 2 x 12 MP pair: SURF beside ORB.
struct Pair12 {
  // The order of these members matters: each is initialised from those declared before it.
  cv::Mat colourLeft = Scene(4000, 3000), colourRight = Moved(colourLeft);
  cv::Mat left = Gray(colourLeft), right = Gray(colourRight);
};
Pair12& pair12() {
  static Pair12 p;
  return p;
}
void BM_SurfDetectDescribe12MP(benchmark::State& state) {
  const Pair12& p = pair12();
  for (auto _ : state)
    for (const cv::Mat* g : {&p.left, &p.right}) {
      SurfDetector d(g->data, g->cols, g->rows, int(g->step));
      std::vector<SurfKeypoint> k = d.Detect(5000);
      // The temporary vector lives to the end of this statement, so the pointer is still valid
      // inside the call.
      benchmark::DoNotOptimize(d.Describe(k).data());
    }
}
BENCHMARK(BM_SurfDetectDescribe12MP)->Unit(benchmark::kMillisecond);
void BM_OpenCvOrb12MP(benchmark::State& state) {
  DetectWithOpenCv(state, [] { return cv::ORB::create(10000); }, pair12().left, pair12().right);
}
BENCHMARK(BM_OpenCvOrb12MP)->Unit(benchmark::kMillisecond);

// 10,000 random unit descriptors a side.
struct Descriptors {
  std::vector<SurfKeypoint> lk, rk;
  std::vector<float> ld, rd;
  cv::Mat lm, rm;
  Descriptors() {
    cv::RNG rng(3);
    for (auto* side : {&ld, &rd}) {
      side->resize(size_t(10000) * 128);
      for (size_t i = 0; i < side->size(); i += 128) {
        double norm = 0;
        // Draws and stores each component while summing the squares; the next loop divides by the
        // root, which gives the row length 1.
        for (int k = 0; k < 128; ++k) norm += std::pow((*side)[i + k] = float(rng.uniform(0.0, 1.0)), 2);
        for (int k = 0; k < 128; ++k) (*side)[i + k] = float((*side)[i + k] / std::sqrt(norm));
      }
    }
    lk.resize(10000), rk.resize(10000);
    // The signs alternate alike on both sides: even indices get -1, odd ones 1.
    for (int i = 0; i < 10000; ++i) lk[i].laplacian = rk[i].laplacian = i % 2 ? 1 : -1;
    // These matrices wrap the vectors without copying, so ld and rd must not be resized
    // afterwards, and a copied Descriptors would still point into the first one.
    lm = cv::Mat(10000, 128, CV_32F, ld.data()), rm = cv::Mat(10000, 128, CV_32F, rd.data());
  }
};
Descriptors& descriptors() {
  static Descriptors d;
  return d;
}
void BM_FindSurfPairs(benchmark::State& state) {
  Descriptors& d = descriptors();
  for (auto _ : state) {
    std::vector<std::pair<int, int>> pairs;
    FindSurfPairs(d.lk, d.ld, d.rk, d.rd, pairs, 0.6, NoProgress());
    benchmark::DoNotOptimize(pairs.data());
  }
}
BENCHMARK(BM_FindSurfPairs)->Unit(benchmark::kMillisecond);
void BM_OpenCvBruteForceKnn2(benchmark::State& state) {
  cv::setNumThreads(1);
  Descriptors& d = descriptors();
  cv::BFMatcher matcher(cv::NORM_L2);
  for (auto _ : state) {
    std::vector<std::vector<cv::DMatch>> m;
    // Finds the two nearest right descriptors for each left one; no ratio test follows, so this
    // times the search alone.
    matcher.knnMatch(d.lm, d.rm, m, 2);
    benchmark::DoNotOptimize(m.data());
  }
}
BENCHMARK(BM_OpenCvBruteForceKnn2)->Unit(benchmark::kMillisecond);

void BM_MakeDepthMap12MP(benchmark::State& state) {
  const Pair12& p = pair12();
  // Static, because the library may call this function more than once; the conversion happens
  // once, outside the timing.
  static DibPtr l = ToDib(p.colourLeft), r = ToDib(p.colourRight);
  for (auto _ : state) benchmark::DoNotOptimize(MakeDepthMap(l.get(), r.get(), NoProgress()).map);
}
BENCHMARK(BM_MakeDepthMap12MP)->Unit(benchmark::kMillisecond)->Iterations(2);
void BM_OpenCvStereoSgbm12MP(benchmark::State& state) {
  cv::setNumThreads(1);
  auto sgbm = cv::StereoSGBM::create(0, 64, 3, 0, 0, 0, 0, 0, 0, 0, cv::StereoSGBM::MODE_SGBM_3WAY);
  for (auto _ : state) {
    cv::Mat d;
    sgbm->compute(pair12().left, pair12().right, d);
  }
}
BENCHMARK(BM_OpenCvStereoSgbm12MP)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RunAutoAlignment12MP(benchmark::State& state) {
  // The static initialiser runs the call a single time, however often the benchmark function is
  // entered.
  static bool once = [] {
    AdvanceTempFolderNumber();
    return true;
  }();
  (void)once;
  const Pair12& p = pair12();
  static DibPtr l = ToDib(p.colourLeft), r = ToDib(p.colourRight);
  AlignerSettings settings;
  AlignerState aligned;
  aligned.autoAlignMode = 1, aligned.recompute = 1;
  for (auto _ : state)
    benchmark::DoNotOptimize(RunAutoAlignment(AlignInput{"", l.get(), r.get()}, settings, aligned, NoProgress()));
  state.counters["matches"] = aligned.fit.autoAlignMatchCount;
}
BENCHMARK(BM_RunAutoAlignment12MP)->Unit(benchmark::kMillisecond);

void BM_Fit2000Points(benchmark::State& state) {
  const std::string path = std::filesystem::temp_directory_path() / "lentiva_bench_points.oto";
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    cv::RNG rng(9);
    const double a = 0.8 * CV_PI / 180;
    for (int i = 0; i < 2000; ++i) {
      const double x = rng.uniform(-2000.0, 2000.0), y = rng.uniform(-1500.0, 1500.0);
      // Turns by 0.8 degrees, scales by 1.01 and shifts by (24, -12) about the centre. For x =
      // 1000, y = 0 this gives X = 1033.90, Y = 2.10.
      const double X = 1.01 * (x * std::cos(a) - y * std::sin(a)) + 24, Y = 1.01 * (x * std::sin(a) + y * std::cos(a)) - 12;
      // Adding 2000 and 1500 moves the origin from the centre to the corner, so that example is
      // written as x3000 y1500 X3033.90 Y1502.10, with up to one pixel of noise on X alone.
      std::fprintf(f, "c x%f y%f X%f Y%f\n", x + 2000, y + 1500, X + 2000 + rng.uniform(-1.0, 1.0), Y + 1500);
    }
    // Closing flushes the buffered lines, which must be in the file before the loop reads it.
    std::fclose(f);
  }
  FitSettings settings;
  settings.autoAlignMode = 1;
  ControlPointFitState fit;
  for (auto _ : state) {
    // The size the points were made for, set again each round before they are read.
    fit.alignImageWidth = 4000, fit.alignImageHeight = 3000;
    // Reading is inside the timed loop, so the result includes parsing 2000 lines as well as the
    // rejection and the fit.
    ReadControlPoints(fit, path);
    RejectDisparityOutliers(fit);
    FitAlignmentToControlPoints(fit, settings, NoProgress());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_Fit2000Points)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
