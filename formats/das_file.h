// DAS stereo containers (our own) and IOS containers (other software's, same
// header): both source files of a pair kept byte for byte, a thumbnail of
// each, the pair's alignment offsets, and the source files' names and times.
// Creating, re-aligning, opening as a double-width image, writing the
// thumbnail or the two source files out, and restoring the source files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/crop_resize.h"
#include "core/packed_dib.h"
#include "core/progress.h"
#include "formats/jpeg_writer.h"

namespace lentiva {

inline constexpr size_t kDasHeaderSize = 346;

// The six useful integers of the header read or rewritten last (per thread).
struct DasHeader {
  int32_t leftWidth = 0, leftHeight = 0, offsetX = 0, offsetY = 0, rightWidth = 0, rightHeight = 0;
};
DasHeader& dasHeader();
// File offsets of the two source files of the container split in full last.
std::array<int32_t, 2>& dasImageOffsets();
// Both as on a thread that has read no container (a pool thread starting a new job).
void ResetDasState();

// The container's parts, bounded by the file: each block as offset and length.
struct DasContents {
  bool ios = false;
  DasHeader header;
  std::array<std::string, 2> names;          // stored source file names
  std::array<std::array<uint64_t, 3>, 2> times{};  // creation, last access, last write (FILETIME)
  std::vector<std::pair<size_t, size_t>> blocks;   // thumbnails, then source files
  std::string bytes;                               // the bytes read
};

// Reads the header and locates the blocks: all four, or with thumbnailOnly the
// first (within the first 65,535 bytes). False for a file that is not a
// DAS/IOS container or whose blocks run past its end.
bool ReadDasContents(const std::string& path, bool thumbnailOnly, DasContents& contents);

// 1 written, 0 failed (the target is replaced only when complete). A left
// path ending in "ios" names an IOS container whose two source files are used.
// The eyes are read and the thumbnails encoded with `encode` reporting to
// `progress`, the thumbnails scaled in the quality given; one that cannot be made is reported to `sink`,
// and so is a failed open, write or landing of the file, with its cause (save_failure.h).
int CreateDasFile(StatusSink& sink, ResampleQuality thumbnailQuality, const std::string& outputPath,
                  const std::string& leftPath, const std::string& rightPath, int offsetX, int offsetY,
                  const JpegEncodeParams& encode, ProgressStop& progress);
// Rewrites only the stored offsets (file offsets 26 to 33). Ok (code 1), or
// failed with the cause as a save's (save_failure.h): the door's, reading the
// file or writing it, or a file that is not a DAS/IOS container.
Status WriteDasAlignment(const std::string& path, int offsetX, int offsetY);
// Writes the left thumbnail (thumbnailOnly) as "TMP00.JPG", or both source
// files as "TMP00.JPG" and "TMP01.JPG", into the folder (ending with "/").
// Ok (code 3) when written, else failed with the cause as WriteDasAlignment's.
Status SplitDasFile(const std::string& path, const std::string& folder, int thumbnailOnly);
// Both source files decoded upright (reporting to `progress`), padded to a
// common size and joined.
DibPtr OpenDasAsSideBySide(StatusSink& sink, const std::string& path, ProgressStop& progress);
// Asked before a file that exists is replaced; true to replace it.
using ConfirmReplace = std::function<bool(const std::string& target)>;

// What a restore did with each eye (left first).
struct DasRestoreReport {
  std::array<std::string, 2> targets;     // the files the eyes go to (when known)
  std::array<bool, 2> written{};          // the eye's file is in place
  std::array<bool, 2> refused{};          // the user kept the existing file
  bool sameTarget = false;                // both eyes lead to one file: nothing written
  std::string failure;                    // why nothing was written, when a write failed ("path : reason")
};

// Mode 1: the targets are folders and the stored names (final component
// only) and times are used; mode 2: the targets are full paths. An existing
// target is replaced only when `confirmReplace` agrees (asked per eye, after
// the eyes before it were written aside; none: never). A refused left eye
// writes nothing; a refused right eye still writes the left one. Two eyes
// that would land on one file write nothing. 1 when both were written; the
// report (may be null) says what happened to each.
int ExtractDasOriginals(const std::string& path, const std::string& leftTarget, const std::string& rightTarget,
                        int mode, const ConfirmReplace& confirmReplace, DasRestoreReport* report = nullptr);
// Folder (up to and including the last "/"), base name and extension (with
// its dot; empty when the name has none). Always 1.
int SplitFilePath(const std::string& path, std::string& folder, std::string& baseName, std::string& extension);
// A thumbnail of at most `maximum` pixels on the longer side, never larger
// than the image, scaled in the quality given.
DibPtr MakeThumbnailDib(StatusSink& sink, const PackedDib* dib, int maximum, ResampleQuality quality);

// The stored name, reduced to a plain file name; empty when nothing safe is left.
std::string SafeStoredFileName(const std::string& stored);

}  // namespace lentiva
