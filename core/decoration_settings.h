// The parameters of the decorations (text band, logo, canvas format) and of
// the small edit dialogs, with the text forms their settings are stored in.
// The window and each batch job hold their own. Colours are 0x00BBGGRR.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/frames_borders.h"
#include "core/fuzzy_border.h"
#include "core/logo.h"
#include "core/stored_values.h"
#include "core/text_band.h"

namespace lentiva {

// The sharpening amount (a missing one is off, one past 64 the usual 30) and
// the edge detector's threshold, as stored.
inline constexpr StoredInt kSharpenAmount{"nSharpen", 0, 0, 64, 30};
inline constexpr StoredInt kEdgeThreshold{"nEdgedtc", 16, 0, 255, 16};

// Where a text or a logo is anchored.
enum BandPosition : int { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3, TopCenter = 4, BottomCenter = 5 };

inline constexpr size_t kMaxInputText = 499;
inline constexpr const char* kDefaultInputText = "Lentiva";
// The text held to kMaxInputText bytes, cut before a character rather than
// inside one, so that a long text with accents keeps a readable end.
std::string ClipInputText(std::string text);

struct DecorationSettings {
  // "textset" (with `text` holding the look; the window's font is text.font)
  int TextPosition = BottomRight;
  int TextPositionXoffset = 0;
  int TextPositionYoffset = 0;
  int TextPositionDepth = 0;
  TextBandStyle text;
  std::string InputText = kDefaultInputText;
  int textDialogMaximized = 0;

  // "logoset" (with `logo` holding the band and the transparent colour)
  int LogoPosition = BottomRight;
  int LogoPositionXoffset = 0;
  int LogoPositionYoffset = 0;
  int LogoPositionDepth = 0;
  LogoStyle logo;
  std::string LogoFile;  // empty: the built-in logo
  int logoDialogMaximized = 0;
  // Not stored: the box "Agrandir cette fenêtre la prochaine fois" of the
  // text or logo dialog as it last stood; the multi-image adjustment opens
  // maximised by it.
  int enlargeDialogNextTime = 0;

  // "format": a first use offers a 1024 x 768 canvas with a 1000 x 700 box
  int formatAddText = 0;
  int formatCanvasWidth = 1024;
  int formatCanvasHeight = 768;
  int formatBoxLeft = 12;
  int formatBoxTop = 12;
  int formatBoxWidth = 1000;
  int formatBoxHeight = 700;
  uint32_t formatCanvasColor = 0;
  int formatWindowShift = 0;

  // "nTrimresd", the resize dialog, "nSharpen", "nEdgedtc"
  int trimResizeAfterFreeCrop = 0;
  int trimWidth = 640;
  int trimHeight = 480;
  int resizeTargetWidth = 0;
  int resizeTargetHeight = 0;
  int resizeResample = 0;
  int resizeAspectMode = 0;  // ResizeAspectMode
  int nSharpen = 0;
  int nEdgedtc = 16;

