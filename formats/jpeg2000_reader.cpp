// JPEG 2000 reader: the whole file is decoded from memory with the library's
// messages dropped.
#include "formats/jpeg2000_reader.h"

#include <openjpeg.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/progress.h"
#include "formats/file_bytes.h"

namespace lentiva {
namespace {

constexpr int32_t kJpeg2000PelsPerMeter = 7834;

void IgnoreCodecMessage(const char*, void*) {}

struct MemoryStream {
  const std::vector<uint8_t>* data;
  size_t pos = 0;
};

OPJ_SIZE_T ReadFromMemory(void* buffer, OPJ_SIZE_T bytes, void* user) {
  auto* m = static_cast<MemoryStream*>(user);
  const size_t left = m->data->size() - m->pos;
  if (left == 0) return OPJ_SIZE_T(-1);
  const size_t n = std::min<size_t>(bytes, left);
  std::memcpy(buffer, m->data->data() + m->pos, n);
  m->pos += n;
  return n;
}

OPJ_OFF_T SkipInMemory(OPJ_OFF_T bytes, void* user) {
  auto* m = static_cast<MemoryStream*>(user);
  const int64_t target = std::clamp<int64_t>(int64_t(m->pos) + bytes, 0, int64_t(m->data->size()));
  const OPJ_OFF_T moved = OPJ_OFF_T(target - int64_t(m->pos));
  m->pos = size_t(target);
  return moved;
}

OPJ_BOOL SeekInMemory(OPJ_OFF_T to, void* user) {
  auto* m = static_cast<MemoryStream*>(user);
  if (to < 0 || uint64_t(to) > m->data->size()) return OPJ_FALSE;
  m->pos = size_t(to);
  return OPJ_TRUE;
}

struct J2kJob {
  opj_codec_t* codec = nullptr;
  opj_stream_t* stream = nullptr;
  opj_image_t* image = nullptr;
  ~J2kJob() {
    if (image) opj_image_destroy(image);
    if (stream) opj_stream_destroy(stream);
    if (codec) opj_destroy_codec(codec);
  }
};

// One sample as 8 bits: signed samples are offset to unsigned first, then the
// value is scaled from its precision.
inline uint8_t SampleTo8Bits(OPJ_INT32 v, const opj_image_comp_t& c) {
  int64_t s = v;
  const int precision = int(c.prec);
  if (c.sgnd && precision > 0) s += int64_t(1) << (precision - 1);
  if (precision > 8)
    s >>= (precision - 8);
  else if (precision > 0 && precision < 8)
    s = s * 255 / ((int64_t(1) << precision) - 1);
  return uint8_t(std::clamp<int64_t>(s, 0, 255));
}

DibPtr ConvertJ2kImageToDib(const opj_image_t* image) {
  if (!image || image->numcomps == 0 || !image->comps) return nullptr;
  const opj_image_comp_t* c = image->comps;
  const uint32_t width = c[0].w, height = c[0].h;
  if (width == 0 || height == 0 || width > uint32_t(kMaxDibSide) || height > uint32_t(kMaxDibSide)) return nullptr;
  bool colour = image->numcomps == 3;
  for (int i = 0; colour && i < 3; ++i)
    colour = c[i].dx == c[0].dx && c[i].dy == c[0].dy && c[i].prec == c[0].prec && c[i].w == width &&
             c[i].h == height && c[i].data;
  if (!c[0].data) return nullptr;
  DibPtr dib = CreateDib(int(width), int(height), colour ? 24 : 8);
  if (!dib) return nullptr;
  BitmapInfoHeader* h = dib->Header();
  h->biXPelsPerMeter = h->biYPelsPerMeter = kJpeg2000PelsPerMeter;
  if (!colour) {
    h->biClrUsed = h->biClrImportant = 256;
    RgbQuad* table = GetDibColorTable(dib.get());
    for (int i = 0; i < 256; ++i) table[i] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  }
  const int32_t rowBytes = GetDibRowBytes(int(width), colour ? 24 : 8);
  uint8_t* bits = GetDibBits(dib.get());
  for (uint32_t r = 0; r < height; ++r) {
    uint8_t* dst = bits + int64_t(height - 1 - r) * rowBytes;
    const int64_t at = int64_t(r) * width;
    for (uint32_t x = 0; x < width; ++x) {
      if (colour) {
        dst[3 * x] = SampleTo8Bits(c[2].data[at + x], c[2]);
        dst[3 * x + 1] = SampleTo8Bits(c[1].data[at + x], c[1]);
        dst[3 * x + 2] = SampleTo8Bits(c[0].data[at + x], c[0]);
      } else {
        dst[x] = SampleTo8Bits(c[0].data[at + x], c[0]);
      }
    }
  }
  return dib;
}

}  // namespace

DibPtr LoadJpeg2000AsDib(const std::string& path, ProgressStop& progress) {
  if (path.size() < 3) return nullptr;
  std::string ending = path.substr(path.size() - 3);
  for (char& ch : ending) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  OPJ_CODEC_FORMAT format;
  if (ending == "J2K")
    format = OPJ_CODEC_J2K;
  else if (ending == "JP2")
    format = OPJ_CODEC_JP2;
  else
    return nullptr;  // JPIP tile streams ("JPT") have no decoder in this library
  progress.Progress(0, ProgressPhase::Reading);

  std::vector<uint8_t> data;
  // The box signature or the codestream's first markers, before the rest is read.
  const std::string_view signature = format == OPJ_CODEC_JP2 ? std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12)
                                                              : std::string_view("\xFF\x4F\xFF\x51", 4);
  if (!ReadWholeFile(path, data, signature.size(), {signature})) return nullptr;
  progress.Progress(20, ProgressPhase::Reading);

  J2kJob job;
  job.codec = opj_create_decompress(format);
  if (!job.codec) return nullptr;
  opj_set_error_handler(job.codec, IgnoreCodecMessage, nullptr);
  opj_set_warning_handler(job.codec, IgnoreCodecMessage, nullptr);
  opj_set_info_handler(job.codec, IgnoreCodecMessage, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(job.codec, &parameters)) return nullptr;

  MemoryStream memory{&data, 0};
  job.stream = opj_stream_create(1 << 16, OPJ_TRUE);
  if (!job.stream) return nullptr;
  opj_stream_set_user_data(job.stream, &memory, nullptr);
  opj_stream_set_user_data_length(job.stream, data.size());
  opj_stream_set_read_function(job.stream, ReadFromMemory);
  opj_stream_set_skip_function(job.stream, SkipInMemory);
  opj_stream_set_seek_function(job.stream, SeekInMemory);

  bool decoded = opj_read_header(job.stream, job.codec, &job.image) && job.image;
  // Refuse sides the image cannot hold before the decoder allocates for them.
  if (decoded)
    decoded = job.image->x1 > job.image->x0 && job.image->y1 > job.image->y0 &&
              job.image->x1 - job.image->x0 <= uint32_t(kMaxDibSide) &&
              job.image->y1 - job.image->y0 <= uint32_t(kMaxDibSide);
  decoded = decoded && opj_decode(job.codec, job.stream, job.image) && opj_end_decompress(job.codec, job.stream);
  if (!decoded) {
    if (format == OPJ_CODEC_JP2) std::fputs("ERROR -> j2k_to_image: failed to decode image!\n", stderr);
    return nullptr;
  }
  data.clear();
  data.shrink_to_fit();
  progress.Progress(80, ProgressPhase::Reading);
  DibPtr dib = ConvertJ2kImageToDib(job.image);
  if (dib) progress.Progress(100, ProgressPhase::Reading);
  return dib;
}

}  // namespace lentiva
