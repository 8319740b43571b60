#include "batch/batch_chain.h"

#include "batch/batch_runner.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <strings.h>
#include <unistd.h>

#include "core/canvas.h"
#include "core/crop_resize.h"
#include "core/filters.h"
#include "core/logo.h"
#include "core/orientation.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "core/text_band.h"
#include "formats/pair_shift.h"
#include "shell/state/aligner_state.h"
#include "shell/state/codec_params.h"
#include "shell/state/compose_params.h"
#include "shell/state/geometry_params.h"
#include "shell/state/run_flags.h"
#include "shell/state/shell_state.h"
#include "shell/state/status_boxes.h"
#include "shell/state/window_alignment.h"
#include "stereo/auto_alignment.h"
#include "stereo/display_mode.h"
#include "stereo/outside_tools.h"
#include "stereo/stereo_output.h"
#include "stereo/tone_color.h"
#include "stereo/view_builder.h"

namespace lentiva {
namespace {

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

WarpRect WholeImage(const PackedDib* dib) {
  return dib ? WarpRect{0, 0, GetDibWidth(dib), GetDibHeight(dib)} : WarpRect{};
}

// The pair side by side without offsets, cut back into its two halves.
bool SplitHalves(const BatchPair& p, DibPtr& left, DibPtr& right) {
  DibPtr both = ComposeStereoOutput(p.pair, SideBySide, 0, 0, 0, PairComposeParams(p));
  if (!both) return false;
  const int W = GetDibWidth(both.get()), H = GetDibHeight(both.get());
  left = CropDib(Boxes(nullptr), both.get(), 0, 0, W / 2, H);
  right = CropDib(Boxes(nullptr), both.get(), W / 2, 0, W, H);
  return left && right;
}

std::atomic<BatchAutoAligner>& Aligner() {
  static std::atomic<BatchAutoAligner> aligner{nullptr};
  return aligner;
}

std::atomic<BatchPairAligner>& PairAligner() {
  static std::atomic<BatchPairAligner> aligner{nullptr};
  return aligner;
}

// A right and bottom inclusive rectangle made exclusive.
WarpRect ToExclusive(WarpRect r) { return WarpRect{r.left, r.top, r.right + 1, r.bottom + 1}; }

// The eye sampled through a map; `valid` becomes the part the map filled.
// False, the eye as it was, when it cannot be sampled.
bool SampleEye(ImageSlot& slot, WarpRect& valid, const WarpMap& map, const WarpFill& fill) {
  const PackedDib* image = slot.image.get();
  DibPtr sampled = ApplyWarpMap(&map, image, fill);
  if (!sampled) return false;
  WarpRect r;
  FindValidWarpRect(&r, &map, image);
  valid = ToExclusive(r);
  ReplaceIfMade(slot, std::move(sampled));
  return true;
}

// Ends the file with the reason its eye cannot be corrected: a side no image
// can have, or the memory that ran out making it.
bool CorrectionRefused(ChainOutcome& out, int64_t width, int64_t height) {
  const bool side = width < 1 || height < 1 || width > kMaxDibSide || height > kMaxDibSide;
  out.lines.push_back(side ? FormatText(kCorrectionSizeRefusedLine, int(width), int(height))
                           : std::string(kCorrectionMemoryRefusedLine));
  out.ended = true;
  return false;
}

// A list entry's own offsets stand for the ones alignment found.
void TakeOwnOffsets(const BatchChainSettings& s, AlignmentValues& values) {
  if (!s.ownPosition) return;
  values.alignOffsetX = s.positionX;
  values.alignOffsetY = s.positionY;
}

}  // namespace

void InstallBatchAutoAligner(BatchAutoAligner aligner) { Aligner() = aligner; }

void InstallBatchPairAligner(BatchPairAligner aligner) { PairAligner() = aligner; }

void PutCameraInPlace(const CameraModel& camera) {
  ShellState& sh = shell();
  sh.alignFocalLength = camera.focalLength;
  sh.alignFieldOfView = camera.fieldOfView;
  sh.alignCanvasHeight = camera.canvasHeight;
  sh.alignReversePerspective = camera.reversePerspective;
}

int RunBatchAutoAlignment(const std::string& leftPath, const PackedDib* leftImage, const PackedDib* rightImage,
                          int seriesIndex) {
  const BatchAutoAligner installed = Aligner().load();
  if (installed) return installed(nullptr, leftPath, leftImage, rightImage, 0, seriesIndex);
  return RunWindowAutoAlignment(nullptr, leftPath, leftImage, rightImage, BatchDialogDrawing(), seriesIndex);
}

void KeepUnwrittenValueFile(UnwrittenValueFile& kept) {
  ControlPointFitState& fit = threadAlignerFit();
  if (!fit.unwrittenValueFile.empty()) kept = {fit.unwrittenValueFile, fit.unwrittenValueReason};
  fit.unwrittenValueFile.clear();
  fit.unwrittenValueReason.clear();
}

std::string UnwrittenValueFileLine(const UnwrittenValueFile& file) {
  if (file.path.empty()) return {};
  return "\r\n" + LoadResString(2645) + " (" + file.path + ")" + (file.reason.empty() ? "" : " " + file.reason) +
         "\r\n";
}

BatchWindowCopies CaptureWindowCopies() {
  ShellState& sh = shell();
  BatchWindowCopies c{CameraModelOf(sh), WarpFillOf(sh, runFlags()), ComposeParamsOf(sh),
                      DecodeOptionsOf(sh, NoProgress()), ViewResampleQualityOf(sh)};
  c.decode.progress = nullptr;
  // The background picture's decoding is shown nowhere off the window's thread.
  c.warpFill.progress = nullptr;
  const JpegEncodeParams jpeg = JpegEncodeParamsOf(sh);
  c.noGhostRgb = jpeg.noGhostRgb;
  c.windowJpegSampling = *jpeg.sampling;
  return c;
}

JpegEncodeParams BatchJpegEncodeParams(const BatchWindowCopies& copies) {
  return {&ThreadJpegSampling(), copies.noGhostRgb};
}

AlignerState CaptureCosimaState() {
  const ShellState& sh = shell();
  AlignerState state;
  state.values = currentAlignment();
  state.camera = CameraModelOf(sh);
  state.autoAlignMode = sh.autoAlignMode;
  state.recompute = sh.autoAlignRecompute;
  return state;
}

DecodeOptions DecodeOptionsOf(const BatchWindowCopies& copies, ProgressStop& progress) {
  DecodeOptions d = copies.decode;
  d.progress = &progress;
  return d;
}

ComposeParams PairComposeParams(const BatchPair& p) {
  ComposeParams params = p.window ? p.window->compose : ComposeParamsOf(shell());
  params.anaglyph.progress = p.progress;
  return params;
}

BatchPair::BatchPair() {
  leftSlot.undoHistory = nullptr;
  rightSlot.undoHistory = nullptr;
  pair = {&leftSlot, &rightSlot};
}

void BatchPair::Reset() {
  pair = {&leftSlot, &rightSlot};
  ClearImageSlot(leftSlot);
  ClearImageSlot(rightSlot);
  validLeft = validRight = WarpRect{};
}

void BatchPair::ResetValidRects() {
  validLeft = WholeImage(leftSlot.image.get());
  validRight = WholeImage(rightSlot.image.get());
}

BatchChainSettings ChainSettingsFor(const BatchOptions& options) {
  BatchChainSettings s;
  s.options = options;
  s.flags = DeriveAlignmentFlags(s.options);
  s.startValues = s.options.alignment;
  s.batchUseCosima = options.batchUseCosima;
  s.aligner = AlignerSettingsOf(shell(), runFlags());
  s.window = CaptureWindowCopies();
  s.cosimaState = CaptureCosimaState();
  return s;
}

void ReplaceIfMade(ImageSlot& slot, DibPtr image) {
  if (image) slot.image = std::move(image);
}

void OrientEyes(BatchPair& p, int orientationLeft, int orientationRight) {
  auto orient = [](ImageSlot& slot, int o) {
    const PackedDib* dib = slot.image.get();
    if (!dib) return;
    switch (o) {
      case 1: ReplaceIfMade(slot, RotateDib90(dib, 1)); break;
      case 2:
        if (DibPtr once = RotateDib90(dib, 1)) ReplaceIfMade(slot, RotateDib90(once.get(), 1));
        break;
      case 3: ReplaceIfMade(slot, RotateDib90(dib, 0)); break;
      case 4: ReplaceIfMade(slot, FlipDibHorizontally(dib)); break;
      case 5: ReplaceIfMade(slot, FlipDibVertically(dib)); break;
      default: break;
    }
  };
  orient(p.leftSlot, orientationLeft);
  orient(p.rightSlot, orientationRight);
  if (orientationLeft > 0 || orientationRight > 0) PadPairToCommonSize(Boxes(nullptr), p.pair);
  p.ResetValidRects();
}

void TakeAlignmentValues(BatchChainSettings& s, const AlignmentValues& a, bool fromCosima, CameraModel* camera) {
  BatchAlignmentValues& v = s.options.alignment;
  v.Size_L = kBatchEyeSize.Hold(int64_t(a.alignSizeL) + 1000);
  v.Size_R = kBatchEyeSize.Hold(int64_t(a.alignSizeR) + 1000);
  v.Rotation_L = a.alignRotationL;
  v.Rotation_R = a.alignRotationR;
  v.PerspectiveV_L = a.alignPerspectiveVL;
  v.PerspectiveV_R = a.alignPerspectiveVR;
  v.PerspectiveH_L = fromCosima ? 0 : a.alignPerspectiveHL;
  v.PerspectiveH_R = fromCosima ? 0 : a.alignPerspectiveHR;
  if (!fromCosima) v.Barrel_L = a.alignBarrelL, v.Barrel_R = a.alignBarrelR;
  if (!s.ownPosition) v.Position_H = -a.alignOffsetX, v.Position_V = -a.alignOffsetY;
  v.batchPersShiftL = v.batchPersShiftR = 0;
  CameraModel& c = camera ? *camera : s.window.camera;
  c.canvasHeight = 0;
  c.reversePerspective = 0;
  s.flags = {1, 1, 1};
}

bool AlignAutomatically(BatchPair& p, BatchChainSettings& s, ChainOutcome& out) {
  AlignerState& st = s.alignerState;
  const BatchPairAligner installed = PairAligner().load();
  const BatchPairAligner aligner = installed ? installed : static_cast<BatchPairAligner>(RunAutoAlignment);
  st.autoAlignMode = 1;
  UnwrittenValueFile unwritten;
  st.fit.unwrittenValueFile.clear();
  bool carried = false;
  for (int attempt = 0; attempt < 4; ++attempt) {
    st.readCarried = false;
    // Memory that ran out fails the entry as a lack of memory, not as too few points.
    const Status aligned = RunNotingMemory([&] {
      return aligner(AlignInput{p.leftSlot.path, p.leftSlot.image.get(), p.rightSlot.image.get(), 0}, s.aligner, st,
                     *s.alignerProgress);
    });
    if (aligned.code() == kAlignmentOutOfMemory) throw std::bad_alloc();
    carried = carried || st.readCarried;
    if (!st.fit.unwrittenValueFile.empty()) unwritten = {st.fit.unwrittenValueFile, st.fit.unwrittenValueReason};
    st.fit.unwrittenValueFile.clear();
    ++st.autoAlignMode;
    if (st.fit.autoAlignMatchCount > 50 || s.aligner.featureMatcherKind > 0 || s.autoAlignRecompute == 0) break;
  }
  st.readCarried = carried;
  // The conversion does not need the file: the loss is told and the pair goes on.
  if (!unwritten.empty()) out.lines.push_back(UnwrittenValueFileLine(unwritten));
  const int count = st.fit.autoAlignMatchCount;
  // Values read back from report files come without a fresh count.
  if (s.autoAlignRecompute == 1) {
    if (count < 20) {
      out.lines.push_back(FormatText(" -> Auto adjustment error! (%d) \r\n\r\n", count));
      out.ended = true;
      return false;
    }
    out.lines.push_back(FormatText(LoadResString(2436).c_str(), count));
  }
  const AlignmentValues& a = st.values;
  TakeAlignmentValues(s, a, false, &st.camera);
  TakeOwnOffsets(s, st.values);
  if (strcasecmp(GetFileExtension(p.leftSlot.path).c_str(), "das") == 0) {
    out.writeDasAlignment = true;
    out.dasPath = p.leftSlot.path;
    out.dasOffsetX = -a.alignOffsetX;
    out.dasOffsetY = a.alignOffsetY;
  }
  return true;
}

void AlignWithCosima(BatchPair& p, BatchChainSettings& s, ChainOutcome& out) {
  AlignerState& st = s.cosimaState;
  BoxSink boxes(nullptr);
  int sampling = s.window.windowJpegSampling;
  const AlignInput input{p.leftSlot.path, p.leftSlot.image.get(), p.rightSlot.image.get(), 0, &boxes,
                         {&sampling, s.window.noGhostRgb}};
  if (RunCosimaAlignment(input, s.aligner, st, *p.progress).ok()) {
    // The corrections use the camera the report gave.
    s.window.camera = st.camera;
    TakeAlignmentValues(s, st.values, true);
    TakeOwnOffsets(s, st.values);
  } else {
    // Another pair's values would misalign this one: back to the job's own.
    s.options.alignment = s.startValues;
    s.flags = DeriveAlignmentFlags(s.options);
    const std::string why = TakeMissingToolText();
    out.lines.push_back(why.empty() ? " -> Cosima adjustment error! \r\n" : " -> Cosima adjustment error! " + why + "\r\n");
  }
  // Whatever the run gave, its state goes on to the next entry, and at the end to the window.
  out.cosimaLeft = st;
}

bool CorrectEyeGeometry(BatchPair& p, const BatchChainSettings& s, bool rightEye, ChainOutcome& out) {
  ImageSlot& slot = rightEye ? p.rightSlot : p.leftSlot;
  WarpRect& valid = rightEye ? p.validRight : p.validLeft;
  const PackedDib* image = slot.image.get();
  if (!image) return true;
  const BatchAlignmentValues& v = s.options.alignment;
  const int S = rightEye ? v.Size_R : v.Size_L;
  const int barrel = rightEye ? v.Barrel_R : v.Barrel_L;
  const int rotation = rightEye ? v.Rotation_R : v.Rotation_L;
  const int perspV = rightEye ? v.PerspectiveV_R : v.PerspectiveV_L;
  const int perspH = rightEye ? v.PerspectiveH_R : v.PerspectiveH_L;
  const int otherH = rightEye ? v.PerspectiveH_L : v.PerspectiveH_R;
  const int shift = rightEye ? v.batchPersShiftR : v.batchPersShiftL;
  const CameraModel& camera = s.camera ? *s.camera : s.window.camera;
  const WarpFill& fill = s.window.warpFill;
  const int W = GetDibWidth(image), H = GetDibHeight(image);
  const bool size = s.flags.batchSizeOn == 1, geometry = s.flags.batchGeometryOn == 1;
  auto identity = [](int w, int h) {
    WarpMapPtr m = CreateWarpMap(w, h);
    if (m) FillIdentityWarpMap(m.get());
    return m;
  };
  auto refused = [&](int64_t w, int64_t h) { return CorrectionRefused(out, w, h); };

  if (size && S > 1000) {
    WarpMapPtr map = identity(W, H);
    if (!map) return refused(W, H);
    if (geometry) {
      map = CorrectWarpMapGeometry(map.get(), barrel, rotation, perspV, perspH, otherH, 0, 0, shift, camera,
                                   *p.progress);
      if (!map) return refused(W, H);
    }
    const int mw = map->Width(), mh = map->Height();
    const int64_t w2 = int64_t(mw) * S / 1000, h2 = int64_t(mh) * S / 1000;
    if (w2 > kMaxDibSide || h2 > kMaxDibSide) return refused(w2, h2);
    // The enlarged map and the picture sampled through it.
    if (w2 * h2 * int64_t(sizeof(WarpPoint) + 3) > BatchMemoryLimit()) {
      out.lines.push_back(FormatText(kCorrectionRefusedLine, int(w2), int(h2)));
      out.ended = true;
      return false;
    }
    WarpMapPtr big = ResampleWarpMap(map.get(), int(w2), int(h2), *p.progress);
    if (!big) return refused(w2, h2);
    map.reset();
    const int x0 = int(w2 - mw) / 2, y0 = int(h2 - mh) / 2;
    // Only the centre that stays is sampled.
    DibPtr centre = ApplyWarpMapPart(NoStatusSink(), big.get(), image, x0, y0, mw, mh, fill);
    if (!centre) return refused(w2, h2);
    WarpRect r;
    FindValidWarpRect(&r, big.get(), image);
    // The rectangle in the coordinates of the cut-out centre.
    r = ToExclusive(r);
    valid = {std::max(0, r.left - x0), std::max(0, r.top - y0), std::min(mw, r.right - x0),
             std::min(mh, r.bottom - y0)};
    slot.image = std::move(centre);
    return true;
  }
  if (size && S < 1000) {
    const int64_t ws = int64_t(W) * S / 1000, hs = int64_t(H) * S / 1000;
    // A size of nothing would leave no picture at all.
    if (ws < 1 || hs < 1) return refused(ws, hs);
    WarpMapPtr map = identity(W, H);
    if (!map) return refused(W, H);
    WarpMapPtr small = ResampleWarpMap(map.get(), int(ws), int(hs), *p.progress);
    map.reset();
    WarpMapPtr padded = small ? PadWarpMap(small.get(), W, H) : nullptr;
    if (!padded) return refused(W, H);
    small.reset();
    WarpMapPtr corrected = geometry ? CorrectWarpMapGeometry(padded.get(), barrel, rotation, perspV, perspH,
                                                             otherH, W, H, shift, camera, *p.progress)
                                    : CorrectWarpMapGeometry(padded.get(), 0, 0, 0, 0, 0, W, H, 0, camera, *p.progress);
    // Without values of its own the padded map is already the eye's.
    if (!corrected && geometry) return refused(W, H);
    if (!corrected) corrected = std::move(padded);
    return SampleEye(slot, valid, *corrected, fill) || refused(W, H);
  }
  if (geometry) {
    WarpMapPtr map = identity(W, H);
    if (!map) return refused(W, H);
    WarpMapPtr corrected =
        CorrectWarpMapGeometry(map.get(), barrel, rotation, perspV, perspH, otherH, 0, 0, shift, camera, *p.progress);
    if (!corrected) return refused(W, H);
    // The identity map stays until the eye is sampled: freed sooner, its
    // block would go to the sampled picture (the recycling takes the smallest
    // kept block that fits), and the other eye's maps would need fresh memory.
    return SampleEye(slot, valid, *corrected, fill) || refused(corrected->Width(), corrected->Height());
  }
  return true;
}

void CropToValidArea(BatchPair& p, const BatchChainSettings& s) {
  const BatchOptions& o = s.options;
  if (o.nAutoCrop != 1 || !(o.ValueAlignOn == 1 || o.AutoAlignment == 1 || s.batchUseCosima == 1)) return;
  const WarpRect r{std::max(p.validLeft.left, p.validRight.left), std::max(p.validLeft.top, p.validRight.top),
                   std::min(p.validLeft.right, p.validRight.right),
                   std::min(p.validLeft.bottom, p.validRight.bottom)};
  // An empty intersection would leave no eye: the crop is skipped.
  if (r.right <= r.left || r.bottom <= r.top) return;
  for (ImageSlot* slot : {&p.leftSlot, &p.rightSlot})
    if (slot->image) ReplaceIfMade(*slot, CropDib(Boxes(nullptr), slot->image.get(), r.left, r.top, r.right, r.bottom));
}

void TrimToCommonArea(BatchPair& p, const BatchChainSettings& s) {
  const BatchAlignmentValues& v = s.options.alignment;
  int x = 0, y = 0;
  if (s.flags.batchPositionOn == 1) {
    x = s.ownPosition ? s.positionX : -v.Position_H;
    y = s.ownPosition ? s.positionY : -v.Position_V;
  } else if (s.options.Resize != 1) {
    return;
  }
  DibPtr both = ComposeStereoOutput(p.pair, SideBySide, x, y, 0, PairComposeParams(p));
  if (!both) return;
  const int W = GetDibWidth(both.get()), H = GetDibHeight(both.get());
  ReplaceIfMade(*p.pair.left, CropDib(Boxes(nullptr), both.get(), 0, 0, W / 2, H));
  ReplaceIfMade(*p.pair.right, CropDib(Boxes(nullptr), both.get(), W / 2, 0, W, H));
}

void CropEyes(BatchPair& p, const BatchOptions& o) {
  if (o.Crop != 1) return;
  for (ImageSlot* slot : {&p.leftSlot, &p.rightSlot})
    if (slot->image)
      ReplaceIfMade(*slot, CropDib(Boxes(nullptr), slot->image.get(), o.CropLeft, o.CropTop, o.CropRight, o.CropBottom));
}

void MatchEyeColors(BatchPair& p, int autoColorAdjustment) {
  if (!p.leftSlot.image || !p.rightSlot.image) return;
  if (autoColorAdjustment == 1)
    ReplaceIfMade(p.rightSlot, MatchDibColors(p.leftSlot.image.get(), p.rightSlot.image.get(), 0, 0, *p.progress));
  else if (autoColorAdjustment == 2)
    ReplaceIfMade(p.leftSlot, MatchDibColors(p.rightSlot.image.get(), p.leftSlot.image.get(), 0, 0, *p.progress));
}

ResizePlan PlanResize(const BatchOptions& o, int W, int H) {
  ResizePlan plan;
  plan.cropRight = W, plan.cropBottom = H;
  const int64_t RW = o.ResizeWidth, RH = o.ResizeHeight;
  if (W < 1 || H < 1 || RW < 1 || RH < 1) return {};
  if (o.Absolute == 1 && o.Absolute1 == 2) {
    plan.width = int(RW), plan.height = int(RH);
  } else if (o.Absolute == 1 && o.Absolute1 == 0) {
    if (RW * H / W > RH) {
      const int h = int(RH * W / RW);
      plan.cropTop = (H - h) / 2, plan.cropBottom = plan.cropTop + h, plan.crop = true;
    } else {
      const int w = int(RW * H / RH);
      plan.cropLeft = (W - w) / 2, plan.cropRight = plan.cropLeft + w, plan.crop = true;
    }
    plan.width = int(RW), plan.height = int(RH);
  } else {
    int64_t w = RW, h = RW * H / W;
    if (std::llabs(h * 100 / RH - 100) < 2) h = RH;
    if (h > RH) h = RH, w = RH * W / H;
    plan.width = int(w), plan.height = int(h);
  }
  plan.centreOnCanvas = o.Absolute == 1 && o.Absolute1 == 1;
  return plan;
}

int64_t BatchMemoryLimit() {
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && size > 0 ? int64_t(pages) * size / 2 : int64_t(4) << 30;
}

int64_t ResizeOutputBytes(const ResizePlan& plan, const BatchOptions& o) {
  int64_t w = plan.width, h = plan.height;
  if (plan.centreOnCanvas) w = std::max<int64_t>(w, o.ResizeWidth), h = std::max<int64_t>(h, o.ResizeHeight);
  // Both eyes at the new size and the output composed of them, 32-bit rows at most.
  return 4 * (w * h * 4);
}

bool ResizeEyes(BatchPair& p, const BatchOptions& o, ChainOutcome& out) {
  if (o.Resize != 1 || !p.leftSlot.image) return true;
  const ResizePlan plan = PlanResize(o, GetDibWidth(p.leftSlot.image.get()), GetDibHeight(p.leftSlot.image.get()));
  // A side of nothing is no size to resize to.
  if (plan.width < 1 || plan.height < 1) return true;
  if (ResizeOutputBytes(plan, o) > BatchMemoryLimit()) {
    out.lines.push_back(FormatText(kResizeRefusedLine, plan.width, plan.height));
    out.ended = true;
    return false;
  }
  if (plan.crop)
    for (ImageSlot* slot : {&p.leftSlot, &p.rightSlot})
      if (slot->image)
        ReplaceIfMade(*slot, CropDib(Boxes(nullptr), slot->image.get(), plan.cropLeft, plan.cropTop, plan.cropRight,
                                     plan.cropBottom));
  for (ImageSlot* slot : {&p.leftSlot, &p.rightSlot}) {
    if (!slot->image) continue;
    ReplaceIfMade(*slot, ResizeDib(slot->image.get(), plan.width, plan.height, *p.progress));
    if (plan.centreOnCanvas)
      ReplaceIfMade(*slot, CenterDibOnCanvas(slot->image.get(), o.ResizeWidth, o.ResizeHeight, 0, o.borders.BorderBackground, ThreadJpegSampling()));
  }
  return true;
}

std::pair<int, int> MpoLimitedSize(int W, int H) {
  if (W <= 3648 && H <= 2736) return {W, H};
  if (int64_t(W) * 2736 > int64_t(H) * 3648) return {3648, int(int64_t(3648) * H / W)};
  return {int(int64_t(2736) * W / H), 2736};
}

void LimitForMpo(BatchPair& p, const BatchOptions& o) {
  if (o.Resize != 0 || OutputFormatRow(o.OutputFileExt).writer != FormatCodec::Mpo || !p.leftSlot.image) return;
  const int W = GetDibWidth(p.leftSlot.image.get()), H = GetDibHeight(p.leftSlot.image.get());
  const auto [w, h] = MpoLimitedSize(W, H);
  if (w == W && h == H) return;
  for (ImageSlot* slot : {&p.leftSlot, &p.rightSlot})
    if (slot->image) ReplaceIfMade(*slot, ResizeDib(slot->image.get(), w, h, *p.progress));
}

void ApplyGamma(BatchPair& p, const BatchOptions& o) {
  if (o.GammaOn != 1) return;
  if (p.leftSlot.image) ReplaceIfMade(p.leftSlot, AdjustDibHsl(p.leftSlot.image.get(), o.Gamma_L, 0, 0, 0, 0, 0, *p.progress));
  if (p.rightSlot.image) ReplaceIfMade(p.rightSlot, AdjustDibHsl(p.rightSlot.image.get(), o.Gamma_R, 0, 0, 0, 0, 0, *p.progress));
}

void SharpenEyes(BatchPair& p, const BatchOptions& o) {
  if (o.SharpenOn != 1) return;
  for (ImageSlot* slot : {&p.leftSlot, &p.rightSlot})
    if (slot->image) ReplaceIfMade(*slot, SharpenDib(slot->image.get(), o.Sharpen, *p.progress));
}

void AddTextToEyes(BatchPair& p, const BatchOptions& o) {
  if (o.AddText != 1) return;
  DibPtr left, right;
  if (!SplitHalves(p, left, right)) return;
  const BatchTextHolders& t = o.text;
  const int depth = o.Swap == 1 ? -t.TextPositionDepth : t.TextPositionDepth;
  auto draw = [&](const PackedDib* eye, int eyeDepth) {
    return AddTextBand(Boxes(nullptr), eye, t.style, t.TextPosition, t.TextPositionXoffset, t.TextPositionYoffset,
                       eyeDepth, t.InputText);
  };
  ReplaceIfMade(*p.pair.left, draw(left.get(), 0));
  ReplaceIfMade(*p.pair.right, draw(right.get(), depth));
}

bool AddLogoToEyes(BatchPair& p, const BatchOptions& o, ChainOutcome& out) {
  if (o.AddLogo != 1) return true;
  DibPtr left, right;
  if (!SplitHalves(p, left, right)) return true;
  const BatchLogoHolders& l = o.logo;
  const int depth = o.Swap == 1 ? -l.LogoPositionDepth : l.LogoPositionDepth;
  std::string rightLogo;
  if (!SwapLeftRightLetter(l.LogoFile, rightLogo) || !FileExists(rightLogo)) rightLogo = l.LogoFile;
  auto draw = [&](const PackedDib* eye, int eyeDepth, const std::string& file) {
    return AddLogo(eye, l.style, l.LogoPosition, l.LogoPositionXoffset, l.LogoPositionYoffset, eyeDepth, file);
  };
  DibPtr withLeft = draw(left.get(), 0, l.LogoFile);
  DibPtr withRight = draw(right.get(), depth, rightLogo);
  if (!withLeft || !withRight) {
    out.lines.push_back(LoadResString(2691));
    out.ended = true;
    return false;
  }
  p.pair.left->image = std::move(withLeft);
  p.pair.right->image = std::move(withRight);
  return true;
}

void ExchangeEyes(BatchPair& p, const BatchOptions& o) {
  if (o.Swap == 1) p.pair = {&p.rightSlot, &p.leftSlot};
}

bool RunPairCorrections(BatchPair& p, BatchChainSettings& s, ChainOutcome& out) {
  const BatchOptions& o = s.options;
  p.ResetValidRects();
  if (s.orientation) OrientEyes(p, o.InputOrientation_L, o.InputOrientation_R);
  if (o.AutoAlignment == 1) {
    if (!AlignAutomatically(p, s, out)) return false;
    // The corrections use the camera the alignment left.
    s.camera = &s.alignerState.camera;
  } else if (s.batchUseCosima == 1) {
    AlignWithCosima(p, s, out);
  }
  const bool corrected = CorrectEyeGeometry(p, s, false, out) && CorrectEyeGeometry(p, s, true, out);
  s.camera = nullptr;
  if (!corrected) return false;
  CropToValidArea(p, s);
  TrimToCommonArea(p, s);
  CropEyes(p, o);
  MatchEyeColors(p, o.AutoColorAdjustment);
  if (!ResizeEyes(p, o, out)) return false;
  LimitForMpo(p, o);
  ApplyGamma(p, o);
  SharpenEyes(p, o);
  AddTextToEyes(p, o);
  if (!AddLogoToEyes(p, o, out)) return false;
  ExchangeEyes(p, o);
  return true;
}

}  // namespace lentiva
