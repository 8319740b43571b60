// The lenticular print: its sizes, which sub-columns each view owns,
// solid-colour views landing in their own sub-columns, the print's bytes, and
// every way a build ends told by its cause.
#include "batch/lenticular_image.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <new>

#include "core/bmp_file.h"
#include "shell/base/command_bus.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

TEST(Lenticular, GeometryTable) {
  struct Case {
    int lpi, dpi, width;
    int64_t w0, h0;
    int64_t W, H, L, sub;
    bool usable;
  } cases[] = {
      {60, 600, 400, 4000, 3000, 2400, 1800, 240, 10, true},
      {60, 600, 400, 3000, 4000, 2400, 3200, 240, 10, true},
      {100, 300, 100, 100, 100, 300, 300, 100, 3, true},
      {60, 600, 2000000, 4000, 3000, 12000000, 9000000, 1200000, 10, false},  // sides in 64 bits, refused
      {60, 600, 1, 4000, 3000, 6, 4, 0, 10, false},                           // no lens
  };
  for (const Case& c : cases) {
    const LenticularGeometry g = ComputeLenticularGeometry(c.lpi, c.dpi, c.width, c.w0, c.h0);
    EXPECT_EQ(g.width, c.W);
    EXPECT_EQ(g.height, c.H);
    EXPECT_EQ(g.lenses, c.L);
    EXPECT_EQ(g.subColumnsPerLens, c.sub);
    EXPECT_EQ(LenticularGeometryUsable(g), c.usable) << c.width;
  }
  // Five views of 10 sub-columns own two each.
  EXPECT_EQ(LenticularSubColumns(60, 600, 5, 0), (std::pair<int64_t, int64_t>{0, 2}));
  EXPECT_EQ(LenticularSubColumns(60, 600, 5, 4), (std::pair<int64_t, int64_t>{8, 10}));
  // Twelve views: every sub-column has one view; two views get none.
  int empty = 0, total = 0;
  for (int v = 0; v < 12; ++v) {
    const auto [first, end] = LenticularSubColumns(60, 600, 12, v);
    empty += first == end;
    total += int(end - first);
  }
  EXPECT_EQ(empty, 2);
  EXPECT_EQ(total, 10);
}

DibPtr Solid(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  DibPtr dib = CreateDib(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = GetDibBits(dib.get()) + y * GetDibRowBytes(w, 24) + 3 * x;
      p[0] = b, p[1] = g, p[2] = r;
    }
  return dib;
}

constexpr int64_t kEnoughMemory = int64_t(1) << 40;

// A build's progress as a test sees it: the view under way and which of its
// operations reports (0 its reading, then each resize: a report below the
// one before starts the next), a stop flag, and a hook on each report.
class TestProgress : public ProgressStop {
 public:
  void Progress(int percent, ProgressPhase) override {
    if (percent < last) ++operation;
    last = percent;
    if (onReport) onReport(view, operation);
  }
  bool StopRequested() override { return stop; }
  void Step(int v) { view = v, operation = 0, last = -1; }
  std::function<void(int view, int operation)> onReport;
  bool stop = false;
  int view = -1, operation = 0, last = -1;
};

LenticularBuild Build(const std::string& dir, const std::vector<std::string>& names, int lpi, int dpi, int width,
                      TestProgress& progress, int64_t memory = kEnoughMemory,
                      std::function<void(int)> onStep = {}) {
  return BuildLenticularImage(dir, names, lpi, dpi, width, memory, progress, [&](int v, const std::string&) {
    progress.Step(v);
    if (onStep) onStep(v);
  });
}

LenticularBuild Build(const std::string& dir, const std::vector<std::string>& names, int lpi, int dpi, int width) {
  TestProgress progress;
  return Build(dir, names, lpi, dpi, width, progress);
}

std::vector<std::string> SolidViews(const std::string& dir, int count, int w = 40, int h = 20) {
  std::vector<std::string> names;
  for (int v = 0; v < count; ++v) {
    const std::string name = "v" + std::to_string(v) + ".bmp";
    DibPtr view = Solid(w, h, uint8_t(10 + 40 * v), 0, 0);
    EXPECT_TRUE(SaveDibAsBmp(dir + name, view.get(), NoProgress()).ok());
    names.push_back(name);
  }
  return names;
}

