// DAS and IOS containers.
#include "formats/das_file.h"

#include "platform/file_door.h"
#include "platform/win_layout.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/bmp_file.h"
#include "core/crop_resize.h"
#include "core/path_utils.h"
#include "core/save_failure.h"
#include "formats/file_bytes.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_writer.h"
#include "formats/side_by_side.h"
#include "formats/temp_files.h"
#include "platform/safe_file.h"
#include "platform/same_target.h"

namespace lentiva {
namespace {

constexpr size_t kNameField = 128;
constexpr uint64_t kFiletimeUnixEpoch = 116444736000000000ull;  // 1970-01-01 in 100 ns since 1601

uint32_t Le32(const std::string& s, size_t at) { return ReadLe32(reinterpret_cast<const uint8_t*>(s.data()) + at); }

uint64_t Le64(const std::string& s, size_t at) { return Le32(s, at) | uint64_t(Le32(s, at + 4)) << 32; }

void PutLe32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
}

void PutLe64(std::string& s, uint64_t v) {
  PutLe32(s, uint32_t(v));
  PutLe32(s, uint32_t(v >> 32));
}

uint64_t ToFiletime(const struct timespec& t) {
  return kFiletimeUnixEpoch + uint64_t(t.tv_sec) * 10000000ull + uint64_t(t.tv_nsec) / 100;
}

struct timespec FromFiletime(uint64_t ft) {
  struct timespec t{};
  if (ft < kFiletimeUnixEpoch) return t;
  t.tv_sec = time_t((ft - kFiletimeUnixEpoch) / 10000000ull);
  t.tv_nsec = long((ft - kFiletimeUnixEpoch) % 10000000ull * 100);
  return t;
}

bool EndsWithIos(const std::string& path) {
  if (path.size() < 3) return false;
  std::string tail = path.substr(path.size() - 3);
  for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == "ios";
}

bool IsJfifStart(const std::string& d, size_t i) {
  return i + 10 <= d.size() && uint8_t(d[i]) == 0xFF && uint8_t(d[i + 1]) == 0xD8 && uint8_t(d[i + 2]) == 0xFF &&
         uint8_t(d[i + 3]) == 0xE0 && std::memcmp(&d[i + 6], "JFIF", 4) == 0;
}

// The name field: at most 127 bytes (not cutting a UTF-8 character) and zeros.
void PutName(std::string& out, const std::string& name) {
  const std::string clipped = ClipUtf8(name, kNameField - 1);
  out.append(clipped);
  out.append(kNameField - clipped.size(), '\0');
}

// The door's status of the whole write: why the open, the write or the landing failed.
platform::FileStatus WriteFile(const std::string& path, const char* data, size_t size,
                               platform::Existing existing = platform::Existing::IfWrittenHere) {
  platform::SafeFileWriter out(path, existing);
  if (out.Open() && out.Write(data, size) && out.Commit()) return platform::FileStatus::Ok();
  return out.Status();
}

// A file that is not a container this program reads.
Status NotDasFile(const std::string& path) { return SaveFailed("« " + path + " » n'est pas un fichier DAS."); }

// An eye as the header needs it: the image to make the thumbnail from and
// the full size of the file's picture.
DibPtr LoadEyeForThumbnail(const std::string& path, int* width, int* height, ProgressStop& progress) {
  if (DibPtr bmp = LoadBmpAsDib(path, progress)) {
    *width = GetDibWidth(bmp.get());
    *height = GetDibHeight(bmp.get());
    return bmp;
  }
  return LoadOrientedJpegAsDib(path, width, height, 1, progress);
}

// Decodes a source file held in the container: BMP first, then JPEG turned upright.
DibPtr DecodeStoredImage(const std::string& bytes, size_t offset, size_t length, ProgressStop& progress) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data()) + offset;
  if (DibPtr bmp = DecodeBmp(data, length)) return bmp;
  const std::string temp = UniqueTempFilePath("TMP00.JPG");
  if (temp.empty() || !WriteFile(temp, bytes.data() + offset, length)) return nullptr;
  DibPtr dib = LoadOrientedJpegAsDib(temp, nullptr, nullptr, 0, progress);
  RemoveTempFile(temp);
  return dib;
}

