/*
 * Turns a list of display drivers into device records, picks one to run on, checks it against the
 * desktop, and keeps named texture sizes, a replaceable millisecond clock and a frame-rate line.
 * The preferred mode must be set before enumeration, because that is where each record's
 * chosenMode is resolved; selection then searches those records and hands out a pointer into them.
 * That pointer lasts only until the next enumeration, which clears the list. Failures travel as
 * uint32_t codes with 0 for success, and FrameworkErrorText gives their wording. The clock is
 * shared by the whole process behind a mutex.
 */
#include "display/d3d_framework.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <cstring>
#include <tuple>

namespace lentiva {

// Codes without a case of their own, such as kD3dInvalidArg or kD3dUnknownTexture, get the generic
// application text. With kind 2, code 0x82000004 gains two additions: the chipset hint, then the
// software rasterizer line.
std::string FrameworkErrorText(uint32_t code, int kind) {
  std::string text;
  switch (code) {
    case kD3dOutOfMemory: text = "Not enough memory!"; break;
    case kD3dNoDirectDraw: text = "Could not create DirectDraw!"; break;
    case kD3dEnumerationFailed:
      text = "Enumeration failed. Your system may be in an\nunstable state and need to be rebooted";
      break;
    case kD3dNoCompatibleDevices:
      text = "Could not find any compatible devices.\n\nTry enabling the reference rasterizer using\nEnableRefRast.reg.";
      break;
    case kD3dNoDevices: text = "Could not find any compatible Direct3D\ndevices."; break;
    case 0x82000000: text = "Generic initialization error.\n\nEnable debug output for detailed information."; break;
    case 0x82000001: text = "No DirectDraw"; break;
    case 0x82000002: text = "Could not set Cooperative Level"; break;
    case 0x82000003: text = "No Direct3D"; break;
    case 0x82000004:
      text = "Could not create the Direct3DDevice object.";
      if (kind == 2) text += "\nThe 3D hardware chipset may not support\nrendering in the current display mode.";
      break;
    case 0x82000005: text = "No ZBuffer"; break;
    case 0x82000006: text = "Invalid Z-buffer depth. Try switching modes\nfrom 16- to 32-bit (or vice versa)"; break;
    case 0x82000007: text = "No Viewport"; break;
    case 0x82000008: text = "No primary"; break;
    case 0x82000009: text = "No Clipper"; break;
    case kD3dBadDisplayMode: text = "Bad display mode"; break;
    case 0x8200000B: text = "No backbuffer"; break;
    case 0x8200000C:
      text = "A DDraw object has a non-zero reference\ncount (meaning it was not properly cleaned up).";
      break;
    case 0x8200000D: text = "No render target"; break;
    case kD3dLowDesktopDepth:
      text = "This sample requires a 16-bit (or higher) display mode\nto run in a window.\n\nPlease switch your desktop "
             "settings accordingly.";
      break;
    case kD3dOutOfVideoMemory: text = "There was insufficient video memory to use the\nhardware device."; break;
    default: text = "Generic application error.\n\nEnable debug output for detailed information.";
  }
  if (kind == 1) text += "\n\nThis sample will now exit.";
  if (kind == 2) text += "\n\nSwitching to software rasterizer.";
  return text;
}

void D3dEnumeration::SetPreferredDisplayMode(int width, int height, int bpp) {
  width_ = width;
  height_ = height;
  bpp_ = bpp;
}

uint32_t D3dEnumeration::EnumerateD3dDevices(const std::vector<D3dDriverDesc>& drivers) {
  devices_.clear();
  int visited = 0;
  for (const D3dDriverDesc& driver : drivers) {
    // Skipped before its devices are counted, so when every driver fails the result is
    // kD3dEnumerationFailed, not kD3dNoCompatibleDevices.
    if (driver.fails) continue;
    std::vector<D3dMode> modes = driver.modes;
    // Sorts a copy, as the input is const. The sort is stable, so modes equal in width, height and
    // depth keep the driver's order.
    std::stable_sort(modes.begin(), modes.end(), [](const D3dMode& a, const D3dMode& b) {
      return std::tie(a.width, a.height, a.bitsPerPixel) < std::tie(b.width, b.height, b.bitsPerPixel);
    });
    for (const D3dDeviceDesc& device : driver.devices) {
      ++visited;
      // Already counted in visited: if only such devices exist, the result is
      // kD3dNoCompatibleDevices.
      if (driver.secondary && !device.hardware) continue;
      D3dDeviceRecord r;
      r.description = device.description.substr(0, 39);
      r.device = device;
      r.hardware = device.hardware;
      r.secondaryDriver = driver.secondary;
      r.driverDescription = driver.description.substr(0, 39);
      for (const D3dMode& m : modes) {
        const bool renders = (m.bitsPerPixel == 32 && device.renders32) || (m.bitsPerPixel == 24 && device.renders24) ||
                             (m.bitsPerPixel == 16 && device.renders16);
        if (!renders) continue;
        r.modes.push_back(m);
        if (m.stereo) r.stereoCompatible = true;
      }
      if (r.modes.empty()) continue;
      // There is no break, so the last equal entry wins: with the preferred mode at indexes 2 and
      // 3, chosenMode is 3. The index refers to the filtered r.modes, not to the driver's list.
      for (size_t i = 0; i < r.modes.size(); ++i)
        if (r.modes[i].width == width_ && r.modes[i].height == height_ && r.modes[i].bitsPerPixel == bpp_)
          r.chosenMode = int(i);
      r.desktopCompatible = !driver.secondary && driver.canRenderWindowed;
      r.windowed = r.desktopCompatible;
      r.stereo = r.stereoCompatible;
      devices_.push_back(std::move(r));
    }
  }
  if (visited == 0) return kD3dEnumerationFailed;
  if (devices_.empty()) return kD3dNoCompatibleDevices;
  return 0;
}

// Tries the types in the order TnlHal, Hal, Software, Reference and takes the first
// desktop-compatible record of a type, in enumeration order. Software only skips the first two but
// can still end on Reference. On failure *out is null.
uint32_t D3dEnumeration::SelectDefaultD3dDevice(D3dDeviceRecord** out, int flags) {
  if (out) *out = nullptr;
  const bool softwareOnly = flags & 1;
  D3dDeviceRecord* pick = nullptr;
  auto first = [&](auto wanted) -> D3dDeviceRecord* {
    for (D3dDeviceRecord& r : devices_)
      if (r.desktopCompatible && wanted(r)) return &r;
    return nullptr;
  };
  if (!softwareOnly) pick = first([](const D3dDeviceRecord& r) { return r.device.type == D3dDeviceType::TnlHal; });
  if (!pick && !softwareOnly) pick = first([](const D3dDeviceRecord& r) { return r.device.type == D3dDeviceType::Hal; });
  if (!pick) pick = first([](const D3dDeviceRecord& r) { return r.device.type == D3dDeviceType::Software; });
  if (!pick) pick = first([](const D3dDeviceRecord& r) { return r.device.type == D3dDeviceType::Reference; });
  if (!pick) return kD3dNoDevices;
  // Changes the record inside devices_, so devices() shows it too.
  pick->windowed = true;
  if (out) *out = pick;
  return 0;
}

uint32_t CheckFrameworkStart(const D3dDeviceRecord& device, int desktopBpp, int flags, bool* stereo) {
  const bool fullScreen = flags & 1;
  if (stereo) *stereo = false;
  // Comes before the depth check, so a full-screen start with both problems reports the mode. It
  // also protects the index below: a chosenMode of -1 gets past here only when windowed, and then
  // modes is not read.
  if (fullScreen && device.chosenMode < 0) return kD3dBadDisplayMode;
  if (desktopBpp <= 8) return kD3dLowDesktopDepth;
  if (stereo && (flags & 2) && fullScreen) *stereo = device.modes[size_t(device.chosenMode)].stereo;
  return 0;
}

namespace {
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Folds only the ASCII letters A to Z, independent of the locale; other bytes must
           // match exactly.
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}
}  // namespace

