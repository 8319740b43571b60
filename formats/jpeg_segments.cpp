// The JPEG segment rewriter: reads the whole file, walks its segments up to
// the first SOS applying one edit, and writes the result through a safe file
// writer so that a failure anywhere leaves the original as it was.
#include "formats/jpeg_segments.h"
#include "formats/jpeg_segments_memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "platform/file_door.h"
#include "platform/message_box.h"
#include "platform/safe_file.h"

namespace lentiva {
namespace {

constexpr size_t kPieceSize = 32768;

struct SegmentState {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kJpegSegmentBufferSize);
  int32_t preparedLength = 0;
  int32_t firstImageLength = 0;
  int32_t secondImageLength = 0;
};

SegmentState& State() {
  thread_local SegmentState state;
  return state;
}

uint32_t ReadBe16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

bool IsStandaloneMarker(uint8_t m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD7); }

// Writes through the sink in pieces, counting the position.
bool Emit(SegmentSink& out, const uint8_t* data, size_t size) {
  while (size > 0) {
    size_t piece = std::min(size, kPieceSize);
    if (!out.Write(data, piece)) return false;
    out.position += piece;
    data += piece;
    size -= piece;
  }
  return true;
}

class FileSink : public SegmentSink {
 public:
  explicit FileSink(platform::SafeFileWriter& writer) : writer_(writer) {}
  bool Write(const uint8_t* data, size_t size) override { return writer_.Write(data, size); }

 private:
  platform::SafeFileWriter& writer_;
};

class DiscardSink : public SegmentSink {
 public:
  bool Write(const uint8_t*, size_t) override { return true; }
};

class VectorSink : public SegmentSink {
 public:
  explicit VectorSink(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool Write(const uint8_t* data, size_t size) override {
    bytes_.insert(bytes_.end(), data, data + size);
    return true;
  }

 private:
  std::vector<uint8_t>& bytes_;
};

StatusMessage Warning(int textId, const std::string& path, const std::string& reason = {}) {
  return {textId, reason, 0, path, platform::MB_OK | platform::MB_ICONWARNING};
}

// Hands the writer's reason to the caller that asked for it.
void Tell(platform::FileStatus* why, const platform::SafeFileWriter& writer) {
  if (why && why->ok()) *why = writer.Status();
}
const StatusMessage kBadSegment{2647, "", 2505, "", platform::MB_OK | platform::MB_ICONWARNING};

// Reads exactly `size` bytes in pieces; false on a short read.
bool ReadAll(int fd, uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t got = read(fd, data, std::min(size, kPieceSize));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= size_t(got);
  }
  return true;
}

}  // namespace

bool IsExifApp1(const uint8_t* segment, size_t size) {
  static const uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
  return size >= 10 && segment[0] == 0xFF && segment[1] == 0xE1 && std::memcmp(segment + 4, kExifHeader, 6) == 0;
}

namespace {

// The offset of the first Exif APP1 before the image data; npos when there is none.
size_t FirstExifApp1(const uint8_t* data, size_t size) {
  size_t p = 2;
  while (p + 4 <= size && data[p] == 0xFF) {
    const uint8_t m = data[p + 1];
    if (m == 0xDA || m == 0xD9) break;
    if (m == 0xFF || IsStandaloneMarker(m)) {
      p += m == 0xFF ? 1 : 2;
      continue;
    }
    const size_t length = ReadBe16(data + p + 2);
    if (length < 2 || p + 2 + length > size) break;
    if (m == 0xE1 && IsExifApp1(data + p, length + 2)) return p;
    p += length + 2;
  }
  return std::string::npos;
}

}  // namespace

uint8_t* jpegSegmentBuffer() { return State().buffer.data(); }
int32_t& preparedSegmentLength() { return State().preparedLength; }
int32_t& mpoFirstImageLength() { return State().firstImageLength; }
int32_t& mpoSecondImageLength() { return State().secondImageLength; }

