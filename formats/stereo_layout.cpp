// Splitting stereo images by layout.
#include "formats/stereo_layout.h"

#include "core/crop_resize.h"
#include "core/filters.h"
#include "core/orientation.h"
#include "core/settings.h"

namespace lentiva {
namespace {

// The upper (top) or lower half of the rows, full width.
DibPtr CropRowHalf(StatusSink& sink, const PackedDib* dib, bool lower) {
  // An odd last row is left out: a height of 7 gives half = 3, rows 0 to 2 above and 3 to 5 below.
  // CropDib takes right and bottom edges, not sizes, hence half + half.
  const int W = GetDibWidth(dib), half = GetDibHeight(dib) / 2;
  return lower ? CropDib(sink, dib, 0, half, W, half + half) : CropDib(sink, dib, 0, 0, W, half);
}

DibPtr CropColumns(StatusSink& sink, const PackedDib* dib, int x0, int width) {
  return CropDib(sink, dib, x0, 0, x0 + width, GetDibHeight(dib));
}

DibPtr Copy24(const PackedDib* dib) { return GetDibBitCount(dib) == 24 ? DuplicateDib(dib) : ConvertDibTo24Bit(dib); }

}  // namespace

bool SplitStereoImage(StatusSink& sink, const PackedDib* image, StereoFileLayout layout, StereoEyes& eyes) {
  // The eyes are built in a local and moved out only on success, so a failure after the first eye
  // still leaves the caller with two empty ones.
  eyes = {};
  if (!image) return false;
  const int W = GetDibWidth(image);
  StereoEyes e;
  switch (layout) {
    case StereoFileLayout::SideBySide:
      // Both eyes get the same width: W = 101 gives columns 0 to 49 and 50 to 99.
      e.left = CropColumns(sink, image, 0, W / 2);
      e.right = CropColumns(sink, image, W / 2, W / 2);
      break;
    case StereoFileLayout::OverUnder:
      e.left = CropRowHalf(sink, image, false);
      e.right = CropRowHalf(sink, image, true);
      break;
    case StereoFileLayout::Interlaced:
      e.left = ExtractInterlacedField(image, 0);
      e.right = ExtractInterlacedField(image, 1);
      break;
    case StereoFileLayout::AnaglyphGrey:
    case StereoFileLayout::AnaglyphColour:
      // The enum value itself, 3 or 5, is passed on as the anaglyph kind, so renumbering the enum
      // would change this call.
      e.left = ExtractAnaglyphEye(image, 1, int(layout));
      e.right = ExtractAnaglyphEye(image, 0, int(layout));
      break;
    case StereoFileLayout::RotatedOverUnder: {
      // One turned image serves both eyes. The left eye is the lower half here, the reverse of
      // OverUnder.
      DibPtr turned = RotateDib90(image, 1);
      if (!turned) return false;
      e.left = CropRowHalf(sink, turned.get(), true);
      e.right = CropRowHalf(sink, turned.get(), false);
      break;
    }
    case StereoFileLayout::TriDeltaHH:
    case StereoFileLayout::TriDeltaBB: {
      // Each eye has its own turn, in opposite directions, but both take the same half: the lower
      // for HH, the upper for BB. A 4000 x 3000 image turns into 3000 x 4000, so each eye is 3000
      // x 2000.
      const bool lower = layout == StereoFileLayout::TriDeltaHH;
      DibPtr clockwise = RotateDib90(image, 1);
      DibPtr counter = RotateDib90(image, 0);
      if (!clockwise || !counter) return false;
      e.left = CropRowHalf(sink, clockwise.get(), lower);
      e.right = CropRowHalf(sink, counter.get(), lower);
      break;
    }
    case StereoFileLayout::LeftRightLeft:
      // Only the first two panels are used: W = 100 gives columns 0 to 32 and 33 to 65.
      e.left = CropColumns(sink, image, 0, W / 3);
      e.right = CropColumns(sink, image, W / 3, W / 3);
      break;
    case StereoFileLayout::LeftOnly:
    case StereoFileLayout::SingleImage:
      e.left = Copy24(image);
      // Returns from inside the switch because the check after it demands a right eye too.
      if (!e.left) return false;
      eyes = std::move(e);
      return true;
    default:
      return false;
  }
  if (!e.left || !e.right) return false;
  eyes = std::move(e);
  return true;
}

int PasteStereoImageIntoSlots(StatusSink& sink, const PackedDib* image, StereoPair& pair, int leftOnly,
                              StereoFileLayout inputLayout) {
  ImageSlot& L = *pair.left;
  ImageSlot& R = *pair.right;
  L.loaded = R.loaded = 0;
  L.path = L.title = LoadResString(2597);
  R.path = R.title = LoadResString(2598);
  L.sourceType = R.sourceType = ImageSourceType::Paste;
  // Old images go before anything can fail, so each return of 0 leaves both slots without one.
  L.image.reset();
  R.image.reset();
  // The split expects 24 bits, so other depths are converted first; a null image ends in the same
  // return as a failed conversion.
  DibPtr whole = image ? Copy24(image) : nullptr;
  if (!whole) return 0;
  const StereoFileLayout layout = leftOnly == 1 ? StereoFileLayout::LeftOnly : inputLayout;
  StereoEyes eyes;
  if (!SplitStereoImage(sink, whole.get(), layout, eyes)) return 0;
  L.image = std::move(eyes.left);
  R.image = std::move(eyes.right);
  L.loaded = R.loaded = 1;
  return 1;
}

}  // namespace lentiva
