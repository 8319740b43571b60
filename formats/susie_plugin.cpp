// Loading import plug-ins with dlopen and decoding through them.
#include "formats/susie_plugin.h"

#include <mutex>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/path_utils.h"
#include "formats/open_refusal.h"
#include "platform/file_door.h"
#include "platform/trusted_file.h"

namespace lentiva {
namespace {

// Finds plug-in libraries in a folder, asks each for its formats, and decodes pictures through the
// functions it exports. LoadSusiePlugins fills the one table that susiePlugins() returns: a list
// of modules and four parallel lists of formats, tied together by the module index.
// LoadImageWithSusiePlugin takes such an index, matches the file with the module's first pattern
// and copies the plug-in's blocks into one packed image. Loading must come before decoding, and
// each load empties the table first, so older indexes and module references no longer hold.
constexpr int kInfoBufferSize = 200;
// More formats than any plug-in declares; stops a plug-in that never ends its list.
constexpr int kMaxFormatsPerModule = 64;

// Folds only A to Z, whatever the locale; other bytes must be identical.
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool EndsWithSpi(const std::string& name) {
  // A bare ".spi" is refused, and the length test keeps size() - 4 from wrapping on short names.
  return name.size() > 4 && EqualNoCase(name.substr(name.size() - 4), ".spi");
}

// Information text `number` of the module, or "" when it has none.
std::string PluginInfo(const SusiePluginModule& m, int number) {
  char buffer[kInfoBufferSize] = {};
  const int32_t n = m.GetPluginInfo(number, buffer, kInfoBufferSize);
  // Forces an end on the text even when the plug-in filled the whole buffer. The returned count
  // only tells whether there is a text; its length is that up to the first zero byte.
  buffer[kInfoBufferSize - 1] = 0;
  if (n <= 0) return {};
  return std::string(buffer, strnlen(buffer, kInfoBufferSize));
}

// "*.pic;*.pct" becomes "pic;pct".
std::string PatternExtensions(const std::string& pattern) {
  std::string out;
  for (char c : pattern)
    if (c != '*' && c != '.') out.push_back(c);
  return out;
}

// The plug-in's blocks are given back with free, so they must not be held by a plain unique_ptr,
// which would use delete.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using MallocBlock = std::unique_ptr<void, FreeDeleter>;

// The plug-in's two blocks as one packed image, or null when the header is
// not one this program can hold.
DibPtr PackPluginBitmap(const void* info, const void* bits) {
  // Copied out because the plug-in's block need not be aligned for the header type.
  BitmapInfoHeader h;
  std::memcpy(&h, info, sizeof h);
  const int bitCount = h.biBitCount;
  if (h.biSize != sizeof(BitmapInfoHeader) || h.biCompression != 0) return nullptr;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return nullptr;
  // Checked before any size is computed. A negative height, which marks a top-down bitmap, is
  // refused too.
  if (h.biWidth <= 0 || h.biWidth > kMaxDibSide || h.biHeight <= 0 || h.biHeight > kMaxDibSide) return nullptr;
  // 2, 16 or 256 colours for 1, 4 or 8 bits. Above 8 bits the limit is 0, so a header that claims
  // a colour table there is refused.
  const uint32_t maxColors = bitCount <= 8 ? 1u << bitCount : 0;
  if (h.biClrUsed > maxColors) return nullptr;
  // A biClrUsed of 0 means a full table: 4 bits with 0 gives 16 entries.
  const size_t colors = bitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : maxColors) : 0;
  const size_t infoSize = sizeof(BitmapInfoHeader) + colors * sizeof(RgbQuad);
  const size_t rowBytes = size_t(GetDibRowBytes(h.biWidth, bitCount));
  const size_t bitsSize = rowBytes * size_t(h.biHeight);
  DibPtr dib = PackedDib::Allocate(infoSize + bitsSize + kDibSpareBytes, true);
  if (!dib) return nullptr;
  std::memcpy(dib->Data(), info, infoSize);
  // The header may leave this at 0 for uncompressed bits, so the computed size replaces it.
  dib->Header()->biSizeImage = uint32_t(bitsSize);
  std::memcpy(GetDibBits(dib.get()), bits, bitsSize);
  return dib;
}

}  // namespace

SusiePluginTable::~SusiePluginTable() {
  for (SusiePluginModule& m : susiePluginModules)
    platform::UnloadTrustedLibrary(m.library);
}

SusiePluginTable& susiePlugins() {
  static SusiePluginTable table;
  return table;
}

