// Lookup of the compiled-in binary templates.
#include "resources/binary_templates.h"

#include <vector>

namespace lentiva::resources {
namespace {

struct BinaryResource {
  std::string_view name;
  std::vector<uint8_t> bytes;
};

// The table is built on the first call and lives until the program ends, so the spans
// LoadBinaryResource returns into its vectors stay valid after the call.
const std::vector<BinaryResource>& Resources() {
  static const std::vector<BinaryResource> table = {
#include "resources/binary_templates.inc"
  };
  return table;
}

}  // namespace

std::span<const uint8_t> LoadBinaryResource(std::string_view name) {
  for (const BinaryResource& r : Resources())
    if (r.name == name) return r.bytes;
  return {};
}

}  // namespace lentiva::resources
