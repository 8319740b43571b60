// The JPEG segment rewriter: reads the whole file, walks its segments up to
// the first SOS applying one edit, and writes the result through a safe file
// writer so that a failure anywhere leaves the original as it was.
#include "formats/jpeg_segments.h"
#include "formats/jpeg_segments_memory.h"

#include "formats/jpeg_header.h"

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

void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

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

size_t ExifBlocksLength(const uint8_t* bytes, size_t size) {
  size_t p = 0;
  while (p + 4 <= size) {
    const size_t segment = 2 + (size_t(bytes[p + 2]) << 8 | bytes[p + 3]);
    if (p + segment > size || !IsExifApp1(bytes + p, segment)) break;
    p += segment;
  }
  return p;
}

bool IsExifApp1(const uint8_t* segment, size_t size) {
  static const uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
  return size >= 10 && segment[0] == 0xFF && segment[1] == 0xE1 && std::memcmp(segment + 4, kExifHeader, 6) == 0;
}


uint8_t* jpegSegmentBuffer() { return State().buffer.data(); }
uint8_t* GrowJpegSegmentBuffer(size_t size) {
  std::vector<uint8_t>& buffer = State().buffer;
  if (size <= buffer.size()) return buffer.data();
  if (size > kMaxJpegHeaderBytes) return nullptr;
  try {
    buffer.resize(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return buffer.data();
}
int32_t& preparedSegmentLength() { return State().preparedLength; }
int32_t& mpoFirstImageLength() { return State().firstImageLength; }
int32_t& mpoSecondImageLength() { return State().secondImageLength; }

int WalkJpegSegments(const uint8_t* data, size_t size, int edit, const uint8_t* insert, size_t insertLength,
                     SegmentSink& out, std::vector<uint8_t>* exported) {
  // The whole header is read first: the edit is made on that reading and the
  // header written once, with the MP index of a multi-picture file kept true.
  JpegHeader header;
  const int read = ReadJpegHeader(data, size, size, header);
  if (read == JpegHeaderNotJpeg || read == JpegHeaderBadSegment) return SegmentsBadSegment;
  const bool insertsApp1 = edit == InsertPreparedApp1 || edit == ImportApp1;
  const bool insertsApp2 = edit == InsertMpoIndexApp2 || edit == InsertMpoAttributeApp2;
  // A normalised eye keeps one APP1: its first Exif block wherever it stands
  // (an XMP packet may come first), else its first APP1.
  const JpegBlock* exif = header.First(JpegBlockRole::Exif);
  const JpegBlock* keptApp1 = nullptr;
  if (edit == Normalise) {
    for (const JpegBlock& b : header.blocks)
      if (b.marker == 0xE1 && !keptApp1) keptApp1 = &b;
    if (exif) keptApp1 = exif;
  }

  std::vector<JpegHeaderPiece> pieces;
  std::vector<std::vector<uint8_t>> made;  // merged table runs
  made.reserve(header.blocks.size());
  auto keep = [&](const JpegBlock& b) { pieces.push_back({data + b.offset, b.size, b.offset}); };
  // A new Exif block stands first, right after the SOI, before a JFIF header
  // and before the MP index of a multi-picture file, as readers look for it.
  if (insertsApp1 && insertLength > 0) pieces.push_back({insert, insertLength, SIZE_MAX});
  size_t mpSegmentPiece = SIZE_MAX;
  bool inserted = false, app1Seen = false;
  auto mpStep = [&] {
    if (!insertsApp2 || inserted || !app1Seen) return;
    inserted = true;
    mpSegmentPiece = pieces.size();
    pieces.push_back({insert, insertLength, SIZE_MAX});
  };
  for (size_t i = 0; i < header.blocks.size(); ++i) {
    const JpegBlock& b = header.blocks[i];
    const uint8_t m = b.marker;
    if (b.role == JpegBlockRole::Standalone) {
      keep(b);
      continue;
    }
    if (m == 0xE1) {
      const bool isExif = b.role == JpegBlockRole::Exif;
      if (isExif && exported && edit == ExportApp1)
        exported->insert(exported->end(), data + b.offset, data + b.offset + b.size);
      if ((isExif && (insertsApp1 || edit == DropApp1)) || (edit == Normalise && &b != keptApp1)) continue;
      keep(b);
      app1Seen = true;
      continue;
    }
    if (m == 0xE2 || m == 0xED || m == 0xEE) {
      // Normalising an eye drops its old MP segments and the rest, but keeps
      // what its colours are decoded with: the ICC profile and Adobe's marker.
      if (edit == Normalise && b.role != JpegBlockRole::Icc && b.role != JpegBlockRole::Adobe) continue;
      keep(b);
      continue;
    }
    if (m == 0xE0 && (edit == DropApp0 || edit == Normalise)) continue;
    if (b.role != JpegBlockRole::Image) {  // COM, APP0, APP3 to APP12, APP15
      mpStep();
      keep(b);
      continue;
    }
    mpStep();
    inserted = inserted || insertsApp2;  // nothing goes in after the first table
    if (edit == Normalise && (m == 0xDB || m == 0xC4)) {
      // A run of tables of one kind becomes one segment, as long as it stays
      // a valid segment.
      std::vector<uint8_t> merged(data + b.offset, data + b.offset + b.size);
      size_t j = i + 1;
      while (j < header.blocks.size() && header.blocks[j].marker == m &&
             merged.size() + header.blocks[j].size - 4 <= 65537) {
        const JpegBlock& next = header.blocks[j];
        merged.insert(merged.end(), data + next.offset + 4, data + next.offset + next.size);
        ++j;
      }
      if (j == i + 1) {
        keep(b);
        continue;
      }
      merged[2] = uint8_t((merged.size() - 2) >> 8);
      merged[3] = uint8_t(merged.size() - 2);
      preparedSegmentLength() = int32_t(merged.size());
      made.push_back(std::move(merged));
      pieces.push_back({made.back().data(), made.back().size(), SIZE_MAX});
      i = j - 1;
      continue;
    }
    keep(b);
  }
  mpStep();  // a header of APP segments alone still gets its MP segment

  std::vector<uint8_t> written;
  std::vector<size_t> positions;
  if (WriteJpegHeader(header, pieces, written, &positions) != JpegHeaderWritten) return SegmentsIndexUnreadable;
  if (mpSegmentPiece != SIZE_MAX && edit == InsertMpoIndexApp2 && insertLength >= 86) {
    // The MP index carries both image sizes and the second image's offset,
    // counted from the MP header's byte-order mark 8 bytes into the segment.
    uint8_t* index = written.data() + positions[mpSegmentPiece];
    const int64_t secondOffset = int64_t(mpoFirstImageLength()) - int64_t(positions[mpSegmentPiece] + 8);
    PutLe32(index + 62, uint32_t(mpoFirstImageLength()));
    PutLe32(index + 78, uint32_t(mpoSecondImageLength()));
    PutLe32(index + 82, uint32_t(secondOffset));
  }
  // Everything from the first SOS (or an early EOI) on, including data after
  // the EOI such as a further image, is carried over unchanged.
  if (!Emit(out, written.data(), written.size())) return SegmentsWriteFailed;
  return Emit(out, data + header.end, size - header.end) ? SegmentsRewritten : SegmentsWriteFailed;
}

namespace {

// A JPEG file read whole for a rewrite, with the times it is to keep.
struct LoadedJpeg {
  std::vector<uint8_t> data;  // the file and 8 spare bytes
  size_t size = 0;
  struct timespec times[2] {};
};

// Reads the file for a rewrite; SegmentsRewritten, or why it cannot be.
int LoadForRewrite(const std::string& path, LoadedJpeg& file, StatusSink& messages, platform::FileStatus* why,
                   bool inPlace = true) {
  // A change in place is made to the file named, never through a link: the
  // rewrite would replace the link with a file of its own.
  struct stat named {};
  if (inPlace && !path.empty() && lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
    const platform::FileStatus link = platform::FileStatus::Refused(platform::Refusal::Link, path);
    if (why)
      *why = link;
    else
      messages.Add(Warning(0, link.Text(), path));
    return SegmentsLink;
  }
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
    // A side file holds the Exif blocks a picture had, one after the other.
    imported.resize(kMaxExifSideFileBytes + 1);
    imported.resize(std::fread(imported.data(), 1, imported.size(), aux));
    std::fclose(aux);
    // Only Exif blocks go in: any other side file would break the JPEG or
    // give it a second XMP packet. Bytes after the last whole Exif block are
    // left out; a file that holds none counts as no usable side file.
    const size_t blocks = ExifBlocksLength(imported.data(), imported.size());
    if (blocks == 0 || imported.size() > kMaxExifSideFileBytes) return SegmentsCannotOpenOutput;
    imported.resize(blocks);
    insert = imported.data();
    insertLength = imported.size();
  } else if (edit == InsertPreparedApp1 || edit == InsertMpoIndexApp2 || edit == InsertMpoAttributeApp2) {
    insert = jpegSegmentBuffer();
    insertLength = size_t(std::clamp<int32_t>(preparedSegmentLength(), 0, int32_t(kJpegSegmentBufferSize)));
  }
  return SegmentsRewritten;
}

// Walks the loaded file into `writer` (opened) and commits it.
int WriteRewritten(const std::string& path, const LoadedJpeg& file, int edit, const uint8_t* insert,
                   size_t insertLength, platform::SafeFileWriter& writer, StatusSink& messages,
                   platform::FileStatus* why) {
  FileSink sink(writer);
  const int result = WalkJpegSegments(file.data.data(), file.size, edit, insert, insertLength, sink, nullptr);
  if (result == SegmentsBadSegment) messages.Add(kBadSegment);
  if (result == SegmentsIndexUnreadable) messages.Add(Warning(0, MpIndexUnreadableText(path), path));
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
  // The export reads the picture (through a link too) and changes nothing in it.
  if (const int loaded = LoadForRewrite(path, file, messages, why, edit != ExportApp1); loaded != SegmentsRewritten)
    return loaded;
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
  if (const int written = WriteRewritten(path, file, edit, insert, insertLength, writer, messages, why);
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
  if (const int loaded = LoadForRewrite(path, file, messages, why); loaded != SegmentsRewritten) return loaded;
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
  if (const int written = WriteRewritten(path, file, edit, insert, insertLength, writer, messages, why);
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
  if (result == SegmentsIndexUnreadable) messages.Add(Warning(0, MpIndexUnreadableText(""), ""));
  if (result != SegmentsRewritten) {
    bytes.resize(size);
    return result;
  }
  bytes.swap(rewritten);
  return SegmentsRewritten;
}

}  // namespace lentiva
