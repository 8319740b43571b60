/*
 * Builds and runs the modal window of the container wizards. The session holds the settings and
 * the panel mirrors them: a user's change goes to the session, and Sync copies visibility, ticks
 * and texts back to the controls, matched by id. RunContainerWizard ties the session, its host and
 * the file dialog together, keeps title and controls in step with the chosen filter, and closes
 * the session while the dialog still exists.
 */
#include "batch/dialogs/container_wizard_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <map>
#include <memory>

#include "batch/batch_preview.h"
#include "batch/container_wizard.h"
#include "batch/dialogs/batch_preview_box.h"
#include "batch/dialogs/batch_progress_dialog.h"
#include "batch/dialogs/wizard_window.h"
#include "platform/gui/qt_services.h"
#include "shell/files/file_dialog_host.h"
#include "shell/base/frame_state.h"

namespace lentiva {
namespace {

// Null unless a caller sets it; once set it stays for later runs too.
void (*containerObserver)(FileDialogHost&, ContainerWizardSession&) = nullptr;

class ContainerPanel : public WizardPanelBase<ContainerWizardSession> {
 public:
  // Only the operation and marker rows depend on the kind here. The other controls are made for
  // each kind, and the closing Sync hides those the session doesn't want, so a new control needs
  // an id that the session answers for.
  ContainerPanel(QWidget* parent, ContainerWizardSession& session) : WizardPanelBase(parent, session) {
    QVBoxLayout* rows = rows_;
    if (session.kind() == ContainerWizardKind::Lossless) {
      auto* ops = new QHBoxLayout;
      static const std::pair<int, const char*> kOps[] = {
          {3097, "Joindre images G && D"}, {3103, "Joindre images G && D && G"}, {3098, "Décomposer image côte-à-côte"},
          {3099, "Rotation (90°)"},        {3100, "Rotation (180°)"},            {3101, "Rotation (270°)"},
          {3102, "Rotation (Auto)"}};
      for (auto [id, text] : kOps) ops->addWidget(Radio(id, text));
      ops->addStretch();
      rows->addLayout(ops);
      auto* boxes = new QHBoxLayout;
      boxes->addWidget(Check(3141, "Échanger Gauche/Droite"));
      boxes->addWidget(Check(3142, "Copier tous les marqueurs supplémentaires (EXIF inclus)"));
      boxes->addStretch();
      rows->addLayout(boxes);
    }
    auto* right = new QHBoxLayout;
    right->addWidget(Check(1424, "Dossier img. droites : "));
    right->addWidget(Edit(1425), 1);
    right->addWidget(Button(1426, "Choix..."));
    rows->addLayout(right);
    auto* group = new QGroupBox("Dossiers destination", this);
    auto* folders = new QVBoxLayout(group);
    auto* out = new QHBoxLayout;
    out->addWidget(Label(3319, "Dossier destinat. :"));
    // Two captions stand before the one field 1410. Each is shown or hidden by its own id, so the
    // session picks the wording.
    out->addWidget(Label(3317, "Dossier Gauche :"));
    out->addWidget(Edit(1410), 1);
    out->addWidget(Button(1269, "Choix..."));
    folders->addLayout(out);
    auto* out2 = new QHBoxLayout;
    out2->addWidget(Label(3318, "Dossier Droite :"));
    out2->addWidget(Edit(1411), 1);
    out2->addWidget(Button(4230, "Choix..."));
    folders->addLayout(out2);
    rows->addWidget(group);
    rows->addStretch(1);
    auto* start = new QHBoxLayout;
    start->addWidget(Button(1367, "Convertir les fichiers sélectionnés"));
    start->addWidget(Button(1368, "Convertir tous les fichiers"));
    start->addStretch();
    rows->addLayout(start);
    AddPreviewSide(Check(1231, "Montrer l'aperçu"));
    Sync();
  }

  void Sync() override {
    // setChecked and setText emit the same signals as a click or typing; the flag is up for just
    // as long as this loop can cause them.
    syncing_ = true;
    for (auto& [id, w] : widgets_) {
      w->setVisible(session_.Visible(id));
      if (auto* box = qobject_cast<QCheckBox*>(w)) box->setChecked(session_.Checked(id));
      if (auto* radio = qobject_cast<QRadioButton*>(w)) radio->setChecked(session_.Checked(id));
      // setText moves the cursor to the end, so a text that already matches is left alone and
      // typing in mid-field isn't disturbed.
      if (auto* edit = qobject_cast<QLineEdit*>(w))
        if (edit->text().toStdString() != session_.Text(id)) edit->setText(QString::fromStdString(session_.Text(id)));
    }
    syncing_ = false;
  }

  void UpdatePreview(const std::string& path) override {
    const PreviewEndings endings = session_.kind() == ContainerWizardKind::Das   ? PreviewEndings::All
                                   : session_.kind() == ContainerWizardKind::Mpo ? PreviewEndings::JpegAndMpo
                                                                                 : PreviewEndings::JpegOnly;
    preview_->ShowFile(path, session_.previewOn(), endings);
  }

 private:
  QWidget* Radio(int id, const QString& text) {
    auto* r = new QRadioButton(text, this);
    // Radios with one parent exclude each other by default. That is off here, so the session
    // decides which are lit, and a click on a lit one reports false to it.
    r->setAutoExclusive(false);
    connect(r, &QRadioButton::toggled, this, [this, id](bool on) { Act([&] { session_.SetChecked(id, on); }); });
    return Keep(id, r);
  }
  QWidget* Check(int id, const QString& text) { return Keep(id, CheckBox(id, text)); }
  QWidget* Edit(int id) { return Keep(id, LineEdit(id, this)); }
  QWidget* Button(int id, const QString& text) { return Keep(id, PushButton(id, text)); }
  QWidget* Label(int id, const QString& text) { return Keep(id, new QLabel(text, this)); }
};

}  // namespace

void SetContainerWizardObserver(void (*observer)(FileDialogHost&, ContainerWizardSession&)) {
  containerObserver = observer;
}

void RunContainerWizard(QWidget* parent, int command) {
  WizardWindow window;
  WizardHost host;
  ConnectWizardHost(host, window);
  // Reads window.dialog when called, not now: the pointer is set further down, once the dialog
  // exists.
  host.currentFile = [&window] { return window.dialog->CurrentFile(); };

  ContainerWizardSession session(ContainerKindOfCommand(command), host);
  window.session = &session;
  // Declared after the session and so destroyed before it, together with the panel, which holds a
  // reference to the session.
  FileDialogHost dialog(parent, QString::fromStdString(session.title()), QString::fromStdString(frame().OpenFolder),
                        JoinFilters(session.filters()));
  window.dialog = &dialog;
  session.SetOwner(platform::ToWindowRef(&dialog));
  PrepareWizardDialog(dialog, QFileDialog::ExistingFiles, 1000, 720);
  auto* panel = new ContainerPanel(&dialog, session);
  dialog.SetPanel(panel);
  dialog.onCurrentFile = [panel](const std::string& path) { panel->ShowFile(path); };
  dialog.onFilterIndex = [&](int index) {
    // The session must switch first, because the title and the controls' state are then read from
    // it.
    session.SelectFilter(index);
    dialog.setWindowTitle(QString::fromStdString(session.title()));
    panel->Sync();
  };
  if (containerObserver) containerObserver(dialog, session);
  dialog.exec();
  // Runs however the dialog was closed, and before the dialog, its owner window, is destroyed.
  // Without the reset below, the progress window would last until the window record goes, after
  // dialog and session.
  session.Close();
  window.progress.reset();
}

}  // namespace lentiva