uint32_t D3dTextureList::CreateTextureNode(const std::string& name, int stage, int flags, int pageWidth,
                                           int pageHeight) {
  if (name.empty()) return kD3dInvalidArg;
  if (FindTextureNode(name)) return 0;
  D3dTextureNode node;
  node.name = name.substr(0, 79);
  node.stage = stage;
  node.flags = flags;
  node.width = 2 * pageWidth;
  node.height = pageHeight;
  node.bitsPerPixel = 24;
  // Inserting at the front shifts the existing nodes, so pointers obtained earlier from
  // FindTextureNode are no longer valid.
  nodes_.insert(nodes_.begin(), std::move(node));
  return 0;
}

D3dTextureNode* D3dTextureList::FindTextureNode(const std::string& name) {
  for (D3dTextureNode& n : nodes_)
    if (SameName(n.name, name)) return &n;
  return nullptr;
}

uint32_t D3dTextureList::RestoreTextureNode(const std::string& name, const D3dDeviceDesc& device) {
  D3dTextureNode* n = FindTextureNode(name);
  if (!n) return kD3dUnknownTexture;
  int w = n->width, h = n->height;
  // The limits apply before squaring. A 640x480 image on a device limited to 512x512 becomes
  // 512x480, then 512x512 if squares are required; with unknown limits it becomes 256x256. The
  // image size in the node stays unchanged.
  const int maxW = device.maxTextureWidth > 0 ? device.maxTextureWidth : 256;
  const int maxH = device.maxTextureHeight > 0 ? device.maxTextureHeight : 256;
  w = std::min(w, maxW);
  h = std::min(h, maxH);
  if (device.squareTexturesOnly) w = h = std::max(w, h);
  n->surfaceWidth = w;
  n->surfaceHeight = h;
  n->hasSurface = true;
  return 0;
}

