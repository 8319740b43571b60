// MPO reading, splitting and writing.
#include "formats/mpo_file.h"

#include "platform/win_layout.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>
#include <new>
#include <system_error>
#include <vector>

#include "core/block_recycling.h"
#include "core/crop_resize.h"
#include "core/orientation.h"
#include "core/progress.h"
#include "core/save_failure.h"
#include "formats/exif_reader.h"
#include "formats/exif_templates.h"
#include "formats/exif_thumbnail.h"
#include "formats/file_bytes.h"
#include "formats/jpeg_header.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_segment_list.h"
#include "formats/jpeg_segments.h"
#include "formats/jpeg_segments_memory.h"
#include "formats/jpeg_writer.h"
#include "formats/side_by_side.h"
#include "formats/temp_files.h"
#include "platform/message_box.h"
#include "platform/safe_file.h"
#include "platform/same_target.h"
#include "resources/binary_templates.h"

namespace lentiva {
namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

bool IsMpHeader(const std::string& data, size_t i) {
  if (i + 6 > data.size() || std::memcmp(&data[i], "MPF\0", 4) != 0) return false;
  auto order = [](char c) { return c == 'M' || c == 'I'; };
  return order(data[i + 4]) && order(data[i + 5]);
}

// The signed rational an entry of the FUJIFILM maker note points at; 0 for a
// zero denominator or an offset outside the file.
double FujiRational(const std::string& data, size_t note, size_t entry) {
  if (entry + 12 > data.size()) return 0;
  const uint64_t at = uint64_t(note) + ReadLe32(Bytes(data) + entry + 8);
  if (at + 8 > data.size()) return 0;
  const int32_t num = int32_t(ReadLe32(Bytes(data) + at)), den = int32_t(ReadLe32(Bytes(data) + at + 4));
  return den == 0 ? 0.0 : double(num) / double(den);
}

int TruncateOffset(double value, int limit) {
  if (!std::isfinite(value)) return 0;
  return int(std::clamp(std::trunc(value), -double(limit), double(limit)));
}

// Where the second image really starts: the SOI whose marker segments lead
// straight to its MP segment (the APP2 marker at `mpSegment`), searched
// backwards over at most one APP1's reach. npos when no such start exists.
size_t SecondImageHead(const std::string& data, size_t mpSegment) {
  if (mpSegment < 2 || mpSegment > data.size()) return std::string::npos;
  const size_t lowest = mpSegment - std::min<size_t>(mpSegment, 4 * 65536);
  for (size_t p = mpSegment - 2;; --p) {
    if (uint8_t(data[p]) == 0xFF && uint8_t(data[p + 1]) == 0xD8) {
      size_t at = p + 2;
      while (at + 4 <= mpSegment && uint8_t(data[at]) == 0xFF && uint8_t(data[at + 1]) >= 0xE0)
        at += 2 + ((size_t(uint8_t(data[at + 2])) << 8) | uint8_t(data[at + 3]));
      if (at == mpSegment) return p;
    }
    if (p == lowest) return std::string::npos;
  }
}

// The Exif orientation of the image whose head starts at `head`; 1 when it has none.
int OrientationAt(const std::string& data, size_t head) {
  // The image's whole header, however long its segments before the frame.
  JpegHeader header;
  ReadJpegHeader(Bytes(data) + head, data.size() - head, data.size() - head, header);
  const size_t window = std::min(header.scanFound ? header.end + 2 : std::min<size_t>(data.size() - head, 65535),
                                 std::min(data.size() - head, kMaxJpegHeaderBytes));
  uint8_t* buffer = GrowJpegSegmentBuffer(window);
  if (!buffer) return 1;
  std::memcpy(buffer, data.data() + head, window);
  jpegSegmentBufferFill() = int32_t(window);
  exifOrientation() = 100;
  int width = 0, height = 0;
  uint32_t tiff = 0;
  if (ScanJpegMarkers(&width, &height, &tiff) == 1 && tiff != 0) ReadExifIfds(tiff, ExifAccessMode::Read);
  const int orientation = exifOrientation();
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

// The parallax of the FUJIFILM maker note at `note`, in pixels of the
// width x height second eye; `stored` is left alone when the note has none.
void ReadFujiParallax(const std::string& data, size_t note, int width, int height, StoredParallax& stored) {
  const size_t end = std::min(data.size(), note + 400);
  for (size_t e = note; e + 14 <= end; ++e) {
    const uint8_t* p = Bytes(data) + e;
    if (p[0] == 0x11 && p[1] == 0xB2 && p[12] == 0x12 && p[13] == 0xB2) {
      stored = {true, TruncateOffset(width * FujiRational(data, note, e) * -0.01, 65535),
                TruncateOffset(height * FujiRational(data, note, e + 12) * 0.01, 65535)};
      return;
    }
  }
}

// CreateDib's 24-bit image, its rows left for the decoder to fill: only the
// row padding and the spare bytes after the rows are zeroed.
DibPtr SideBySideFrame(int width, int height) {
  const int32_t rowBytes = GetDibRowBytes(width, 24);
  const size_t rows = size_t(height) * size_t(rowBytes);
  DibPtr dib = PackedDib::Allocate(sizeof(BitmapInfoHeader) + rows + kDibSpareBytes, false);
  if (!dib) return nullptr;
  BitmapInfoHeader* h = dib->Header();
  std::memset(h, 0, sizeof(BitmapInfoHeader));
  h->biSize = sizeof(BitmapInfoHeader);
  h->biWidth = width;
  h->biHeight = height;
  h->biPlanes = 1;
  h->biBitCount = 24;
  h->biSizeImage = uint32_t(rows);
  uint8_t* bits = GetDibBits(dib.get());
  if (const size_t padding = size_t(rowBytes) - 3 * size_t(width))
    for (int y = 0; y < height; ++y) std::memset(bits + size_t(y) * rowBytes + 3 * size_t(width), 0, padding);
  std::memset(bits + rows, 0, dib->BlockSize() - sizeof(BitmapInfoHeader) - rows);
  return dib;
}

}  // namespace

int NintendoParallaxToOffset(float parallax) {
  if (!std::isfinite(parallax)) return 0;
  return TruncateOffset(double(parallax) * -2.0, 150);
}

DibPtr OpenMpoAsSideBySide(StatusSink& sink, const std::string& path, StoredParallax* parallax,
                           ProgressStop& progress) {
  std::string data;
  if (!ReadSignedFile(path, "\xFF\xD8\xFF", kMaxWholeFileBytes, data)) return nullptr;
  int mpHeaders = 0, fujiNotes = 0;
  size_t second = 0, fujiNote = 0;
  bool nintendo = false;
  for (size_t i = 0; i + 6 <= data.size(); ++i) {
    if (IsMpHeader(data, i)) {
      if (++mpHeaders == 2) {
        if (i < 6) return nullptr;
        second = i - 6;
        break;
      }
    } else if (std::memcmp(&data[i], "FILM\x0C\0", 6) == 0) {
      if (++fujiNotes == 2 && i >= 4) fujiNote = i - 4;
    } else if (std::memcmp(&data[i], "do 3DS", 6) == 0) {
      nintendo = true;
    }
  }
  if (mpHeaders < 2) return nullptr;

  StoredParallax stored;
  if (nintendo && data.size() >= 520) {
    float value;
    std::memcpy(&value, &data[516], 4);  // little-endian float in the first image's maker note
    stored = {true, NintendoParallaxToOffset(value), 0};
  }
  // Each image is turned upright by its own orientation; the second's Exif
  // stands before its MP segment.
  const int leftOrientation = OrientationAt(data, 0);
  const size_t head = SecondImageHead(data, second + 2);
  const int rightOrientation = head != std::string::npos ? OrientationAt(data, head) : 1;

  // The second image is decoded from its MP segment on, behind a new SOI
  // written over the file's bytes for the time of the decode; both images
  // decode at the same time from the one copy of the file.
  const char kept[2] = {data[second], data[second + 1]};
  data[second] = char(0xFF);
  data[second + 1] = char(0xD8);
  const uint8_t* firstBytes = Bytes(data);
  const uint8_t* secondBytes = Bytes(data) + second;
  const size_t firstSize = data.size(), secondSize = data.size() - second;
  auto restore = [&] {
    data[second] = kept[0];
    data[second + 1] = kept[1];
  };
  // Upright eyes of one size decode straight into their halves of the pair.
  int w = 0, h = 0, w2 = 0, h2 = 0;
  if (leftOrientation < 2 && rightOrientation < 2 && JpegMemorySize(firstBytes, firstSize, w, h) &&
      JpegMemorySize(secondBytes, secondSize, w2, h2) && w == w2 && h == h2 && w > 0 && h > 0 &&
      2 * int64_t(w) <= kMaxDibSide) {
    DibPtr joined = SideBySideFrame(2 * w, h);
    if (!joined) return nullptr;
    auto leftDecode = std::async(std::launch::async, [&] {
      return DecodeJpegMemoryInto(firstBytes, firstSize, joined.get(), 0, w, h, NoProgress());
    });
    const bool rightDecoded = DecodeJpegMemoryInto(secondBytes, secondSize, joined.get(), w, w, h, progress);
    const bool leftDecoded = leftDecode.get();
    restore();
    if (!leftDecoded || !rightDecoded) return nullptr;
    if (fujiNote) ReadFujiParallax(data, fujiNote, w, h, stored);
    if (parallax) *parallax = stored;
    return joined;
  }
  auto leftDecode = std::async(std::launch::async, [&, store = CurrentBlockStore()] {
    ScopedBlockRecycling shared(store);
    return LoadJpegMemoryAsDib(firstBytes, firstSize, nullptr, nullptr, 0, NoProgress());
  });
  DibPtr right = LoadJpegMemoryAsDib(secondBytes, secondSize, nullptr, nullptr, 0, progress);
  DibPtr left = leftDecode.get();
  restore();
  if (!left || !right) return nullptr;
  if (leftOrientation >= 2)
    if (DibPtr upright = ApplyExifOrientation(left.get(), leftOrientation)) left = std::move(upright);
  if (rightOrientation >= 2)
    if (DibPtr upright = ApplyExifOrientation(right.get(), rightOrientation)) right = std::move(upright);

  if (fujiNote) ReadFujiParallax(data, fujiNote, GetDibWidth(right.get()), GetDibHeight(right.get()), stored);
  DibPtr joined = JoinEyesPaddedToCommonSize(sink, std::move(left), std::move(right));
  if (joined && parallax) *parallax = stored;
  return joined;
}

namespace {

// The bytes as the whole new file at `path` (a set's temporary file, or a
// target under its `existing` rule).
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                platform::Existing existing = platform::Existing::IfWrittenHere, platform::FileStatus* status = nullptr) {
  if (path.empty()) return false;
  platform::SafeFileWriter out(path, existing);
  const bool ok = out.Open() && out.Write(bytes.data(), bytes.size()) && out.Commit();
  if (status) *status = out.Status();
  return ok;
}

// The part of a file after its last picture that is no picture.
std::string UnreadBytesText(size_t start, size_t size) {
  return "octets " + std::to_string(start) + " à " + std::to_string(size) + " (pas une image)";
}

// The image's path cut at its last "." or "/" followed by "sNN.jpg".
std::string ExtraImagePath(const std::string& secondPath, int counter) {
  const size_t cut = secondPath.find_last_of("./");
  std::string base = cut == std::string::npos ? secondPath : secondPath.substr(0, cut + (secondPath[cut] == '/'));
  char tail[16];
  std::snprintf(tail, sizeof tail, "s%02d.jpg", counter);
  return base + tail;
}

}  // namespace

