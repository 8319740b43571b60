// What the benchmarks that drive the real window share: a user-interface port
// that answers every question with OK and shows nothing, and a main that runs
// the benchmarks inside an offscreen application.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <functional>
#include <string>

#include "shell/frame/ui_port.h"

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

// Runs the registered benchmarks; `beforeQuit` frees what needs the
// application (the window) while it still exists.
inline int RunWindowBenchmarks(int argc, char** argv, const std::function<void()>& beforeQuit = {}) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (beforeQuit) beforeQuit();
  return 0;
}

}  // namespace lentiva::bench
