// PROCES, "Conversions Multiples": the log the worker writes, the progress
// bar of the image operation under way, and Stop / Sortir / Retour.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "batch/batch_progress.h"
#include "platform/progress_sink.h"

class QPlainTextEdit;
class QPushButton;

namespace lentiva {

class BatchProgressBar;
class BatchProgressSink;

class BatchProgressDialog : public QDialog, public BatchLog {
 public:
  BatchProgressDialog(QWidget* parent, BatchRunner& runner, int multiLotHalf);
  ~BatchProgressDialog() override;

  // BatchLog, from the worker thread: queued to this dialog in order.
  void Clear() override;
  void Append(const std::string& text) override;
  void Finished() override;
  platform::WindowRef Owner() const override;
  void BringToFront() override;

  // Where "Sortir" and "Retour" lead.
  std::function<void(ProgressAction)> onAction;
  QString LogText() const;
  BatchProgressControl& control() { return control_; }
  void Press(int id);
  // The progress reports are drawn at most once per this many milliseconds.
  static constexpr int kProgressDrawMs = 50;
  // How many times a report was drawn (the title and the bar).
  int progressDrawn() const { return progressDrawn_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void Sync();
  void DrawProgress();

  BatchProgressControl control_;
  QPlainTextEdit* log_ = nullptr;
  BatchProgressBar* bar_ = nullptr;
  QPushButton* leave_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* back_ = nullptr;
  std::unique_ptr<BatchProgressSink> sink_;
  int progressDrawn_ = 0;
  platform::ProgressSink* previousSink_ = nullptr;
};

}  // namespace lentiva
