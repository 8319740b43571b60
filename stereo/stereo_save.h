// Saving a composition without holding it whole: the JPEG of a display mode
// encoded in bands, and the eyes of a two-eye save made one at a time.
#pragma once

#include <cstdint>
#include <string>

#include "core/progress.h"
#include "core/status.h"
#include "formats/image_slot.h"
#include "formats/jpeg_writer.h"
#include "stereo/stereo_output.h"

namespace lentiva {

// ComposeStereoOutput written straight to a JPEG file (SaveDibAsJpeg's
// bytes and messages, encoded with `encode`, progress to `progress`): where
// the mode's image is built row by row, the rows go to the encoder as they
// are made and no whole image is held. Code 1 written (ok), 0 nothing
// composed, -1 the file was not written; the encoder's messages in order.
Status SaveStereoOutputAsJpeg(const std::string& path, const StereoPair& pair, int mode, int offsetX, int offsetY,
                              int panoramaWrap, JpegSaveKind kind, int quality, const ComposeParams& params,
                              const JpegEncodeParams& encode, ProgressStop& progress);

// SaveStereoOutputAsJpeg at the best quality whose file has at most maxBytes
// bytes (SaveDibAsJpegWithinSize's bytes, search and messages): each trial of
// the search composes its rows again rather than holding the image.
Status SaveStereoOutputAsJpegWithinSize(const std::string& path, const StereoPair& pair, int mode, int offsetX,
                                        int offsetY, int panoramaWrap, JpegSaveKind kind, int64_t maxBytes,
                                        const ComposeParams& params, const JpegEncodeParams& encode,
                                        ProgressStop& progress);

// An output shown small (a save dialog's thumbnail and size estimate): the
// size of the whole image and a copy reduced by whole-pixel box averages so
// that its longer side stays at least minSide (or the image as it is when it
// is not larger), each pixel the mean of its run in two rows of its block.
// Made from rows where the mode composes row by row, so that the whole image
// is not held. Empty when nothing is composed.
struct ReducedOutput {
  int width = 0, height = 0;  // of the whole output
  DibPtr image;
};
ReducedOutput ReduceStereoOutput(const StereoPair& pair, int mode, int offsetX, int offsetY, int panoramaWrap,
                                 int minSide, const ComposeParams& params);
// The same reduction of an image held whole (24-bit).
ReducedOutput ReduceImage(const PackedDib* image, int minSide);
// The output's copy that an Exif thumbnail is made from: the
// ReduceDibAsJpegThumbnail copy of the whole image, made from rows where the
// mode composes row by row (only the rows it reads are composed), so that the
// whole image is not held. Empty when nothing is composed.
ReducedOutput ReduceStereoOutputForThumbnail(const StereoPair& pair, int mode, int offsetX, int offsetY,
                                             int panoramaWrap, const ComposeParams& params);

// One eye of a two-eye save, made from that eye alone: the half that
// ComposeStereoOutput of `mode` (SideBySide, MirrorRight, MirrorLeft or
// MirrorBoth), then MirrorLeftHalf when mirrorLeft is set, then a crop at the
// middle would give, without the whole composed image. eye 0 is the left
// half. None for other modes or where ComposeStereoOutput gives none.
DibPtr ComposeSavedEye(const StereoPair& pair, int mode, int offsetX, int offsetY, int panoramaWrap, bool mirrorLeft,
                       int eye, const ComposeParams& params);
bool SavedEyeComposable(int mode);
// The slot's own image where ComposeSavedEye would give an exact copy of its
// pixels (24-bit eyes of one size, no offset, no mirror for that eye), so that
// an encoder can take it as it is; null otherwise.
const PackedDib* SavedEyeAsIs(const StereoPair& pair, int mode, int offsetX, int offsetY, bool mirrorLeft, int eye,
                              const ComposeParams& params);

}  // namespace lentiva
