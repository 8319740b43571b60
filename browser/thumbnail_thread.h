// The thumbnail thread of one list fill. It owns a copy of the names, the
// folder and the options, makes the squares in list order and hands each to
// the caller's delivery function with its index (one square per record, so
// a file that fails keeps its place). The control word is atomic; a pause is
// acknowledged at the two checks of every file and waits on a condition
// variable until resumed; a stop is acknowledged the same way and joined.
#pragma once

#include <QImage>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lentiva {

struct ThumbnailJob {
  std::string folder;  // ending with "/"
  std::vector<std::string> names;
  int thumbnailSize = 160;
  bool onlyWithExif = false;
};

class ThumbnailThread {
 public:
  // Runs on the thread; must not touch widgets (queue to the UI thread).
  using Delivery = std::function<void(int index, QImage square)>;

  ThumbnailThread() = default;
  ~ThumbnailThread() { Stop(); }
  ThumbnailThread(const ThumbnailThread&) = delete;
  ThumbnailThread& operator=(const ThumbnailThread&) = delete;

  // Stops a running fill first.
  void Start(ThumbnailJob job, Delivery deliver);
  // Asks for a pause and waits (at most `timeoutMs`) until the thread has
  // acknowledged it or ended. True when it is paused.
  bool Pause(int timeoutMs = 10000);
  // Ends a pause, and withdraws a pause request not yet acknowledged.
  void Resume();
  // Asks the thread to stop at its next check and joins it.
  void Stop();
  bool Running() const { return thread_.joinable() && !finished_.load(); }
  // 0 run, 1 stop requested, 2 pause requested.
  int controlWord() const { return control_.load(); }

 private:
  // False when the thread must end.
  bool Check();
  void Run(ThumbnailJob job, Delivery deliver);

  std::atomic<int> control_{0};
  std::atomic<bool> finished_{true};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool paused_ = false;
  std::jthread thread_;
};

}  // namespace lentiva
