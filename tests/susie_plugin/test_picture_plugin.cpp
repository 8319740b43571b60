// A small import plug-in for the tests: reads "*.tpi" files made of the
// signature "TPI1", a width byte, a height byte and width x height grey
// levels, top row first, into an 8-bit grey bitmap.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Built a second time with more formats (each further one "*.tNN", "Test
// picture NN", read as the first) for the tests of the format table's size.
#ifndef TEST_PLUGIN_FORMATS
#define TEST_PLUGIN_FORMATS 1
#endif

namespace {

int32_t CopyInfo(const char* text, char* buffer, int32_t length) {
  if (!buffer || length <= 0) return 0;
  std::snprintf(buffer, size_t(length), "%s", text);
  return int32_t(std::strlen(buffer));
}

struct Header {
  uint32_t biSize;
  int32_t biWidth, biHeight;
  uint16_t biPlanes, biBitCount;
  uint32_t biCompression, biSizeImage;
  int32_t biXPelsPerMeter, biYPelsPerMeter;
  uint32_t biClrUsed, biClrImportant;
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t GetPluginInfo(int32_t infoNumber, char* buffer, int32_t length) {
  switch (infoNumber) {
    case 0: return CopyInfo("00IN", buffer, length);
    case 1: return CopyInfo("Test picture plug-in", buffer, length);
    case 2: return CopyInfo("*.tpi", buffer, length);
    case 3: return CopyInfo("Test picture", buffer, length);
    default: break;
  }
  const int format = (infoNumber - 2) / 2;
  if (infoNumber < 2 || format >= TEST_PLUGIN_FORMATS) return 0;
  char text[32];
  std::snprintf(text, sizeof text, infoNumber % 2 == 0 ? "*.t%02d" : "Test picture %02d", format);
  return CopyInfo(text, buffer, length);
}

__attribute__((visibility("default"))) int32_t IsSupported(const char*, intptr_t fileDescriptor) {
  char signature[4] = {};
  return pread(int(fileDescriptor), signature, 4, 0) == 4 && std::memcmp(signature, "TPI1", 4) == 0;
}

__attribute__((visibility("default"))) int32_t GetPicture(const char* path, intptr_t offset, uint32_t flag,
                                                          void** info, void** bits, void*, intptr_t) {
  if (flag != 0 || offset != 0) return 1;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return 1;
  std::vector<unsigned char> data(6 + 255 * 255);
  const size_t n = std::fread(data.data(), 1, data.size(), f);
  std::fclose(f);
  if (n < 6) return 1;
  const int w = data[4], h = data[5];
  if (w == 0 || h == 0 || n < size_t(6 + w * h)) return 1;
  const int rowBytes = (w + 3) & ~3;
  Header* header = static_cast<Header*>(std::calloc(1, sizeof(Header) + 256 * 4));
  unsigned char* pixels = static_cast<unsigned char*>(std::calloc(size_t(rowBytes) * size_t(h), 1));
  if (!header || !pixels) {
    std::free(header);
    std::free(pixels);
    return 1;
  }
  header->biSize = 40;
  header->biWidth = w;
  header->biHeight = h;
  header->biPlanes = 1;
  header->biBitCount = 8;
  unsigned char* table = reinterpret_cast<unsigned char*>(header + 1);
  for (int i = 0; i < 256; ++i) table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = static_cast<unsigned char>(i);
  for (int y = 0; y < h; ++y) std::memcpy(pixels + size_t(h - 1 - y) * size_t(rowBytes), &data[6 + size_t(y * w)], size_t(w));
  *info = header;
  *bits = pixels;
  return 0;
}

}  // extern "C"
