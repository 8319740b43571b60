// An opaque reference to a window of the user interface (null = the screen).
// The widget layer maps it to its QWidget; logic code only passes it along.
#pragma once

namespace lentiva::platform {
struct Window;
using WindowRef = Window*;
}  // namespace lentiva::platform
