// The slot loader's decoder chain.
#include "formats/slot_loader.h"

#include <future>
#include <new>
#include <utility>

#include "core/block_recycling.h"
#include "core/bmp_file.h"
#include "core/out_of_memory.h"
#include "core/path_utils.h"
#include "core/progress.h"
#include "formats/gif_reader.h"
#include "formats/image_comment.h"
#include "formats/jpeg2000_reader.h"
#include "formats/jpeg_reader.h"
#include "formats/open_refusal.h"
#include "formats/png_file.h"
#include "formats/susie_plugin.h"
#include "formats/tiff_file.h"

namespace lentiva {

// Runs the decoders one after another until one returns an image, and fills one slot, or a pair of
// slots, from it. LoadTwoImagesIntoSlots runs LoadImageIntoSlot once per eye, which in turn gets
// its bitmap from DecodeImageFile. A decoder hands its comment over through imageComment(), beside
// the returned image, so the comment has to be read on the decoding thread before the next decode.
// Running out of memory counts as a failed try and is also noted for the caller.
DibPtr DecodeImageFile(const std::string& path, ImageSourceType& type, const DecodeOptions& options, bool* fromGif,
                       const ExtraDecoder* beforePlugins) {
  if (fromGif) *fromGif = false;
  // Each try starts from an empty comment, so that a reader that gave up
  // half-way leaves nothing behind for the next one.
  // A decoder that runs out of memory on a file's claims has not read it.
  auto attempt = [&](ImageSourceType t, const auto& decode) -> DibPtr {
    // Set before the try, so a success already carries the right type; a failure is overwritten by
    // the next try or by None at the end.
    type = t;
    imageComment().clear();
    try {
      return decode();
    } catch (const std::bad_alloc&) {
      NoteOutOfMemory();
      return nullptr;
    }
  };
  ProgressStop& progress = ProgressOf(options);
  DibPtr dib;
  int width = 0, height = 0;
  if ((dib = attempt(ImageSourceType::Jpeg, [&] { return LoadOrientedJpegAsDib(path, &width, &height, 0, progress); })))
    return dib;
  if ((dib = attempt(ImageSourceType::Jpeg, [&] { return LoadJpeg2000AsDib(path, progress); }))) return dib;
  if ((dib = attempt(ImageSourceType::Bmp, [&] { return LoadBmpAsDib(path, progress); }))) return dib;
  if ((dib = attempt(ImageSourceType::Tiff, [&] { return LoadTiffAsDib(path, options); }))) return dib;
  if ((dib = attempt(ImageSourceType::Tiff, [&] { return LoadTiffRgbaAsDib(path, options); }))) return dib;
  if ((dib = attempt(ImageSourceType::Gif, [&] { return LoadGifAsDib(path, options); }))) {
    if (fromGif) *fromGif = true;
    return dib;
  }
  if ((dib = attempt(ImageSourceType::Png, [&] { return LoadPngAsDib(path, options); }))) return dib;
  // An empty std::function must not be called: it would throw bad_function_call, which attempt
  // does not catch.
  if (beforePlugins && beforePlugins->decode && (dib = attempt(beforePlugins->type, beforePlugins->decode)))
    return dib;
  for (int module : susiePlugins().susieFormatModule)
    if ((dib = attempt(ImageSourceType::SusiePlugin, [&] { return LoadImageWithSusiePlugin(path, module); })))
      return dib;
  type = ImageSourceType::None;
  imageComment().clear();
  return nullptr;
}

int LoadImageIntoSlot(const std::string& path, ImageSlot& slot, const DecodeOptions& options) {
  slot.loaded = 0;
  slot.path = path;
  slot.title = GetFileNamePart(path);
  ImageSourceType type = ImageSourceType::None;
  DibPtr dib = DecodeImageFile(path, type, options);
  // Stored before the null check, so a failed load shows None and not the previous picture's type.
  slot.sourceType = type;
  if (!dib) return 0;
  // Taken before the conversion: an 8-bit picture reports 8 here although the slot ends up with a
  // 24-bit image.
  slot.sourceBitCount = GetDibBitCount(dib.get());
  slot.sourceWidth = GetDibWidth(dib.get());
  slot.sourceHeight = GetDibHeight(dib.get());
  slot.comment = imageComment();
  if (GetDibBitCount(dib.get()) != 24) {
    try {
      dib = ConvertDibTo24Bit(dib.get());
    } catch (const std::bad_alloc&) {
      NoteOutOfMemory();
      // After a throw the assignment has not happened and dib still holds the unconverted image,
      // which would otherwise pass the check below.
      dib.reset();
    }
    if (!dib) return 0;
  }
  slot.image = std::move(dib);
  slot.loaded = 1;
  return 1;
}

int LoadTwoImagesIntoSlots(const std::string& leftPath, ImageSlot& left, const std::string& rightPath,
                           ImageSlot& right, const DecodeOptions& options) {
  DecodeOptions quietOptions = options;
  quietOptions.progress = &NoProgress();
  struct LeftResult {
    int loaded;
    bool outOfMemory;
    std::string refusal;
  };
  // The store is captured on the calling thread, so the helper works with the caller's block
  // store. The references stay valid even if the right load throws, because the future's
  // destructor waits for the helper.
  auto leftLoad = std::async(std::launch::async, [&leftPath, &left, &quietOptions, store = CurrentBlockStore()] {
    ScopedBlockRecycling shared(store);
    // Drops any earlier text, so that the one taken after the load belongs to the left file.
    TakeOpenRefusalText();
    const int loaded = LoadImageIntoSlot(leftPath, left, quietOptions);
    return LeftResult{loaded, TakeOutOfMemory(), TakeOpenRefusalText()};
  });
  const int rightLoaded = LoadImageIntoSlot(rightPath, right, options);
  // What the helper thread ran out of, or was refused, is the caller's to say
  // (the left file's reason first).
  const LeftResult l = leftLoad.get();
  if (l.outOfMemory) NoteOutOfMemory();
  // Taken out first so that the left text can be noted ahead of it.
  const std::string rightRefusal = TakeOpenRefusalText();
  NoteOpenRefusal(l.refusal);
  NoteOpenRefusal(rightRefusal);
  return l.loaded && rightLoaded ? 1 : 0;
}

}  // namespace lentiva
