// The small application framework the NVIDIA viewer runs on: the display
// drivers and rendering devices with their modes, the choice of a device,
// the error texts of every failure, and the list of named textures. Devices
// come from a source: here the OpenGL back end (one driver "display"), in
// tests fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lentiva {

struct D3dMode {
  int width = 0, height = 0, bitsPerPixel = 0;
  bool stereo = false;  // the mode offers a left-eye surface
};

enum class D3dDeviceType { Software, Reference, Hal, TnlHal };

struct D3dDeviceDesc {
  std::string description;
  D3dDeviceType type = D3dDeviceType::Hal;
  bool hardware = true;
  bool renders16 = true, renders24 = true, renders32 = true;
  int maxTextureWidth = 0, maxTextureHeight = 0;  // 0: unknown
  bool squareTexturesOnly = false;
};

struct D3dDriverDesc {
  std::string description;
  bool secondary = false;       // has a driver GUID (not the primary display)
  bool canRenderWindowed = true;
  bool fails = false;           // cannot be created
  std::vector<D3dMode> modes;
  std::vector<D3dDeviceDesc> devices;
};

struct D3dDeviceRecord {
  std::string description;  // at most 39 characters
  D3dDeviceDesc device;
  bool hardware = false;
  bool secondaryDriver = false;
  std::string driverDescription;
  std::vector<D3dMode> modes;  // sorted by width, height, depth
  int chosenMode = -1;         // -1: the preferred mode is not listed
  bool windowed = false;
  bool desktopCompatible = false;
  bool stereoCompatible = false;
  bool stereo = false;
};

inline constexpr uint32_t kD3dOutOfMemory = 0x8007000E, kD3dNoDirectDraw = 0x81000001,
                          kD3dEnumerationFailed = 0x81000002, kD3dNoCompatibleDevices = 0x81000003,
                          kD3dNoDevices = 0x81000004, kD3dBadDisplayMode = 0x8200000A,
                          kD3dLowDesktopDepth = 0x8200000E, kD3dNotInitialized = 0x8200000F,
                          kD3dOutOfVideoMemory = 0x8876017C, kD3dInvalidArg = 0x80070057,
                          kD3dUnknownTexture = 0x887600FF, kD3dFail = 0x80004005;

// Text of ShowFrameworkError: kind 1 adds the exit line, 2 the software-device line.
std::string FrameworkErrorText(uint32_t code, int kind);

class D3dEnumeration {
 public:
  void SetPreferredDisplayMode(int width, int height, int bpp);
  // Visits every driver's devices; 0, or the enumeration's failure.
  uint32_t EnumerateD3dDevices(const std::vector<D3dDriverDesc>& drivers);
  const std::vector<D3dDeviceRecord>& devices() const { return devices_; }
  // Flags 1: software only. The chosen record's windowed flag is set.
  uint32_t SelectDefaultD3dDevice(D3dDeviceRecord** out, int flags);

 private:
  int width_ = 640, height_ = 480, bpp_ = 16;
  std::vector<D3dDeviceRecord> devices_;
};

// Checks of InitializeFramework that do not need a device: flags 1 full
// screen, 2 stereo. Sets `stereo` to whether stereo is used.
uint32_t CheckFrameworkStart(const D3dDeviceRecord& device, int desktopBpp, int flags, bool* stereo);

// The framework's clock in milliseconds (timeGetTime): a steady clock unless
// another was installed (tests). Returns the previous one (empty: the steady clock).
using D3dClock = std::function<uint32_t()>;
D3dClock SetD3dClock(D3dClock clock);
uint32_t D3dTimeMs();

// ShowStatistics: every call counts a frame; once more than a second has
// passed since the last recomputation the rate becomes the frames counted over
// that time. The line is "%s %7.02f fps (%dx%dx%d)".
class D3dStatistics {
 public:
  // Starts counting now (the rate is 0 until the first second has passed).
  void Start();
  std::string Show(const std::string& description, int width, int height, int bitsPerPixel);
  float rate() const { return rate_; }

 private:
  uint32_t lastTime_ = 0;
  uint32_t frames_ = 0;
  float rate_ = 0;
  bool started_ = false;
};

struct D3dTextureNode {
  std::string name;  // at most 79 characters
  int stage = 0, flags = 0;
  int width = 0, height = 0, bitsPerPixel = 0;
  int surfaceWidth = 0, surfaceHeight = 0;  // of the texture surface after a restore
  bool hasSurface = false;
};

// The named textures (names compared ignoring case), newest first.
class D3dTextureList {
 public:
  // 0 also when the name exists; E_INVALIDARG for no name. The image size is
  // 2 x pageWidth by pageHeight at 24 bits.
  uint32_t CreateTextureNode(const std::string& name, int stage, int flags, int pageWidth, int pageHeight);
  D3dTextureNode* FindTextureNode(const std::string& name);
  // The surface for the device: limited to its largest texture (256 when it
  // reports none), square when the device wants square textures.
  uint32_t RestoreTextureNode(const std::string& name, const D3dDeviceDesc& device);
  void ReleaseTextureSurfaces();
  void DestroyTextureNode(const std::string& name);
  void ResetTextureList() { nodes_.clear(); }
  size_t size() const { return nodes_.size(); }

 private:
  std::vector<D3dTextureNode> nodes_;
};

}  // namespace lentiva
