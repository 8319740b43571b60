#include "stereo/auto_alignment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/crop_resize.h"
#include "core/geometric_correction.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "formats/tiff_file.h"
#include "platform/file_door.h"
#include "platform/own_folders.h"
#include "platform/private_dir.h"
#include "stereo/aligner_params.h"
#include "stereo/alignment_values.h"
#include "stereo/control_point_fit.h"
#include "stereo/keypoint_files.h"
#include "stereo/outside_tools.h"
#include "stereo/surf_matcher.h"
#include "stereo/vision_library.h"

namespace lentiva {
namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A folder of this call's own inside the run's temporary folder, so that
// concurrent alignments and a tool left running never share file names.
std::string MakeCallFolder() {
  std::string run;
  CreateTempFolder(run);
  if (run.empty() || !platform::IsPrivateFolder(run)) return {};
  std::string pattern = run + "align-XXXXXX";
  if (!::mkdtemp(pattern.data())) return {};
  return pattern + "/";
}

struct CallFolder {
  std::string path;
  ~CallFolder() {
    if (!path.empty()) platform::RemoveOwnTree(path);
  }
};

int BarrelCoefficient(int nBarrel) { return nBarrel / 10000 == 1 ? nBarrel % 10000 - 5000 : 0; }
bool BarrelOn(int nBarrel) { return nBarrel / 10000 == 1; }

// The eye as handed to a matcher: barrel-corrected first when asked.
DibPtr Prepared(const PackedDib* eye, bool barrel, int nBarrel, ProgressStop& progress) {
  return barrel ? CorrectDibBarrel(eye, BarrelCoefficient(nBarrel), progress) : DibPtr();
}

// The grey working image of the matcher. Each working pixel is the mean of the
// eye's pixels it covers: picking one source pixel per working pixel drops
// whole columns and rows at uneven places, which moves keypoints by up to a
// source pixel differently in each eye and spoils the sub-pixel positions.
DibPtr GrayWorkingImage(const PackedDib* eye, int width, int height) {
  const int w = GetDibWidth(eye), h = GetDibHeight(eye);
  DibPtr out = ResizeDibToGray(eye, width, height);
  if (!out || (w == width && h == height)) return out;
  const VisionLibrary* vision = Vision();
  DibPtr full = vision ? ResizeDibToGray(eye, w, h) : nullptr;
  if (!full) return nullptr;
  if (!VisionDone(vision->resizeGrey(GetDibBits(full.get()), size_t(GetDibRowBytes(w, 8)), w, h, GetDibBits(out.get()),
                                    size_t(GetDibRowBytes(width, 8)), width, height, width < w)))
    return nullptr;
  return out;
}

}  // namespace

std::string AlignmentValueFilePathFor(const std::string& leftPath) {
  return GetDirectoryPart(leftPath) + "alignment/" + GetFileNamePart(PathWithoutExtension(leftPath)) + ".alv";
}

MatcherWorkingSize BuiltInMatcherSize(int mode, int apSpeed, int quickAlignSize) {
  if (mode <= 0) return {300 + 100 * std::clamp(quickAlignSize, 0, 2), 0.6};
  const bool precise = apSpeed == 1;
  switch (mode) {
    case 1: return {precise ? 1600 : 600, 0.6};
    case 2: return {precise ? 1600 : 700, precise ? 0.7 : 0.6};
    case 3: return {precise ? 1600 : 800, precise ? 0.8 : 0.7};
    default: return {1600, 0.9};
  }
}

FitSettings FitSettingsOf(const AlignerSettings& s, int autoAlignMode) {
  FitSettings f;
  f.autoAlignMode = autoAlignMode;
  f.quickAlignSize = s.quickAlignSize;
  f.APSpeed = s.APSpeed;
  f.nNotuserot = s.nNotuserot;
  f.stereoWindowMode = s.stereoWindowMode;
  f.stereoWindowDeviation = s.stereoWindowDeviation;
  f.nAutopara = s.nAutopara;
  f.nInfinity = s.nInfinity;
  f.multiImage = s.multiImage;
  f.seriesRowCount = s.seriesRowCount;
  return f;
}