TEST(Lenticular, SolidViewsLandInTheirSubColumns) {
  const std::string dir = test::FreshFolder("lenticular");
  const std::vector<std::string> names = SolidViews(dir, 5);
  // W = 600 x 5 / 100 = 30, H = 15, L = 3 lenses of 10 sub-columns.
  std::vector<int> steps;
  TestProgress progress;
  LenticularBuild build = Build(dir, names, 60, 600, 5, progress, kEnoughMemory, [&](int v) { steps.push_back(v); });
  ASSERT_TRUE(build.image);
  EXPECT_EQ(build.end, LenticularEnd::Built);
  EXPECT_TRUE(build.stoppedAt.empty());
  EXPECT_EQ(build.placed, 5);
  EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 3, 4}));
  const PackedDib* out = build.image.get();
  ASSERT_EQ(GetDibWidth(out), 30);
  ASSERT_EQ(GetDibHeight(out), 15);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 30; ++x) {
      const int view = (x % 10) / 2;
      EXPECT_NEAR(GetDibBits(out)[y * GetDibRowBytes(30, 24) + 3 * x], 10 + 40 * view, 2) << x << "," << y;
    }

  // An unreadable third view stops the build: views 0 and 1 placed, the rest view 0.
  test::WriteFileBytes(dir + "v2.bmp", "BM broken");
  build = Build(dir, names, 60, 600, 5);
  ASSERT_TRUE(build.image);
  EXPECT_EQ(build.end, LenticularEnd::Unreadable);
  EXPECT_EQ(build.placed, 2);
  EXPECT_EQ(build.stoppedAt, dir + "v2.bmp");
  EXPECT_NEAR(GetDibBits(build.image.get())[3 * 2], 50, 2);  // sub-column 2 of view 1
  EXPECT_NEAR(GetDibBits(build.image.get())[3 * 4], 10, 2);  // view 2's place shows view 0
  // The folder may come without its final "/".
  build = Build(dir.substr(0, dir.size() - 1), names, 60, 600, 5);
  EXPECT_EQ(build.placed, 2);
  EXPECT_EQ(build.stoppedAt, dir + "v2.bmp");
}

