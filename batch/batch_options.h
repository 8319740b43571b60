// The options of a batch job: the wizard's own holders (with their start
// values) and a copy of the shared output, alignment and decoration settings
// the batch chain reads. The copy is taken from the program's settings when
// the wizard opens and handed back when a settings file was loaded, so a
// worker always reads one consistent set.
#pragma once

#include <climits>
#include <string>

#include "core/decoration_settings.h"
#include "core/frames_borders.h"
#include "core/logo.h"
#include "core/stored_values.h"
#include "core/text_band.h"
#include "formats/format_registry.h"
#include "formats/jpeg_writer.h"
#include "platform/win_layout.h"
#include "formats/tiff_file.h"
#include "stereo/aligner_params.h"
#include "stereo/alignment_values.h"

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

// A size as the batch keeps it: 1000 + the per mille of an alignment value
// file, so 0 to 2000 (twice the size).
inline constexpr StoredInt kBatchEyeSize{"Size_L", 1000, 1000 + kAlignSizePerMille.low, 1000 + kAlignSizePerMille.high};

// The alignment values under the settings file's keys: angles and positions
// within a side's count, a size as kBatchEyeSize, as in an alignment value file.
inline constexpr StoredField<BatchAlignmentValues> kBatchAlignmentFields[] = {
    {{"Rotation_L", 0, -kMaxDibSide, kMaxDibSide}, &BatchAlignmentValues::Rotation_L},
    {{"Rotation_R", 0, -kMaxDibSide, kMaxDibSide}, &BatchAlignmentValues::Rotation_R},
    {{"Barrel_L", 0, -kMaxDibSide, kMaxDibSide}, &BatchAlignmentValues::Barrel_L},
    {{"Barrel_R", 0, -kMaxDibSide, kMaxDibSide}, &BatchAlignmentValues::Barrel_R},
    {{"PerspectiveV_L", 0, -kMaxDibSide, kMaxDibSide}, &BatchAlignmentValues::PerspectiveV_L},
    {{"PerspectiveV_R", 0, -kMaxDibSide, kMaxDibSide}, &BatchAlignmentValues::PerspectiveV_R},
    {{"PerspectiveH_L", 0, -kMaxDibSide, kMaxDibSide}, &BatchAlignmentValues::PerspectiveH_L},
    {{"PerspectiveH_R", 0, -kMaxDibSide, kMaxDibSide}, &BatchAlignmentValues::PerspectiveH_R},
    {kBatchEyeSize, &BatchAlignmentValues::Size_L},
    {kBatchEyeSize.Under("Size_R"), &BatchAlignmentValues::Size_R},
    {{"Position_H", 0, -kMaxDibSide, kMaxDibSide}, &BatchAlignmentValues::Position_H},
    {{"Position_V", 0, -kMaxDibSide, kMaxDibSide}, &BatchAlignmentValues::Position_V},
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

// The job's own values under the settings file's keys, in the file's order.
// A missing key reads as 0 held to the value's rule. The choices of the
// wizard's lists and radios are held to their lists, and each on/off switch
// to 0 or 1 as its check box takes it (another number reads as its default).
inline constexpr StoredField<BatchOptions> kBatchOptionFields[] = {
    {{"InputOrientation_L", 0, 0, 5}, &BatchOptions::InputOrientation_L},
    {{"InputOrientation_R", 0, 0, 5}, &BatchOptions::InputOrientation_R},
    {{"Resize", 0, 0, 1, 0}, &BatchOptions::Resize},
    {{"Absolute", 0, 0, 1, 0}, &BatchOptions::Absolute},
    {{"Absolute1", 0, 0, 2}, &BatchOptions::Absolute1},
    {{"AutoCrop", 1, 0, 1, 1}, &BatchOptions::nAutoCrop},
    {{"Crop", 0, 0, 1, 0}, &BatchOptions::Crop},
    {{"InputFileType", 0, 0, 5}, &BatchOptions::InputFileType},
    {{"OutputFileType", 0, 0, 27}, &BatchOptions::OutputFileType},
    {{"OutputFileExt", 1, 0, 7}, &BatchOptions::OutputFileExt},
    {{"ResizeWidth", 640, 0, kMaxResizeSide}, &BatchOptions::ResizeWidth},
    {{"ResizeHeight", 480, 0, kMaxResizeSide}, &BatchOptions::ResizeHeight},
    {{"CropLeft", 0, -kMaxDibSide, kMaxDibSide}, &BatchOptions::CropLeft},
    {{"CropTop", 0, -kMaxDibSide, kMaxDibSide}, &BatchOptions::CropTop},
    {{"CropRight", 0, -kMaxDibSide, kMaxDibSide}, &BatchOptions::CropRight},
    {{"CropBottom", 0, -kMaxDibSide, kMaxDibSide}, &BatchOptions::CropBottom},
    {{"SharpenOn", 0, 0, 1, 0}, &BatchOptions::SharpenOn},
    {{"AutoColorAdjustment", 0, 0, 2}, &BatchOptions::AutoColorAdjustment},
    {{"Sharpen", 20, 0, 64}, &BatchOptions::Sharpen},
    {{"GammaOn", 0, 0, 1, 0}, &BatchOptions::GammaOn},
    {{"Gamma_L", 100, 1, 500}, &BatchOptions::Gamma_L},
    {{"Gamma_R", 100, 1, 500}, &BatchOptions::Gamma_R},
    {{"Swap", 0, 0, 1, 0}, &BatchOptions::Swap},
    {{"RightImageFolderOn", 0, 0, 1, 0}, &BatchOptions::RightImageFolderOn},
    {{"TargetSizeOn", 0, 0, 1, 0}, &BatchOptions::TargetSizeOn},
    {{"TargetSize", 300000, 0, INT_MAX}, &BatchOptions::TargetSize},
    {kJpegQuality.Under("JpegQuality"), &BatchOptions::nQuality},
    {{"AddThumbnail", 0, 0, 1, 0}, &BatchOptions::nSamnail},
    {{"RemadeThumbnail", 0, 0, 1, 0}, &BatchOptions::nRethum},
    {{"NoCompressionGhosting", 0, 0, 1, 0}, &BatchOptions::NoCompressionGhosting},
    {{"ColorDepth", 0, 0, 8}, &BatchOptions::nGensyoku},
    {kTiffCompression, &BatchOptions::TiffComp},
    {{"SaveBorders", 0, 0, 1, 0}, &BatchOptions::SaveBorders},
    {{"AddLogo", 0, 0, 1, 0}, &BatchOptions::AddLogo},
    {{"AutoAlignment", 0, 0, 1, 0}, &BatchOptions::AutoAlignment},
    {kInputPairKind.Under("AutoAlignArrange"), &BatchOptions::nAutopara},
    // Packed: each part is held by itself (HoldBarrelSetting, HoldStereoWindowSetting).
    {kBarrelSetting.Under("AutoAlignBarrel"), &BatchOptions::nBarrel},
    {{"AutoAlignReport", 0, 0, 1, 0}, &BatchOptions::nReport},
    {kStereoWindowSetting.Under("AutoAlignDeviation"), &BatchOptions::nDeviation},
    {{"ValueAlignOn", 0, 0, 1, 0}, &BatchOptions::ValueAlignOn},
    {{"AddText", 0, 0, 1, 0}, &BatchOptions::AddText},
};

// The format the batch writes: the row of the settings' OutputFileExt, the
// number held to its stored range first. What the batch does by output type
// it asks this row.
const FormatRow& OutputFormatRow(int outputFileExt);

// The options with the shared copies taken from the program's settings.
BatchOptions CaptureSharedHolders(BatchOptions options);
// Hands the shared copies back to the program's settings (after a load).
void ApplySharedHolders(const BatchOptions& options);

// The prefix as the wizard keeps it: at most 49 characters (whole UTF-8
// characters), no folder separator.
std::string CleanFilePrefix(const std::string& prefix);

}  // namespace lentiva
