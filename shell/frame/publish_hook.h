// Printing and the web exports live above the shell: the frame reaches them
// through this hook, which the application installs at start-up.
#pragma once

#include <functional>

namespace lentiva {

class MainFrame;

// Runs a print or web-export command of the frame (2020, 2203, 2059, 2202,
// 2067, 2199, 2251, 2157).
using PublishHook = std::function<void(MainFrame& frame, int command)>;

void SetPublishHook(PublishHook hook);
const PublishHook& GetPublishHook();

}  // namespace lentiva
