// Multi-picture (MPO) stereo files: two complete JPEG images one after the
// other, tied together by APP2 "MPF" segments, the left eye first. Opening
// one as a double-width image (with the parallax some cameras store),
// splitting one into plain JPEG files, and writing one from a JPEG per eye in
// the manner of a FUJIFILM or Nintendo 3DS stereo camera (nMpotype).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/packed_dib.h"
#include "core/progress.h"
#include "core/status.h"
#include "formats/exif_templates.h"
#include "formats/jpeg_writer.h"

namespace lentiva {

// The horizontal and vertical alignment offsets a file stores, in the sense
// of alignOffsetX and alignOffsetY; `found` is false when it stores none.
struct StoredParallax {
  bool found = false;
  int offsetX = 0;
  int offsetY = 0;
};

// Nintendo 3DS parallax (a float, a bad value counts as 0) to alignOffsetX:
// -2 x parallax, truncated, limited to -150..150.
int NintendoParallaxToOffset(float parallax);

// A 24-bit image twice as wide as the larger eye, left eye in the left half;
// an eye smaller than the other is padded with black at its right and bottom
// edges. Empty for a file that is not a two-image MPO or whose eyes do not
// decode. `parallax` (may be null) receives the stored offsets. The left eye
// decodes quietly on a helper thread; the right one, on the calling thread,
// reports to `progress`.
DibPtr OpenMpoAsSideBySide(StatusSink& sink, const std::string& path, StoredParallax* parallax,
                           ProgressStop& progress);

// What a split wrote and what it could not, in order.
struct MpoSplitReport {
  std::vector<std::string> written;  // the files written
  std::vector<std::string> kept;     // further pictures' files the user kept
  std::vector<std::string> failed;   // why a file was not written ("path : reason"), or the bytes after the last picture that are none
};
// Asked before a further picture replaces a file that exists; true to replace it.
using ConfirmReplace = std::function<bool(const std::string& target)>;

// Writes the first image to firstPath and the second to secondPath, both as
// plain JPEGs without the MP segments, together or not at all (never both on
// one name). Further images of at least 1000 bytes then go, each on its own,
// to secondPath cut at its extension + "s01.jpg", "s02.jpg" ...; one whose
// file exists is written only when `confirmFurther` agrees. Trailing bytes
// that are no image leave the images before them written. 1 when everything
// was written, else 0; the report (may be null) says what was and what not.
// The eyes replace only files this run wrote (a caller that must replace the
// user's files writes into a folder of its own and lands them itself).
int SplitMpoFile(const std::string& mpoPath, const std::string& firstPath, const std::string& secondPath,
                 const ConfirmReplace& confirmFurther = {}, MpoSplitReport* report = nullptr);

// What writing an MPO from eye files reads of its caller: the re-encoding of
// the eyes (mpoRecompress 1), the encoder's parameters and those of the eye
// templates.
struct MpoWriteParams {
  int mpoRecompress = 0;
  JpegEncodeParams jpeg{};
  ExifTemplateParams templates{};
};

// Writes a two-image MPO from one JPEG file per eye (copied with their Exif
// and a new thumbnail, or given the eye template's Exif; re-encoded when
// mpoRecompress is 1). The target is replaced only when everything was
// written. Fails with the messages of a re-encoded eye's save, or with
// "Impossible d'enregistrer l'image" and the cause of a failed copy of an eye,
// write or landing (as WriteMpoFromEncodedEyes); the eye
// templates put theirs into `owned` as they arise (shown with the caller's window), and a
// new thumbnail's save and the segment rewrites put theirs into `unowned`
// (shown without an owner). The templates' thumbnails report to `progress`.
Status WriteMpoFile(const std::string& outputPath, const std::string& leftJpegPath, const std::string& rightJpegPath,
                    const MpoWriteParams& params, ProgressStop& progress, StatusSink& owned, StatusSink& unowned);

// The MPO of two eyes encoded in memory with their final Exif (the rest of
// their headers is normalised here): written once, through one temporary
// file. The eyes' bytes are used up. A failed write or landing, or an MPO
// past its 1 GB, fails with "Impossible d'enregistrer l'image" and its cause
// (save_failure.h); a segment rewrite says its own to `unowned`.
Status WriteMpoFromEncodedEyes(const std::string& outputPath, std::vector<uint8_t>& left, std::vector<uint8_t>& right,
                               StatusSink& unowned);

// One eye of an MPO made in memory: its JPEG (no Exif) and the reduced
// picture of its width x height pixels that its thumbnail is made from.
struct MpoEye {
  std::vector<uint8_t> jpeg;
  DibPtr reduced;
  int width = 0, height = 0;
};
// Encodes a 24-bit eye at `quality` as the eye files of a save are encoded
// (colour, the luminance sampling of `params`). A failed encoding says its
// cause (EncodeDibAsJpeg); a picture that is not 24 bits, or a reduced copy
// that cannot be made, fails without a message.
Status EncodeMpoEye(const PackedDib* picture, int quality, MpoEye& eye, const JpegEncodeParams& params,
                    ProgressStop& progress);
// What WriteMpoFile's mpoRecompress 1 makes of an eye file, made of an eye
// EncodeMpoEye (or an encoding within a size) made: its JPEG decoded, fitted
// into 3648 x 2736 and encoded again at quality 80, its reduced copy and size
// those of the new picture. The JPEG's Exif orientation is not applied: the
// eye a save encoded is upright. Fails as EncodeMpoEye does.
Status RecompressMpoEye(MpoEye& eye, const JpegEncodeParams& params, ProgressStop& progress);
// WriteMpoFile for eyes held in memory: each gets the eye template's Exif,
// dated now (or as the template's date setting says), with a thumbnail made
// from its own pixels rather than from its decoded JPEG. The eyes' bytes are
// used up. The messages go to `owned` and `unowned` as WriteMpoFile's; the
// failure and its cause as WriteMpoFromEncodedEyes's.
Status WriteMpoFromEyes(const std::string& outputPath, MpoEye& left, MpoEye& right, const ExifTemplateParams& templates,
                        StatusSink& owned, StatusSink& unowned);

// WriteMpoFromEyes of two 24-bit eyes without holding their JPEGs: each eye
// is encoded straight into the file, its header (up to the scan) given its
// Exif and MP segment on the way, and the first eye's MP index completed once
// the second eye's length is known. `eye(i)` gives eye i (0 left) when it is
// about to be encoded; the pointer need last only until eye(i + 1) is asked.
// With bothHeld, both eyes are asked first and both pointers last until the
// end: the second eye is then encoded into memory on another thread while the
// first goes to the file (that encoder shows no progress and keeps its own
// copy of the sampling). The bytes of EncodeMpoEye and WriteMpoFromEyes, the
// messages of WriteMpoFromEyes, and its failures with their causes (an eye
// past what a JPEG holds, a lack of memory among them). A null eye fails
// without a message: the caller that gave none says why.
// With `exifOf`, each eye's Exif is the one it gives (eye i, its reduced
// copy, its size; whole segments, written by the encoder after the SOI)
// instead of the eye template's.
using MpoEyeExif = std::function<std::vector<uint8_t>(int eye, const PackedDib* reduced, int width, int height)>;
Status WriteMpoFromPictures(const std::string& outputPath, int quality, const JpegEncodeParams& params,
                            const ExifTemplateParams& templates, ProgressStop& progress, StatusSink& owned,
                            StatusSink& unowned, const std::function<const PackedDib*(int eye)>& eye,
                            bool bothHeld = false, const MpoEyeExif& exifOf = {});

// The first image's length with the padding that follows it: its size plus
// the 192 bytes of the MP index segment, plus 16 to 31 bytes up to a multiple of 16.
inline int64_t MpoFirstImageLengthFor(int64_t normalisedLeftSize) { return (normalisedLeftSize + 223) / 16 * 16; }

}  // namespace lentiva
