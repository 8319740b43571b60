#include "shell/base/frame_settings.h"

#include <sys/stat.h>

#include <strings.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <iterator>
#include <tuple>
#include <ctime>
#include <vector>

#include "core/clone_brush.h"
#include "core/decoration_settings.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "formats/jpeg_writer.h"
#include "formats/susie_plugin.h"
#include "formats/tiff_file.h"
#include "platform/message_box.h"
#include "shell/state/decoration_params.h"
#include "shell/state/shell_state.h"
#include "stereo/aligner_params.h"
#include "stereo/anaglyph_settings.h"
#include "stereo/fixed_canvas.h"
#include "stereo/outside_tools.h"
#include "stereo/tone_color.h"

namespace lentiva {
namespace {

std::string Text(const char* name) {
  std::string text;
  ReadSettingString(name, text);
  return text;
}

// A number with no range of its own: the default when missing or empty.
int IntOr(const char* name, int fallback) { return ReadStoredInt({name, fallback}); }

// The browser views the frame may start with.
constexpr int kViewStyles[] = {4203, 4204, 4210, 4211, 4212, 4225};
// The page-flip setup's automatic registration switch: on as 123.
constexpr int kAutoRegValues[] = {0, 123};

// The whole numbers read straight into a field, each held to what the dialog
// that edits it takes (a check box 0 or 1, a choice of radios, a spin box's
// range; an edit that refuses 0 or less from 1): one with no range (a colour)
// is taken as stored, a missing or empty one gives the default.
using F = FrameState;
constexpr StoredField<FrameState> kFrameValues[] = {
    {{"nFitSize", 0, 0, 1, 0}, &F::nFitSize},
    {{"nSamnail", 0, 0, 1, 0}, &F::nSamnail},
    {{"n3dsresize", 0, 0, 1, 0}, &F::n3dsresize},
    {{"nViewType", 4100, 4100, 4103, 4100}, &F::nViewType},
    {{.key = "nViewStyle", .fallback = 4210, .allowed = kViewStyles}, &F::nViewStyle},
    {{"nRename", 0, 0, 3}, &F::nRename},
    {{"nBoth", 0, 0, 1, 0}, &F::nBoth},
    {{"nILorder", 0, 0, 1, 0}, &F::nILorder},
    {{"nILpich", 60, 1, INT_MAX, 60}, &F::nILpich},
    {{"nIPdpi", 600, 1, INT_MAX, 600}, &F::nIPdpi},
    {{"nIPwidht", 400, 1, INT_MAX, 400}, &F::nIPwidht},
    // The card's corners: arch + 5 x rounded + 10 x radius, the radius 1 to
    // 100 per mille as its dialog takes it.
    {{"nFrmStyle", 301, 10, 1006, 301}, &F::nFrmStyle},
    {{"nAutoCrop", 1, 0, 1, 0}, &F::nAutoCrop},
    {kTiffCompression, &F::TiffComp},
    {{"nAutocolorswap", 0, 0, 1, 0}, &F::nAutocolorswap},
    {kPrintGap, &F::nMulprmgn},
    {{"nClassic_card_position", 4, 1, 40}, &F::nClassic_card_position},
    {{"nCabinet_card_position", 10, 1, 80}, &F::nCabinet_card_position},
    {{"nCrdStyle", 0}, &F::nCrdStyle},
    {{"dwTxtcol2", 0}, &F::dwTxtcol2},
    {{"nJfilesave", 0, 0, 1, 0}, &F::nJfilesave},
    {{"dwBGcol", 0xFFFF80}, &F::dwBGcol},
    {{"NoghostRGB", 0}, &F::NoghostRGB},
    {kPrintTextSize, &F::nFsize},
    {{.key = "nAutoRegSet", .fallback = 0, .allowed = kAutoRegValues}, &F::nAutoRegSet},
    {{"n3DBpp", 1, 0, 2, 1}, &F::n3DBpp},
    {kJpegQuality, &F::nQuality},
    {{"nTSize", 1, 0, 4}, &F::nTSize},
    {kPaneMargin, &F::nWaku},
    {kPageFlipDriver, &F::nVidia},
    // Every large thumbnail is made at this size: none or a huge one reads as the default.
    {kThumbnailSize, &F::ExtraSize},
    {{"nWinMax", 0, 0, 1, 0}, &F::nWinMax},
    {kToneGamma, &F::nGmmar},
    {kToneContrast, &F::nContr},
    {kToneGamma.Under("nGmmab"), &F::nGmmab},
    {kToneContrast.Under("nContb"), &F::nContb},
    {kSharpenAmount, &F::nSharpen},
    {kAlignSharpness, &F::nSharpness},
    {kUndoDepth, &F::nUndoBC},
    {kEdgeThreshold, &F::nEdgedtc},
    {kSlideInterval, &F::SlideTime},
    {{"comsetswap", 0, 0, 1, 0}, &F::comsetswap},
    {kAlignStep, &F::alignStep},
    {{"nSSin", 0, 0, 5, 0}, &F::nSSin},
    {{"nSSType", 0, 0, 5, 0}, &F::nSSType},
    {kThumbnailSpacing, &F::nWcent},
    {{"nKantyo", 0, 0, 1, 0}, &F::nKantyo},
    {{"n2action", 1, 0, 1, 0}, &F::n2action},
};

constexpr StoredField<ShellState> kShellValues[] = {
    {{"n3Dtime", 0, 0, 1, 0}, &ShellState::n3Dtime},
    {{"nMpotype", 0, 0, 1, 0}, &ShellState::nMpotype},
    {kFixedCanvasBorder, &ShellState::n3dswaku},
    {{"nExifToolBackup", 0, 0, 1, 0}, &ShellState::nExifToolBackup},
    {{"nRethum", 0, 0, 1, 0}, &ShellState::nRethum},
    {{"nZResample", 0, 0, 1, 0}, &ShellState::nZResample},
    {{"nGensyoku", 0, 0, 8}, &ShellState::nGensyoku},
    {{"nAniint", 10, 10, 600}, &ShellState::nAniint},
    {{"nAnatype", 0, 0, 3, 0}, &ShellState::grayAnaglyphKind},
    {{"nAnactype", 0, 0, 6, 0}, &ShellState::colorAnaglyphKind},
};

constexpr StoredField<AlignerSettings> kAlignerValues[] = {
    {{"APWindow", 0, 0, 1, 0}, &AlignerSettings::APWindow},
    {{"APSpeed", 0, 0, 1, 0}, &AlignerSettings::APSpeed},
    {{"nReport", 0, 0, 1, 0}, &AlignerSettings::nReport},
    {kFarPointSpacing, &AlignerSettings::nInfinity},
    // Packed: its parts are held once read (HoldBarrelSetting).
    {kBarrelSetting, &AlignerSettings::nBarrel},
    {kInputPairKind, &AlignerSettings::nAutopara},
    {{"nNotuserot", 0, 0, 1, 0}, &AlignerSettings::nNotuserot},
};

// The page-flip size: a choice of six sizes, 6 the custom one (its two sides
// as kPageFlipCustomSide), 7 the desktop's.
constexpr StoredInt kPageFlipSize{"n3DSize", 2, 0, 7, 2};

constexpr StoredInt kStartChoice{"comset", 0, 0, 106, 0};
constexpr StoredInt kStartFullScreen{"comsetful", 0, 0, 19, 0};

constexpr StoredInt kOtherValues[] = {
    kStartChoice, kStartFullScreen, kShowSavedPages, kPageFlipSize, kPageFlipCustomSide, kPageFlipCustomSide.Under("n3DSizeh"), kStereoWindowSetting,
    kRecentLayoutCode, kOpenPreview,
};

template <typename S>
void ReadStoredFields(std::span<const StoredField<S>> table, S& target) {
  for (const StoredField<S>& f : table) target.*f.field = ReadStoredInt(f.value);
}

}  // namespace

std::string SettingsNotKeptText(const platform::StoreProblem& problem) {
  if (problem.noHome)
    return "Aucun dossier personnel existant n'est connu (HOME) : les réglages ne seront pas conservés.";
  return "Les réglages ne peuvent pas être enregistrés : " + problem.cause.Text() + " Ils ne seront pas conservés.";
}

void InstallSettingsNotKeptReport() {
  platform::SetStoreProblemReporter([](const platform::StoreProblem& problem) {
    platform::MessageBox(shell().mainWindow, SettingsNotKeptText(problem), LoadResString(2515),
                         platform::MB_OK | platform::MB_ICONWARNING);
  });
}

std::span<const StoredField<FrameState>> FrameStoredValues() { return kFrameValues; }
std::span<const StoredField<ShellState>> ShellStoredValues() { return kShellValues; }
std::span<const StoredField<AlignerSettings>> AlignerStoredValues() { return kAlignerValues; }
std::span<const StoredInt> FrameOtherStoredValues() { return kOtherValues; }

namespace {

int ZeroOne(const char* name) { return Text(name) == "1" ? 1 : 0; }

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The fields of a list as strtok cuts them: empty fields are skipped.
std::vector<std::string> Tokens(const std::string& text, const char* separators) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find_first_of(separators, i);
    if (end == std::string::npos) end = text.size();
    if (end > i) out.push_back(text.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

// Reads a list into the array; missing fields keep their defaults and fields
// beyond the array are ignored.
template <size_t N>
void ReadList(const char* name, std::array<int, N>& values, const char* separators) {
  std::vector<std::string> fields = Tokens(Text(name), separators);
  for (size_t i = 0; i < fields.size() && i < N; ++i) values[i] = ParseInt(fields[i]);
}
// The same, each field held to `rule`.
template <size_t N>
void ReadList(const char* name, std::array<int, N>& values, const char* separators, const StoredInt& rule) {
  ReadList(name, values, separators);
  for (int& v : values) v = rule.Hold(v);
}

void ReadTableA(FrameState& s, const StartEnvironment& env) {
  ShellState& sh = shell();
  ReadStoredFields<FrameState>(kFrameValues, s);
  ReadStoredFields<ShellState>(kShellValues, sh);
  ReadStoredFields<AlignerSettings>(kAlignerValues, sh.aligner);

  {
    // The browser's list view: two switches, the thumbnail size, one of four
    // list modes, the window's left, right, top and bottom, the tree's width.
    ReadList("Listview", s.Listview, ",");
    // The browser takes a switch as on when it is not 0.
    constexpr StoredInt kSwitch{"Listview", 0, 0, 1, 1}, kMode{"Listview", 0, 0, 3};
    constexpr StoredInt kSize{"Listview", 160, kThumbnailSize.low, kThumbnailSize.high, 160};
    constexpr StoredInt kEdge{"Listview", 0, -kMaxDibSide, kMaxDibSide}, kWidth{"Listview", 160, 0, kMaxDibSide};
    const StoredInt rules[] = {kSwitch, kSwitch, kSize, kMode, kEdge, kEdge, kEdge, kEdge, kWidth};
    static_assert(std::size(rules) == std::tuple_size_v<decltype(s.Listview)>);
    for (size_t i = 0; i < s.Listview.size(); ++i) s.Listview[i] = rules[i].Hold(s.Listview[i]);
  }
  s.OpenFolder = Text("OpenFolder");
  // The outside rectification program is offered only when unlocked and present.
  sh.cosimaAvailable = ReadSettingInt("ExternalProgram") == 69307 && IsFile(s.cosimaPath) ? 1 : 0;
  sh.aligner.nBarrel = HoldBarrelSetting(sh.aligner.nBarrel);
  {
    const int v = HoldStereoWindowSetting(ReadStoredInt(kStereoWindowSetting));
    sh.aligner.stereoWindowMode = v % 10;
    sh.aligner.stereoWindowDeviation = v / 10;
  }
  {
    // Five check boxes, one decimal digit each.
    int v = ReadStoredInt(kShowSavedPages);
    s.showSavedHtml = v % 10;
    s.showSavedAnimatedGif = v / 10 % 10;
    s.showSavedJpeg = v / 100 % 10;
    s.showSavedPng = v / 1000 % 10;
    s.showSavedGif = v / 10000 % 10;
  }
  {
    // Each packed value is limited to its range, so that a damaged setting can
    // neither divide by zero nor make a huge mask.
    const CloneBrushSettings brush = DecodeCloneBrushSetting(IntOr("Clonebrush", EncodeCloneBrushSetting({})));
    s.cloneBrushShape = brush.cloneBrushShape;
    s.cloneBrushBorder = brush.cloneBrushBorder;
    s.cloneBrushSize = brush.cloneBrushSize;
    const GridSettings grid = DecodeGridSetting(IntOr("Glid", EncodeGridSetting({})));
    s.gridShown = grid.gridVisible;
    s.gridVerticalLines = grid.gridVerticalLines;
    s.gridHorizontalLines = grid.gridHorizontalLines;
  }
  {
    int v = IntOr("nHolo", (20 + 100) * 10);
    sh.holoNoTilt = v % 10;
    sh.holoAngle = OpenedHoloAngle(v / 10 - 100);
  }
  s.CardTitle = Text("CardTitle");
  if (s.CardTitle.empty()) s.CardTitle = "Stereo Card Title";
  s.CardAuthor = Text("CardAuthor");
  if (s.CardAuthor.empty()) s.CardAuthor = LoadResString(2899);
  if (s.CardAuthor.empty()) s.CardAuthor = "Stereo Card Author";
  s.CardDescription = Text("CardDescription");
  if (s.CardDescription.empty()) s.CardDescription = "Stereo Card Description";
  s.SaveFolder = Text("SaveFolder");
  sh.Exiftool = Text("Exiftool");
  ReadList("TrimingSize", s.TrimingSize, ",", kCropPresetSide);
  s.Susie32Plugin = Text("Susie32Plugin");
  if (s.Susie32Plugin.empty()) s.Susie32Plugin = JoinPath(env.programFolder, "");
  // The import plug-ins of that folder; the open dialogs' filters and every
  // loader take their formats from the table.
  LoadSusiePlugins(s.Susie32Plugin);
  for (int i = 0; i < 5; ++i) {
    s.recentFiles[i].left = Text(("FileHistory" + std::to_string(2 * i)).c_str());
    s.recentFiles[i].right = Text(("FileHistory" + std::to_string(2 * i + 1)).c_str());
  }
  ReadList(kRecentLayoutCode.key, s.recentFileLayouts, ",", kRecentLayoutCode);

  // Page-flip size; an unknown choice (or a custom size that is not positive)
  // falls back to 1024 x 768 instead of an unusable 0 x 0, and a custom side
  // is at most what the custom size dialog takes.
  s.n3DSize = ReadStoredInt(kPageFlipSize);
  static const int kSizes[6][2] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1200}};
  if (s.n3DSize == 6) {
    s.n3DSizew = ReadSettingInt("n3DSizew");
    s.n3DSizeh = ReadSettingInt("n3DSizeh");
    if (s.n3DSizew <= 0 || s.n3DSizeh <= 0) s.n3DSize = 2;
    else s.n3DSizew = kPageFlipCustomSide.Hold(s.n3DSizew), s.n3DSizeh = kPageFlipCustomSide.Hold(s.n3DSizeh);
  }
  if (s.n3DSize == 6) {
    s.pageFlipWidth = s.n3DSizew;
    s.pageFlipHeight = s.n3DSizeh;
  } else if (s.n3DSize == 7) {
    s.pageFlipWidth = env.desktopWidth;
    s.pageFlipHeight = env.desktopHeight;
  } else {
    s.pageFlipWidth = kSizes[s.n3DSize][0];
    s.pageFlipHeight = kSizes[s.n3DSize][1];
  }
  s.fullScreenWidth = s.pageFlipWidth;
  s.fullScreenHeight = s.pageFlipHeight;
  s.pageFlipBpp = s.n3DBpp == 0 ? 8 : s.n3DBpp == 1 ? 16 : 32;