uint64_t Fnv(const PackedDib* dib) {
  uint64_t h = 1469598103934665603ull;
  const uint8_t* p = dib->Data();
  for (int64_t i = 0; i < GetDibTotalSize(dib); ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Views with content in every pixel, the second of another size.
std::vector<std::string> GradientViews(const std::string& dir) {
  std::vector<std::string> names;
  for (int v = 0; v < 4; ++v) {
    const int w = v == 1 ? 80 : 64, h = v == 1 ? 60 : 48;
    DibPtr view = CreateDib(w, h, 24);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = GetDibBits(view.get()) + y * GetDibRowBytes(w, 24) + 3 * x;
        p[0] = uint8_t(x * 4 + v * 30), p[1] = uint8_t(y * 5 + v * 7), p[2] = uint8_t((x * y + 13 * v) & 255);
      }
    const std::string name = "g" + std::to_string(v) + ".bmp";
    EXPECT_TRUE(SaveDibAsBmp(dir + name, view.get(), NoProgress()).ok());
    names.push_back(name);
  }
  return names;
}

// The print's bytes, header and rows, as the build on the window's thread
// made them: stretched up, shrunk, and with a view of another size.
TEST(Lenticular, PrintsKeepTheirBytes) {
  const std::string dir = test::FreshFolder("lenticular-golden");
  const std::vector<std::string> names = GradientViews(dir);
  struct Case {
    int lpi, dpi, width;
    int W, H;
    uint64_t fnv;
  } cases[] = {{60, 600, 137, 822, 616, 2545208298688599879ull},
               {40, 300, 20, 60, 45, 6228052205385889975ull},
               {50, 600, 333, 1998, 1498, 11958102473682677920ull}};
  for (const Case& c : cases) {
    LenticularBuild build = Build(dir, names, c.lpi, c.dpi, c.width);
    ASSERT_TRUE(build.image) << c.width;
    EXPECT_EQ(build.end, LenticularEnd::Built);
    EXPECT_EQ(GetDibWidth(build.image.get()), c.W);
    EXPECT_EQ(GetDibHeight(build.image.get()), c.H);
    EXPECT_EQ(Fnv(build.image.get()), c.fnv) << c.width;
  }
}

TEST(Lenticular, SettingsOutsideTheirRangeOrNoPrintAreRefusedByName) {
  struct Case {
    int lpi, dpi, width;
    std::string text;  // empty: accepted
  } cases[] = {
      {60, 600, 400, ""},
      {65535, 65535, 100, ""},
      {60, 65536, 100, "Résolution imprimante : 65536 DPI est hors des limites, de 1 à 65535 DPI."},
      {0, 600, 400, "Pas du réseau lenticulaire : 0 LPI est hors des limites, de 1 à 65535 LPI."},
      {60, 600, 2000000, "Largeur impression : 2000000 /100 pouce est hors des limites, de 1 à 65535 /100 pouce."},
      {60, 65535, 101, "L'image lenticulaire demandée ferait 66190 points de large (65535 DPI x 101/100 pouce) : "
                       "la limite est de 65535 points."},
      {60, 1, 50, "L'image lenticulaire demandée n'aurait aucun point de large (1 DPI x 50/100 pouce) : il en faut "
                  "au moins un."},
      {1, 600, 50, "L'image lenticulaire demandée n'aurait aucune lentille (1 LPI x 50/100 pouce) : il en faut au "
                   "moins une."},
  };
  for (const Case& c : cases) EXPECT_EQ(LenticularSettingsRefusal(c.lpi, c.dpi, c.width), c.text) << c.dpi;
}

size_t PeakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return size_t(usage.ru_maxrss);
}

// 65,535 DPI over a width of one inch from four 800 x 600 views: 9.2 GB asked,
// refused from the first view's size before the print is made.
TEST(Lenticular, APrintPastThePixelLimitIsRefusedBeforeItIsMade) {
  const std::string dir = test::FreshFolder("lenticular-huge");
  const std::vector<std::string> names = SolidViews(dir, 4, 800, 600);
  const size_t before = PeakResidentKilobytes();
  std::vector<int> steps;
  TestProgress progress;
  LenticularBuild build = Build(dir, names, 60, 65535, 100, progress, kEnoughMemory, [&](int v) { steps.push_back(v); });
  EXPECT_EQ(build.end, LenticularEnd::TooLarge);
  EXPECT_FALSE(build.image);
  EXPECT_EQ(build.placed, 0);
  EXPECT_EQ(steps, std::vector<int>{0});  // only the first view read
  EXPECT_EQ(build.stoppedAt, dir + "v0.bmp");
  EXPECT_EQ(build.reason,
            "L'image lenticulaire demandée ferait 65535 x 49151 points, soit 9216 Mo : la limite est de 268435456 "
            "pixels (768 Mo). Réduisez la résolution imprimante ou la largeur d'impression.");
  EXPECT_LT(PeakResidentKilobytes() - before, size_t(256) << 10);  // nothing near the print's size was held
  // The largest print that is made: 16384 x 12288 points.
  EXPECT_TRUE(LenticularSizeRefusal(ComputeLenticularGeometry(60, 16384, 100, 800, 600), 800, 600, kEnoughMemory)
                  .empty());
  EXPECT_FALSE(LenticularSizeRefusal(ComputeLenticularGeometry(60, 16384, 200, 800, 600), 800, 600, kEnoughMemory)
                   .empty());
  // A first view whose height gives no row.
  EXPECT_EQ(LenticularSizeRefusal(ComputeLenticularGeometry(60, 600, 5, 4000, 1), 4000, 1, kEnoughMemory),
            "L'image lenticulaire demandée ferait 30 x 0 points (3 lentilles, d'après la première vue de 4000 x 1) : "
            "chaque côté doit être de 1 à 65535 points.");
}

