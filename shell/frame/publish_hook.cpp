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

bool IsPublishCommand(int command) {
  switch (command) {
    case 2020: case 2203: case 2059: case 2202: case 2067: case 2199: case 2251: case 2157:
      return true;
    default:
      return false;
  }
}

}  // namespace lentiva