  s.paneMargin = s.nWaku;
  {
    std::vector<std::string> f = Tokens(Text("nAspect"), "\t");
    s.aspectKeep = !f.empty() && ParseInt(f[0]) == 1 ? 1 : 0;
    s.aspectX = f.size() > 1 ? ParseInt(f[1]) : 0;
    s.aspectY = f.size() > 2 ? ParseInt(f[2]) : 0;
    if (s.aspectX <= 0 || s.aspectY <= 0) {
      s.aspectX = 4;
      s.aspectY = 3;
    }
  }
  bool largePhone = Text("Docomo") == "1";
  s.phoneImageWidth = largePhone ? 120 : 88;
  s.phoneImageHeight = largePhone ? 320 : 220;
  // The anaglyph tone tables every anaglyph kind but Dubois passes each eye through.
  BuildToneTable(s.nGmmar, s.nContr, sh.leftToneTable);
  BuildToneTable(s.nGmmab, s.nContb, sh.rightToneTable);
  // Switches stored as the text "1"; anything else is off.
  s.nNopage = ZeroOne("nNopage");
  s.GaibuHiki = ZeroOne("GaibuHiki");
  s.navigatorShown = ZeroOne("nLoc");
  s.nTrimress = ZeroOne("nTrimress");
  {
    // The launch page's radios: a format 0 to 5 (6 the page flip that quits),
    // a layout 0 to 10; full screen of a kind 0 to 9, quit on Esc 0 or 1.
    const int v = ReadStoredInt(kStartChoice);
    s.startFormat = v % 10 <= 6 ? v % 10 : 0;
    s.startLayout = v / 10;
    const int full = ReadStoredInt(kStartFullScreen);
    s.fullScreenKind = full % 10;
    s.quitOnEsc = s.fullScreenKind == 0 ? 0 : full / 10;
    if (s.startFormat == 6) {  // page-flip full screen that ends the program with Esc
      s.startFormat = 5;
      s.fullScreenKind = 1;
      s.quitOnEsc = 1;
    }
  }
  ReadList("nTrimresd", s.nTrimresd, ",");
  ReadList("nTgtSize", s.nTgtSize, ",");
  // The save dialog's target size: a check box and a number of bytes.
  s.nTgtSize = {s.nTgtSize[0] == 1 ? 1 : 0, std::max(s.nTgtSize[1], 0)};
  for (auto [name, target, fallback] : {std::tuple{"Leftname", &s.Leftname, "_l"}, {"Rightname", &s.Rightname, "_r"}}) {
    std::string text = Text(name);
    // Letters that would send an eye into another folder are no letters.
    *target = text.empty() || static_cast<unsigned char>(text[0]) < 20 || !EyeLettersStayInFolder(text) ? fallback
                                                                                                        : text;
  }
  s.ToDir = Text("ToDir");
  s.ToDir2 = Text("ToDir2");
  for (int i = 0; i < 7; ++i) s.szRename[i] = Text(("szRename" + std::to_string(i)).c_str());

