#include "formats/file_bytes.h"

#include <cstdio>

namespace lentiva {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, size_t minimumSize) {
  data.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && size_t(size) >= minimumSize && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    data.resize(size_t(size));
    ok = std::fread(data.data(), 1, data.size(), f) == data.size();
  }
  std::fclose(f);
  return ok;
}

}  // namespace lentiva
