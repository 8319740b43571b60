// JPEG encoding of top-down R, G, B pixel buffers, or of 24-bit images as
// they are: grey, colour with the luminance sampling the caller gives, or
// colour at full chroma resolution (stored as RGB when the caller's NoghostRGB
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
#include "core/progress.h"
#include "core/status.h"
#include "core/stored_values.h"

namespace lentiva {

// The JPEG quality the user chooses, as stored: 1 to 99, anything else (a
// missing one too) reads as 70.
inline constexpr StoredInt kJpegQuality{"nQuality", 70, 1, 99, 70};

enum class JpegSaveKind : int {
  Grey = 0,                 // one component, grey = trunc(0.299 R + 0.587 G + 0.114 B)
  Colour = 1,               // YCbCr, luminance sampling by JpegEncodeParams
  ColourNoSubsampling = 2,  // RGB when NoghostRGB is set, else YCbCr 1 x 1
};

// width x height x 3 bytes, rows top-down, R, G, B, no row padding.
using RgbBuffer = std::unique_ptr<uint8_t[]>;

// The RGB buffer of the bottom-up rows of a 24-bit image; null when the size
// is not valid or memory is short.
RgbBuffer CopyDibBitsToRgb(const uint8_t* bits, int width, int height);

// What the encoder reads of its caller: the caller's own sampling variable
// (0 to 3: 2 x 2, 1 x 2, 2 x 1, 1 x 1; null reads 0), which an encoding
// without subsampling sets to 3 and, once it ends, to 0, and the setting
// NoghostRGB (colour without subsampling stored as R, G, B).
// Leading segments, when given, are whole segments (each from its 0xFF marker
// on) that the encoder writes right after the SOI, before its own JFIF or
// Adobe header: an output's Exif blocks, made before it is encoded. A size
// limit counts the picture's bytes alone, as if they were added afterwards.
struct JpegEncodeParams {
  int* sampling = nullptr;
  bool noGhostRgb = false;
  const std::vector<uint8_t>* leadingSegments = nullptr;
};

// What the caller's sampling variable holds once an encoding of `kind` ends.
inline int SamplingAfterEncoding(JpegSaveKind kind, const JpegEncodeParams& params) {
  return kind == JpegSaveKind::ColourNoSubsampling || !params.sampling ? 0 : *params.sampling;
}

// The "Impossible d'ouvrir l'image" message, the path as caption, with the
// file door's reason when one is known.
StatusMessage CannotOpenMessage(const std::string& path, const std::string& reason = {});

// Ok when written. Fails with "Impossible d'ouvrir l'image" (path as caption)
// and the door's reason when the file cannot be created, and with "Impossible
// d'enregistrer l'image" and its cause when a write or the landing fails, when
// a side passes what a JPEG holds (65500 pixels) or memory is short
// (save_failure.h); a codec error fails without a message. A failure leaves
// any earlier file of that name as it was.
Status SaveRgbAsJpeg(const std::string& path, const uint8_t* rgb, int width, int height, JpegSaveKind kind,
                     int quality, const JpegEncodeParams& params, ProgressStop& progress);

// Writes at the best quality (1 to 99) whose file has at most maxBytes bytes,
// found by bisection from 60. When even quality 1 is larger, the file is
// still written at quality 1 and *limitMissed is set. A failure holds the
// messages of the failed opening, then "the save failed" with its cause.
// The trials are written beside the target as they are encoded, not held in
// memory, and a trial stops as soon as it passes the limit.
Status SaveRgbAsJpegWithinSize(const std::string& path, const uint8_t* rgb, int width, int height, JpegSaveKind kind,
                               int64_t maxBytes, const JpegEncodeParams& params, ProgressStop& progress,
                               bool* limitMissed = nullptr);

// The quality of the calling thread's last successful SaveRgbAsJpegWithinSize;
// -1 during and after a failed one.
int& lastFittedJpegQuality();

// Encodes into memory with the same parameters as SaveRgbAsJpeg. A failure
// says its cause as a save's (save_failure.h): a side past what a JPEG holds,
// a lack of memory, or libjpeg's own words for its error; a picture it cannot
// take (no pixels, no size, not 24 bits) fails without a message.
Status EncodeRgbAsJpeg(std::vector<uint8_t>& out, const uint8_t* rgb, int width, int height, JpegSaveKind kind,
                       int quality, const JpegEncodeParams& params, ProgressStop& progress);

// The same three from a 24-bit image as it is: its bottom-up B, G, R rows are
// encoded in place, without an RGB copy, into the same bytes. Other depths fail.
Status EncodeDibAsJpeg(std::vector<uint8_t>& out, const PackedDib* dib, JpegSaveKind kind, int quality,
                       const JpegEncodeParams& params, ProgressStop& progress);
Status SaveDibAsJpeg(const std::string& path, const PackedDib* dib, JpegSaveKind kind, int quality,
                     const JpegEncodeParams& params, ProgressStop& progress);
Status SaveDibAsJpegWithinSize(const std::string& path, const PackedDib* dib, JpegSaveKind kind, int64_t maxBytes,
                               const JpegEncodeParams& params, ProgressStop& progress, bool* limitMissed = nullptr);
// The same search into memory (a thumbnail's): the best quality whose bytes
// fit, else quality 1 whatever its size. Fails as EncodeDibAsJpeg does.
Status EncodeDibAsJpegWithinSize(std::vector<uint8_t>& out, const PackedDib* dib, JpegSaveKind kind, int64_t maxBytes,
                                 const JpegEncodeParams& params, ProgressStop& progress);
// EncodeDibAsJpeg's bytes handed to `write` as the encoder makes them, in
// pieces of at most 64 KB, rather than held whole. Fails on an encoder error
// (saying the size limit or a lack of memory as SaveDibAsJpeg does) or, with
// no message (the sink knows why), when `write` refused a piece (the encoding
// stops there). An encoder off the interface's thread is given NoProgress().
using JpegByteSink = std::function<bool(const uint8_t* data, size_t size)>;
Status StreamDibAsJpeg(const PackedDib* dib, JpegSaveKind kind, int quality, const JpegByteSink& write,
                       const JpegEncodeParams& params, ProgressStop& progress);

}  // namespace lentiva
