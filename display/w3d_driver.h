// The program's side of the outside W3D page-flipping driver: finding and
// loading "W3D_DD.so", the two tables of entries it fills, closing it, the
// refresh rates configured for the display modes, and the surfaces of a
// flipping chain. The tables keep the driver's entries in a layout of ours
// for 64-bit builds; a driver is any shared library that fills them.
#pragma once

#include <QImage>

class QScreen;
class QWindow;
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {

// A surface of a flipping chain: its capability bits, pixels, and the
// surfaces attached to it.
struct W3dSurface {
  uint32_t caps = 0;
  QImage pixels;
  std::vector<W3dSurface*> attached;
};

struct W3dCaps {
  uint32_t size = 12;
  uint32_t capsA = 0;
  uint32_t capsB = 0;
};

// Display record filled by the driver or from the screen.
struct W3dDisplayInfo {
  char deviceName[260];
  int32_t desktopWidth, desktopHeight, bitsPerPixel;
  void* window;
  int32_t windowRect[4];
  uint32_t reserved;
};

struct W3dDriver;

// Entries of the first table, by index.
enum W3dEntry {
  kW3dStart = 0,
  kW3dStop = 1,
  kW3dFrame = 4,
  kW3dEyeSurface = 6,
  kW3dCapabilities = 9,
  kW3dClose = 10,
  kW3dSurfaceState = 11,
  kW3dFirstTableSize = 15,
};
typedef int (*W3dStartFn)(W3dDriver*, int device, void* directDraw, W3dSurface* s0, W3dSurface* s1);
typedef int (*W3dFrameFn)(W3dDriver*, int device, int one);
typedef int (*W3dEyeSurfaceFn)(W3dDriver*, int device, W3dSurface* surface, int leftEye);
typedef int (*W3dCapabilitiesFn)(W3dDriver*, int device, W3dCaps* caps);
typedef int (*W3dCloseFn)(W3dDriver*);
typedef int (*W3dSurfaceStateFn)(W3dDriver*, int device, W3dSurface* surface, uint32_t* state);

// The second table, allocated by the driver with malloc; `size` says how far
// it reaches. The release entry, when present, frees the table itself.
struct W3dSecondTable {
  uint32_t size;
  uint32_t reserved;
  int (*release)(W3dDriver*);
  int (*primarySurface)(W3dDriver*, int device, W3dSurface* primary);
  void* unused[6];
  int (*currentDevice)(W3dDriver*, int zero, int* device);
  int (*displayDeviceName)(W3dDriver*, int device, W3dDisplayInfo* info);
};

struct W3dDriver {
  uint32_t size;  // sizeof(W3dDriver) once the library is loaded
  void* module;
  void** first;   // kW3dFirstTableSize entries
  W3dSecondTable* second;
  uint32_t unused;
};

// The driver library's one export.
typedef int (*W3dFillFunctionsFn)(W3dDriver*);

}  // extern "C"

namespace lentiva {

inline constexpr uint32_t kW3dNoHandle = 0x60001, kW3dBadHandle = 0x60004, kW3dNoLibrary = 0x6000a,
                          kW3dNoMemory = 0x6000d, kW3dNotFound = 24;

// Whether the second table reaches past the entry at `offset`.
inline bool W3dSecondHas(const W3dSecondTable* t, size_t offset) {
  return t && t->size >= offset + sizeof(void*);
}

// Opens the library in the folder of the setting "W3DDriver" (absolute only).
// When it fails, `reason` (when given) says why, naming the file and the
// loader's own words ("le fichier ... : file too short").
uint32_t OpenW3dDriver(W3dDriver** handle, std::string* reason = nullptr);
// What the user is told when the driver could not be loaded, with the reason.
std::string W3dDriverNotLoadedText(const std::string& reason);
uint32_t CloseW3dDriver(W3dDriver* handle);
// The library path for a folder value; empty when the folder is not absolute.
std::string W3dLibraryPath(const std::string& folder);

// The rate configured for the mode ("W3D/FLIPPER/WIN3D" or ".../WIN3D/<device>",
// "RateFor<w>x<h>x<bpp>" first, then "RateFor<w>x<h>"); 0 when none. Returns 0
// when the first name gave the rate, else 24.
int GetW3dRefreshRate(int width, int height, int bitsPerPixel, int device, int* rate);
// A value of a settings group by name, ignoring ASCII case. 0 found, 24 not.
// Text values over 256 bytes are passed over; a number must be a 32-bit one.
int ReadRegistryValue(const std::string& group, const std::string& name, std::string* text, int* number,
                      const std::string& defaultText, int defaultNumber);

// The display record of the device the viewer runs on: the driver names the
// device when its second table reaches that entry (a failing entry's result
// is returned), else the name is "display"; the desktop size and depth are
// those of the screen, with the window and its screen rectangle. 0 done, 1
// without a record or a handle, 39 without a screen.
int GetW3dDisplayInfo(QWindow* window, W3dDriver* handle, int device, W3dDisplayInfo* record, QScreen* screen);

// Slot 0 gets the primary surface; the walk adds attached surfaces that are
// flip surfaces in video memory and nothing the chain may not hold. 1.
int CollectFlipSurfaces(W3dSurface* primary, W3dSurface** surfaces, int count);
// The first surface, in chain order, whose state has neither 0x08 nor 0x20.
int FindEyeSurface(W3dDriver* driver, int device, W3dSurface* const* surfaces, int count, int fallback);
// Back buffers + 1 that the capabilities ask for: 3 or 2.
int FlipSurfaceCountForCaps(const W3dCaps& caps);

// Surface capability bits used here.
inline constexpr uint32_t kCapsBackBuffer = 0x4, kCapsComplex = 0x8, kCapsFlip = 0x10, kCapsPrimary = 0x200,
                          kCaps3dDevice = 0x2000, kCapsVideoMemory = 0x4000, kCapsRefused = 0x44A8AA2;

// A chain for the viewer: a primary surface and count - 1 back buffers of
// the size, each attached to the one before.
struct W3dChain {
  std::vector<std::unique_ptr<W3dSurface>> surfaces;
};
W3dChain CreateFlipChain(int width, int height, int count);

}  // namespace lentiva