int WalkJpegSegments(const uint8_t* data, size_t size, int edit, const uint8_t* insert, size_t insertLength,
                     SegmentSink& out, std::vector<uint8_t>* exported) {
  static const uint8_t kSoi[2] = {0xFF, 0xD8};
  if (!Emit(out, kSoi, 2)) return SegmentsWriteFailed;
  bool inserted = false;
  bool app1Seen = false;
  bool app1Exported = false;
  const bool insertsApp1 = edit == InsertPreparedApp1 || edit == ImportApp1;
  const bool insertsApp2 = edit == InsertMpoIndexApp2 || edit == InsertMpoAttributeApp2;
  // A normalised eye keeps one APP1: its Exif block wherever it stands (an
  // XMP packet may come first), else its first APP1.
  const size_t keptExif = edit == Normalise ? FirstExifApp1(data, size) : std::string::npos;

  auto insertionStep = [&]() -> bool {
    if (inserted) return true;
    if (insertsApp1) {
      inserted = true;
      return Emit(out, insert, insertLength);
    }
    if (insertsApp2 && app1Seen) {
      inserted = true;
      app1Seen = false;
      if (edit == InsertMpoAttributeApp2 || insertLength < 86) return Emit(out, insert, insertLength);
      // The MP index carries both image sizes and the second image's offset,
      // counted from the MP header's byte-order mark 8 bytes into the segment.
      std::vector<uint8_t> patched(insert, insert + insertLength);
      int64_t secondOffset = int64_t(mpoFirstImageLength()) - int64_t(out.position + 8);
      PutLe32(&patched[62], uint32_t(mpoFirstImageLength()));
      PutLe32(&patched[78], uint32_t(mpoSecondImageLength()));
      PutLe32(&patched[82], uint32_t(secondOffset));
      return Emit(out, patched.data(), patched.size());
    }
    return true;
  };

  size_t p = 2;
  while (p < size) {
    if (data[p] != 0xFF || p + 1 >= size) return SegmentsBadSegment;
    uint8_t m = data[p + 1];
    if (m == 0xDA || m == 0xD9) {
      // Everything from the first SOS (or an early EOI) on, including data
      // after the EOI such as a further image, is carried over unchanged.
      return Emit(out, data + p, size - p) ? SegmentsRewritten : SegmentsWriteFailed;
    }
    if (m == 0xFF) {  // a fill byte
      if (!Emit(out, data + p, 1)) return SegmentsWriteFailed;
      p += 1;
      continue;
    }
    if (IsStandaloneMarker(m)) {  // no length field
      if (!Emit(out, data + p, 2)) return SegmentsWriteFailed;
      p += 2;
      continue;
    }
    if (p + 4 > size) return SegmentsBadSegment;
    size_t length = ReadBe16(data + p + 2);
    if (length < 2 || p + 2 + length > size) return SegmentsBadSegment;
    const uint8_t* segment = data + p;
    size_t segmentSize = length + 2;
    bool ok = true;

    if (m == 0xFE || (m >= 0xE3 && m != 0xED && m != 0xEE)) {  // COM, APP3 to APP15 and the rest
      ok = insertionStep() && Emit(out, segment, segmentSize);
    } else if (m == 0xE0) {
      if (edit != DropApp0 && edit != Normalise) ok = insertionStep() && Emit(out, segment, segmentSize);
    } else if (m == 0xE1) {
      // The Exif edits own only the Exif block: an XMP packet or any other
      // APP1 beside it stays where it is, and a new Exif block goes before it.
      const bool exif = IsExifApp1(segment, segmentSize);
      const bool drop = (exif && (edit == InsertPreparedApp1 || edit == DropApp1 || edit == ImportApp1)) ||
                        (edit == Normalise && (keptExif != std::string::npos ? p != keptExif : app1Seen));
      if (!drop) {
        if (edit == ExportApp1 && exif && !app1Exported && exported) {
          exported->assign(segment, segment + segmentSize);
          app1Exported = true;
        }
        ok = (exif || !insertsApp1 || insertionStep()) && Emit(out, segment, segmentSize);
        app1Seen = true;
      }
    } else if (m == 0xE2 || m == 0xED || m == 0xEE) {
      if (edit != Normalise) ok = Emit(out, segment, segmentSize);
    } else if (edit == Normalise && (m == 0xDB || m == 0xC4) && segmentSize <= kJpegSegmentBufferSize) {
      // Merge the run of tables into one segment, as long as it stays a
      // valid segment within the scratch buffer.
      uint8_t* merged = jpegSegmentBuffer();
      std::memcpy(merged, segment, segmentSize);
      size_t total = segmentSize;
      size_t q = p + segmentSize;
      while (q + 4 <= size && data[q] == 0xFF && data[q + 1] == m) {
        size_t nextLength = ReadBe16(data + q + 2);
        if (nextLength < 2 || q + 2 + nextLength > size) break;
        size_t tableBytes = nextLength - 2;
        if (total + tableBytes > kJpegSegmentBufferSize) break;
        std::memcpy(merged + total, data + q + 4, tableBytes);
        total += tableBytes;
        q += nextLength + 2;
      }
      merged[2] = uint8_t((total - 2) >> 8);
      merged[3] = uint8_t(total - 2);
      preparedSegmentLength() = int32_t(total);
      ok = Emit(out, merged, total);
      inserted = true;
      segmentSize = q - p;
    } else {
      ok = insertionStep() && Emit(out, segment, segmentSize);
      inserted = true;
    }
    if (!ok) return SegmentsWriteFailed;
    p += segmentSize;
  }
  return SegmentsRewritten;
}

