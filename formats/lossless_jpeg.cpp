// Lossless JPEG operations: the split in process on the DCT coefficients,
// turning and joining through jpegtran, whose child process keeps libjpeg's
// fatal errors out of the program. Every result is checked: a failed or
// unreadable one is deleted and the target is left as it was.
#include "formats/lossless_jpeg.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <jerror.h>

#include "formats/exif_reader.h"
#include "formats/exif_thumbnail.h"
#include "formats/file_bytes.h"
#include "formats/jpeg_error.h"
#include "formats/jpeg_header.h"
#include "formats/temp_files.h"
#include "platform/file_door.h"
#include "platform/process.h"
#include "platform/safe_file.h"

namespace lentiva {
namespace {

struct HeaderInfo {
  int32_t width = 0, height = 0, maxH = 0, maxV = 0, progressive = 0;
};

HeaderInfo& header() {
  thread_local HeaderInfo info;
  return info;
}

std::string CropText(int width, int height, int x, int y) {
  char text[64];
  std::snprintf(text, sizeof text, "%dx%d+%d+%d", width, height, x, y);
  return text;
}

std::string OffsetText(int x, int y) {
  char text[32];
  std::snprintf(text, sizeof text, "+%d+%d", x, y);
  return text;
}

long long FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

using Writer = std::unique_ptr<platform::SafeFileWriter>;

constexpr const char* kJpegtran = "jpegtran";

// The first cause of an operation's failure is the one the user is told.
void Say(std::string* failure, const std::string& text) {
  if (failure && failure->empty()) *failure = text;
}

bool Committed(platform::SafeFileWriter& writer, std::string* failure) {
  if (writer.Commit()) return true;
  if (!writer.Status().ok()) Say(failure, writer.Status().Text());
  return false;
}

// A file jpegtran is to read: only a regular file the door opens (jpegtran
// itself would wait for ever on a FIFO).
bool SourceOpens(const std::string& path, std::string* failure) {
  platform::FileStatus status;
  std::FILE* file = platform::OpenForReading(path, &status);
  if (!file) {
    Say(failure, status.Text());
    return false;
  }
  std::fclose(file);
  return true;
}

// The first line of a program's error output, at most kErrorLineBytes long.
constexpr size_t kErrorLineBytes = 200;
std::string FirstErrorLine(const std::string& path) {
  std::string text;
  if (path.empty() || !ReadFileStart(path, 4 * kErrorLineBytes, text)) return {};
  const size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  if (text.size() > kErrorLineBytes) {
    text.resize(kErrorLineBytes);
    // Not inside a UTF-8 character.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    text += "...";
  }
  return text;
}

}  // namespace

std::string JpegtranFailureText(int exitCode, const std::string& firstErrorLine) {
  std::string text = std::string(kJpegtran) + " a échoué (code de sortie " + std::to_string(exitCode) + ")";
  return firstErrorLine.empty() ? text + "." : text + " : " + firstErrorLine;
}

namespace {

bool IsMpSegment(const jpeg_saved_marker_ptr m) {
  return m->marker == JPEG_APP0 + 2 && m->data_length >= 4 && std::memcmp(m->data, "MPF\0", 4) == 0;
}

// The input a run that copies every marker reads: the file itself, or, for
// the first image of a multi-picture file, a private copy without its MP
// segment. The output holds one image: an index of images it has not would
// send outside readers into its image data. Empty when that copy failed.
std::string WithoutMpIndex(const std::string& input, const std::string& scratch) {
  std::vector<uint8_t> head;
  uint64_t fileSize = 0;
  JpegHeader header;
  if (!ReadJpegHeaderBytes(input, head, &fileSize) || ReadJpegHeader(head.data(), head.size(), fileSize, header) != JpegHeaderRead ||
      header.Count(JpegBlockRole::Mpf) == 0)
    return input;
  std::vector<uint8_t> data;
  if (scratch.empty() || !ReadWholeFile(input, data) ||
      ReadJpegHeader(data.data(), data.size(), data.size(), header) != JpegHeaderRead)
    return {};
  std::vector<JpegHeaderPiece> pieces;
  for (const JpegBlock& b : header.blocks)
    if (b.role != JpegBlockRole::Mpf) pieces.push_back({data.data() + b.offset, b.size, b.offset});
  std::vector<uint8_t> copy;
  if (WriteJpegHeader(header, pieces, copy) != JpegHeaderWritten) return {};
  copy.insert(copy.end(), data.begin() + ptrdiff_t(header.end), data.end());
  return platform::WriteWholeFile(scratch, copy.data(), copy.size(), platform::Existing::IfWrittenHere) ? scratch
                                                                                                        : std::string();
}

// Runs jpegtran into a temporary name beside `output`; the writer to commit,
// or null when the run failed or its result does not read as a JPEG.
Writer RunJpegtran(const LosslessParams& p, const std::vector<std::string>& options, const std::string& givenInput,
                   const std::string& output, std::string* failure) {
  if (output.empty()) return nullptr;
  const std::string scratch = p.copyMarkers ? UniqueTempFilePath("MT003.JPG") : std::string();
  struct Remove {
    const std::string& path;
    ~Remove() { RemoveTempFile(path); }
  } removeScratch{scratch};
  const std::string input = p.copyMarkers ? WithoutMpIndex(givenInput, scratch) : givenInput;
  if (input.empty()) {
    Say(failure, "« " + givenInput + " » : l'image ne peut pas être copiée sans son index multi-image.");
    return nullptr;
  }
  if (platform::FindProgram(kJpegtran).empty()) {
    Say(failure, platform::MissingProgramText({kJpegtran}));
    return nullptr;
  }
  auto writer = std::make_unique<platform::SafeFileWriter>(output, platform::Existing::IfWrittenHere);
  if (!writer->OpenForChild()) {
    Say(failure, writer->Status().Text());
    return nullptr;
  }
  // Its error output is kept for the first line of a failed run.
  const std::string errors = UniqueTempFilePath("jpegtran_errors.txt");
  platform::RunOptions run;
  run.stderrPath = errors.empty() ? std::string("/dev/null") : errors;
  const int code = platform::RunProgram(JpegtranArguments(options, input, writer->TempPath(), p.copyMarkers), run);
  if (code == platform::kProgramNotStarted) Say(failure, std::string(kJpegtran) + " n'a pas pu être lancé.");
  else if (code != 0) Say(failure, JpegtranFailureText(code, FirstErrorLine(errors)));
  RemoveTempFile(errors);
  if (code != 0) return nullptr;
  if (!ReadJpegHeaderInfo(writer->TempPath())) {
    Say(failure, std::string(kJpegtran) + " n'a pas produit d'image JPEG lisible.");
    return nullptr;
  }
  return writer;
}

bool RunInto(const LosslessParams& p, const std::vector<std::string>& options, const std::string& input,
             const std::string& output, std::string* failure) {
  Writer writer = RunJpegtran(p, options, input, output, failure);
  return writer && Committed(*writer, failure);
}

// Scratch files of one operation, removed when it ends.
class ScratchFiles {
 public:
  ~ScratchFiles() {
    for (const std::string& path : paths_) RemoveTempFile(path);
  }
  std::string Make(const std::string& name) {
    paths_.push_back(UniqueTempFilePath(name));
    return paths_.back();
  }

