// PNG reader and writer. libpng reports errors by longjmp: the functions that
// set the jump point keep every object with a destructor outside their own
// frame (in the job structs), so that nothing is skipped when libpng unwinds.
#include "formats/png_file.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "core/out_of_memory.h"
#include "core/progress.h"
#include "core/save_failure.h"
#include "formats/codec_state.h"
#include "formats/open_refusal.h"
#include "platform/file_door.h"
#include "platform/safe_file.h"

namespace lentiva {
namespace {

// Deflate never packs more than about 1,032 bytes into one: a file whose
// pixel data would need more is cut short, and is refused before allocating.
constexpr int64_t kMaxDeflateRatio = 1100;

// libpng allocates a chunk's whole claimed length before reading it: no
// single block may be larger than the file could hold (or this floor, which
// covers rows, tables and unpacked text).
constexpr png_alloc_size_t kPngAllocationFloor = 8 << 20;

// Lives in LoadPngAsDib's frame, below the one libpng jumps back to, so its destructor runs
// however DecodePng ends. The destructor body frees the libpng structs before the buffers and the
// image go.
struct PngReadJob {
  std::FILE* file = nullptr;
  int64_t fileSize = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<uint8_t> decoded;
  std::vector<png_bytep> rows;
  DibPtr dib;
  const DecodeOptions* options = nullptr;
  ~PngReadJob() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (file) std::fclose(file);
  }
};

// The memory pointer is the job given to png_create_read_struct_2, so fileSize must be known
// before that call. Under an 8 MiB file the floor applies; a 20 MiB file allows blocks of 20 MiB.
// A null result is a failed allocation to libpng.
png_voidp BoundedPngMalloc(png_structp png, png_alloc_size_t size) {
  const auto* job = static_cast<const PngReadJob*>(png_get_mem_ptr(png));
  if (size > std::max<png_alloc_size_t>(kPngAllocationFloor, png_alloc_size_t(job->fileSize))) return nullptr;
  return std::malloc(size);
}

void PngFree(png_structp, png_voidp p) { std::free(p); }

// Rounded division by 255 without dividing. Alpha 128 of 200 over 0: v = 25728, v >> 8 = 100, and
// (25728 + 100) >> 8 = 100. The key must lie in 0..255.
inline uint8_t Blend(int alpha, int c, int key) {
  const int v = alpha * c + (255 - alpha) * key + 128;
  return uint8_t((v + (v >> 8)) >> 8);
}

// One decoded picture row into image row `dibRow`.
void ConvertPngRow(PngReadJob& job, const uint8_t* src, int dibRow, int colorType, int bitDepth, int channels) {
  PackedDib* dib = job.dib.get();
  const int width = GetDibWidth(dib), bits = GetDibBitCount(dib);
  uint8_t* dst = GetDibBits(dib) + int64_t(dibRow) * GetDibRowBytes(width, bits);
  const CodecState& s = codecState();
  const std::array<int, 3> key = job.options->overlayKeyColour;
  if (bits == 24) {
    for (int x = 0; x < width; ++x, dst += 3) {
      const uint8_t* p = src + int64_t(x) * channels;
      // The RGB transparent colour is not expanded to an alpha channel by libpng, so it is matched
      // here, pixel by pixel.
      if (channels == 3) {
        if (s.gifPngTransparent == 1 && p[0] == s.transparentColour[0] && p[1] == s.transparentColour[1] &&
            p[2] == s.transparentColour[2]) {
          // The key is held red first, while a DIB pixel is stored blue first, hence the reversed
          // indices.
          dst[0] = uint8_t(key[2]), dst[1] = uint8_t(key[1]), dst[2] = uint8_t(key[0]);
        } else {
          dst[0] = p[2], dst[1] = p[1], dst[2] = p[0];
        }
      } else {
        const int alpha = p[3];
        // The two ends of the alpha range are shortcuts: Blend would give the same bytes.
        if (alpha == 255) {
          dst[0] = p[2], dst[1] = p[1], dst[2] = p[0];
        } else if (alpha == 0) {
          dst[0] = uint8_t(key[2]), dst[1] = uint8_t(key[1]), dst[2] = uint8_t(key[0]);
        } else {
          dst[0] = Blend(alpha, p[2], key[2]);
          dst[1] = Blend(alpha, p[1], key[1]);
          dst[2] = Blend(alpha, p[0], key[0]);
        }
      }
    }
    return;
  }
  // The image has no 2-bit format, so each source byte of four pixels becomes two bytes of two:
  // 0x1B (0, 1, 2, 3) gives 0x01 and 0x23.
  if (bitDepth == 2) {
    const int64_t sourceBytes = (int64_t(width) + 3) / 4;
    for (int64_t i = 0; i < sourceBytes; ++i) {
      const uint8_t b = src[i];
      const int p0 = b >> 6, p1 = (b >> 4) & 3, p2 = (b >> 2) & 3, p3 = b & 3;
      dst[2 * i] = uint8_t((p0 << 4) | p1);
      // The last source byte may be partly used. At width 5 the second one holds a single pixel:
      // dst[2] is written, and dst[3] would lie past the row's 3 pixel bytes.
      if (2 * i + 1 < (width + 1) / 2) dst[2 * i + 1] = uint8_t((p2 << 4) | p3);
    }
  } else if (bitDepth == 16) {
    // Only 16-bit grey gets here, colour being stripped by libpng. PNG samples are big-endian, so
    // the first byte of each pair is the high one that is kept.
    for (int x = 0; x < width; ++x) dst[x] = src[2 * x];
  } else {
    (void)colorType;
    // Depths 1, 4 and 8 are packed alike in both formats. The bit count is rounded up to whole
    // bytes: 5 pixels of 4 bits take 3.
    std::memcpy(dst, src, size_t((int64_t(width) * bitDepth + 7) / 8));
  }
}

bool DecodePng(PngReadJob& job) {
  // A libpng error comes back here as a second return, and the decode fails. Locals declared below
  // are skipped without destruction, so they must not own anything; buffers belong in the job.
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_structp png = job.png;
  png_infop info = job.info;
  png_init_io(png, job.file);
  // LoadPngAsDib has already consumed the 8 signature bytes, so the file stands just after them.
  png_set_sig_bytes(png, 8);
  // Larger pictures are refused while the header is read, before their sides are cast to int for
  // CreateDib.
  png_set_user_limits(png, kMaxDibSide, kMaxDibSide);
  png_set_chunk_malloc_max(png, std::max<png_alloc_size_t>(kPngAllocationFloor, png_alloc_size_t(job.fileSize)));
  png_set_chunk_cache_max(png, 1000);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlaceType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlaceType, nullptr, nullptr);
  CodecState& s = codecState();
  // Remembered beyond this load: EncodePng writes an interlaced file when this is set.
  s.lastImageInterlaced = interlaceType != PNG_INTERLACE_NONE ? 1 : 0;

