// Lossless JPEG operations through jpegtran. The child process keeps
// libjpeg's fatal errors out of the program, and every run is checked: a
// failed or unreadable result is deleted and the target is left as it was.
#include "formats/lossless_jpeg.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "formats/exif_reader.h"
#include "formats/exif_thumbnail.h"
#include "formats/jpeg_error.h"
#include "formats/temp_files.h"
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

// Runs jpegtran into a temporary name beside `output`; the writer to commit,
// or null when the run failed or its result does not read as a JPEG.
Writer RunJpegtran(const std::vector<std::string>& options, const std::string& input, const std::string& output) {
  if (output.empty()) return nullptr;
  auto writer = std::make_unique<platform::SafeFileWriter>(output);
  if (!writer->OpenForChild()) return nullptr;
  platform::RunOptions quiet;
  quiet.stderrPath = "/dev/null";  // failures are told by the exit code
  if (platform::RunProgram(JpegtranArguments(options, input, writer->TempPath()), quiet) != 0) return nullptr;
  if (!ReadJpegHeaderInfo(writer->TempPath())) return nullptr;
  return writer;
}

bool RunInto(const std::vector<std::string>& options, const std::string& input, const std::string& output) {
  Writer writer = RunJpegtran(options, input, output);
  return writer && writer->Commit();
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
std::string SequentialInput(const std::string& path, bool progressive, ScratchFiles& scratch, const char* name) {
  if (!progressive) return path;
  std::string sequential = scratch.Make(name);
  return RunInto({}, path, sequential) ? sequential : std::string();
}

void RegenerateThumbnails(std::initializer_list<std::string> paths) {
  if (losslessCopyMarkers().load() != 1) return;
  for (const std::string& path : paths) RegenerateExifThumbnail(path);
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
  jvirt_barray_ptr* coefficients = nullptr;
  bool created = false;
  CoefficientSource() = default;
  CoefficientSource(const CoefficientSource&) = delete;
  CoefficientSource& operator=(const CoefficientSource&) = delete;
  ~CoefficientSource() {
    if (created) jpeg_destroy_decompress(&codec);
    if (file) std::fclose(file);
  }
};

bool ReadCoefficients(const std::string& path, bool copyAll, CoefficientSource& s) {
  s.file = std::fopen(path.c_str(), "rb");
  if (!s.file) return false;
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
  s.coefficients = jpeg_read_coefficients(&s.codec);
  return s.coefficients && s.codec.err->num_warnings == 0;
}

JDIMENSION RoundUp(JDIMENSION value, JDIMENSION step) { return (value + step - 1) / step * step; }

// One half of the picture: the columns from an MCU edge on, copied into the
// compressor's own coefficient arrays (Prepare, on the reading thread), then
// entropy-coded with the source's quantisation tables into `out` (Finish, on
// any thread: it touches nothing of the source).
class CoefficientCrop {
 public:
  CoefficientCrop() = default;
  CoefficientCrop(const CoefficientCrop&) = delete;
  CoefficientCrop& operator=(const CoefficientCrop&) = delete;
  ~CoefficientCrop() {
    if (created_) jpeg_destroy_compress(&codec_);
  }

  bool Prepare(CoefficientSource& s, int firstColumn, int width, std::FILE* out) {
    source_ = &s;
    codec_.err = InstallJpegErrorExit(error_);
    if (setjmp(error_.jump)) return false;
    jpeg_create_compress(&codec_);
    created_ = true;
    jpeg_stdio_dest(&codec_, out);
    jpeg_copy_critical_parameters(&s.codec, &codec_);
    codec_.image_width = JDIMENSION(width);
    const JDIMENSION mcuWidth = JDIMENSION(s.codec.max_h_samp_factor) * DCTSIZE;
    for (int c = 0; c < s.codec.num_components; ++c) {
      const jpeg_component_info& comp = s.codec.comp_info[c];
      const JDIMENSION h = JDIMENSION(comp.h_samp_factor), v = JDIMENSION(comp.v_samp_factor);
      const JDIMENSION columns = RoundUp((JDIMENSION(width) * h + mcuWidth - 1) / mcuWidth, h);
      const JDIMENSION rows = RoundUp(comp.height_in_blocks, v);
      arrays_[c] = codec_.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&codec_), JPOOL_IMAGE, TRUE, columns,
                                                   rows, v);
    }
    codec_.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&codec_));
    for (int c = 0; c < s.codec.num_components; ++c) {
      const jpeg_component_info& comp = s.codec.comp_info[c];
      const JDIMENSION h = JDIMENSION(comp.h_samp_factor), v = JDIMENSION(comp.v_samp_factor);
      const JDIMENSION offset = JDIMENSION(firstColumn) / mcuWidth * h;
      const JDIMENSION sourceColumns = RoundUp(comp.width_in_blocks, h);
      const JDIMENSION columns = RoundUp((JDIMENSION(width) * h + mcuWidth - 1) / mcuWidth, h);
      const JDIMENSION copied = offset < sourceColumns ? std::min(columns, sourceColumns - offset) : 0;
      for (JDIMENSION row = 0; row < RoundUp(comp.height_in_blocks, v); row += v) {
        JBLOCKARRAY from = s.codec.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&s.codec),
                                                           s.coefficients[c], row, v, FALSE);
        JBLOCKARRAY to =
            codec_.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&codec_), arrays_[c], row, v, TRUE);
        for (JDIMENSION k = 0; k < v; ++k) std::memcpy(to[k], from[k] + offset, copied * sizeof(JBLOCK));
      }
    }
    return true;
  }

  bool Finish() {
    if (setjmp(error_.jump)) return false;
    jpeg_write_coefficients(&codec_, arrays_);
    for (jpeg_saved_marker_ptr m = source_->codec.marker_list; m; m = m->next) {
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
    return true;
  }

 private:
  jpeg_compress_struct codec_{};
  JpegErrorExit error_;
  jvirt_barray_ptr arrays_[MAX_COMPONENTS] = {};
  CoefficientSource* source_ = nullptr;
  bool created_ = false;
};