// Where the four blocks of a DAS container end, found from their lengths
// without reading them; 0 when one runs past the end of the file.
uint64_t DasBlocksEnd(const std::string& path) {
  std::FILE* f = platform::OpenForReading(path);
  if (!f) return 0;
  struct stat st {};
  uint64_t pos = fstat(fileno(f), &st) == 0 ? kDasHeaderSize : 0;
  for (int block = 0; block < 4 && pos != 0; ++block) {
    uint8_t length[4];
    if (pos + 4 > uint64_t(st.st_size) || fseeko(f, off_t(pos), SEEK_SET) != 0 || std::fread(length, 1, 4, f) != 4)
      pos = 0;
    else if ((pos += 4 + ReadLe32(length)) > uint64_t(st.st_size))
      pos = 0;
  }
  std::fclose(f);
  return pos;
}

}  // namespace

DasHeader& dasHeader() {
  thread_local DasHeader header;
  return header;
}

std::array<int32_t, 2>& dasImageOffsets() {
  thread_local std::array<int32_t, 2> offsets{0, 0};
  return offsets;
}

void ResetDasState() {
  dasHeader() = DasHeader{};
  dasImageOffsets() = {0, 0};
}

bool ReadDasContents(const std::string& path, bool thumbnailOnly, DasContents& c) {
  c = DasContents{};
  std::string& d = c.bytes;
  // The header first: a file of another kind is refused after its first bytes.
  if (!ReadFileStart(path, kDasHeaderSize + (thumbnailOnly ? 65535 : 0), d)) return false;
  if (d.size() < kDasHeaderSize) return false;
  const bool das = d.compare(0, 2, "DA") == 0;
  c.ios = d.compare(0, 2, "IO") == 0;
  if (!das && !c.ios) return false;
  if (!thumbnailOnly) {
    // As far as the blocks go; an IOS file's are found by searching it whole.
    const uint64_t end = das ? DasBlocksEnd(path) : 0;
    if (das ? end == 0 || end > kMaxWholeFileBytes || !ReadFileStart(path, end, d)
            : !ReadSignedFile(path, "IO", kMaxWholeFileBytes, d))
      return false;
    if (d.size() < kDasHeaderSize) return false;  // shrunk since the first look
  }
  c.header = {int32_t(Le32(d, 18)), int32_t(Le32(d, 22)), int32_t(Le32(d, 26)),
              int32_t(Le32(d, 30)), int32_t(Le32(d, 34)), int32_t(Le32(d, 38))};
  for (int eye = 0; eye < 2; ++eye) {
    const size_t at = 42 + 152 * size_t(eye);
    const std::string field = d.substr(at, kNameField);
    c.names[eye] = field.substr(0, std::min(field.find('\0'), field.size()));
    for (int t = 0; t < 3; ++t) c.times[eye][t] = Le64(d, at + kNameField + 8 * size_t(t));
  }
  const size_t wanted = thumbnailOnly ? 1 : 4;
  if (das) {
    size_t pos = kDasHeaderSize;
    for (size_t k = 0; k < wanted; ++k) {
      if (pos + 4 > d.size()) return false;
      const size_t n = Le32(d, pos);
      if (n > d.size() - pos - 4) return false;
      c.blocks.emplace_back(pos + 4, n);
      pos += 4 + n;
    }
    if (thumbnailOnly && pos > 65000 + kDasHeaderSize) return false;
  } else {
    // JPEG starts (SOI with a JFIF APP0), each preceded by its length.
    for (size_t i = kDasHeaderSize + 4; i < d.size() && c.blocks.size() < wanted;) {
      if (!IsJfifStart(d, i)) {
        ++i;
        continue;
      }
      const size_t n = Le32(d, i - 4);
      if (n > d.size() - i) return false;
      c.blocks.emplace_back(i, n);
      i += std::max<size_t>(n, 1);
    }
    if (c.blocks.size() < wanted) return false;
  }
  dasHeader() = c.header;
  return true;
}

