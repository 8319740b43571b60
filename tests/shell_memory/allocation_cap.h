// Large allocations refused for a scope (this executable only: it replaces
// operator new).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/packed_dib.h"

// Defined where a single allocation past 48 MB fails (AddressSanitizer's
// limit, allocation_limit.cpp): the tests that need it run only there.
#if defined(__SANITIZE_ADDRESS__)
#define LENTIVA_ALLOCATION_LIMIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LENTIVA_ALLOCATION_LIMIT 1
#endif
#endif

namespace lentiva::test {

class AllocationCap {
 public:
  explicit AllocationCap(size_t bytes);
  ~AllocationCap();
  AllocationCap(const AllocationCap&) = delete;
  AllocationCap& operator=(const AllocationCap&) = delete;
  // Requests refused while this one lived.
  int refused() const;

 private:
  size_t previous_;
  int refusedBefore_;
};

// A side x side eye of one grey value.
inline DibPtr FlatEye(int side, uint8_t value) {
  DibPtr dib = CreateDib(side, side, 24);
  if (dib) std::memset(GetDibBits(dib.get()), value, size_t(GetDibRowBytes(side, 24)) * side);
  return dib;
}

}  // namespace lentiva::test
