// Where the view builders put the texts of the window they build for: its
// title and the three parts of its status bar. The shell writes them into its
// window; tests record them.
#pragma once

#include <string>

namespace lentiva {

class ViewTextSink {
 public:
  virtual ~ViewTextSink() = default;
  virtual void SetTitle(const std::string& title) = 0;
  // Part 0, 1 or 2 of the status bar.
  virtual void SetStatus(int part, const std::string& text) = 0;
};

// Drops every text.
ViewTextSink& NoViewTexts();

}  // namespace lentiva
