// FIFOs where files are expected: opening one for reading waits until a writer
// comes, so a reader that does not look first hangs on it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

namespace lentiva::test {

// Makes a FIFO at `path` (nothing may be there) and returns the path.
inline std::string MakeFifo(const std::string& path) {
  ::unlink(path.c_str());
  return ::mkfifo(path.c_str(), 0600) == 0 ? path : std::string();
}

// Runs `call` and tells whether it came back without waiting on the FIFO at
// `fifo`. A call that waits is let go after a while by a writer that opens
// and closes the FIFO, so that the test fails instead of hanging.
inline bool ReturnsWithoutWaiting(const std::string& fifo, const std::function<void()>& call) {
  std::future<void> done = std::async(std::launch::async, call);
  if (done.wait_for(std::chrono::seconds(30)) == std::future_status::ready) return true;
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  return false;
}

// The same for a FIFO whose name is known only once the call is under way
// (in a folder the call makes): `fifo` gives it, or an empty name while none
// is known yet.
inline bool ReturnsWithoutWaiting(const std::function<std::string()>& fifo, const std::function<void()>& call) {
  std::future<void> done = std::async(std::launch::async, call);
  if (done.wait_for(std::chrono::seconds(30)) == std::future_status::ready) return true;
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    const std::string path = fifo();
    const int writer = path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  return false;
}

}  // namespace lentiva::test