namespace {

// A JPEG file read whole for a rewrite, with the times it is to keep.
struct LoadedJpeg {
  std::vector<uint8_t> data;  // the file and 8 spare bytes
  size_t size = 0;
  struct timespec times[2] {};
};

// Reads the file for a rewrite; SegmentsRewritten, or why it cannot be.
int LoadForRewrite(const std::string& path, LoadedJpeg& file, StatusSink& messages) {
  // The file is read here and replaced whole later; one the user may not
  // write is left alone, as an open for writing would refuse it.
  auto openChecked = [&] {
    if (::access(path.c_str(), W_OK) != 0) return -1;
    return platform::OpenDescriptorForReading(path);
  };
  int fd = openChecked();
  if (fd < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    fd = openChecked();
  }
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) != 0) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    messages.Add(Warning(2645, path));
    return SegmentsCannotOpen;
  }
  file.times[0] = st.st_atim;
  file.times[1] = st.st_mtim;
  file.size = size_t(st.st_size);
  uint8_t soi[2];
  if (file.size < 2 || !ReadAll(fd, soi, 2)) {
    close(fd);
    return SegmentsTooShort;
  }
  if (soi[0] != 0xFF || soi[1] != 0xD8) {
    close(fd);
    return SegmentsNotJpeg;
  }
  try {
    file.data.resize(file.size + 8);
  } catch (const std::bad_alloc&) {
    close(fd);
    return SegmentsNoMemory;
  }
  file.data[0] = soi[0];
  file.data[1] = soi[1];
  const bool readOk = ReadAll(fd, file.data.data() + 2, file.size - 2);
  close(fd);
  return readOk ? SegmentsRewritten : SegmentsReadFailed;
}

// The segment an edit inserts: the side file's Exif block for ImportApp1,
// the prepared segment for the others that insert.
int SegmentToInsert(int edit, const std::string& auxiliaryPath, std::vector<uint8_t>& imported, const uint8_t*& insert,
                    size_t& insertLength) {
  insert = nullptr;
  insertLength = 0;
  if (edit == ImportApp1) {
    std::FILE* aux = platform::OpenForReading(auxiliaryPath);
    if (!aux) return SegmentsCannotOpenOutput;
    imported.resize(2 + 65535);  // a marker and the longest segment it can head
    imported.resize(std::fread(imported.data(), 1, imported.size(), aux));
    std::fclose(aux);
    // Only an Exif block goes in: any other side file would break the JPEG
    // or give it a second XMP packet. Bytes after the segment are left out;
    // a file that holds no whole segment counts as no usable side file.
    const size_t segment = imported.size() >= 4 ? 2 + size_t(imported[2] << 8 | imported[3]) : 0;
    if (segment > imported.size() || !IsExifApp1(imported.data(), segment)) return SegmentsCannotOpenOutput;
    imported.resize(segment);
    insert = imported.data();
    insertLength = imported.size();
  } else if (edit == InsertPreparedApp1 || edit == InsertMpoIndexApp2 || edit == InsertMpoAttributeApp2) {
    insert = jpegSegmentBuffer();
    insertLength = size_t(std::clamp<int32_t>(preparedSegmentLength(), 0, int32_t(kJpegSegmentBufferSize)));
  }
  return SegmentsRewritten;
}

// Walks the loaded file into `writer` (opened) and commits it.
int WriteRewritten(const LoadedJpeg& file, int edit, const uint8_t* insert, size_t insertLength,
                   platform::SafeFileWriter& writer, StatusSink& messages, platform::FileStatus* why) {
  FileSink sink(writer);
  const int result = WalkJpegSegments(file.data.data(), file.size, edit, insert, insertLength, sink, nullptr);
  if (result == SegmentsBadSegment) messages.Add(kBadSegment);
  if (result == SegmentsWriteFailed) Tell(why, writer);
  if (result != SegmentsRewritten) return result;
  if (writer.Commit()) return SegmentsRewritten;
  Tell(why, writer);
  return SegmentsWriteFailed;
}

// The export changes nothing in the picture: only the side file is written,
// and only under a new name (a side file is the user's to keep).
int ExportToSideFile(const LoadedJpeg& file, const std::string& auxiliaryPath, StatusSink& messages) {
  DiscardSink sink;
  std::vector<uint8_t> exported;
  const int result = WalkJpegSegments(file.data.data(), file.size, ExportApp1, nullptr, 0, sink, &exported);
  if (result == SegmentsBadSegment) messages.Add(kBadSegment);
  if (result != SegmentsRewritten || exported.empty()) return result;
  platform::SafeFileWriter out(auxiliaryPath, platform::Existing::Refuse);
  if (!out.Open()) {
    messages.Add(Warning(2646, auxiliaryPath));
    return SegmentsCannotCreate;
  }
  return out.Write(exported.data(), exported.size()) && out.Commit() ? SegmentsRewritten : SegmentsWriteFailed;
}

}  // namespace

