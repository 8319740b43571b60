/*
 * Answers the NvApi calls from one fact, whether a stereo visual is available. Initialize asks
 * StereoGlWindow and keeps the result for the other status calls, which report
 * kNvApiNoStereoVisual until it has succeeded. Callers reach the installed object through nvApi().
 */
#include "display/nvapi.h"

#include "display/stereo_gl_window.h"

namespace lentiva {
namespace {

class QuadBufferNvApi : public NvApi {
 public:
  int Initialize() override {
    initialized_ = StereoGlWindow::StereoVisualAvailable();
    return initialized_ ? kNvApiOk : kNvApiNoStereoVisual;
  }
  std::string GetErrorMessage(int status) override {
    if (status == kNvApiNoStereoVisual)
      return "Cet écran n'offre pas de mode OpenGL stéréo (quad-buffer) : la paire est affichée côte à côte.";
    return "Erreur NVAPI " + std::to_string(status) + ".";
  }
  int StereoIsEnabled(bool* enabled) override {
    if (enabled) *enabled = initialized_;
    return initialized_ ? kNvApiOk : kNvApiNoStereoVisual;
  }
  int StereoEnable() override { return initialized_ ? kNvApiOk : kNvApiNoStereoVisual; }
  int StereoCreateDefaultProfileKey() override { return initialized_ ? kNvApiOk : kNvApiNoStereoVisual; }

 private:
  bool initialized_ = false;
};

QuadBufferNvApi own;
NvApi* installed = &own;

}  // namespace

NvApi& nvApi() { return *installed; }

NvApi* SetNvApi(NvApi* api) {
  // The built-in object is reported as null, so handing the returned pointer back to SetNvApi
  // restores what was installed before.
  NvApi* previous = installed == &own ? nullptr : installed;
  installed = api ? api : &own;
  return previous;
}

}  // namespace lentiva