  png_bytep transAlpha = nullptr;
  int transCount = 0;
  png_color_16p transColor = nullptr;
  png_colorp palette = nullptr;
  int paletteCount = 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    // The alpha list may be shorter than the palette; entries past transCount count as opaque
    // further down.
    png_get_tRNS(png, info, &transAlpha, &transCount, nullptr);
    png_get_PLTE(png, info, &palette, &paletteCount);
  } else if (colorType == PNG_COLOR_TYPE_RGB &&
             png_get_tRNS(png, info, nullptr, &transCount, &transColor) & PNG_INFO_tRNS) {
    if (transColor && transCount == 1) {
      // Compared with the decoded pixels, which are 8 bits after stripping.
      const int shift = bitDepth == 16 ? 8 : 0;
      // For example, a 16-bit red of 0x1234 is kept as 0x12.
      s.transparentColour = {transColor->red >> shift, transColor->green >> shift, transColor->blue >> shift};
      s.gifPngTransparent = 1;
    }
  }

  png_textp text = nullptr;
  int textCount = 0;
  // Only the first text read ahead of the pixel data is kept. Without one the comment is cleared,
  // or an earlier image's would remain.
  if (png_get_text(png, info, &text, &textCount) > 0 && text && text[0].text)
    SetImageComment(text[0].text, std::strlen(text[0].text));
  else
    s.imageComment.clear();

  const bool indexed = colorType == PNG_COLOR_TYPE_PALETTE || colorType == PNG_COLOR_TYPE_GRAY;
  int dibBits = 24;
  // Depth 2 widens to 4 and 16-bit grey narrows to 8; ConvertPngRow does both.
  if (indexed) dibBits = bitDepth == 1 ? 1 : (bitDepth <= 4 ? 4 : 8);

  const int fileChannels = png_get_channels(png, info);
  // Each row carries one extra filter byte: 100 x 100 pixels in 8-bit RGB need (300 + 1) x 100 =
  // 30,100 bytes.
  const int64_t rawBytes = ((int64_t(width) * fileChannels * bitDepth + 7) / 8 + 1) * int64_t(height);
  // The extra 1 MiB spares small files. A header claiming 10,000 x 10,000 in 8-bit RGB is refused
  // when the file is under about 272 KB.
  if (rawBytes > job.fileSize * kMaxDeflateRatio + (1 << 20)) return false;

  job.dib = CreateDib(int(width), int(height), dibBits);
  if (!job.dib) return false;

  RgbQuad* table = GetDibColorTable(job.dib.get());
  if (colorType == PNG_COLOR_TYPE_GRAY) {
    // 16-bit grey shares the 256 levels, since only its high byte is kept.
    const int n = bitDepth == 1 ? 2 : (bitDepth == 2 ? 4 : (bitDepth == 4 ? 16 : 256));
    for (int i = 0; i < n; ++i) {
      // Spreads the levels evenly from black to white: a 2-bit picture gets 0, 85, 170 and 255.
      const uint8_t v = uint8_t(i * 255 / (n - 1));
      table[i] = RgbQuad{v, v, v, 0};
    }
  } else if (colorType == PNG_COLOR_TYPE_PALETTE && palette) {
    const std::array<int, 3> key = job.options->overlayKeyColour;
    // The palette is cut to what the image's colour table can hold.
    const int entries = std::min(paletteCount, 1 << dibBits);
    for (int i = 0; i < entries; ++i) {
      const int alpha = (transAlpha && i < transCount) ? transAlpha[i] : 255;
      // The first fully transparent entry becomes the transparent index; later ones are still
      // blended but not recorded. LoadPngAsDib resets the index beforehand, which this test relies
      // on.
      if (alpha == 0 && s.transparentIndex == kNoTransparentIndex) {
        s.transparentIndex = i;
        s.gifPngTransparent = 1;
        s.transparentColour = {palette[i].red, palette[i].green, palette[i].blue};
      }
      // Blending the table once with the key colour spares any alpha work on indexed pixels. Alpha
      // 128 of 200 over 0 gives 25600 / 255 = 100.
      auto over = [&](int c, int k) { return uint8_t(c * alpha / 255 + (255 - alpha) * k / 255); };
      table[i].rgbRed = over(palette[i].red, key[0]);
      table[i].rgbGreen = over(palette[i].green, key[1]);
      table[i].rgbBlue = over(palette[i].blue, key[2]);
    }
  }

  // Transformations must be requested before png_read_update_info. Indexed rows are left as the
  // file packs them; grey with alpha becomes RGBA, so that ConvertPngRow sees only 3 or 4
  // channels.
  if (!indexed) {
    if (bitDepth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  }
  double fileGamma = 0;
  if (png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, 2.2, fileGamma);
  // Gives 7 passes for an interlaced file and 1 otherwise.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Asked after the update, so that the row size and channel count are those of the transformed
  // rows.
  const size_t rowBytes = png_get_rowbytes(png, info);
  const int channels = png_get_channels(png, info);
  if (!indexed && channels != 3 && channels != 4) return false;

  const bool interlaced = passes > 1;
  // Each pass of an interlaced picture fills in more pixels of the same rows, so the whole picture
  // is held. Otherwise a single row is reused and converted at once.
  job.decoded.resize(rowBytes * (interlaced ? size_t(height) : 1));
  if (interlaced) {
    job.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) job.rows[y] = job.decoded.data() + rowBytes * y;
  }
  int lastPercent = 0;
  const int64_t total = int64_t(passes) * height;
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      // Progress runs across all passes: with 100 rows and 7 passes, row 50 of pass 3 is 350 of
      // 700, or 50 percent.
      const int percent = int((int64_t(y) + int64_t(pass) * height) * 100 / total);
      if (percent > lastPercent) {
        ProgressOf(*job.options).Progress(percent, ProgressPhase::Reading);
        lastPercent = percent;
      }
      png_bytep row = interlaced ? job.rows[y] : job.decoded.data();
      png_read_row(png, row, nullptr);
      // The image is stored bottom row first, so picture row 0 goes to height - 1.
      if (!interlaced) ConvertPngRow(job, row, int(height - 1 - y), colorType, bitDepth, channels);
    }
  }
  // Reads what follows the pixels; a libpng error there still fails the whole decode.
  png_read_end(png, nullptr);
  if (interlaced)
    for (png_uint_32 y = 0; y < height; ++y)
      ConvertPngRow(job, job.rows[y], int(height - 1 - y), colorType, bitDepth, channels);
  return true;
}

