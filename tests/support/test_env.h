// Test helpers shared by every test executable.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/progress_sink.h"

class QGuiApplication;

namespace lentiva::test {

// The application object main() creates: an offscreen QGuiApplication unless
// a test executable installs another factory from a static initialiser (the
// widget tests need a QApplication). Returns true, for use as an initialiser.
using ApplicationFactory = QGuiApplication* (*)(int& argc, char** argv);
bool SetApplicationFactory(ApplicationFactory factory);
ApplicationFactory GetApplicationFactory();

// The private folder this test run works in (HOME, XDG_CONFIG_HOME and TMPDIR
// point into it), ending with "/".
const std::string& TestRoot();
// A fresh empty folder inside TestRoot(), ending with "/".
std::string FreshFolder(const std::string& name);
// A file of the shared sample corpus, e.g. Corpus("bmp/pal8.bmp").
std::string Corpus(const std::string& relative);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Records every message box and answers from a script (then the default button).
class ScriptedMessageBoxes {
 public:
  struct Shown {
    std::string text, caption;
    unsigned flags;
    platform::WindowRef owner;
  };
  ScriptedMessageBoxes();
  ~ScriptedMessageBoxes();
  void Answer(int answer) { answers_.push_back(answer); }
  const std::vector<Shown>& shown() const { return shown_; }
  // Runs while a box is on screen, before it is answered (another program at work meanwhile).
  std::function<void(const Shown&)> whileShown;

 private:
  std::vector<Shown> shown_;
  std::deque<int> answers_;
  platform::MessageBoxHandler previous_;
};

// Records every progress report.
class RecordingProgress : public platform::ProgressSink {
 public:
  struct Report {
    char target;  // 'S' status bar, 'D' dialog, 'T' title
    std::string caption;
    int value;  // bar width (status bar) or percent
  };
  RecordingProgress();
  ~RecordingProgress() override;
  void StatusBarProgress(platform::WindowRef, int barWidth) override { reports.push_back({'S', "", barWidth}); }
  void DialogProgress(platform::WindowRef, const std::string& caption, int percent) override {
    reports.push_back({'D', caption, percent});
  }
  void TitleProgress(platform::WindowRef, const std::string& caption) override {
    reports.push_back({'T', caption, 0});
  }
  std::vector<Report> reports;

 private:
  platform::ProgressSink* previous_;
};

}  // namespace lentiva::test