 private:
  std::vector<std::string> paths_;
};

// A progressive input is first transcoded to a sequential one; the path the
// crops then read, or empty when the transcode failed.
std::string SequentialInput(const LosslessParams& p, const std::string& path, bool progressive, ScratchFiles& scratch,
                            const char* name, std::string* failure) {
  if (!progressive) return path;
  std::string sequential = scratch.Make(name);
  return RunInto(p, {}, path, sequential, failure) ? sequential : std::string();
}

// With the markers copied, the output's Exif thumbnail is made anew from its
// picture, in memory, and written into its header before the file lands: the
// output is written once. Its messages go to the operation's unowned sink.
bool NewThumbnail(const LosslessParams& p, const std::string& written, std::vector<uint8_t>& header) {
  header.clear();
  std::vector<uint8_t> bytes;
  JpegHeader read;
  if (!ReadWholeFile(written, bytes) || ReadJpegHeader(bytes.data(), bytes.size(), bytes.size(), read) != JpegHeaderRead)
    return false;
  const Status status = RegenerateExifThumbnailOfJpeg(bytes, p.jpeg, p.progress ? *p.progress : NoProgress());
  if (p.unowned)
    for (const StatusMessage& m : status.messages()) p.unowned->Add(m);
  if (status.code() != 0) return false;
  // The thumbnail lies in the header; the image data is as it was.
  header.assign(bytes.begin(), bytes.begin() + ptrdiff_t(std::min<uint64_t>(read.end, bytes.size())));
  return true;
}

// For a file another program wrote into the writer.
bool ThumbnailBeforeLanding(const LosslessParams& p, platform::SafeFileWriter& writer, std::string* failure) {
  std::vector<uint8_t> header;
  if (!p.copyMarkers || !NewThumbnail(p, writer.TempPath(), header)) return true;
  if (writer.RewriteChildStart(header.data(), header.size())) return true;
  Say(failure, writer.Status().Text());
  return false;
}

// For a file written through the writer's stream, not yet flushed.
bool StreamThumbnailBeforeLanding(const LosslessParams& p, platform::SafeFileWriter& writer, std::string* failure) {
  if (!p.copyMarkers) return true;
  std::FILE* file = writer.Stream();
  if (!file || std::fflush(file) != 0) return true;  // the landing says why
  std::vector<uint8_t> header;
  if (!NewThumbnail(p, writer.TempPath(), header)) return true;
  if (std::fseek(file, 0, SEEK_SET) == 0 && writer.Write(header.data(), header.size()) &&
      std::fseek(file, 0, SEEK_END) == 0)
    return true;
  writer.Fail();
  if (!writer.Status().ok()) Say(failure, writer.Status().Text());
  return false;
}


// The split reads the picture's coefficients once, in process, and writes
// both halves from them: the two crops of a child program would each read and
// decode the whole picture's entropy-coded data. libjpeg's errors unwind to
// each stage's own jump point; a warning (a truncated file) fails the read,
// as it makes jpegtran exit with 2.
struct CoefficientSource {
  jpeg_decompress_struct codec{};
  JpegErrorExit error;
  std::FILE* file = nullptr;
  bool created = false;
  CoefficientSource() = default;
  CoefficientSource(const CoefficientSource&) = delete;
  CoefficientSource& operator=(const CoefficientSource&) = delete;
  ~CoefficientSource() {
    if (created) jpeg_destroy_decompress(&codec);
    if (file) std::fclose(file);
  }
};

bool ReadSourceHeader(const std::string& path, bool copyAll, CoefficientSource& s, std::string* failure) {
  platform::FileStatus opened;
  s.file = platform::OpenForReading(path, &opened);
  if (!s.file) {
    Say(failure, opened.Text());
    return false;
  }
  s.codec.err = InstallJpegErrorExit(s.error);
  if (setjmp(s.error.jump)) return false;
  jpeg_create_decompress(&s.codec);
  s.created = true;
  jpeg_stdio_src(&s.codec, s.file);
  // jpegtran's default keeps the comments; "-copy all" every marker.
  jpeg_save_markers(&s.codec, JPEG_COM, 0xFFFF);
  if (copyAll)
    for (int m = 0; m < 16; ++m) jpeg_save_markers(&s.codec, JPEG_APP0 + m, 0xFFFF);
  jpeg_read_header(&s.codec, TRUE);
  return true;
}

// The rest of the source after its header; false on an error or a warning.
bool ReadSourceCoefficients(CoefficientSource& s, jvirt_barray_ptr** arrays) {
  if (setjmp(s.error.jump)) return false;
  *arrays = jpeg_read_coefficients(&s.codec);
  return *arrays && s.codec.err->num_warnings == 0;
}

// A source in one interleaved sequential scan is decoded an iMCU row at a
// time, in the order the halves code it.
bool ReadsInOnePass(const jpeg_decompress_struct& codec) {
  return !codec.progressive_mode && codec.comps_in_scan == codec.num_components;
}

JDIMENSION RoundUp(JDIMENSION value, JDIMENSION step) { return (value + step - 1) / step * step; }

[[noreturn]] void FailCodec(j_common_ptr codec) {
  codec->err->msg_code = JERR_BAD_VIRTUAL_ACCESS;
  (*codec->err->error_exit)(codec);
  std::abort();  // error_exit does not return
}

constexpr int kHalves = 2;

// The source's rows of DCT blocks, shared by its reader and the coders of the
// two halves, which see them through the coefficient-array calls of their
// codecs (the memory manager's methods, replaced). A source in one pass is
// decoded into a ring of a few iMCU rows that the coders take as each row is
// complete, so no picture-sized array is filled: the fresh pages of the
// tens of megabytes a 24 MP picture's coefficients take cost more than
// decoding them. Any other source (progressive, one scan per component) is
// read whole first and its arrays are shared as they are. Each half sees the
// rows from its first block column on, so nothing is copied.
class SharedBlockRows {
 public:
  explicit SharedBlockRows(const jpeg_decompress_struct& source)
      : components_(source.num_components), iMCURows_(source.total_iMCU_rows) {
    for (int c = 0; c < components_; ++c) {
      v_[c] = JDIMENSION(source.comp_info[c].v_samp_factor);
      sourceRows_[c] = RoundUp(source.comp_info[c].height_in_blocks, v_[c]);
    }
    for (int c = 0; c < MAX_COMPONENTS; ++c) arrays_[c] = reinterpret_cast<jvirt_barray_ptr>(handles_ + c);
  }
  SharedBlockRows(const SharedBlockRows&) = delete;
  SharedBlockRows& operator=(const SharedBlockRows&) = delete;

