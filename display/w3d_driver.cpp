/*
 * Loads the outside page-flipping driver, looks up its configured refresh rates and prepares the
 * surfaces it flips. OpenW3dDriver makes the handle that the display and eye-surface functions
 * take, and CloseW3dDriver ends it, directly or through the close slot of the first table. The
 * handle carries the loaded module and both entry tables, so it must outlive every call through
 * them. CreateFlipChain owns the surfaces; CollectFlipSurfaces and FindEyeSurface work on plain
 * pointers to such surfaces.
 */
#include "display/w3d_driver.h"

#include <QScreen>
#include <QSettings>
#include <QWindow>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

#include "core/path_utils.h"
#include "core/settings.h"
#include "platform/trusted_file.h"

namespace lentiva {

std::string W3dLibraryPath(const std::string& folder) {
  // A relative folder would be searched for elsewhere by the loader.
  if (folder.empty() || folder[0] != '/') return {};
  return JoinPath(folder, "W3D_DD.so");
}

namespace {

// The loader's last error, without the descriptor name the library was
// opened under ("/proc/self/fd/" and the descriptor, spelled with empty
// components and "." of its own): the file is named beside it.
std::string LoaderError() {
  // dlerror hands out its message once and then forgets it, so the text is copied and the function
  // called once per failure.
  const char* error = dlerror();
  if (!error) return {};
  std::string text = error;
  const std::string prefix = "/proc/self/fd/";
  // For "/proc/self/fd//./7: file too short" the scan stops at the colon and "file too short" is
  // left. Without ": " at that place the text stays whole.
  if (text.starts_with(prefix)) {
    size_t i = prefix.size();
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '/' || text[i] == '.')) ++i;
    if (text.compare(i, 2, ": ") == 0) text.erase(0, i + 2);
  }
  return text;
}

// Why a library the loader was not handed (the file was refused) is not loaded.
std::string RefusedFileReason(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Saved at once, because building the strings below may change errno.
    const int error = errno;
    return error == ENOENT ? "le fichier " + path + " n'existe pas"
                           : "le fichier " + path + " ne peut pas être lu : " + std::strerror(error);
  }
  return "le fichier " + path +
         " est refusé : seul un fichier ordinaire qui appartient à l'utilisateur ou à root, que personne d'autre "
         "ne peut modifier, dans un dossier que personne d'autre ne peut modifier, est chargé";
}

}  // namespace

// The full stop is added here, so reasons are written without one.
std::string W3dDriverNotLoadedText(const std::string& reason) {
  return "Le pilote W3D n'a pas pu être chargé : " + reason + ".";
}

// Builds the handle in a zeroed record and hands it out only after the library has filled it, so
// *handle is null after a failure. Until then the local `fail` frees what has been made. A null
// `handle` is the one failure that gives no reason text.
uint32_t OpenW3dDriver(W3dDriver** handle, std::string* reason) {
  auto why = [reason](std::string text) {
    if (reason) *reason = std::move(text);
  };
  if (reason) reason->clear();
  if (!handle) return kW3dNoHandle;
  *handle = nullptr;
  auto* driver = static_cast<W3dDriver*>(std::calloc(1, sizeof(W3dDriver)));
  void** first = static_cast<void**>(std::calloc(kW3dFirstTableSize, sizeof(void*)));
  // One of the two allocations may have succeeded; free accepts null for the other.
  if (!driver || !first) {
    std::free(driver);
    std::free(first);
    why("la mémoire ne suffit pas");
    return kW3dNoMemory;
  }
  driver->first = first;
  std::string folder;
  ReadSettingString("W3DDriver", folder);
  auto fail = [&](uint32_t code, std::string text) {
    platform::UnloadTrustedLibrary(driver->module);
    std::free(driver->second);
    std::free(first);
    std::free(driver);
    why(std::move(text));
    return code;
  };
  // No folder chosen gives kW3dNotFound, while a folder that cannot be used gives kW3dNoLibrary,
  // so a caller can tell the two apart.
  if (folder.empty()) return fail(kW3dNotFound, "aucun dossier de pilote n'est choisi");
  const std::string path = W3dLibraryPath(folder);
  if (path.empty())
    return fail(kW3dNoLibrary, "le dossier du pilote « " + folder + " » n'est pas un chemin absolu");
  // The driver is code run in this process: only a file no one else may have changed.
  dlerror();
  driver->module = platform::LoadTrustedLibrary(path);
  if (!driver->module) {
    // Without a message from the loader, the file was turned down before the loader got it, and
    // the reason is worked out from the file itself.
    const std::string error = LoaderError();
    return fail(kW3dNoLibrary, error.empty() ? RefusedFileReason(path) : "le fichier " + path + " : " + error);
  }
  // Drops any older loader message, so that the one read below belongs to this lookup.
  dlerror();
  auto fill = reinterpret_cast<W3dFillFunctionsFn>(dlsym(driver->module, "W3D_DDFillFunctions"));
  if (!fill) {
    const std::string error = LoaderError();
    return fail(kW3dNoLibrary, "le fichier " + path + " n'a pas le point d'entrée W3D_DDFillFunctions" +
                                   (error.empty() ? std::string() : " (" + error + ")"));
  }
  // Set before the call, so that the library finds the record's size in it; CloseW3dDriver refuses
  // a handle with less than 12 here.
  driver->size = sizeof(W3dDriver);
  fill(driver);
  // Written after the fill, so it replaces whatever the library put in this slot: closing through
  // the table must also free the memory allocated here.
  first[kW3dClose] = reinterpret_cast<void*>(&CloseW3dDriver);
  *handle = driver;
  return 0;
}

