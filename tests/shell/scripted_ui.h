// A user-interface port for the frame's tests: records what the handlers show
// and answers from a script.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "shell/base/ui_port.h"

namespace lentiva::test {

class ScriptedUi : public UiPort {
 public:
  int MessageBox(const std::string& text, const std::string& caption, unsigned) override {
    shown.push_back(text);
    captions.push_back(caption);
    // What another program does while the box is on screen.
    if (whileShown) whileShown(text, caption);
    return Next(1);
  }
  std::string OpenFileName(const std::string&, const std::string&, const std::string&) override { return NextName(); }
  OpenDialogResult RunOpenDialog(const OpenDialogRequest& request) override {
    openDialogs.push_back(request);
    if (!pairs.empty()) {
      OpenDialogResult r = pairs.front();
      pairs.pop_front();
      return r;
    }
    return {NextName(), false, {}, {}};
  }
  std::string SaveFileName(const std::string& title, const std::string&, const std::string&) override {
    saveTitles.push_back(title);
    return NextName();
  }
  int RunDialog(const std::string& name) override {
    dialogs.push_back(name);
    return Next(1);
  }
  void SetTitle(const std::string& t) override { title = t; }
  void SetStatusText(int part, const std::string& text) override { status[part] = text; }
  std::string StatusText(int part) const override { return status[part]; }

  std::deque<int> answers;
  std::function<void(const std::string& text, const std::string& caption)> whileShown;
  std::deque<std::string> names;
  std::deque<OpenDialogResult> pairs;  // answered before `names`
  std::vector<OpenDialogRequest> openDialogs;
  std::vector<std::string> shown, dialogs;
  std::vector<std::string> captions;  // of the boxes in `shown`
  std::vector<std::string> saveTitles;  // of the save dialogs, in order
  std::string title, status[3];

 private:
  int Next(int fallback) {
    if (answers.empty()) return fallback;
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  std::string NextName() {
    if (names.empty()) return {};
    std::string n = names.front();
    names.pop_front();
    return n;
  }
};

}  // namespace lentiva::test
