#include "core/worker_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/parallel_rows.h"

namespace lentiva {
namespace {

thread_local bool onPoolThread = false;

}  // namespace

struct WorkerPool::Impl {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  std::vector<std::thread> threads;
  bool stopping = false;

  void Loop() {
    onPoolThread = true;
    ScopedSerialWork serial;
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return stopping || !tasks.empty(); });
        if (tasks.empty()) return;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      // A posted task has no caller to hand its exception to; the thread
      // must stay for the tasks after it (Run's tasks catch their own).
      try {
        task();
      } catch (...) {
      }
    }
  }
};

WorkerPool& WorkerPool::Shared() {
  static WorkerPool pool(int(std::max(1u, std::thread::hardware_concurrency())));
  return pool;
}

WorkerPool::WorkerPool(int threads) : impl_(new Impl), size_(std::max(1, threads)) {
  // The caller always takes part in Run, so size_ - 1 threads would give each
  // core one worker; a full set lets posted tasks use every core while the
  // caller waits.
  for (int k = 0; k < size_; ++k) {
    try {
      impl_->threads.emplace_back([this] { impl_->Loop(); });
    } catch (const std::system_error&) {
      break;  // fewer threads: callers and waiting tasks take up the rest
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  for (std::thread& t : impl_->threads) t.join();
  delete impl_;
}

bool WorkerPool::OnPoolThread() { return onPoolThread; }

int WorkerPool::Run(int count, const std::function<void(int)>& worker) {
  if (count <= 0) return 0;
  if (onPoolThread || ScopedSerialWork::Active() || impl_->threads.empty()) count = 1;
  if (count == 1) {
    ScopedSerialWork serial;
    worker(0);
    return 1;
  }
  // Each worker is claimed once, by a pool thread or by the caller; the caller
  // returns when every claimed worker is through, since each one uses the
  // caller's `worker`. The first exception of any worker goes to the caller;
  // after it, no worker that has not started yet is run.
  struct Claims {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<bool> claimed;
    int running = 0;
    std::exception_ptr error;
    // Whether k is now the caller's to run (false once an exception was seen).
    bool Claim(int k) {
      std::lock_guard<std::mutex> lock(mutex);
      if (claimed[size_t(k)] || error) return false;
      claimed[size_t(k)] = true;
      return true;
    }
    void Failed(std::exception_ptr e) {
      std::lock_guard<std::mutex> lock(mutex);
      if (!error) error = std::move(e);
    }
  };
  auto claims = std::make_shared<Claims>();
  claims->claimed.assign(size_t(count), false);
  const std::function<void(int)>* body = &worker;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (int k = 1; k < count; ++k) {
      impl_->tasks.emplace_back([claims, body, k] {
        {
          std::lock_guard<std::mutex> lock(claims->mutex);
          if (claims->claimed[size_t(k)] || claims->error) return;
          claims->claimed[size_t(k)] = true;
          ++claims->running;
        }
        try {
          (*body)(k);
        } catch (...) {
          claims->Failed(std::current_exception());
        }
        std::lock_guard<std::mutex> lock(claims->mutex);
        if (--claims->running == 0) claims->done.notify_all();
      });
    }
  }
  impl_->wake.notify_all();
  {
    ScopedSerialWork serial;
    try {
      worker(0);
      for (int k = 1; k < count; ++k)
        if (claims->Claim(k)) worker(k);
    } catch (...) {
      claims->Failed(std::current_exception());
    }
  }
  std::unique_lock<std::mutex> lock(claims->mutex);
  claims->done.wait(lock, [&] { return claims->running == 0; });
  if (claims->error) std::rethrow_exception(claims->error);
  return count;
}

void WorkerPool::Post(std::function<void()> task) {
  if (impl_->threads.empty()) {
    task();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->tasks.push_back(std::move(task));
  }
  impl_->wake.notify_one();
}

}  // namespace lentiva
