/*
 * Holds two independent callbacks, each in its own static made on first use. A getter returns an
 * empty std::function until its setter has run, so test before calling.
 */
#include "shell/frame/browser_hook.h"

namespace lentiva {
namespace {
FileBrowserHook& Hook() {
  static FileBrowserHook hook;
  return hook;
}
ToDirDialogHook& ToDirHook() {
  static ToDirDialogHook hook;
  return hook;
}
}  // namespace

void SetFileBrowserHook(FileBrowserHook hook) { Hook() = std::move(hook); }
const FileBrowserHook& GetFileBrowserHook() { return Hook(); }

void SetToDirDialogHook(ToDirDialogHook hook) { ToDirHook() = std::move(hook); }
const ToDirDialogHook& GetToDirDialogHook() { return ToDirHook(); }

}  // namespace lentiva
