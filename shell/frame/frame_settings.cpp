/*
 * Fills FrameState and the shared ShellState from the stored settings when the frame starts.
 * LoadFrameSettings first works out the paths and session values, then runs ReadTableA for the
 * bulk of the settings and ReadTableB for font, border and anaglyph matrix. That order matters:
 * the first table tests a path set before it, and the second may replace a margin the first one
 * set. Small readers turn text into numbers with a default, a range or a list, and several
 * settings pack more than one value into the decimal digits of a number.
 */
#include "shell/frame/frame_settings.h"

#include <sys/stat.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <ctime>
#include <vector>

#include "core/clone_brush.h"
#include "core/decoration_settings.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "formats/susie_plugin.h"
#include "shell/edit/small_dialogs.h"
#include "shell/state/decoration_params.h"
#include "shell/state/shell_state.h"
#include "stereo/outside_tools.h"
#include "stereo/tone_color.h"

namespace lentiva {
namespace {

// Callers see a missing value and an empty one alike, as empty text.
std::string Text(const char* name) {
  std::string text;
  ReadSettingString(name, text);
  return text;
}

// A number; the default when the value is missing or empty.
int IntOr(const char* name, int fallback) {
  std::string text = Text(name);
  return text.empty() ? fallback : ParseInt(text);
}

// A number within [low, high]; `missing` when absent, `outside` when out of range.
int RangeOr(const char* name, int missing, int low, int high, int outside) {
  // Out-of-range numbers are not pulled to the nearest limit: they become `outside`, which may
  // differ from `missing`.
  std::string text = Text(name);
  if (text.empty()) return missing;
  int v = ParseInt(text);
  return v >= low && v <= high ? v : outside;
}
// One fallback for both cases: with the limits 1 to 5 and the fallback 5 of nFsize, a stored 9
// reads as 5, and so does no value.
int RangeOr(const char* name, int fallback, int low, int high) { return RangeOr(name, fallback, low, high, fallback); }

}  // namespace

// Both ends are allowed: 0 and 99 stay as typed, while -1 and 100 become 5.
int HeldPaneMargin(int typed) { return typed >= 0 && typed <= 99 ? typed : 5; }
// 2048 is kept; 0 and 2049 become 420.
int HeldThumbnailSize(int typed) { return typed >= 1 && typed <= 2048 ? typed : 420; }

namespace {

// Compares the text itself, so only exactly "1" turns the option on; "2" or "01" reads as 0.
int ZeroOne(const char* name) { return Text(name) == "1" ? 1 : 0; }

// stat follows links, so a link to a regular file counts as a file.
bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The fields of a list as strtok cuts them: empty fields are skipped.
std::vector<std::string> Tokens(const std::string& text, const char* separators) {
  // "4,,6" gives "4" and "6": a skipped empty field moves the later ones up a place.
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
  // Fields fill the array from the front, so a list of two changes entries 0 and 1 and leaves the
  // rest as they were.
  std::vector<std::string> fields = Tokens(Text(name), separators);
  for (size_t i = 0; i < fields.size() && i < N; ++i) values[i] = ParseInt(fields[i]);
}

// Needs s.cosimaPath set beforehand, because the outside program is offered only if that file
// exists.
void ReadTableA(FrameState& s, const StartEnvironment& env) {
  ShellState& sh = shell();
  ReadList("Listview", s.Listview, ",");
  s.OpenFolder = Text("OpenFolder");
  s.nFitSize = ReadSettingInt("nFitSize");
  sh.n3Dtime = ReadSettingInt("n3Dtime");
  s.nSamnail = ReadSettingInt("nSamnail");
  sh.nMpotype = ReadSettingInt("nMpotype");
  s.n3dsresize = ReadSettingInt("n3dsresize");
  sh.n3dswaku = ReadSettingInt("n3dswaku");
  s.nViewType = RangeOr("nViewType", 4100, 4100, 4103);
  {
    // The accepted styles are not one unbroken range, so they are listed singly; another number
    // gives 4210.
    int v = IntOr("nViewStyle", 4210);
    s.nViewStyle = (v == 4203 || v == 4204 || v == 4210 || v == 4211 || v == 4212 || v == 4225) ? v : 4210;
  }
  sh.nExifToolBackup = ReadSettingInt("nExifToolBackup");
  sh.nRethum = ReadSettingInt("nRethum");
  s.nRename = ReadSettingInt("nRename");
  s.nBoth = ReadSettingInt("nBoth");
  // The outside rectification program is offered only when unlocked and present.
  sh.cosimaAvailable = ReadSettingInt("ExternalProgram") == 69307 && IsFile(s.cosimaPath) ? 1 : 0;
  // Where the field itself is the fallback, a missing setting keeps the value FrameState already
  // holds.
  s.nILorder = IntOr("nILorder", s.nILorder);
  s.nILpich = IntOr("nILpich", s.nILpich);
  s.nIPdpi = IntOr("nIPdpi", s.nIPdpi);
  s.nIPwidht = IntOr("nIPwidht", s.nIPwidht);
  s.nFrmStyle = IntOr("nFrmStyle", s.nFrmStyle);
  sh.aligner.APWindow = IntOr("APWindow", 0);
  sh.aligner.APSpeed = IntOr("APSpeed", 0);
  s.nAutoCrop = IntOr("nAutoCrop", 1);
  s.TiffComp = ReadSettingInt("TiffComp");
  sh.aligner.nReport = ReadSettingInt("nReport");
  s.nAutocolorswap = ReadSettingInt("nAutocolorswap");
  {
    // The last digit is the mode and the digits before it the deviation: the default 301 gives
    // mode 1 and deviation 30.
    int v = IntOr("nDeviation", 301);
    sh.aligner.stereoWindowMode = v % 10;
    sh.aligner.stereoWindowDeviation = v / 10;
  }
  sh.aligner.nInfinity = IntOr("nInfinity", 100);
  s.nMulprmgn = IntOr("nMulprmgn", 10);
  s.nClassic_card_position = IntOr("nClassic_card_position", s.nClassic_card_position);
  s.nCabinet_card_position = IntOr("nCabinet_card_position", s.nCabinet_card_position);
  s.nCrdStyle = IntOr("nCrdStyle", s.nCrdStyle);
  s.dwTxtcol2 = IntOr("dwTxtcol2", s.dwTxtcol2);
  s.nJfilesave = IntOr("nJfilesave", 0);
  {
    // One decimal digit for each kind of saved file, HTML in the ones place. The default 11 turns
    // on HTML and animated GIF; 1011 adds PNG.
    int v = IntOr("nJhtm", 11);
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
    // The default is encoded and decoded like a stored value, so the defaults stay defined in
    // GridSettings alone.
    const GridSettings grid = DecodeGridSetting(IntOr("Glid", EncodeGridSetting({})));
    s.gridShown = grid.gridVisible;
    s.gridVerticalLines = grid.gridVerticalLines;
    s.gridHorizontalLines = grid.gridHorizontalLines;
  }
  s.dwBGcol = IntOr("dwBGcol", s.dwBGcol);
  s.NoghostRGB = IntOr("NoghostRGB", 0);
  {
    // The last digit is the no-tilt flag; the rest is the angle plus 100, which lets a negative
    // angle be stored as a positive number. The default 1200 gives flag 0 and angle 20, and 855
    // gives flag 5 and angle -15, before OpenedHoloAngle has its say.
    int v = IntOr("nHolo", (20 + 100) * 10);
    sh.holoNoTilt = v % 10;
    sh.holoAngle = OpenedHoloAngle(v / 10 - 100);
  }
  s.nFsize = RangeOr("nFsize", 5, 1, 5);
  s.nAutoRegSet = ReadSettingInt("nAutoRegSet");
  sh.nZResample = ReadSettingInt("nZResample");
  s.CardTitle = Text("CardTitle");
  if (s.CardTitle.empty()) s.CardTitle = "Stereo Card Title";
  s.CardAuthor = Text("CardAuthor");
  // Falls back in two steps: the resource text first, then the fixed English words if that is
  // empty too.
  if (s.CardAuthor.empty()) s.CardAuthor = LoadResString(2899);
  if (s.CardAuthor.empty()) s.CardAuthor = "Stereo Card Author";
  s.CardDescription = Text("CardDescription");
  if (s.CardDescription.empty()) s.CardDescription = "Stereo Card Description";
  s.SaveFolder = Text("SaveFolder");
  sh.Exiftool = Text("Exiftool");
  ReadList("TrimingSize", s.TrimingSize, ",");
  s.Susie32Plugin = Text("Susie32Plugin");
  if (s.Susie32Plugin.empty()) s.Susie32Plugin = JoinPath(env.programFolder, "");
  // The import plug-ins of that folder; the open dialogs' filters and every
  // loader take their formats from the table.
  LoadSusiePlugins(s.Susie32Plugin);
  // Each entry takes two consecutive settings, left then right: entry 0 reads FileHistory0 and
  // FileHistory1, entry 4 reads FileHistory8 and FileHistory9.
  for (int i = 0; i < 5; ++i) {
    s.recentFiles[i].left = Text(("FileHistory" + std::to_string(2 * i)).c_str());
    s.recentFiles[i].right = Text(("FileHistory" + std::to_string(2 * i + 1)).c_str());
  }
  ReadList("FileTypeHistory", s.recentFileLayouts, ",");

  // Page-flip size; an unknown choice (or a custom size that is not positive)
  // falls back to 1024 x 768 instead of an unusable 0 x 0.
  s.n3DSize = RangeOr("n3DSize", 2, 0, 7);
  // Indexed directly by n3DSize, so the order of the rows is part of the setting's meaning.
  // Choices 6 and 7 must be handled before the lookup, as the table ends at 5.
  static const int kSizes[6][2] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1200}};
  // Checked ahead of the size selection below: a bad custom size changes the choice to 2, which
  // then takes the table's 1024 x 768.
  if (s.n3DSize == 6) {
    s.n3DSizew = ReadSettingInt("n3DSizew");
    s.n3DSizeh = ReadSettingInt("n3DSizeh");
    if (s.n3DSizew <= 0 || s.n3DSizeh <= 0) s.n3DSize = 2;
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
  s.n3DBpp = RangeOr("n3DBpp", 1, 0, 2);
  // Choices 0, 1 and 2 stand for 8, 16 and 32 bits per pixel.
  s.pageFlipBpp = s.n3DBpp == 0 ? 8 : s.n3DBpp == 1 ? 16 : 32;

  s.nQuality = RangeOr("nQuality", 70, 1, 99);
  s.nTSize = IntOr("nTSize", 1);
  s.nWaku = HeldPaneMargin(IntOr("nWaku", 5));
  // Provisional: ReadTableB replaces it with the border's width when a border is shown.
  s.paneMargin = s.nWaku;
  {
    // Tab-separated: the keep flag, then the two sides of the ratio. "1\t16\t9" keeps 16:9. If
    // either side is missing or not positive, both go back to 4:3 while the flag stays as read.
    std::vector<std::string> f = Tokens(Text("nAspect"), "\t");
    s.aspectKeep = !f.empty() && ParseInt(f[0]) == 1 ? 1 : 0;
    s.aspectX = f.size() > 1 ? ParseInt(f[1]) : 0;
    s.aspectY = f.size() > 2 ? ParseInt(f[2]) : 0;
    if (s.aspectX <= 0 || s.aspectY <= 0) {
      s.aspectX = 4;
      s.aspectY = 3;
    }
  }
  s.nVidia = IntOr("nVidia", 1);
  // Every large thumbnail is made at this size: none or a huge one reads as the default.
  s.ExtraSize = HeldThumbnailSize(IntOr("ExtraSize", 420));
  bool largePhone = Text("Docomo") == "1";
  s.phoneImageWidth = largePhone ? 120 : 88;
  s.phoneImageHeight = largePhone ? 320 : 220;
  s.nWinMax = IntOr("nWinMax", 0);
  sh.nGensyoku = ReadSettingInt("nGensyoku");
  // The left eye's table is built from nGmmar and nContr, the right eye's from nGmmab and nContb,
  // so all four must be read before the tables are made.
  s.nGmmar = IntOr("nGmmar", 100);
  s.nContr = IntOr("nContr", 0);
  sh.nAniint = IntOr("nAniint", 10);
  s.nGmmab = IntOr("nGmmab", 100);
  s.nContb = IntOr("nContb", 0);
  // The anaglyph tone tables every anaglyph kind but Dubois passes each eye through.
  BuildToneTable(s.nGmmar, s.nContr, sh.leftToneTable);
  BuildToneTable(s.nGmmab, s.nContb, sh.rightToneTable);
  // Missing and out of range differ here: no value gives 0, while a stored 90 gives 30.
  s.nSharpen = RangeOr("nSharpen", 0, 0, 64, 30);
  s.nSharpness = RangeOr("nSharpness", 30, 0, 164);
  sh.aligner.nBarrel = IntOr("nBarrel", 5100);
  sh.aligner.nAutopara = IntOr("nAutopara", 0);
  // The histories hold 100 entries; a depth outside 0-99 takes the default.
  s.nUndoBC = RangeOr("nUndoBC", 98, 0, 99);
  s.nEdgedtc = RangeOr("nEdgedtc", 16, 0, 255);
  s.nNopage = ZeroOne("nNopage");
  s.GaibuHiki = ZeroOne("GaibuHiki");
  s.SlideTime = RangeOr("SlideTime", 30, 1, 3600);
  s.comsetswap = ReadSettingInt("comsetswap");
  sh.aligner.nNotuserot = ReadSettingInt("nNotuserot");
  {
    // The last digit is the start format and the rest the layout: 90 gives format 0 and layout 9.
    // PlanStartupAction uses the layout for a start file, where 9 means a single image and 10
    // makes it ask.
    int v = ReadSettingInt("comset");
    s.startFormat = v % 10;
    s.startLayout = v / 10;
    int full = ReadSettingInt("comsetful");
    s.fullScreenKind = full % 10;
    // Esc quits only together with a full-screen kind: comsetful 11 gives kind 1 and quit 1, but
    // 10 gives kind 0 and quit 0.
    s.quitOnEsc = s.fullScreenKind == 0 ? 0 : full / 10;
    if (s.startFormat == 6) {  // page-flip full screen that ends the program with Esc
      s.startFormat = 5;
      s.fullScreenKind = 1;
      s.quitOnEsc = 1;
    }
  }
  {
    // A step below 1 becomes 4; there is no upper limit.
    int v = IntOr("nAdjustv", 4);
    s.alignStep = v >= 1 ? v : 4;
  }
  s.nSSin = RangeOr("nSSin", 0, 0, 10);
  // The limits of the two anaglyph kinds match the runs of menu ids that ApplyMenuStates checks,
  // 2169 to 2172 and 1521 to 1527. Widening a range means extending its menu loop as well.
  sh.grayAnaglyphKind = RangeOr("nAnatype", 0, 0, 3);
  sh.colorAnaglyphKind = RangeOr("nAnactype", 0, 0, 6);
  s.nSSType = RangeOr("nSSType", 0, 0, 10);
  s.navigatorShown = ZeroOne("nLoc");
  s.nWcent = RangeOr("nWcent", 0, 0, 2, 0);
  s.nTrimress = ZeroOne("nTrimress");
  ReadList("nTrimresd", s.nTrimresd, ",");
  ReadList("nTgtSize", s.nTgtSize, ",");
  s.nKantyo = ReadSettingInt("nKantyo");
  s.n2action = IntOr("n2action", 1);
  for (auto [name, target, fallback] : {std::tuple{"Leftname", &s.Leftname, "_l"}, {"Rightname", &s.Rightname, "_r"}}) {
    std::string text = Text(name);
    *target = text.empty() || static_cast<signed char>(text[0]) < 20 ? fallback : text;
  }
  s.ToDir = Text("ToDir");
  s.ToDir2 = Text("ToDir2");
  for (int i = 0; i < 7; ++i) s.szRename[i] = Text(("szRename" + std::to_string(i)).c_str());

  // Outside matcher: found by its program file in the chosen folder.
  sh.aligner.Autopano = Text("Autopano");
  // The folder is passed by reference and may be overwritten, so Autopano has to be read first.
  sh.aligner.featureMatcherKind = DetectFeatureMatcher(sh.aligner.Autopano);
  s.GaibuFile = Text("GaibuFile");
  if (s.GaibuFile.empty()) s.GaibuFile = "/usr/bin/gimp";
  s.SlideSoundPlayer = Text("SlideSoundPlayer");
}

// Runs after ReadTableA, whose pane margin it may replace.
void ReadTableB(FrameState& s) {
  // The default goes in first and the stored font is read over it.
  SetDefaultLogFont();
  ReadSettingFont("LOGFONT", logFontSetting());
  LoadShellDecorationSettings(shell());
  BorderStyle& b = shell().border;
  // Any non-zero flag is stored as 1. The margin then becomes the sum of the three display widths,
  // so 2, 3 and 4 give 9 whatever nWaku says.
  if (b.ShowBorder != 0) {
    b.ShowBorder = 1;
    s.paneMargin = b.BorderOuterDisplay + b.BorderMiddleDisplay + b.BorderInnerDisplay;
  }
  // The copy to the shell is made even if the setting is absent, so the shell then gets the values
  // FrameState started with.
  ReadList("nOptang", s.nOptang, "\t");
  std::copy(s.nOptang.begin(), s.nOptang.end(), shell().optimizedAnaglyphMatrix.begin());
}

}  // namespace

