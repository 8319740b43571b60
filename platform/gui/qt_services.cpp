#include "platform/gui/qt_services.h"

#include <algorithm>

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QEventLoop>
#include <QMouseEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "platform/message_box.h"
#include "platform/progress_sink.h"

namespace lentiva::platform {
namespace {

// True when `ancestor` is `widget` or one of its parents, across windows.
bool DescendsFrom(const QWidget* widget, const QWidget* ancestor) {
  for (; widget; widget = widget->parentWidget())
    if (widget == ancestor) return true;
  return false;
}

// The box's parent: the owner, unless the modal window up now blocks it (a
// progress box the owner waits under). A box under that window could be
// neither seen nor answered: it opens above it instead. A window-modal box
// blocks the windows it stands on; an application-modal one every window but
// its own children.
QWidget* BoxParent(WindowRef owner) {
  QWidget* parent = ToWidget(owner);
  QWidget* modal = QApplication::activeModalWidget();
  if (!parent || !modal || DescendsFrom(parent, modal)) return parent;
  const bool blocked =
      modal->windowModality() == Qt::ApplicationModal || DescendsFrom(modal, parent->window());
  return blocked ? modal : parent;
}

int ShowOnUiThread(WindowRef owner, const std::string& text, const std::string& caption, unsigned flags) {
  QMessageBox box(BoxParent(owner));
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

constexpr const char* kStatusBarProgressName = "statusBarProgress";

// The bar drawn over the status bar's part: dark grey from the left edge,
// 3 pixels below its top to 2 above its bottom. Painted at once, since the
// operation that reports keeps the event loop waiting until it ends.
void DrawStatusBarProgress(QWidget* part, int barWidth) {
  auto* bar = part->findChild<QWidget*>(kStatusBarProgressName, Qt::FindDirectChildrenOnly);
  if (!bar) {
    bar = new QWidget(part);
    bar->setObjectName(kStatusBarProgressName);
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, QColor(64, 64, 64));
    bar->setPalette(palette);
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A mark of work under way: it goes under the part's next text, or once
    // the event loop has run for a while without a new report.
    auto* idle = new QTimer(bar);
    idle->setObjectName("idle");
    idle->setSingleShot(true);
    idle->setInterval(1500);
    QObject::connect(idle, &QTimer::timeout, bar, &QWidget::hide);
  }
  if (auto* idle = bar->findChild<QTimer*>("idle")) idle->start();
  const int width = std::clamp(barWidth, 0, part->width());
  const int height = part->height() - 5;
  if (width <= 0 || height <= 0) {
    bar->hide();
    return;
  }
  bar->setGeometry(0, 3, width, height);
  bar->show();
  bar->raise();
  if (part->isVisible()) bar->repaint();
}

// Progress drawn by widgets that exist: captions and the status bar's bar
// here, the bars of other progress areas by the widgets that own them (they
// install their own sink).
class CaptionProgressSink : public ProgressSink {
 public:
  void StatusBarProgress(WindowRef statusWindow, int barWidth) override {
    QPointer<QWidget> part = ToWidget(statusWindow);
    if (!part || !qApp) return;
    if (QThread::currentThread() == qApp->thread()) {
      DrawStatusBarProgress(part, barWidth);
      return;
    }
    QMetaObject::invokeMethod(qApp, [part, barWidth] {
      if (part) DrawStatusBarProgress(part, barWidth);
    });
  }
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

// Swallows the user's input while it is installed and notes a press for the
// target window.
class PressCatcher : public QObject {
 public:
  explicit PressCatcher(QWidget* target) : target_(target->window()) {}
  bool pressed() const { return pressed_; }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        pressed_ = pressed_ || ForTarget(receiver);
        return true;
      case QEvent::MouseButtonPress: {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton) pressed_ = pressed_ || ForTarget(receiver);
        return true;
      }
      case QEvent::ShortcutOverride:
        event->accept();  // taken as the widget's key: no shortcut runs
        return true;
      case QEvent::Close:
        if (!event->spontaneous()) return false;
        event->ignore();  // the window stays
        return true;
      case QEvent::KeyRelease:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
        return true;
      default:
        return false;
    }
  }

 private:
  bool ForTarget(QObject* receiver) const {
    if (!target_) return false;
    if (auto* widget = qobject_cast<QWidget*>(receiver)) return widget->window() == target_;
    if (auto* window = qobject_cast<QWindow*>(receiver)) return window == target_->windowHandle();
    return false;
  }

  QPointer<QWidget> target_;
  bool pressed_ = false;
};

}  // namespace

bool TakeWaitingPress(WindowRef window) {
  QWidget* target = ToWidget(window);
  if (!target || !qApp || QThread::currentThread() != qApp->thread()) return false;
  PressCatcher catcher(target);
  qApp->installEventFilter(&catcher);
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
  qApp->removeEventFilter(&catcher);
  return catcher.pressed();
}

void EraseStatusBarProgress(QWidget* statusPart) {
  if (!statusPart) return;
  if (auto* bar = statusPart->findChild<QWidget*>(kStatusBarProgressName, Qt::FindDirectChildrenOnly)) bar->hide();
}

void InstallQtServices() {
  SetMessageBoxHandler(QtMessageBox);
  static CaptionProgressSink sink;
  SetProgressSink(&sink);
}

}  // namespace lentiva::platform
