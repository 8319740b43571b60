/*
 * Finds a text by binary search in a constant table. The compile-time check at the end enforces
 * the strictly rising ids that the search depends on.
 */
#include "resources/string_table.h"

#include <algorithm>
#include <iterator>

namespace lentiva::resources {
namespace {

struct Entry {
  int id;
  const char* text;
};

constexpr Entry kStrings[] = {
#include "resources/string_table.inc"
};

}  // namespace

std::string LookUpString(int id) {
  auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                             [](const Entry& e, int key) { return e.id < key; });
  // For an id in a gap lower_bound stops at the next higher entry, so the id must be compared
  // again.
  return it != std::end(kStrings) && it->id == id ? std::string(it->text) : std::string();
}

}  // namespace lentiva::resources

namespace lentiva::resources {
namespace {
constexpr bool SortedWithoutDuplicates() {
  for (size_t i = 1; i < std::size(kStrings); ++i)
    if (kStrings[i - 1].id >= kStrings[i].id) return false;
  return true;
}
static_assert(SortedWithoutDuplicates(), "string table must be sorted by id without duplicates");
}  // namespace
}  // namespace lentiva::resources
