/*
 * Puts a panel into a file dialog, from which the user collects pictures into a slide show list
 * file. AddSelected() and AddAll() gather names from the dialog's current folder and pass them to
 * Build(), which saves the panel's choices, fills a SlideListBuild and reports the result. The
 * choices live in slideListBuilder(), batchRightFolder() and frame(), so they outlast the panel.
 * The dialog reports each current file to UpdatePreview(). RunSlideShowBuilder() joins dialog and
 * panel, and InstallSlideShowBuilder() makes it reachable through a hook.
 */
#include "batch/dialogs/slide_show_builder_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include "batch/batch_lists.h"
#include "batch/batch_preview.h"
#include "batch/batch_right_folder.h"
#include "batch/dialogs/batch_preview_box.h"
#include "core/settings.h"
#include "formats/slide_show_list.h"
#include "platform/file_door.h"
#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "shell/files/file_dialog_host.h"
#include "shell/files/next_picture.h"
#include "shell/base/frame_state.h"
#include "shell/state/metadata_params.h"
#include "shell/base/frame_settings.h"

namespace lentiva {
namespace {

using namespace platform;

// Null means no observer. It is read each time the builder opens, so setting it affects the next
// opening, not a dialog already on screen.
void (*builderObserver)(FileDialogHost&, SlideShowBuilderPanel&) = nullptr;

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

// Built on the first call and kept until the program ends, so the list path and the three options
// carry over from one opening to the next.
SlideListBuilderState& slideListBuilder() {
  static SlideListBuilderState state;
  return state;
}

void SetSlideShowBuilderObserver(void (*observer)(FileDialogHost&, SlideShowBuilderPanel&)) {
  builderObserver = observer;
}

// The panel is a child of the dialog, which deletes it, so the dialog_ reference stays valid while
// the panel is in use. Widgets are filled from the saved state before any handler is connected;
// otherwise restoring a check mark would count as a user's change.
SlideShowBuilderPanel::SlideShowBuilderPanel(FileDialogHost& dialog) : QWidget(&dialog), dialog_(dialog) {
  SlideListBuilderState& b = slideListBuilder();
  const BatchRightFolder& r = batchRightFolder();
  FrameState& f = frame();
  auto* outer = new QHBoxLayout(this);
  auto* layout = new QVBoxLayout;
  outer->addLayout(layout, 1);

  auto* types = new QHBoxLayout;
  inputType_ = new QButtonGroup(this);
  const char* names[] = {"Côte-à-Côte", "Dessus-Dessous", "Entrelacé", "Anaglyphe", "Independants (G/D)",
                         "Pour Panorama"};
  // The button id is the input type stored in nSSin, so the order of the names is fixed. Id 4,
  // separate left and right images, is the one that the right folder rows depend on.
  for (int i = 0; i < 6; ++i) {
    auto* radio = new QRadioButton(Text(names[i]), this);
    radio->setObjectName(QString("type%1").arg(3097 + i));
    inputType_->addButton(radio, i);
    types->addWidget(radio);
  }
  // A stored number outside 0..5 selects the nearest type, so one button is checked from the
  // start.
  if (QAbstractButton* current = inputType_->button(std::clamp(f.nSSin, 0, 5))) current->setChecked(true);
  layout->addLayout(types);

  auto* right = new QHBoxLayout;
  rightFolderOn_ = new QCheckBox(Text("Dossier img droite : "), this);
  rightFolderOn_->setObjectName("control1424");
  rightFolderOn_->setChecked(r.RightImageFolderOn == 1);
  rightFolder_ = new QLineEdit(QString::fromStdString(r.RightImageFolder), this);
  rightFolder_->setObjectName("control1425");
  rightFolderBrowse_ = new QPushButton(Text("Sélectionner..."), this);
  rightFolderBrowse_->setObjectName("control1426");
  right->addWidget(rightFolderOn_);
  right->addWidget(rightFolder_, 1);
  right->addWidget(rightFolderBrowse_);
  layout->addLayout(right);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(Text("Fichier liste :"), this), 0, 0);
  listPath_ = new QLineEdit(QString::fromStdString(b.slideListPath), this);
  listPath_->setObjectName("listPath");
  grid->addWidget(listPath_, 0, 1);
  auto* choose = new QPushButton(Text("Choix..."), this);
  grid->addWidget(choose, 0, 2);
  grid->addWidget(new QLabel(Text("Commentaire :"), this), 1, 0);
  comment_ = new QLineEdit(this);
  grid->addWidget(comment_, 1, 1);
  auto* clear = new QPushButton(Text("Effacer"), this);
  grid->addWidget(clear, 1, 2);
  grid->addWidget(new QLabel(Text("Intervalle diaporama :"), this), 2, 0);
  interval_ = new QLineEdit("0", this);
  interval_->setObjectName("interval");
  grid->addWidget(interval_, 2, 1);
  grid->addWidget(new QLabel(Text("x 0,1 s ( '0' est le défaut)"), this), 2, 2);
  layout->addLayout(grid);

