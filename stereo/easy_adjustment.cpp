/*
 * Holds the easy adjustment as slider positions and turns them into alignment values and a live
 * overlay of both eyes. Open sets the starting positions, and Build then makes the working
 * pictures, which must exist before guide lines are drawn. From there the data runs through
 * CorrectEyes, which applies size, barrel, rotation and perspective, to Compose, which shifts the
 * eyes over each other. Refresh repeats only what a change needs, guided by geometryChanged.
 * Slider moves stay in the positions until Confirm writes them back, whereas camera changes take
 * effect at once.
 */
#include "stereo/easy_adjustment.h"

#include <algorithm>
#include <cmath>

#include "core/crop_resize.h"
#include "core/progress.h"
#include "core/settings.h"
#include "stereo/preview_geometry.h"
#include "stereo/tone_color.h"

namespace lentiva {
namespace {

// These sliders are centred on 900: position 900 means 0, and the range 0 to 1800 stands for -900
// to 900, in tenths.
bool IsAngle(int s) {
  return s == kEasyRotationL || s == kEasyRotationR || s == kEasyPerspectiveVL || s == kEasyPerspectiveVR ||
         s == kEasyPerspectiveHL || s == kEasyPerspectiveHR || s == kEasyBarrelL || s == kEasyBarrelR;
}

// The "%d" of a text taken in turn by the numbers, "%%" as "%".
std::string FormatNumbers(const std::string& format, std::initializer_list<int> numbers) {
  // For example "%d.%d %%" with 100 and 5 gives "100.5 %". A percent sign followed by anything
  // else is copied as it stands.
  std::string out;
  auto next = numbers.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '%') {
        out += '%', ++i;
        continue;
      }
      // A "%d" beyond the last number yields nothing instead of reading past the end of the list.
      if (format[i + 1] == 'd') {
        out += next != numbers.end() ? std::to_string(*next++) : std::string();
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

// The sign comes from the choice of text and the digits from the absolute value. So -5 gives 0 and
// 5 with the negative text; dividing alone would lose the sign, as -5 / 10 is 0.
std::string SignedTenths(int value, int positiveText, int negativeText) {
  const int m = std::abs(value);
  return FormatNumbers(LoadResString(value < 0 ? negativeText : positiveText), {m / 10, m % 10});
}

// The same correction on the other eye, or -1 for the sliders that are not linked: sizes,
// positions and focal length.
int Partner(int s) {
  switch (s) {
    case kEasyRotationL: return kEasyRotationR;
    case kEasyRotationR: return kEasyRotationL;
    case kEasyPerspectiveVL: return kEasyPerspectiveVR;
    case kEasyPerspectiveVR: return kEasyPerspectiveVL;
    case kEasyPerspectiveHL: return kEasyPerspectiveHR;
    case kEasyPerspectiveHR: return kEasyPerspectiveHL;
    case kEasyBarrelL: return kEasyBarrelR;
    case kEasyBarrelR: return kEasyBarrelL;
    default: return -1;
  }
}

}  // namespace

EasyAdjustment::EasyAdjustment(AlignmentValues& values, CameraModel& camera, std::function<void()> cameraChanged,
                               StatusSink* boxes)
    : values_(values), camera_(camera), cameraChanged_(std::move(cameraChanged)), boxes_(boxes) {}

// Called after each write to the camera; an empty callback is allowed and means nobody is told.
void EasyAdjustment::CameraChanged() {
  if (cameraChanged_) cameraChanged_();
}

// Fits the width first, then the height if the result is too tall. A 4000 x 3000 picture in an 800
// x 500 area first gives 800 x 600, then 666 x 500 with scale 16 (percent, rounded down). A
// picture smaller than the area is enlarged, so the scale can exceed 100.
WorkingSize FitWorkingSize(int areaWidth, int areaHeight, int W, int H, bool fullSize) {
  WorkingSize s;
  if (W < 1 || H < 1) return s;
  if (fullSize) return {W, H, 100};
  const int64_t aw = std::max(areaWidth, 1), ah = std::max(areaHeight, 1);
  int64_t pw = aw, ph = pw * H / W, z = pw * 100 / W;
  if (ph > ah) ph = ah, pw = int64_t(W) * ph / H, z = ph * 100 / H;
  // A large picture in a small area would give scale 0 and divide later.
  s.width = int(std::max<int64_t>(pw, 1)), s.height = int(std::max<int64_t>(ph, 1));
  s.scale = int(std::max<int64_t>(z, 1));
  return s;
}

// The slope in tenths of a degree, positive when y falls towards the right: (0,10) to (100,0)
// gives 57.
int GuideLineAngle(int x1, int y1, int x2, int y2) {
  // Ordering the ends from left to right makes the result independent of the direction in which
  // the line was drawn.
  if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
  int t = int(std::atan2(double(y1) - y2, double(x2) - x1) * 572.9577951308238);
  // A line steeper than 45 degrees is measured against the vertical instead: (0,100) to (10,0) is
  // 842, which becomes -58. The result thus stays within -450 to 450, and a nearly upright line is
  // turned upright, not flat.
  if (t > 450) t -= 900;
  if (t < -450) t += 900;
  return t;
}

// The position sliders span the whole picture, so their ranges are right only after Open has set
// W_ and H_.
int EasyAdjustment::Maximum(int slider) const {
  switch (slider) {
    case kEasySizeL: case kEasySizeR: return 2000;
    case kEasyPositionH: return W_;
    case kEasyPositionV: return H_;
    case kEasyFocal: return 300;
    default: return 1800;
  }
}

// The number shown to the user. The vertical slider counts downwards, hence the reversed
// subtraction: with H_ 1000, position 400 reads 100. Both position readings have the opposite sign
// to the offsets that Values() returns.
int EasyAdjustment::Value(int slider) const {
  const int p = position_[slider];
  if (IsAngle(slider)) return p - 900;
  switch (slider) {
    case kEasySizeL: case kEasySizeR: return p - 1000;
    case kEasyPositionH: return p - W_ / 2;
    case kEasyPositionV: return H_ / 2 - p;
    default: return p;
  }
}

std::string EasyAdjustment::Label(int slider) const {
  const int p = position_[slider];
  switch (slider) {
    case kEasySizeL: case kEasySizeR: return FormatNumbers("%d.%d %%", {p / 10, std::abs(p % 10)});
    case kEasyPositionH: case kEasyPositionV: return std::to_string(Value(slider));
    case kEasyFocal: {
      // The camera's field of view is doubled for display and read as tenths: 200 shows as 40.0.
      const int fov = 2 * camera_.fieldOfView;
      return FormatNumbers("%d mm - FOV=%d.%d Deg.", {p, fov / 10, fov % 10});
    }
    case kEasyBarrelL: case kEasyBarrelR: return SignedTenths(Value(slider), 2840, 2839);
    default: return SignedTenths(Value(slider), 2602, 2601);
  }
}

// Starts from neutral corrections but keeps the alignment offsets and the focal length already
// set. The eyes are not copied: Build reads them again, so they must outlive their use here. The
// left eye alone gives the picture size, held to at least 1 because later code divides by it.
void EasyAdjustment::Open(const PackedDib* left, const PackedDib* right, bool popOut) {
  left_ = left, right_ = right;
  W_ = std::max<int>(GetDibWidth(left), 1), H_ = std::max<int>(GetDibHeight(left), 1);
  AlignmentValues& a = values_;
  a.alignPersShiftL = a.alignPersShiftR = 0;
  camera_.reversePerspective = 0;
  camera_.canvasHeight = popOut ? 5 : 0;
  CameraChanged();
  fullSize = edges = false;
  sampling_ = PreviewSampling::Bilinear;
  a.alignBarrelL = a.alignBarrelR = a.alignRotationL = a.alignRotationR = 0;
  a.alignPerspectiveVL = a.alignPerspectiveVR = a.alignPerspectiveHL = a.alignPerspectiveHR = 0;
  a.alignSizeL = a.alignSizeR = 0;
  // The positions and the focal length get only a provisional 1000 here; the lines below replace
  // it.
  for (int s = 0; s < kEasySliderCount; ++s) position_[s] = IsAngle(s) ? 900 : 1000;
  // The inverse of the conversion in Values(): with W_ 1000, an offset of 20 gives position 480.
  position_[kEasyPositionH] = W_ / 2 - a.alignOffsetX;
  position_[kEasyPositionV] = a.alignOffsetY + H_ / 2;
  SetFocalLength(camera_.focalLength);
  indication = 0;
  guideLeft_ = guideRight_ = GuideLine{};
  geometryChanged = true;
}

// Copies the slider to the other eye when the two are linked. Vertical perspective is mirrored
// about 900 instead, so 1000 on one eye puts 800 on the other.
void EasyAdjustment::SetLinked(int slider) {
  const int partner = Partner(slider);
  if (!linked || partner < 0) return;
  const bool mirrored = slider == kEasyPerspectiveVL || slider == kEasyPerspectiveVR;
  position_[partner] = mirrored ? 1800 - position_[slider] : position_[slider];
}

bool EasyAdjustment::Scroll(int slider, SliderScrollCode code, int thumb) {
  int p = position_[slider];
  switch (code) {
    case SliderScrollCode::LineUp: p -= 1; break;
    case SliderScrollCode::LineDown: p += 1; break;
    case SliderScrollCode::PageUp: p -= 10; break;
    case SliderScrollCode::PageDown: p += 10; break;
    case SliderScrollCode::Top: p = 0; break;
    case SliderScrollCode::Bottom: p = Maximum(slider); break;
    case SliderScrollCode::Thumb: p = thumb; break;
  }
  // Steps and thumb values may leave the range: a page up from 5 gives -5, which is brought back
  // here.
  p = std::clamp(p, Minimum(slider), Maximum(slider));
  const bool changed = p != position_[slider];
  if (slider == kEasyFocal) {
    SetFocalLength(p);
  } else {
    position_[slider] = p;
    SetLinked(slider);
  }
  // The two position sliders only shift the finished eyes in Compose, so they do not cost a new
  // correction.
  if (slider != kEasyPositionH && slider != kEasyPositionV) geometryChanged = true;
  return changed;
}

// Unlike Scroll, this neither limits the position nor moves the linked partner. Restore depends on
// both, as a file carries its own value for each eye.
void EasyAdjustment::SetPosition(int slider, int position) {
  if (slider == kEasyFocal) return SetFocalLength(position);
  position_[slider] = position;
  if (slider != kEasyPositionH && slider != kEasyPositionV) geometryChanged = true;
}

// The linked partner is reset as well; the neutral 900 is its own mirror image, so both eyes end
// up neutral.
void EasyAdjustment::ResetSlider(int slider) {
  if (slider == kEasyPositionH) return SetPosition(slider, W_ / 2);
  if (slider == kEasyPositionV) return SetPosition(slider, H_ / 2);
  SetPosition(slider, IsAngle(slider) ? 900 : 1000);
  SetLinked(slider);
}

// Keeps the slider, the focal length and the field of view derived from it in step, all before the
// camera change is announced.
void EasyAdjustment::SetFocalLength(int mm) {
  position_[kEasyFocal] = mm;
  camera_.focalLength = mm;
  camera_.fieldOfView = FieldOfViewFromFocalLength(mm);
  CameraChanged();
  geometryChanged = true;
}

void EasyAdjustment::SetCanvasHeight(int tenths) {
  camera_.canvasHeight = tenths;
  CameraChanged();
}

void EasyAdjustment::SetReversePerspective(int reverse) {
  camera_.reversePerspective = reverse;
  CameraChanged();
}

// Position 1350 is a value of 450, or 45.0. Both eyes are set directly, so the link state does not
// matter.
void EasyAdjustment::StartPopOut() {
  SetPosition(kEasyPerspectiveHL, 1350);
  SetPosition(kEasyPerspectiveHR, 1350);
}

// Starts from a copy of the stored values so that fields without a slider, such as the perspective
// shifts, pass through unchanged. Nothing is written back.
AlignmentValues EasyAdjustment::Values() const {
  AlignmentValues a = values_;
  a.alignOffsetX = W_ / 2 - position_[kEasyPositionH];
  a.alignOffsetY = position_[kEasyPositionV] - H_ / 2;
  a.alignBarrelL = position_[kEasyBarrelL] - 900, a.alignBarrelR = position_[kEasyBarrelR] - 900;
  a.alignRotationL = position_[kEasyRotationL] - 900, a.alignRotationR = position_[kEasyRotationR] - 900;
  a.alignPerspectiveVL = position_[kEasyPerspectiveVL] - 900;
  a.alignPerspectiveVR = position_[kEasyPerspectiveVR] - 900;
  a.alignPerspectiveHL = position_[kEasyPerspectiveHL] - 900;
  a.alignPerspectiveHR = position_[kEasyPerspectiveHR] - 900;
  a.alignSizeL = position_[kEasySizeL] - 1000, a.alignSizeR = position_[kEasySizeR] - 1000;
  return a;
}

int EasyAdjustment::Confirm() {
  values_ = Values();
  return 1;
}

// Saves what the sliders show now, whether or not it has been confirmed.
int EasyAdjustment::Save(const std::string& path) const {
  const AlignmentValues a = Values();
  AlignmentFileValues stored = ToAlignmentFileValues(a, camera_);
  stored[kFocalLength] = position_[kEasyFocal];
  stored[kCanvasHeight] = camera_.canvasHeight;
  stored[kReversePerspective] = camera_.reversePerspective;
  return WriteAlignmentValueFile(path, stored);
}

// A file that cannot be read returns false before anything has changed. A key absent from the file
// leaves its slider or setting as it was.
bool EasyAdjustment::Restore(const std::string& path) {
  const std::optional<AlignmentFileValues> read = ReadAlignmentValueFile(path, true);
  if (!read) return false;
  const AlignmentFileValues& v = *read;
  // Each offset is the slider's neutral position, added to the stored value: a rotation of 25
  // becomes position 925.
  struct Key {
    AlignmentKey key;
    int slider, offset;
  } const keys[] = {
      {kRotationL, kEasyRotationL, 900},         {kRotationR, kEasyRotationR, 900},
      {kSize1000L, kEasySizeL, 1000},            {kSize1000R, kEasySizeR, 1000},
      {kPositionH, kEasyPositionH, W_ / 2},      {kNPositionV, kEasyPositionV, H_ / 2},
      {kPerspectiveVL, kEasyPerspectiveVL, 900}, {kPerspectiveVR, kEasyPerspectiveVR, 900},
      {kPerspectiveHL, kEasyPerspectiveHL, 900}, {kPerspectiveHR, kEasyPerspectiveHR, 900},
      {kBarrelL, kEasyBarrelL, 900},             {kBarrelR, kEasyBarrelR, 900},
  };
  // Taken as stored: a file may hold positions beyond the sliders' ranges.
  for (const Key& k : keys)
    if (v[k.key]) SetPosition(k.slider, int(std::clamp<int64_t>(int64_t(*v[k.key]) + k.offset, INT32_MIN, INT32_MAX)));
  if (v[kFocalLength]) SetFocalLength(*v[kFocalLength]);
  // The shifts have no slider, so they go straight into the stored values, from which Values() and
  // CorrectEye take them.
  if (v[kPersShiftL]) values_.alignPersShiftL = *v[kPersShiftL];
  if (v[kPersShiftR]) values_.alignPersShiftR = *v[kPersShiftR];
  if (v[kCanvasHeight]) SetCanvasHeight(*v[kCanvasHeight]);
  if (v[kReversePerspective]) SetReversePerspective(*v[kReversePerspective]);
  // The perspective shifts do not raise this flag themselves; without it Refresh could keep eyes
  // corrected with the old ones.
  geometryChanged = true;
  return true;
}

// Redoes everything from the original eyes, as needed when the area, fullSize or edges change. The
// working pictures are replaced, so guide lines drawn into the old ones vanish and their counts
// return to zero.
void EasyAdjustment::Build(int areaWidth, int areaHeight) {
  areaWidth_ = std::max(areaWidth, 1), areaHeight_ = std::max(areaHeight, 1);
  sampling_ = fullSize ? PreviewSampling::Nearest : PreviewSampling::Bilinear;
  work_ = FitWorkingSize(areaWidth_, areaHeight_, W_, H_, fullSize);
  auto make = [&](const PackedDib* eye) -> DibPtr {
    if (!eye) return nullptr;
    DibPtr scaled;
    if (!fullSize)
      scaled = CropResizeDib(boxes_ ? *boxes_ : NoStatusSink(), eye, work_.width, work_.height, OverlapOrigins{}, 0,
                             ResampleQuality::Fast);
    // At full size the eye itself is the source and no scaled copy is made. A missing eye or a
    // failed scaling gives null, which makes Compose drop the overlay.
    const PackedDib* source = fullSize ? eye : scaled.get();
    if (!source) return nullptr;
    return edges ? BuildEdgeMap(source, 16, NoProgress()) : ConvertDibToGray(source, 256);
  };
  workLeft_ = make(left_);
  workRight_ = make(right_);
  guideLeft_.count = guideRight_.count = 0;
  CorrectEyes();
  Compose();
  UpdateOverflow(areaWidth_, areaHeight_);
}

DibPtr EasyAdjustment::CorrectEye(bool right) const {
  const PackedDib* work = working(right);
  if (!work) return nullptr;
  const int s = position_[right ? kEasySizeR : kEasySizeL];
  const int barrel = position_[right ? kEasyBarrelR : kEasyBarrelL] - 900;
  const int rotation = position_[right ? kEasyRotationR : kEasyRotationL] - 900;
  const int pv = position_[right ? kEasyPerspectiveVR : kEasyPerspectiveVL] - 900;
  const int ph = position_[right ? kEasyPerspectiveHR : kEasyPerspectiveHL] - 900;
  // Each eye's correction also takes the other eye's horizontal perspective, so a change to one of
  // these sliders calls for both eyes to be redone.
  const int other = position_[right ? kEasyPerspectiveHL : kEasyPerspectiveHR] - 900;
  const int shift = right ? values_.alignPersShiftR : values_.alignPersShiftL;
  const int reverse = camera_.reversePerspective;
  // Shrinking first and enlarging last keeps the correction on the small picture.
  if (s <= 1000) {
    DibPtr zoomed = ZoomGrayDib(work, s);
    return zoomed ? CorrectDibGeometryPreview(zoomed.get(), barrel, rotation, pv, ph, other, shift, reverse, camera_,
                                              sampling_)
                  : nullptr;
  }
  DibPtr corrected = CorrectDibGeometryPreview(work, barrel, rotation, pv, ph, other, shift, reverse, camera_, sampling_);
  return corrected ? ZoomGrayDib(corrected.get(), s) : nullptr;
}

void EasyAdjustment::CorrectEyes() {
  correctedLeft_ = CorrectEye(false);
  correctedRight_ = CorrectEye(true);
  geometryChanged = false;
}

void EasyAdjustment::Compose() {
  if (!correctedLeft_ || !correctedRight_) {
    overlay_.reset();
    return;
  }
  // Positions are in pixels of the full picture and are scaled to the working one. With scale 25,
  // a horizontal position 100 above the middle gives dx 25, and a vertical one 40 above gives dy
  // -10.
  const int64_t z = work_.scale;
  const int dx = int(z * (position_[kEasyPositionH] - W_ / 2) / 100);
  const int dy = int(-(z * (int64_t(position_[kEasyPositionV]) - H_ / 2) / 100));
  int mode = indication;
  // Indication 3 alternates the eyes: phase 1 shows mode 2, any other phase mode 1.
  if (indication == 3) mode = alternationPhase == 1 ? 2 : 1;
  overlay_ = OverlayEdgeMaps(correctedLeft_.get(), correctedRight_.get(), dx, dy, mode, overlayOrigins_);
}

// After a mere shift the corrected eyes are reused and only the overlay is composed again. The
// overflow comes last because it depends on the new overlay's size.
void EasyAdjustment::Refresh() {
  if (geometryChanged) CorrectEyes();
  Compose();
  UpdateOverflow(areaWidth_, areaHeight_);
}

// Besides the size to paint, this sets paintScale, which FinishGuideLine needs to convert mouse
// points. An overlay of 400 x 300 in an area of 800 x 450 gives 600 x 450 and a paintScale of 150.
EasyAdjustment::PaintFit EasyAdjustment::FitOverlay(int areaWidth, int areaHeight) {
  PaintFit fit;
  if (!overlay_) return fit;
  const int64_t ow = GetDibWidth(overlay_.get()), oh = GetDibHeight(overlay_.get());
  if (fullSize) {
    paintScale = 100;
    return {int(ow), int(oh)};
  }
  int64_t w = std::max(areaWidth, 1), h = oh * w / ow;
  if (h > areaHeight) h = std::max(areaHeight, 1), w = ow * h / oh;
  // Never 0, as FinishGuideLine divides by it.
  paintScale = int(std::max<int64_t>(w * 100 / ow, 1));
  return {int(w), int(h)};
}

// Pulls the scroll offsets back when the overlay or its excess shrinks. The overflows are never
// negative, which the clamps here and in Pan require.
void EasyAdjustment::UpdateOverflow(int areaWidth, int areaHeight) {
  overflowX = overlay_ ? std::max<int>(GetDibWidth(overlay_.get()) - areaWidth, 0) : 0;
  overflowY = overlay_ ? std::max<int>(GetDibHeight(overlay_.get()) - areaHeight, 0) : 0;
  scrollX = std::clamp(scrollX, 0, overflowX);
  scrollY = std::clamp(scrollY, 0, overflowY);
}

// Moves in pixels of the full picture, without limiting them to the slider ranges. The geometry
// stays valid, so a Refresh afterwards only composes.
void EasyAdjustment::DragAlignment(int dx, int dy) {
  position_[kEasyPositionH] += dx;
  position_[kEasyPositionV] += dy;
}

// Subtracting makes the picture follow the mouse: dragging 30 to the right lowers scrollX by 30.
void EasyAdjustment::Pan(int dx, int dy) {
  scrollX = std::clamp(scrollX - dx, 0, overflowX);
  scrollY = std::clamp(scrollY - dy, 0, overflowY);
}

bool EasyAdjustment::PerspectiveNeutral() const {
  for (int s : {kEasyPerspectiveVL, kEasyPerspectiveVR, kEasyPerspectiveHL, kEasyPerspectiveHR})
    if (position_[s] != 900) return false;
  return true;
}

// Takes a line drawn on the preview back to the eye's uncorrected working picture and draws it
// there, so that it follows later corrections. No slider has changed, hence only this eye is
// corrected again.
bool EasyAdjustment::FinishGuideLine(bool right, DibPoint a, DibPoint b) {
  GuideLine& g = guide(right);
  const std::array<int32_t, 4>& o = overlayOrigins_;
  const int rotation = position_[right ? kEasyRotationR : kEasyRotationL] - 900;
  const int size = position_[right ? kEasySizeR : kEasySizeL];
  auto convert = [&](DibPoint p) {
    // Undoes the painting scale first: 300 at a paintScale of 150 is 200 in the overlay.
    int64_t x = int64_t(p.x) * 100 / paintScale, y = int64_t(p.y) * 100 / paintScale;
    // The overlay origins are not stored in pairs: the left eye uses entries 0 and 3 for x and y,
    // the right eye 2 and 1.
    x += o[right ? 2 : 0];
    y += o[right ? 1 : 3];
    DibPoint q = RotatePointShrink(int(x), int(y), work_.width, work_.height, -rotation, size);
    if (fullSize) q.x += std::max(scrollX, 0), q.y += std::max(scrollY, 0);
    return q;
  };
  const DibPoint s = convert(a), e = convert(b);
  // The eye's earlier guide is forgotten even when the new line is then refused as too short, at
  // most 3 pixels in both directions.
  g = GuideLine{};
  if (std::abs(e.x - s.x) <= 3 && std::abs(e.y - s.y) <= 3) return false;
  DibPtr& work = right ? workRight_ : workLeft_;
  if (!work || DrawLineOnGrayDib(work.get(), s.x, s.y, e.x, e.y) == 0) return false;
  g.start = s, g.end = e, g.count = 3;
  (right ? correctedRight_ : correctedLeft_) = CorrectEye(right);
  Compose();
  return true;
}

void EasyAdjustment::ClearGuides() {
  // The points go with the lines, so that "Auto Ajust." cannot level by an erased one.
  if (indication == 0 || indication == 1) guideLeft_ = GuideLine{};
  if (indication == 0 || indication == 2) guideRight_ = GuideLine{};
  // The lines are pixels of the working pictures, so they can be removed only by making those
  // again.
  Build(areaWidth_, areaHeight_);
}

// Levels each eye the indication covers by its guide line, then, with both eyes, brings the starts
// of the two lines together. With both eyes, a missing left guide stops it before any change; a
// missing right one stops it after the left eye is levelled.
void EasyAdjustment::AutoAdjust() {
  auto level = [&](bool right) {
    GuideLine& g = guide(right);
    const int t = GuideLineAngle(g.start.x, g.start.y, g.end.x, g.end.y);
    // The guide's points belong to the unrotated picture, so its angle replaces the rotation
    // instead of adding to it: 57 gives position 957.
    SetPosition(right ? kEasyRotationR : kEasyRotationL, 900 + t);
    const int size = position_[right ? kEasySizeR : kEasySizeL];
    // Where the guide's ends land once the eye is rotated and sized, still in working pixels.
    g.mappedStart = RotatePointEnlarge(g.start.x, g.start.y, work_.width, work_.height, t, size);
    g.mappedEnd = RotatePointEnlarge(g.end.x, g.end.y, work_.width, work_.height, t, size);
    Refresh();
  };
  if (indication == 0 || indication == 1) {
    if (!guideLeft_.Has()) return;
    level(false);
  }
  if (indication == 0 || indication == 2) {
    if (!guideRight_.Has()) return;
    level(true);
  }
  if (indication == 0) {
    const int64_t z = work_.scale;
    // The gap between the starts is converted back to full-picture pixels: 10 at scale 25 is 40,
    // added to the middle position.
    position_[kEasyPositionH] = int((guideLeft_.mappedStart.x - int64_t(guideRight_.mappedStart.x)) * 100 / z + W_ / 2);
    position_[kEasyPositionV] = int((guideLeft_.mappedStart.y - int64_t(guideRight_.mappedStart.y)) * 100 / z + H_ / 2);
    // The eyes were corrected while levelling, so this one only composes them with the new shift.
    Refresh();
  }
}

}  // namespace lentiva