struct JoinInput {
  std::string path;
  int width = 0, height = 0, progressive = 0;
};

// The left image cropped to leftWidth x height, its canvas extended by
// rightWidth, the right image cropped and dropped into the new part.
int JoinLossless(const std::string& output, const JoinInput& left, const JoinInput& right, int leftWidth,
                 int rightWidth, int height) {
  if (leftWidth <= 0 || rightWidth <= 0 || height <= 0) return 0;
  ScratchFiles scratch;
  std::string leftSource = SequentialInput(left.path, left.progressive, scratch, "MT000.JPG");
  std::string rightSource = SequentialInput(right.path, right.progressive, scratch, "MT001.JPG");
  if (leftSource.empty() || rightSource.empty()) return 0;
  // Each crop gets a name of its own, so that no run reads the file it writes.
  const std::string leftCrop = scratch.Make("MT000.JPG");
  const std::string rightCrop = scratch.Make("MT001.JPG");
  const std::string canvas = scratch.Make("MT002.JPG");
  if (!RunInto({"-crop", CropText(leftWidth, height, 0, 0)}, leftSource, leftCrop)) return 0;
  if (!RunInto({"-crop", CropText(rightWidth, height, 0, 0)}, rightSource, rightCrop)) return 0;
  if (!RunInto({"-crop", CropText(leftWidth + rightWidth, height, 0, 0)}, leftCrop, canvas)) return 0;
  const std::string offset = OffsetText(leftWidth, 0);
  Writer joined = RunJpegtran({"-drop", offset, rightCrop}, canvas, output);
  if (!joined) return 0;
  // The dropped half keeps the Huffman tables of the canvas; optimised ones
  // win back the size when that made the file much larger.
  const long long parts = FileSize(leftCrop) + FileSize(rightCrop);
  if (FileSize(joined->TempPath()) * 10 > parts * 12) {
    Writer optimised = RunJpegtran({"-optimize", "-drop", offset, rightCrop}, canvas, output);
    if (optimised) joined = std::move(optimised);
  }
  if (!joined->Commit()) return 0;
  RegenerateThumbnails({output});
  return 1;
}

}  // namespace

int32_t& jpegHeaderWidth() { return header().width; }
int32_t& jpegHeaderHeight() { return header().height; }
int32_t& jpegHeaderMaxHSampling() { return header().maxH; }
int32_t& jpegHeaderMaxVSampling() { return header().maxV; }
int32_t& jpegHeaderProgressive() { return header().progressive; }

std::atomic<int>& losslessCopyMarkers() {
  static std::atomic<int> checked{0};
  return checked;
}

