/*
 * Shows a running batch job: its log, the progress of the current image and the buttons that stop
 * or leave it. Log text, the end of the job and the raising of the window are posted to the
 * dialog's own thread and run there in the order sent. Progress takes another path: a sink keeps
 * just the newest report under a lock, and a timer draws it. The button state lives in control_,
 * which Sync copies to the widgets at the start and when the job finishes.
 */
#include "batch/dialogs/batch_progress_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <mutex>

#include "batch/batch_runner.h"
#include "batch/batch_state.h"
#include "platform/gui/qt_services.h"
#include "shell/state/shell_state.h"

namespace lentiva {

// Control 1378: white, with the done part in grey.
class BatchProgressBar : public QWidget {
 public:
  explicit BatchProgressBar(QWidget* parent) : QWidget(parent) { setFixedHeight(14); }
  void SetPercent(int percent) {
    percent_ = percent;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(0, 0, platform::DialogBarFill(percent_, width()), height()), QColor(128, 128, 128));
  }

 private:
  int percent_ = 0;
};

// Keeps the latest dialog progress, from whichever thread reports it; the
// dialog's timer draws it on the user-interface thread, so that any number of
// reports cost the window at most one redraw per tick. The rest goes on to
// the sink that was installed before.
class BatchProgressSink : public platform::ProgressSink {
 public:
  explicit BatchProgressSink(platform::ProgressSink* next) : next_(next) {}
  void StatusBarProgress(platform::WindowRef w, int width) override {
    if (next_) next_->StatusBarProgress(w, width);
  }
  void TitleProgress(platform::WindowRef w, const std::string& caption) override {
    if (next_) next_->TitleProgress(w, caption);
  }
  void DialogProgress(platform::WindowRef, const std::string& caption, int percent) override {
    // A report that was not drawn yet is overwritten; caption and percentage change under one
    // lock, so Take cannot pair the caption of one report with the percentage of another.
    std::lock_guard lock(m_);
    caption_ = caption;
    percent_ = percent;
    pending_ = true;
  }
  // The report not drawn yet, if any.
  bool Take(QString& caption, int& percent) {
    std::lock_guard lock(m_);
    // Without a new report the caller's variables stay as they were.
    if (!pending_) return false;
    pending_ = false;
    caption = QString::fromStdString(caption_);
    percent = percent_;
    return true;
  }

 private:
  // Not owned, and may be null; it has to outlive this sink.
  platform::ProgressSink* next_;
  std::mutex m_;
  std::string caption_;
  int percent_ = 0;
  bool pending_ = false;
};

BatchProgressDialog::BatchProgressDialog(QWidget* parent, BatchRunner& runner, int multiLotHalf)
    : QDialog(parent), control_(runner, multiLotHalf, platform::ToWindowRef(this)) {
  setObjectName("PROCES");
  setWindowTitle("Conversions Multiples");
  auto* layout = new QVBoxLayout(this);
  bar_ = new BatchProgressBar(this);
  log_ = new QPlainTextEdit(this);
  log_->setReadOnly(true);
  log_->setObjectName("log3066");
  log_->setMinimumSize(480, 300);
  layout->addWidget(bar_);
  layout->addWidget(log_);
  auto* buttons = new QHBoxLayout;
  leave_ = new QPushButton("Sortir", this);
  stop_ = new QPushButton("Stop", this);
  back_ = new QPushButton("Retour", this);
  leave_->setObjectName("button1");
  stop_->setObjectName("button2");
  back_->setObjectName("button3341");
  // No button is an automatic default, so Enter in the dialog does not press one by accident.
  for (QPushButton* b : {leave_, stop_, back_}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
  connect(leave_, &QPushButton::clicked, this, [this] { Press(kProgressLeave); });
  connect(stop_, &QPushButton::clicked, this, [this] { Press(kProgressStop); });
  connect(back_, &QPushButton::clicked, this, [this] { Press(kProgressBack); });
  SetBatchProgressWindow(platform::ToWindowRef(this));
  // The sink in place is read before it is replaced, so that the new one can pass status bar and
  // title progress on to it.
  sink_ = std::make_unique<BatchProgressSink>(platform::GetProgressSink());
  previousSink_ = platform::SetProgressSink(sink_.get());
  auto* timer = new QTimer(this);
  // At 50 ms a tick, a thousand reports within one second cost about 20 redraws.
  timer->setInterval(kProgressDrawMs);
  connect(timer, &QTimer::timeout, this, [this] { DrawProgress(); });
  timer->start();
  Sync();
}

BatchProgressDialog::~BatchProgressDialog() {
  // This runs before the members are destroyed, so the global pointer no longer leads to sink_
  // when that goes.
  platform::SetProgressSink(previousSink_);
  // The registration is cleared only while it still names this dialog; one made since by another
  // window is kept.
  if (BatchProgressWindow() == platform::ToWindowRef(this)) SetBatchProgressWindow(nullptr);
}

void BatchProgressDialog::DrawProgress() {
  QString caption;
  int percent = 0;
  if (!sink_->Take(caption, percent)) return;
  setWindowTitle(caption);
  bar_->SetPercent(percent);
  ++progressDrawn_;
}

void BatchProgressDialog::Sync() {
  stop_->setVisible(control_.stopShown());
  leave_->setVisible(control_.leaveShown());
  back_->setVisible(control_.backShown());
  setWindowTitle(QString::fromStdString(control_.title()));
}

void BatchProgressDialog::Clear() {
  QMetaObject::invokeMethod(this, [this] { log_->clear(); }, Qt::QueuedConnection);
}

void BatchProgressDialog::Append(const std::string& text) {
  QString t = QString::fromStdString(text);
  // Of a "\r\n" pair only the line feed is left.
  t.remove('\r');
  QMetaObject::invokeMethod(
      this,
      [this, t] {
        // The text goes in at the cursor, which a click in the log may have moved, so the cursor
        // is first put back at the end.
        log_->moveCursor(QTextCursor::End);
        log_->insertPlainText(t);
        log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
      },
      Qt::QueuedConnection);
}

void BatchProgressDialog::Finished() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The job's last report is not drawn over the closing title.
        QString caption;
        int percent = 0;
        sink_->Take(caption, percent);
        // Being queued behind the job's earlier Append calls, this changes the buttons and title
        // only once their text is in the log.
        control_.OnFinished();
        Sync();
      },
      Qt::QueuedConnection);
}

platform::WindowRef BatchProgressDialog::Owner() const {
  return platform::ToWindowRef(const_cast<BatchProgressDialog*>(this));
}

void BatchProgressDialog::BringToFront() {
  // Queued behind the box's own closing, which may hand the focus elsewhere.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Press may have hidden the dialog since the call was queued; a hidden one is not brought
        // forward.
        if (!isVisible()) return;
        raise();
        activateWindow();
      },
      Qt::QueuedConnection);
}

QString BatchProgressDialog::LogText() const { return log_->toPlainText(); }

// The control decides what a button means in its present state. On Stay the dialog remains open;
// otherwise it is hidden first, so that it is gone from the screen before the callback opens
// whatever comes next.
void BatchProgressDialog::Press(int id) {
  const ProgressAction action = control_.Press(id);
  if (action == ProgressAction::Stay) return;
  hide();
  if (onAction) onAction(action);
}

// Closing the window counts as pressing Stop. The event is refused, so the dialog goes away only
// when the control's answer lets Press hide it.
void BatchProgressDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  Press(kProgressStop);
}

// Escape arrives here. The base method is not called, since it would close the dialog while the
// job may still be running.
void BatchProgressDialog::reject() { Press(kProgressStop); }

}  // namespace lentiva
