// A stand-in W3D page-flipping driver that the display tests load as
// "W3D_DD.so": it fills the tables, reports the capabilities it was given
// and records every call.
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/w3d_driver.h"

namespace {

// Plays the driver's side of page flipping with answers chosen by the test. FakeW3dSetup stores
// the answers and empties the log; the display code then has W3D_DDFillFunctions fill two function
// tables and calls through them. Most of these functions add an entry to one string, which the
// test reads with FakeW3dCalls. Settings, log and last shown surface are globals of the loaded
// library, so a test must run the setup again before each new scenario.
struct Config {
  uint32_t capsA = 0, capsB = 0;
  bool fullSecondTable = true;
  int device = 0;
  int capsResult = 0, startResult = 0;
  uint32_t primaryState = 0;  // surface state of the primary surface
};
Config config;
std::string calls;
W3dSurface* lastEye = nullptr;  // the driver is showing it: busy

void Log(const std::string& call) { calls += call + ";"; }
// Bit 0x200 marks the primary surface, "P"; other surfaces and null give "B".
const char* Kind(const W3dSurface* s) { return s && (s->caps & 0x200) ? "P" : "B"; }

int Start(W3dDriver*, int device, void*, W3dSurface* s0, W3dSurface* s1) {
  Log(std::string("start:") + std::to_string(device) + ":" + Kind(s0) + Kind(s1));
  return config.startResult;
}
int Stop(W3dDriver*, int device, void*, W3dSurface*, W3dSurface*) {
  Log("stop:" + std::to_string(device));
  return 0;
}
int Frame(W3dDriver*, int, int one) {
  Log("frame:" + std::to_string(one));
  return 0;
}
int EyeSurface(W3dDriver*, int, W3dSurface* s, int left) {
  Log(std::string("eye:") + Kind(s) + ":" + std::to_string(left));
  lastEye = s;
  return 0;
}
// A null or wrongly sized record is refused unfilled. The configured result is returned after
// filling, so even a failing answer leaves values behind.
int Capabilities(W3dDriver*, int device, W3dCaps* caps) {
  Log("caps:" + std::to_string(device));
  if (!caps || caps->size != 12) return 1;
  caps->capsA = config.capsA;
  caps->capsB = config.capsB;
  return config.capsResult;
}
// The surface last given to EyeSurface reads as busy, 0x08, until another one takes its place.
int SurfaceState(W3dDriver*, int, W3dSurface* s, uint32_t* state) {
  *state = ((s->caps & 0x200) ? config.primaryState : 0) | (s == lastEye ? 0x08 : 0);
  return 0;
}
int Release(W3dDriver* d) {
  Log("release");
  // Frees the table that W3D_DDFillFunctions allocated; it must not be read afterwards.
  std::free(d->second);
  return 0;
}
int CurrentDevice(W3dDriver*, int, int* device) {
  *device = config.device;
  return 0;
}
int DisplayName(W3dDriver*, int, W3dDisplayInfo* info) {
  std::strcpy(info->deviceName, "fake-display");
  return 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int W3D_DDFillFunctions(W3dDriver* d) {
  Log("fill");
  d->first[kW3dStart] = reinterpret_cast<void*>(&Start);
  d->first[kW3dStop] = reinterpret_cast<void*>(&Stop);
  d->first[kW3dFrame] = reinterpret_cast<void*>(&Frame);
  d->first[kW3dEyeSurface] = reinterpret_cast<void*>(&EyeSurface);
  d->first[kW3dCapabilities] = reinterpret_cast<void*>(&Capabilities);
  d->first[kW3dSurfaceState] = reinterpret_cast<void*>(&SurfaceState);
  auto* second = static_cast<W3dSecondTable*>(std::calloc(1, sizeof(W3dSecondTable)));
  // The short form differs only in its stated size, which ends before currentDevice; the pointers
  // are set either way.
  second->size = config.fullSecondTable ? sizeof(W3dSecondTable) : offsetof(W3dSecondTable, currentDevice);
  second->release = &Release;
  second->currentDevice = &CurrentDevice;
  second->displayDeviceName = &DisplayName;
  d->second = second;
  return 0;
}

__attribute__((visibility("default"))) void FakeW3dSetup(uint32_t capsA, uint32_t capsB, int fullSecondTable,
                                                         int device, int capsResult, int startResult,
                                                         uint32_t primaryState) {
  config = {capsA, capsB, fullSecondTable != 0, device, capsResult, startResult, primaryState};
  calls.clear();
  lastEye = nullptr;
}

// The pointer holds only until the next logged call or setup, so keep a copy.
__attribute__((visibility("default"))) const char* FakeW3dCalls() { return calls.c_str(); }
}
