// Lossless JPEG operations through jpegtran. The child process keeps
// libjpeg's fatal errors out of the program, and every run is checked: a
// failed or unreadable result is deleted and the target is left as it was.
#include "formats/lossless_jpeg.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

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
  ScratchFiles scratch;
  const std::string input = SequentialInput(source, jpegHeaderProgressive() == 1, scratch, "MT000.JPG");
  if (input.empty()) return 0;
  const int split = (width / 2 + step - 1) / step * step;
  const int half = width - split;
  if (half <= 0) return 0;
  const std::string& leftOutput = swap ? secondOutput : firstOutput;
  const std::string& rightOutput = swap ? firstOutput : secondOutput;
  Writer left = RunJpegtran({"-crop", CropText(half, height, 0, 0)}, input, leftOutput);
  if (!left) return 0;
  Writer right = RunJpegtran({"-crop", CropText(half, height, split, 0)}, input, rightOutput);
  if (!right || !left->Commit() || !right->Commit()) return 0;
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
