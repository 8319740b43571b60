// Building the view images and the title and status texts.
#include "stereo/view_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/clone_brush.h"
#include "core/crop_resize.h"
#include "core/geometric_correction.h"
#include "core/progress.h"
#include "core/settings.h"
#include "stereo/anaglyph.h"
#include "stereo/display_mode.h"
#include "stereo/patterns.h"
#include "stereo/stereo_output.h"

namespace lentiva {
namespace {

// Measures first with a null buffer, then prints into one of exactly that size, so a text of any
// length fits. The arguments must agree in type and order with the conversions in the string
// resource, which the compiler can't check here. An empty result or a formatting error gives an
// empty string.
template <class... Args>
std::string Format(int stringId, Args... args) {
  const std::string format = LoadResString(stringId);
  const int n = std::snprintf(nullptr, 0, format.c_str(), args...);
  if (n <= 0) return {};
  // One extra place for the terminating zero that snprintf writes; the returned string leaves it
  // out.
  std::vector<char> text(size_t(n) + 1);
  std::snprintf(text.data(), text.size(), format.c_str(), args...);
  return std::string(text.data(), size_t(n));
}

const PackedDib* ImageOf(const ImageSlot* slot) { return slot ? slot->image.get() : nullptr; }

// The common preparation of both builders and of the status update.
struct Prepared {
  // w and h are the left eye's full size, zw and zh that size at the zoom.
  int w = 0, h = 0, zw = 0, zh = 0;
  OverlapOrigins origins;  // full size
};

// Measures the left eye alone and also writes the pair and overlap sizes into `v`, so a mere
// status update changes them too. With a width of 1000 and origins leftX 0 and rightX 30,
// overlapWidth is 970; in panorama mode it stays 1000, as the eye wraps round.
Prepared Prepare(const StereoPair& pair, const ViewParams& params, ViewState& v) {
  Prepared p;
  const PackedDib* left = ImageOf(pair.left);
  p.w = GetDibWidth(left);
  p.h = GetDibHeight(left);
  v.pairWidth = p.w;
  v.pairHeight = p.h;
  const int panorama = params.compose.panoramaMode;
  p.origins = ComputeOverlapOrigins(p.w, p.h, params.offsetX, params.offsetY, panorama);
  v.overlapWidth = panorama ? p.w : p.w - p.origins.rightX - p.origins.leftX;
  v.overlapHeight = p.h - p.origins.rightY - p.origins.leftY;
  // The product is taken in 64 bits because zoom times width can exceed an int. The division drops
  // the fraction: 801 pixels at 50 % give 400, and 99 pixels at 1 % give 0, for which ScaleEye
  // returns none.
  p.zw = int(std::clamp<int64_t>(int64_t(params.zoomPercent) * p.w / 100, 0, kMaxDibSide));
  p.zh = int(std::clamp<int64_t>(int64_t(params.zoomPercent) * p.h / 100, 0, kMaxDibSide));
  return p;
}

// One eye's common area scaled by the zoom (wrapped in panorama mode).
DibPtr ScaleEye(StatusSink& sink, const PackedDib* eye, const Prepared& p, OverlapOrigins origins, int takeRight,
                int panoramaMode, ResampleQuality quality) {
  if (!eye || p.zw <= 0 || p.zh <= 0) return nullptr;
  if (panoramaMode) return CropResizeDibWrapped(sink, eye, p.zw, p.zh, origins, takeRight, quality);
  return CropResizeDib(sink, eye, p.zw, p.zh, origins, takeRight, quality);
}

// Keeps the view as it was when a processing step gave none, so a failed flip leaves the scaled
// eye to show instead of an empty pane.
void Replace(DibPtr& image, DibPtr processed) {
  if (processed) image = std::move(processed);
}

// The origins of the common area within the zoom-scaled whole eyes.
OverlapOrigins ScaledOrigins(const Prepared& p, const ViewParams& params) {
  // Only the offsets are scaled, and the division rounds towards zero: an offset of -7 at 50 %
  // becomes -3.
  const int64_t ox = int64_t(params.zoomPercent) * params.offsetX / 100;
  const int64_t oy = int64_t(params.zoomPercent) * params.offsetY / 100;
  // The lower limit is INT32_MIN + 1 because its negation still fits an int, which that of
  // INT32_MIN does not.
  return ComputeOverlapOrigins(p.w, p.h, int(std::clamp<int64_t>(ox, INT32_MIN + 1, INT32_MAX)),
                               int(std::clamp<int64_t>(oy, INT32_MIN + 1, INT32_MAX)), params.compose.panoramaMode);
}

// The one-pane image from the zoom-scaled eyes, or none when the common area
// at this zoom is empty (large offsets at a small zoom).
DibPtr ComposeOnePane(int mode, const PackedDib* left, const PackedDib* right, OverlapOrigins o,
                      const AnaglyphParams& anaglyph) {
  if (!left || !right) return nullptr;
  // Measured on the left eye alone. Eyes 100 wide with a rightX of 120 give -20, and the function
  // stops before a composer sees an empty area.
  const int64_t W = int64_t(GetDibWidth(left)) - o.rightX - o.leftX;
  const int64_t H = int64_t(GetDibHeight(left)) - o.rightY - o.leftY;
  if (W <= 0 || H <= 0) return nullptr;
  switch (mode) {
    case InterlacedRows: return ComposeRowInterlace(left, right, o);
    case GrayAnaglyph: return ComposeGrayAnaglyph(left, right, o, anaglyph);
    case ColorAnaglyph: return ComposeColorAnaglyph(left, right, o, anaglyph);
    case SharpLcd: return ComposeSharpLcdImage(left, right, o);
    case DlpTv: return ComposeCheckerboard(left, right, o);
    // Alternate gets the left eye as its composed image, the same as LeftOnly.
    case LeftOnly:
    case Alternate: return ExtractEyeView(left, right, o, 0);
    case RightOnly: return ExtractEyeView(left, right, o, 1);
    case InterlacedColumns: return ComposeColumnInterlace(left, right, o);
    default: return nullptr;
  }
}

// Scales both eyes for a one-pane mode and records the origins for composing.
void BuildOnePaneEyes(StatusSink& sink, const StereoPair& pair, const Prepared& p, const ViewParams& params,
                      ViewState& v) {
  // In panorama mode the offsets go into the scaled eyes themselves, so the origins for composing
  // are zero. Otherwise the whole eyes are scaled uncut and the offsets live only in
  // viewOverlapOrigins, which lets Build shift the eyes later without scaling them again.
  const int panorama = params.compose.panoramaMode;
  if (panorama) {
    v.viewLeftImage = ScaleEye(sink, ImageOf(pair.left), p, p.origins, 0, panorama, params.quality);
    v.viewRightImage = ScaleEye(sink, ImageOf(pair.right), p, p.origins, 1, panorama, params.quality);
    v.viewOverlapOrigins = OverlapOrigins{};
  } else {
    v.viewLeftImage = ScaleEye(sink, ImageOf(pair.left), p, OverlapOrigins{}, 0, panorama, params.quality);
    v.viewRightImage = ScaleEye(sink, ImageOf(pair.right), p, OverlapOrigins{}, 1, panorama, params.quality);
    v.viewOverlapOrigins = ScaledOrigins(p, params);
  }
}

// Both eyes are scaled with the full-size origins already applied, then altered in place: L and R
// are references to the views in `v`, so each Replace changes what the panes get. Modes not named
// in the switch show the scaled eyes as they are.
void BuildTwoPaneViews(StatusSink& sink, const StereoPair& pair, const Prepared& p, const ViewParams& params,
                       ViewState& v) {
  const ComposeParams& c = params.compose;
  v.viewLeftImage = ScaleEye(sink, ImageOf(pair.left), p, p.origins, 0, c.panoramaMode, params.quality);
  v.viewRightImage = ScaleEye(sink, ImageOf(pair.right), p, p.origins, 1, c.panoramaMode, params.quality);
  DibPtr& L = v.viewLeftImage;
  DibPtr& R = v.viewRightImage;
  switch (params.mode) {
    case MirrorRight: Replace(R, FlipDibHorizontally(R.get())); break;
    case MirrorLeft: Replace(L, FlipDibHorizontally(L.get())); break;
    case MirrorBoth:
      Replace(L, FlipDibHorizontally(L.get()));
      Replace(R, FlipDibHorizontally(R.get()));
      break;
    case MirrorBottom: Replace(R, FlipDibVertically(R.get())); break;
    case MirrorTop: Replace(L, FlipDibVertically(L.get())); break;
    case MirrorBothAboveBelow:
      Replace(L, FlipDibVertically(L.get()));
      Replace(R, FlipDibVertically(R.get()));
      break;
    case Iz3d: {
      if (!L || !R) break;
      // Both images are made before either view is replaced, since each is computed from both
      // eyes.
      DibPtr front = ComposeIz3dFrontImage(L.get(), R.get(), c.iz3d);
      DibPtr back = ComposeIz3dBackImage(L.get(), R.get(), c.iz3d);
      Replace(L, std::move(front));
      Replace(R, std::move(back));
      break;
    }
    case Rirodazav:
      // The eyes are tilted by opposite angles: a holoAngle of 10 gives 10 for the left and -10
      // for the right. If the tilt fails the flipped view is used, and if the flip fails the
      // scaled one stays.
      for (int eye = 0; eye < 2; ++eye) {
        DibPtr& view = eye == 0 ? L : R;
        DibPtr flipped = FlipDibVertically(view.get());
        if (flipped && c.holoNoTilt == 0) {
          DibPtr tilted = TiltDibPerspective(sink, flipped.get(), eye == 0 ? c.holoAngle : -c.holoAngle, c.BorderBackground);
          Replace(view, tilted ? std::move(tilted) : std::move(flipped));
        } else {
          Replace(view, std::move(flipped));
        }
      }
      break;
    case AdjustmentView:
      // Zero origins, because the offsets were already applied when the eyes were scaled; passing
      // them again would shift the pair twice.
      v.viewComposedImage = ComposeBlendedPair(L.get(), R.get(), OverlapOrigins{});
      break;
    default: break;
  }
}

// A missing slot clears its names, so those of an earlier pair don't linger.
void CopyNames(const StereoPair& pair, ViewState& v) {
  v.leftViewTitle = pair.left ? pair.left->title : std::string();
  v.leftViewPath = pair.left ? pair.left->path : std::string();
  v.rightViewTitle = pair.right ? pair.right->title : std::string();
}

// Reads the overlap size from `v`, so Prepare must have run for this pair and these offsets. The
// offsets are shown with their sign turned: 12 appears as -12.
void SetPairStatus(ViewTextSink& texts, const ViewParams& params, const ViewState& v) {
  texts.SetStatus(0, Format(2594, v.overlapWidth, v.overlapHeight));
  texts.SetStatus(1, Format(2595, -params.offsetX, -params.offsetY));
}

void SetShownSize(ViewTextSink& texts, const ViewParams& params, int width, int height) {
  texts.SetStatus(2, Format(2596, width, height, params.zoomPercent));
}

void SetWindowTitle(ViewTextSink& texts, const StereoPair& pair, bool single, const ViewParams& params) {
  texts.SetTitle(StereoViewTitle(pair, single, params.title, params.compose.panoramaMode));
}

// Must follow the building of the images, because the shown size is read from them: the composed
// image in SingleImage mode, the left view otherwise. Parts 0 and 1 are blanked for a single image
// so that no pair values remain there.
void SetTitleAndStatus(ViewTextSink& texts, const StereoPair& pair, const ViewParams& params, ViewState& v) {
  CopyNames(pair, v);
  const bool single = params.mode == SingleImage;
  SetWindowTitle(texts, pair, single, params);
  if (single) {
    texts.SetStatus(0, "");
    texts.SetStatus(1, "");
    SetShownSize(texts, params, GetDibWidth(v.viewComposedImage.get()), GetDibHeight(v.viewComposedImage.get()));
  } else {
    SetPairStatus(texts, params, v);
    SetShownSize(texts, params, GetDibWidth(v.viewLeftImage.get()), GetDibHeight(v.viewLeftImage.get()));
  }
}

// Drops the old images, measures the pair, scales the eyes, composes, and sets the texts last. A
// mode whose traits say it is not shown gets no images but still its texts.
int Build(ViewTextSink& texts, StatusSink& sink, const StereoPair& pair, const ViewParams& params, bool keepScaledEyes,
          ViewState& v) {
  const int mode = params.mode;
  const DisplayModeTraits& traits = DisplayModeTraitsOf(mode);
  const bool onePane = traits.shown && traits.layout == PaneLayout::OnePane;
  const bool panorama = params.compose.panoramaMode != 0;
  // Panorama is left out because its offsets are part of the scaled eyes, so new offsets need new
  // eyes. SingleImage never uses the two eye views, so they may stay untouched.
  const bool keepEyes = keepScaledEyes && (mode == SingleImage || (onePane && !panorama));
  const bool reuse = keepEyes && mode != SingleImage;
  // Released before the new one is made, so a failed build leaves none and not an outdated
  // picture.
  v.viewComposedImage.reset();
  if (!keepEyes) {
    v.viewLeftImage.reset();
    v.viewRightImage.reset();
  }
  const Prepared p = Prepare(pair, params, v);
  if (mode == SingleImage) {
    v.viewComposedImage =
        ScaleEye(sink, ImageOf(pair.left), p, p.origins, 0, params.compose.panoramaMode, params.quality);
  } else if (onePane) {
    // With the eyes kept, a change of offsets costs only new origins and one composition. If no
    // eyes are held, ComposeOnePane gives none.
    if (reuse)
      v.viewOverlapOrigins = ScaledOrigins(p, params);
    else
      BuildOnePaneEyes(sink, pair, p, params, v);
    v.viewComposedImage = ComposeOnePane(mode, v.viewLeftImage.get(), v.viewRightImage.get(), v.viewOverlapOrigins,
                                         params.compose.anaglyph);
  } else if (traits.shown && traits.twoEyePanes()) {
    BuildTwoPaneViews(sink, pair, p, params, v);
  }
  SetTitleAndStatus(texts, pair, params, v);
  return 1;
}

}  // namespace

// One state for the whole program, created at the first call. The builders don't reach for it
// themselves; they write to the ViewState they are handed.
ViewState& viewState() {
  static ViewState state;
  return state;
}

// The object holds no data, so all callers can share the one instance.
ViewTextSink& NoViewTexts() {
  class Drop : public ViewTextSink {
   public:
    void SetTitle(const std::string&) override {}
    void SetStatus(int, const std::string&) override {}
  };
  static Drop drop;
  return drop;
}

// The list index is shown counted from 1. The order of the arguments is tied to the string
// resources 2694 and 2592, so the two must change together.
std::string StereoViewTitle(const StereoPair& pair, bool singleImage, const TitleInputs& t, int panoramaMode) {
  const PackedDib* left = ImageOf(pair.left);
  const PackedDib* right = ImageOf(pair.right);
  const std::string leftTitle = pair.left ? pair.left->title : std::string();
  const int index = t.imageListIndex + 1, count = t.imageListCount;
  std::string title;
  if (singleImage || !right) {
    title = Format(2694, leftTitle.c_str(), int(GetDibWidth(left)), int(GetDibHeight(left)), index, count);
  } else {
    // The right slot can be read without a check here: ImageOf gives an image only when the slot
    // exists.
    title = Format(2592, leftTitle.c_str(), int(GetDibWidth(left)), int(GetDibHeight(left)), pair.right->title.c_str(),
                   int(GetDibWidth(right)), int(GetDibHeight(right)), index, count);
  }
  // A running slide show takes precedence, so its interval hides the panorama note. An interval of
  // 35 tenths is passed as 3 and 5. Both flags are compared with exactly 1; other values add
  // nothing.
  if (t.slideShowRunning == 1)
    title += Format(2593, t.currentSlideInterval / 10, t.currentSlideInterval % 10);
  else if (panoramaMode == 1)
    title += LoadResString(2699);
  return title;
}

int RebuildStereoView(ViewTextSink& texts, StatusSink& sink, const StereoPair& pair, const ViewParams& params,
                      ViewState& out) {
  return Build(texts, sink, pair, params, false, out);
}

// The kept eyes are not compared with the parameters. They must come from a RebuildStereoView of
// the same pair, zoom and quality in a one-pane mode outside panorama, or the new origins won't
// fit them.
int RecomposeStereoView(ViewTextSink& texts, StatusSink& sink, const StereoPair& pair, const ViewParams& params,
                        ViewState& out) {
  return Build(texts, sink, pair, params, true, out);
}

// Here a missing right image, not the mode, selects the single form, and the shown size is
// calculated from the zoom instead of read from a built view.
int UpdateViewTitleAndStatus(ViewTextSink& texts, const StereoPair& pair, const ViewParams& params, ViewState& out) {
  const Prepared p = Prepare(pair, params, out);
  CopyNames(pair, out);
  const bool single = !ImageOf(pair.right);
  SetWindowTitle(texts, pair, single, params);
  if (single) {
    texts.SetStatus(0, "");
    texts.SetStatus(1, "");
  } else {
    SetPairStatus(texts, params, out);
  }
  SetShownSize(texts, params, p.zw, p.zh);
  return 1;
}

// Leaves the sizes in `out` and the status parts alone, unlike UpdateViewTitleAndStatus.
int UpdateViewTitle(ViewTextSink& texts, const StereoPair& pair, const ViewParams& params, ViewState& out) {
  if (!pair.left || !pair.right || !pair.left->loaded || !pair.right->loaded) return 0;
  CopyNames(pair, out);
  SetWindowTitle(texts, pair, !ImageOf(pair.right), params);
  return 1;
}

DibPtr FlipDibVertically(const PackedDib* image) {
  if (!image || GetDibBitCount(image) != 24) return nullptr;
  const int w = GetDibWidth(image), h = GetDibHeight(image);
  DibPtr out = CreateDib(w, h, 24);
  if (!out) return nullptr;
  const size_t rowBytes = size_t(GetDibRowBytes(w, 24));
  // With 4 rows, row 0 is taken from row 3 and row 3 from row 0. The input stays unchanged, so
  // callers can still fall back on it.
  for (int i = 0; i < h; ++i) std::memcpy(DibRow(out.get(), i), DibRow(image, h - 1 - i), rowBytes);
  return out;
}

DibPtr FlipDibHorizontally(const PackedDib* image) {
  if (!image || GetDibBitCount(image) != 24) return nullptr;
  const int w = GetDibWidth(image), h = GetDibHeight(image);
  DibPtr out = CreateDib(w, h, 24);
  if (!out) return nullptr;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = DibRow(image, y);
    uint8_t* d = DibRow(out.get(), y);
    // Moves the three bytes of a pixel together; reversing the row byte by byte would swap the
    // colour channels. In a row of 5 pixels, pixel 0 comes from bytes 12 to 14.
    for (int j = 0; j < w; ++j) std::memcpy(d + 3 * j, s + 3 * (w - 1 - j), 3);
  }
  return out;
}

