/*
 * Builds a lenticular print by squeezing each view to one column per lens and writing those
 * columns, spread at the lens pitch, into the sub-columns the view owns. The settings are checked
 * before a file is read; the first view then fixes the geometry, the size is checked, and that
 * view stretched over the whole width becomes the base the others are written on. A failure leaves
 * through one lambda that decides whether the print is kept. Stops arrive as a polled flag or,
 * inside a resize, as an exception.
 */
#include "batch/lenticular_image.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "batch/batch_start.h"
#include "core/crop_resize.h"
#include "core/out_of_memory.h"
#include "core/path_utils.h"
#include "formats/image_slot.h"
#include "formats/open_refusal.h"
#include "formats/slot_loader.h"
#include "shell/base/command_bus.h"
#include "shell/state/codec_params.h"
#include "stereo/stereo_output.h"

namespace lentiva {
namespace {

// Rounds up, while the memory limit in LenticularSizeRefusal is rounded down, so a refused amount
// reads larger than the limit it is compared with.
long long Megabytes(int64_t bytes) { return (bytes + (int64_t(1) << 20) - 1) >> 20; }

// An empty side counts as 0 bytes. The width is capped before it is narrowed to int; the product
// is taken in 64 bits.
int64_t Dib24Bytes(int64_t width, int64_t height) {
  if (width < 1 || height < 1) return 0;
  return int64_t(GetDibRowBytes(int(std::min<int64_t>(width, kMaxDibSide)), 24)) * height;
}

// A stop heard inside a resize, which has no stop of its own: its progress
// reports end it from the inside.
struct BuildStopped {};
class StopInside : public ProgressStop {
 public:
  explicit StopInside(ProgressStop& outer) : outer_(outer) {}
  void Progress(int percent, ProgressPhase phase) override {
    // The exception crosses ResizeDib and is caught in BuildLenticularImage, which ends the build
    // as Stopped. The file loader is given the plain progress instead, as its stop is seen by
    // asking afterwards.
    if (outer_.StopRequested()) throw BuildStopped{};
    outer_.Progress(percent, phase);
  }
  bool StopRequested() override { return outer_.StopRequested(); }