// The first program found decides, so the order of the tests is a priority: a folder with both
// generatekeys and autopano gives 1. The result 0 means none was found.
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
  // With no matcher the caller's folder is replaced by a resource text, so test the returned kind
  // before using the string as a path.
  if (kind == 0) folder = LoadResString(2650);
  return kind;
}

void SetDefaultLogFont() {
  LogFont font{};
  std::string face = LoadResString(2788);
  // Copies at most one byte less than the field holds; the zeroed struct supplies the terminator
  // when a long name is cut.
  std::strncpy(font.lfFaceName, face.c_str(), sizeof(font.lfFaceName) - 1);
  font.lfHeight = 18;
  font.lfWeight = 400;
  font.lfOutPrecision = 3;  // stroke precision
  // The face name picks the character set and pitch, compared without regard to case.
  if (strcasecmp(face.c_str(), "Times New Roman") == 0) {
    font.lfCharSet = kAnsiCharset;
    font.lfPitchAndFamily = 0x02 | 0x10;  // variable pitch, roman
  } else {
    font.lfCharSet = kShiftJisCharset;
    font.lfPitchAndFamily = 0x01 | 0x30;  // fixed pitch, modern
  }
  // Replaces the shared font as a whole, so a font loaded earlier is lost.
  logFontSetting() = font;
}