// Every way a build stops short, told by its cause: four solid views of
// 40 x 20 at 60 LPI, 600 DPI and 5/100 inch.
TEST(Lenticular, EachStopSaysItsCause) {
  const std::string memoryText = CommandFailureText(CommandFailure::OutOfMemory);
  struct Case {
    const char* name;
    std::function<void(const std::string& dir)> prepare;
    std::function<void(TestProgress&, int view, int operation)> onReport;
    int stopAtStep = -1;  // the stop asked for as this view is announced
    int64_t memory = kEnoughMemory;
    LenticularEnd end;
    bool image;
    int placed;
    std::vector<std::string> said;  // in the reason
  } cases[] = {
      {"not a picture", [](const std::string& d) { test::WriteFileBytes(d + "v2.bmp", "BM broken"); }, {}, -1,
       kEnoughMemory, LenticularEnd::Unreadable, true, 2,
       {"La vue 3/4 n'a pas pu être lue :\n", "v2.bmp : ce fichier n'est pas une image que le programme sait lire.",
        "L'image garde les 2 vues déjà placées"}},
      {"a first view that cannot be opened",
       [](const std::string& d) {
         std::filesystem::remove(d + "v0.bmp");
         std::filesystem::create_directory(d + "v0.bmp");
       },
       {}, -1, kEnoughMemory, LenticularEnd::Unreadable, false, 0,
       {"La vue 1/4 n'a pas pu être lue :\n", "v0.bmp » n'est pas un fichier ordinaire.",
        "Aucune image lenticulaire n'est faite."}},
      {"memory out in a view's resize", {},
       [](TestProgress&, int v, int op) {
         if (v == 1 && op == 1) throw std::bad_alloc();
       },
       -1, kEnoughMemory, LenticularEnd::OutOfMemory, false, 1, {memoryText}},
      {"memory out in the print's making", {},
       [](TestProgress&, int v, int op) {
         if (v == 0 && op == 1) throw std::bad_alloc();
       },
       -1, kEnoughMemory, LenticularEnd::OutOfMemory, false, 0, {memoryText}},
      {"memory out while reading", {},
       [](TestProgress&, int v, int op) {
         if (v == 2 && op == 0) throw std::bad_alloc();
       },
       -1, kEnoughMemory, LenticularEnd::OutOfMemory, false, 2, {memoryText}},
      {"more than the memory the batch may use", {}, {}, -1, 4000, LenticularEnd::TooLarge, false, 0,
       {"L'image lenticulaire demandée ferait 30 x 15 points et demanderait 1 Mo de mémoire : la mémoire "
        "utilisable est de 0 Mo."}},
      {"stopped inside the print's stretch", {},
       [](TestProgress& p, int v, int op) {
         if (v == 0 && op == 1) p.stop = true;
       },
       -1, kEnoughMemory, LenticularEnd::Stopped, false, 0,
       {"Image lenticulaire arrêtée à la vue 1/4 : aucune image n'est gardée."}},
      {"stopped between views", {}, {}, 2, kEnoughMemory, LenticularEnd::Stopped, false, 2,
       {"Image lenticulaire arrêtée à la vue 3/4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = test::FreshFolder("lenticular-causes");
    const std::vector<std::string> names = SolidViews(dir, 4);
    if (c.prepare) c.prepare(dir);
    TestProgress progress;
    if (c.onReport) progress.onReport = [&](int v, int op) { c.onReport(progress, v, op); };
    LenticularBuild build = Build(dir, names, 60, 600, 5, progress, c.memory, [&](int v) {
      if (v == c.stopAtStep) progress.stop = true;
    });
    EXPECT_EQ(build.end, c.end);
    EXPECT_EQ(bool(build.image), c.image);
    EXPECT_EQ(build.placed, c.placed);
    for (const std::string& part : c.said) EXPECT_NE(build.reason.find(part), std::string::npos) << build.reason;
    if (c.end != LenticularEnd::TooLarge) {
      EXPECT_FALSE(build.stoppedAt.empty());
    }
  }
}

}  // namespace
}  // namespace lentiva
