// The rows of an output that a reader takes in order (an encoder), made a few
// bands ahead of it by one or two helper threads, so that making them (a
// copy, a pixel formula, a colour conversion) runs beside the reading and the
// reader finds each band still in the cache. A band no helper has taken when
// the reader comes to it, the reader makes itself. Under ScopedSerialWork or
// on a single core each row is made on the calling thread when asked for.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

namespace lentiva {

class RowsAhead {
 public:
  // make(index, out) writes row `index` (0 .. count - 1, in the reader's
  // order) into the rowBytes bytes at out. It may run on two helpers at once
  // (under ScopedSerialWork there) and must show nothing. What it throws
  // (std::bad_alloc when memory runs out) reaches the reader through Row.
  using Maker = std::function<void(int index, uint8_t* out)>;
  RowsAhead(int count, size_t rowBytes, Maker make);
  // Stops the helpers, wherever they are, and waits for them.
  ~RowsAhead();
  RowsAhead(const RowsAhead&) = delete;
  RowsAhead& operator=(const RowsAhead&) = delete;

  // Row `index`, valid until the next call. Rows are made ahead from the
  // last one asked for, so asking in order is fast; any other order (a second
  // pass from the first row) restarts the helpers there. Null out of range.
  // Throws what the maker threw making the row (or its band), std::bad_alloc
  // when there is no memory for the row; the next call starts afresh.
  const uint8_t* Row(int index);
  // Whether the rows are made ahead, on helper threads.
  bool Ahead() const { return ahead_; }

 private:
  static constexpr int kSlots = 8;
  static constexpr int kMaxHelpers = 2;

  void Start(int band);
  void Stop();
  // Takes the next band to make while there is room in the ring.
  void Produce();
  void MakeBand(int band);
  uint8_t* Slot(int band) const;

  const int count_;
  const size_t rowBytes_;
  const Maker make_;
  int bandRows_ = 1, bands_ = 0;
  bool ahead_ = false;
  int helperCount_ = 1;
  std::unique_ptr<uint8_t[]> buffer_;  // the ring of bands, or the one row made on demand
  std::thread helpers_[kMaxHelpers];
  bool running_ = false;
  int held_ = -1;                       // the band the reader reads (reader's side)
  std::atomic<int> ready_[kSlots];      // the band each slot holds, -1 while none
  std::atomic<int> released_{0};        // the helpers may fill bands below released_ + kSlots
  std::atomic<int> next_{0};            // the next band nobody has taken
  std::atomic<bool> stop_{false};
  std::exception_ptr errors_[kSlots];   // what making the band in each slot threw
};

}  // namespace lentiva
