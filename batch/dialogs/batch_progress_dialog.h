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

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void Sync();
  friend class BatchProgressSink;

  BatchProgressControl control_;
  QPlainTextEdit* log_ = nullptr;
  BatchProgressBar* bar_ = nullptr;
  QPushButton* leave_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* back_ = nullptr;
  std::unique_ptr<platform::ProgressSink> sink_;
  platform::ProgressSink* previousSink_ = nullptr;
};

}  // namespace lentiva
