// The executable's own operator new and delete, on malloc and free: while an
// AllocationCap lives, every request of at least its size throws
// std::bad_alloc, on any thread, as a process whose address space is nearly
// used up refuses its large blocks.
#include "tests/shell_memory/allocation_cap.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace lentiva::test {
namespace {

// The cap now in force, shared by all threads; 0 means none. It is constant-initialised, so an
// operator new that runs during another file's static initialisation already finds it valid.
std::atomic<size_t> capBytes{0};
// Grows for the life of the process and is not reset: each AllocationCap subtracts the count it
// started from.
std::atomic<int> refusedCount{0};

// With a cap of 38400, a request for 38400 bytes is refused and counted, and one for 38399 goes to
// malloc.
void* Take(size_t bytes, size_t alignment) {
  const size_t cap = capBytes.load(std::memory_order_relaxed);
  if (cap != 0 && bytes >= cap) {
    refusedCount.fetch_add(1, std::memory_order_relaxed);
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which the check below would take for exhausted memory, while
  // operator new owes a non-null pointer even for zero bytes.
  if (bytes == 0) bytes = 1;
  void* memory = nullptr;
  if (alignment <= alignof(std::max_align_t)) memory = std::malloc(bytes);
  else if (posix_memalign(&memory, alignment, bytes) != 0) memory = nullptr;
  // A real failure of the allocator ends here too, but is not added to refusedCount.
  if (!memory) throw std::bad_alloc();
  return memory;
}

// The nothrow forms report failure by null; an exception leaving a noexcept function would end the
// program. A refusal by the cap is still counted.
void* TakeOrNull(size_t bytes, size_t alignment) noexcept {
  try {
    return Take(bytes, alignment);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

// The exchange sets the new cap and keeps the one it replaces, so an inner cap holds alone, even
// when it is larger than the outer one.
AllocationCap::AllocationCap(size_t bytes) : previous_(capBytes.exchange(bytes)), refusedBefore_(refusedCount.load()) {}
// Caps must end in the reverse order of their making, as locals do, or an ended cap would be put
// back.
AllocationCap::~AllocationCap() { capBytes.store(previous_); }
int AllocationCap::refused() const { return refusedCount.load() - refusedBefore_; }

}  // namespace lentiva::test

using lentiva::test::Take;
using lentiva::test::TakeOrNull;
constexpr size_t kPlain = alignof(std::max_align_t);

void* operator new(size_t n) { return Take(n, kPlain); }
void* operator new[](size_t n) { return Take(n, kPlain); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return TakeOrNull(n, kPlain); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return TakeOrNull(n, kPlain); }
void* operator new(size_t n, std::align_val_t a) { return Take(n, size_t(a)); }
void* operator new[](size_t n, std::align_val_t a) { return Take(n, size_t(a)); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return TakeOrNull(n, size_t(a)); }
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return TakeOrNull(n, size_t(a)); }
// Memory from malloc and from posix_memalign both goes back through free, so the delete forms can
// ignore size and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
