// Closes whatever modal dialog is still open after a minute, so a check that
// fails before a scripted dialog ends cannot leave the test waiting in it.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace lentiva::test {

class ModalGuard {
 public:
  explicit ModalGuard(int ms = 60000) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [] {
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    timer_.start(ms);
  }

 private:
  QTimer timer_;
};

}  // namespace lentiva::test
