// The background picture fill and its loader hook.
#include "core/background_fill.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/bmp_file.h"
#include "core/resample_support.h"

namespace lentiva {

namespace {

std::mutex loaderMutex;
WallPictureLoader& InstalledLoader() {
  static WallPictureLoader loader;
  return loader;
}

DibPtr LoadWallPicture(const std::string& path, ProgressStop& progress) {
  WallPictureLoader loader;
  {
    // Only the copy is made under the lock; decoding runs without it, so installing another loader
    // never waits for a picture.
    std::lock_guard lock(loaderMutex);
    loader = InstalledLoader();
  }
  return loader ? loader(path, progress) : LoadBmpAsDib(path, progress);
}

}  // namespace

void SetWallPictureLoader(WallPictureLoader loader) {
  std::lock_guard lock(loaderMutex);
  InstalledLoader() = std::move(loader);
}

std::string FindWallPicture(const std::string& program) {
  // An empty program path would otherwise make the names relative to the current directory.
  if (program.empty()) return {};
  const std::filesystem::path folder = std::filesystem::path(program).parent_path();
  for (const char* name : {"wall.gif", "wall.png", "wall.jpg"}) {
    // With an error code, an unreadable or absent entry is passed over instead of throwing.
    std::error_code ec;
    const auto path = folder / name;
    const auto status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status)) return path.string();
  }
  return {};
}

int FillDibWithWall(const std::string& programPath, PackedDib* dib, ProgressStop& progress) {
  if (!dib || GetDibBitCount(dib) != 24) return 0;
  const std::string path = FindWallPicture(programPath);
  if (path.empty()) return 0;
  const int W = GetDibWidth(dib), H = GetDibHeight(dib);
  auto rows = DibRows(dib);
  DibPtr picture = LoadWallPicture(path, progress);
  DibPtr converted;
  const PackedDib* wall = As24Bit(picture.get(), converted);
  // A zero size has to be caught here: the tiling below takes t % wh and steps by ww, so it would
  // divide by zero or never advance.
  if (!wall || GetDibWidth(wall) == 0 || GetDibHeight(wall) == 0) {
    for (auto* r : rows) std::memset(r, 0, size_t(W) * 3);
    return 1;
  }
  const int ww = GetDibWidth(wall), wh = GetDibHeight(wall);
  auto wallRows = DibRows(wall);
  // Tiled from the top-left corner: top-down row t shows the wall's top-down row t % wh.
  for (int t = 0; t < H; ++t) {
    // Rows are stored bottom-up, so both indexes are flipped. With H = 100 and wh = 30, t = 35
    // writes row 64 from wall row 24.
    uint8_t* d = rows[size_t(H - 1 - t)];
    const uint8_t* s = wallRows[size_t(wh - 1 - t % wh)];
    // The last tile is cut at the right edge: W = 100 and ww = 40 copy 40, 40 and 20 pixels.
    for (int x = 0; x < W; x += ww) std::memcpy(d + 3 * int64_t(x), s, size_t(std::min(ww, W - x)) * 3);
  }
  return 1;
}

}  // namespace lentiva
