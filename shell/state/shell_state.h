// The main window's state: what the window shows and what the user set. The
// shell's commands read and change it, and fill the image library's parameters
// from it (the files beside this one).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/frames_borders.h"
#include "core/fuzzy_border.h"
#include "platform/window_ref.h"
#include "stereo/aligner_params.h"
#include "stereo/anaglyph.h"
#include "stereo/view_builder.h"

namespace lentiva {

class PackedDib;
using platform::WindowRef;

struct ShellState {
  WindowRef mainWindow = nullptr;
  WindowRef statusWindow = nullptr;
  WindowRef progressTitleWindow = nullptr;
  std::string programPath;      // full path of the program file
  std::string tempFolderName;   // "lva_tmp" + TmpFolderNum
  std::string tempPagePath;     // this run's temporary folder + "lva.htm"

  int dialogResult = 0;
  const PackedDib* dialogPreviewLeft = nullptr;
  const PackedDib* dialogPreviewRight = nullptr;
  int popOutVariant = 0;

  int zoomPercent = 100;
  int nZResample = 0;
  int fastRenderPending = 0;
  int displayMode = 0;  // SideBySide
  int grayAnaglyphKind = 0;
  int colorAnaglyphKind = 0;
  int panoramaMode = 0;
  int eyesSwapped = 0;
  int slideShowRunning = 0;
  int imageListIndex = 0;
  int imageListCount = 0;
  int currentSlideInterval = 0;
  int holoAngle = 20;
  int holoNoTilt = 0;

  // Anaglyph tone tables of the left and the right eye (built from nGmmar,
  // nContr, nGmmab, nContb by the main window); only the low byte is used.
  std::array<int32_t, 256> leftToneTable = IdentityLevelTable();
  std::array<int32_t, 256> rightToneTable = IdentityLevelTable();
  // "nOptang": 18 weights in thousandths; the start value gives the colour
  // red/cyan anaglyph.
  std::array<int32_t, 18> optimizedAnaglyphMatrix{1000, 0, 0, 0, 1000, 0, 0, 0, 1000, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // "Analux": labContrast, labBrightness, rgbContrast, rgbBrightness, baseMethod.
  std::array<int32_t, 5> antiGhostSettings{128, 128, 128, 128, 1};
  WindowRef antiGhostDialog = nullptr;
  // The iZ3D calibration tables while the iZ3D mode is on (empty otherwise).
  std::vector<uint8_t> iz3dTable;
  std::vector<uint16_t> iz3dLinearTable;

  std::vector<ClonePoint> cloneStrokePoints = std::vector<ClonePoint>(5000);
  int cloneStrokeCount = 0;

  int inputStereoLayout = 0;  // SideBySide
  int lzwReadSwitch = 123;
  std::array<int, 3> overlayKeyColour{0, 0, 0};
  int jpegSampling = 0;
  int nAniint = 10;
  int n3dswaku = 0;
  int nGensyoku = 0;
  int nMpotype = 0;
  int n3Dtime = 0;
  // year, month, day, hour, minute, second
  std::array<int, 6> mpoExifDateTime{0, 0, 0, 0, 0, 0};
  int nRethum = 0;
  int nExifToolBackup = 0;
  std::string Exiftool;

  // Automatic alignment.
  // The aligner's settings as the user chose them; multiImage and
  // seriesRowCount are the batch's run's and are not kept here.
  AlignerSettings aligner;
  int autoAlignMode = 1;
  int autoAlignRecompute = 0;
  int cosimaAvailable = 0;

  // Camera model of the alignment, shared with the batch and read by the
  // geometric corrections.
  int alignFocalLength = 50;
  int alignFieldOfView = 198;  // half the horizontal field of view, tenths of a degree
  int alignCanvasHeight = 0;   // extra canvas of the perspective corrections, tenths
  int alignReversePerspective = 0;

  // Floating-window frame ("Flwin").
  FloatWindowStyle floatWindow;
  int floatWindowOffsetPixels = 0;  // the default offset in pixels, set by each frame

  // Borders and the soft border ("border"); the borders' background is also
  // that of canvases and of the perspective tilt.
  BorderStyle border;
  FuzzyBorderStyle fuzzyBorder;
};

ShellState& shell();

}  // namespace lentiva