void D3dTextureList::ReleaseTextureSurfaces() {
  // The nodes and their sizes stay, so RestoreTextureNode can work out each surface again for
  // another device.
  for (D3dTextureNode& n : nodes_) n.hasSurface = false;
}

void D3dTextureList::DestroyTextureNode(const std::string& name) {
  std::erase_if(nodes_, [&](const D3dTextureNode& n) { return SameName(n.name, name); });
}

namespace {

std::mutex clockLock;
// Callers must hold clockLock for as long as they use the reference. An empty function means that
// the steady clock applies.
D3dClock& InstalledClock() {
  static D3dClock clock;
  return clock;
}

}  // namespace

D3dClock SetD3dClock(D3dClock clock) {
  std::lock_guard<std::mutex> lock(clockLock);
  D3dClock previous = std::move(InstalledClock());
  InstalledClock() = std::move(clock);
  return previous;
}

uint32_t D3dTimeMs() {
  {
    std::lock_guard<std::mutex> lock(clockLock);
    // The installed clock runs with clockLock held, so it must not call D3dTimeMs or SetD3dClock
    // itself: the mutex is not recursive.
    if (InstalledClock()) return InstalledClock()();
  }
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void D3dStatistics::Start() {
  lastTime_ = D3dTimeMs();
  frames_ = 0;
  rate_ = 0;
  started_ = true;
}

std::string D3dStatistics::Show(const std::string& description, int width, int height, int bitsPerPixel) {
  // Without an explicit Start, the first call begins the period itself and still counts as a
  // frame.
  if (!started_) Start();
  const uint32_t now = D3dTimeMs();
  ++frames_;
  // Unsigned difference: right across the clock's wrap after 49 days.
  const uint32_t elapsed = now - lastTime_;
  // At exactly 1000 ms the old rate stays. For example, 30 frames counted over 1500 ms give 30 *
  // 1000 / 1500 = 20 fps, and the next period starts at now with no frames.
  if (elapsed > 1000) {
    rate_ = float(double(frames_) * 1000.0 / double(elapsed));
    lastTime_ = now;
    frames_ = 0;
  }
  char line[160];
  // The precision of 60 cuts a long description so that the rate and mode still fit in the buffer.
  std::snprintf(line, sizeof line, "%.60s %7.02f fps (%dx%dx%d)", description.c_str(), double(rate_), width, height,
                bitsPerPixel);
  return line;
}

}  // namespace lentiva