Status SplitDasFile(const std::string& path, const std::string& folder, int thumbnailOnly) {
  DasContents c;
  if (!ReadDasContents(path, thumbnailOnly == 1, c)) return NotDasFile(path);
  if (thumbnailOnly == 1) {
    const platform::FileStatus written =
        WriteFile(folder + "TMP00.JPG", c.bytes.data() + c.blocks[0].first, c.blocks[0].second);
    return written ? Status::Ok(3) : SaveFailed(written);
  }
  for (int eye = 0; eye < 2; ++eye) {
    const auto [offset, length] = c.blocks[2 + size_t(eye)];
    if (const platform::FileStatus written =
            WriteFile(folder + (eye ? "TMP01.JPG" : "TMP00.JPG"), c.bytes.data() + offset, length);
        !written)
      return SaveFailed(written);
    dasImageOffsets()[size_t(eye)] = int32_t(std::min<size_t>(offset, INT32_MAX));
  }
  return Status::Ok(3);
}

DibPtr OpenDasAsSideBySide(StatusSink& sink, const std::string& path, ProgressStop& progress) {
  DasContents c;
  if (!ReadDasContents(path, false, c)) return nullptr;
  for (int eye = 0; eye < 2; ++eye)
    dasImageOffsets()[size_t(eye)] = int32_t(std::min<size_t>(c.blocks[2 + size_t(eye)].first, INT32_MAX));
  DibPtr left = DecodeStoredImage(c.bytes, c.blocks[2].first, c.blocks[2].second, progress);
  DibPtr right = left ? DecodeStoredImage(c.bytes, c.blocks[3].first, c.blocks[3].second, progress) : nullptr;
  return JoinEyesPaddedToCommonSize(sink, std::move(left), std::move(right));
}

