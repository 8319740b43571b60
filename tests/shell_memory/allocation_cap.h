// Large allocations refused for a scope (this executable only: it replaces
// operator new).
#pragma once

#include <cstddef>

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

}  // namespace lentiva::test
