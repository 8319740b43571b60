// Records what the view builders write into the title and the status bar:
// handed to them as their text sink, or installed as the platform's sink the
// shell's windows write through.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/title_status.h"
#include "stereo/view_texts.h"

namespace lentiva::test {

class RecordingTitleStatus : public platform::TitleStatusSink, public ViewTextSink {
 public:
  RecordingTitleStatus() : previous_(platform::SetTitleStatusSink(this)) {}
  ~RecordingTitleStatus() override { platform::SetTitleStatusSink(previous_); }
  void SetWindowTitle(platform::WindowRef, const std::string& text) override {
    title = text;
    ++titleCount;
  }
  void SetStatusText(platform::WindowRef, int part, const std::string& text) override {
    if (part >= 0 && part < 3) status[size_t(part)] = text;
  }
  void SetTitle(const std::string& text) override { SetWindowTitle(nullptr, text); }
  void SetStatus(int part, const std::string& text) override { SetStatusText(nullptr, part, text); }
  std::string title;
  int titleCount = 0;
  std::array<std::string, 3> status{"unset", "unset", "unset"};

 private:
  platform::TitleStatusSink* previous_;
};

}  // namespace lentiva::test