// The function pointers in the table point into the libraries, so no decode may be running. All
// lists are cleared together to leave no format naming a module that is gone.
void UnloadSusiePlugins() {
  SusiePluginTable& t = susiePlugins();
  for (SusiePluginModule& m : t.susiePluginModules)
    platform::UnloadTrustedLibrary(m.library);
  t.susiePluginModules.clear();
  t.susieFormatModule.clear();
  t.susieFormatExtensions.clear();
  t.susieFormatPatterns.clear();
  t.susieFormatTypeNames.clear();
}

int LoadSusiePlugins(const std::string& folder) {
  UnloadSusiePlugins();
  // A relative folder would follow the working folder, wherever it was started.
  if (folder.empty() || folder[0] != '/') return 0;
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> files;
  // The error_code forms do not throw: a folder that is missing or fails midway just ends the
  // listing. Each file has its own code, so one that cannot be examined does not stop the others.
  for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    if (it->is_regular_file(fileEc) && EndsWithSpi(it->path().filename().string())) files.push_back(it->path().string());
  }
  // Directory order is unspecified; sorting makes the module indexes, and so the order in which
  // plug-ins are tried, repeatable.
  std::sort(files.begin(), files.end());
  SusiePluginTable& t = susiePlugins();
  for (const std::string& file : files) {
    if (t.susiePluginCount() >= kMaxSusiePlugins || t.susieFormatCount() >= kMaxSusieFormats) break;
    void* library = platform::LoadTrustedLibrary(file);
    if (!library) continue;
    SusiePluginModule m;
    m.library = library;
    m.GetPluginInfo = reinterpret_cast<SusieGetPluginInfoFn>(dlsym(library, "GetPluginInfo"));
    m.IsSupported = reinterpret_cast<SusieIsSupportedFn>(dlsym(library, "IsSupported"));
    m.GetPicture = reinterpret_cast<SusieGetPictureFn>(dlsym(library, "GetPicture"));
    const std::string kind = m.GetPluginInfo && m.IsSupported && m.GetPicture ? PluginInfo(m, 0) : std::string();
    // Text 0 must have "IN" as its third and fourth characters: "00IN" passes, "00AM" does not. A
    // module lacking one of the three functions has an empty text and is dropped here as well.
    if (kind.size() < 4 || kind.compare(2, 2, "IN") != 0) {
      platform::UnloadTrustedLibrary(library);
      continue;
    }
    // Read before the push, so it is the index the new module gets.
    const int index = t.susiePluginCount();
    t.susiePluginModules.push_back(m);
    for (int f = 0; f < kMaxFormatsPerModule && t.susieFormatCount() < kMaxSusieFormats; ++f) {
      // Formats come in pairs of texts: 2 and 3 for the first, 4 and 5 for the second. The first
      // empty text ends the list.
      const std::string pattern = PluginInfo(m, 2 * f + 2);
      const std::string typeName = PluginInfo(m, 2 * f + 3);
      if (pattern.empty() || typeName.empty()) break;
      t.susieFormatModule.push_back(index);
      t.susieFormatExtensions.push_back(PatternExtensions(pattern));
      t.susieFormatPatterns.push_back(pattern);
      t.susieFormatTypeNames.push_back(typeName);
    }
  }
  return t.susiePluginCount();
}

DibPtr LoadImageWithSusiePlugin(const std::string& path, int moduleIndex) {
  const SusiePluginTable& t = susiePlugins();
  if (moduleIndex < 0 || moduleIndex >= t.susiePluginCount()) return nullptr;
  const SusiePluginModule& m = t.susiePluginModules[size_t(moduleIndex)];
  // For "photo.PIC" this is "*.PIC", which equals a first pattern "*.pic" because case is ignored.
  const std::string pattern = "*." + GetFileExtension(path);
  const std::string first = PluginInfo(m, 2);
  if (!EqualNoCase(first, pattern)) return nullptr;

  // Open only for the IsSupported call; GetPicture is given the path instead.
  const int fd = OpenPictureDescriptorForReading(path);
  if (fd < 0) return nullptr;
  const int32_t supported = m.IsSupported(path.c_str(), intptr_t(fd));
  ::close(fd);
  // A module whose first pattern is "*.j2k" goes on to GetPicture even when it answers no.
  if (!supported && !EqualNoCase(first, "*.j2k")) return nullptr;

  // A plug-in is not known to be reentrant, and pictures decode on several threads.
  static std::mutex pluginCall;
  std::lock_guard<std::mutex> hold(pluginCall);
  void* info = nullptr;
  void* bits = nullptr;
  const int32_t result = m.GetPicture(path.c_str(), 0, 0, &info, &bits, nullptr, 0);
  // Owned before the result is checked, so a block handed over by a failing call is freed too.
  // Both are freed before the lock is released, being declared after it.
  MallocBlock infoBlock(info), bitsBlock(bits);
  if (result != 0 || !info || !bits) return nullptr;
  return PackPluginBitmap(info, bits);
}

}  // namespace lentiva
