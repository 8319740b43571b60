#include "core/block_recycling.h"

#include <sys/mman.h>

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace lentiva {
namespace {

// Each thread's own store; a helper thread may work in another's.
thread_local BlockStore* current = nullptr;

// A chained correction holds its input, its output and one map between them;
// a pair job both eyes, their outputs and a scratch image or two.
constexpr size_t kMaxKeptBlocks = 6;
constexpr size_t kHugePage = size_t(2) << 20;

}  // namespace

struct BlockStore {
  std::mutex m;
  int scopes = 0;
  std::vector<std::pair<void*, size_t>> blocks;  // memory and its capacity
};

namespace {

BlockStore& OwnStore() {
  thread_local BlockStore own;
  return own;
}

}  // namespace

ScopedBlockRecycling::ScopedBlockRecycling() : ScopedBlockRecycling(current ? current : &OwnStore()) {}

ScopedBlockRecycling::ScopedBlockRecycling(BlockStore* shared) : store_(shared), previous_(current) {
  if (!store_) return;
  std::lock_guard lock(store_->m);
  ++store_->scopes;
  current = store_;
}

ScopedBlockRecycling::~ScopedBlockRecycling() {
  if (!store_) return;
  current = previous_;
  std::lock_guard lock(store_->m);
  if (--store_->scopes > 0) return;
  for (const auto& block : store_->blocks) std::free(block.first);
  store_->blocks.clear();
}

BlockStore* CurrentBlockStore() { return current; }

void* TakeBlock(size_t bytes, size_t& capacity) {
  if (BlockStore* kept = current) {
    std::lock_guard lock(kept->m);
    auto best = kept->blocks.end();
    for (auto b = kept->blocks.begin(); b != kept->blocks.end(); ++b)
      if (b->second >= bytes && (best == kept->blocks.end() || b->second < best->second)) best = b;
    if (best != kept->blocks.end()) {
      void* memory = best->first;
      capacity = best->second;
      kept->blocks.erase(best);
      return memory;
    }
  }
  // On huge pages the first touch of a large block costs a tenth of what
  // 4 KiB pages cost, and scattered reads miss the TLB less.
  if (bytes >= 2 * kHugePage) {
    capacity = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = std::aligned_alloc(kHugePage, capacity);
    if (memory) madvise(memory, capacity, MADV_HUGEPAGE);
    return memory;
  }
  capacity = bytes;
  return std::malloc(bytes);
}

void GiveBackBlock(void* memory, size_t capacity) {
  if (!memory) return;
  if (BlockStore* kept = current) {
    std::lock_guard lock(kept->m);
    if (kept->blocks.size() < kMaxKeptBlocks) {
      kept->blocks.emplace_back(memory, capacity);
      return;
    }
  }
  std::free(memory);
}

}  // namespace lentiva
