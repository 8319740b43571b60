// The view parameters of the window's state.
#pragma once

#include "shell/state/geometry_params.h"
#include "shell/state/shell_state.h"
#include "stereo/alignment_values.h"
#include "stereo/view_builder.h"

namespace lentiva {

// The zoom and mode given, the window's alignment offsets, the composition
// settings and the title's inputs.
ViewParams ViewParamsOf(const ShellState& s, const AlignmentValues& alignment, int zoomPercent, int mode);

// Puts a view build's title on the given window and its status texts on the
// window's status bar: RebuildStereoView(WindowTexts(window), ...). It lives
// until that call returns.
class WindowTexts {
 public:
  explicit WindowTexts(platform::WindowRef window) : sink_(window, shell().statusWindow) {}
  operator ViewTextSink&() { return sink_; }

 private:
  class Sink : public ViewTextSink {
   public:
    Sink(platform::WindowRef window, platform::WindowRef statusWindow) : window_(window), status_(statusWindow) {}
    void SetTitle(const std::string& title) override;
    void SetStatus(int part, const std::string& text) override;

   private:
    platform::WindowRef window_;
    platform::WindowRef status_;
  };
  Sink sink_;
};
// The window's recorded clone-brush stroke (not copied).
CloneStroke CloneStrokeOf(const ShellState& s);

}  // namespace lentiva