// The order matters: the release entry is code of the library and receives the handle, so it runs
// before the unloading, and the handle goes last because the module is read from it. After a 0
// result the pointer must not be used again.
uint32_t CloseW3dDriver(W3dDriver* driver) {
  if (!driver) return kW3dNoHandle;
  if (driver->size < 12) return kW3dBadHandle;
  if (W3dSecondTable* second = driver->second) {
    // The release entry frees the table it belongs to.
    if (W3dSecondHas(second, offsetof(W3dSecondTable, release)) && second->release) second->release(driver);
    else std::free(second);
    driver->second = nullptr;
  }
  std::free(driver->first);
  platform::UnloadTrustedLibrary(driver->module);
  std::free(driver);
  return 0;
}

int ReadRegistryValue(const std::string& group, const std::string& name, std::string* text, int* number,
                      const std::string& defaultText, int defaultNumber) {
  // The defaults go in first, so both outputs hold a usable value even when 24 is returned; either
  // pointer may be null.
  if (text) *text = defaultText;
  if (number) *number = defaultNumber;
  QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Zarn", "lentivapp");
  store.beginGroup(QString::fromStdString(group));
  const QString wanted = QString::fromStdString(name);
  // The keys are walked instead of asked for by name because the comparison ignores case; a match
  // with an unusable value does not end the search.
  for (const QString& key : store.childKeys()) {
    if (key.compare(wanted, Qt::CaseInsensitive) != 0) continue;
    const QByteArray data = store.value(key).toString().toUtf8();
    if (data.size() > 256) continue;  // too long to be this value: the search goes on
    if (number) {
      bool ok = false;
      // " 85 " gives 85, while "85.5" and "4294967295" are passed over. The text is stored after
      // this test, so a refused number leaves it at its default too.
      const int value = data.trimmed().toInt(&ok);
      if (!ok) continue;  // no 32-bit number: as if missing
      *number = value;
    }
    if (text) *text = data.toStdString();
    return 0;
  }
  return int(kW3dNotFound);
}

// For 1024x768x32 on device 1 the group is "W3D/FLIPPER/WIN3D/1", and "RateFor1024x768x32" is
// tried before "RateFor1024x768".
int GetW3dRefreshRate(int width, int height, int bpp, int device, int* rate) {
  const std::string group =
      device == -1 ? std::string("W3D/FLIPPER/WIN3D") : "W3D/FLIPPER/WIN3D/" + std::to_string(device);
  int value = 0;
  const std::string full = "RateFor" + std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(bpp);
  int result = ReadRegistryValue(group, full, nullptr, &value, "", 0);
  // A stored 0 counts as missing. The result stays 24 even if the shorter name has a rate, so
  // callers must look at the rate as well.
  if (result != 0 || value == 0) {
    result = int(kW3dNotFound);
    ReadRegistryValue(group, "RateFor" + std::to_string(width) + "x" + std::to_string(height), nullptr, &value, "", 0);
  }
  if (rate) *rate = value;
  return result;
}

