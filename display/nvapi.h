// The few calls of NVIDIA's stereo API that the 3D Vision viewer makes,
// behind an interface. This system's own form answers them from OpenGL
// quad-buffer stereo, the way stereo glasses are driven here: initialising
// succeeds when the display grants a stereo visual, and stereo is then on
// (there is nothing to switch on or to register). Without a stereo visual the
// initialisation fails with a clear text, and the viewer goes on with the
// side-by-side picture. Tests install fakes for the other paths.
#pragma once

#include <string>

namespace lentiva {

inline constexpr int kNvApiOk = 0, kNvApiError = -1, kNvApiNoStereoVisual = -2;

class NvApi {
 public:
  virtual ~NvApi() = default;
  virtual int Initialize() = 0;
  virtual std::string GetErrorMessage(int status) = 0;
  virtual int StereoIsEnabled(bool* enabled) = 0;
  virtual int StereoEnable() = 0;
  virtual int StereoCreateDefaultProfileKey() = 0;
};

// The installed interface (this system's own form unless a test put another).
NvApi& nvApi();
// Installs `api` (null: the own form again); returns the previous one.
NvApi* SetNvApi(NvApi* api);

}  // namespace lentiva