  swap_ = new QCheckBox(Text("Échanger Gauche/Droite"), this);
  swap_->setChecked(b.slideListSwap == 1);
  lowerCase_ = new QCheckBox(Text("Convertir les noms des fichiers en minuscules"), this);
  lowerCase_->setChecked(b.slideListLowerCase == 1);
  fullPath_ = new QCheckBox(Text("Utiliser chemin complet de l'image dans la liste diaporama"), this);
  fullPath_->setChecked(b.slideListFullPath == 1);
  for (QCheckBox* box : {swap_, lowerCase_, fullPath_}) layout->addWidget(box);

  auto* buttons = new QHBoxLayout;
  auto* addSelected = new QPushButton(Text("Ajouter fichiers sélectionnés"), this);
  auto* addAll = new QPushButton(Text("Ajouter tous les fichiers"), this);
  auto* remove = new QPushButton(Text("Supprimer"), this);
  remove->setObjectName("control1508");
  auto* edit = new QPushButton(Text("Édit. manuelle"), this);
  for (QPushButton* button : {addSelected, addAll, remove, edit}) buttons->addWidget(button);
  layout->addLayout(buttons);

  const PreviewColumn column = AddPreviewColumn(this, outer);
  previewCheck_ = column.check;
  preview_ = column.box;
  // Turning the preview on shows the file chosen while it was off, because UpdatePreview()
  // remembers the path in either case.
  connect(previewCheck_, &QCheckBox::toggled, this, [this](bool) { UpdatePreview(currentFile_); });