  // The half's view starts `blocks` block columns into component c's rows.
  void SetOffset(int half, int c, JDIMENSION blocks) { offset_[half][c] = blocks; }
  jvirt_barray_ptr* Arrays() { return arrays_; }

  // The whole source, already read.
  void ShareWholeArrays(jpeg_decompress_struct& source, jvirt_barray_ptr* arrays) {
    depth_ = iMCURows_;
    for (int c = 0; c < components_; ++c) {
      readerRows_[c].clear();
      for (JDIMENSION row = 0; row < sourceRows_[c]; row += v_[c]) {
        // Every array of a read that succeeded is in memory, so the rows stay put.
        JBLOCKARRAY rows = source.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&source), arrays[c], row,
                                                           v_[c], FALSE);
        readerRows_[c].insert(readerRows_[c].end(), rows, rows + v_[c]);
      }
    }
    complete_ = iMCURows_;
  }

  // The source still to be read (ReadSourceCoefficients) into the ring.
  void StreamFrom(jpeg_decompress_struct& source) {
    depth_ = std::min<JDIMENSION>(kRingDepth, iMCURows_);
    source.client_data = this;
    originalRealize_ = source.mem->realize_virt_arrays;
    source.mem->request_virt_barray = RequestRing;
    source.mem->realize_virt_arrays = RealizeRing;
    source.mem->access_virt_barray = ReaderRows;
  }
  // The read ended; a read that failed or left rows unread ends the coders too.
  void ReaderDone(bool ok) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int c = 0; c < components_; ++c) ok = ok && lastRow_[c] + 1 == iMCURows_;
    if (ok)
      complete_ = iMCURows_;
    else
      aborted_ = true;
    changed_.notify_all();
  }

  // A coder's codec reads through this object.
  void Attach(jpeg_compress_struct& coder, int half) {
    links_[half] = {this, half};
    coder.client_data = &links_[half];
    coder.mem->access_virt_barray = CoderRows;
  }
  // A coder ended; one that failed ends the reader and the other coder too.
  void CoderDone(int half, bool ok) {
    std::lock_guard<std::mutex> lock(mutex_);
    released_[half] = iMCURows_;
    if (!ok) aborted_ = true;
    changed_.notify_all();
  }

 private:
  static constexpr JDIMENSION kRingDepth = 8;
  struct Link {
    SharedBlockRows* rows;
    int half;
  };
  struct FreeStorage {
    void operator()(JBLOCK* blocks) const { std::free(blocks); }
  };

  // The component of a handle given out by Arrays(), or -1.
  int Component(jvirt_barray_ptr array) const {
    const uintptr_t at = reinterpret_cast<uintptr_t>(array), first = reinterpret_cast<uintptr_t>(handles_);
    return at >= first && at < first + uintptr_t(components_) ? int(at - first) : -1;
  }
  // The iMCU row of an access of one iMCU row's block rows, or -1.
  long Row(int c, JDIMENSION start, JDIMENSION count) const {
    if (c < 0 || count != v_[c] || start % v_[c] != 0 || start / v_[c] >= iMCURows_) return -1;
    return long(start / v_[c]);
  }

  // The decoder asks for one array a component, in component order.
  static jvirt_barray_ptr RequestRing(j_common_ptr codec, int, boolean, JDIMENSION columns, JDIMENSION rows,
                                      JDIMENSION) {
    auto* self = static_cast<SharedBlockRows*>(codec->client_data);
    const int c = self->requested_++;
    if (c >= self->components_ || rows != self->sourceRows_[c]) FailCodec(codec);
    self->columns_[c] = columns;
    return self->arrays_[c];
  }

  static void RealizeRing(j_common_ptr codec) {
    auto* self = static_cast<SharedBlockRows*>(codec->client_data);
    if (self->requested_ != self->components_) FailCodec(codec);
    size_t blocks = 0;
    for (int c = 0; c < self->components_; ++c) blocks += size_t(self->depth_) * self->v_[c] * self->columns_[c];
    self->storage_.reset(static_cast<JBLOCK*>(std::aligned_alloc(64, blocks * sizeof(JBLOCK))));
    if (!self->storage_) FailCodec(codec);
    JBLOCKROW next = self->storage_.get();
    for (int c = 0; c < self->components_; ++c) {
      self->readerRows_[c].resize(size_t(self->depth_) * self->v_[c]);
      for (JBLOCKROW& row : self->readerRows_[c]) {
        row = next;
        next += self->columns_[c];
      }
    }
    self->originalRealize_(codec);  // anything else the decoder asked for
  }

  // The decoder fills the rows of iMCU row i once those of row i - depth have
  // been coded by both halves; asking for row i tells that rows before it are
  // complete.
  static JBLOCKARRAY ReaderRows(j_common_ptr codec, jvirt_barray_ptr array, JDIMENSION start, JDIMENSION count,
                                boolean) {
    auto* self = static_cast<SharedBlockRows*>(codec->client_data);
    const int c = self->Component(array);
    JBLOCKARRAY rows = self->RowsToFill(c, self->Row(c, start, count));
    if (!rows) FailCodec(codec);
    return rows;
  }
  JBLOCKARRAY RowsToFill(int c, long row) {
    if (row < 0) return nullptr;
    const JDIMENSION i = JDIMENSION(row);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Rows come once each, in order.
      if (i != complete_ && i != complete_ + 1) return nullptr;
      if (i == complete_ + 1) {
        complete_ = i;
        changed_.notify_all();
      }
      changed_.wait(lock, [&] { return aborted_ || i < std::min(released_[0], released_[1]) + depth_; });
      if (aborted_) return nullptr;
      lastRow_[c] = i;
    }
    JBLOCKARRAY rows = &readerRows_[c][size_t(i % depth_) * v_[c]];
    // The decoder writes only the coefficients that are not 0.
    std::memset(rows[0], 0, size_t(v_[c]) * columns_[c] * sizeof(JBLOCK));
    return rows;
  }

  // A coder reads iMCU row i once it is complete; asking for it releases the rows before it.
  static JBLOCKARRAY CoderRows(j_common_ptr codec, jvirt_barray_ptr array, JDIMENSION start, JDIMENSION count,
                               boolean) {
    const Link* link = static_cast<const Link*>(codec->client_data);
    SharedBlockRows* self = link->rows;
    const int c = self->Component(array);
    JBLOCKARRAY rows = self->RowsToCode(link->half, c, self->Row(c, start, count));
    if (!rows) FailCodec(codec);
    return rows;
  }
  JBLOCKARRAY RowsToCode(int half, int c, long row) {
    if (row < 0) return nullptr;
    const JDIMENSION i = JDIMENSION(row);
    std::unique_lock<std::mutex> lock(mutex_);
    if (i > released_[half]) {
      released_[half] = i;
      changed_.notify_all();
    }
    changed_.wait(lock, [&] { return aborted_ || i < complete_; });
    if (aborted_) return nullptr;
    // The half's own row pointers, valid until its codec asks again.
    JBLOCKROW* rows = coderRows_[half][c];
    const JBLOCKROW* from = &readerRows_[c][size_t(i % depth_) * v_[c]];
    for (JDIMENSION k = 0; k < v_[c]; ++k) rows[k] = from[k] + offset_[half][c];
    return rows;
  }

  const int components_;
  const JDIMENSION iMCURows_;
  JDIMENSION v_[MAX_COMPONENTS] = {}, sourceRows_[MAX_COMPONENTS] = {}, columns_[MAX_COMPONENTS] = {};
  JDIMENSION offset_[kHalves][MAX_COMPONENTS] = {};
  char handles_[MAX_COMPONENTS] = {};
  jvirt_barray_ptr arrays_[MAX_COMPONENTS] = {};  // handles_, one a component
  Link links_[kHalves] = {};
  int requested_ = 0;
  void (*originalRealize_)(j_common_ptr) = nullptr;
  std::unique_ptr<JBLOCK[], FreeStorage> storage_;
  std::vector<JBLOCKROW> readerRows_[MAX_COMPONENTS];
  JBLOCKROW coderRows_[kHalves][MAX_COMPONENTS][MAX_SAMP_FACTOR] = {};

  std::mutex mutex_;
  std::condition_variable changed_;
  JDIMENSION depth_ = 1;
  JDIMENSION complete_ = 0;  // iMCU rows fully decoded
  JDIMENSION released_[kHalves] = {};  // iMCU rows each half has coded
  JDIMENSION lastRow_[MAX_COMPONENTS] = {};
  bool aborted_ = false;
};

