// Shares the rows of an output among the threads of the program's worker pool.
// Blocks of rows are handed out in order; the calling thread takes part and
// alone reports progress, so a row body writes only its own rows and calls
// nothing that shows anything.
#pragma once

#include <cstdint>
#include <functional>

namespace lentiva {

class WorkerPool;

// Runs rows(first, last) over all of 0..count-1, each row exactly once. work is
// the number of points of all rows together: small jobs stay on the calling
// thread. done(rowsDone) is called on the calling thread after each of its blocks.
void ForRowBlocks(int count, int64_t work, const std::function<void(int first, int last)>& rows,
                  const std::function<void(int rowsDone)>& done = {});
// The same over the threads of the given pool (WorkerPool::Shared() above).
void ForRowBlocks(WorkerPool& pool, int count, int64_t work, const std::function<void(int first, int last)>& rows,
                  const std::function<void(int rowsDone)>& done = {});

// Runs worker(k) for k = 0..count-1 at the same time: 0 on the calling thread,
// each other on an idle thread of the pool. A worker no pool thread has taken
// by the time the caller is through with its own runs after it on the calling
// thread, so workers take their share from a common counter (and one started
// late finds it used up). Returns how many ran.
int RunWorkers(int count, const std::function<void(int k)>& worker);
int RunWorkers(WorkerPool& pool, int count, const std::function<void(int k)>& worker);

// While one lives, the helpers above keep their work on this thread. A pool
// that already gives every core a job of its own sets it on its threads (the
// worker pool does on its own), so that the rows of each job do not start
// threads on top of it.
class ScopedSerialWork {
 public:
  // Whether one lives on this thread (or it is a helper's): work it would
  // share among threads stays here.
  static bool Active();

  ScopedSerialWork();
  ~ScopedSerialWork();
  ScopedSerialWork(const ScopedSerialWork&) = delete;
  ScopedSerialWork& operator=(const ScopedSerialWork&) = delete;

 private:
  bool previous_;
};

}  // namespace lentiva
