// Quick Exif access: reads a JPEG file's whole header (every segment before
// its image data, bounded by the file) into the segment buffer, finds its
// first Exif block and reads or writes the orientation,
// the embedded thumbnail and the JPEG comment, without decoding anything else.
//
// The state the reader leaves behind (orientation, thumbnail position, fill)
// is kept per thread; callers read it right after the call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lentiva {
namespace platform {
struct FileStatus;
}

enum class ExifAccessMode : int {
  Read = 0,              // read the orientation
  ExtractThumbnail = 1,  // read the orientation, write the thumbnail to the second path
  WriteOrientation = 2,  // write exifOrientation() in place, then write the thumbnail
  ReplaceThumbnail = 4,  // write exifOrientation(), put the second file in place of the thumbnail
};

enum ExifResult : int {
  ExifThumbnailWritten = 0,
  ExifPresent = 1,         // the file has Exif; no thumbnail was written
  ExifCannotOpen = 2,      // the file (or the replacement thumbnail) cannot be opened
  ExifCannotUpdate = 3,    // the file cannot be opened or written for update
  ExifNotFound = 4,        // no Exif block before the image data
  ExifNothingWritten = 5,  // has Exif, but no orientation tag to write, or no room for the thumbnail
  ExifOrientationUnwritable = 6,  // WriteOrientation: the orientation tag holds no single SHORT value
};

// Bytes of the file read into jpegSegmentBuffer().
int32_t& jpegSegmentBufferFill();
// Length field of the last APP1 segment the marker scan met.
uint32_t& exifSegmentLength();
// Position of the thumbnail inside jpegSegmentBuffer() and its length; 0 and
// 0 when there is none. A thumbnail that does not lie wholly inside the bytes
// read counts as none.
uint32_t& exifThumbnailOffset();
uint32_t& exifThumbnailLength();
// The orientation (1 to 8) read last, or the value to write. Unchanged when
// the file has no orientation tag; callers set 100 first to tell.
int32_t& exifOrientation();
// The calling thread's reader state as on a thread that has read nothing (a
// pool thread starting a new job).
void ResetExifState();

// Results as ExifResult. The out values (width and height from the SOF0
// header, 0 for other frame types) are written only with result 0.
// WriteOrientation gives ExifThumbnailWritten or ExifPresent when the tag was
// written, ExifNothingWritten without an orientation tag,
// ExifOrientationUnwritable for a tag it cannot change, ExifCannotUpdate
// when the file could not be rewritten (a symbolic link is refused: the
// door's reason goes to `why`, when given), ExifNotFound without Exif.
int ReadJpegExif(const std::string& path, const std::string& secondPath, int* outWidth, int* outHeight,
                 ExifAccessMode mode, platform::FileStatus* why = nullptr);

// ExtractThumbnail without a file: the thumbnail's bytes go to `thumbnail`.
int ReadJpegExifThumbnail(const std::string& path, std::vector<uint8_t>& thumbnail, int* outWidth, int* outHeight);

// The marker scan over the first jpegSegmentBufferFill() bytes of the buffer.
// Returns 1 when it reached the image data (SOS, or a one-component SOF0),
// else 0. The TIFF header position is 0 when no Exif APP1 was met.
int ScanJpegMarkers(int* outWidth, int* outHeight, uint32_t* tiffHeaderPosition);
// Byte order and IFD walk; 1 when a thumbnail was found.
int ReadExifIfds(uint32_t tiffHeaderPosition, ExifAccessMode mode);
void WalkExifIfdChain(uint32_t tiffHeaderPosition, bool littleEndian, uint32_t ifdOffset, ExifAccessMode mode);
// The 2- or 4-byte value at a buffer position in the block's byte order; 0
// for any other size or a value not wholly inside the bytes read.
uint32_t ReadExifValue(int size, uint32_t position, bool littleEndian);

}  // namespace lentiva
