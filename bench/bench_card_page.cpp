// A print job's page of stereo cards: 20 Classic cards (19 added to the page
// and the current one) composed into the one 600 dpi A4 bitmap the job sends,
// beside ImageMagick composing the same page (card background, both windows
// sampled from the picture's halves, window outlines) from the same picture.
// Both are timed on the wall clock, as ImageMagick runs as its own process.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/photo_eye.h"
#include "platform/process.h"
#include "publish/card_render.h"
#include "publish/print_layout.h"

namespace {

using namespace lentiva;

// A4 at 600 dpi, printable to the edges.
constexpr int kDpi = 600, kPageW = 4961, kPageH = 7016;
// Cards 1200 x 600 dots, 4 across and 5 down; the picture's canvas is the
// card at one dot per pixel (1200 = 1008 x 1000 / 840).
constexpr int kCardW = 1200, kCardH = 600, kColumns = 4, kGapX = 40, kPitchY = 1380;
constexpr int kPictureW = 1008, kPictureH = 560;

const PackedDib* Picture() {
  static DibPtr picture = [] {
    DibPtr left = bench::PhotoEye(kPictureW / 2, kPictureH, 0);
    DibPtr right = bench::PhotoEye(kPictureW / 2, kPictureH, 12);
    DibPtr both = CreateDib(kPictureW, kPictureH, 24);
    for (int y = 0; y < kPictureH; ++y) {
      std::copy_n(DibRow(left.get(), y), 3 * (kPictureW / 2), DibRow(both.get(), y));
      std::copy_n(DibRow(right.get(), y), 3 * (kPictureW / 2), DibRow(both.get(), y) + 3 * (kPictureW / 2));
    }
    return both;
  }();
  return picture.get();
}

int CardX(int k) { return 40 + (k % kColumns) * (kCardW + kGapX); }
int CardY(int k) { return 60 + (k / kColumns) * kPitchY; }

// The picture as ImageMagick reads it (binary PPM, rows top-down).
bool WritePpm(const PackedDib* dib, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const int w = GetDibWidth(dib), h = GetDibHeight(dib);
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  std::vector<uint8_t> row(size_t(w) * 3);
  for (int y = h - 1; y >= 0; --y) {
    const uint8_t* bgr = DibRow(dib, y);
    for (int x = 0; x < w; ++x) row[3 * x] = bgr[3 * x + 2], row[3 * x + 1] = bgr[3 * x + 1], row[3 * x + 2] = bgr[3 * x];
    std::fwrite(row.data(), 1, row.size(), f);
  }
  return std::fclose(f) == 0;
}

int32_t DotsToMm100(int dots, int pageDots, int pageMm) { return MulDiv(dots, int64_t(pageMm) * 100, pageDots); }

void PreparePage(PrintState& s) {
  s = PrintState{};
  s.printCardMode = 1;
  PrinterPageMetrics& p = s.printerPage;
  p.horzSize = 210, p.vertSize = 297, p.horzRes = kPageW, p.vertRes = kPageH, p.dotsPerInch = kDpi;
  p.physicalWidth = kPageW, p.physicalHeight = kPageH;
  s.cardDrawOptions.style = kClassicCard;
  for (int k = 0; k < 19; ++k) {
    PrintPageItem& item = s.printPageItems[size_t(k)];
    item.left = DotsToMm100(CardX(k), kPageW, 210);
    item.top = DotsToMm100(CardY(k), kPageH, 297);
    item.width = DotsToMm100(kCardW, kPageW, 210);
    item.height = DotsToMm100(kCardH, kPageH, 297);
    item.style = kClassicCard;
    item.isCard = 1;
    item.fullDib = DuplicateDib(Picture());
  }
  s.printPageItemCount = 19;
}

void BM_CardPage(benchmark::State& state) {
  PrintState s;
  PreparePage(s);
  CardLook look;  // no texts: ImageMagick draws none either
  for (auto _ : state) {
    PrintPagePlan plan = ComposePrintPage(Picture(), CardX(19), CardY(19), kCardW, kCardH, s, look);
    if (plan.bitmap.width() != kPageW || plan.bitmap.height() != kPageH) state.SkipWithError("page size");
    benchmark::DoNotOptimize(plan.bitmap.constBits());
    if (const char* keep = std::getenv("LENTIVA_BENCH_PAGES")) plan.bitmap.save(QString(keep) + "/lentiva_page.png");
  }
  state.SetLabel("20 Classic cards, 600 dpi A4");
}
BENCHMARK(BM_CardPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same windows as the Classic card of a wide picture: 78-498 and 502-922
// per mille across, the picture's height at its ratio about the card's 230 + 4.
std::vector<std::string> ImageMagickPage(const std::string& convert, const std::string& source) {
  std::vector<std::string> a = {convert, source, "-crop", std::to_string(kPictureW / 2) + "x" + std::to_string(kPictureH) + "+0+0",
                                "+repage", "-write", "mpr:L", "+delete", source, "-crop",
                                std::to_string(kPictureW / 2) + "x" + std::to_string(kPictureH) + "+" +
                                    std::to_string(kPictureW - kPictureW / 2) + "+0",
                                "+repage", "-write", "mpr:R", "+delete", "-size",
                                std::to_string(kPageW) + "x" + std::to_string(kPageH), "xc:white"};
  const int hh = 840 * kPictureH / kPictureW, top = 4 + 230 - hh / 2, bottom = top + hh;
  for (int k = 0; k < 20; ++k) {
    const int x = CardX(k), y = CardY(k);
    auto px = [&](int m) { return x + kCardW * m / 1000; };
    auto py = [&](int m) { return y + kCardW * m / 1000; };
    a.insert(a.end(), {"-fill", "#80FFFF", "-stroke", "none", "-draw",
                       "rectangle " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(x + kCardW - 1) +
                           "," + std::to_string(y + kCardH - 1)});
    const int windows[2][2] = {{78, 498}, {502, 922}};
    for (int e = 0; e < 2; ++e) {
      const int x0 = px(windows[e][0]), x1 = px(windows[e][1]), y0 = py(top), y1 = py(bottom);
      a.insert(a.end(), {"(", e ? "mpr:R" : "mpr:L", "-sample",
                         std::to_string(x1 - x0) + "x" + std::to_string(y1 - y0) + "!", ")", "-geometry",
                         "+" + std::to_string(x0) + "+" + std::to_string(y0), "-composite", "-fill", "none", "-stroke",
                         "black", "-draw",
                         "rectangle " + std::to_string(x0) + "," + std::to_string(y0) + " " + std::to_string(x1 - 1) +
                             "," + std::to_string(y1 - 1)});
    }
  }
  // LENTIVA_BENCH_PAGES names a folder where both pages are kept for a look.
  const char* keep = std::getenv("LENTIVA_BENCH_PAGES");
  a.insert(a.end(), {"-depth", "8", keep ? std::string(keep) + "/imagemagick_page.png" : "rgb:/dev/null"});
  return a;
}

// The real ImageMagick program, not a wrapper in front of it.
std::string ConvertProgram() {
  for (const char* p : {"/usr/bin/convert-im6.q16", "/usr/bin/magick", "/usr/bin/convert"})
    if (std::filesystem::exists(p)) return p;
  return "convert";
}

void BM_CardPageImageMagick(benchmark::State& state) {
  const std::string folder = std::filesystem::temp_directory_path() / "lentiva_bench_cards/";
  std::filesystem::create_directories(folder);
  const std::string source = folder + "picture.ppm";
  if (!WritePpm(Picture(), source)) {
    state.SkipWithError("cannot write the picture");
    return;
  }
  const std::vector<std::string> argv = ImageMagickPage(ConvertProgram(), source);
  platform::RunOptions options;
  options.poll = [](int polls) { return polls < 1200; };  // a minute at most
  for (auto _ : state)
    if (platform::RunProgram(argv, options) != 0) state.SkipWithError("ImageMagick failed");
  std::filesystem::remove_all(folder);
  state.SetLabel(ConvertProgram());
}
BENCHMARK(BM_CardPageImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);  // fonts for the card helpers
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
