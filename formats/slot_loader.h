// Filling an eye's slot from one picture file: every decoder is tried in a
// fixed order (JPEG turned upright, JPEG 2000, BMP, TIFF by strips, TIFF as
// RGBA, GIF, PNG, then each import plug-in format) and the first image is
// kept, converted to 24 bits.
#pragma once

#include <functional>
#include <string>

#include "core/packed_dib.h"
#include "formats/codec_state.h"
#include "formats/image_slot.h"

namespace lentiva {

// A decoder tried after the PNG reader and before the plug-ins (the stereo
// loader's DAS container), with the source type it gives.
struct ExtraDecoder {
  std::function<DibPtr()> decode;
  ImageSourceType type = ImageSourceType::None;
};

// The first image a decoder returns, at its own depth; `type` receives the
// decoder's source type (None when every decoder failed). `fromGif` is set
// when the GIF reader gave it. The calling thread's imageComment is emptied
// first, so that it holds this file's comment only.
DibPtr DecodeImageFile(const std::string& path, ImageSourceType& type, const DecodeOptions& options,
                       bool* fromGif = nullptr, const ExtraDecoder* beforePlugins = nullptr);

// Loads one picture into the slot as 24 bits: path, title (the file-name
// part), source type, the decoded size and depth, the comment. 1 loaded; 0
// when no decoder read the file (sourceType None) or the conversion failed,
// with `loaded` left 0. The caller empties the slot first.
int LoadImageIntoSlot(const std::string& path, ImageSlot& slot, const DecodeOptions& options);

// Loads the two eyes of a pair at the same time: the left one on a helper
// thread, quietly, the right one on the calling thread with the options'
// progress, so that what the last read leaves for this thread's writers is
// the right file's, as when they are read one after the other. 1 when both
// loaded.
int LoadTwoImagesIntoSlots(const std::string& leftPath, ImageSlot& left, const std::string& rightPath,
                           ImageSlot& right, const DecodeOptions& options);

}  // namespace lentiva