  // Outside matcher: found by its program file in the chosen folder.
  sh.aligner.Autopano = Text("Autopano");
  sh.aligner.featureMatcherKind = DetectFeatureMatcher(sh.aligner.Autopano);
  s.GaibuFile = Text("GaibuFile");
  if (s.GaibuFile.empty()) s.GaibuFile = "/usr/bin/gimp";
  s.SlideSoundPlayer = Text("SlideSoundPlayer");
}

void ReadTableB(FrameState& s) {
  SetDefaultLogFont();
  ReadSettingFont("LOGFONT", logFontSetting());
  LoadShellDecorationSettings(shell());
  BorderStyle& b = shell().border;
  if (b.ShowBorder != 0) {
    b.ShowBorder = 1;
    s.paneMargin = b.BorderOuterDisplay + b.BorderMiddleDisplay + b.BorderInnerDisplay;
  }
  ReadList("nOptang", s.nOptang, "\t", kOptimizedMatrixEntry);
  std::copy(s.nOptang.begin(), s.nOptang.end(), shell().optimizedAnaglyphMatrix.begin());
}

}  // namespace

int DetectFeatureMatcher(std::string& folder) {
  int kind = 0;
  if (!folder.empty()) {
    // Each under its name without ".exe" first, then with it.
    auto present = [&folder](const char* name) { return !FindOutsideTool(folder, name, false).path.empty(); };
    if (present("generatekeys.exe"))
      kind = 1;
    else if (present("sift_keypoint.exe"))
      kind = 3;
    else if (present("autopano.exe"))
      kind = 2;
  }
  if (kind == 0) folder = LoadResString(2650);
  return kind;
}