// The halves of a source read in one pass take the markers of its header:
// the list must not grow while they are written.
bool StopSavingMarkers(CoefficientSource& s) {
  if (setjmp(s.error.jump)) return false;
  jpeg_save_markers(&s.codec, JPEG_COM, 0);
  for (int m = 0; m < 16; ++m) jpeg_save_markers(&s.codec, JPEG_APP0 + m, 0);
  return true;
}

bool ReadWholeSource(CoefficientSource& s, SharedBlockRows& rows) {
  jvirt_barray_ptr* arrays = nullptr;
  if (!ReadSourceCoefficients(s, &arrays)) return false;
  if (setjmp(s.error.jump)) return false;
  rows.ShareWholeArrays(s.codec, arrays);
  return true;
}

// One half of the picture: the columns from an MCU edge on, entropy-coded
// with the source's quantisation tables into `out`. Prepare runs before the
// source's data is read; Finish, on any thread, touches nothing of the source
// but its saved markers.
class CoefficientCrop {
 public:
  CoefficientCrop() = default;
  CoefficientCrop(const CoefficientCrop&) = delete;
  CoefficientCrop& operator=(const CoefficientCrop&) = delete;
  ~CoefficientCrop() {
    if (created_) jpeg_destroy_compress(&codec_);
  }

