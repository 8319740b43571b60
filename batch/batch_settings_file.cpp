#include "batch/batch_settings_file.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "core/path_utils.h"
#include "core/settings.h"
#include "core/stored_values.h"
#include "platform/ini_file.h"

namespace lentiva {
namespace {

constexpr const char* kSection = "Data";

// The range a value of the file is held to where it is read.
struct StoredRange {
  int low = INT_MIN, high = INT_MAX;
};
constexpr StoredRange kPixels{-kMaxDibSide, kMaxDibSide};  // offsets, depths, edges, heights
constexpr StoredRange kResizeSideRange{0, kMaxResizeSide};
constexpr StoredRange kSharpenRange{0, 64};
constexpr StoredRange kGammaRange{1, 500};
// The decorations' switches are 0/1 and their band heights pixels, so that a
// band's height (switch times height) stays a side; the border widths and the
// space between the halves are pixels as well, so that their sums stay in
// range; a font's sizes are pixels too, its angles tenths of a degree.
constexpr StoredRange kSwitch{0, 1};
constexpr StoredRange kBandHeight{0, kMaxDibSide};
constexpr StoredRange kFontWeight{0, 1000};
constexpr StoredRange kTenthsOfTurn{-3600, 3600};
// Choices of the wizard's lists and radios.
constexpr StoredRange kOrientationChoice{0, 5};
constexpr StoredRange kInputTypeChoice{0, 5};
constexpr StoredRange kOutputTypeChoice{0, 27};
constexpr StoredRange kOutputExtChoice{0, 7};
constexpr StoredRange kFitChoice{0, 2};
constexpr StoredRange kColourReferenceChoice{0, 2};
constexpr StoredRange kByteCount{0, INT_MAX};
constexpr StoredRange kColourDepthChoice{0, 8};
constexpr StoredRange kTiffCompressionChoice{0, 3};
constexpr StoredRange kArrangeChoice{0, 2};
// Values whose outside has its own answer rather than the nearest end.
using StoredRule = int (*)(int);
// A quality outside 1..99 (a missing one reads 0) is the default 70, as in the program's settings.
int HeldQuality(int q) { return q >= 1 && q <= 99 ? q : 70; }
// A switch the drawing tests against 1 alone: any other value is off.
int HeldOnlyOne(int v) { return v == 1 ? 1 : 0; }
// The matcher's packed settings hold each field to its range and pack it
// again, so that no field spills into the next: barrel 10000 x on + 5000 +
// tenths in -900..900 (0 when missing); deviation choice 0..4 + 10 x tenths
// of a percent in 0..500.
int HeldPackedBarrel(int v) {
  if (v == 0) return 0;
  return 10000 * std::clamp(v / 10000, 0, 1) + 5000 + std::clamp(v % 10000 - 5000, -900, 900);
}
int HeldPackedDeviation(int v) { return std::clamp(v % 10, 0, 4) + 10 * std::clamp(v / 10, 0, 500); }

// The batch alignment values: a size is 1000 + per mille, at most 100 times
// as large, as in an alignment value file (a missing size stays 0).
constexpr StoredRange kAlignSize{0, 100000};

// Walks the keys in file order; the conditions read the holders as they
// stand at that point, which on a load are the values just read.
template <typename V>
void WalkSettings(V& v, BatchOptions& o) {
  int one = 1;
  v.Int("MultiConvFile", one);
  v.Int("InputOrientation_L", o.InputOrientation_L, kOrientationChoice);
  v.Int("InputOrientation_R", o.InputOrientation_R, kOrientationChoice);
  v.Int("Resize", o.Resize);
  v.Int("Absolute", o.Absolute);
  v.Int("Absolute1", o.Absolute1, kFitChoice);
  v.Int("AutoCrop", o.nAutoCrop);
  v.Int("Crop", o.Crop);
  v.Int("InputFileType", o.InputFileType, kInputTypeChoice);
  v.Int("OutputFileType", o.OutputFileType, kOutputTypeChoice);
  v.Int("OutputFileExt", o.OutputFileExt, kOutputExtChoice);
  v.Int("ResizeWidth", o.ResizeWidth, kResizeSideRange);
  v.Int("ResizeHeight", o.ResizeHeight, kResizeSideRange);
  v.Int("CropLeft", o.CropLeft, kPixels);
  v.Int("CropTop", o.CropTop, kPixels);
  v.Int("CropRight", o.CropRight, kPixels);
  v.Int("CropBottom", o.CropBottom, kPixels);
  v.Int("SharpenOn", o.SharpenOn);
  v.Int("AutoColorAdjustment", o.AutoColorAdjustment, kColourReferenceChoice);
  v.Int("Sharpen", o.Sharpen, kSharpenRange);
  v.Int("GammaOn", o.GammaOn);
  v.Int("Gamma_L", o.Gamma_L, kGammaRange);
  v.Int("Gamma_R", o.Gamma_R, kGammaRange);
  v.Int("Swap", o.Swap);
  v.Int("RightImageFolderOn", o.RightImageFolderOn);
  v.Str("FilePrefix", o.FilePrefix);
  v.Str("OutputFolder", o.OutputFolder);
  v.Str("RightImageFolder", o.RightImageFolder);
  const bool jpeg = o.OutputFileExt == 1 || o.OutputFileExt == 2;
  if (jpeg) {
    v.Int("TargetSizeOn", o.TargetSizeOn);
    if (o.TargetSizeOn == 1)
      v.Int("TargetSize", o.TargetSize, kByteCount);
    else
      v.Int("JpegQuality", o.nQuality, HeldQuality);
    v.Int("AddThumbnail", o.nSamnail);
    v.Int("RemadeThumbnail", o.nRethum);
    if (o.OutputFileType >= 9 && o.OutputFileType <= 19) v.Int("NoCompressionGhosting", o.NoCompressionGhosting);
  } else {
    v.Int("ColorDepth", o.nGensyoku, kColourDepthChoice);
    if (o.OutputFileExt == 4) v.Int("TiffComp", o.TiffComp, kTiffCompressionChoice);
  }
  v.Int("SaveBorders", o.SaveBorders);
  if (o.SaveBorders == 1) {
    BorderStyle& b = o.borders;
    v.Int("ShowBorder", b.ShowBorder, kSwitch);
    v.Int("BorderOuterDisplay", b.BorderOuterDisplay, kBandHeight);
    v.Int("BorderOuterSave", b.BorderOuterSave, kBandHeight);
    v.Int("BorderOuterColor", b.BorderOuterColor);
    v.Int("BorderMiddleRoundCorners", b.BorderMiddleRoundCorners, HeldOnlyOne);
    v.Int("BorderMiddleDisplay", b.BorderMiddleDisplay, kBandHeight);
    v.Int("BorderMiddleSave", b.BorderMiddleSave, kBandHeight);
    v.Int("BorderMiddleColor", b.BorderMiddleColor);
    v.Int("BorderInnerDisplay", b.BorderInnerDisplay, kBandHeight);
    v.Int("BorderInnerSave", b.BorderInnerSave, kBandHeight);
    v.Int("BorderInnerColor", b.BorderInnerColor);
    v.Int("BorderBackground", b.BorderBackground);
    v.Int("BorderLRSpace", b.BorderLRSpace, kBandHeight);
    v.Int("BorderLRSpaceColor", b.BorderLRSpaceColor);
  }
  v.Int("AddLogo", o.AddLogo);
  if (o.AddLogo == 1) {
    BatchLogoHolders& l = o.logo;
    v.Int("LogoPosition", l.LogoPosition);
    v.Int("LogoPositionXoffset", l.LogoPositionXoffset, kPixels);
    v.Int("LogoPositionYoffset", l.LogoPositionYoffset, kPixels);
    v.Int("LogoPositionDepth", l.LogoPositionDepth, kPixels);
    v.Int("UseLogoZone", l.style.UseLogoZone, kSwitch);
    v.Int("LogoZoneHeight", l.style.LogoZoneHeight, kBandHeight);
    v.Int("LogoZoneColor", l.style.LogoZoneColor);
    v.Int("UseLogoTransparencyColor", l.style.UseLogoTransparencyColor, kSwitch);
    v.Int("LogoTransparencyColor", l.style.LogoTransparencyColor);
    v.Str("LogoFile", l.LogoFile);
  }
  v.Int("AutoAlignment", o.AutoAlignment);
  if (o.AutoAlignment == 1) {
    v.Int("AutoAlignArrange", o.nAutopara, kArrangeChoice);
    v.Int("AutoAlignBarrel", o.nBarrel, HeldPackedBarrel);
    v.Int("AutoAlignReport", o.nReport);
    v.Int("AutoAlignDeviation", o.nDeviation, HeldPackedDeviation);
  }
  v.Int("ValueAlignOn", o.ValueAlignOn);
  if (o.ValueAlignOn == 1) {
    BatchAlignmentValues& a = o.alignment;
    v.Int("Rotation_L", a.Rotation_L, kPixels);
    v.Int("Rotation_R", a.Rotation_R, kPixels);
    v.Int("Barrel_L", a.Barrel_L, kPixels);
    v.Int("Barrel_R", a.Barrel_R, kPixels);
    v.Int("PerspectiveV_L", a.PerspectiveV_L, kPixels);
    v.Int("PerspectiveV_R", a.PerspectiveV_R, kPixels);
    v.Int("PerspectiveH_L", a.PerspectiveH_L, kPixels);
    v.Int("PerspectiveH_R", a.PerspectiveH_R, kPixels);
    v.Int("Size_L", a.Size_L, kAlignSize);
    v.Int("Size_R", a.Size_R, kAlignSize);
    v.Int("Position_H", a.Position_H, kPixels);
    v.Int("Position_V", a.Position_V, kPixels);
  }
  v.Int("AddText", o.AddText);
  if (o.AddText == 1) {
    BatchTextHolders& t = o.text;
    TextBandStyle& st = t.style;
    v.Int("TextPosition", t.TextPosition);
    v.Int("TextPositionXoffset", t.TextPositionXoffset, kPixels);
    v.Int("TextPositionY-offset", t.TextPositionYoffset, kPixels);
    v.Int("TextPositionDepth", t.TextPositionDepth, kPixels);
    v.Int("UseTextZone", st.UseTextZone, kSwitch);
    v.Int("ZoneHeight", st.ZoneHeight, kBandHeight);
    v.Int("ZoneColor", st.ZoneColor);
    v.Int("UseShadow", st.UseShadow, HeldOnlyOne);
    v.Int("UseShadowX", st.UseShadowX, kPixels);
    v.Int("UseShadowY", st.UseShadowY, kPixels);
    v.Int("ShadowColor", st.ShadowColor);
    v.Int("TextColor", st.TextColor);
    v.Int("FontAntialiase", st.FontAntialiase, kSwitch);
    v.Str("InputText", t.InputText);
    LogFont& f = st.font;
    v.Int("FontHeight", f.lfHeight, kPixels);
    v.Int("FontWidth", f.lfWidth, kPixels);
    v.Int("FontEscapement", f.lfEscapement, kTenthsOfTurn);
    v.Int("FontOrientation", f.lfOrientation, kTenthsOfTurn);
    v.Int("FontWeight", f.lfWeight, kFontWeight);
    v.Byte("FontItalic", f.lfItalic);
    v.Byte("FontUnderline", f.lfUnderline);
    v.Byte("FontStrikeOut", f.lfStrikeOut);
    v.Byte("FontCharSet", f.lfCharSet);
    v.Byte("FontOutPrecision", f.lfOutPrecision);
    v.Byte("FontClipPrecision", f.lfClipPrecision);
    v.Byte("FontQuality", f.lfQuality);
    v.Byte("FontPitchAndFamily", f.lfPitchAndFamily);
    std::string face(f.lfFaceName, strnlen(f.lfFaceName, sizeof f.lfFaceName));
    v.Str("FontFaceName", face);
    v.Face(face, f.lfFaceName);
  }
}

struct Writer {
  platform::IniFile& ini;
  void Int(const char* key, int& value, StoredRange = {}) { ini.Set(kSection, key, std::to_string(value)); }
  void Int(const char* key, int& value, StoredRule) { Int(key, value); }
  // A colour is stored as the signed number its bits make.
  void Int(const char* key, uint32_t& value) { ini.Set(kSection, key, std::to_string(static_cast<int>(value))); }
  void Byte(const char* key, uint8_t& value) { ini.Set(kSection, key, std::to_string(int(value))); }
  void Str(const char* key, std::string& value) { ini.Set(kSection, key, value); }
  void Face(const std::string&, char*) {}
};

struct Reader {
  const platform::IniFile& ini;
  bool utf8;
  std::string Text(const char* key) const {
    std::string value = ini.Get(kSection, key).value_or("");
    return utf8 ? value : FileTextToUtf8(value);
  }
  void Int(const char* key, int& value, StoredRange range = {}) {
    value = LimitStoredValue(ParseInt(Text(key)), range.low, range.high);
  }
  void Int(const char* key, int& value, StoredRule rule) { value = rule(ParseInt(Text(key))); }
  void Int(const char* key, uint32_t& value) {
    int stored = 0;
    Int(key, stored);
    value = static_cast<uint32_t>(stored);
  }
  void Byte(const char* key, uint8_t& value) { value = static_cast<uint8_t>(ParseInt(Text(key))); }
  void Str(const char* key, std::string& value) { value = Text(key); }
  // The face name holder is 32 bytes with its terminator: cut at a whole character.
  void Face(const std::string& face, char* holder) {
    const std::string clipped = ClipUtf8(face, 31);
    std::fill(holder, holder + 32, '\0');
    std::copy(clipped.begin(), clipped.end(), holder);
  }
};

bool FileIsUtf8(const platform::IniFile& ini) {
  for (const std::string& line : ini.Lines())
    if (!IsValidUtf8(line)) return false;
  return true;
}

void WriteSettingsInto(platform::IniFile& ini, const BatchOptions& options) {
  BatchOptions copy = options;
  Writer w{ini};
  WalkSettings(w, copy);
}

// The final component of a name from either kind of file ("C:\a\b.jpg" gives "b.jpg").
std::string FinalNameComponent(const std::string& name) {
  const size_t cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

}  // namespace

bool IsValidUtf8(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > bytes.size()) return false;
    if (len == 2 && c < 0xC2) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

std::string FileTextToUtf8(const std::string& bytes) {
  if (IsValidUtf8(bytes)) return bytes;
  // The 0x80-0x9F range of Windows-1252; the other bytes are Latin-1.
  static const char16_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                     0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::string out;
  for (unsigned char c : bytes) {
    char32_t u = c < 0x80 ? c : c < 0xA0 ? kHigh[c - 0x80] : c;
    if (u < 0x80) {
      out += char(u);
    } else if (u < 0x800) {
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    } else {
      out += char(0xE0 | (u >> 12));
      out += char(0x80 | ((u >> 6) & 0x3F));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

bool SaveBatchSettings(const std::string& path, const BatchOptions& options) {
  platform::IniFile ini;
  ini.Load(path);
  WriteSettingsInto(ini, options);
  return ini.Save(path);
}

bool LoadBatchSettings(const std::string& path, BatchOptions& options) {
  platform::IniFile ini;
  if (!ini.Load(path)) return false;
  if (ParseInt(ini.Get(kSection, "MultiConvFile").value_or("0")) != 1) return false;
  Reader r{ini, FileIsUtf8(ini)};
  WalkSettings(r, options);
  if (options.AutoAlignment == 1) options.ValueAlignOn = 0;
  return true;
}

bool SaveMultiLotFile(const std::string& path, const BatchOptions& options, const MultiLotList& list) {
  platform::IniFile ini;
  ini.Load(path);
  WriteSettingsInto(ini, options);
  ini.Set(kSection, "szProcessFolder", list.processFolder);
  ini.Set(kSection, "nProcess", std::to_string(list.files.size()));
  ini.Set(kSection, "nIAll", std::to_string(list.nIAll));
  for (size_t i = 0; i < list.files.size(); ++i) ini.Set(kSection, "file" + std::to_string(i), list.files[i]);
  return ini.Save(path);
}

bool LoadMultiLotList(const std::string& path, MultiLotList& list) {
  platform::IniFile ini;
  if (!ini.Load(path)) return false;
  Reader r{ini, FileIsUtf8(ini)};
  list.processFolder = r.Text("szProcessFolder");
  list.nIAll = ParseInt(r.Text("nIAll"));
  const int count = std::clamp(ParseInt(r.Text("nProcess")), 0, kMaxBatchFiles);
  list.files.clear();
  if (list.nIAll == 2) return true;
  for (int i = 0; i < count; ++i) {
    std::string name = FinalNameComponent(r.Text(("file" + std::to_string(i)).c_str()));
    if (!name.empty() && name != "." && name != "..") list.files.push_back(name);
  }
  return true;
}

}  // namespace lentiva
