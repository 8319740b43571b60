// The rules of the anaglyph settings and of the optimised-anaglyph and
// anti-ghost dialogs that tests check without widgets.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/stored_values.h"

namespace lentiva {

// The radio button (kind 0..8; 9 and 10 check none) shown at opening: from the
// grey entries the grey kind (yellow/blue as 5), from the colour entries the
// colour kind + 3, or + 4 above half-colour red/cyan.
int InitialAnaglyphKind(bool fromColourEntries, int grayAnaglyphKind, int colorAnaglyphKind);
// "OK" with kind k: sets grayKind or colorKind and writes "nAnatype" or
// "nAnactype"; 1 for a grey kind, 2 for a colour kind.
int StoreAnaglyphKind(int kind, int& grayKind, int& colorKind);

// The program's gammas (x 100) and contrasts of the two eyes.
// The eyes' tone gamma (percent; 0 would divide) and contrast as stored and
// as the dialog offers them; the right eye's are stored under "nGmmab" and
// "nContb".
inline constexpr StoredInt kToneGamma{"nGmmar", 100, 1, 500};
inline constexpr StoredInt kToneContrast{"nContr", 0, -100, 100};
// One of the 18 entries of the optimised anaglyph's matrix ("nOptang"), as its
// dialog's edits take them.
inline constexpr StoredInt kOptimizedMatrixEntry{"nOptang", 0, -1000000, 1000000};

struct AnaglyphTones {
  int nGmmar = 100, nContr = 0, nGmmab = 100, nContb = 0;
};
// Writes the four settings, each held to its rule before it is stored.
void StoreAnaglyphTones(AnaglyphTones& tones, int gammaLeft, int contrastLeft, int gammaRight, int contrastRight);
// The two eyes' tone tables of the tones.
struct AnaglyphToneTables {
  std::array<int32_t, 256> left{}, right{};
};
AnaglyphToneTables BuildToneTables(const AnaglyphTones& tones);

// Up to 18 tab-separated integers of a stored matrix into m0, m1, ...; the
// rest keep their values.
void ReadMatrixText(const std::string& text, std::array<int32_t, 18>& matrix);
std::string MatrixText(const std::array<int32_t, 18>& matrix);
// The five anti-ghost values "%d\t" x 5, and their reading (missing ones kept).
std::string AntiGhostText(const std::array<int32_t, 5>& settings);
void ReadAntiGhostText(const std::string& text, std::array<int32_t, 5>& settings);
// An edit box's value (shown as setting - 128) back to its setting.
int AntiGhostSettingOfEdit(int editValue);
// A handle dragged by dx pixels, held to 0..255.
int DragAntiGhostSetting(int setting, int dx);

}  // namespace lentiva
