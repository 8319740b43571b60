// The floor the file benchmarks measure the program against: libjpeg-turbo
// alone, in a plain program. Files are read and written through stdio as the
// project does, output buffers are left unfilled until decoded into, the
// encoder writes straight to the file, and one fsync ends it (the project's
// writer syncs too).
#pragma once

#include <jpeglib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace lentiva::bench {

// Output buffers are allocated as the project allocates its images (on huge
// pages from 4 MiB), so that a ratio measures passes over the pixels, not
// the cost of first touching fresh 4 KiB pages.
struct FreeBuffer {
  void operator()(uint8_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t[], FreeBuffer>;
inline Buffer Uninitialised(size_t bytes) {
  constexpr size_t kHugePage = size_t(2) << 20;
  if (bytes < 2 * kHugePage) return Buffer(static_cast<uint8_t*>(std::malloc(bytes)));
  auto* p = static_cast<uint8_t*>(std::aligned_alloc(kHugePage, (bytes + kHugePage - 1) / kHugePage * kHugePage));
  if (p) madvise(p, bytes, MADV_HUGEPAGE);
  return Buffer(p);
}

struct Decoder {
  jpeg_decompress_struct d{};
  jpeg_error_mgr err{};
  std::FILE* file = nullptr;
  Decoder(const std::string& path, const uint8_t* data = nullptr, size_t size = 0) {
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    if (data) {
      jpeg_mem_src(&d, data, static_cast<unsigned long>(size));
    } else {
      file = std::fopen(path.c_str(), "rb");
      jpeg_stdio_src(&d, file);
    }
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_BGR;
  }
  ~Decoder() {
    jpeg_destroy_decompress(&d);
    if (file) std::fclose(file);
  }
  int w() const { return int(d.image_width); }
  int h() const { return int(d.image_height); }
  // Into `out` from column `x0` of rows `stride` bytes apart, top-down.
  void Into(uint8_t* out, size_t stride, int x0) {
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = out + stride * d.output_scanline + size_t(x0) * 3;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
  }
};

struct Encoder {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  explicit Encoder(std::FILE* f) {
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
  }
  ~Encoder() { jpeg_destroy_compress(&c); }
  void Run(const uint8_t* bgr, int w, int h, int quality) {
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      JSAMPROW row = const_cast<uint8_t*>(bgr) + size_t(w) * 3 * c.next_scanline;
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
  }
};

// One or two images of w x h encoded one after the other into the file.
inline void EncodeToFile(const std::string& path, int w, int h, int quality, const uint8_t* a,
                         const uint8_t* b = nullptr) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  Encoder(f).Run(a, w, h, quality);
  if (b) Encoder(f).Run(b, w, h, quality);
  std::fflush(f);
  fsync(fileno(f));
  std::fclose(f);
}

// Decodes both eyes, one after the other or at the same time.
inline void DecodeBoth(Decoder& l, Decoder& r, uint8_t* a, uint8_t* b, size_t stride, int xb, bool twoThreads) {
  if (!twoThreads) {
    l.Into(a, stride, 0);
    r.Into(b, stride, xb);
    return;
  }
  std::thread other([&] { l.Into(a, stride, 0); });
  r.Into(b, stride, xb);
  other.join();
}

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::vector<uint8_t> bytes(std::filesystem::file_size(path));
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  bytes.resize(got);
  return bytes;
}

// The colour (red/cyan) anaglyph of the pair's two files written as a JPEG:
// both eyes decoded, the red of the left eye with the rest of the right one.
inline void AnaglyphFloor(const std::string& left, const std::string& right, const std::string& out, int quality,
                          bool twoThreads) {
  Decoder l(left), r(right);
  const int w = l.w(), h = l.h();
  const size_t row = size_t(w) * 3;
  Buffer a = Uninitialised(row * size_t(h)), b = Uninitialised(row * size_t(h));
  DecodeBoth(l, r, a.get(), b.get(), row, 0, twoThreads);
  uint8_t* p = a.get();
  const uint8_t* q = b.get();
  for (size_t i = 0, n = row * size_t(h); i < n; i += 3) p[i] = q[i], p[i + 1] = q[i + 1];
  EncodeToFile(out, w, h, quality, a.get());
}

}  // namespace lentiva::bench
