// Writes resources/binary_templates.inc from the template layouts:
//   make_binary_templates > resources/binary_templates.inc
// A test checks that the compiled-in bytes still equal the layouts.
#include <cstdio>

#include "formats/binary_template_layout.h"

int main() {
  std::printf("// The compiled-in Exif and multi-picture templates, as laid out by\n");
  std::printf("// formats/binary_template_layout.cpp (a test checks that the two agree).\n");
  for (const char* name : {"EXIFBIN", "EXIF3DSL", "EXIF3DSR", "EXIFFUJIL", "EXIFFUJIR", "MPOLBIN", "MPORBIN"}) {
    std::vector<uint8_t> bytes = lentiva::LayOutBinaryTemplate(name);
    if (bytes.empty()) return 1;
    std::printf("{\"%s\", {", name);
    for (size_t i = 0; i < bytes.size(); ++i) std::printf("%s0x%02X%s", i % 16 ? " " : "\n  ", bytes[i], i + 1 < bytes.size() ? "," : "");
    std::printf("\n}},\n");
  }
  return 0;
}
