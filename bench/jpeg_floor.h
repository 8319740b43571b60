// The floor the file benchmarks measure the program against: libjpeg-turbo
// alone, in a plain program. Files are read and written through stdio as the
// project does, output buffers are left unfilled until decoded into, the
// encoder writes straight to the file, and one fsync ends it (the project's
// writer syncs too). With a camera's Exif the floor keeps the source's Exif
// block, makes its thumbnail anew from the picture in memory and writes both
// as the encoder's APP1 marker: one write.
#pragma once

#include <jpeglib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/camera_exif.h"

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
  std::vector<uint8_t> exif_;
  // With `keepExif` the file's APP1 segments are kept for exif().
  Decoder(const std::string& path, const uint8_t* data = nullptr, size_t size = 0, bool keepExif = false) {
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    if (keepExif) jpeg_save_markers(&d, JPEG_APP0 + 1, 0xFFFF);
    if (data) {
      jpeg_mem_src(&d, data, static_cast<unsigned long>(size));
    } else {
      file = std::fopen(path.c_str(), "rb");
      jpeg_stdio_src(&d, file);
    }
    jpeg_read_header(&d, TRUE);
    // The saved segments go with the decoding's memory: copied now.
    for (jpeg_saved_marker_ptr m = d.marker_list; keepExif && m && exif_.empty(); m = m->next)
      if (m->marker == JPEG_APP0 + 1 && IsExifPayload(m->data, m->data_length))
        exif_.assign(m->data, m->data + m->data_length);
    d.out_color_space = JCS_EXT_BGR;
  }
  ~Decoder() {
    jpeg_destroy_decompress(&d);
    if (file) std::fclose(file);
  }
  // The payload of the first Exif APP1 segment, when kept.
  const std::vector<uint8_t>& exif() const { return exif_; }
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
  // Into the file, or into memory when `f` is null (memory()).
  explicit Encoder(std::FILE* f) {
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    if (f) jpeg_stdio_dest(&c, f);
    else jpeg_mem_dest(&c, &mem_, &memSize_);
  }
  ~Encoder() {
    jpeg_destroy_compress(&c);
    std::free(mem_);
  }
  std::vector<uint8_t> memory() const { return {mem_, mem_ + memSize_}; }
  // Rows `stride` bytes apart (0: w * 3); an Exif payload becomes the APP1
  // marker in place of the JFIF one.
  void Run(const uint8_t* bgr, int w, int h, int quality, const std::vector<uint8_t>* exif = nullptr,
           size_t stride = 0) {
    if (!stride) stride = size_t(w) * 3;
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (exif && !exif->empty()) c.write_JFIF_header = FALSE;
    jpeg_start_compress(&c, TRUE);
    if (exif && !exif->empty()) jpeg_write_marker(&c, JPEG_APP0 + 1, exif->data(), unsigned(exif->size()));
    while (c.next_scanline < c.image_height) {
      JSAMPROW row = const_cast<uint8_t*>(bgr) + stride * c.next_scanline;
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
  }

 private:
  unsigned char* mem_ = nullptr;
  unsigned long memSize_ = 0;
};

// A thumbnail of the picture (rows `stride` bytes apart) as a JPEG within
// 160 x 120: each of its pixels the mean of a 4 x 4 grid of samples of its
// part of the picture.
inline std::vector<uint8_t> ThumbnailJpeg(const uint8_t* bgr, int w, int h, size_t stride) {
  const int tw = w * 120 >= h * 160 ? 160 : std::max(1, w * 120 / h);
  const int th = w * 120 >= h * 160 ? std::max(1, h * 160 / w) : 120;
  std::vector<uint8_t> small(size_t(tw) * th * 3);
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x)
      for (int k = 0; k < 3; ++k) {
        int sum = 0;
        for (int j = 0; j < 4; ++j)
          for (int i = 0; i < 4; ++i) {
            const int sx = int((int64_t(x) * 4 + i) * w / (int64_t(tw) * 4));
            const int sy = int((int64_t(y) * 4 + j) * h / (int64_t(th) * 4));
            sum += bgr[stride * size_t(sy) + size_t(sx) * 3 + size_t(k)];
          }
        small[(size_t(y) * tw + size_t(x)) * 3 + size_t(k)] = uint8_t(sum / 16);
      }
  Encoder e(nullptr);
  e.Run(small.data(), tw, th, 75);
  return e.memory();
}

