// What both start-up children share: at the first paint of their main window
// they write the time since the parent started them (its CLOCK_MONOTONIC
// nanoseconds are their first argument) and their resident memory into the
// file of their second argument, then quit.
#pragma once

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

namespace lentiva::bench {

inline long ResidentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

class FirstPaint : public QObject {
 public:
  FirstPaint(long long startedNs, std::string report) : startedNs_(startedNs), report_(std::move(report)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        qobject_cast<QMainWindow*>(static_cast<QWidget*>(watched)->window())) {
      seen_ = true;
      // Once this paint and the flush after it are done.
      QTimer::singleShot(0, [this] { Report(); });
    }
    return false;
  }

 private:
  void Report() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = now.tv_sec * 1000000000LL + now.tv_nsec;
    if (std::FILE* f = std::fopen(report_.c_str(), "w")) {
      std::fprintf(f, "%.3f %ld\n", double(ns - startedNs_) / 1e6, ResidentKb());
      std::fclose(f);
    }
    QCoreApplication::exit(0);
  }
  long long startedNs_;
  std::string report_;
  bool seen_ = false;
};

// Installs the watcher from the child's arguments (both required).
inline FirstPaint* WatchFirstPaint(int argc, char** argv) {
  if (argc < 3) return nullptr;
  auto* watcher = new FirstPaint(std::atoll(argv[1]), argv[2]);
  qApp->installEventFilter(watcher);
  return watcher;
}

}  // namespace lentiva::bench