  bool Prepare(CoefficientSource& s, SharedBlockRows& rows, int half, int firstColumn, int width, std::FILE* out) {
    rows_ = &rows;
    half_ = half;
    out_ = out;
    codec_.err = InstallJpegErrorExit(error_);
    if (setjmp(error_.jump)) return false;
    jpeg_create_compress(&codec_);
    created_ = true;
    jpeg_stdio_dest(&codec_, out);
    jpeg_copy_critical_parameters(&s.codec, &codec_);
    codec_.image_width = JDIMENSION(width);
    const JDIMENSION mcuWidth = JDIMENSION(s.codec.max_h_samp_factor) * DCTSIZE;
    for (int c = 0; c < s.codec.num_components; ++c)
      rows.SetOffset(half, c, JDIMENSION(firstColumn) / mcuWidth * JDIMENSION(s.codec.comp_info[c].h_samp_factor));
    rows.Attach(codec_, half);
    for (jpeg_saved_marker_ptr m = s.codec.marker_list; m; m = m->next) markers_.push_back(m);
    return true;
  }

  // Tells the shared rows when it ends, whichever way.
  bool Finish() {
    if (setjmp(error_.jump)) {
      // A write that failed (a full disk) keeps the system's error, read on
      // this coder's thread.
      if (out_ && std::ferror(out_)) writeError_ = errno ? errno : EIO;
      rows_->CoderDone(half_, false);
      return false;
    }
    jpeg_write_coefficients(&codec_, rows_->Arrays());
    for (jpeg_saved_marker_ptr m : markers_) {
      // A half is one image: the MP index of a multi-picture source is not its own.
      if (IsMpSegment(m)) continue;
      // The compressor writes its own JFIF and Adobe markers.
      if (codec_.write_JFIF_header && m->marker == JPEG_APP0 && m->data_length >= 5 &&
          std::memcmp(m->data, "JFIF", 5) == 0)
        continue;
      if (codec_.write_Adobe_marker && m->marker == JPEG_APP0 + 14 && m->data_length >= 5 &&
          std::memcmp(m->data, "Adobe", 5) == 0)
        continue;
      jpeg_write_marker(&codec_, m->marker, m->data, m->data_length);
    }
    jpeg_finish_compress(&codec_);
    rows_->CoderDone(half_, true);
    return true;
  }