int SplitMpoFile(const std::string& mpoPath, const std::string& firstPath, const std::string& secondPath,
                 const ConfirmReplace& confirmFurther, MpoSplitReport* report) {
  MpoSplitReport own;
  MpoSplitReport& r = report ? *report : own;
  r = MpoSplitReport{};
  std::string data;
  if (!ReadWholeFile(mpoPath, data)) return 0;
  JpegSegmentList first = ParseJpegSegmentList(0, Bytes(data), data.size());
  if (first.endOffset == 0) return 0;
  JpegSegmentList next = ParseJpegSegmentList(first.endOffset, Bytes(data), data.size());
  if (next.endOffset == 0) return 0;
  {
    // The two eyes replace their files together, so that a failure leaves
    // the old files as they were; the set refuses them one name (however
    // spelled), which would keep only the second picture. What stands at
    // their names is replaced when this run wrote it or the caller's
    // question had the user agree to it.
    platform::PendingFileSet eyes;
    const std::string firstTemp = eyes.Add(firstPath, platform::Existing::IfWrittenHere);
    const std::string secondTemp = firstTemp.empty() ? std::string() : eyes.Add(secondPath, platform::Existing::IfWrittenHere);
    if (secondTemp.empty()) {
      r.failed.push_back(eyes.Status().Text());
      return 0;
    }
    if (!WriteBytes(firstTemp, SerializeJpegSegmentList(first)) || !WriteBytes(secondTemp, SerializeJpegSegmentList(next)) ||
        !eyes.Commit()) {
      if (!eyes.Status().ok()) r.failed.push_back(eyes.Status().Text());
      return 0;
    }
  }
  r.written = {firstPath, secondPath};
  // Further pictures each on their own: one that is not there, not wanted or
  // not written takes nothing from the eyes.
  for (int counter = 1; data.size() > next.endOffset + 1000; ++counter) {
    const size_t start = next.endOffset;
    next = ParseJpegSegmentList(start, Bytes(data), data.size());
    if (next.endOffset == 0 || next.endOffset - start < 1000) {
      r.failed.push_back(UnreadBytesText(start, data.size()));
      break;
    }
    const std::string target = ExtraImagePath(secondPath, counter);
    bool taken = false;
    for (const std::string& done : r.written) taken = taken || platform::SameTarget(done, target);
    if (taken) {
      r.failed.push_back(platform::FileStatus::Refused(platform::Refusal::DuplicateTarget, target).Text());
      continue;
    }
    // A file there is replaced only when the user agrees (never a folder or a FIFO).
    platform::FileStatus status;
    if (WriteBytes(target, SerializeJpegSegmentList(next), platform::Existing::Ask(confirmFurther), &status))
      r.written.push_back(target);
    else if (status.refusal == platform::Refusal::Kept)
      r.kept.push_back(target);
    else
      r.failed.push_back(status.ok() ? target : status.Text());
  }
  return r.kept.empty() && r.failed.empty() ? 1 : 0;
}

