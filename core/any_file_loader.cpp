/*
 * Keeps one shared decoder behind a mutex and uses it to load files as 24-bit images, with the BMP
 * reader as fallback.
 */
#include "core/any_file_loader.h"

#include <mutex>

#include "core/bmp_file.h"
#include "core/progress.h"

namespace lentiva {
namespace {

std::mutex& DecoderMutex() {
  static std::mutex m;
  return m;
}
AnyImageDecoder& Decoder() {
  static AnyImageDecoder decoder;
  return decoder;
}

}  // namespace

void SetAnyImageDecoder(AnyImageDecoder decoder) {
  std::lock_guard<std::mutex> lock(DecoderMutex());
  Decoder() = std::move(decoder);
}

DibPtr LoadAnyImageAsDib24(const std::string& path) {
  if (path.empty()) return nullptr;
  // The installed decoder reads silently, as the BMP reader does here.
  AnyImageDecoder decoder;
  {
    // Copied under the lock but called outside it, so a slow decode blocks neither other loads nor
    // a change of decoder.
    std::lock_guard<std::mutex> lock(DecoderMutex());
    decoder = Decoder();
  }
  DibPtr image = decoder ? decoder(path) : LoadBmpAsDib(path, NoProgress());
  if (!image) return nullptr;
  if (GetDibBitCount(image.get()) == 24) return image;
  return ConvertDibTo24Bit(image.get());
}

}  // namespace lentiva
