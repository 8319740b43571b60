// The rules of stored numbers. Every whole number kept in the settings store
// or in a batch settings file has one rule (StoredInt: its key, its default,
// its range or set of values), named once: in the table of the structure it
// fills, or alone beside the code that unpacks or offers it. The start's
// reads, the batch settings file's walk and the dialogs' limits take it from
// there, and a key named in two tables has the same rule in both. A dialog
// offers a narrower range only where its own text says so, and then keeps a
// stored value the user left as shown.
//
// Numbers are held to their range where they are read (those of list,
// alignment and keypoint files with the Limit functions below), so that no
// later arithmetic on them (negating, adding a margin, scaling) can overflow.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "core/packed_dib.h"

namespace lentiva {

// A whole number held to [low, high].
inline int LimitStoredValue(int64_t value, int low, int high) { return int(std::clamp<int64_t>(value, low, high)); }

// A real number held to [low, high]; not-a-number has no place in any range
// and gives `low`.
inline double LimitStoredReal(double value, double low, double high) {
  return std::isnan(value) ? low : std::clamp(value, low, high);
}

// An offset, position or depth in pixels: at most an image's side either way
// (sides are at most kMaxDibSide), so that turning it round for the other eye
// is defined.
inline int LimitStoredOffset(int64_t offset) { return LimitStoredValue(offset, -kMaxDibSide, kMaxDibSide); }

// A side in pixels, as a resize or a canvas asks for one.
inline int LimitStoredSide(int64_t side) { return LimitStoredValue(side, 1, kMaxDibSide); }

// One stored whole number as every reader and every dialog sees it: the key it
// is stored under, what a missing (or empty) value reads as, and the range or
// the set of values it may take. A value outside reads as `outside` when one
// is given, else as the nearest end of the range (or, for a set, the default).
// A parameter structure keeps a table of these beside its fields (see
// StoredField); a packed value's parts have rules with no key.
struct StoredInt {
  const char* key = "";
  int fallback = 0;
  int low = INT_MIN, high = INT_MAX;
  std::optional<int> outside{};
  std::span<const int> allowed{};

  constexpr bool Holds(int64_t value) const {
    if (!allowed.empty()) return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
    return value >= low && value <= high;
  }
  // The same rule stored under another key (a store of its own names it so).
  constexpr StoredInt Under(const char* otherKey) const {
    StoredInt copy = *this;
    copy.key = otherKey;
    return copy;
  }
  // A read value held to the rule.
  constexpr int Hold(int64_t value) const {
    if (Holds(value)) return int(value);
    if (!allowed.empty()) return outside.value_or(fallback);
    return outside ? *outside : int(std::clamp<int64_t>(value, low, high));
  }
};

// A stored value and the field of `S` it fills: a number held to its rule, or
// a colour (any 32 bits, stored as the signed number they make; the rule
// gives its key and default only).
template <typename S>
struct StoredField {
  StoredInt value;
  int S::*field = nullptr;
  uint32_t S::*colour = nullptr;
};

// The rule a structure's table gives one of its fields.
template <typename S, size_t N, typename F>
constexpr const StoredInt& StoredRuleOf(const StoredField<S> (&table)[N], F S::*field) {
  for (const StoredField<S>& entry : table) {
    if constexpr (std::is_same_v<F, uint32_t>) {
      if (entry.colour == field) return entry.value;
    } else {
      if (entry.field == field) return entry.value;
    }
  }
  std::abort();  // every field asked for has its entry (a lookup in a constant does not compile)
}

// One stored value of a structure as a reader or a writer walks it: where it
// is and its rule.
struct StoredSlot {
  const StoredInt* rule = nullptr;
  int* number = nullptr;
  uint32_t* colour = nullptr;
};
template <typename S, size_t N, typename F>
StoredSlot StoredSlotOf(S& s, const StoredField<S> (&table)[N], F S::*field) {
  const StoredInt* rule = &StoredRuleOf(table, field);
  if constexpr (std::is_same_v<F, uint32_t>) return {rule, nullptr, &(s.*field)};
  else return {rule, &(s.*field), nullptr};
}

// A structure's stored values in its table's order.
template <typename S, size_t N>
std::vector<StoredSlot> StoredSlotsOf(S& s, const StoredField<S> (&table)[N]) {
  std::vector<StoredSlot> out;
  for (const StoredField<S>& entry : table)
    out.push_back(entry.field ? StoredSlot{&entry.value, &(s.*entry.field)}
                              : StoredSlot{&entry.value, nullptr, &(s.*entry.colour)});
  return out;
}

}  // namespace lentiva