int CreateDasFile(StatusSink& sink, ResampleQuality thumbnailQuality, const std::string& outputPath,
                  const std::string& leftPath, const std::string& rightPath, int offsetX, int offsetY,
                  const JpegEncodeParams& encode, ProgressStop& progress) {
  std::array<std::string, 2> inputs = {leftPath, rightPath};
  std::array<std::string, 2> names = {std::filesystem::path(leftPath).filename().string(),
                                      std::filesystem::path(rightPath).filename().string()};
  std::array<std::string, 2> temps;
  auto finish = [&temps](int result) {
    for (const std::string& t : temps) RemoveTempFile(t);
    return result;
  };
  if (EndsWithIos(leftPath)) {
    DasContents ios;
    if (!ReadDasContents(leftPath, false, ios)) return 0;
    std::string base = std::filesystem::path(leftPath).filename().string();
    base = base.substr(0, base.size() >= 4 ? base.size() - 4 : 0);
    for (int eye = 0; eye < 2; ++eye) {
      temps[eye] = UniqueTempFilePath(eye ? "TMP01.JPG" : "TMP00.JPG");
      const auto [offset, length] = ios.blocks[2 + size_t(eye)];
      if (temps[eye].empty() || !WriteFile(temps[eye], ios.bytes.data() + offset, length)) return finish(0);
      inputs[eye] = temps[eye];
      names[eye] = base + (eye ? "_R.JPG" : "_L.JPG");
    }
  }

  std::string out("DAS   ", 6);
  std::array<int, 2> widths{}, heights{};
  std::array<std::string, 2> thumbnails, files;
  std::array<struct stat, 2> st{};
  for (int eye = 0; eye < 2; ++eye) {
    // The times as they were before this reading changes the access time.
    if (stat(inputs[eye].c_str(), &st[eye]) != 0) return finish(0);
    DibPtr image = LoadEyeForThumbnail(inputs[eye], &widths[eye], &heights[eye], progress);
    DibPtr thumb = image ? MakeThumbnailDib(sink, image.get(), 160, thumbnailQuality) : nullptr;
    if (!thumb) return finish(0);
    RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(thumb.get()), GetDibWidth(thumb.get()), GetDibHeight(thumb.get()));
    std::vector<uint8_t> jpeg;
    // A thumbnail that cannot be encoded says why (its copy failing for memory).
    const Status encoded = rgb ? EncodeRgbAsJpeg(jpeg, rgb.get(), GetDibWidth(thumb.get()), GetDibHeight(thumb.get()),
                                                 JpegSaveKind::Colour, 70, encode, progress)
                               : SaveOutOfMemory();
    if (!encoded) {
      for (const StatusMessage& m : encoded.messages()) sink.Add(m);
      return finish(0);
    }
    thumbnails[eye].assign(jpeg.begin(), jpeg.end());
    if (!ReadWholeFile(inputs[eye], files[eye])) return finish(0);
    if (files[eye].size() > UINT32_MAX) return finish(0);
  }
  for (int32_t v : {0, 0, 0, widths[0], heights[0], offsetX, offsetY, widths[1], heights[1]}) PutLe32(out, uint32_t(v));
  for (int eye = 0; eye < 2; ++eye) {
    PutName(out, names[eye]);
    // Linux keeps no settable creation time; the last write stands in for it.
    PutLe64(out, ToFiletime(st[eye].st_mtim));
    PutLe64(out, ToFiletime(st[eye].st_atim));
    PutLe64(out, ToFiletime(st[eye].st_mtim));
  }
  platform::FileStatus why;
  {
    platform::SafeFileWriter writer(outputPath, platform::Existing::IfWrittenHere);
    bool ok = writer.Open() && writer.Write(out.data(), out.size());
    for (const std::string* block : {&thumbnails[0], &thumbnails[1], &files[0], &files[1]}) {
      std::string length;
      PutLe32(length, uint32_t(block->size()));
      ok = ok && writer.Write(length.data(), 4) && writer.Write(block->data(), block->size());
    }
    if (ok && writer.Commit()) return finish(1);
    why = writer.Status();
  }
  // Why the open, a write or the landing failed, said once the writer's
  // temporary file is gone.
  sink.Add(SaveFailedMessage(why.Text()));
  return finish(0);
}

Status WriteDasAlignment(const std::string& path, int offsetX, int offsetY) {
  std::string bytes;
  if (const platform::FileStatus read = platform::ReadWholeFile(path, bytes, kMaxWholeFileBytes); !read)
    return SaveFailed(read);
  if (bytes.size() < 42 || (bytes.compare(0, 2, "DA") != 0 && bytes.compare(0, 2, "IO") != 0)) return NotDasFile(path);
  std::string offsets;
  PutLe32(offsets, uint32_t(offsetX));
  PutLe32(offsets, uint32_t(offsetY));
  bytes.replace(26, 8, offsets);
  // The command is to change this very file's header.
  if (const platform::FileStatus written = WriteFile(path, bytes.data(), bytes.size(), platform::Existing::Agreed);
      !written)
    return SaveFailed(written);
  dasHeader() = {int32_t(Le32(bytes, 18)), int32_t(Le32(bytes, 22)), offsetX,
                 offsetY,                  int32_t(Le32(bytes, 34)), int32_t(Le32(bytes, 38))};
  return Status::Ok(1);
}

std::string SafeStoredFileName(const std::string& stored) {
  std::string name = stored;
  const size_t cut = name.find_last_of("/\\");
  if (cut != std::string::npos) name = name.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return {};
  return name;
}