 private:
  jpeg_compress_struct codec_{};
  JpegErrorExit error_;
  SharedBlockRows* rows_ = nullptr;
  std::FILE* out_ = nullptr;
  int half_ = 0;

 public:
  // The system's error of a write that failed, 0 when none did.
  int writeError() const { return writeError_; }

 private:
  int writeError_ = 0;
  std::vector<jpeg_saved_marker_ptr> markers_;
  bool created_ = false;
};

struct JoinInput {
  std::string path;
  int width = 0, height = 0, progressive = 0;
};

// The left image cropped to leftWidth x height, its canvas extended by
// rightWidth, the right image cropped and dropped into the new part.
int JoinLossless(const LosslessParams& p, const std::string& output, const JoinInput& left, const JoinInput& right,
                 int leftWidth, int rightWidth, int height, std::string* failure) {
  if (leftWidth <= 0 || rightWidth <= 0 || height <= 0) return 0;
  ScratchFiles scratch;
  std::string leftSource = SequentialInput(p, left.path, left.progressive, scratch, "MT000.JPG", failure);
  std::string rightSource = SequentialInput(p, right.path, right.progressive, scratch, "MT001.JPG", failure);
  if (leftSource.empty() || rightSource.empty()) return 0;
  // Each crop gets a name of its own, so that no run reads the file it writes.
  const std::string leftCrop = scratch.Make("MT000.JPG");
  const std::string rightCrop = scratch.Make("MT001.JPG");
  const std::string canvas = scratch.Make("MT002.JPG");
  if (!RunInto(p, {"-crop", CropText(leftWidth, height, 0, 0)}, leftSource, leftCrop, failure)) return 0;
  if (!RunInto(p, {"-crop", CropText(rightWidth, height, 0, 0)}, rightSource, rightCrop, failure)) return 0;
  if (!RunInto(p, {"-crop", CropText(leftWidth + rightWidth, height, 0, 0)}, leftCrop, canvas, failure)) return 0;
  const std::string offset = OffsetText(leftWidth, 0);
  Writer joined = RunJpegtran(p, {"-drop", offset, rightCrop}, canvas, output, failure);
  if (!joined) return 0;
  // The dropped half keeps the Huffman tables of the canvas; optimised ones
  // win back the size when that made the file much larger.
  const long long parts = FileSize(leftCrop) + FileSize(rightCrop);
  if (FileSize(joined->TempPath()) * 10 > parts * 12) {
    Writer optimised = RunJpegtran(p, {"-optimize", "-drop", offset, rightCrop}, canvas, output, nullptr);
    if (optimised) joined = std::move(optimised);
  }
  if (!ThumbnailBeforeLanding(p, *joined, failure) || !Committed(*joined, failure)) return 0;
  return 1;
}

}  // namespace

