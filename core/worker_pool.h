// The program's one pool of compute threads, made at first use with a thread
// per core. Work started on a pool thread (or under ScopedSerialWork) is not
// shared again: it runs inline, so nested use never waits for a busy pool.
#pragma once

#include <functional>

namespace lentiva {

class WorkerPool {
 public:
  static WorkerPool& Shared();

  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Its thread count (at least 1).
  int Size() const { return size_; }

  // Runs worker(k) for k = 0..count-1: 0 on the calling thread, the others on
  // idle pool threads. A worker the pool has not started by the time the
  // caller is through with its own is run by the caller, so the call never
  // waits for a pool busy with other work. On a pool thread or under
  // ScopedSerialWork only worker(0) runs. Returns how many workers ran.
  // When a worker throws, the workers not yet started are not run, the call
  // waits for those already running, then throws the first exception.
  int Run(int count, const std::function<void(int k)>& worker);

  // Runs task on a pool thread (a batch entry, say); work it shares runs
  // inline. An exception the task lets out ends only that task.
  void Post(std::function<void()> task);

  // Whether the calling thread is one of a pool's.
  static bool OnPoolThread();

 private:
  struct Impl;
  Impl* impl_;
  int size_;
};

}  // namespace lentiva
