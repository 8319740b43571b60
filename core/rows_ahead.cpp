#include "core/rows_ahead.h"

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>
#include <utility>

#include "core/parallel_rows.h"
#include "core/worker_pool.h"

namespace lentiva {

namespace {

// Bands of about this many bytes, this many in the ring: the helpers keep up
// to kSlots - 1 bands ahead of the one being read, all of them small enough
// to stay in the cache between being made and being read.
constexpr size_t kBandBytes = size_t(256) << 10;

}  // namespace

RowsAhead::RowsAhead(int count, size_t rowBytes, Maker make)
    : count_(std::max(count, 0)), rowBytes_(rowBytes), make_(std::move(make)) {
  if (count_ == 0 || rowBytes_ == 0) return;
  // Small outputs still get a few bands, so that the helpers run ahead of the reader.
  const size_t perSlot = size_t(count_ + kSlots - 1) / kSlots;
  bandRows_ = int(std::clamp<size_t>(kBandBytes / rowBytes_, 1, perSlot));
  bands_ = (count_ + bandRows_ - 1) / bandRows_;
  const int cores = WorkerPool::Shared().Size();
  if (bands_ > 1 && !ScopedSerialWork::Active() && cores > 1) {
    buffer_.reset(new (std::nothrow) uint8_t[size_t(kSlots) * size_t(bandRows_) * rowBytes_]);
    ahead_ = bool(buffer_);
    // A second helper where the making is as slow as the reading (a pixel
    // formula and a colour conversion beside the encoder).
    helperCount_ = cores >= 4 && bands_ > 2 ? kMaxHelpers : 1;
  }
  // Short of memory even for the one row, Row says so when asked.
  if (!ahead_) buffer_.reset(new (std::nothrow) uint8_t[rowBytes_]);
}

RowsAhead::~RowsAhead() { Stop(); }

uint8_t* RowsAhead::Slot(int band) const {
  return buffer_.get() + size_t(band % kSlots) * size_t(bandRows_) * rowBytes_;
}

const uint8_t* RowsAhead::Row(int index) {
  if (index < 0 || index >= count_) return nullptr;
  const int band = index / bandRows_;
  if (ahead_ && band != held_) {
    if (running_ && band == held_ + 1) {
      // The band read so far may be filled again. Helpers waiting for room
      // are woken once half the ring is free, not at every band: a thread
      // woken up costs more than the few bands it would make.
      released_.store(band, std::memory_order_release);
      if (band % (kSlots / 2) == 0) released_.notify_all();
    } else {
      Stop();
      Start(band);
    }
    held_ = band;
  }
  if (!ahead_) {
    if (!buffer_ && rowBytes_ > 0) throw std::bad_alloc();
    make_(index, buffer_.get());
    return buffer_.get();
  }
  std::atomic<int>& ready = ready_[band % kSlots];
  int in = ready.load(std::memory_order_acquire);
  if (in != band) {
    // Not made yet: where no helper has taken it (a busy machine keeps them
    // waiting), the reader makes it itself rather than wait for one.
    int unclaimed = band;
    if (next_.compare_exchange_strong(unclaimed, band + 1, std::memory_order_acq_rel)) {
      MakeBand(band);
    } else {
      released_.notify_all();  // all the room there is, before waiting
      while ((in = ready.load(std::memory_order_acquire)) != band) ready.wait(in, std::memory_order_acquire);
    }
  }
  if (std::exception_ptr& error = errors_[band % kSlots]) {
    const std::exception_ptr thrown = std::exchange(error, nullptr);
    Stop();
    held_ = -1;  // the next row asked for starts the helpers again
    std::rethrow_exception(thrown);
  }
  return Slot(band) + size_t(index - band * bandRows_) * rowBytes_;
}

void RowsAhead::Start(int band) {
  for (std::atomic<int>& r : ready_) r.store(-1, std::memory_order_relaxed);
  released_.store(band, std::memory_order_relaxed);
  next_.store(band, std::memory_order_relaxed);
  stop_.store(false, std::memory_order_relaxed);
  for (int k = 0; k < helperCount_; ++k) {
    try {
      helpers_[k] = std::thread([this] { Produce(); });
    } catch (const std::system_error&) {
      break;  // the reader makes what the helpers running do not take
    }
  }
  running_ = true;
}

void RowsAhead::Stop() {
  if (!running_) return;
  stop_.store(true, std::memory_order_release);
  released_.store(bands_, std::memory_order_release);  // wakes a helper waiting for room
  released_.notify_all();
  for (std::thread& t : helpers_)
    if (t.joinable()) t.join();
  running_ = false;
}

void RowsAhead::MakeBand(int b) {
  uint8_t* slot = Slot(b);
  const int first = b * bandRows_, last = std::min(count_, first + bandRows_);
  // Nothing the maker throws may leave a helper's thread: it is kept with the
  // band, and the reader gets it when it comes to the band.
  std::exception_ptr error;
  try {
    for (int i = first; i < last; ++i) make_(i, slot + size_t(i - first) * rowBytes_);
  } catch (...) {
    error = std::current_exception();
  }
  errors_[b % kSlots] = std::move(error);
  ready_[b % kSlots].store(b, std::memory_order_release);
  ready_[b % kSlots].notify_all();
}

void RowsAhead::Produce() {
  ScopedSerialWork serial;
  for (;;) {
    int b = next_.load(std::memory_order_acquire);
    if (b >= bands_ || stop_.load(std::memory_order_acquire)) return;
    const int released = released_.load(std::memory_order_acquire);
    if (b >= released + kSlots) {
      released_.wait(released, std::memory_order_acquire);  // the ring is full
      continue;
    }
    // Bands are taken in order, by the helpers or the reader.
    if (next_.compare_exchange_weak(b, b + 1, std::memory_order_acq_rel)) MakeBand(b);
  }
}

}  // namespace lentiva
