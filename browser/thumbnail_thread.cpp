/*
 * Works through one job on a worker thread, decoding, rendering and delivering each square in
 * turn, while the owner starts, pauses, resumes or stops it. Requests travel through control_,
 * paused_ reports back under mutex_, and changed_ wakes whichever side is waiting.
 */
#include "browser/thumbnail_thread.h"

#include <chrono>

#include "browser/thumbnail_maker.h"

namespace lentiva {

void ThumbnailThread::Start(ThumbnailJob job, Delivery deliver) {
  Stop();
  control_ = 0;
  paused_ = false;
  finished_ = false;
  thread_ = std::jthread([this, job = std::move(job), deliver = std::move(deliver)]() mutable {
    Run(std::move(job), std::move(deliver));
  });
}

bool ThumbnailThread::Check() {
  int word = control_.load();
  if (word == 0) return true;
  std::unique_lock lock(mutex_);
  // Read again under the lock, since Resume may have withdrawn the request meanwhile.
  word = control_.load();
  if (word == 1) {
    control_ = 0;
    return false;
  }
  if (word == 2) {
    control_ = 0;
    paused_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !paused_ || control_.load() == 1; });
    if (control_.load() == 1) {
      control_ = 0;
      paused_ = false;
      return false;
    }
  }
  return true;
}

void ThumbnailThread::Run(ThumbnailJob job, Delivery deliver) {
  for (size_t i = 0; i < job.names.size(); ++i) {
    const std::string& name = job.names[i];
    ThumbnailPicture picture;
    if (!name.empty()) picture = DecodeThumbnailPicture(job.folder + name, job.thumbnailSize, job.onlyWithExif);
    if (!Check()) break;
    QImage square = RenderThumbnailSquare(picture, job.thumbnailSize, name.empty());
    // Frees the decoded picture before a pause can hold the thread at the next check.
    picture.picture.reset();
    if (!Check()) break;
    if (deliver) deliver(int(i), std::move(square));
  }
  std::lock_guard lock(mutex_);
  finished_ = true;
  changed_.notify_all();
}

bool ThumbnailThread::Pause(int timeoutMs) {
  std::unique_lock lock(mutex_);
  if (finished_.load() || !thread_.joinable()) return false;
  control_ = 2;
  // After a timeout the request stays set, so the thread may still pause later unless Resume
  // withdraws it.
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return paused_ || finished_.load(); });
  return paused_;
}

void ThumbnailThread::Resume() {
  std::lock_guard lock(mutex_);
  int expected = 2;
  // Only a pending pause is cleared; a stop request stays.
  control_.compare_exchange_strong(expected, 0);
  paused_ = false;
  changed_.notify_all();
}

void ThumbnailThread::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    if (!finished_.load()) control_ = 1;
    changed_.notify_all();
  }
  // Joined outside the lock, because the worker needs mutex_ to finish.
  thread_.join();
  control_ = 0;
  paused_ = false;
}

}  // namespace lentiva