// Stamps the mask at each point in turn. A mask value is the share of the target that remains: 0
// copies the source, 255 leaves the target alone. Stamps that overlap read back what earlier ones
// wrote, so soft edges move closer to the source with each pass.
int ApplyCloneBrushStroke(const PackedDib* source, PackedDib* target, OverlapOrigins o, const CloneStroke& stroke,
                          ProgressStop& progress) {
  const PackedDib* mask = cloneBrush().cloneBrushMask.get();
  if (!source || !target || !mask || GetDibBitCount(source) != 24 || GetDibBitCount(target) != 24 ||
      GetDibBitCount(mask) != 8)
    return 0;
  const int width = GetDibWidth(target), height = GetDibHeight(target);
  if (GetDibWidth(source) != width || GetDibHeight(source) != height) return 0;
  // Negative origins would place the row pointers before the start of the pixels.
  if (o.rightX < 0 || o.rightY < 0 || o.leftX < 0 || o.leftY < 0) return 0;
  const int64_t W = int64_t(width) - o.rightX - o.leftX, H = int64_t(height) - o.rightY - o.leftY;
  // A negative count becomes 0, so the loop and its division by count are skipped.
  const int count = int(std::clamp<int64_t>(stroke.count, 0, int64_t(stroke.points.size())));
  // The point sits m columns and rows into the mask: one 21 wide has m = 10 and covers x - 10 to x
  // + 10.
  const int c = GetDibWidth(mask), maskRows = GetDibHeight(mask), m = c / 2;
  // Starts at -1 so that 0 per cent is reported too. After that only a higher value is sent: 1000
  // points make 100 reports, the last being 99.
  int shown = -1;
  for (int i = 0; i < count; ++i) {
    const int percent = int(100LL * i / count);
    if (percent > shown) {
      progress.Progress(percent);
      shown = percent;
    }
    const int64_t x = stroke.points[size_t(i)].x, y = stroke.points[size_t(i)].y;
    // Stroke points count y downwards from the top, hence the subtraction from H. With H = 100, y
    // = 10 and m = 5 the first row is 85.
    const int64_t col0 = x - m, row0 = H - y - m;  // rows counted from the bottom of the area
    for (int my = 0; my < maskRows; ++my) {
      const int64_t row = row0 + my;
      // Clipping goes row by row and column by column, so a stamp across the border still paints
      // its inner part. An empty area skips every position.
      if (row < 0 || row >= H) continue;
      const uint8_t* mrow = DibRow(mask, my);
      // The same row and column are counted from the left origins in the source and from the right
      // origins in the target, which pairs up matching pixels of the two eyes.
      const uint8_t* srow = DibRow(source, int(o.leftY + row)) + 3 * int64_t(o.leftX);
      uint8_t* trow = DibRow(target, int(o.rightY + row)) + 3 * int64_t(o.rightX);
      for (int mx = 0; mx < c; ++mx) {
        const int64_t col = col0 + mx;
        if (col < 0 || col >= W) continue;
        const int v = mrow[mx];
        const uint8_t* s = srow + 3 * col;
        uint8_t* t = trow + 3 * col;
        if (v == 0) {
          std::memcpy(t, s, 3);
        } else if (v != 255) {
          // With v = 85, a source of 200 and a target of 50 give (200 * 170 + 50 * 85) / 255 =
          // 150. The weights add up to 255, so the result stays within a byte.
          for (int b = 0; b < 3; ++b) t[b] = uint8_t((s[b] * (255 - v) + t[b] * v) / 255);
        }
      }
    }
  }
  // Points whose stamp fell wholly outside the common area are counted as well.
  return count;
}

}  // namespace lentiva