int RewriteJpegSegments(const std::string& path, const std::string& auxiliaryPath, int edit, StatusSink& messages,
                        platform::FileStatus* why) {
  LoadedJpeg file;
  if (const int loaded = LoadForRewrite(path, file, messages); loaded != SegmentsRewritten) return loaded;
  if (edit == ExportApp1) return ExportToSideFile(file, auxiliaryPath, messages);
  platform::SafeFileWriter writer(path, platform::Existing::Agreed);
  if (!writer.Open()) {
    // The reason goes in the box: the caller has nothing more to say.
    messages.Add(Warning(2646, path, writer.Status().Text()));
    return SegmentsCannotCreate;
  }
  std::vector<uint8_t> imported;
  const uint8_t* insert = nullptr;
  size_t insertLength = 0;
  if (const int found = SegmentToInsert(edit, auxiliaryPath, imported, insert, insertLength);
      found != SegmentsRewritten)
    return found;
  if (const int written = WriteRewritten(file, edit, insert, insertLength, writer, messages, why);
      written != SegmentsRewritten)
    return written;
  // Only the access and modification times can be set back here; the
  // creation time is the file system's own.
  if (utimensat(AT_FDCWD, path.c_str(), file.times, 0) != 0) return SegmentsTimesNotRestored;
  return SegmentsRewritten;
}

int RewriteJpegSegmentsInto(platform::PendingFileSet& set, const std::string& path, const std::string& auxiliaryPath,
                            int edit, StatusSink& messages, platform::FileStatus* why) {
  if (edit == ExportApp1) return SegmentsCannotOpen;
  LoadedJpeg file;
  if (const int loaded = LoadForRewrite(path, file, messages); loaded != SegmentsRewritten) return loaded;
  std::vector<uint8_t> imported;
  const uint8_t* insert = nullptr;
  size_t insertLength = 0;
  if (const int found = SegmentToInsert(edit, auxiliaryPath, imported, insert, insertLength);
      found != SegmentsRewritten)
    return found;
  // Changing this file is the user's command.
  const std::string pending = set.Add(path, platform::Existing::Agreed);
  platform::SafeFileWriter writer(pending, platform::Existing::IfWrittenHere);
  if (pending.empty() || !writer.Open()) {
    messages.Add(Warning(2646, path, (pending.empty() ? set.Status() : writer.Status()).Text()));
    return SegmentsCannotCreate;
  }
  if (const int written = WriteRewritten(file, edit, insert, insertLength, writer, messages, why);
      written != SegmentsRewritten) {
    if (why && why->path == pending) why->path = path;  // the user knows the picture, not the set's name
    return written;
  }
  // The rename that lands the set keeps these times.
  if (utimensat(AT_FDCWD, pending.c_str(), file.times, 0) != 0) return SegmentsTimesNotRestored;
  return SegmentsRewritten;
}

int RewriteJpegSegmentsInMemory(std::vector<uint8_t>& bytes, int edit, StatusSink& messages) {
  if (edit == ExportApp1 || edit == ImportApp1) return SegmentsCannotOpen;
  if (bytes.size() < 2) return SegmentsTooShort;
  if (bytes[0] != 0xFF || bytes[1] != 0xD8) return SegmentsNotJpeg;
  const size_t size = bytes.size();
  std::vector<uint8_t> rewritten;
  try {
    bytes.resize(size + 8);  // the walk may look a few bytes past the end, as over the file's copy
    rewritten.reserve(size + kJpegSegmentBufferSize);
  } catch (const std::bad_alloc&) {
    bytes.resize(size);
    return SegmentsNoMemory;
  }
  const uint8_t* insert = nullptr;
  size_t insertLength = 0;
  if (edit == InsertPreparedApp1 || edit == InsertMpoIndexApp2 || edit == InsertMpoAttributeApp2) {
    insert = jpegSegmentBuffer();
    insertLength = size_t(std::clamp<int32_t>(preparedSegmentLength(), 0, int32_t(kJpegSegmentBufferSize)));
  }
  VectorSink sink(rewritten);
  const int result = WalkJpegSegments(bytes.data(), size, edit, insert, insertLength, sink, nullptr);
  if (result == SegmentsBadSegment) messages.Add(kBadSegment);
  if (result != SegmentsRewritten) {
    bytes.resize(size);
    return result;
  }
  bytes.swap(rewritten);
  return SegmentsRewritten;
}

}  // namespace lentiva