namespace {

// Makes the eye file: re-encoded upright and fitted into 3648 x 2736, or a
// copy that keeps its Exif with a new thumbnail; an eye without Exif gets the
// eye template's.
void Show(StatusSink& sink, const Status& status) {
  for (const StatusMessage& m : status.messages()) sink.Add(m);
}

// The eye templates' parameters of a write: their messages as `unowned` takes
// them, their thumbnails' progress that of the write.
ExifTemplateParams EyeTemplates(const ExifTemplateParams& templates, ProgressStop& progress, StatusSink& unowned) {
  ExifTemplateParams t = templates;
  t.progress = &progress;
  t.unowned = &unowned;
  return t;
}

// The eye that mpoRecompress 1 asks for: fitted into 3648 x 2736 and encoded
// at quality 80; its thumbnail is made from the new picture's pixels.
Status FitAndEncodeEye(DibPtr dib, MpoEye& eye, const JpegEncodeParams& params, ProgressStop& progress) {
  eye = MpoEye{};
  if (!dib || GetDibBitCount(dib.get()) != 24) return Status::Failed();
  const int64_t w = GetDibWidth(dib.get()), h = GetDibHeight(dib.get());
  if (w > 3648 || h > 2736) {
    const bool byWidth = 2736 * w > 3648 * h;
    const int nw = byWidth ? 3648 : int(std::max<int64_t>(1, w * 2736 / h));
    const int nh = byWidth ? int(std::max<int64_t>(1, h * 3648 / w)) : 2736;
    dib = ResizeDib(dib.get(), nw, nh, progress);
    if (!dib) return Status::Failed();
  }
  if (Status encoded = EncodeDibAsJpeg(eye.jpeg, dib.get(), JpegSaveKind::Colour, 80, params, progress); !encoded)
    return encoded;
  eye.reduced = ReduceDibAsJpegThumbnail(dib.get());
  eye.width = GetDibWidth(dib.get());
  eye.height = GetDibHeight(dib.get());
  return eye.reduced ? Status::Ok() : Status::Failed();
}

// The eye template's Exif, dated now, given to an eye held in memory that
// has none; its thumbnail from `reduced` (the eye's ReduceDibAsJpegThumbnail
// copy, or its decoding reduced). An eye whose Exif cannot be made goes
// without, its messages in `owned`.
void AddEyeTemplate(std::vector<uint8_t>& eye, bool left, const PackedDib* reduced, int width, int height,
                    const ExifTemplateParams& templates, const std::string& caption, StatusSink& owned,
                    StatusSink& unowned) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return;
  const std::array<int, 6> date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                   local.tm_hour,        local.tm_min,     local.tm_sec};
  CollectingSink messages;
  const std::vector<uint8_t> segment =
      EyeExifSegment(templates, left, reduced, width, height, date, caption, messages);
  Show(owned, Status::Failed(0).Append(messages.ToStatus()));
  if (segment.empty()) return;
  std::memcpy(jpegSegmentBuffer(), segment.data(), segment.size());
  preparedSegmentLength() = int32_t(segment.size());
  // The bytes are kept as they were when the block cannot go in.
  if (RewriteJpegSegmentsInMemory(eye, InsertPreparedApp1, unowned) != SegmentsRewritten)
    owned.Add({2703, {}, 0, caption, platform::MB_OK | platform::MB_ICONWARNING});
}

