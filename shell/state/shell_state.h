// The main window's state: what the window shows and what the user set. The
// shell's commands read and change it, and fill the image library's parameters
// from it (the files beside this one).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window_ref.h"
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
  int featureMatcherKind = 0;
  int autoAlignMode = 1;
  int quickAlignSize = 0;
  int autoAlignRecompute = 0;
  int cosimaAvailable = 0;
  std::string cosimaProgramPath;
  int nNotuserot = 0;
  int nBarrel = 5100;
  int nReport = 0;
  int APWindow = 0;
  int APSpeed = 0;
  int nAutopara = 0;
  int nInfinity = 100;
  int stereoWindowMode = 1;        // "nDeviation" 301 % 10
  int stereoWindowDeviation = 30;  // "nDeviation" 301 / 10
  std::string Autopano;

  // Camera model of the alignment, shared with the batch and read by the
  // geometric corrections.
  int alignFocalLength = 50;
  int alignFieldOfView = 198;  // half the horizontal field of view, tenths of a degree
  int alignCanvasHeight = 0;   // extra canvas of the perspective corrections, tenths
  int alignReversePerspective = 0;
  // Background colour (red in the low byte) of the perspective tilt.
  uint32_t BorderBackground = 0;

  // Floating-window frame ("Flwin"); widths and the offset x 100. Colours
  // have red in the low byte.
  int floatWindowUnit = 1;  // FloatWindowUnit: Pixels 0, PercentOfWidth 1
  int floatWindowRounded = 1;
  int floatWindowOuter = 100;
  int floatWindowMiddle = 200;
  int floatWindowInner = 100;
  int floatWindowOffset = 100;
  uint32_t floatWindowOuterColor = 0xFFFFFF;
  uint32_t floatWindowMiddleColor = 0x808080;
  uint32_t floatWindowInnerColor = 0xFFFFFF;
  int floatWindowOffsetPixels = 0;  // the default offset in pixels, set by each frame

  // Borders ("border", with BorderBackground and the soft-border values).
  int ShowBorder = 0;
  int BorderMiddleRoundCorners = 1;
  int BorderOuterDisplay = 2;
  int BorderMiddleDisplay = 10;
  int BorderInnerDisplay = 2;
  int BorderOuterSave = 4;
  int BorderMiddleSave = 20;
  int BorderInnerSave = 4;
  uint32_t BorderOuterColor = 0xFFFFFF;
  uint32_t BorderMiddleColor = 0;
  uint32_t BorderInnerColor = 0xFFFFFF;
  int fuzzyBorderCorner = 30;
  int fuzzyBorderWidth = 30;
  uint32_t fuzzyBorderColor = 0;
  int fuzzyBorderGradient = 100;
  int BorderLRSpace = 0;
  uint32_t BorderLRSpaceColor = 0;
};

ShellState& shell();

}  // namespace lentiva
