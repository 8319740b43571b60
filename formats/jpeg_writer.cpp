// JPEG encoding through libjpeg, to memory or through a safe file writer,
// and the byte-limited quality search.
#include "formats/jpeg_writer.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/packed_dib.h"
#include "core/program_state.h"
#include "core/progress.h"
#include "core/settings.h"
#include "formats/jpeg_error.h"
#include "formats/jpeg_row_writer.h"
#include "platform/message_box.h"
#include "platform/safe_file.h"

namespace lentiva {
namespace {

bool ValidSize(int width, int height) { return width > 0 && height > 0; }

// The luminance sampling factors (h, v) of each jpegSampling value.
void LuminanceSampling(int sampling, int& h, int& v) {
  switch (sampling) {
    case 1: h = 1; v = 2; break;
    case 2: h = 2; v = 1; break;
    case 3: h = 1; v = 1; break;
    default: h = 2; v = 2; break;
  }
}

struct EncodeJob {
  jpeg_compress_struct codec{};
  JpegErrorExit error{};
  std::vector<uint8_t> greyRow;
};

// The pixels to encode, row by row from the top: top-down R, G, B buffers,
// the bottom-up B, G, R rows of a 24-bit image read in place,
// or B, G, R rows made on demand.
struct PixelRows {
  const uint8_t* top = nullptr;  // the top row
  ptrdiff_t step = 0;            // from one row to the one below it
  bool bgr = false;
  const BgrRowSource* source = nullptr;
  bool Valid() const { return top || source; }
  const uint8_t* Row(JDIMENSION y) const { return source ? (*source)(int(y)) : top + step * ptrdiff_t(y); }
};

PixelRows RgbRowsOf(const uint8_t* rgb, int width) { return {rgb, ptrdiff_t(width) * 3, false}; }

PixelRows BgrRowsOf(const PackedDib* dib) {
  if (!dib || GetDibBitCount(dib) != 24 || !ValidSize(GetDibWidth(dib), GetDibHeight(dib))) return {};
  const ptrdiff_t rowBytes = GetDibRowBytes(GetDibWidth(dib), 24);
  return {GetDibBits(dib) + rowBytes * (GetDibHeight(dib) - 1), -rowBytes, true};
}

template <typename Attach>
bool Encode(Attach attach, const PixelRows& pixels, int width, int height, JpegSaveKind kind, int quality,
            bool showProgress = true) {
  if (!pixels.Valid() || !ValidSize(width, height)) return false;
  auto job = std::make_unique<EncodeJob>();
  if (kind == JpegSaveKind::Grey) {
    try {
      job->greyRow.resize(size_t(width));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  jpeg_compress_struct* codec = &job->codec;
  codec->err = InstallJpegErrorExit(job->error);
  if (setjmp(job->error.jump)) {
    jpeg_destroy_compress(codec);
    if (kind == JpegSaveKind::ColourNoSubsampling) jpegSampling() = 0;  // as after a finished encoding
    return false;
  }
  jpeg_create_compress(codec);
  attach(codec);
  codec->image_width = JDIMENSION(width);
  codec->image_height = JDIMENSION(height);
  codec->input_components = kind == JpegSaveKind::Grey ? 1 : 3;
  // libjpeg converts B, G, R rows exactly as it converts R, G, B ones.
  codec->in_color_space = kind == JpegSaveKind::Grey ? JCS_GRAYSCALE : pixels.bgr ? JCS_EXT_BGR : JCS_RGB;
  jpeg_set_defaults(codec);
  int& sampling = jpegSampling();
  if (kind == JpegSaveKind::ColourNoSubsampling && ReadSettingInt("NoghostRGB") != 0) {
    jpeg_set_colorspace(codec, JCS_RGB);  // R, G, B components, Adobe marker, no JFIF
  } else if (kind != JpegSaveKind::Grey) {
    if (kind == JpegSaveKind::ColourNoSubsampling) sampling = 3;
    LuminanceSampling(sampling, codec->comp_info[0].h_samp_factor, codec->comp_info[0].v_samp_factor);
    for (int c = 1; c < 3; ++c) codec->comp_info[c].h_samp_factor = codec->comp_info[c].v_samp_factor = 1;
  }
  jpeg_set_quality(codec, quality, TRUE);
  jpeg_start_compress(codec, TRUE);
  const int red = pixels.bgr ? 2 : 0, blue = pixels.bgr ? 0 : 2;
  int lastPercent = 0;
  while (codec->next_scanline < codec->image_height) {
    int percent = int(uint64_t(codec->next_scanline) * 100 / codec->image_height);
    if (showProgress && percent > lastPercent) {
      ShowProgress(1, percent);
      lastPercent = percent;
    }
    const uint8_t* source = pixels.Row(codec->next_scanline);
    JSAMPROW row = const_cast<uint8_t*>(source);
    if (kind == JpegSaveKind::Grey) {
      const uint8_t* p = source;
      for (uint8_t& g : job->greyRow) {
        g = uint8_t(0.299 * p[red] + 0.587 * p[1] + 0.114 * p[blue]);
        p += 3;
      }
      row = job->greyRow.data();
    }
    jpeg_write_scanlines(codec, &row, 1);
  }
  jpeg_finish_compress(codec);
  jpeg_destroy_compress(codec);
  if (kind == JpegSaveKind::ColourNoSubsampling) sampling = 0;
  return true;
}

// A libjpeg destination that hands each filled buffer to a sink; the encoding
// stops at once when the sink refuses a piece.
struct StreamDestination;
struct StreamManager : jpeg_destination_mgr {
  StreamDestination* owner = nullptr;
};
struct StreamDestination {
  StreamManager manager{};
  std::vector<uint8_t> buffer = std::vector<uint8_t>(65536);
  const JpegByteSink* write = nullptr;
  bool failed = false;

  static StreamDestination* Of(j_compress_ptr codec) { return static_cast<StreamManager*>(codec->dest)->owner; }
  void Reset() {
    manager.next_output_byte = buffer.data();
    manager.free_in_buffer = buffer.size();
  }
  void Hand(size_t size) {
    if (!failed && size > 0 && !(*write)(buffer.data(), size)) failed = true;
  }
  void Attach(j_compress_ptr codec) {
    manager.owner = this;
    manager.init_destination = [](j_compress_ptr c) { Of(c)->Reset(); };
    manager.empty_output_buffer = [](j_compress_ptr c) -> boolean {
      StreamDestination* d = Of(c);
      d->Hand(d->buffer.size());
      if (d->failed) (*c->err->error_exit)(reinterpret_cast<j_common_ptr>(c));  // unwinds to the encoder's caller
      d->Reset();
      return TRUE;
    };
    manager.term_destination = [](j_compress_ptr c) {
      StreamDestination* d = Of(c);
      d->Hand(d->buffer.size() - d->manager.free_in_buffer);
    };
    codec->dest = &manager;
  }
};

// Opens the writer's temporary file; the "cannot open" message when it
// cannot be created.
bool OpenOrSay(WindowRef owner, platform::SafeFileWriter& writer) {
  if (writer.Open()) return true;
  platform::MessageBox(owner, LoadResString(2503), writer.TargetPath(), platform::MB_OK | platform::MB_ICONWARNING);
  return false;
}

void ShowSaveFailed(WindowRef owner) {
  platform::MessageBox(owner, LoadResString(2509), LoadResString(2505), platform::MB_OK | platform::MB_ICONWARNING);
}

}  // namespace

int& lastFittedJpegQuality() {
  thread_local int quality = -1;
  return quality;
}

RgbBuffer CopyDibBitsToRgb(const uint8_t* bits, int width, int height) {
  if (!bits || !ValidSize(width, height) || width > kMaxDibSide || height > kMaxDibSide) return nullptr;
  const size_t lineBytes = size_t(width) * 3;
  const size_t dibRowBytes = (lineBytes + 3) / 4 * 4;
  RgbBuffer rgb(new (std::nothrow) uint8_t[lineBytes * size_t(height)]);
  if (!rgb) return nullptr;
  // DIB rows run bottom-up in B, G, R; the buffer runs top-down in R, G, B.
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = bits + dibRowBytes * size_t(y);
    uint8_t* dst = rgb.get() + lineBytes * size_t(height - 1 - y);
    for (size_t x = 0; x < lineBytes; x += 3) {
      dst[x] = src[x + 2];
      dst[x + 1] = src[x + 1];
      dst[x + 2] = src[x];
    }
  }
  return rgb;
}

namespace {

bool EncodeToMemory(std::vector<uint8_t>& out, const PixelRows& pixels, int width, int height, JpegSaveKind kind,
                    int quality) {
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  bool ok = Encode([&](j_compress_ptr codec) { jpeg_mem_dest(codec, &buffer, &size); }, pixels, width, height, kind,
                   quality);
  if (ok) out.assign(buffer, buffer + size);
  std::free(buffer);
  return ok;
}

int SaveToFile(WindowRef owner, const std::string& path, const PixelRows& pixels, int width, int height,
               JpegSaveKind kind, int quality) {
  if (!pixels.Valid() || !ValidSize(width, height)) return 0;
  platform::SafeFileWriter writer(path);
  if (!OpenOrSay(owner, writer)) return 0;
  std::FILE* stream = writer.Stream();
  if (!Encode([stream](j_compress_ptr codec) { jpeg_stdio_dest(codec, stream); }, pixels, width, height, kind,
              quality))
    return 0;  // the writer discards its temporary file
  return writer.Commit() ? 1 : 0;
}

// One encoding of the search, written to the writer's temporary file as it
// is made. With a limit (>= 0) it stops as soon as its bytes pass it, so that
// a trial too large costs only the part encoded up to the limit.
enum class Trial { Fits, TooLarge, Failed };
Trial EncodeTrial(platform::SafeFileWriter& file, const PixelRows& pixels, int width, int height, JpegSaveKind kind,
                  int quality, int64_t limit, int64_t& size) {
  size = 0;
  bool tooLarge = false;
  const JpegByteSink sink = [&](const uint8_t* data, size_t piece) {
    size += int64_t(piece);
    if (limit >= 0 && size > limit) return !(tooLarge = true);
    return file.Write(data, piece);
  };
  StreamDestination destination;
  destination.write = &sink;
  const bool ok =
      Encode([&](j_compress_ptr codec) { destination.Attach(codec); }, pixels, width, height, kind, quality);
  return tooLarge ? Trial::TooLarge : ok && !destination.failed ? Trial::Fits : Trial::Failed;
}

int SaveWithinSize(WindowRef owner, const std::string& path, const PixelRows& pixels, int width, int height,
                   JpegSaveKind kind, int64_t maxBytes, bool* limitMissed) {
  lastFittedJpegQuality() = -1;
  if (limitMissed) *limitMissed = false;
  // Each trial goes to a temporary file beside the target, none held in
  // memory; the best one that fitted is the file committed, the others are
  // removed, and nothing replaces the target unless the save succeeds.
  using Writer = std::unique_ptr<platform::SafeFileWriter>;
  auto open = [&]() -> Writer {
    auto writer = std::make_unique<platform::SafeFileWriter>(path);
    return OpenOrSay(owner, *writer) ? std::move(writer) : nullptr;
  };
  int low = 1, high = 100, quality = 60, trials = 0;
  Writer best;
  int bestQuality = 0;
  int64_t size = 0;
  while (trials < 30) {
    Writer trial = open();
    const Trial result =
        trial ? EncodeTrial(*trial, pixels, width, height, kind, quality, maxBytes, size) : Trial::Failed;
    if (result == Trial::Failed) {
      ShowSaveFailed(owner);
      return 0;
    }
    const bool fits = result == Trial::Fits;
    int step = fits ? high - quality : quality - low;
    int next = fits ? quality + (high - quality) / 2 : low + (quality - low) / 2;
    if (std::abs(step) < 2) trials = 30;
    ++trials;
    if (fits) {
      low = quality;
      best = std::move(trial);
      bestQuality = quality;
    } else {
      high = quality;
    }
    quality = next;
  }
  if (bestQuality != low) {
    // Nothing fitted: the best effort is quality 1, whatever its size.
    best = open();
    if (!best || EncodeTrial(*best, pixels, width, height, kind, low, -1, size) != Trial::Fits) {
      ShowSaveFailed(owner);
      return 0;
    }
    if (limitMissed) *limitMissed = size > maxBytes;
  }
  if (!best->Commit()) {
    ShowSaveFailed(owner);
    return 0;
  }
  lastFittedJpegQuality() = low;
  return 1;
}

int Width(const PackedDib* dib) { return dib ? GetDibWidth(dib) : 0; }
int Height(const PackedDib* dib) { return dib ? GetDibHeight(dib) : 0; }

}  // namespace

bool EncodeRgbAsJpeg(std::vector<uint8_t>& out, const uint8_t* rgb, int width, int height, JpegSaveKind kind,
                     int quality) {
  return EncodeToMemory(out, RgbRowsOf(rgb, width), width, height, kind, quality);
}

int SaveRgbAsJpeg(WindowRef owner, const std::string& path, const uint8_t* rgb, int width, int height,
                  JpegSaveKind kind, int quality) {
  return SaveToFile(owner, path, RgbRowsOf(rgb, width), width, height, kind, quality);
}

int SaveRgbAsJpegWithinSize(WindowRef owner, const std::string& path, const uint8_t* rgb, int width, int height,
                            JpegSaveKind kind, int64_t maxBytes, bool* limitMissed) {
  return SaveWithinSize(owner, path, RgbRowsOf(rgb, width), width, height, kind, maxBytes, limitMissed);
}

bool EncodeDibAsJpeg(std::vector<uint8_t>& out, const PackedDib* dib, JpegSaveKind kind, int quality) {
  return EncodeToMemory(out, BgrRowsOf(dib), Width(dib), Height(dib), kind, quality);
}

int SaveDibAsJpeg(WindowRef owner, const std::string& path, const PackedDib* dib, JpegSaveKind kind, int quality) {
  return SaveToFile(owner, path, BgrRowsOf(dib), Width(dib), Height(dib), kind, quality);
}

int SaveBgrRowsAsJpeg(WindowRef owner, const std::string& path, int width, int height, const BgrRowSource& rows,
                      JpegSaveKind kind, int quality) {
  if (!rows) return 0;
  PixelRows pixels;
  pixels.bgr = true;
  pixels.source = &rows;
  return SaveToFile(owner, path, pixels, width, height, kind, quality);
}

bool StreamDibAsJpeg(const PackedDib* dib, JpegSaveKind kind, int quality, const JpegByteSink& write,
                     bool showProgress) {
  if (!write) return false;
  StreamDestination destination;
  destination.write = &write;
  const bool ok = Encode([&](j_compress_ptr codec) { destination.Attach(codec); }, BgrRowsOf(dib), Width(dib),
                         Height(dib), kind, quality, showProgress);
  return ok && !destination.failed;
}

int SaveBgrRowsAsJpegWithinSize(WindowRef owner, const std::string& path, int width, int height,
                                const BgrRowSource& rows, JpegSaveKind kind, int64_t maxBytes, bool* limitMissed) {
  lastFittedJpegQuality() = -1;
  if (!rows) return 0;
  PixelRows pixels;
  pixels.bgr = true;
  pixels.source = &rows;
  return SaveWithinSize(owner, path, pixels, width, height, kind, maxBytes, limitMissed);
}

int SaveDibAsJpegWithinSize(WindowRef owner, const std::string& path, const PackedDib* dib, JpegSaveKind kind,
                            int64_t maxBytes, bool* limitMissed) {
  return SaveWithinSize(owner, path, BgrRowsOf(dib), Width(dib), Height(dib), kind, maxBytes, limitMissed);
}

}  // namespace lentiva
