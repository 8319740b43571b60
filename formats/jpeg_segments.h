// Rewriting the marker segments of a JPEG file without touching its
// compressed data: inserting, exporting, importing and dropping Exif (APP1)
// blocks, dropping JFIF headers, inserting the multi-picture (APP2) segments
// and normalising the header of an eye image for a multi-picture file.
//
// Also the 64 KB scratch buffer that the metadata code shares: the window onto
// the start of a JPEG file for the Exif reader, and the place where a segment
// to insert is prepared. It is kept per thread, as are the lengths that go
// with it, so that the batch worker and the user interface never share one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/status.h"

namespace lentiva {
namespace platform {
class PendingFileSet;
struct FileStatus;
}

inline constexpr size_t kJpegSegmentBufferSize = 65536;

// The calling thread's scratch buffer of at least kJpegSegmentBufferSize bytes.
uint8_t* jpegSegmentBuffer();
// Makes the buffer hold at least `size` bytes (a JPEG header read whole, at
// most kMaxJpegHeaderBytes) and returns it; null when that is more, or memory
// runs out. Pointers into the buffer taken before are then stale.
uint8_t* GrowJpegSegmentBuffer(size_t size);
// Bytes of the prepared segment in jpegSegmentBuffer(), marker included.
int32_t& preparedSegmentLength();
// Byte lengths of the first (padding included) and second image of the
// multi-picture file being written, for the MP index patch.
int32_t& mpoFirstImageLength();
int32_t& mpoSecondImageLength();

// The edits work on the file's whole header (formats/jpeg_header.h), and an
// edit that moves bytes keeps a multi-picture file's MP index true. The Exif
// edits (2, 4, 5 and 6) own only the Exif APP1 segments, those whose payload
// starts "Exif\0\0", every one of them when there are several: every other
// APP1 (XMP, extended XMP) and every other segment stays in place and in
// order. A new Exif block goes right after the SOI, so that it is the first
// APP1 as readers expect and stands before an MP index.
enum JpegSegmentEdit : int {
  InsertPreparedApp1 = 2,      // drop every Exif APP1, insert the prepared segment
  DropApp0 = 3,                // drop every APP0
  DropApp1 = 4,                // drop every Exif APP1
  ExportApp1 = 5,              // write every Exif APP1 to the auxiliary file
  ImportApp1 = 6,              // drop every Exif APP1, insert the auxiliary file's Exif blocks
  InsertMpoIndexApp2 = 8,      // patched MP index segment after the first APP1
  InsertMpoAttributeApp2 = 9,  // MP attribute segment after the first APP1
  Normalise = 10,              // drop APP0, APP13, every APP2 but an ICC profile, every APP1 but
                               // the Exif one (else the first); merge DQT and DHT runs
};

enum JpegSegmentResult : int {
  SegmentsRewritten = 0,
  SegmentsCannotOpen = 1,         // cannot be opened for reading and writing
  SegmentsTooShort = 2,           // fewer than 2 bytes
  SegmentsNotJpeg = 3,            // no SOI marker
  SegmentsNoMemory = 4,
  SegmentsReadFailed = 5,
  SegmentsCannotCreate = 6,       // new file or export file cannot be created
  SegmentsCannotOpenOutput = 7,   // import file cannot be opened
  SegmentsWriteFailed = 8,        // a write, the flush or the final rename failed
  SegmentsBadSegment = 9,         // a segment without 0xFF, or running past the end
  SegmentsTimesNotRestored = 10,  // rewritten, but the file times could not be set back
  SegmentsLink = 11,              // the path is a symbolic link: neither it nor its file was changed
                                  // (`why` receives platform::Refusal::Link)
  SegmentsIndexUnreadable = 12,   // a multi-picture file whose MP index cannot be read: bytes would
                                  // move under it, so nothing was changed
};

// The most a side file may hold: the Exif blocks of one picture.
inline constexpr size_t kMaxExifSideFileBytes = size_t(16) * 65537;

// The length of the run of whole Exif APP1 segments at the start of `bytes`.
size_t ExifBlocksLength(const uint8_t* bytes, size_t size);

// True when the file holds the new segments (its times may not have been kept).
inline bool JpegSegmentsRewritten(int result) {
  return result == SegmentsRewritten || result == SegmentsTimesNotRestored;
}

// True for a whole APP1 segment (from its marker) that holds an Exif block.
bool IsExifApp1(const uint8_t* segment, size_t size);

// Rewrites the segments before the first SOS of the JPEG file `path` by `edit`.
// The auxiliary path names the Exif side file of ExportApp1 and ImportApp1.
// The new file is written under a temporary name in the same folder and
// replaces the original only when everything was written; on any failure the
// original is untouched. Its access and modification times are kept.
// ExportApp1 leaves the picture as it is and writes the side file only when
// the picture has an Exif block, and only under a new name. ImportApp1 takes
// only the whole Exif blocks at the start of the side file. A symbolic link
// at `path` is refused (SegmentsLink; the reason goes to `why` when given,
// else to `messages`). Returns a JpegSegmentResult; the warnings (the file cannot be opened or
// created, with the door's reason, a bad segment) go to `messages` as they
// arise, for showing without an owner. A write that failed once the file was
// made (SegmentsWriteFailed: a full disk) is said to no one: `why`, when
// given, receives the door's reason for the caller to say.
int RewriteJpegSegments(const std::string& path, const std::string& auxiliaryPath, int edit, StatusSink& messages,
                        platform::FileStatus* why = nullptr);

// The same rewrite (any edit but ExportApp1) as one file of `set`: the new
// file, with the old one's times, waits under the set's temporary name and
// replaces `path` when the set lands. Unless the result says the file was
// rewritten, the set must not be committed.
int RewriteJpegSegmentsInto(platform::PendingFileSet& set, const std::string& path, const std::string& auxiliaryPath,
                            int edit, StatusSink& messages, platform::FileStatus* why = nullptr);

// Where the segment walk writes; `position` counts the bytes written so far.
class SegmentSink {
 public:
  virtual ~SegmentSink() = default;
  virtual bool Write(const uint8_t* data, size_t size) = 0;
  uint64_t position = 0;
};

// The walk itself, over a whole file in memory (starting with its SOI):
// writes the rewritten file to `out` and, for ExportApp1, every Exif APP1
// to `exported`. `insert` is the segment of InsertPreparedApp1, ImportApp1 and
// the MPO edits. Returns SegmentsRewritten, SegmentsBadSegment,
// SegmentsIndexUnreadable or SegmentsWriteFailed.
int WalkJpegSegments(const uint8_t* data, size_t size, int edit, const uint8_t* insert, size_t insertLength,
                     SegmentSink& out, std::vector<uint8_t>* exported);

}  // namespace lentiva
