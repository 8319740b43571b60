/*
 * Turns the decoration settings into tab-separated records and back, and loads them from the
 * settings store. One field list per record (TextFields, LogoFields, FormatFields) serves both
 * Format and Parse, so the order of a list is the order of the stored record. Numbers and colours
 * reach their struct members through the stored-value tables, which also supply the rule a parsed
 * number is held to. The trim record has its own comma form, and LoadDecorationSettings runs the
 * parsers one after another over a single text buffer.
 */
#include "core/decoration_settings.h"

#include <algorithm>
#include <vector>

#include "core/frames_borders.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "core/stored_values.h"

namespace lentiva {
namespace {

// "5\t\t7\t" gives "5", "" and "7": the empty middle field is kept so that later fields stay in
// place, and the tab that ends the record starts no further field.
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

// Tabs would split the record and line ends would break it, so each becomes one blank. The
// replacement keeps the byte count, so the limit applies to the final text.
std::string Flat(std::string text, size_t limit) {
  std::replace(text.begin(), text.end(), '\t', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return ClipUtf8(std::move(text), limit);
}

// One field of a record: a number or a colour by its table's rule, or the text.
struct Field {
  // Used when `text` is null; it then points at either a colour or a number, and a number comes
  // with its rule.
  StoredSlot value;
  std::string* text = nullptr;
};

std::string Format(const std::vector<Field>& fields) {
  std::string out;
  for (const Field& f : fields) {
    // A colour is written as a signed number, so 0xFFFFFFFF would go out as -1; the uint32_t cast
    // in Parse turns it back.
    if (f.text) out += Flat(*f.text, 4096);
    else if (f.value.colour) out += std::to_string(int32_t(*f.value.colour));
    else out += std::to_string(*f.value.number);
    out += '\t';
  }
  return out;
}

// Stops at the shorter of record and list: extra parts are ignored, and an empty record changes
// nothing.
void Parse(const std::string& text, const std::vector<Field>& fields) {
  std::vector<std::string> parts = SplitEveryTab(text);
  for (size_t i = 0; i < parts.size() && i < fields.size(); ++i) {
    const Field& f = fields[i];
    if (f.text) {
      *f.text = parts[i];
    } else if (!parts[i].empty()) {
      if (f.value.colour) *f.value.colour = uint32_t(ParseInt(parts[i]));
      else *f.value.number = f.value.rule->Hold(ParseInt(parts[i]));
    }
  }
}

using D = DecorationSettings;
template <typename S, size_t N, typename F>
Field Of(S& s, const StoredField<S> (&table)[N], F S::*field) {
  return {StoredSlotOf(s, table, field)};
}

// The position in this list is the field's place in stored records, so inserting or reordering
// entries would shift the meaning of records already saved. The font is not part of it.
std::vector<Field> TextFields(D& s) {
  using T = TextBandStyle;
  TextBandStyle& t = s.text;
  const auto& d = kDecorationFields;
  const auto& k = kTextBandFields;
  return {Of(s, d, &D::TextPosition), Of(s, d, &D::TextPositionXoffset), Of(s, d, &D::TextPositionYoffset),
          Of(s, d, &D::TextPositionDepth), Of(t, k, &T::TextColor), Of(t, k, &T::FontAntialiase),
          Of(t, k, &T::UseShadow), Of(t, k, &T::UseShadowX), Of(t, k, &T::UseShadowY), Of(t, k, &T::ShadowColor),
          Of(t, k, &T::UseTextZone), Of(t, k, &T::ZoneHeight), Of(t, k, &T::ZoneColor), {{}, &s.InputText},
          Of(t, k, &T::textZoneOnImage), Of(s, d, &D::textDialogMaximized)};
}
std::vector<Field> LogoFields(D& s) {
  using L = LogoStyle;
  LogoStyle& l = s.logo;
  const auto& d = kDecorationFields;
  const auto& k = kLogoFields;
  return {Of(s, d, &D::LogoPosition), Of(s, d, &D::LogoPositionXoffset), Of(s, d, &D::LogoPositionYoffset),
          Of(s, d, &D::LogoPositionDepth), Of(l, k, &L::UseLogoZone), Of(l, k, &L::LogoZoneHeight),
          Of(l, k, &L::LogoZoneColor), Of(l, k, &L::UseLogoTransparencyColor), Of(l, k, &L::LogoTransparencyColor),
          {{}, &s.LogoFile}, Of(l, k, &L::logoZoneOnImage), Of(s, d, &D::logoDialogMaximized)};
}
std::vector<Field> FormatFields(D& s) {
  const auto& d = kDecorationFields;
  return {Of(s, d, &D::formatAddText), Of(s, d, &D::formatCanvasWidth), Of(s, d, &D::formatCanvasHeight),
          Of(s, d, &D::formatBoxLeft), Of(s, d, &D::formatBoxTop), Of(s, d, &D::formatBoxWidth),
          Of(s, d, &D::formatBoxHeight), Of(s, d, &D::formatCanvasColor), Of(s, d, &D::formatWindowShift)};
}

}  // namespace

std::string ClipInputText(std::string text) { return ClipUtf8(std::move(text), kMaxInputText); }

// One array shared by every caller, created at the first call and zeroed, which is black.
std::array<uint32_t, 16>& customColors() {
  static std::array<uint32_t, 16> colours{};
  return colours;
}

std::string FormatTextSetting(const DecorationSettings& s) {
  // Field holds non-const pointers, so the list is built over a copy and `s` stays untouched.
  DecorationSettings copy = s;
  // Format alone would allow 4096 bytes; the text is cut here to the limit ParseTextSetting
  // applies on reading.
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
  // Parse copies the text field at whatever length it has, so the limit is applied afterwards.
  s.InputText = ClipInputText(std::move(s.InputText));
}
void ParseLogoSetting(const std::string& text, DecorationSettings& s) { Parse(text, LogoFields(s)); }
void ParseFormatSetting(const std::string& text, DecorationSettings& s) { Parse(text, FormatFields(s)); }

std::string FormatTrimSetting(const DecorationSettings& s) {
  return std::to_string(s.trimResizeAfterFreeCrop) + "," + std::to_string(s.trimWidth) + "," +
         std::to_string(s.trimHeight);
}
void ParseTrimSetting(const std::string& text, DecorationSettings& s) {
  const auto& d = kDecorationFields;
  const Field fields[3] = {Of(s, d, &D::trimResizeAfterFreeCrop), Of(s, d, &D::trimWidth), Of(s, d, &D::trimHeight)};
  size_t start = 0;
  // "1,,480" sets the switch to 1, keeps the width and sets the height to 480. An empty text
  // yields one empty part and changes nothing.
  for (int i = 0; i < 3 && start <= text.size(); ++i) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string part = text.substr(start, comma - start);
    if (!part.empty()) *fields[i].value.number = fields[i].value.rule->Hold(ParseInt(part));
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
  // Single numbers have a key of their own; the StoredInt carries both the key and the rule.
  s.nSharpen = ReadStoredInt(kSharpenAmount);
  s.nEdgedtc = ReadStoredInt(kEdgeThreshold);
  ReadSettingString("border", text);
  if (!text.empty()) ParseBorderSetting(text, border, fuzzy);
  ReadSettingString("Flwin", text);
  if (!text.empty()) ParseFloatWindowSetting(text, floatWindow);
}

}  // namespace lentiva
