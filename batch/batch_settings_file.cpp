/*
 * Stores batch options as keys of one INI section and reads them back through a single walk shared
 * by both directions. WalkSettings visits the keys in file order and hands each value to a Writer,
 * which formats it, or to a Reader, which parses it and applies its rule. A switch has to be
 * visited before the group that depends on it, because a load tests the value it has just read.
 * The job file of a split run adds its list after the same settings, and that list is read back
 * separately.
 */
#include "batch/batch_settings_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "batch/batch_start.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "core/stored_values.h"
#include "platform/ini_file.h"

namespace lentiva {
namespace {

constexpr const char* kSection = "Data";

// The matcher's packed settings hold each field to its range and pack it
// again, so that no field spills into the next (a missing barrel stays 0).
int HeldPackedBarrel(int v) { return v == 0 ? 0 : HoldBarrelSetting(v); }
int HeldPackedDeviation(int v) { return HoldStereoWindowSetting(v); }
using PackedRule = int (*)(int);

constexpr StoredInt kMultiConvFile{"MultiConvFile", 1};

// Walks the keys in file order; the conditions read the holders as they
// stand at that point, which on a load are the values just read. Each value
// takes its key and its rule from its structure's table.
template <typename V>
void WalkSettings(V& v, BatchOptions& o) {
  using B = BatchOptions;
  // Finds the table entry by member pointer, so the key and its rule are stated in the table alone
  // and both directions use the same ones.
  auto option = [&](auto B::*field) { v.Put(StoredSlotOf(o, kBatchOptionFields, field)); };
  // Written as the mark LoadBatchSettings asks for before it walks; on a load the value read lands
  // in this local and is dropped.
  int one = 1;
  v.Put({&kMultiConvFile, &one});
  option(&B::InputOrientation_L);
  option(&B::InputOrientation_R);
  option(&B::Resize);
  option(&B::Absolute);
  option(&B::Absolute1);
  option(&B::nAutoCrop);
  option(&B::Crop);
  option(&B::InputFileType);
  option(&B::OutputFileType);
  option(&B::OutputFileExt);
  option(&B::ResizeWidth);
  option(&B::ResizeHeight);
  option(&B::CropLeft);
  option(&B::CropTop);
  option(&B::CropRight);
  option(&B::CropBottom);
  option(&B::SharpenOn);
  option(&B::AutoColorAdjustment);
  option(&B::Sharpen);
  option(&B::GammaOn);
  option(&B::Gamma_L);
  option(&B::Gamma_R);
  option(&B::Swap);
  option(&B::RightImageFolderOn);
  v.Str("FilePrefix", o.FilePrefix);
  v.Str("OutputFolder", o.OutputFolder);
  v.Str("RightImageFolder", o.RightImageFolder);
  // The JPEG options go with a JPEG file (an MPO's are not stored); the
  // others with the palette and TIFF writers'.
  const FormatRow& format = OutputFormatRow(o.OutputFileExt);
  // Depends on OutputFileExt, already visited above. On a load, the options of the branch not
  // taken keep the values they had.
  const bool jpeg = format.writer == FormatCodec::Jpeg;
  if (jpeg) {
    // Only one of the two sizes of control is stored: the target size when this is 1, else the
    // quality.
    option(&B::TargetSizeOn);
    if (o.TargetSizeOn == 1)
      option(&B::TargetSize);
    else
      option(&B::nQuality);
    option(&B::nSamnail);
    option(&B::nRethum);
    if (IsAnaglyphOutputType(o.OutputFileType)) option(&B::NoCompressionGhosting);
  } else {
    option(&B::nGensyoku);
    if (format.writer == FormatCodec::Tiff) option(&B::TiffComp);
  }
  option(&B::SaveBorders);
  // With the switch off the group is neither written nor read: border keys already in the file
  // stay, and on a load the holders keep their values.
  if (o.SaveBorders == 1) {
    using S = BorderStyle;
    auto border = [&](auto S::*field) { v.Put(StoredSlotOf(o.borders, kBorderFields, field)); };
    border(&S::ShowBorder);
    border(&S::BorderOuterDisplay);
    border(&S::BorderOuterSave);
    border(&S::BorderOuterColor);
    border(&S::BorderMiddleRoundCorners);
    border(&S::BorderMiddleDisplay);
    border(&S::BorderMiddleSave);
    border(&S::BorderMiddleColor);
    border(&S::BorderInnerDisplay);
    border(&S::BorderInnerSave);
    border(&S::BorderInnerColor);
    border(&S::BorderBackground);
    border(&S::BorderLRSpace);
    border(&S::BorderLRSpaceColor);
  }
  // A job's places of the logo and the text are the window's values.
  using D = DecorationSettings;
  // Takes the key and rule from the DecorationSettings table but the storage from the job's own
  // holder, since these places are plain ints outside that structure.
  auto place = [&](int& holder, int D::*field) { v.Put({&StoredRuleOf(kDecorationFields, field), &holder}); };
  option(&B::AddLogo);
  if (o.AddLogo == 1) {
    using L = LogoStyle;
    BatchLogoHolders& l = o.logo;
    auto logo = [&](auto L::*field) { v.Put(StoredSlotOf(l.style, kLogoFields, field)); };
    place(l.LogoPosition, &D::LogoPosition);
    place(l.LogoPositionXoffset, &D::LogoPositionXoffset);
    place(l.LogoPositionYoffset, &D::LogoPositionYoffset);
    place(l.LogoPositionDepth, &D::LogoPositionDepth);
    logo(&L::UseLogoZone);
    logo(&L::LogoZoneHeight);
    logo(&L::LogoZoneColor);
    logo(&L::UseLogoTransparencyColor);
    logo(&L::LogoTransparencyColor);
    v.Str("LogoFile", l.LogoFile);
  }
  option(&B::AutoAlignment);
  if (o.AutoAlignment == 1) {
    option(&B::nAutopara);
    // Packed instead of Put, so that a load holds each field inside the number to its range rather
    // than applying the slot's plain rule.
    v.Packed(StoredSlotOf(o, kBatchOptionFields, &B::nBarrel), HeldPackedBarrel);
    option(&B::nReport);
    v.Packed(StoredSlotOf(o, kBatchOptionFields, &B::nDeviation), HeldPackedDeviation);
  }
  option(&B::ValueAlignOn);
  if (o.ValueAlignOn == 1) {
    using A = BatchAlignmentValues;
    // The table's order is the order of the keys in the file here, as for the font fields below.
    for (const StoredField<A>& entry : kBatchAlignmentFields) v.Put({&entry.value, &(o.alignment.*entry.field)});
  }
  option(&B::AddText);
  if (o.AddText == 1) {
    using T = TextBandStyle;
    BatchTextHolders& t = o.text;
    auto look = [&](auto T::*field) { v.Put(StoredSlotOf(t.style, kTextBandFields, field)); };
    place(t.TextPosition, &D::TextPosition);
    place(t.TextPositionXoffset, &D::TextPositionXoffset);
    place(t.TextPositionYoffset, &D::TextPositionYoffset);
    place(t.TextPositionDepth, &D::TextPositionDepth);
    look(&T::UseTextZone);
    look(&T::ZoneHeight);
    look(&T::ZoneColor);
    look(&T::UseShadow);
    look(&T::UseShadowX);
    look(&T::UseShadowY);
    look(&T::ShadowColor);
    look(&T::TextColor);
    look(&T::FontAntialiase);
    v.Str("InputText", t.InputText);
    LogFont& f = t.style.font;
    for (const StoredField<LogFont>& entry : kFontFields) v.Put({&entry.value, &(f.*entry.field)});
    v.Byte("FontItalic", f.lfItalic);
    v.Byte("FontUnderline", f.lfUnderline);
    v.Byte("FontStrikeOut", f.lfStrikeOut);
    v.Byte("FontCharSet", f.lfCharSet);
    v.Byte("FontOutPrecision", f.lfOutPrecision);
    v.Byte("FontClipPrecision", f.lfClipPrecision);
    v.Byte("FontQuality", f.lfQuality);
    v.Byte("FontPitchAndFamily", f.lfPitchAndFamily);
    // Bounded by the array's size, so a name that fills the holder without a terminator isn't read
    // past its end.
    std::string face(f.lfFaceName, strnlen(f.lfFaceName, sizeof f.lfFaceName));
    v.Str("FontFaceName", face);
    // The second half of loading the name: Str filled the local string, and this copies it into
    // the fixed array. The Writer has nothing to do here.
    v.Face(face, f.lfFaceName);
  }
}

// The saving side of the walk. It takes the same non-const references as the Reader but changes
// none of the values.
struct Writer {
  platform::IniFile& ini;
  // A colour is stored as the signed number its bits make.
  void Put(const StoredSlot& s) {
    // A colour of 0xFFFFFFFF is written as -1; the Reader's cast to unsigned gives the same bits
    // back.
    ini.Set(kSection, s.rule->key, std::to_string(s.colour ? static_cast<int>(*s.colour) : *s.number));
  }
  void Packed(const StoredSlot& s, PackedRule) { Put(s); }
  void Byte(const char* key, uint8_t& value) { ini.Set(kSection, key, std::to_string(int(value))); }
  void Str(const char* key, std::string& value) { ini.Set(kSection, key, value); }
  void Face(const std::string&, char*) {}
};

// The loading side of the walk; utf8 is settled once for the whole file.
struct Reader {
  const platform::IniFile& ini;
  bool utf8;
  std::string Text(const char* key) const {
    // A missing key reads as empty text, so a string option is emptied by it rather than left as
    // it was.
    std::string value = ini.Get(kSection, key).value_or("");
    return utf8 ? value : FileTextToUtf8(value);
  }
  void Put(const StoredSlot& s) {
    const int stored = ParseInt(Text(s.rule->key));
    // Colours bypass the range rule, since it applies to plain numbers.
    if (s.colour) *s.colour = static_cast<uint32_t>(stored);
    else *s.number = s.rule->Hold(stored);
  }
  void Packed(const StoredSlot& s, PackedRule rule) { *s.number = rule(ParseInt(Text(s.rule->key))); }
  // Keeps the low eight bits: a stored 300 becomes 44.
  void Byte(const char* key, uint8_t& value) { value = static_cast<uint8_t>(ParseInt(Text(key))); }
  void Str(const char* key, std::string& value) { value = Text(key); }
  // The face name holder is 32 bytes with its terminator: cut at a whole character.
  void Face(const std::string& face, char* holder) {
    const std::string clipped = ClipUtf8(face, 31);
    // Clearing all 32 bytes first both terminates the new name and removes the tail of a longer
    // one.
    std::fill(holder, holder + 32, '\0');
    std::copy(clipped.begin(), clipped.end(), holder);
  }
};

// One line that isn't valid UTF-8 makes the whole file count as CP-1252. Plain ASCII passes as
// UTF-8, which changes nothing for it.
bool FileIsUtf8(const platform::IniFile& ini) {
  for (const std::string& line : ini.Lines())
    if (!IsValidUtf8(line)) return false;
  return true;
}

void WriteSettingsInto(platform::IniFile& ini, const BatchOptions& options) {
  // The walk needs a non-const object because the same code also loads; the copy keeps the
  // caller's options const.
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
    // The lead byte's top bits give the length; a stray continuation byte gives 0 and is refused.
    // A CP-1252 "é" (0xE9) announces three bytes, so the plain letter that usually follows it
    // fails the continuation test.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > bytes.size()) return false;
    // 0xC0 and 0xC1 could only spell characters below 0x80 in two bytes, an overlong form UTF-8
    // forbids.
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
    // Each byte becomes one code point of at most 16 bits, so three output bytes are enough. 0xE9
    // gives C3 A9; 0x80 maps to 0x20AC and gives E2 82 AC.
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

platform::FileStatus SaveBatchSettings(const std::string& path, const BatchOptions& options) {
  platform::IniFile ini;
  // Loaded first so that the lines and keys this walk doesn't visit survive the save. The result
  // isn't checked, as the target may be a new file.
  ini.Load(path);
  WriteSettingsInto(ini, options);
  // Written as the INI file writes itself (CRLF lines), through the door,
  // whose reason the caller says when the file cannot be written.
  std::string text;
  for (const std::string& line : ini.Lines()) text += line + "\r\n";
  return platform::WriteWholeFile(path, text, platform::Existing::Agreed);
}

bool LoadBatchSettings(const std::string& path, BatchOptions& options) {
  platform::IniFile ini;
  if (!ini.Load(path)) return false;
  // Tested before the walk, so a refused file leaves the options untouched; a missing key counts
  // as 0.
  if (ParseInt(ini.Get(kSection, "MultiConvFile").value_or("0")) != 1) return false;
  Reader r{ini, FileIsUtf8(ini)};
  WalkSettings(r, options);
  // Cleared after the walk, so the alignment values of a file with both switches on have still
  // been read.
  if (options.AutoAlignment == 1) options.ValueAlignOn = 0;
  return true;
}

platform::FileStatus SaveMultiLotFile(const std::string& path, const BatchOptions& options, const MultiLotList& list) {
  platform::IniFile ini;
  ini.Load(path);
  WriteSettingsInto(ini, options);
  ini.Set(kSection, "szProcessFolder", list.processFolder);
  ini.Set(kSection, "nProcess", std::to_string(list.files.size()));
  ini.Set(kSection, "nIAll", std::to_string(list.nIAll));
  // Keys of an earlier, longer list may remain: three names saved over five leave file3 and file4
  // behind, and nProcess = 3 keeps the loader from reading them.
  for (size_t i = 0; i < list.files.size(); ++i) ini.Set(kSection, "file" + std::to_string(i), list.files[i]);
  return ini.Save(path);
}

bool LoadMultiLotList(const std::string& path, MultiLotList& list) {
  platform::IniFile ini;
  if (!ini.Load(path)) return false;
  Reader r{ini, FileIsUtf8(ini)};
  list.processFolder = r.Text("szProcessFolder");
  list.nIAll = ParseInt(r.Text("nIAll"));
  // Limits the loop below whatever number the file holds: -4 gives no names, 9000 gives 5000.
  const int count = std::clamp(ParseInt(r.Text("nProcess")), 0, kMaxBatchFiles);
  list.files.clear();
  // Here processFolder is the path of a list file, so the job file's names aren't read; the call
  // still succeeds, with files empty.
  if (list.nIAll == 2) return true;
  for (int i = 0; i < count; ++i) {
    std::string name = FinalNameComponent(r.Text(("file" + std::to_string(i)).c_str()));
    // A missing key or a name ending in a separator leaves an empty component. Such entries are
    // dropped, so the list can be shorter than nProcess.
    if (!name.empty() && name != "." && name != "..") list.files.push_back(name);
  }
  return true;
}

}  // namespace lentiva
