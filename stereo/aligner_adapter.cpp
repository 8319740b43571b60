// TRANSITIONAL: the aligner operation over the aligner's program-wide state,
// one call at a time. The state handed in is put in place, the old entry
// points run, and what they leave is handed back.
#include <mutex>

#include "core/program_state.h"
#include "stereo/aligner_params.h"
#include "stereo/auto_alignment.h"
#include "stereo/outside_tools.h"

namespace lentiva {
namespace {

// Both operations below share this one lock, because they load and read back the same program-wide
// state. It is not recursive, so the old entry points must not call either operation again on the
// same thread.
std::mutex& AlignerMutex() {
  static std::mutex m;
  return m;
}

// Overwrites the settings and state left by the previous call, so the caller must already hold
// AlignerMutex.
void PutInPlace(const AlignerSettings& s, const AlignerState& st) {
  ShellState& sh = shell();
  sh.featureMatcherKind = s.featureMatcherKind;
  sh.quickAlignSize = s.quickAlignSize;
  sh.cosimaProgramPath = s.cosimaProgramPath;
  sh.nNotuserot = s.nNotuserot;
  sh.nBarrel = s.nBarrel;
  sh.nReport = s.nReport;
  sh.APWindow = s.APWindow;
  sh.APSpeed = s.APSpeed;
  sh.nAutopara = s.nAutopara;
  sh.nInfinity = s.nInfinity;
  sh.stereoWindowMode = s.stereoWindowMode;
  sh.stereoWindowDeviation = s.stereoWindowDeviation;
  sh.Autopano = s.Autopano;
  batch().multiImageJobRunning = s.multiImage ? 1 : 0;
  batch().seriesRowCount = s.seriesRowCount;
  currentAlignment() = st.values;
  sh.alignFocalLength = st.camera.focalLength;
  sh.alignFieldOfView = st.camera.fieldOfView;
  sh.alignCanvasHeight = st.camera.canvasHeight;
  sh.alignReversePerspective = st.camera.reversePerspective;
  sh.autoAlignMode = st.autoAlignMode;
  sh.autoAlignRecompute = st.recompute;
  fitState() = st.fit;
}

// Copies back the state alone: a change the run makes to the settings does not reach the caller.
void TakeBack(AlignerState& st) {
  const ShellState& sh = shell();
  st.values = currentAlignment();
  // Filled by position, so this order has to match CameraModel's.
  st.camera = {sh.alignFocalLength, sh.alignFieldOfView, sh.alignCanvasHeight, sh.alignReversePerspective};
  st.autoAlignMode = sh.autoAlignMode;
  st.recompute = sh.autoAlignRecompute;
  st.fit = fitState();
  st.readCarried = true;  // the old entry points do not tell
}

}  // namespace

Status RunAutoAlignment(const AlignInput& in, const AlignerSettings& s, AlignerState& st, ProgressStop&) {
  std::lock_guard<std::mutex> lock(AlignerMutex());
  PutInPlace(s, st);
  // The argument list picks the old int-returning overload, so this is no recursion. TakeBack runs
  // before r is looked at, so a failed run also changes st; r = 3, say, comes back as
  // Status::Failed(3).
  const int r = RunAutoAlignment(nullptr, in.leftPath, in.left, in.right, 0, in.seriesIndex);
  TakeBack(st);
  return r == 0 ? Status::Ok() : Status::Failed(r);
}

Status RunCosimaAlignment(const AlignInput& in, const AlignerSettings& s, AlignerState& st, ProgressStop&) {
  std::lock_guard<std::mutex> lock(AlignerMutex());
  PutInPlace(s, st);
  const int r = RunCosimaAlignment(nullptr, in.leftPath, in.left, in.right);
  TakeBack(st);
  return r == 0 ? Status::Ok() : Status::Failed(r);
}

}  // namespace lentiva
