// libFuzzer target over the file-properties reader: the APP1 scan, the IFD
// walks and every value formatter over untrusted bytes. Built by `make fuzz`.
#include <cstddef>
#include <cstdint>

#include "formats/file_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lentiva::ReadFilePropertiesFromBytes(data, size);
  if (lentiva::filePropertyRows().size() > static_cast<size_t>(lentiva::kMaxFilePropertyRows)) __builtin_trap();
  return 0;
}
