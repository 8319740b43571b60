#include "platform/gui/qt_services.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include "platform/message_box.h"
#include "platform/progress_sink.h"

namespace lentiva::platform {
namespace {

int ShowOnUiThread(WindowRef owner, const std::string& text, const std::string& caption, unsigned flags) {
  QMessageBox box(ToWidget(owner));
  box.setText(QString::fromStdString(text));
  box.setWindowTitle(QString::fromStdString(caption));
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
  }
  struct Button {
    QMessageBox::StandardButton button;
    int answer;
  };
  std::vector<Button> buttons;
  switch (flags & MB_BUTTONMASK) {
    case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
      buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: buttons = {{QMessageBox::Ok, IDOK}}; break;
  }
  QMessageBox::StandardButtons set;
  for (const Button& b : buttons) set |= b.button;
  box.setStandardButtons(set);
  size_t def = (flags & MB_DEFMASK) >> 8;
  if (def < buttons.size()) box.setDefaultButton(buttons[def].button);
  int clicked = box.exec();
  for (const Button& b : buttons)
    if (b.button == clicked) return b.answer;
  // Closing the box answers like Cancel where there is one, else like its only button.
  return (flags & MB_BUTTONMASK) == MB_OK ? IDOK : ((flags & MB_BUTTONMASK) == MB_YESNO ? IDNO : IDCANCEL);
}

int QtMessageBox(WindowRef owner, const std::string& text, const std::string& caption, unsigned flags) {
  if (QThread::currentThread() == qApp->thread()) return ShowOnUiThread(owner, text, caption, flags);
  int answer = IDCANCEL;
  QMetaObject::invokeMethod(
      qApp, [&] { answer = ShowOnUiThread(owner, text, caption, flags); }, Qt::BlockingQueuedConnection);
  return answer;
}

// Progress drawn by widgets that exist: captions here, bars by the widgets
// that own a progress area (they install their own sink).
class CaptionProgressSink : public ProgressSink {
 public:
  void StatusBarProgress(WindowRef, int) override {}
  void DialogProgress(WindowRef window, const std::string& caption, int) override { SetCaption(window, caption); }
  void TitleProgress(WindowRef window, const std::string& caption) override { SetCaption(window, caption); }

 private:
  static void SetCaption(WindowRef window, const std::string& caption) {
    QPointer<QWidget> widget = ToWidget(window);
    if (!widget) return;
    QString text = QString::fromStdString(caption);
    QMetaObject::invokeMethod(qApp, [widget, text] {
      if (widget) widget->setWindowTitle(text);
    });
  }
};

}  // namespace

void InstallQtServices() {
  SetMessageBoxHandler(QtMessageBox);
  static CaptionProgressSink sink;
  SetProgressSink(&sink);
}

}  // namespace lentiva::platform
