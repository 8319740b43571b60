#include "core/decoration_settings.h"

#include <algorithm>
#include <vector>

#include "core/frames_borders.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "core/stored_values.h"

namespace lentiva {
namespace {

std::vector<std::string> SplitEveryTab(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < text.size()) {
    size_t tab = text.find('\t', start);
    if (tab == std::string::npos) tab = text.size();
    fields.push_back(text.substr(start, tab - start));
    start = tab + 1;
  }
  return fields;
}

std::string Flat(std::string text, size_t limit) {
  std::replace(text.begin(), text.end(), '\t', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return ClipUtf8(std::move(text), limit);
}

// One field of a record: a number, or the text.
struct Field {
  int* number = nullptr;
  uint32_t* colour = nullptr;
  std::string* text = nullptr;
};

std::string Format(const std::vector<Field>& fields) {
  std::string out;
  for (const Field& f : fields) {
    if (f.text) out += Flat(*f.text, 4096);
    else if (f.colour) out += std::to_string(int32_t(*f.colour));
    else out += std::to_string(*f.number);
    out += '\t';
  }
  return out;
}

void Parse(const std::string& text, const std::vector<Field>& fields) {
  std::vector<std::string> parts = SplitEveryTab(text);
  for (size_t i = 0; i < parts.size() && i < fields.size(); ++i) {
    const Field& f = fields[i];
    if (f.text) {
      *f.text = parts[i];
    } else if (!parts[i].empty()) {
      if (f.colour) *f.colour = uint32_t(ParseInt(parts[i]));
      else *f.number = LimitStoredOffset(ParseInt(parts[i]));  // pixels, places and switches
    }
  }
}

std::vector<Field> TextFields(DecorationSettings& s) {
  TextBandStyle& t = s.text;
  return {{&s.TextPosition},     {&s.TextPositionXoffset}, {&s.TextPositionYoffset}, {&s.TextPositionDepth},
          {nullptr, &t.TextColor}, {&t.FontAntialiase},    {&t.UseShadow},           {&t.UseShadowX},
          {&t.UseShadowY},       {nullptr, &t.ShadowColor}, {&t.UseTextZone},        {&t.ZoneHeight},
          {nullptr, &t.ZoneColor}, {nullptr, nullptr, &s.InputText}, {&t.textZoneOnImage}, {&s.textDialogMaximized}};
}
std::vector<Field> LogoFields(DecorationSettings& s) {
  LogoStyle& l = s.logo;
  return {{&s.LogoPosition},           {&s.LogoPositionXoffset},         {&s.LogoPositionYoffset},
          {&s.LogoPositionDepth},      {&l.UseLogoZone},                 {&l.LogoZoneHeight},
          {nullptr, &l.LogoZoneColor}, {&l.UseLogoTransparencyColor},    {nullptr, &l.LogoTransparencyColor},
          {nullptr, nullptr, &s.LogoFile}, {&l.logoZoneOnImage},         {&s.logoDialogMaximized}};
}
std::vector<Field> FormatFields(DecorationSettings& s) {
  return {{&s.formatAddText}, {&s.formatCanvasWidth}, {&s.formatCanvasHeight}, {&s.formatBoxLeft},
          {&s.formatBoxTop},  {&s.formatBoxWidth},    {&s.formatBoxHeight},    {nullptr, &s.formatCanvasColor},
          {&s.formatWindowShift}};
}

}  // namespace

std::string ClipInputText(std::string text) { return ClipUtf8(std::move(text), kMaxInputText); }

std::array<uint32_t, 16>& customColors() {
  static std::array<uint32_t, 16> colours{};
  return colours;
}

std::string FormatTextSetting(const DecorationSettings& s) {
  DecorationSettings copy = s;
  copy.InputText = Flat(copy.InputText, kMaxInputText);
  return Format(TextFields(copy));
}
std::string FormatLogoSetting(const DecorationSettings& s) {
  DecorationSettings copy = s;
  return Format(LogoFields(copy));
}
std::string FormatFormatSetting(const DecorationSettings& s) {
  DecorationSettings copy = s;
  return Format(FormatFields(copy));
}

void ParseTextSetting(const std::string& text, DecorationSettings& s) {
  Parse(text, TextFields(s));
  s.InputText = ClipInputText(std::move(s.InputText));
  if (s.text.UseTextZone > 1) s.text.UseTextZone = 1;
  if (s.text.textZoneOnImage > 1) s.text.textZoneOnImage = 0;
  if (s.textDialogMaximized > 1) s.textDialogMaximized = 0;
}
void ParseLogoSetting(const std::string& text, DecorationSettings& s) {
  Parse(text, LogoFields(s));
  if (s.logo.UseLogoZone > 1) s.logo.UseLogoZone = 1;
  if (s.logo.logoZoneOnImage > 1) s.logo.logoZoneOnImage = 0;
  if (s.logoDialogMaximized > 1) s.logoDialogMaximized = 0;
}
void ParseFormatSetting(const std::string& text, DecorationSettings& s) { Parse(text, FormatFields(s)); }

std::string FormatTrimSetting(const DecorationSettings& s) {
  return std::to_string(s.trimResizeAfterFreeCrop) + "," + std::to_string(s.trimWidth) + "," +
         std::to_string(s.trimHeight);
}
void ParseTrimSetting(const std::string& text, DecorationSettings& s) {
  int* values[3] = {&s.trimResizeAfterFreeCrop, &s.trimWidth, &s.trimHeight};
  size_t start = 0;
  for (int i = 0; i < 3 && start <= text.size(); ++i) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string part = text.substr(start, comma - start);
    if (!part.empty()) *values[i] = ParseInt(part);
    start = comma + 1;
  }
}

void LoadDecorationSettings(DecorationSettings& s, BorderStyle& border, FuzzyBorderStyle& fuzzy,
                            FloatWindowStyle& floatWindow) {
  std::string text;
  ReadSettingString("textset", text);
  ParseTextSetting(text, s);
  ReadSettingString("logoset", text);
  ParseLogoSetting(text, s);
  ReadSettingString("format", text);
  ParseFormatSetting(text, s);
  ReadSettingString("nTrimresd", text);
  ParseTrimSetting(text, s);
  ReadSettingString("nSharpen", text);
  s.nSharpen = ParseInt(text);
  if (s.nSharpen < 0 || s.nSharpen > 64) s.nSharpen = 30;
  ReadSettingString("nEdgedtc", text);
  s.nEdgedtc = text.empty() ? 16 : ParseInt(text);
  ReadSettingString("border", text);
  if (!text.empty()) ParseBorderSetting(text, border, fuzzy);
  ReadSettingString("Flwin", text);
  if (!text.empty()) ParseFloatWindowSetting(text, floatWindow);
}

}  // namespace lentiva