void SetDefaultLogFont() {
  LogFont font{};
  std::string face = LoadResString(2788);
  std::strncpy(font.lfFaceName, face.c_str(), sizeof(font.lfFaceName) - 1);
  font.lfHeight = 18;
  font.lfWeight = 400;
  font.lfOutPrecision = 3;  // stroke precision
  if (strcasecmp(face.c_str(), "Times New Roman") == 0) {
    font.lfCharSet = kAnsiCharset;
    font.lfPitchAndFamily = 0x02 | 0x10;  // variable pitch, roman
  } else {
    font.lfCharSet = kShiftJisCharset;
    font.lfPitchAndFamily = 0x01 | 0x30;  // fixed pitch, modern
  }
  logFontSetting() = font;
}

void LoadFrameSettings(FrameState& s, const StartEnvironment& env) {
  ShellState& sh = shell();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  sh.mpoExifDateTime = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};

  s.programFolder = env.programFolder;
  std::string temp;
  CreateTempFolder(temp);
  s.localPagePath = temp.empty() ? std::string() : temp + "lva.htm";
  sh.tempPagePath = s.localPagePath;
  s.helpFilePath = JoinPath(env.programFolder, "help/index.html");
  // The user's own page template for the web page of the shown pair.
  s.pageTemplatePath = env.programFolder.empty() ? std::string() : JoinPath(env.programFolder, "lentiva.htm");
  // "cosima" first, then "cosima.exe"; the Windows name when neither is there.
  const ToolLookup cosima = FindOutsideTool(env.programFolder, "cosima.exe", false);
  s.cosimaPath = cosima.path.empty() ? cosima.lookedFor.back() : cosima.path;
  sh.aligner.cosimaProgramPath = s.cosimaPath;
  s.webListFileName = LoadResString(2744);
  s.webPageFileName = "index.htm";

  sh.zoomPercent = 100;
  sh.eyesSwapped = 0;
  sh.displayMode = 0;
  sh.inputStereoLayout = 0;
  sh.slideShowRunning = 0;

  ReadTableA(s, env);
  ReadTableB(s);
}

int OpenedHoloAngle(int angle) { return angle < 0 || angle > 100 ? 20 : angle; }

bool EyeLettersStayInFolder(const std::string& letters) {
  return std::none_of(letters.begin(), letters.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
  });
}

int ClampedAnimationInterval(int nAniint) { return nAniint < 10 ? 10 : nAniint > 600 ? 600 : nAniint; }

}  // namespace lentiva