// The source's Exif payload with a thumbnail of the picture; empty without one.
inline std::vector<uint8_t> ExifFor(const std::vector<uint8_t>& source, const uint8_t* bgr, int w, int h,
                                    size_t stride) {
  if (source.empty()) return {};
  return WithThumbnail(source, ThumbnailJpeg(bgr, w, h, stride));
}

// One or two images of w x h encoded one after the other into the file, each
// with its Exif payload when given.
inline void EncodeToFile(const std::string& path, int w, int h, int quality, const uint8_t* a,
                         const uint8_t* b = nullptr, const std::vector<uint8_t>* exifA = nullptr,
                         const std::vector<uint8_t>* exifB = nullptr) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  Encoder(f).Run(a, w, h, quality, exifA);
  if (b) Encoder(f).Run(b, w, h, quality, exifB);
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

// The file's bytes; none when it cannot be read.
inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  std::FILE* f = ec ? nullptr : std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::vector<uint8_t> bytes(size);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  bytes.resize(got);
  return bytes;
}

// The pair's two files side by side in one JPEG, both eyes decoded straight
// into their halves; with `exif` the left file's Exif with a new thumbnail.
inline void SideBySideFloor(const std::string& left, const std::string& right, const std::string& out, int quality,
                            bool twoThreads, bool exif = false) {
  Decoder l(left, nullptr, 0, exif), r(right);
  const int w = l.w(), h = l.h();
  const size_t row = size_t(w) * 3;
  Buffer sbs = Uninitialised(2 * row * size_t(h));
  DecodeBoth(l, r, sbs.get(), sbs.get(), 2 * row, w, twoThreads);
  const std::vector<uint8_t> app1 = exif ? ExifFor(l.exif(), sbs.get(), 2 * w, h, 2 * row) : std::vector<uint8_t>();
  EncodeToFile(out, 2 * w, h, quality, sbs.get(), nullptr, &app1);
}

// The colour (red/cyan) anaglyph of the pair's two files written as a JPEG:
// both eyes decoded, the red of the left eye with the rest of the right one;
// with `exif` the left file's Exif with a new thumbnail.
inline void AnaglyphFloor(const std::string& left, const std::string& right, const std::string& out, int quality,
                          bool twoThreads, bool exif = false) {
  Decoder l(left, nullptr, 0, exif), r(right);
  const int w = l.w(), h = l.h();
  const size_t row = size_t(w) * 3;
  Buffer a = Uninitialised(row * size_t(h)), b = Uninitialised(row * size_t(h));
  DecodeBoth(l, r, a.get(), b.get(), row, 0, twoThreads);
  uint8_t* p = a.get();
  const uint8_t* q = b.get();
  for (size_t i = 0, n = row * size_t(h); i < n; i += 3) p[i] = q[i], p[i + 1] = q[i + 1];
  const std::vector<uint8_t> app1 = exif ? ExifFor(l.exif(), a.get(), w, h, row) : std::vector<uint8_t>();
  EncodeToFile(out, w, h, quality, a.get(), nullptr, &app1);
}

// The two eyes encoded one after the other into one file, as an MPO holds
// them (without its index); with `exif` each eye with its own file's Exif and
// a new thumbnail of it.
inline void TwoEyeFloor(const std::string& left, const std::string& right, const std::string& out, int quality,
                        bool twoThreads, bool exif = false) {
  Decoder l(left, nullptr, 0, exif), r(right, nullptr, 0, exif);
  const int w = l.w(), h = l.h();
  const size_t row = size_t(w) * 3;
  Buffer a = Uninitialised(row * size_t(h)), b = Uninitialised(row * size_t(h));
  DecodeBoth(l, r, a.get(), b.get(), row, 0, twoThreads);
  std::vector<uint8_t> exifA, exifB;
  if (exif) exifA = ExifFor(l.exif(), a.get(), w, h, row), exifB = ExifFor(r.exif(), b.get(), w, h, row);
  EncodeToFile(out, w, h, quality, a.get(), b.get(), &exifA, &exifB);
}

// `count` jobs on `threads` threads, each taking the next job when done.
inline void OnThreads(int count, int threads, const std::function<void(int)>& job) {
  std::atomic<int> next{0};
  auto run = [&] {
    for (int i; (i = next.fetch_add(1)) < count;) job(i);
  };
  std::vector<std::thread> others;
  for (int t = 1; t < threads; ++t) others.emplace_back(run);
  run();
  for (std::thread& t : others) t.join();
}

}  // namespace lentiva::bench
