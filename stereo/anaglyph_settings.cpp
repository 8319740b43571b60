/*
 * Converts anaglyph choices between the forms the dialogs, the settings store and the composers
 * use. Storing a kind or the tones updates the caller's variables and writes the settings keys in
 * one call, so both hold the same values. Matrix and anti-ghost values share one pair of
 * tab-separated helpers, whose text goes back to the caller without being stored here.
 */
#include "stereo/anaglyph_settings.h"

#include <algorithm>
#include <cstdlib>

#include "core/settings.h"
#include "stereo/tone_color.h"

namespace lentiva {
namespace {

// Integers separated by tabs; a field that is no number reads 0.
template <size_t N>
void ReadTabbed(const std::string& text, std::array<int32_t, N>& out) {
  size_t i = 0, start = 0;
  // A closing tab, as Tabbed writes it, adds no entry: after "5\t7\t" start equals the length and
  // the loop ends. An empty field between tabs still takes a place and reads 0.
  while (i < N && start < text.size()) {
    size_t end = text.find('\t', start);
    if (end == std::string::npos) end = text.size();
    const std::string field = text.substr(start, end - start);
    if (field.empty() && end == text.size()) break;
    out[i++] = int32_t(std::strtol(field.c_str(), nullptr, 10));
    start = end + 1;
  }
}

template <size_t N>
std::string Tabbed(const std::array<int32_t, N>& values) {
  std::string s;
  for (int32_t v : values) s += std::to_string(v) + "\t";
  return s;
}

}  // namespace

int InitialAnaglyphKind(bool fromColourEntries, int grayKind, int colorKind) {
  // Button 5 belongs to grey kind 3, so colour kinds skip it: 1 gives 4, but 2 gives 6.
  // StoreAnaglyphKind reverses this mapping, so the two must change together.
  if (!fromColourEntries) return grayKind == 3 ? 5 : grayKind;
  return colorKind <= 1 ? colorKind + 3 : colorKind + 4;
}

int StoreAnaglyphKind(int k, int& grayKind, int& colorKind) {
  if (k <= 2 || k == 5) {
    grayKind = k == 5 ? 3 : k;
    WriteSettingString("nAnatype", std::to_string(grayKind));
    return 1;
  }
  colorKind = k <= 4 ? k - 3 : k - 4;
  WriteSettingString("nAnactype", std::to_string(colorKind));
  return 2;
}

void StoreAnaglyphTones(AnaglyphTones& t, int gammaLeft, int contrastLeft, int gammaRight, int contrastRight) {
  t.nGmmar = kToneGamma.Hold(gammaLeft), t.nContr = kToneContrast.Hold(contrastLeft);
  t.nGmmab = kToneGamma.Hold(gammaRight), t.nContb = kToneContrast.Hold(contrastRight);
  WriteSettingString("nGmmar", std::to_string(t.nGmmar));
  WriteSettingString("nContr", std::to_string(t.nContr));
  WriteSettingString("nGmmab", std::to_string(t.nGmmab));
  WriteSettingString("nContb", std::to_string(t.nContb));
}

AnaglyphToneTables BuildToneTables(const AnaglyphTones& t) {
  AnaglyphToneTables tables;
  BuildToneTable(t.nGmmar, t.nContr, tables.left);
  BuildToneTable(t.nGmmab, t.nContb, tables.right);
  return tables;
}

void ReadMatrixText(const std::string& text, std::array<int32_t, 18>& matrix) { ReadTabbed(text, matrix); }
std::string MatrixText(const std::array<int32_t, 18>& matrix) { return Tabbed(matrix); }
std::string AntiGhostText(const std::array<int32_t, 5>& settings) { return Tabbed(settings); }
void ReadAntiGhostText(const std::string& text, std::array<int32_t, 5>& settings) { ReadTabbed(text, settings); }

// Clamping comes before the shift: 300 becomes 127 and then 255, while 0 gives the neutral 128.
int AntiGhostSettingOfEdit(int editValue) { return std::clamp(editValue, -128, 127) + 128; }
int DragAntiGhostSetting(int setting, int dx) { return std::clamp(setting + dx, 0, 255); }

}  // namespace lentiva
