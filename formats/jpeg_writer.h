// JPEG encoding of top-down R, G, B pixel buffers, or of 24-bit images as
// they are: grey, colour with the luminance sampling of `jpegSampling`, or
// colour at full chroma resolution (stored as RGB when the setting NoghostRGB
// is on), at a given quality or at the best quality that stays within a byte
// limit. Files are written under a
// temporary name and renamed over the target only when complete.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/packed_dib.h"
#include "platform/window_ref.h"

namespace lentiva {

using platform::WindowRef;

enum class JpegSaveKind : int {
  Grey = 0,                 // one component, grey = trunc(0.299 R + 0.587 G + 0.114 B)
  Colour = 1,               // YCbCr, luminance sampling by jpegSampling
  ColourNoSubsampling = 2,  // RGB when NoghostRGB is set, else YCbCr 1 x 1
};

// width x height x 3 bytes, rows top-down, R, G, B, no row padding.
using RgbBuffer = std::unique_ptr<uint8_t[]>;

// The RGB buffer of the bottom-up rows of a 24-bit image; null when the size
// is not valid or memory is short.
RgbBuffer CopyDibBitsToRgb(const uint8_t* bits, int width, int height);

// 1 written, 0 failed. Shows "Impossible d'ouvrir l'image" (path as caption)
// only when the file cannot be created; an encoder error fails silently and
// leaves any earlier file of that name as it was.
int SaveRgbAsJpeg(WindowRef owner, const std::string& path, const uint8_t* rgb, int width, int height,
                  JpegSaveKind kind, int quality);

// Writes at the best quality (1 to 99) whose file has at most maxBytes bytes,
// found by bisection from 60. When even quality 1 is larger, the file is
// still written at quality 1 and *limitMissed is set. 1 written, 0 failed.
// The trials are written beside the target as they are encoded, not held in
// memory, and a trial stops as soon as it passes the limit.
int SaveRgbAsJpegWithinSize(WindowRef owner, const std::string& path, const uint8_t* rgb, int width, int height,
                            JpegSaveKind kind, int64_t maxBytes, bool* limitMissed = nullptr);

// The quality of the calling thread's last successful SaveRgbAsJpegWithinSize;
// -1 during and after a failed one.
int& lastFittedJpegQuality();

// Encodes into memory with the same parameters as SaveRgbAsJpeg; false on an
// encoder error.
bool EncodeRgbAsJpeg(std::vector<uint8_t>& out, const uint8_t* rgb, int width, int height, JpegSaveKind kind,
                     int quality);

// The same three from a 24-bit image as it is: its bottom-up B, G, R rows are
// encoded in place, without an RGB copy, into the same bytes. Other depths fail.
bool EncodeDibAsJpeg(std::vector<uint8_t>& out, const PackedDib* dib, JpegSaveKind kind, int quality);
int SaveDibAsJpeg(WindowRef owner, const std::string& path, const PackedDib* dib, JpegSaveKind kind, int quality);
int SaveDibAsJpegWithinSize(WindowRef owner, const std::string& path, const PackedDib* dib, JpegSaveKind kind,
                            int64_t maxBytes, bool* limitMissed = nullptr);
// EncodeDibAsJpeg's bytes handed to `write` as the encoder makes them, in
// pieces of at most 64 KB, rather than held whole. False on an encoder error
// or when `write` refused a piece (the encoding stops there). Without
// showProgress it shows no progress (an encoder off the interface's thread).
using JpegByteSink = std::function<bool(const uint8_t* data, size_t size)>;
bool StreamDibAsJpeg(const PackedDib* dib, JpegSaveKind kind, int quality, const JpegByteSink& write,
                     bool showProgress = true);

}  // namespace lentiva