int32_t& jpegHeaderWidth() { return header().width; }
int32_t& jpegHeaderHeight() { return header().height; }
int32_t& jpegHeaderMaxHSampling() { return header().maxH; }
int32_t& jpegHeaderMaxVSampling() { return header().maxV; }
int32_t& jpegHeaderProgressive() { return header().progressive; }

namespace {

int ReadHeaderInfo(const std::string& path, std::string* failure) {
  header() = HeaderInfo{};
  platform::FileStatus opened;
  std::FILE* file = platform::OpenForReading(path, &opened);
  if (!file) {
    Say(failure, opened.Text());
    return 0;
  }
  jpeg_decompress_struct codec{};
  JpegErrorExit error;
  codec.err = InstallJpegErrorExit(error);
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&codec);
    std::fclose(file);
    header() = HeaderInfo{};
    return 0;
  }
  jpeg_create_decompress(&codec);
  jpeg_stdio_src(&codec, file);
  jpeg_read_header(&codec, TRUE);
  HeaderInfo info;
  info.width = static_cast<int32_t>(codec.image_width);
  info.height = static_cast<int32_t>(codec.image_height);
  for (int c = 0; c < codec.num_components; ++c) {
    info.maxH = std::max(info.maxH, codec.comp_info[c].h_samp_factor);
    info.maxV = std::max(info.maxV, codec.comp_info[c].v_samp_factor);
  }
  info.progressive = codec.progressive_mode ? 1 : 0;
  jpeg_destroy_decompress(&codec);
  std::fclose(file);
  header() = info;
  return 1;
}

}  // namespace

int ReadJpegHeaderInfo(const std::string& path) { return ReadHeaderInfo(path, nullptr); }

int LosslessColumnStep(int maxHSampling) { return std::max(16, 8 * maxHSampling); }

std::vector<std::string> JpegtranArguments(const std::vector<std::string>& options, const std::string& input,
                                           const std::string& output, bool copyAll) {
  std::vector<std::string> argv{kJpegtran};
  if (copyAll) {
    argv.push_back("-copy");
    argv.push_back("all");
  }
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("-outfile");
  argv.push_back(output);
  argv.push_back(input);
  return argv;
}