  // The scale of the last text or logo preview, percent, at least 1.
  int previewScalePercent = 100;
  // The common area of the open pair, shown by the size labels of the dialogs.
  int overlapWidth = 0;
  int overlapHeight = 0;
};

// The window's own stored values of the decorations: the places of the text
// and the logo (the batch settings file stores a job's under these keys) and
// the dialogs' maximised switches in their "textset" and "logoset" order, the
// "format" and "nTrimresd" records in theirs, the sharpening amount and the
// edge threshold. Places, offsets, depths and the canvas and its box are held
// to a side either way, as every number of those records; the "nTrimresd"
// values are taken as they are.
inline constexpr StoredField<DecorationSettings> kDecorationFields[] = {
    {{"TextPosition", BottomRight, -kMaxDibSide, kMaxDibSide}, &DecorationSettings::TextPosition},
    {{"TextPositionXoffset", 0, -kMaxDibSide, kMaxDibSide}, &DecorationSettings::TextPositionXoffset},
    {{"TextPositionY-offset", 0, -kMaxDibSide, kMaxDibSide}, &DecorationSettings::TextPositionYoffset},
    {{"TextPositionDepth", 0, -kMaxDibSide, kMaxDibSide}, &DecorationSettings::TextPositionDepth},
    // The dialogs' switches: a value past 1 is off; below 0 it is held to a
    // side as the record's other numbers are.
    {{"textDialogMaximized", 0, -kMaxDibSide, 1, 0}, &DecorationSettings::textDialogMaximized},
    {{"LogoPosition", BottomRight, -kMaxDibSide, kMaxDibSide}, &DecorationSettings::LogoPosition},
    {{"LogoPositionXoffset", 0, -kMaxDibSide, kMaxDibSide}, &DecorationSettings::LogoPositionXoffset},
    {{"LogoPositionYoffset", 0, -kMaxDibSide, kMaxDibSide}, &DecorationSettings::LogoPositionYoffset},
    {{"LogoPositionDepth", 0, -kMaxDibSide, kMaxDibSide}, &DecorationSettings::LogoPositionDepth},
    {{"logoDialogMaximized", 0, -kMaxDibSide, 1, 0}, &DecorationSettings::logoDialogMaximized},
    // "format"
    {{"formatAddText", 0, -kMaxDibSide, kMaxDibSide}, &DecorationSettings::formatAddText},
    {{"formatCanvasWidth", 1024, -kMaxDibSide, kMaxDibSide}, &DecorationSettings::formatCanvasWidth},
    {{"formatCanvasHeight", 768, -kMaxDibSide, kMaxDibSide}, &DecorationSettings::formatCanvasHeight},
    {{"formatBoxLeft", 12, -kMaxDibSide, kMaxDibSide}, &DecorationSettings::formatBoxLeft},
    {{"formatBoxTop", 12, -kMaxDibSide, kMaxDibSide}, &DecorationSettings::formatBoxTop},
    {{"formatBoxWidth", 1000, -kMaxDibSide, kMaxDibSide}, &DecorationSettings::formatBoxWidth},
    {{"formatBoxHeight", 700, -kMaxDibSide, kMaxDibSide}, &DecorationSettings::formatBoxHeight},
    {{"formatCanvasColor", 0}, nullptr, &DecorationSettings::formatCanvasColor},
    {{"formatWindowShift", 0, -kMaxDibSide, kMaxDibSide}, &DecorationSettings::formatWindowShift},
    // "nTrimresd"
    {{"trimResizeAfterFreeCrop", 0}, &DecorationSettings::trimResizeAfterFreeCrop},
    {{"trimWidth", 640}, &DecorationSettings::trimWidth},
    {{"trimHeight", 480}, &DecorationSettings::trimHeight},
    {kSharpenAmount, &DecorationSettings::nSharpen},
    {kEdgeThreshold, &DecorationSettings::nEdgedtc},
};

enum ResizeAspectMode : int { AspectFree = 0, AspectKeep = 1, AspectKeepWithBorders = 2 };

// The sixteen custom colours every colour chooser offers (black at start).
std::array<uint32_t, 16>& customColors();

// Text forms: every field followed by a tab. A tab inside a text becomes a
// blank so that the record keeps its fields.
std::string FormatTextSetting(const DecorationSettings& s);
std::string FormatLogoSetting(const DecorationSettings& s);
std::string FormatFormatSetting(const DecorationSettings& s);
// Reading splits at every tab: an empty number keeps its value, the text field
// is taken as it is (also empty), fields past the end keep their values. Each
// number is held to its table's rule.
void ParseTextSetting(const std::string& text, DecorationSettings& s);
void ParseLogoSetting(const std::string& text, DecorationSettings& s);
void ParseFormatSetting(const std::string& text, DecorationSettings& s);
// "nTrimresd": "keep,width,height".
std::string FormatTrimSetting(const DecorationSettings& s);
void ParseTrimSetting(const std::string& text, DecorationSettings& s);

// Reads "textset", "logoset", "format", "nTrimresd", "nSharpen", "nEdgedtc"
// from the settings store into the parameters given, then "border" and
// "Flwin" into the styles given (a missing record leaves them as they are).
void LoadDecorationSettings(DecorationSettings& settings, BorderStyle& border, FuzzyBorderStyle& fuzzy,
                            FloatWindowStyle& floatWindow);

}  // namespace lentiva
