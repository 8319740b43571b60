// A user-interface port for the benchmarks: it answers every question with OK
// and shows nothing.
#pragma once

#include <string>

#include "shell/base/ui_port.h"

namespace lentiva::bench {

class QuietUi : public UiPort {
 public:
  int MessageBox(const std::string&, const std::string&, unsigned) override { return 1; }
  std::string OpenFileName(const std::string&, const std::string&, const std::string&) override { return {}; }
  std::string SaveFileName(const std::string&, const std::string&, const std::string&) override { return {}; }
  int RunDialog(const std::string&) override { return 1; }
  void SetTitle(const std::string&) override {}
  void SetStatusText(int, const std::string&) override {}
};

}  // namespace lentiva::bench
