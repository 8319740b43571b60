// What the two wizard windows share: the panel's widgets handing the user's
// input to the session, the host functions taken from the file dialog and
// the progress log, and the dialog's setup.
#pragma once

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "batch/dialogs/batch_preview_box.h"
#include "batch/dialogs/batch_progress_dialog.h"
#include "batch/wizard_base.h"

namespace lentiva {

class FileDialogHost;

// The options panel of a wizard over its session: every widget is kept by
// its control id (object name "control<id>"), and every user action is
// followed by a sync of the widgets and of the preview. The rows of controls
// fill the left; the preview, when there is one, stands on the right.
template <typename Session>
class WizardPanelBase : public QWidget {
 public:
  WizardPanelBase(QWidget* parent, Session& session) : QWidget(parent), session_(session) {
    outer_ = new QHBoxLayout(this);
    outer_->setContentsMargins(0, 0, 0, 0);
    rows_ = new QVBoxLayout;
    outer_->addLayout(rows_, 1);
  }

  // The widgets take the session's values.
  virtual void Sync() = 0;
  virtual void UpdatePreview(const std::string& path) = 0;
  // The file under the dialog's cursor: kept for the next action, and previewed.
  void ShowFile(const std::string& path) {
    currentFile_ = path;
    UpdatePreview(path);
  }

 protected:
  QWidget* Keep(int id, QWidget* w) {
    w->setObjectName(QString("control%1").arg(id));
    widgets_[id] = w;
    return w;
  }
  QCheckBox* CheckBox(int id, const QString& label) {
    auto* box = new QCheckBox(label, this);
    connect(box, &QCheckBox::toggled, this, [this, id](bool on) { Act([&] { session_.SetChecked(id, on); }); });
    return box;
  }
  QLineEdit* LineEdit(int id, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    connect(edit, &QLineEdit::textEdited, this,
            [this, id](const QString& t) { Act([&] { session_.SetText(id, t.toStdString()); }); });
    return edit;
  }
  QPushButton* PushButton(int id, const QString& label) {
    auto* button = new QPushButton(label, this);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, id] { Act([&] { session_.Command(id); }); });
    return button;
  }

  // The preview's box and picture, right of the rows.
  void AddPreviewSide(QWidget* previewCheck) {
    auto* side = new QVBoxLayout;
    side->addWidget(previewCheck);
    preview_ = new PreviewBox(this);
    side->addWidget(preview_);
    side->addStretch();
    outer_->addLayout(side);
  }

  // A user action, not one of the sync's own changes.
  template <typename F>
  void Act(F&& f) {
    if (syncing_) return;
    f();
    Sync();
    UpdatePreview(currentFile_);
  }

  Session& session_;
  QHBoxLayout* outer_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  std::map<int, QWidget*> widgets_;
  PreviewBox* preview_ = nullptr;
  std::string currentFile_;
  bool syncing_ = false;
};

// The pieces of a wizard's window its host functions reach; the dialog and
// the session are set once they are made.
struct WizardWindow {
  FileDialogHost* dialog = nullptr;
  WizardSessionBase* session = nullptr;
  std::unique_ptr<BatchProgressDialog> progress;
};

// The host functions both wizards take from their window: the dialog's
// folder and selection, the folder browser, the progress log (its "Sortir"
// closes the wizard, "Retour" comes back to it), Cancel and the event loop.
void ConnectWizardHost(WizardHost& host, WizardWindow& window);

// The wizard's file dialog: no OK button, files chosen in `mode`, `width` x `height`.
void PrepareWizardDialog(FileDialogHost& dialog, QFileDialog::FileMode mode, int width, int height);

// File-dialog filters ("text (patterns)") as the dialog takes them.
QString JoinFilters(const std::vector<std::string>& filters);

}  // namespace lentiva
