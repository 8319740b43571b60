#include "display/nvapi.h"

namespace lentiva {
namespace {

class MissingNvApi : public NvApi {
 public:
  int Initialize() override { return kNvApiLibraryNotFound; }
  std::string GetErrorMessage(int status) override {
    if (status == kNvApiLibraryNotFound) return "NVAPI is not available: no NVIDIA stereo driver on this system.";
    return "NVAPI error " + std::to_string(status) + ".";
  }
  int StereoIsEnabled(bool* enabled) override {
    if (enabled) *enabled = false;
    return kNvApiLibraryNotFound;
  }
  int StereoEnable() override { return kNvApiLibraryNotFound; }
  int StereoCreateDefaultProfileKey() override { return kNvApiLibraryNotFound; }
};

MissingNvApi missing;
NvApi* installed = &missing;

}  // namespace

NvApi& nvApi() { return *installed; }

NvApi* SetNvApi(NvApi* api) {
  NvApi* previous = installed == &missing ? nullptr : installed;
  installed = api ? api : &missing;
  return previous;
}

}  // namespace lentiva