int SplitSideBySideJpegLossless(const std::string& source, const std::string& firstOutput,
                                const std::string& secondOutput, int swap, const LosslessParams& p,
                                std::string* failure) {
  if (!ReadHeaderInfo(source, failure)) return 0;
  const int width = jpegHeaderWidth();
  const int step = LosslessColumnStep(jpegHeaderMaxHSampling());
  const int split = (width / 2 + step - 1) / step * step;
  const int half = width - split;
  if (half <= 0) return 0;
  const std::string& leftOutput = swap ? secondOutput : firstOutput;
  const std::string& rightOutput = swap ? firstOutput : secondOutput;
  // A progressive source needs no sequential copy first: its coefficients are
  // read whole, and the halves are written sequential, as jpegtran writes them.
  CoefficientSource coefficients;
  if (!ReadSourceHeader(source, p.copyMarkers, coefficients, failure)) return 0;
  // The halves are one set: each is written whole under a name of the set's
  // beside its target, and both replace their targets only when both are.
  if (leftOutput.empty() || rightOutput.empty()) return 0;
  platform::PendingFileSet halves;
  const std::string leftTemp = halves.Add(leftOutput, platform::Existing::IfWrittenHere);
  const std::string rightTemp = leftTemp.empty() ? std::string() : halves.Add(rightOutput, platform::Existing::IfWrittenHere);
  if (rightTemp.empty()) {
    Say(failure, halves.Status().Text());
    return 0;
  }
  platform::SafeFileWriter left(leftTemp, platform::Existing::IfWrittenHere),
      right(rightTemp, platform::Existing::IfWrittenHere);
  if (!left.Open() || !right.Open()) {
    Say(failure, (left.Status().ok() ? right : left).Status().Text());
    return 0;
  }
  const bool onePass = ReadsInOnePass(coefficients.codec);
  SharedBlockRows rows(coefficients.codec);
  if (onePass ? !StopSavingMarkers(coefficients) : !ReadWholeSource(coefficients, rows)) return 0;
  CoefficientCrop leftCrop, rightCrop;
  if (!leftCrop.Prepare(coefficients, rows, 0, 0, half, left.Stream()) ||
      !rightCrop.Prepare(coefficients, rows, 1, split, half, right.Stream()))
    return 0;
  // The reader and the two coders run at the same time; the halves share
  // nothing but the source's rows.
  bool read = true;
  std::thread reader;
  if (onePass) {
    rows.StreamFrom(coefficients.codec);
    reader = std::thread([&] {
      jvirt_barray_ptr* arrays = nullptr;
      read = ReadSourceCoefficients(coefficients, &arrays);
      rows.ReaderDone(read);
    });
  }
  bool rightWritten = false;
  std::thread coder([&] { rightWritten = rightCrop.Finish(); });
  const bool leftWritten = leftCrop.Finish();
  coder.join();
  if (reader.joinable()) reader.join();
  if (!leftWritten && leftCrop.writeError())
    Say(failure, platform::FileStatus::SystemError(leftCrop.writeError(), leftOutput).Text());
  if (!rightWritten && rightCrop.writeError())
    Say(failure, platform::FileStatus::SystemError(rightCrop.writeError(), rightOutput).Text());
  if (!read || !leftWritten || !rightWritten) return 0;
  if (!StreamThumbnailBeforeLanding(p, left, failure) || !StreamThumbnailBeforeLanding(p, right, failure)) return 0;
  if (!Committed(left, failure) || !Committed(right, failure)) return 0;
  if (!halves.Commit()) {
    Say(failure, halves.Status().Text());
    return 0;
  }
  return 1;
}

int RotateJpegLossless(const std::string& source, const std::string& destination, int kind,
                       const LosslessParams& p, std::string* failure) {
  static const char* const kAngles[] = {"90", "180", "270"};
  if (kind == 3) {
    exifOrientation() = 100;
    ReadJpegExif(source, std::string(), nullptr, nullptr, ExifAccessMode::Read);
    const int orientation = exifOrientation();
    kind = orientation == 6 ? 0 : orientation == 3 ? 1 : orientation == 8 ? 2 : 3;
  }
  if (kind < 0 || kind > 3 || !SourceOpens(source, failure)) return 0;
  if (kind == 3) return RunInto(p, {}, source, destination, failure) ? 1 : 0;
  Writer rotated = RunJpegtran(p, {"-trim", "-rotate", kAngles[kind]}, source, destination, failure);
  if (!rotated || !ThumbnailBeforeLanding(p, *rotated, failure) || !Committed(*rotated, failure)) return 0;
  return 1;
}

namespace {

// Both halves' headers with one sampling between them; their widths cut to
// whole columns of that sampling's MCU.
bool ReadJoinHalves(const std::string& left, const std::string& right, JoinInput& l, JoinInput& r, int& step,
                    std::string* failure) {
  if (!ReadHeaderInfo(left, failure)) return false;
  l = JoinInput{left, jpegHeaderWidth(), jpegHeaderHeight(), jpegHeaderProgressive()};
  const int maxH = jpegHeaderMaxHSampling(), maxV = jpegHeaderMaxVSampling();
  if (!ReadHeaderInfo(right, failure)) return false;
  r = JoinInput{right, jpegHeaderWidth(), jpegHeaderHeight(), jpegHeaderProgressive()};
  if (maxH != jpegHeaderMaxHSampling() || maxV != jpegHeaderMaxVSampling()) return false;
  step = LosslessColumnStep(maxH);
  return true;
}

}  // namespace

int JoinSideBySideJpegLossless(const std::string& output, const std::string& imageA, const std::string& imageB,
                               int order, const LosslessParams& p, std::string* failure) {
  JoinInput l, r;
  int step = 0;
  if (!ReadJoinHalves(order == 0 ? imageA : imageB, order == 0 ? imageB : imageA, l, r, step, failure)) return 0;
  const int common = std::min(l.width / step * step, r.width / step * step);
  return JoinLossless(p, output, l, r, common, common, std::min(l.height, r.height), failure);
}

int JoinSideBySideJpegLosslessOwnWidths(const std::string& output, const std::string& left,
                                        const std::string& right, const LosslessParams& p, std::string* failure) {
  JoinInput l, r;
  int step = 0;
  if (!ReadJoinHalves(left, right, l, r, step, failure)) return 0;
  return JoinLossless(p, output, l, r, l.width / step * step, r.width / step * step, std::min(l.height, r.height),
                      failure);
}

}  // namespace lentiva