// Makes the eye in memory: re-encoded upright and fitted into 3648 x 2736,
// or the source's bytes (its first picture) keeping their Exif with a new
// thumbnail; an eye without Exif gets the eye template's.
Status PrepareEye(const std::string& source, std::vector<uint8_t>& eye, bool left, const MpoWriteParams& params,
                  const std::string& caption, ProgressStop& progress, StatusSink& owned, StatusSink& unowned) {
  const ExifTemplateParams templates = EyeTemplates(params.templates, progress, unowned);
  eye.clear();
  if (params.mpoRecompress == 1) {
    MpoEye made;
    if (Status encoded = FitAndEncodeEye(LoadOrientedJpegAsDib(source, nullptr, nullptr, 0, progress), made,
                                         params.jpeg, progress);
        !encoded)
      return encoded;
    eye = std::move(made.jpeg);
    AddEyeTemplate(eye, left, made.reduced.get(), made.width, made.height, templates, caption, owned, unowned);
    return Status::Ok();
  }
  if (!ReadWholeFile(source, eye)) return SaveFailed("« " + source + " » n'a pas pu être lu.");
  // An eye taken from a multi-picture file is its first image alone.
  const size_t end = ParseJpegSegmentList(0, eye.data(), eye.size()).endOffset;
  if (end > 0 && end < eye.size()) eye.resize(end);
  if (!JpegBytesHaveExif(eye)) {
    int width = 0, height = 0;
    const DibPtr reduced = LoadJpegMemoryAsDib(eye.data(), eye.size(), &width, &height, 1, progress);
    AddEyeTemplate(eye, left, reduced.get(), width, height, templates, caption, owned, unowned);
  } else {
    Show(unowned, RegenerateExifThumbnailOfJpeg(eye, params.jpeg, progress, true, unowned));
  }
  return Status::Ok();
}

