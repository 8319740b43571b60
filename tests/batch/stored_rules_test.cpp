// Every stored value's rule across all the tables the readers, the batch
// settings file and the dialogs take them from: a key stored in two places is
// one value, so it has one rule wherever it is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "core/decoration_settings.h"
#include "core/frames_borders.h"
#include "core/fuzzy_border.h"
#include "core/logo.h"
#include "core/text_band.h"
#include "formats/jpeg_writer.h"
#include "shell/files/open_commands.h"
#include "shell/base/frame_settings.h"
#include "shell/state/shell_state.h"
#include "stereo/aligner_params.h"
#include "stereo/alignment_values.h"
#include "stereo/anaglyph_settings.h"

namespace lentiva {
namespace {

// Collects the rule of each stored integer from the tables into one flat list, groups the list by
// key, and fails where two entries of one key differ. AllRules builds the list through Add, which
// copies a field's rule and drops the rest of the field. Each entry carries its table's name, so a
// mismatch can say which two tables disagree.
struct Named {
  StoredInt rule;
  std::string table;
};

// The key is left out, since the caller compares rules already grouped by it. The allowed values
// must match in order as well as in content.
bool SameRule(const StoredInt& a, const StoredInt& b) {
  return a.fallback == b.fallback && a.low == b.low && a.high == b.high && a.outside == b.outside &&
         std::equal(a.allowed.begin(), a.allowed.end(), b.allowed.begin(), b.allowed.end());
}

std::string Describe(const Named& n) {
  std::string text = n.table + ": default " + std::to_string(n.rule.fallback);
  // A list of allowed values is printed in place of the range, so a failure message shows one or
  // the other.
  if (!n.rule.allowed.empty()) {
    text += ", one of";
    for (int v : n.rule.allowed) text += " " + std::to_string(v);
  } else {
    text += ", " + std::to_string(n.rule.low) + ".." + std::to_string(n.rule.high);
  }
  if (n.rule.outside) text += ", outside " + std::to_string(*n.rule.outside);
  return text;
}

template <typename S>
void Add(std::vector<Named>& all, std::span<const StoredField<S>> table, const char* name) {
  for (const StoredField<S>& f : table) all.push_back({f.value, name});
}

std::vector<Named> AllRules() {
  std::vector<Named> all;
  Add(all, FrameStoredValues(), "frame");
  Add(all, ShellStoredValues(), "shell");
  Add(all, AlignerStoredValues(), "aligner");
  for (const StoredInt& rule : FrameOtherStoredValues()) all.push_back({rule, "frame, read beside"});
  // From here the type is spelled out, because an array does not let the compiler deduce S through
  // std::span.
  Add<BatchOptions>(all, kBatchOptionFields, "batch options");
  Add<BatchAlignmentValues>(all, kBatchAlignmentFields, "batch alignment");
  Add<DecorationSettings>(all, kDecorationFields, "decorations");
  Add<LogoStyle>(all, kLogoFields, "logo");
  Add<TextBandStyle>(all, kTextBandFields, "text band");
  Add<LogFont>(all, kFontFields, "font");
  Add<FuzzyBorderStyle>(all, kFuzzyBorderFields, "soft border");
  Add<FloatWindowStyle>(all, kFloatWindowFields, "frame window");
  Add<BorderStyle>(all, kBorderFields, "border");
  for (const StoredInt& rule : {kJpegQuality, kAlignSizePerMille, kBatchEyeSize, kToneGamma, kToneContrast,
                                kSharpenAmount, kEdgeThreshold, kRecentLayoutCode})
    all.push_back({rule, "named alone"});
  return all;
}

TEST(StoredRules, EveryKeyHasOneRuleAcrossAllTables) {
  std::map<std::string, std::vector<Named>> byKey;
  // A rule with an empty key is left out, or unrelated rules would be grouped as one.
  for (const Named& n : AllRules())
    if (*n.rule.key) byKey[n.rule.key].push_back(n);
  // Without this, empty tables would let the loop below pass with nothing compared.
  EXPECT_GT(byKey.size(), 100u) << "the tables were all walked";
  for (const auto& [key, named] : byKey) {
    // Comparing with the first entry is enough: if all equal it, they equal each other.
    for (const Named& n : named)
      EXPECT_TRUE(SameRule(n.rule, named.front().rule))
          << key << " has two rules: " << Describe(named.front()) << " / " << Describe(n);
  }
}

}  // namespace
}  // namespace lentiva
