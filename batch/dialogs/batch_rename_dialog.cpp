/*
 * Runs the file dialog for renaming many files, with a panel of four rename modes, their text
 * fields, an example and a preview. The panel keeps no rename state of its own: each mode or text
 * change goes straight to the session, which supplies the example and does the renaming. The
 * session in turn asks the dialog, through the host callbacks, for the current folder and the
 * selected names. When the dialog closes, the preview choice is saved for the next opening.
 */
#include "batch/dialogs/batch_rename_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>

#include "batch/batch_preview.h"
#include "batch/batch_rename.h"
#include "batch/batch_wizard.h"
#include "batch/dialogs/batch_preview_box.h"
#include "core/settings.h"
#include "platform/gui/qt_services.h"
#include "shell/files/file_dialog_host.h"
#include "shell/base/frame_state.h"
#include "shell/base/frame_settings.h"

namespace lentiva {
namespace {

// Null unless set; called once per opening, when panel and callbacks are in place but the dialog
// does not run yet.
void (*renameObserver)(FileDialogHost&, BatchRenameSession&) = nullptr;

// The widgets in front of a BatchRenameSession. The session is held by reference and is destroyed
// before the dialog that owns this panel, so the panel's destruction must not use it.
class RenamePanel : public QWidget {
 public:
  RenamePanel(QWidget* parent, BatchRenameSession& session) : QWidget(parent), session_(session) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    outer->addLayout(grid, 1);
    static const char* kModes[4] = {"Ajouter caractères", "Supprimer caractères", "Remplacer caractères",
                                    "Renommage complet"};
    // The index m is at once the session's mode, the offset from kRenameAdd in the object name and
    // the grid row, where the text fields of that mode stand beside the button.
    for (int m = 0; m < 4; ++m) {
      modes_[size_t(m)] = new QRadioButton(kModes[m], this);
      modes_[size_t(m)]->setObjectName(QString("control%1").arg(kRenameAdd + m));
      // Set before the signal is connected, so showing the session's mode does not set it again.
      modes_[size_t(m)]->setChecked(session.mode() == m);
      grid->addWidget(modes_[size_t(m)], m, 0);
      connect(modes_[size_t(m)], &QRadioButton::toggled, this, [this, m](bool on) {
        // A change of mode toggles two buttons, the old one off and the new one on; only the
        // latter is passed on.
        if (on) session_.SetMode(m);
      });
    }
    // Makes the field for the session's text k. The text is filled in before the signal is
    // connected, and example_, which the handler uses, is created further down, so no field's text
    // may be changed until the constructor has got that far.
    auto edit = [this](int k) {
      auto* e = new QLineEdit(QString::fromStdString(session_.text(k)), this);
      e->setMaxLength(RenameTextLimit(k));
      e->setObjectName(QString("control%1").arg(RenameEditId(k)));
      connect(e, &QLineEdit::textChanged, this, [this, k](const QString& t) {
        session_.SetText(k, t.toStdString());
        example_->setText(QString::fromStdString(session_.example()));
      });
      return e;
    };
    grid->addWidget(edit(0), 0, 1);
    grid->addWidget(edit(1), 1, 1);
    auto* replace = new QHBoxLayout;
    replace->addWidget(edit(2));
    replace->addWidget(new QLabel("-->", this));
    replace->addWidget(edit(3));
    replace->addWidget(new QLabel("(Le remplacement inclut l'extension du fichier)", this));
    grid->addLayout(replace, 2, 1);
    auto* number = new QHBoxLayout;
    number->addWidget(new QLabel("Préfixe", this));
    number->addWidget(edit(4));
    number->addWidget(new QLabel("N°", this));
    // The number is text 6 but stands between prefix 4 and suffix 5, in the order in which they
    // form the name.
    number->addWidget(edit(6));
    number->addWidget(new QLabel("Suffixe", this));
    number->addWidget(edit(5));
    grid->addLayout(number, 3, 1);
    example_ = new QLabel(QString::fromStdString(session.example()), this);
    example_->setObjectName("control3158");
    grid->addWidget(example_, 4, 1);
    auto* buttons = new QHBoxLayout;
    auto* selected = new QPushButton("Renommer fichiers sélectionnés", this);
    selected->setObjectName("control1367");
    auto* all = new QPushButton("Renommer tous les fichiers", this);
    all->setObjectName("control1368");
    for (QPushButton* b : {selected, all}) {
      b->setAutoDefault(false);
      buttons->addWidget(b);
    }
    buttons->addStretch();
    grid->addLayout(buttons, 5, 0, 1, 2);
    // Both buttons work while the dialog stays open, so several renames can follow one another.
    connect(selected, &QPushButton::clicked, this, [this] { session_.RenameSelected(); });
    connect(all, &QPushButton::clicked, this, [this] { session_.RenameAll(); });

    const PreviewColumn column = AddPreviewColumn(this, outer);
    previewCheck_ = column.check;
    preview_ = column.box;
    // Runs the current file through the preview again: switching off empties the box, switching on
    // loads the file.
    connect(previewCheck_, &QCheckBox::toggled, this, [this](bool) { UpdatePreview(currentFile_); });
  }

  void UpdatePreview(const std::string& path) {
    // Kept even while the preview is off, so that the check can later show the file without a new
    // selection.
    currentFile_ = path;
    preview_->ShowFile(path, previewCheck_->isChecked());
  }
  bool previewOn() const { return previewCheck_->isChecked(); }

 private:
  BatchRenameSession& session_;
  std::array<QRadioButton*, 4> modes_{};
  QLabel* example_ = nullptr;
  QCheckBox* previewCheck_ = nullptr;
  PreviewBox* preview_ = nullptr;
  std::string currentFile_;
};

}  // namespace

void SetBatchRenameObserver(void (*observer)(FileDialogHost&, BatchRenameSession&)) { renameObserver = observer; }

void RunBatchRenameDialog(QWidget* parent) {
  FrameState& f = frame();
  QStringList filters;
  for (const std::string& filter : WizardFilters(MultiJobMode::Convert)) filters << QString::fromStdString(filter);
  FileDialogHost dialog(parent, QString::fromStdString(LoadResString(2648)), QString::fromStdString(f.OpenFolder),
                        filters.join(";;"));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  // Leaves the file dialog's own rename, delete and new folder actions enabled.
  dialog.setOption(QFileDialog::ReadOnly, false);
  // There is nothing to accept here, as the work starts from the panel's buttons.
  dialog.HideOk();
  dialog.resize(1000, 720);
  RenameHost host;
  host.owner = platform::ToWindowRef(&dialog);
  // These callbacks refer to the local dialog, which is declared first and so outlives host and
  // session.
  host.currentFolder = [&] { return dialog.CurrentFolder(); };
  host.selectedNames = [&] { return dialog.SelectedNames(); };
  BatchRenameSession session(host);
  auto* panel = new RenamePanel(&dialog, session);
  dialog.SetPanel(panel);
  dialog.onCurrentFile = [panel](const std::string& path) { panel->UpdatePreview(path); };
  if (renameObserver) renameObserver(dialog, session);
  dialog.exec();
  // Read after the dialog closes, however it was closed, while the panel still exists.
  // AddPreviewColumn checks its box when the stored value is 1.
  f.openPreviewOn = panel->previewOn() ? 1 : 0;
  WriteSettingInt(kOpenPreview.key, f.openPreviewOn);
}

}  // namespace lentiva