bool InsertTemplate(std::vector<uint8_t>& eye, const char* name, int edit, StatusSink& unowned) {
  std::span<const uint8_t> bytes = resources::LoadBinaryResource(name);
  std::memcpy(jpegSegmentBuffer(), bytes.data(), bytes.size());
  preparedSegmentLength() = int32_t(bytes.size());
  return RewriteJpegSegmentsInMemory(eye, edit, unowned) == SegmentsRewritten;
}

}  // namespace

namespace {

// An MPO's offsets are held below 1 GB.
std::string MpoTooLargeText() { return "Le MPO ne peut dépasser 1 Go."; }

// The MPO of two eyes whose segments are final but for normalising: written
// once, through one temporary file.
Status WriteMpoBytes(const std::string& outputPath, std::vector<uint8_t>& first, std::vector<uint8_t>& second,
                     StatusSink& unowned) {
  if (RewriteJpegSegmentsInMemory(first, Normalise, unowned) != SegmentsRewritten ||
      RewriteJpegSegmentsInMemory(second, Normalise, unowned) != SegmentsRewritten)
    return Status::Failed();  // said to `unowned`
  const uint64_t leftSize = first.size(), rightSize = second.size();
  if (leftSize + rightSize > uint64_t(INT32_MAX) / 2) return SaveFailed(MpoTooLargeText());
  mpoFirstImageLength() = int32_t(MpoFirstImageLengthFor(int64_t(leftSize)));
  mpoSecondImageLength() = int32_t(rightSize + 128);
  if (!InsertTemplate(first, "MPOLBIN", InsertMpoIndexApp2, unowned) ||
      !InsertTemplate(second, "MPORBIN", InsertMpoAttributeApp2, unowned))
    return Status::Failed();
  if (first.size() > size_t(mpoFirstImageLength())) return Status::Failed();
  const std::vector<char> padding(size_t(mpoFirstImageLength()) - first.size(), 0);
  platform::SafeFileWriter out(outputPath, platform::Existing::IfWrittenHere);
  if (!out.Open() || !out.Write(first.data(), first.size()) || !out.Write(padding.data(), padding.size()) ||
      !out.Write(second.data(), second.size()) || !out.Commit())
    return SaveFailed(out.Status());
  return Status::Ok();
}

}  // namespace