int ReadJpegHeaderInfo(const std::string& path) {
  header() = HeaderInfo{};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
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

int LosslessColumnStep(int maxHSampling) { return std::max(16, 8 * maxHSampling); }

std::vector<std::string> JpegtranArguments(const std::vector<std::string>& options, const std::string& input,
                                           const std::string& output) {
  std::vector<std::string> argv{"jpegtran"};
  if (losslessCopyMarkers().load() == 1) {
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
                                const std::string& secondOutput, int swap) {
  if (!ReadJpegHeaderInfo(source)) return 0;
  const int width = jpegHeaderWidth(), height = jpegHeaderHeight();
  const int step = LosslessColumnStep(jpegHeaderMaxHSampling());
  const int split = (width / 2 + step - 1) / step * step;
  const int half = width - split;
  if (half <= 0) return 0;
  const std::string& leftOutput = swap ? secondOutput : firstOutput;
  const std::string& rightOutput = swap ? firstOutput : secondOutput;
  // A progressive source needs no sequential copy first: its coefficients are
  // read whole, and the halves are written sequential, as jpegtran writes them.
  CoefficientSource coefficients;
  if (!ReadCoefficients(source, losslessCopyMarkers().load() == 1, coefficients)) return 0;
  platform::SafeFileWriter left(leftOutput), right(rightOutput);
  if (leftOutput.empty() || rightOutput.empty() || !left.Open() || !right.Open()) return 0;
  CoefficientCrop leftCrop, rightCrop;
  if (!leftCrop.Prepare(coefficients, 0, half, left.Stream()) ||
      !rightCrop.Prepare(coefficients, split, half, right.Stream()))
    return 0;
  // The halves are coded at the same time: neither reads the other's state.
  bool rightWritten = false;
  std::thread coder([&] { rightWritten = rightCrop.Finish(); });
  const bool leftWritten = leftCrop.Finish();
  coder.join();
  if (!leftWritten || !rightWritten) return 0;
  if (!left.Commit() || !right.Commit()) return 0;
  RegenerateThumbnails({firstOutput, secondOutput});
  return 1;
}

int RotateJpegLossless(const std::string& source, const std::string& destination, int kind) {
  static const char* const kAngles[] = {"90", "180", "270"};
  if (kind == 3) {
    exifOrientation() = 100;
    ReadJpegExif(source, std::string(), nullptr, nullptr, ExifAccessMode::Read);
    const int orientation = exifOrientation();
    kind = orientation == 6 ? 0 : orientation == 3 ? 1 : orientation == 8 ? 2 : 3;
  }
  if (kind < 0 || kind > 3) return 0;
  if (kind == 3) return RunInto({}, source, destination) ? 1 : 0;
  if (!RunInto({"-trim", "-rotate", kAngles[kind]}, source, destination)) return 0;
  RegenerateThumbnails({destination});
  return 1;
}

namespace {

// Both halves' headers with one sampling between them; their widths cut to
// whole columns of that sampling's MCU.
bool ReadJoinHalves(const std::string& left, const std::string& right, JoinInput& l, JoinInput& r, int& step) {
  if (!ReadJpegHeaderInfo(left)) return false;
  l = JoinInput{left, jpegHeaderWidth(), jpegHeaderHeight(), jpegHeaderProgressive()};
  const int maxH = jpegHeaderMaxHSampling(), maxV = jpegHeaderMaxVSampling();
  if (!ReadJpegHeaderInfo(right)) return false;
  r = JoinInput{right, jpegHeaderWidth(), jpegHeaderHeight(), jpegHeaderProgressive()};
  if (maxH != jpegHeaderMaxHSampling() || maxV != jpegHeaderMaxVSampling()) return false;
  step = LosslessColumnStep(maxH);
  return true;
}

}  // namespace

int JoinSideBySideJpegLossless(const std::string& output, const std::string& imageA, const std::string& imageB,
                               int order) {
  JoinInput l, r;
  int step = 0;
  if (!ReadJoinHalves(order == 0 ? imageA : imageB, order == 0 ? imageB : imageA, l, r, step)) return 0;
  const int common = std::min(l.width / step * step, r.width / step * step);
  return JoinLossless(output, l, r, common, common, std::min(l.height, r.height));
}

int JoinSideBySideJpegLosslessOwnWidths(const std::string& output, const std::string& left,
                                        const std::string& right) {
  JoinInput l, r;
  int step = 0;
  if (!ReadJoinHalves(left, right, l, r, step)) return 0;
  return JoinLossless(output, l, r, l.width / step * step, r.width / step * step, std::min(l.height, r.height));
}

}  // namespace lentiva