  connect(inputType_, &QButtonGroup::idClicked, this, [this](int id) {
    frame().nSSin = id;
    WriteSettingInt("nSSin", id);
    // Other types have no right folder, so its flag is cleared along with the box. Returning to
    // type 4 therefore starts with the folder off. ShowRightFolder() is still called below because
    // toggled is not emitted when the box was already clear.
    if (id != 4) {
      batchRightFolder().RightImageFolderOn = 0;
      rightFolderOn_->setChecked(false);
    }
    ShowRightFolder();
  });
  connect(rightFolderOn_, &QCheckBox::toggled, this, [this](bool on) {
    batchRightFolder().RightImageFolderOn = on ? 1 : 0;
    ShowRightFolder();
  });
  connect(rightFolderBrowse_, &QPushButton::clicked, this, [this] {
    const QString folder = QFileDialog::getExistingDirectory(this, "Please select Right image folder",
                                                             rightFolder_->text(),
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // Empty means the choice was cancelled, and the folder stays. A folder typed by hand reaches
    // the shared state only in Build().
    if (folder.isEmpty()) return;
    rightFolder_->setText(folder);
    batchRightFolder().RightImageFolder = folder.toStdString();
  });
  // Swap is saved as soon as it is toggled; the lower case and full path boxes are read in
  // Build().
  connect(swap_, &QCheckBox::toggled, this, [](bool on) { slideListBuilder().slideListSwap = on ? 1 : 0; });
  connect(choose, &QPushButton::clicked, this, [this] {
    QFileDialog files(this, QString::fromStdString(LoadResString(2676)), QString::fromStdString(dialog_.CurrentFolder()),
                      "Text File (*.TXT *.txt)");
    files.setOption(QFileDialog::DontUseNativeDialog, true);
    // An existing list can be picked without a question, and save mode also allows a new name.
    // Choosing only fills the edit; no file is touched here.
    files.setOption(QFileDialog::DontConfirmOverwrite, true);
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setDefaultSuffix("txt");
    if (files.exec() == QDialog::Accepted && !files.selectedFiles().isEmpty())
      listPath_->setText(files.selectedFiles().front());
  });
  connect(clear, &QPushButton::clicked, comment_, &QLineEdit::clear);
  connect(addSelected, &QPushButton::clicked, this, [this] { AddSelected(); });
  connect(addAll, &QPushButton::clicked, this, [this] { AddAll(); });
  connect(remove, &QPushButton::clicked, this, [this] {
    const std::string path = listPath_->text().toStdString();
    // Without a path there is nothing to ask about. The edit keeps the path after the removal, so
    // a later build can use the same name again.
    if (path.empty()) return;
    if (MessageBox(ToWindowRef(this), LoadResString(2683), path, MB_YESNO | MB_ICONQUESTION) == IDNO) return;
    // Asked and answered: the list itself goes (never a folder, never what a link names).
    if (const FileStatus removed = RemoveFile(path); !removed)
      MessageBox(ToWindowRef(this), removed.Text(), LoadResString(2505), MB_OK | MB_ICONWARNING);
  });
  connect(edit, &QPushButton::clicked, this, [this] {
    // fromLocalFile() treats the text as a path, so a character such as # in a name is not read as
    // part of a URL.
    if (!listPath_->text().isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(listPath_->text()));
  });
  ShowRightFolder();
}

// The edit and its button need both type 4 and the check mark. The constructor and both handlers
// that change either condition end with this call.
void SlideShowBuilderPanel::ShowRightFolder() {
  const bool separate = inputType_->checkedId() == 4;
  rightFolderOn_->setVisible(separate);
  const bool on = separate && rightFolderOn_->isChecked();
  rightFolder_->setVisible(on);
  rightFolderBrowse_->setVisible(on);
}

// Returns the number of entries added, or a negative code on failure. The panel's values are saved
// first, so they are kept even when building fails.
int SlideShowBuilderPanel::Build(const std::string& folder, std::vector<std::string> names) {
  SlideListBuilderState& b = slideListBuilder();
  b.slideListPath = listPath_->text().toStdString();
  BatchRightFolder& r = batchRightFolder();
  r.RightImageFolder = rightFolder_->text().toStdString();
  b.slideListFullPath = fullPath_->isChecked() ? 1 : 0;
  b.slideListLowerCase = lowerCase_->isChecked() ? 1 : 0;
  SlideListBuild build;
  build.listPath = b.slideListPath;
  // checkedId() is -1 when no button is checked, which becomes type 0.
  build.inputType = std::max(inputType_->checkedId(), 0);
  build.folder = folder;
  build.names = std::move(names);
  bool ok = false;
  // The interval counts tenths of a second: " 30 " gives 30, or 3 seconds. Empty text, letters or
  // "-5" fail to convert and give 0, the default. The limit is applied while the number is still
  // unsigned, so 4000000000 becomes 100000 and not a negative int.
  const unsigned interval = interval_->text().trimmed().toUInt(&ok);
  build.interval = ok ? int(std::min(interval, 100000u)) : 0;
  build.swap = b.slideListSwap;
  build.fullPath = b.slideListFullPath;
  build.lowerCase = b.slideListLowerCase;
  // The type is checked again here, so a flag left on from elsewhere has no effect on types other
  // than 4.
  build.rightFolderOn = build.inputType == 4 ? r.RightImageFolderOn : 0;
  build.rightFolder = r.RightImageFolder;
  build.comment = comment_->text().toStdString();
  // ShowMetadataStatus() comes between the build and the code, so a negative result returns
  // without the count message below.
  const int added = ShowMetadataStatus(ToWindowRef(&dialog_), BuildSlideShowList(build)).code();
  if (added < 0) return added;
  std::string text = LoadResString(2680);
  // The count is put in by text replacement, not by a format call, so a resource string without %d
  // is shown as it is.
  if (size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(added));
  MessageBox(ToWindowRef(&dialog_), text, LoadResString(2682), MB_OK);
  return added;
}

void SlideShowBuilderPanel::UpdatePreview(const std::string& path) {
  // Stored before the check, so the path is known when the preview is switched on later. While it
  // is off no picture is loaded, and the box is emptied.
  currentFile_ = path;
  if (!previewCheck_->isChecked()) {
    preview_->SetImage(nullptr);
    return;
  }
  DibPtr image = LoadBatchPreview(path);
  preview_->SetImage(image.get());
}

bool SlideShowBuilderPanel::previewOn() const { return previewCheck_->isChecked(); }

int SlideShowBuilderPanel::AddSelected() {
  const std::string folder = WithTrailingSlash(dialog_.CurrentFolder());
  std::vector<std::string> names = BuildSelectionList(folder, dialog_.SelectedNames());
  // With nothing selected the call ends here: no message appears and the panel's values are not
  // saved. AddAll() has no such test and goes on to Build() even with an empty list.
  if (names.empty()) return 0;
  return Build(folder, std::move(names));
}

int SlideShowBuilderPanel::AddAll() {
  const std::string folder = WithTrailingSlash(dialog_.CurrentFolder());
  return Build(folder, BuildWholeFolderList(folder));
}

void RunSlideShowBuilder(QWidget* parent) {
  FileDialogHost dialog(parent, QString::fromStdString(LoadResString(2675)), QString::fromStdString(frame().OpenFolder),
                        "Images (*.jpg *.JPG *.jpeg *.JPEG *.jps *.JPS *.mpo *.MPO *.das *.DAS *.png *.PNG *.bmp *.BMP "
                        "*.tif *.TIF *.tiff *.gif *.GIF);;All Files (*)");
  dialog.setFileMode(QFileDialog::ExistingFiles);
  // Adding is done by the panel's buttons, each as often as wanted, so the dialog needs no OK and
  // the result of exec() is ignored.
  dialog.HideOk();
  auto* panel = new SlideShowBuilderPanel(dialog);
  dialog.SetPanel(panel);
  // The lambda keeps a plain pointer, which holds because the dialog owns the panel and both last
  // until this function returns.
  dialog.onCurrentFile = [panel](const std::string& path) { panel->UpdatePreview(path); };
  // Called once the panel is in place and before exec(), which blocks until the dialog closes.
  if (builderObserver) builderObserver(dialog, *panel);
  dialog.exec();
  // The preview goes with the dialog; whether it shows is kept for the next one.
  frame().openPreviewOn = panel->previewOn() ? 1 : 0;
  WriteSettingInt(kOpenPreview.key, frame().openPreviewOn);
}

// Callers open the builder through runListBuilder, so this has to run before the first of them
// does.
void InstallSlideShowBuilder() { nextPictureHooks().runListBuilder = [](QWidget* parent) { RunSlideShowBuilder(parent); }; }

}  // namespace lentiva
