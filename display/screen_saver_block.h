// Keeps the screen saver and the monitor's power saving away while a stereo
// viewer shows the pair: the desktop's screen-saver service is asked to hold
// off (org.freedesktop.ScreenSaver on the session bus) for as long as the
// block lives. Without a session bus or such a service nothing happens.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace lentiva {

class ScreenSaverBlock {
 public:
  explicit ScreenSaverBlock(const std::string& reason);
  ~ScreenSaverBlock();
  ScreenSaverBlock(const ScreenSaverBlock&) = delete;
  ScreenSaverBlock& operator=(const ScreenSaverBlock&) = delete;
  // The service granted the hold.
  bool held() const;

  // The state the asynchronous answer and the release share.
  struct Hold;

 private:
  std::shared_ptr<Hold> hold_;
};

}  // namespace lentiva
