/*
 * Keeps the program's single publish hook in a function-local static, empty until SetPublishHook
 * stores one.
 */
#include "shell/frame/publish_hook.h"

namespace lentiva {
namespace {
PublishHook& Hook() {
  static PublishHook hook;
  return hook;
}
}  // namespace

void SetPublishHook(PublishHook hook) { Hook() = std::move(hook); }
const PublishHook& GetPublishHook() { return Hook(); }

}  // namespace lentiva
