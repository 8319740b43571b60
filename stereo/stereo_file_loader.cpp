// The stereo-file loader.
#include "stereo/stereo_file_loader.h"

#include "core/out_of_memory.h"
#include "formats/das_file.h"

#include <array>
#include <new>

#include "core/crop_resize.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "formats/file_lists.h"
#include "formats/gif_reader.h"
#include "formats/image_comment.h"
#include "formats/mpo_file.h"
#include "formats/slot_loader.h"
#include "stereo/stereo_output.h"

namespace lentiva {
namespace {

// What a DAS or IOS container gives besides its double-width image.
struct DasFacts {
  // Kept as the container stores them; LoadPair limits them and flips the horizontal sign when it
  // turns them into alignment values.
  int offsetX = 0, offsetY = 0;
  std::array<int32_t, 2> imageOffsets{0, 0};
};

// A DAS or IOS container as one double-width image, with the pair's stored
// offsets and the file offsets of its two source images.
DibPtr OpenDasContainer(StatusSink& sink, const std::string& path, DasFacts& facts, ProgressStop& progress) {
  DibPtr image = OpenDasAsSideBySide(sink, path, progress);
  if (!image) return nullptr;
  // The header and the image offsets are shared state, so they are copied right after the
  // successful open. On failure facts stays as it was.
  facts.offsetX = dasHeader().offsetX;
  facts.offsetY = dasHeader().offsetY;
  facts.imageOffsets = dasImageOffsets();
  return image;
}

// Empties both slots, so that a failed load never leaves one eye behind, and returns 0 for the
// caller to pass on. Paths, titles and source types stay.
int Fail(ImageSlot& L, ImageSlot& R) {
  L.image.reset();
  R.image.reset();
  L.loaded = R.loaded = 0;
  return 0;
}

// Decodes the file to one image, records its facts in both slots, brings it to at least 24 bits
// and splits it into the eyes. The loaded flags go to 1 only at the successful ends; other exits
// go through Fail.
int LoadPair(StatusSink& sink, const std::string& path, StereoPair& pair, StereoFileLayout layout, int cropToAlignment,
             AlignmentValues& alignment, const ComposeParams& compose, const DecodeOptions& options) {
  ImageSlot& L = *pair.left;
  ImageSlot& R = *pair.right;
  L.loaded = R.loaded = 0;
  L.path = R.path = path;
  const std::string name = GetFileNamePart(path);
  const bool leftOnly = layout == StereoFileLayout::LeftOnly || layout == StereoFileLayout::SingleImage;
  L.title = leftOnly ? name : name + LoadResString(2636);
  R.title = leftOnly ? name : name + LoadResString(2637);
  // Provisional: an MPO file keeps this type, while the other branch replaces it with the type the
  // decoder reports.
  L.sourceType = R.sourceType = ImageSourceType::Jpeg;
  bool container = false, fromGif = false;

  DibPtr image;
  if (GetExtensionKind(path) == ExtensionKind::Mpo) {
    // The comment is shared state that both slots copy below; clearing it keeps an earlier file's
    // text out of them.
    imageComment().clear();
    StoredParallax parallax;
    image = OpenMpoAsSideBySide(sink, path, &parallax, ProgressOf(options));
    if (!image) {
      L.sourceType = R.sourceType = ImageSourceType::None;
      return Fail(L, R);
    }
    // The stored parallax aligns the two eyes; a picture opened alone keeps
    // offsets 0, so that it is shown whole.
    if (parallax.found && !leftOnly) {
      alignment.alignOffsetX = LimitStoredOffset(parallax.offsetX);
      alignment.alignOffsetY = LimitStoredOffset(parallax.offsetY);
    }
    container = true;
  } else {
    DasFacts das;
    bool dasRead = false;
    // The decoder writes to das and dasRead by reference, so both must outlive the DecodeImageFile
    // call. dasRead then tells whether the container gave an image and its offsets may be used.
    const ExtraDecoder dasDecoder{[&] {
                                    DibPtr d = OpenDasContainer(sink, path, das, ProgressOf(options));
                                    dasRead = d != nullptr;
                                    return d;
                                  },
                                  ImageSourceType::Das};
    ImageSourceType type = ImageSourceType::None;
    image = DecodeImageFile(path, type, options, &fromGif, &dasDecoder);
    L.sourceType = R.sourceType = type;
    if (!image) return Fail(L, R);
    if (dasRead) {
      if (!leftOnly) {
        // Only the horizontal offset changes sign: a stored 12 that passes the limit unchanged
        // becomes -12.
        alignment.alignOffsetX = -LimitStoredOffset(das.offsetX);
        alignment.alignOffsetY = LimitStoredOffset(das.offsetY);
      }
      L.dasImageOffset = das.imageOffsets[0];
      R.dasImageOffset = das.imageOffsets[1];
      container = true;
    }
  }

  // Taken before the conversion and widening below, so the slots describe the image as decoded.
  // Both get the full width, not that of one eye.
  for (ImageSlot* slot : {&L, &R}) {
    slot->sourceBitCount = GetDibBitCount(image.get());
    slot->sourceWidth = GetDibWidth(image.get());
    slot->sourceHeight = GetDibHeight(image.get());
    slot->comment = imageComment();
  }
  if (GetDibBitCount(image.get()) < 24) {
    image = ConvertDibTo24Bit(image.get());
    if (!image) return Fail(L, R);
  }
  // The file keeps a half-width side-by-side image.
  if (GetExtensionKind(path) == ExtensionKind::Stj) {
    // Doubling the width restores the eyes' proportions: an image 1000 wide holds two eyes of 500,
    // which become 1000 each.
    image = ResizeDib(image.get(), 2 * GetDibWidth(image.get()), GetDibHeight(image.get()), ProgressOf(options));
    if (!image) return Fail(L, R);
  }

  if (fromGif) {
    std::array<DibPtr, 2> frames;
    // Exactly two frames become the left and right eye directly, without the layout split or the
    // crop. With another count the image decoded above is split like any other.
    if (LoadGifFramePair(path, frames, options) == 2) {
      for (int i = 0; i < 2; ++i)
        if (frames[i] && GetDibBitCount(frames[i].get()) != 24) frames[i] = ConvertDibTo24Bit(frames[i].get());
      if (!frames[0] || !frames[1]) return Fail(L, R);
      L.image = std::move(frames[0]);
      R.image = std::move(frames[1]);
      L.loaded = R.loaded = 1;
      return 1;
    }
  }

  // The whole image goes to the left eye for LeftOnly (and SingleImage);
  // containers are always side by side.
  const StereoFileLayout split = leftOnly    ? StereoFileLayout::LeftOnly
                                 : container ? StereoFileLayout::SideBySide
                                             : layout;
  StereoEyes eyes;
  if (!SplitStereoImage(sink, image.get(), split, eyes)) return Fail(L, R);
  L.image = std::move(eyes.left);
  R.image = std::move(eyes.right);

  // Composing reads the eyes from the slots, so they must be filled first, and it uses offsets a
  // container may just have set. The composed image is then split again into cropped eyes. Images
  // no longer needed are released before the next step allocates its own.
  if (cropToAlignment == 1 && split == StereoFileLayout::SideBySide) {
    image.reset();
    DibPtr composed = ComposeStereoOutput(pair, SideBySide, alignment.alignOffsetX, alignment.alignOffsetY, 0, compose);
    L.image.reset();
    R.image.reset();
    if (!composed || !SplitStereoImage(sink, composed.get(), StereoFileLayout::SideBySide, eyes)) return Fail(L, R);
    L.image = std::move(eyes.left);
    R.image = std::move(eyes.right);
  }
  L.loaded = R.loaded = 1;
  return 1;
}

}  // namespace

int LoadStereoPairIntoSlots(StatusSink& sink, const std::string& path, StereoPair& pair, StereoFileLayout layout,
                            int cropToAlignment, AlignmentValues& alignment, const ComposeParams& compose,
                            const DecodeOptions& options) {
  // Running out of memory on a file's claims is a file that did not load.
  try {
    return LoadPair(sink, path, pair, layout, cropToAlignment, alignment, compose, options);
  } catch (const std::bad_alloc&) {
    NoteOutOfMemory();
    // The exception may have come after one or both slots were filled, so they are emptied here as
    // for any other failure.
    return Fail(*pair.left, *pair.right);
  }
}

}  // namespace lentiva
