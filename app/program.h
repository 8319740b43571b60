// The whole program from its command line; `started` (may be empty) runs once
// the application exists, before the frame is made.
#pragma once

#include <functional>

namespace lentiva {

int LentivaMain(int argc, char* argv[], const std::function<void()>& started = {});

}  // namespace lentiva