int ExtractDasOriginals(const std::string& path, const std::string& leftTarget, const std::string& rightTarget,
                        int mode, const ConfirmReplace& confirmReplace, DasRestoreReport* report) {
  DasRestoreReport own;
  DasRestoreReport& r = report ? *report : own;
  r = DasRestoreReport{};
  DasContents c;
  if (!ReadDasContents(path, false, c)) return 0;
  const std::array<std::string, 2> given = {leftTarget, rightTarget};
  for (int eye = 0; eye < 2; ++eye) {
    r.targets[size_t(eye)] = given[size_t(eye)];
    if (mode == 1) {
      // The stored name comes from the file: it must not lead out of the folder.
      const std::string name = SafeStoredFileName(c.names[size_t(eye)]);
      if (name.empty()) return 0;
      r.targets[size_t(eye)] = JoinPath(given[size_t(eye)], name);
    }
  }
  // Two eyes of one name in one folder would leave only the right one.
  if (platform::SameTarget(r.targets[0], r.targets[1])) {
    r.sameTarget = true;
    return 0;
  }
  // Both originals replace their files together: a failure on the second
  // leaves the first file as it was. A right eye the user keeps does not
  // undo the left one already agreed to.
  platform::PendingFileSet outputs;
  for (int eye = 0; eye < 2; ++eye) {
    const std::string& target = r.targets[size_t(eye)];
    // A name the file system cannot take (too long, a missing folder on the
    // way) fails the restore as a failed write does, before anything is asked.
    std::error_code ec;
    (void)std::filesystem::exists(target, ec);
    if (ec) return 0;
    // A file there is replaced only when the user agrees: the set asks (never
    // about a folder or a FIFO, which fail the restore).
    const std::string pending = outputs.Add(target, platform::Existing::Ask(confirmReplace));
    if (pending.empty() && outputs.Status().refusal == platform::Refusal::Kept) {
      r.refused[size_t(eye)] = true;
      break;
    }
    const auto [offset, length] = c.blocks[2 + size_t(eye)];
    if (pending.empty() || !WriteFile(pending, c.bytes.data() + offset, length)) {
      // Nothing of the set lands: the eye before this one is not written either.
      r.failure = pending.empty() ? outputs.Status().Text() : target;
      r.written = {false, false};
      return 0;
    }
    if (mode == 1) {
      // Only the last-access and last-write times can be given back here
      // (the rename keeps them); Linux has no settable creation time.
      const struct timespec times[2] = {FromFiletime(c.times[size_t(eye)][1]), FromFiletime(c.times[size_t(eye)][2])};
      utimensat(AT_FDCWD, pending.c_str(), times, 0);
    }
    r.written[size_t(eye)] = true;
  }
  if (!r.written[0]) return 0;
  if (!outputs.Commit()) {
    r.failure = outputs.Status().ok() ? r.targets[0] : outputs.Status().Text();
    r.written = {false, false};
    return 0;
  }
  return r.written[1] ? 1 : 0;
}

int SplitFilePath(const std::string& path, std::string& folder, std::string& baseName, std::string& extension) {
  const size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  baseName = dot == std::string::npos ? name : name.substr(0, dot);
  extension = dot == std::string::npos ? std::string() : name.substr(dot);
  return 1;
}

DibPtr MakeThumbnailDib(StatusSink& sink, const PackedDib* dib, int maximum, ResampleQuality quality) {
  if (!dib) return nullptr;
  const int64_t w = GetDibWidth(dib), h = GetDibHeight(dib);
  if (w == 0 || h == 0 || maximum < 1) return nullptr;
  int tw, th;
  if (w > h) {
    tw = int(std::min<int64_t>(maximum, w));
    th = int(std::max<int64_t>(1, h * tw / w));
  } else {
    th = int(std::min<int64_t>(maximum, h));
    tw = int(std::max<int64_t>(1, w * th / h));
  }
  if (w <= 1024 && h <= 1024) return CropResizeDib(sink, dib, tw, th, OverlapOrigins{}, 0, quality);
  DibPtr step = CropResizeDib(sink, dib, std::min<int>(int(w), 4 * tw), std::min<int>(int(h), 4 * th),
                              OverlapOrigins{}, 0, quality);
  if (!step) return DuplicateDib(dib);
  return CropResizeDib(sink, step.get(), tw, th, OverlapOrigins{}, 0, quality);
}

}  // namespace lentiva
