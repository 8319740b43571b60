// The options of a batch job: the wizard's own holders (with their start
// values) and a copy of the shared output, alignment and decoration settings
// the batch chain reads. The copy is taken from the program's settings when
// the wizard opens and handed back when a settings file was loaded, so a
// worker always reads one consistent set.
#pragma once

#include <string>

#include "core/decoration_settings.h"
#include "core/frames_borders.h"
#include "core/logo.h"
#include "core/stored_values.h"
#include "core/text_band.h"
#include "platform/win_layout.h"

namespace lentiva {

enum class MultiJobMode : int {
  Convert = 0,
  ConvertFromList = 1,
  SecondProcess = 2,
  AlignToFirst = 3,
  AutoRotate = 4,
  AdjustXYCrop = 5,
  OtherJobs = 6,
  Lenticular = 7,
};

// The batch alignment values: tenths of a degree, sizes in per mille
// (1000 = unchanged), positions in pixels.
struct BatchAlignmentValues {
  int Rotation_L = 0, Rotation_R = 0;
  int Barrel_L = 0, Barrel_R = 0;
  int PerspectiveV_L = 0, PerspectiveV_R = 0;
  int PerspectiveH_L = 0, PerspectiveH_R = 0;
  int Size_L = 1000, Size_R = 1000;
  int Position_H = 0, Position_V = 0;
  // Perspective shifts from an alignment value file (not in the settings file).
  int batchPersShiftL = 0, batchPersShiftR = 0;
};

// The logo's and the text's values of a job, named as in the settings file.
struct BatchLogoHolders {
  int LogoPosition = BottomRight, LogoPositionXoffset = 0, LogoPositionYoffset = 0, LogoPositionDepth = 0;
  LogoStyle style;  // logoZoneOnImage is the window's, not in the settings file
  std::string LogoFile;
};

struct BatchTextHolders {
  int TextPosition = BottomRight, TextPositionXoffset = 0, TextPositionYoffset = 0, TextPositionDepth = 0;
  TextBandStyle style;  // with the font; textZoneOnImage is the window's, not in the settings file
  std::string InputText;
};

// The widest and highest side the resize step can be asked for (the wizard's
// edits and a settings file alike; 0 or less asks for no resize).
inline constexpr int kMaxResizeSide = kMaxDibSide;

struct BatchOptions {
  int InputOrientation_L = 0, InputOrientation_R = 0;
  int Resize = 0, Absolute = 0, Absolute1 = 0;
  int Crop = 0;
  int InputFileType = 0;
  int OutputFileType = 0;
  int OutputFileExt = 1;  // JPG
  int ResizeWidth = 640, ResizeHeight = 480;
  int CropLeft = 0, CropTop = 0, CropRight = 0, CropBottom = 0;
  int SharpenOn = 0, AutoColorAdjustment = 0, Sharpen = 20;
  int GammaOn = 0, Gamma_L = 100, Gamma_R = 100;
  int Swap = 0;
  int RightImageFolderOn = 0;
  std::string FilePrefix;
  std::string OutputFolder;  // browseFolder
  std::string RightImageFolder;
  int NoCompressionGhosting = 0;
  int SaveBorders = 0, AddLogo = 0, AddText = 0;
  int AutoAlignment = 0, ValueAlignOn = 0;
  int batchUseCosima = 0;  // the cosima matcher in place of automatic alignment
  BatchAlignmentValues alignment;
  int autoRotateKeepLast = 0;

  // Copies of shared settings.
  int nAutoCrop = 1;
  int TargetSizeOn = 0, TargetSize = 300000;
  int nQuality = 70;
  int nSamnail = 0, nRethum = 0;
  int nGensyoku = 0, TiffComp = 0;
  int nAutopara = 0, nBarrel = 5100, nReport = 0, nDeviation = 301;
  BorderStyle borders;
  BatchLogoHolders logo;
  BatchTextHolders text;
};

// The options with the shared copies taken from the program's settings.
BatchOptions CaptureSharedHolders(BatchOptions options);
// Hands the shared copies back to the program's settings (after a load).
void ApplySharedHolders(const BatchOptions& options);

// The prefix as the wizard keeps it: at most 49 characters (whole UTF-8
// characters), no folder separator.
std::string CleanFilePrefix(const std::string& prefix);

}  // namespace lentiva