int GetW3dDisplayInfo(QWindow* window, W3dDriver* handle, int device, W3dDisplayInfo* record, QScreen* screen) {
  if (!record || !handle) return 1;
  W3dSecondTable* second = handle->second;
  if (W3dSecondHas(second, offsetof(W3dSecondTable, displayDeviceName)) && second->displayDeviceName) {
    if (const int result = second->displayDeviceName(handle, device, record); result != 0) return result;
    // The entry may fill all 260 bytes, so the last one is forced to end the string.
    record->deviceName[sizeof record->deviceName - 1] = '\0';
  } else {
    std::snprintf(record->deviceName, sizeof record->deviceName, "%s", "display");
  }
  if (!screen) return 39;
  // Qt gives the size in device-independent pixels: 1280x720 at a ratio of 1.5 becomes 1920x1080.
  const QSize size = screen->size() * screen->devicePixelRatio();
  record->desktopWidth = size.width();
  record->desktopHeight = size.height();
  record->bitsPerPixel = screen->depth();
  record->window = window;
  if (window) {
    const QRect r = window->geometry();
    // Right and bottom lie one past the last pixel, unlike QRect::right() and bottom(). Without a
    // window the rectangle is not written.
    record->windowRect[0] = r.left(), record->windowRect[1] = r.top();
    record->windowRect[2] = r.left() + r.width(), record->windowRect[3] = r.top() + r.height();
  }
  return 0;
}

// The output array is also the queue of the walk: i reads surfaces whose attachments are still to
// be seen while `filled` appends. For a chain P, A, B, slot 0 adds A, slot 1 adds B and slot 2
// adds nothing. Unused slots stay null, which ends the search in FindEyeSurface.
int CollectFlipSurfaces(W3dSurface* primary, W3dSurface** surfaces, int count) {
  if (!primary || !surfaces || count <= 0) return 1;
  for (int i = 0; i < count; ++i) surfaces[i] = nullptr;
  surfaces[0] = primary;
  int filled = 1;
  for (int i = 0; i < filled && i < count; ++i) {
    const int before = filled;
    for (W3dSurface* s : surfaces[i]->attached) {
      if (filled >= count) break;
      // Both wanted bits must be set. A back buffer of CreateFlipChain has 0x601C and passes; a
      // primary surface is refused for its 0x200.
      const bool wanted = (s->caps & (kCapsVideoMemory | kCapsFlip)) == (kCapsVideoMemory | kCapsFlip) &&
                          (s->caps & kCapsRefused) == 0;
      bool known = false;
      // Keeps a surface reached twice, as in chains that close into a ring, from taking a second
      // slot.
      for (int k = 0; k < filled; ++k) known = known || surfaces[k] == s;
      if (wanted && !known) surfaces[filled++] = s;
    }
    if (filled == before) break;  // a pass that added nothing ends the walk
  }
  return 1;
}

int FindEyeSurface(W3dDriver* driver, int device, W3dSurface* const* surfaces, int count, int fallback) {
  if (!driver || !surfaces || count <= 0 || !surfaces[0]) return fallback;
  auto state = reinterpret_cast<W3dSurfaceStateFn>(driver->first[kW3dSurfaceState]);
  if (!state) return fallback;
  for (int i = 0; i < count && surfaces[i]; ++i) {
    uint32_t bits = 0;
    // A surface whose state call fails is skipped. State 0x10 is accepted, 0x30 is not because of
    // its 0x20.
    if (state(driver, device, surfaces[i], &bits) == 0 && (bits & 0x28) == 0) return i;
  }
  return fallback;
}

int FlipSurfaceCountForCaps(const W3dCaps& caps) {
  // Any one of the four bits is enough: capsA of 0x1000 alone gives 3, and the zeros of a fresh
  // W3dCaps give 2.
  return (caps.capsA & (0x20000 | 0x1000)) || (caps.capsB & (0x40 | 0x8000)) ? 3 : 2;
}

W3dChain CreateFlipChain(int width, int height, int count) {
  W3dChain chain;
  for (int i = 0; i < count; ++i) {
    auto s = std::make_unique<W3dSurface>();
    s->caps = (i == 0 ? kCapsPrimary : kCapsBackBuffer) | kCapsFlip | kCapsComplex | kCaps3dDevice | kCapsVideoMemory;
    s->pixels = QImage(width, height, QImage::Format_RGB32);
    s->pixels.fill(Qt::black);
    // Done before the push, while back() is still the previous surface. The attached pointers do
    // not own anything and are valid as long as the chain keeps its surfaces.
    if (i > 0) chain.surfaces.back()->attached.push_back(s.get());
    chain.surfaces.push_back(std::move(s));
  }
  return chain;
}

}  // namespace lentiva
