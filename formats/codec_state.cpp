/*
 * Gives each thread its own codec state and resets it in place, together with the per-thread
 * values that other codecs expose through accessors.
 */
#include "formats/codec_state.h"

#include <cstring>

#include "core/progress.h"
#include "formats/das_file.h"
#include "formats/exif_reader.h"
#include "formats/jpeg_segments.h"
#include "formats/jpeg_writer.h"
#include "formats/lossless_jpeg.h"

namespace lentiva {

CodecState& codecState() {
  // Built on a thread's first call and destroyed when that thread ends, so the returned reference
  // must not outlive it.
  thread_local CodecState state;
  return state;
}

void SetImageComment(const char* text, size_t length) {
  // Clipping first bounds the zero search: 300 bytes with a zero at 280 keep 255.
  if (length > kMaxImageCommentLength) length = kMaxImageCommentLength;
  const void* zero = length ? std::memchr(text, 0, length) : nullptr;
  if (zero) length = static_cast<size_t>(static_cast<const char*>(zero) - text);
  codecState().imageComment.assign(text, length);
}

void ResetReaderState() {
  codecState() = CodecState{};
  std::memset(jpegSegmentBuffer(), 0, kJpegSegmentBufferSize);
  preparedSegmentLength() = 0;
  mpoFirstImageLength() = 0;
  mpoSecondImageLength() = 0;
  jpegSegmentBufferFill() = 0;
  exifSegmentLength() = 0;
  exifThumbnailOffset() = 0;
  exifThumbnailLength() = 0;
  exifOrientation() = 100;
  dasHeader() = DasHeader{};
  dasImageOffsets() = {0, 0};
  jpegHeaderWidth() = jpegHeaderHeight() = 0;
  jpegHeaderMaxHSampling() = jpegHeaderMaxVSampling() = jpegHeaderProgressive() = 0;
  lastFittedJpegQuality() = -1;
}

ProgressStop& ProgressOf(const DecodeOptions& options) {
  // The result refers to the caller's own object, which must outlive its use.
  return options.progress ? *options.progress : NoProgress();
}

}  // namespace lentiva