// The destructor body frees the libpng structs while the writer they point to still exists. The
// writer may replace only a file written by this run.
struct PngWriteJob {
  platform::SafeFileWriter out;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  std::vector<png_color> palette;
  std::vector<png_byte> trans;
  ProgressStop& progress;
  PngWriteJob(const std::string& path, ProgressStop& p) : out(path, platform::Existing::IfWrittenHere), progress(p) {}
  ~PngWriteJob() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

// The bytes go through the writer, which keeps the cause of a failed write.
void PngWriteData(png_structp png, png_bytep data, size_t size) {
  auto* out = static_cast<platform::SafeFileWriter*>(png_get_io_ptr(png));
  // png_error does not return: it goes through PngWriteError back to the jump point in EncodePng.
  if (!out->Write(data, size)) png_error(png, "Write Error");
}
// Deliberately empty but still passed: given a null flush function, libpng would use its own,
// which takes the I/O pointer for a FILE.
void PngFlushData(png_structp) {}

// libpng requires an error handler not to return, hence the jump.
void PngWriteError(png_structp png, png_const_charp message) {
  std::fprintf(stderr, "writepng libpng error: %s\n", message);
  png_longjmp(png, 1);
}

// Picture row r (from the top) in the layout PNG wants.
void PackPngRow(const PackedDib* dib, int r, uint8_t* dst) {
  const int width = GetDibWidth(dib), height = GetDibHeight(dib), bits = GetDibBitCount(dib);
  // Undoes the bottom-up order: r = 0 reads the last stored row.
  const uint8_t* src = GetDibBits(dib) + int64_t(height - 1 - r) * GetDibRowBytes(width, bits);
  if (bits == 24) {
    for (int x = 0; x < width; ++x, src += 3, dst += 3) dst[0] = src[2], dst[1] = src[1], dst[2] = src[0];
  } else {
    // Only the pixel bytes are copied, without the padding that ends a stored row.
    std::memcpy(dst, src, size_t((int64_t(width) * bits + 7) / 8));
  }
}

bool EncodePng(PngWriteJob& job, const PackedDib* dib) {
  // The same rule as in DecodePng: anything that owns memory is in the job. Everything set on
  // `info` must come before png_write_info, which writes the header chunks.
  if (setjmp(png_jmpbuf(job.png))) return false;
  png_structp png = job.png;
  png_infop info = job.info;
  const int width = GetDibWidth(dib), height = GetDibHeight(dib), bits = GetDibBitCount(dib);
  // Zero also stands for true colour in the tests below.
  const int paletteCount = bits <= 8 ? (1 << bits) : 0;
  const CodecState& s = codecState();
  const bool interlaced = s.lastImageInterlaced != 0;

  png_set_write_fn(png, &job.out, PngWriteData, PngFlushData);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bits == 24 ? 8 : bits,
               paletteCount ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (paletteCount) {
    // The image's real table, black past its end.
    const RgbQuad* table = GetDibColorTable(dib);
    // An 8-bit image with 200 colours gets a palette of 256, the last 56 black, so no pixel value
    // points outside it.
    const int present = int(std::min<uint32_t>(GetDibColorCount(dib), uint32_t(paletteCount)));
    job.palette.assign(size_t(paletteCount), png_color{0, 0, 0});
    for (int i = 0; i < present; ++i) job.palette[i] = png_color{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue};
    png_set_PLTE(png, info, job.palette.data(), paletteCount);
    // The index comes from the shared codec state and not from this image, so it is checked
    // against the palette's size before use.
    if (s.gifPngTransparent == 1 && s.transparentIndex >= 0 && s.transparentIndex < paletteCount) {
      // Every entry is opaque except the transparent one.
      job.trans.assign(size_t(paletteCount), 255);
      job.trans[s.transparentIndex] = 0;
      png_set_tRNS(png, info, job.trans.data(), paletteCount, nullptr);
    }
  } else {
    if (s.gifPngTransparent == 1) {
      png_color_16 colour{};
      colour.red = png_uint_16(s.transparentColour[0]);
      colour.green = png_uint_16(s.transparentColour[1]);
      colour.blue = png_uint_16(s.transparentColour[2]);
      // In true colour, transparency is a single colour: each pixel equal to it reads as
      // transparent.
      png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    png_color_16 white{};
    white.red = white.green = white.blue = 255;
    png_set_bKGD(png, info, &white);
  }
  png_time modified;
  png_convert_from_time_t(&modified, std::time(nullptr));
  png_set_tIME(png, info, &modified);
  png_text title{};
  if (!s.imageComment.empty()) {
    title.compression = PNG_TEXT_COMPRESSION_NONE;
    title.key = const_cast<char*>("Title");
    // The text is only borrowed from the codec state; png_set_text makes its own copy.
    title.text = const_cast<char*>(s.imageComment.c_str());
    title.text_length = s.imageComment.size();
    png_set_text(png, info, &title, 1);
  }
  png_write_info(png, info);

  const size_t rowBytes = bits == 24 ? size_t(3) * width : size_t((int64_t(width) * bits + 7) / 8);
  if (!interlaced) {
    job.pixels.resize(rowBytes);
    int lastPercent = 0;
    for (int r = 0; r < height; ++r) {
      const int percent = int(int64_t(r) * 100 / height);
      if (percent > lastPercent) job.progress.Progress(lastPercent = percent, ProgressPhase::Writing);
      PackPngRow(dib, r, job.pixels.data());
      png_write_row(png, job.pixels.data());
    }
  } else {
    // Every pass goes through all the rows again and libpng picks the pixels it needs, so the
    // packed picture is kept whole.
    job.pixels.resize(rowBytes * size_t(height));
    job.rows.resize(size_t(height));
    for (int r = 0; r < height; ++r) {
      job.rows[r] = job.pixels.data() + rowBytes * size_t(r);
      PackPngRow(dib, r, job.rows[r]);
    }
    const int passes = png_set_interlace_handling(png);
    int lastPercent = 1;
    for (int pass = 0; pass < passes; ++pass)
      for (int r = 0; r < height; ++r) {
        const int percent = int((int64_t(r) + int64_t(pass) * height) * 100 / (int64_t(passes) * height));
        if (percent > lastPercent) job.progress.Progress(lastPercent = percent, ProgressPhase::Writing);
        png_write_row(png, job.rows[r]);
      }
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

DibPtr LoadPngAsDib(const std::string& path, const DecodeOptions& options) {
  CodecState& s = codecState();
  // Reset before the file is opened, so that even a failed load leaves no transparency from an
  // earlier image. The comment and the interlace flag change only in DecodePng.
  s.transparentColour = {255, 255, 255};
  s.transparentIndex = kNoTransparentIndex;
  s.gifPngTransparent = 0;

  PngReadJob job;
  job.options = &options;
  job.file = OpenPictureForReading(path);
  if (!job.file) return nullptr;
  if (std::fseek(job.file, 0, SEEK_END) != 0) return nullptr;
  job.fileSize = std::ftell(job.file);
  // A file shorter than the signature cannot be a PNG. The rewind is needed because measuring left
  // the position at the end.
  if (job.fileSize < 8 || std::fseek(job.file, 0, SEEK_SET) != 0) return nullptr;
  png_byte signature[8];
  if (std::fread(signature, 1, 8, job.file) != 8 || png_sig_cmp(signature, 0, 8) != 0) return nullptr;
  // Created only now that job.fileSize is set, as BoundedPngMalloc reads it from the first
  // allocation on.
  job.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, &job, BoundedPngMalloc,
                                     PngFree);
  if (!job.png) return nullptr;
  job.info = png_create_info_struct(job.png);
  if (!job.info) return nullptr;
  // Growing the job's vectors can throw; that unwinds normally, unlike a libpng error, and is
  // noted as a lack of memory.
  try {
    if (!DecodePng(job)) return nullptr;
  } catch (const std::bad_alloc&) {
    NoteOutOfMemory();
    return nullptr;
  }
  return std::move(job.dib);
}

Status SaveDibAsPng(const std::string& path, const PackedDib* dib, ProgressStop& progress) {
  if (!dib) return Status::Failed();
  const int bits = GetDibBitCount(dib);
  // Other depths have no layout in PackPngRow. The size test refuses an image whose header
  // describes more bytes than its block holds, which the row copies would read past.
  if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || GetDibWidth(dib) == 0 || GetDibHeight(dib) == 0 ||
      GetDibTotalSize(dib) > int64_t(dib->BlockSize()))
    return Status::Failed();
  PngWriteJob job(path, progress);
  if (!job.out.Open()) return SaveFailed(job.out.Status());
  job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteError, nullptr);
  if (!job.png) return SaveOutOfMemory();
  job.info = png_create_info_struct(job.png);
  if (!job.info) return SaveOutOfMemory();
  bool encoded = false;
  try {
    encoded = EncodePng(job, dib);
  } catch (const std::bad_alloc&) {
    return SaveOutOfMemory();
  }
  if (!encoded) {
    // Reached on a libpng error or a failed write; Commit is not called on this path.
    job.out.Fail();
    // A write that failed says why; libpng's own errors are none of the user's.
    return job.out.Status().ok() ? Status::Failed() : SaveFailed(job.out.Status());
  }
  // The structs go before the commit, and the cleared pointer keeps the job's destructor from
  // freeing them again.
  png_destroy_write_struct(&job.png, &job.info);
  job.png = nullptr;
  return job.out.Commit() ? Status::Ok() : SaveFailed(job.out.Status());
}

}  // namespace lentiva