void LoadFrameSettings(FrameState& s, const StartEnvironment& env) {
  ShellState& sh = shell();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0, so 100 and 0 become year 2000 and month 1.
  sh.mpoExifDateTime = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};

  s.programFolder = env.programFolder;
  std::string temp;
  CreateTempFolder(temp);
  // The name is appended without a separator, so the folder text must end in one. With no
  // temporary folder the path stays empty rather than pointing into the working folder.
  s.localPagePath = temp.empty() ? std::string() : temp + "lva.htm";
  sh.tempPagePath = s.localPagePath;
  s.helpFilePath = JoinPath(env.programFolder, "help/index.html");
  // The user's own page template for the web page of the shown pair.
  s.pageTemplatePath = env.programFolder.empty() ? std::string() : JoinPath(env.programFolder, "lentiva.htm");
  // "cosima" first, then "cosima.exe"; the Windows name when neither is there.
  const ToolLookup cosima = FindOutsideTool(env.programFolder, "cosima.exe", false);
  // Set even when the program was not found, so a filled path is no proof that it exists;
  // ReadTableA checks the file. lookedFor must hold at least one entry whenever path is empty.
  s.cosimaPath = cosima.path.empty() ? cosima.lookedFor.back() : cosima.path;
  sh.aligner.cosimaProgramPath = s.cosimaPath;
  s.webListFileName = LoadResString(2744);
  s.webPageFileName = "index.htm";

  // These belong to the session: they start from fixed values, not from the settings.
  sh.zoomPercent = 100;
  sh.eyesSwapped = 0;
  sh.displayMode = 0;
  sh.inputStereoLayout = 0;
  sh.slideShowRunning = 0;

  // Must follow the path setup above and come before ReadTableB, whose border margin has the last
  // word.
  ReadTableA(s, env);
  ReadTableB(s);
}

}  // namespace lentiva
