/*
 * Checks the small parameter objects that are built from the window's state for the geometry code.
 * Each is filled when its function is called, so the test changes a state field or run flag and
 * calls again to see the new value. No window is needed.
 */
#include "shell/state/geometry_params.h"
#include "shell/state/run_flags.h"
#include "shell/state/shell_state.h"

#include <gtest/gtest.h>

namespace lentiva {
namespace {

TEST(GeometryParams, FilledFromTheStateAtTheCall) {
  ShellState state;
  state.alignFocalLength = 35, state.alignFieldOfView = 272, state.alignCanvasHeight = 4;
  state.alignReversePerspective = 1;
  state.programPath = "/opt/lentiva/lentiva";
  state.border.BorderBackground = 0x00112233;
  const CameraModel camera = CameraModelOf(state);
  EXPECT_EQ(camera.focalLength, 35);
  EXPECT_EQ(camera.fieldOfView, 272);
  EXPECT_EQ(camera.canvasHeight, 4);
  EXPECT_EQ(camera.reversePerspective, 1);
  EXPECT_EQ(CanvasBackgroundOf(state), 0x00112233u);

  // The wall only while no multi-image job runs; the image forms always.
  RunFlags run;
  EXPECT_TRUE(WarpFillOf(state, run).wall);
  // The same state now gives no wall, since only the run flag differs; the program path is still
  // passed on.
  run.multiImageJobRunning = 1;
  EXPECT_FALSE(WarpFillOf(state, run).wall);
  EXPECT_EQ(WarpFillOf(state, run).programPath, state.programPath);
  EXPECT_TRUE(CorrectionFillOf(state).wall);

  // High quality only with nZResample 1 and no zoom step pending.
  struct Case {
    int resample, pending;
    ResampleQuality quality;
  };
  for (const Case& c : {Case{1, 0, ResampleQuality::High}, Case{1, 1, ResampleQuality::Fast},
                        Case{0, 0, ResampleQuality::Fast}, Case{2, 0, ResampleQuality::Fast}}) {
    // Each Fast case breaks one condition: a pending step, or a resample value of 0 or 2.
    state.nZResample = c.resample, state.fastRenderPending = c.pending;
    EXPECT_EQ(ViewResampleQualityOf(state), c.quality) << c.resample << " " << c.pending;
  }
}

}  // namespace
}  // namespace lentiva