Status RunAutoAlignment(const AlignInput& input, const AlignerSettings& sh, AlignerState& state,
                        ProgressStop& progress) {
  const PackedDib* leftImage = input.left;
  const PackedDib* rightImage = input.right;
  const std::string& leftPath = input.leftPath;
  // Until it ends, the call works on a copy: a stop or a failed start leaves the state as it was.
  AlignerState work = state;
  work.readCarried = false;
  auto leave = [&](bool keep, bool ok) {
    if (keep) state = std::move(work);
    state.readCarried = keep ? state.readCarried : true;
    return ok ? Status::Ok() : Status::Failed(1);
  };
  if (!leftImage || !rightImage) return leave(false, false);
  const FitSettings fitSettings = FitSettingsOf(sh, work.autoAlignMode);
  ControlPointFitState& fit = work.fit;
  AlignmentValues& a = work.values;
  CameraModel& camera = work.camera;
  fit.unwrittenValueFile.clear();
  fit.unwrittenValueReason.clear();
  a.alignRotationL = a.alignRotationR = a.alignSizeL = a.alignSizeR = 0;
  a.alignOffsetX = a.alignOffsetY = a.alignPerspectiveVL = a.alignPerspectiveVR = 0;

  bool mayWrite = true;
  std::string alvPath;
  if (!IsRegularFile(leftPath)) {
    mayWrite = false;
  } else {
    alvPath = AlignmentValueFilePathFor(leftPath);
    if (IsRegularFile(alvPath)) {
      // A file to compute again is kept until the new values replace it: a
      // computation that fails must not have cost the user the old file.
      if (ReadIniInt(alvPath, "AlignmentValueFile") == 0) {
        work.recompute = 1;
      } else if (work.recompute == 1) {
        // The recompute may be one an earlier pair's file asked for.
        work.readCarried = true;
      } else {
        const AlignmentFileValues stored = ReadAlignmentValueKeys(alvPath);
        ApplyAlignmentFileValues(stored, a, camera);
        const AutoAlignmentFileExtras extras = ReadAutoAlignmentExtras(alvPath);
        fit.nearFarDistance = extras.nearFarPoint;
        fit.alignImageWidth = extras.imageWidth;
        fit.alignImageHeight = extras.imageHeight;
        fit.alignMeanError = extras.meanErrorH / 10000;
        // The match count (and any key the file lacks) stays the previous one.
        work.readCarried = true;
        return leave(true, true);
      }
    }
  }
  if (sh.nReport == 1) mayWrite = false;

  CallFolder folder{MakeCallFolder()};
  if (folder.path.empty()) return leave(false, false);
  const int w = GetDibWidth(leftImage), h = GetDibHeight(leftImage);
  fit.alignImageWidth = w, fit.alignImageHeight = h;
  std::string pointsPath = folder.path + "output.oto";
  const int kind = sh.featureMatcherKind;
  if (kind > 0 && work.autoAlignMode != 0) {
    if (kind == 2) WriteAutopanoBatch(folder.path + "start.bat", sh.Autopano);
    else if (kind == 3) WriteSiftKeypointBatch(folder.path + "start.bat", sh.Autopano);
    else WriteAutopanoSiftBatch(folder.path + "start.bat", sh.Autopano);
    const int longer = std::max(w, h);
    float scale = 1.0f;
    int tw = w, th = h;
    if (kind == 3 && longer > 800) {
      tw = w >= h ? 800 : w * 800 / longer;
      th = w >= h ? h * 800 / longer : 800;
      scale = float(longer) * 0.00125f;
    }
    const char* names[2] = {"image_l.tif", "image_r.tif"};
    const PackedDib* eyes[2] = {leftImage, rightImage};
    for (int e = 0; e < 2; ++e) {
      DibPtr corrected = Prepared(eyes[e], BarrelOn(sh.nBarrel), sh.nBarrel, progress);
      const PackedDib* eye = corrected ? corrected.get() : eyes[e];
      DibPtr resized = tw != w || th != h ? ResizeDib(eye, tw, th, progress) : DibPtr();
      SaveDibAsTiff(folder.path + names[e], resized ? resized.get() : eye, TiffNone, progress);
    }
    Status ran;
    {
      std::lock_guard<std::mutex> oneAtATime(OutsideToolMutex());
      ran = RunKeypointTool(kind, folder.path, sh.Autopano, sh.APWindow == 1, progress);
    }
    if (progress.StopRequested()) return leave(false, false);
    if (!ran.ok()) {
      // The match count stays the previous one.
      work.readCarried = true;
      return leave(true, false);
    }
    if (kind == 3)
      MatchKeypointFiles(folder.path + "output0.oto", folder.path + "image_l.key", folder.path + "image_r.key", scale,
                         progress);
    if (kind == 2 || kind == 3) pointsPath = folder.path + "output0.oto";
  } else {
    const MatcherWorkingSize size = BuiltInMatcherSize(work.autoAlignMode, sh.APSpeed, sh.quickAlignSize);
    const int S = size.longerSide;
    const int ww = w > h ? S : std::max(1, int(int64_t(S) * w / h));
    const int wh = w > h ? std::max(1, int(int64_t(S) * h / w)) : S;
    const float scale = float(std::max(w, h)) / float(S);
    const bool barrel = BarrelOn(sh.nBarrel) && work.autoAlignMode != 0;
    DibPtr cl = Prepared(leftImage, barrel, sh.nBarrel, progress),
           cr = Prepared(rightImage, barrel, sh.nBarrel, progress);
    DibPtr gl = GrayWorkingImage(cl ? cl.get() : leftImage, ww, wh);
    DibPtr gr = GrayWorkingImage(cr ? cr.get() : rightImage, ww, wh);
    MatchPairWithSurf(gl.get(), gr.get(), pointsPath, scale, size.ratio, progress);
    if (progress.StopRequested()) return leave(false, false);
  }

  camera.reversePerspective = 0;
  a.alignPersShiftL = a.alignPersShiftR = 0;
  ReadControlPoints(fit, pointsPath);
  RejectDisparityOutliers(fit);
  if (fit.controlPointCount == 0) {
    // The match count stays the previous one.
    work.readCarried = true;
    return leave(true, false);
  }
  FitAlignmentToControlPoints(fit, fitSettings, progress);
  if (progress.StopRequested()) return leave(false, false);
  if (sh.multiImage && (fit.autoAlignMatchCount > 50 || work.autoAlignMode == 3)) {
    // Later images of a series add to the table the series' first pair made.
    if (input.seriesIndex > 2) work.readCarried = true;
    FillSeriesPointTable(fit, fitSettings, input.seriesIndex);
  }

  const int R = fit.sumRotation, Z = fit.sumSize;
  if (sh.multiImage) {
    a.alignRotationL = 0, a.alignRotationR = -R, a.alignSizeL = 0, a.alignSizeR = -Z;
  } else {
    a.alignRotationL = R - R / 2, a.alignRotationR = -(R / 2);
    a.alignSizeL = Z / 2, a.alignSizeR = Z / 2 - Z;
  }
  a.alignOffsetY = VerticalOffsetOfShift(fit.sumShift);
  a.alignOffsetX = fit.horizontalOffset;
  a.alignPerspectiveVL = -fit.sumVL, a.alignPerspectiveVR = -fit.sumVR;
  a.alignPerspectiveHL = fit.sumHL, a.alignPerspectiveHR = fit.sumHR;
  camera.fieldOfView = 272;
  a.alignBarrelL = a.alignBarrelR = BarrelOn(sh.nBarrel) ? BarrelCoefficient(sh.nBarrel) : 0;

  if (mayWrite && work.autoAlignMode != 0) {
    a.alignPersShiftL = a.alignPersShiftR = 0;
    camera.canvasHeight = 0, camera.reversePerspective = 0;
    AlignmentFileValues stored;
    const int values[kAlignmentKeyCount] = {a.alignRotationL, a.alignRotationR, a.alignSizeL, a.alignSizeR,
                                            -a.alignOffsetX, a.alignOffsetY, a.alignPerspectiveVL, a.alignPerspectiveVR,
                                            a.alignPerspectiveHL, a.alignPerspectiveHR, 35, 0, 0, 0, 0,
                                            a.alignBarrelL, a.alignBarrelR};
    for (int k = 0; k < kAlignmentKeyCount; ++k) stored[size_t(k)] = values[k];
    // The values are found all the same: a folder that cannot take the file
    // only loses the file, and keeps no "alignment" folder made for it.
    const std::string valueFolder = GetDirectoryPart(leftPath) + "alignment";
    const bool folderMade = !platform::IsFolder(valueFolder);
    platform::FileStatus why = platform::MakeFolder(valueFolder);
    if (!why ||
        WriteAlignmentValueFile(alvPath, stored,
                                AutoAlignmentFileExtras{fit.nearFarDistance, fit.alignImageWidth, fit.alignImageHeight,
                                                        int(std::trunc(fit.alignMeanError * 10000))},
                                &why) != 1) {
      fit.unwrittenValueFile = alvPath;
      fit.unwrittenValueReason = why.Text();
      if (folderMade) platform::RemoveEmptyFolder(valueFolder);
    }
  }
  return leave(true, true);
}

}  // namespace lentiva