Status WriteMpoFromEncodedEyes(const std::string& outputPath, std::vector<uint8_t>& left, std::vector<uint8_t>& right,
                               StatusSink& unowned) {
  return WriteMpoBytes(outputPath, left, right, unowned);
}

Status WriteMpoFile(const std::string& outputPath, const std::string& leftJpegPath, const std::string& rightJpegPath,
                    const MpoWriteParams& params, ProgressStop& progress, StatusSink& owned, StatusSink& unowned) {
  // Each eye is made in memory from its file, and the MPO written once.
  std::vector<uint8_t> first, second;
  if (Status prepared = PrepareEye(leftJpegPath, first, true, params, outputPath, progress, owned, unowned); !prepared)
    return prepared;
  if (Status prepared = PrepareEye(rightJpegPath, second, false, params, outputPath, progress, owned, unowned);
      !prepared)
    return prepared;
  return WriteMpoBytes(outputPath, first, second, unowned);
}

Status EncodeMpoEye(const PackedDib* picture, int quality, MpoEye& eye, const JpegEncodeParams& params,
                    ProgressStop& progress) {
  eye = MpoEye{};
  if (!picture || GetDibBitCount(picture) != 24) return Status::Failed();
  if (Status encoded = EncodeDibAsJpeg(eye.jpeg, picture, JpegSaveKind::Colour, quality, params, progress); !encoded)
    return encoded;
  eye.reduced = ReduceDibAsJpegThumbnail(picture);
  eye.width = GetDibWidth(picture);
  eye.height = GetDibHeight(picture);
  return eye.reduced ? Status::Ok() : Status::Failed();
}

Status RecompressMpoEye(MpoEye& eye, const JpegEncodeParams& params, ProgressStop& progress) {
  if (eye.jpeg.empty()) return Status::Failed();
  DibPtr decoded = LoadJpegMemoryAsDib(eye.jpeg.data(), eye.jpeg.size(), nullptr, nullptr, 0, progress);
  return FitAndEncodeEye(std::move(decoded), eye, params, progress);
}

Status WriteMpoFromEyes(const std::string& outputPath, MpoEye& left, MpoEye& right, const ExifTemplateParams& templates,
                        StatusSink& owned, StatusSink& unowned) {
  const ExifTemplateParams t = EyeTemplates(templates, templates.progress ? *templates.progress : NoProgress(), unowned);
  if (left.jpeg.empty() || right.jpeg.empty()) return Status::Failed();
  // Dated as an eye file written now would be.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return Status::Failed();
  const std::array<int, 6> date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                   local.tm_hour,        local.tm_min,     local.tm_sec};
  for (MpoEye* eye : {&left, &right}) {
    // An eye whose Exif cannot be made goes without, as from a file.
    const std::vector<uint8_t> segment =
        EyeExifSegment(t, eye == &left, eye->reduced.get(), eye->width, eye->height, date, outputPath, owned);
    if (segment.empty()) continue;
    std::memcpy(jpegSegmentBuffer(), segment.data(), segment.size());
    preparedSegmentLength() = int32_t(segment.size());
    if (RewriteJpegSegmentsInMemory(eye->jpeg, InsertPreparedApp1, unowned) != SegmentsRewritten)
      return Status::Failed();
  }
  return WriteMpoBytes(outputPath, left.jpeg, right.jpeg, unowned);
}

namespace {

// Where the header of an encoder's JPEG ends: the offset of its first SOS
// marker; 0 while more bytes are needed, SIZE_MAX when it is not a JPEG.
size_t HeaderEnd(const std::vector<uint8_t>& data) {
  if (data.size() < 2) return 0;
  if (data[0] != 0xFF || data[1] != 0xD8) return SIZE_MAX;
  size_t p = 2;
  while (p + 4 <= data.size()) {
    if (data[p] != 0xFF) return SIZE_MAX;
    const uint8_t m = data[p + 1];
    if (m == 0xDA) return p;
    if (m == 0xFF) {
      p += 1;
      continue;
    }
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
      p += 2;
      continue;
    }
    const size_t length = (size_t(data[p + 2]) << 8) | data[p + 3];
    if (length < 2) return SIZE_MAX;
    p += 2 + length;
  }
  return 0;
}