 private:
  ProgressStop& outer_;
};

}  // namespace

// For 60 LPI, 600 DPI, a width of 400 and a first view of 800 x 600: width 600 x 400 / 100 = 2400,
// height 2400 x 600 / 800 = 1800, lenses 60 x 2400 / 600 = 240, sub-columns 10. Bad input gives
// all zeros, which LenticularGeometryUsable turns down.
LenticularGeometry ComputeLenticularGeometry(int lpi, int dpi, int printWidth, int64_t firstWidth,
                                             int64_t firstHeight) {
  LenticularGeometry g;
  if (lpi <= 0 || dpi <= 0 || printWidth <= 0 || firstWidth <= 0) return g;
  g.width = int64_t(dpi) * printWidth / 100;
  g.height = g.width * firstHeight / firstWidth;
  g.lenses = int64_t(lpi) * g.width / dpi;
  g.subColumnsPerLens = dpi / lpi;
  return g;
}

bool LenticularGeometryUsable(const LenticularGeometry& g) {
  auto side = [](int64_t v) { return v >= 1 && v <= kMaxDibSide; };
  return side(g.width) && side(g.height) && side(g.lenses);
}

// The end of one view is computed by the same expression as the start of the next, so ranges meet
// without gap or overlap. At 600 DPI, 60 LPI and 4 views they are [0, 2), [2, 5), [5, 7) and [7,
// 10). With 20 views, view 0 gets [0, 0): an empty range, so it is written to no sub-column.
std::pair<int64_t, int64_t> LenticularSubColumns(int lpi, int dpi, int viewCount, int view) {
  if (lpi <= 0 || viewCount <= 0) return {0, 0};
  const int64_t unit = int64_t(lpi) * viewCount;
  return {int64_t(dpi) * view / unit, int64_t(dpi) * (view + 1) / unit};
}

int64_t LenticularBuildBytes(const LenticularGeometry& g, int64_t firstWidth, int64_t firstHeight) {
  return Dib24Bytes(g.width, g.height) + Dib24Bytes(g.lenses, g.height) + 2 * Dib24Bytes(firstWidth, firstHeight);
}

std::string LenticularSettingsRefusal(int lpi, int dpi, int printWidth) {
  struct Setting {
    const char* name;
    int value;
    const char* unit;
  } settings[] = {{"Pas du réseau lenticulaire", lpi, "LPI"},
                  {"Résolution imprimante", dpi, "DPI"},
                  {"Largeur impression", printWidth, "/100 pouce"}};
  for (const Setting& s : settings)
    if (s.value < 1 || s.value > kMaxLenticularSetting)
      return FormatText("%s : %d %s est hors des limites, de 1 à %d %s.", s.name, s.value, s.unit,
                        kMaxLenticularSetting, s.unit);
  // Once the three ranges hold, the divisors are above 0 and the products fit 64 bits. 50 DPI with
  // a width of 1 gives 50 / 100 = 0 points and is refused.
  const int64_t width = int64_t(dpi) * printWidth / 100;
  if (width < 1)
    return FormatText("L'image lenticulaire demandée n'aurait aucun point de large (%d DPI x %d/100 pouce) : "
                      "il en faut au moins un.",
                      dpi, printWidth);
  if (width > kMaxDibSide)
    return FormatText("L'image lenticulaire demandée ferait %lld points de large (%d DPI x %d/100 pouce) : "
                      "la limite est de %d points.",
                      (long long)width, dpi, printWidth, kMaxDibSide);
  // 60 LPI at 600 DPI with a width of 1 gives 6 points, and 60 x 6 / 600 = 0 lenses.
  if (int64_t(lpi) * width / dpi < 1)
    return FormatText("L'image lenticulaire demandée n'aurait aucune lentille (%d LPI x %d/100 pouce) : "
                      "il en faut au moins une.",
                      lpi, printWidth);
  return {};
}

std::string LenticularSizeRefusal(const LenticularGeometry& g, int64_t firstWidth, int64_t firstHeight,
                                  int64_t memoryLimit) {
  const long long W = g.width, H = g.height;
  if (!LenticularGeometryUsable(g))
    return FormatText("L'image lenticulaire demandée ferait %lld x %lld points (%lld lentilles, d'après la "
                      "première vue de %lld x %lld) : chaque côté doit être de 1 à %d points.",
                      W, H, (long long)g.lenses, (long long)firstWidth, (long long)firstHeight, kMaxDibSide);
  // The sides are checked first, so this product cannot overflow.
  if (g.width * g.height > kMaxLenticularPixels)
    return FormatText("L'image lenticulaire demandée ferait %lld x %lld points, soit %lld Mo : la limite est de "
                      "%lld pixels (%lld Mo). Réduisez la résolution imprimante ou la largeur d'impression.",
                      W, H, Megabytes(Dib24Bytes(g.width, g.height)), (long long)kMaxLenticularPixels,
                      Megabytes(kMaxLenticularPixels * 3));
  const int64_t bytes = LenticularBuildBytes(g, firstWidth, firstHeight);
  if (bytes > memoryLimit)
    return FormatText("L'image lenticulaire demandée ferait %lld x %lld points et demanderait %lld Mo de mémoire : "
                      "la mémoire utilisable est de %lld Mo.",
                      W, H, Megabytes(bytes), (long long)(std::max<int64_t>(memoryLimit, 0) >> 20));
  return {};
}

void CopyLenticularColumns(PackedDib* lenticular, const PackedDib* view, int subColumn, int lpi, int dpi) {
  if (!lenticular || !view || lpi <= 0 || GetDibBitCount(lenticular) != 24 || GetDibBitCount(view) != 24) return;
  const int64_t outWidth = GetDibWidth(lenticular), viewWidth = GetDibWidth(view);
  const int rows = std::min(GetDibHeight(lenticular), GetDibHeight(view));
  const int64_t outRow = GetDibRowBytes(int(outWidth), 24), viewRow = GetDibRowBytes(int(viewWidth), 24);
  uint8_t* out = GetDibBits(lenticular);
  const uint8_t* in = GetDibBits(view);
  for (int y = 0; y < rows; ++y) {
    uint8_t* dst = out + y * outRow;
    const uint8_t* src = in + y * viewRow;
    for (int64_t j = 0; j < viewWidth; ++j) {
      // The position is worked out afresh from j, so rounding does not build up when DPI is no
      // multiple of LPI: at 600 DPI and 70 LPI, lenses 1, 2 and 3 start at 8, 17 and 25, not at
      // multiples of 8.
      const int64_t x = subColumn + j * dpi / lpi;
      if (x < 0 || x >= outWidth) continue;
      std::memcpy(dst + 3 * x, src + 3 * j, 3);
    }
  }
}

LenticularBuild BuildLenticularImage(const std::string& folder, const std::vector<std::string>& names, int lpi,
                                     int dpi, int printWidth, int64_t memoryLimit, ProgressStop& progress,
                                     const std::function<void(int, const std::string&)>& step) {
  LenticularBuild build;
  const int n = int(names.size());
  // Unreadable alone keeps the partial print, and at view 0 there is none yet. With no names and
  // valid settings the loop never runs, and the build ends as Built with a null image.
  auto end = [&](LenticularEnd how, std::string reason) {
    build.end = how;
    build.reason = std::move(reason);
    if (how != LenticularEnd::Unreadable) build.image.reset();
  };
  if (std::string refusal = LenticularSettingsRefusal(lpi, dpi, printWidth); !refusal.empty()) {
    if (n > 0) build.stoppedAt = JoinPath(folder, names[0]);
    end(LenticularEnd::TooLarge, std::move(refusal));
    return build;
  }
  const std::string outOfMemory = CommandFailureText(CommandFailure::OutOfMemory);
  auto stopped = [&](int v) {
    end(LenticularEnd::Stopped,
        FormatText("Image lenticulaire arrêtée à la vue %d/%d : aucune image n'est gardée.", v + 1, n));
  };
  StopInside inside(progress);
  LenticularGeometry g;
  // Declared outside the try so that the stop handler can still name the view under way.
  int v = 0;
  try {
    for (; v < n; ++v) {
      const std::string path = JoinPath(folder, names[size_t(v)]);
      // Set before anything can fail, so every early return below names this file; it is cleared
      // once all views are placed.
      build.stoppedAt = path;
      if (progress.StopRequested()) {
        stopped(v);
        return build;
      }
      if (step) step(v, path);
      // Both results are dropped here, so that what an earlier load left behind is not taken below
      // for this view's reason.
      TakeOutOfMemory();
      TakeOpenRefusalText();
      ImageSlot slot;
      if (!LoadImageIntoSlot(path, slot, DecodeOptionsOf(shell(), progress)) || !slot.image) {
        // A stopped load fails too, so the stop is tested before the other causes; otherwise the
        // user's own stop would be reported as a memory or file error.
        const bool memory = TakeOutOfMemory();
        const std::string refusal = TakeOpenRefusalText();
        if (progress.StopRequested()) {
          stopped(v);
        } else if (memory) {
          end(LenticularEnd::OutOfMemory, outOfMemory);
        } else {
          std::string reason = FormatText("La vue %d/%d n'a pas pu être lue :\n", v + 1, n) +
                               (refusal.empty() ? path + " : ce fichier n'est pas une image que le programme sait lire."
                                                : refusal);
          reason += build.placed > 0
                        ? FormatText("\nL'image garde les %d vues déjà placées ; les places des autres montrent "
                                     "la première vue.",
                                     build.placed)
                        : std::string("\nAucune image lenticulaire n'est faite.");
          end(LenticularEnd::Unreadable, std::move(reason));
        }
        return build;
      }
      // Only view 0's proportions count: later views are stretched to the same lenses x height,
      // whatever their own shape.
      if (v == 0) {
        const int64_t w0 = GetDibWidth(slot.image.get()), h0 = GetDibHeight(slot.image.get());
        g = ComputeLenticularGeometry(lpi, dpi, printWidth, w0, h0);
        // Refused from the sizes alone, before the print is made.
        if (std::string refusal = LenticularSizeRefusal(g, w0, h0, memoryLimit); !refusal.empty()) {
          end(LenticularEnd::TooLarge, std::move(refusal));
          return build;
        }
        // View 0 over the whole width shows where no view claims a sub-column.
        DibPtr copy = DuplicateDib24(slot.image.get());
        // A failed copy and a failed resize both leave the image null and end as OutOfMemory.
        if (copy) build.image = ResizeDib(copy.get(), int(g.width), int(g.height), inside);
        if (!build.image) {
          end(LenticularEnd::OutOfMemory, outOfMemory);
          return build;
        }
      }
      // One column per lens, so column j of the resized view is what lens j shows.
      DibPtr view = ResizeDib(slot.image.get(), int(g.lenses), int(g.height), inside);
      if (!view) {
        end(LenticularEnd::OutOfMemory, outOfMemory);
        return build;
      }
      const auto [first, last] = LenticularSubColumns(lpi, dpi, n, v);
      // The same column set is repeated in each sub-column the view owns; with [2, 5) it is
      // written three times, side by side under each lens.
      for (int64_t i = first; i < last; ++i) {
        if (progress.StopRequested()) {
          stopped(v);
          return build;
        }
        CopyLenticularColumns(build.image.get(), view.get(), int(i), lpi, dpi);
      }
      ++build.placed;
    }
  } catch (const BuildStopped&) {
    stopped(v);
    return build;
  } catch (const std::bad_alloc&) {
    end(LenticularEnd::OutOfMemory, outOfMemory);
    return build;
  }
  build.stoppedAt.clear();
  return build;
}

}  // namespace lentiva
