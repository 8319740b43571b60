#include "batch/dialogs/container_wizard_dialog.h"

#include <QApplication>
#include <QCheckBox>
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
#include "platform/gui/qt_services.h"
#include "shell/files/file_dialog_host.h"
#include "shell/frame/frame_state.h"

namespace lentiva {
namespace {

void (*containerObserver)(FileDialogHost&, ContainerWizardSession&) = nullptr;

class ContainerPanel : public QWidget {
 public:
  ContainerPanel(QWidget* parent, ContainerWizardSession& session) : QWidget(parent), session_(session) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* rows = new QVBoxLayout;
    outer->addLayout(rows, 1);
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
    auto* out = new QHBoxLayout;
    out->addWidget(Label(3319, "Dossier destinat. :"));
    out->addWidget(Label(3317, "Dossier Gauche :"));
    out->addWidget(Edit(1410), 1);
    out->addWidget(Button(1269, "Choix..."));
    rows->addLayout(out);
    auto* out2 = new QHBoxLayout;
    out2->addWidget(Label(3318, "Dossier Droite :"));
    out2->addWidget(Edit(1411), 1);
    out2->addWidget(Button(4230, "Choix..."));
    rows->addLayout(out2);
    auto* start = new QHBoxLayout;
    start->addWidget(Button(1367, "Convertir les fichiers sélectionnés"));
    start->addWidget(Button(1368, "Convertir tous les fichiers"));
    start->addStretch();
    rows->addLayout(start);
    auto* side = new QVBoxLayout;
    side->addWidget(Check(1231, "Montrer l'aperçu"));
    preview_ = new PreviewBox(this);
    side->addWidget(preview_);
    side->addStretch();
    outer->addLayout(side);
    Sync();
  }

  void Sync() {
    syncing_ = true;
    for (auto& [id, w] : widgets_) {
      w->setVisible(session_.Visible(id));
      if (auto* box = qobject_cast<QCheckBox*>(w)) box->setChecked(session_.Checked(id));
      if (auto* radio = qobject_cast<QRadioButton*>(w)) radio->setChecked(session_.Checked(id));
      if (auto* edit = qobject_cast<QLineEdit*>(w))
        if (edit->text().toStdString() != session_.Text(id)) edit->setText(QString::fromStdString(session_.Text(id)));
    }
    syncing_ = false;
  }

  void UpdatePreview(const std::string& path) {
    currentFile_ = path;
    if (!session_.previewOn()) {
      preview_->SetImage(nullptr);
      return;
    }
    const PreviewEndings endings = session_.kind() == ContainerWizardKind::Das   ? PreviewEndings::All
                                   : session_.kind() == ContainerWizardKind::Mpo ? PreviewEndings::JpegAndMpo
                                                                                 : PreviewEndings::JpegOnly;
    DibPtr image = LoadBatchPreview(path, endings);
    preview_->SetImage(image.get());
  }

 private:
  QWidget* Keep(int id, QWidget* w) {
    w->setObjectName(QString("control%1").arg(id));
    widgets_[id] = w;
    return w;
  }
  QWidget* Radio(int id, const QString& text) {
    auto* r = new QRadioButton(text, this);
    r->setAutoExclusive(false);
    connect(r, &QRadioButton::toggled, this, [this, id](bool on) { Act([&] { session_.SetChecked(id, on); }); });
    return Keep(id, r);
  }
  QWidget* Check(int id, const QString& text) {
    auto* b = new QCheckBox(text, this);
    connect(b, &QCheckBox::toggled, this, [this, id](bool on) { Act([&] { session_.SetChecked(id, on); }); });
    return Keep(id, b);
  }
  QWidget* Edit(int id) {
    auto* e = new QLineEdit(this);
    connect(e, &QLineEdit::textEdited, this,
            [this, id](const QString& t) { Act([&] { session_.SetText(id, t.toStdString()); }); });
    return Keep(id, e);
  }
  QWidget* Button(int id, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, id] { Act([&] { session_.Command(id); }); });
    return Keep(id, b);
  }
  QWidget* Label(int id, const QString& text) { return Keep(id, new QLabel(text, this)); }

  template <typename F>
  void Act(F&& f) {
    if (syncing_) return;
    f();
    Sync();
    UpdatePreview(currentFile_);
  }

  ContainerWizardSession& session_;
  std::map<int, QWidget*> widgets_;
  PreviewBox* preview_ = nullptr;
  std::string currentFile_;
  bool syncing_ = false;
};

}  // namespace

void SetContainerWizardObserver(void (*observer)(FileDialogHost&, ContainerWizardSession&)) {
  containerObserver = observer;
}

void RunContainerWizard(QWidget* parent, int command) {
  std::unique_ptr<BatchProgressDialog> progress;
  ContainerWizardSession* sessionPtr = nullptr;
  FileDialogHost* dialogPtr = nullptr;
  WizardHost host;
  host.currentFolder = [&] { return dialogPtr->CurrentFolder(); };
  host.selectedNames = [&] { return dialogPtr->SelectedNames(); };
  host.currentFile = [&] { return dialogPtr->CurrentFile(); };
  host.browseFolder = [&](const std::string& title, const std::string& start) {
    return QFileDialog::getExistingDirectory(dialogPtr, QString::fromStdString(title), QString::fromStdString(start),
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog)
        .toStdString();
  };
  host.openProgress = [&](int half) -> BatchLog* {
    progress.reset();
    progress = std::make_unique<BatchProgressDialog>(dialogPtr, sessionPtr->runner(), half);
    progress->setWindowFlag(Qt::Window, true);
    progress->onAction = [&](ProgressAction action) {
      if (action == ProgressAction::CloseWizard)
        dialogPtr->reject();
      else
        sessionPtr->BackFromJob();
    };
    progress->show();
    return progress.get();
  };
  host.showCancel = [&](bool shown) { dialogPtr->SetCancelShown(shown); };
  host.pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); };

  ContainerWizardSession session(ContainerKindOfCommand(command), host);
  sessionPtr = &session;
  QStringList filters;
  for (const std::string& f : session.filters()) filters << QString::fromStdString(f);
  FileDialogHost dialog(parent, QString::fromStdString(session.title()), QString::fromStdString(frame().OpenFolder),
                        filters.join(";;"));
  dialogPtr = &dialog;
  session.SetOwner(platform::ToWindowRef(&dialog));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setOption(QFileDialog::ReadOnly, false);
  dialog.HideOk();
  dialog.resize(1000, 720);
  auto* panel = new ContainerPanel(&dialog, session);
  dialog.SetPanel(panel);
  dialog.onCurrentFile = [panel](const std::string& path) { panel->UpdatePreview(path); };
  dialog.onFilterIndex = [&](int index) {
    session.SelectFilter(index);
    dialog.setWindowTitle(QString::fromStdString(session.title()));
    panel->Sync();
  };
  if (containerObserver) containerObserver(dialog, session);
  dialog.exec();
  session.Close();
  progress.reset();
}

}  // namespace lentiva