// One eye encoded into the open MPO: the header is held until the scan
// starts, rewritten by `rewrite` (which may change its length) and written;
// the rest goes to the file as it comes.
struct EyeStream {
  platform::SafeFileWriter* file = nullptr;  // keeps the cause of a write that failed
  std::function<bool(std::vector<uint8_t>&)> rewrite;
  std::vector<uint8_t> header;
  bool headerDone = false;
  uint64_t restBytes = 0;

  bool Write(const uint8_t* data, size_t size) {
    if (headerDone) {
      restBytes += size;
      return file->Write(data, size);
    }
    header.insert(header.end(), data, data + size);
    const size_t end = HeaderEnd(header);
    if (end == SIZE_MAX || (end == 0 && header.size() > 4 * kJpegSegmentBufferSize)) return false;
    if (end == 0) return true;
    const size_t rest = header.size() - end;
    std::vector<uint8_t> tail(header.begin() + ptrdiff_t(end), header.end());
    header.resize(end);
    if (!rewrite(header)) return false;
    headerDone = true;
    restBytes = rest;
    return file->Write(header.data(), header.size()) && file->Write(tail.data(), tail.size());
  }
};

bool InsertExif(std::vector<uint8_t>& header, const std::vector<uint8_t>& segment, StatusSink& unowned) {
  // An eye whose Exif cannot be made goes without, as from a file.
  if (segment.empty()) return true;
  std::memcpy(jpegSegmentBuffer(), segment.data(), segment.size());
  preparedSegmentLength() = int32_t(segment.size());
  return RewriteJpegSegmentsInMemory(header, InsertPreparedApp1, unowned) == SegmentsRewritten;
}

}  // namespace

