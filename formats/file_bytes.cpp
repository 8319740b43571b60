/*
 * Reads a regular file whole into memory, or refuses it and leaves the vector empty. Size and
 * signatures are checked before the buffer is allocated, and the bytes read for the signatures are
 * copied in, not read twice.
 */
#include "formats/file_bytes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "formats/open_refusal.h"
#include "platform/file_door.h"

namespace lentiva {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, size_t minimumSize,
                   std::initializer_list<std::string_view> signatures) {
  data.clear();
  std::FILE* f = OpenPictureForReading(path);
  if (!f) return false;
  struct stat st {};
  bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
            uint64_t(st.st_size) >= minimumSize && uint64_t(st.st_size) <= kMaxWholeFileBytes;
  const size_t size = ok ? size_t(st.st_size) : 0;
  // The signature first, so that a file of another kind is refused unread.
  uint8_t start[16];
  size_t head = 0;
  if (ok && signatures.size() > 0) {
    // The longest signature sets how much is read, 16 bytes at most: with signatures of 2 and 8
    // bytes, 8 are read here and size - 8 later. A longer signature than 16 never matches.
    for (std::string_view s : signatures) head = std::max(head, std::min(s.size(), sizeof start));
    head = std::min(head, size);
    ok = std::fread(start, 1, head, f) == head &&
         std::any_of(signatures.begin(), signatures.end(), [&](std::string_view s) {
           return s.size() <= head && std::memcmp(start, s.data(), s.size()) == 0;
         });
  }
  if (ok) {
    try {
      data.resize(size);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (ok && head > 0) std::memcpy(data.data(), start, head);
  ok = ok && std::fread(data.data() + head, 1, size - head, f) == size - head;
  std::fclose(f);
  // The swap gives the memory back, which clear() would keep.
  if (!ok) std::vector<uint8_t>().swap(data);
  return ok;
}

}  // namespace lentiva
