// The window's camera as one CameraModel, for code that edits a camera in
// place (the easy adjustment). The window keeps its camera in its own fields,
// which the corrections read: Push() writes back, at the moment of a change,
// the members that changed since the link last copied them.
#pragma once

#include "core/camera_model.h"
#include "shell/state/shell_state.h"

namespace lentiva {

class CameraLink {
 public:
  explicit CameraLink(ShellState& state);
  CameraModel& camera() { return camera_; }
  void Push();

 private:
  ShellState& state_;
  CameraModel camera_, copied_;
};

}  // namespace lentiva
