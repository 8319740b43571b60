#include "core/rows_ahead.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "core/parallel_rows.h"

namespace lentiva {

namespace {

// Bands of about this many bytes, this many in the ring: the helper keeps up
// to three bands ahead of the one being read, all of them small enough to
// stay in the cache between being made and being read.
constexpr size_t kBandBytes = size_t(256) << 10;
constexpr int kSlots = 4;

}  // namespace

RowsAhead::RowsAhead(int count, size_t rowBytes, Maker make)
    : count_(std::max(count, 0)), rowBytes_(rowBytes), make_(std::move(make)) {
  if (count_ == 0 || rowBytes_ == 0) return;
  // Small outputs still get a few bands, so that the helper runs ahead of the reader.
  const size_t perSlot = size_t(count_ + kSlots - 1) / kSlots;
  bandRows_ = int(std::clamp<size_t>(kBandBytes / rowBytes_, 1, perSlot));
  bands_ = (count_ + bandRows_ - 1) / bandRows_;
  if (bands_ > 1 && !ScopedSerialWork::Active() && std::thread::hardware_concurrency() > 1) {
    buffer_.reset(new (std::nothrow) uint8_t[size_t(kSlots) * size_t(bandRows_) * rowBytes_]);
    ahead_ = bool(buffer_);
  }
  if (!ahead_) buffer_ = std::make_unique<uint8_t[]>(rowBytes_);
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
      released_.store(band, std::memory_order_release);  // the band read so far may be filled again
      released_.notify_one();
    } else {
      Stop();
      Start(band);
    }
    held_ = band;
  }
  if (!ahead_) {
    make_(index, buffer_.get());
    return buffer_.get();
  }
  int made;
  while ((made = made_.load(std::memory_order_acquire)) <= band) made_.wait(made, std::memory_order_acquire);
  return Slot(band) + size_t(index - band * bandRows_) * rowBytes_;
}

void RowsAhead::Start(int band) {
  made_.store(band, std::memory_order_relaxed);
  released_.store(band, std::memory_order_relaxed);
  stop_.store(false, std::memory_order_relaxed);
  try {
    helper_ = std::thread([this, band] { Produce(band); });
    running_ = true;
  } catch (const std::system_error&) {
    ahead_ = false;  // each row made when asked for, in the ring's first row
  }
}

void RowsAhead::Stop() {
  if (!running_) return;
  stop_.store(true, std::memory_order_release);
  released_.store(bands_, std::memory_order_release);  // wakes a helper waiting for room
  released_.notify_all();
  helper_.join();
  running_ = false;
}

void RowsAhead::Produce(int band) {
  ScopedSerialWork serial;
  for (int b = band; b < bands_; ++b) {
    int released;
    while (b >= (released = released_.load(std::memory_order_acquire)) + kSlots) {
      if (stop_.load(std::memory_order_acquire)) return;
      released_.wait(released, std::memory_order_acquire);
    }
    if (stop_.load(std::memory_order_acquire)) return;
    uint8_t* slot = Slot(b);
    const int first = b * bandRows_, last = std::min(count_, first + bandRows_);
    for (int i = first; i < last; ++i) make_(i, slot + size_t(i - first) * rowBytes_);
    made_.store(b + 1, std::memory_order_release);
    made_.notify_one();
  }
}

}  // namespace lentiva
