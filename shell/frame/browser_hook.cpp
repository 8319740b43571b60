#include "shell/frame/browser_hook.h"

namespace lentiva {
namespace {
FileBrowserHook& Hook() {
  static FileBrowserHook hook;
  return hook;
}
}  // namespace

void SetFileBrowserHook(FileBrowserHook hook) { Hook() = std::move(hook); }
const FileBrowserHook& GetFileBrowserHook() { return Hook(); }

}  // namespace lentiva