Status WriteMpoFromPictures(const std::string& outputPath, int quality, const JpegEncodeParams& params,
                            const ExifTemplateParams& templates, ProgressStop& progress, StatusSink& owned,
                            StatusSink& unowned, const std::function<const PackedDib*(int eye)>& eye, bool bothHeld,
                            const MpoEyeExif& exifOf) {
  if (!eye) return Status::Failed();
  // The Exif an eye's encoder writes itself, made from the eye before its encoding.
  std::vector<uint8_t> leading[2];
  auto makeLeading = [&](int i, const PackedDib* picture) {
    if (!exifOf) return true;
    DibPtr reduced = ReduceDibAsJpegThumbnail(picture);
    if (!reduced) return false;
    leading[i] = exifOf(i, reduced.get(), GetDibWidth(picture), GetDibHeight(picture));
    return true;
  };
  const ExifTemplateParams t = EyeTemplates(templates, progress, unowned);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return Status::Failed();
  const std::array<int, 6> date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                   local.tm_hour,        local.tm_min,     local.tm_sec};
  platform::SafeFileWriter out(outputPath, platform::Existing::IfWrittenHere);
  // A write that failed says its cause; an eye's rewrite said its own to `unowned`.
  auto writeFailed = [&out] { return out.Status().ok() ? Status::Failed() : SaveFailed(out.Status()); };
  std::vector<uint8_t> leftHeader;  // normalised, before its MP index
  uint64_t sizes[2] = {0, 0};       // each eye normalised, without its MP segment
  uint64_t leftWritten = 0;
  // With both eyes held, the second is encoded beside the first and its bytes
  // kept until the file reaches them (declared before the future, which waits
  // for the encoder however this ends).
  const PackedDib* held[2] = {nullptr, nullptr};
  std::vector<uint8_t> secondBytes;
  std::future<Status> second;
  if (bothHeld) {
    for (int i = 0; i < 2; ++i) {
      held[i] = eye(i);
      if (!held[i] || GetDibBitCount(held[i]) != 24) return Status::Failed();
    }
    if (!makeLeading(1, held[1])) return SaveOutOfMemory();
    try {
      // The helper encodes with its own copy of the sampling, as it is now.
      int samplingNow = params.sampling ? *params.sampling : 0;
      second = std::async(std::launch::async, [&secondBytes, picture = held[1], quality, samplingNow,
                                               noGhostRgb = params.noGhostRgb, exif = &leading[1]]() mutable {
        const JpegEncodeParams own{&samplingNow, noGhostRgb, exif};
        try {
          return StreamDibAsJpeg(picture, JpegSaveKind::Colour, quality, [&](const uint8_t* data, size_t size) {
            secondBytes.insert(secondBytes.end(), data, data + size);
            return true;
          }, own, NoProgress());
        } catch (const std::bad_alloc&) {
          return SaveOutOfMemory();
        }
      });
    } catch (const std::system_error&) {
      // No thread: the second eye is encoded in its turn.
    }
  }
  for (int i = 0; i < 2; ++i) {
    const PackedDib* picture = bothHeld ? held[i] : eye(i);
    if (!picture || GetDibBitCount(picture) != 24) return Status::Failed();
    if (!(bothHeld && i == 1) && !makeLeading(i, picture)) return SaveOutOfMemory();
    std::vector<uint8_t> exif;
    if (!exifOf) {
      DibPtr reduced = ReduceDibAsJpegThumbnail(picture);
      if (!reduced) return SaveOutOfMemory();
      exif = EyeExifSegment(t, i == 0, reduced.get(), GetDibWidth(picture), GetDibHeight(picture), date, outputPath,
                            owned);
    }
    JpegEncodeParams withExif = params;
    withExif.leadingSegments = &leading[i];
    if (i == 0 && !out.Open()) return SaveFailed(out.Status());
    EyeStream stream;
    stream.file = &out;
    stream.rewrite = [&](std::vector<uint8_t>& header) {
      if (!InsertExif(header, exif, unowned) || RewriteJpegSegmentsInMemory(header, Normalise, unowned) != SegmentsRewritten)
        return false;
      if (i == 0) leftHeader = header;
      sizes[i] = header.size();
      // The index is completed when both lengths are known.
      mpoFirstImageLength() = mpoSecondImageLength() = 0;
      return InsertTemplate(header, i ? "MPORBIN" : "MPOLBIN", i ? InsertMpoAttributeApp2 : InsertMpoIndexApp2,
                            unowned);
    };
    if (i == 1 && second.valid()) {
      if (Status encoded = second.get(); !encoded) return encoded;
      // Handed on in the encoder's own pieces, as if it wrote them now.
      for (size_t at = 0; at < secondBytes.size(); at += 65536)
        if (!stream.Write(secondBytes.data() + at, std::min<size_t>(65536, secondBytes.size() - at)))
          return writeFailed();
      if (!stream.headerDone) return Status::Failed();
    } else {
      Status encoded = StreamDibAsJpeg(
          picture, JpegSaveKind::Colour, quality, [&](const uint8_t* data, size_t size) { return stream.Write(data, size); },
          withExif, progress);
      if (!encoded) return encoded.messages().empty() ? writeFailed() : encoded;
      if (!stream.headerDone) return Status::Failed();
    }
    sizes[i] += stream.restBytes;
    if (i == 0) {
      leftWritten = uint64_t(std::ftell(out.Stream()));
      if (sizes[0] > uint64_t(INT32_MAX) / 2) return SaveFailed(MpoTooLargeText());
      mpoFirstImageLength() = int32_t(MpoFirstImageLengthFor(int64_t(sizes[0])));
      if (leftWritten > uint64_t(mpoFirstImageLength())) return Status::Failed();
      const std::vector<char> padding(size_t(mpoFirstImageLength()) - leftWritten, 0);
      if (!out.Write(padding.data(), padding.size())) return writeFailed();
    }
  }
  if (sizes[0] + sizes[1] > uint64_t(INT32_MAX) / 2) return SaveFailed(MpoTooLargeText());
  // The first eye's header again, now with both lengths in its MP index.
  mpoFirstImageLength() = int32_t(MpoFirstImageLengthFor(int64_t(sizes[0])));
  mpoSecondImageLength() = int32_t(sizes[1] + 128);
  if (!InsertTemplate(leftHeader, "MPOLBIN", InsertMpoIndexApp2, unowned)) return Status::Failed();
  std::FILE* file = out.Stream();
  if (std::fseek(file, 0, SEEK_SET) != 0 || std::fwrite(leftHeader.data(), 1, leftHeader.size(), file) != leftHeader.size() ||
      std::fseek(file, 0, SEEK_END) != 0) {
    out.Fail();
    return SaveFailed(platform::FileStatus::SystemError(errno, outputPath));
  }
  return out.Commit() ? Status::Ok() : SaveFailed(out.Status());
}

}  // namespace lentiva
