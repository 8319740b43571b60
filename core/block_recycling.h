// Memory for photos and warp maps. A block of tens of megabytes comes fresh
// from the system, which zeroes each page on its first touch; where the same
// sizes are made again and again on one thread (chained corrections, a batch
// job's pairs), the blocks freed there are kept for the next ones instead.
#pragma once

#include <cstddef>

namespace lentiva {

// While one lives on a thread, blocks given back on that thread are kept (a
// few, the latest) for the next ones taken there. The outermost one frees what
// is kept. A block taken in a scope may outlive it: its owner frees it then.
struct BlockStore;
class ScopedBlockRecycling {
 public:
  ScopedBlockRecycling();
  // A helper thread working for another shares that thread's store (from
  // CurrentBlockStore() there; none, if it had none) while it runs; it ends
  // before the other thread's scope does.
  explicit ScopedBlockRecycling(BlockStore* shared);
  ~ScopedBlockRecycling();
  ScopedBlockRecycling(const ScopedBlockRecycling&) = delete;
  ScopedBlockRecycling& operator=(const ScopedBlockRecycling&) = delete;

 private:
  BlockStore* store_;
  BlockStore* previous_;
};
// The store this thread keeps blocks in, or null outside every scope.
BlockStore* CurrentBlockStore();

// At least `bytes` bytes, not zeroed: the smallest kept block that holds them,
// else fresh memory (on huge pages from 4 MB). `capacity` receives the block's
// real size, to be given back with it. Null when memory runs out.
void* TakeBlock(size_t bytes, size_t& capacity);
// Kept while a scope lives on this thread and there is room, else freed.
void GiveBackBlock(void* memory, size_t capacity);

}  // namespace lentiva
