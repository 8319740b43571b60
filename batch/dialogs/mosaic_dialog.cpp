/*
 * Joins several images into one output file from a modal file dialog with a settings panel. The
 * pieces are the selected files, the whole folder or the entries of a slide-show list, and the
 * dialog's filter decides which of the start buttons show. All three end in Run, which copies the
 * fields into the shared mosaicState(), builds the pieces and calls RunMosaic with callbacks for
 * loading, cancelling, progress and opening the result. The panel is filled from the same state
 * when it opens.
 */
#include "batch/dialogs/mosaic_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <filesystem>
#include <strings.h>

#include "batch/batch_lists.h"
#include "batch/mosaic_session.h"
#include "core/any_file_loader.h"
#include "core/decimal_text.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "formats/slide_show_list.h"
#include "platform/gui/qt_services.h"
#include "shell/files/file_dialog_host.h"
#include "shell/base/frame_state.h"
#include "shell/frame/main_frame.h"
#include "shell/state/shell_state.h"
#include "shell/state/status_boxes.h"

namespace lentiva {
namespace {

void (*mosaicObserver)(FileDialogHost&) = nullptr;

// Esc between two pieces abandons the run; other keys are dropped meanwhile.
class EscapeFilter : public QObject {
 public:
  // Stays set until Run's escapePressed callback takes and clears it.
  bool pressed = false;

 protected:
  // Installed on the application, so it sees the events of every object. Presses are swallowed;
  // key releases, mouse and paint events pass.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) pressed = true;
    return true;
  }
};

// A child of the dialog it refers to, so dialog_ outlives it. The frame window is needed only to
// open a finished mosaic.
class MosaicPanel : public QWidget {
 public:
  // The controls get their values before any signal is connected, so filling them writes nothing
  // back. The calls at the end then apply by hand what the signals would have done: visibility,
  // the quality field and the colour choice.
  MosaicPanel(FileDialogHost& dialog, QWidget* frameWindow)
      : QWidget(&dialog), dialog_(dialog), frameWindow_(frameWindow) {
    MosaicState& s = mosaicState();
    // Without a save folder yet the name stays relative: the run takes it in
    // the dialog's folder, not at the root of the file system.
    if (s.outputPath.empty())
      s.outputPath = frame().SaveFolder.empty() ? "output.jpg" : StripTrailing(frame().SaveFolder) + "/output.jpg";
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* outGroup = new QGroupBox("Fichier de sortie", this);
    auto* outRow = new QHBoxLayout(outGroup);
    output_ = Edit(1410, QString::fromStdString(s.outputPath));
    outRow->addWidget(output_, 1);
    auto* choose = Button(1269, "Sélectionner...");
    outRow->addWidget(choose);
    qualityLabel_ = new QLabel("Qualité Image :", this);
    qualityLabel_->setObjectName("control1228");
    outRow->addWidget(qualityLabel_);
    quality_ = Edit(1215, QString::number(frame().nQuality));
    quality_->setMaximumWidth(50);
    outRow->addWidget(quality_);
    rows->addWidget(outGroup);

    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel("recouvrement : ", this));
    overlap_ = Edit(3115, QString::number(unsigned(s.overlap)));
    overlap_->setMaximumWidth(60);
    line->addWidget(overlap_);
    line->addWidget(new QLabel("pixels", this));
    barrelBox_ = Check(3109, "Corriger distorsion en barillet", s.barrelOn == 1);
    line->addWidget(barrelBox_);
    barrel_ = Edit(3383, QString::fromStdString(MosaicBarrelText(s.barrelL)));
    barrel_->setMaximumWidth(60);
    line->addWidget(barrel_);
    line->addStretch();
    rows->addLayout(line);

    auto* cropLine = new QHBoxLayout;
    cropBox_ = Check(3266, "Recadrer", s.crop == 1);
    cropLine->addWidget(cropBox_);
    // The order left, top, right, bottom is shared by these ids, crop_, ProposeCrop and Read; a
    // change in one place must be made in all. The dash after the second field parts the two
    // corners.
    const int ids[4] = {3128, 3129, 3135, 3136};
    const int values[4] = {s.cropLeft, s.cropTop, s.cropRight, s.cropBottom};
    for (int k = 0; k < 4; ++k) {
      crop_[k] = Edit(ids[k], QString::number(unsigned(values[k])));
      crop_[k]->setMaximumWidth(60);
      cropLine->addWidget(crop_[k]);
      if (k == 1) cropLine->addWidget(new QLabel("-", this));
    }
    symmetric_ = Check(3440, "Recadrage symétrique (pour Panorama Stéréo)", s.symmetric == 1);
    cropLine->addWidget(symmetric_);
    cropLine->addStretch();
    rows->addLayout(cropLine);

    auto* colourLine = new QHBoxLayout;
    // autoColor is 0 for off, 1 for the start as reference and 2 for the end. With 0 the start
    // radio is preselected, so ticking the box later gives 1.
    colourBox_ = Check(3436, "Adjustement auto des couleurs", s.autoColor != 0);
    colourStart_ = new QRadioButton("Réf. Début", this);
    colourStart_->setObjectName("control3437");
    colourEnd_ = new QRadioButton("Réf. Fin", this);
    colourEnd_->setObjectName("control3438");
    (s.autoColor == 2 ? colourEnd_ : colourStart_)->setChecked(true);
    colourLine->addWidget(colourBox_);
    colourLine->addWidget(colourStart_);
    colourLine->addWidget(colourEnd_);
    colourLine->addStretch();
    rows->addLayout(colourLine);

    auto* buttons = new QHBoxLayout;
    selected_ = Button(1367, "Traiter les fichiers sélectionnés");
    all_ = Button(1368, "Traiter tous les fichiers");
    list_ = Button(1369, "Connecter les fichiers");
    buttons->addWidget(selected_);
    buttons->addWidget(all_);
    buttons->addWidget(list_);
    buttons->addStretch();
    rows->addLayout(buttons);

    // The output name and the crop switch are kept as soon as they change,
    // also when the dialog is closed without a run.
    connect(output_, &QLineEdit::textChanged, this, [this] {
      mosaicState().outputPath = output_->text().toStdString();
      ShowQuality();
    });
    connect(cropBox_, &QCheckBox::toggled, this, [this] {
      mosaicState().crop = cropBox_->isChecked() ? 1 : 0;
      symmetric_->setVisible(cropBox_->isChecked());
    });
    connect(choose, &QPushButton::clicked, this, [this] { Choose(); });
    connect(selected_, &QPushButton::clicked, this, [this] {
      // The slash is needed because Run puts folder and name together as they are: "/pics/" and
      // "a.jpg" give "/pics/a.jpg".
      const std::string folder = WithTrailingSlash(dialog_.CurrentFolder());
      std::vector<std::string> names = BuildSelectionList(folder, dialog_.SelectedNames());
      if (!names.empty()) Run(folder, names);
    });
    connect(all_, &QPushButton::clicked, this, [this] {
      const std::string folder = WithTrailingSlash(dialog_.CurrentFolder());
      Run(folder, BuildWholeFolderList(folder));
    });
    connect(list_, &QPushButton::clicked, this, [this] { RunList(); });
    connect(colourBox_, &QCheckBox::toggled, this, [this] { ColourChoice(); });
    // One radio is enough to watch: the two exclude each other, so picking the end also toggles
    // the start.
    connect(colourStart_, &QRadioButton::toggled, this, [this] { ColourChoice(); });
    symmetric_->setVisible(cropBox_->isChecked());
    ShowQuality();
    ColourChoice();
    SetListMode(false);
  }

  // The second filter joins the entries of a slide-show list.
  void SetListMode(bool on) {
    // Besides the buttons, the flag steers ProposeCrop and tells RunMosaic whether the run comes
    // from a list.
    listMode_ = on;
    selected_->setVisible(!on);
    all_->setVisible(!on);
    list_->setVisible(on);
    // Only hidden, not reset: the colour choice stays in the state while single files are being
    // joined.
    for (QWidget* w : {static_cast<QWidget*>(colourBox_), static_cast<QWidget*>(colourStart_),
                       static_cast<QWidget*>(colourEnd_)})
      w->setVisible(on);
  }

  // A list shown for the first time proposes the strip of its first entry.
  void ProposeCrop(const std::string& path) {
    // With the first filter the current file is a plain image, not a list.
    if (!listMode_) return;
    MosaicCropBox box;
    // On false the crop fields and the state keep what the user had.
    if (!ProposeCropForList(path, [this](const std::string& p) { return Load(p); }, box)) return;
    MosaicState& s = mosaicState();
    s.cropLeft = box.left, s.cropTop = box.top, s.cropRight = box.right, s.cropBottom = box.bottom;
    const int values[4] = {box.left, box.top, box.right, box.bottom};
    // The fields must follow the state, because Run reads them back and would otherwise overwrite
    // the proposal with the old numbers.
    for (int k = 0; k < 4; ++k) crop_[k]->setText(QString::number(unsigned(values[k])));
    cropBox_->setChecked(true);
    // An already ticked box emits no signal, so the flag is set here as well.
    s.crop = 1;
  }

 private:
  // "/pics//" becomes "/pics", so that "/output.jpg" can be added; a lone "/" is kept by the size
  // check.
  static std::string StripTrailing(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  QLineEdit* Edit(int id, const QString& text) {
    auto* e = new QLineEdit(text, this);
    e->setObjectName(QString("control%1").arg(id));
    return e;
  }
  QCheckBox* Check(int id, const QString& text, bool on) {
    auto* b = new QCheckBox(text, this);
    b->setObjectName(QString("control%1").arg(id));
    b->setChecked(on);
    return b;
  }
  QPushButton* Button(int id, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString("control%1").arg(id));
    b->setAutoDefault(false);
    return b;
  }
  // The quality is offered only for JPEG output, judged by the ending without regard to case:
  // "a.JPG" shows it, "a.png" hides it. A hidden field keeps its value and Run still reads it.
  void ShowQuality() {
    const std::string ext = GetFileExtension(output_->text().toStdString());
    const bool jpeg = strcasecmp(ext.c_str(), "jpg") == 0 || strcasecmp(ext.c_str(), "jpeg") == 0;
    qualityLabel_->setVisible(jpeg);
    quality_->setVisible(jpeg);
  }
  void Choose() {
    QFileDialog files(&dialog_, "", QString::fromStdString(frame().SaveFolder), "BMP Files (*.bmp);;JPEG Files (*.jpg)");
    files.setOption(QFileDialog::DontUseNativeDialog, true);
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setOption(QFileDialog::DontConfirmOverwrite, true);  // the run asks
    // A name typed without an ending gets this one: "strip" becomes "strip.jpg".
    files.setDefaultSuffix("jpg");
    files.selectFile(output_->text());
    // Setting the text fires textChanged, which stores the path and updates the quality field.
    // Cancelling leaves both as they were.
    if (files.exec() == QDialog::Accepted && !files.selectedFiles().isEmpty()) output_->setText(files.selectedFiles().front());
  }
  // Serves both the crop proposal and the run, so the two work on the same 24-bit pixels.
  DibPtr Load(const std::string& path) { return LoadAnyImageAsDib24(path); }

  void ColourChoice() {
    // The radios only mean something while the box is checked.
    colourStart_->setEnabled(colourBox_->isChecked());
    colourEnd_->setEnabled(colourBox_->isChecked());
    // Unticked gives 0 whatever the radios say; ticked gives 1 with the start radio and 2
    // otherwise.
    mosaicState().autoColor = colourBox_->isChecked() ? (colourStart_->isChecked() ? 1 : 2) : 0;
  }

  void RunList() {
    // A list is joined only with a crop rectangle; with the box unticked the click does nothing.
    if (!cropBox_->isChecked()) return;
    // With no current file, a name typed into the dialog is taken, resolved against its folder.
    std::string list = dialog_.CurrentFile();
    if (list.empty() && !dialog_.TypedName().isEmpty())
      list = ResolveInFolder(dialog_.TypedName().toStdString(), dialog_.CurrentFolder());
    // With the error code a path that can't be examined counts as no file instead of throwing.
    std::error_code ec;
    if (list.empty() || !std::filesystem::is_regular_file(list, ec)) return;
    // Counting reads the list only: its sound lines play in a show, never here.
    const Status counted = CountSlideShowEntries(list);
    // An unreadable list is reported over the dialog and ends here, before any pieces are made.
    if (!counted.ok()) {
      ShowStatus(platform::ToWindowRef(&dialog_), counted);
      return;
    }
    std::vector<MosaicPiece> pieces = ListMosaicPieces(list);
    if (pieces.empty()) return;
    // The pieces are ready, so no names are passed; the folder goes along for the run itself.
    Run(WithTrailingSlash(dialog_.CurrentFolder()), {}, std::move(pieces));
  }

  void Read() {
    MosaicState& s = mosaicState();
    s.outputPath = output_->text().toStdString();
    // Negative numbers become 0, here and for the crop fields: "-5" is stored as 0.
    s.overlap = std::max(0, ParseInt(overlap_->text().toStdString()));
    s.crop = cropBox_->isChecked() ? 1 : 0;
    int* values[4] = {&s.cropLeft, &s.cropTop, &s.cropRight, &s.cropBottom};
    for (int k = 0; k < 4; ++k) *values[k] = std::max(0, ParseInt(crop_[k]->text().toStdString()));
    s.barrelOn = barrelBox_->isChecked() ? 1 : 0;
    // Only the first 40 characters count. The state holds a tenth of the parsed value: 150
    // hundredths, for 1.5, are stored as 15.
    s.barrelL = ParseHundredths(barrel_->text().left(40).toStdString()) / 10;
    s.symmetric = symmetric_->isChecked() ? 1 : 0;
    ColourChoice();
  }
  void Run(const std::string& folder, const std::vector<std::string>& names, std::vector<MosaicPiece> pieces = {}) {
    // Must come first: output path, overlap, crop and barrel settings aren't arguments of
    // RunMosaic, they go by way of the state.
    Read();
    const int quality = MosaicQuality(ParseInt(quality_->text().toStdString()));
    // The adjusted quality is written back to the field, and the call below passes the field's
    // text, so the user sees the value that is used.
    quality_->setText(QString::number(quality));
    const bool listRun = listMode_;
    for (const std::string& n : names) pieces.push_back({folder + n, 0});
    EscapeFilter escape;
    // The callbacks capture this function's locals by reference, so the host mustn't be used after
    // Run returns.
    MosaicRunHost host;
    host.owner = platform::ToWindowRef(&dialog_);
    host.load = [this](const std::string& path) { return Load(path); };
    host.escapePressed = [&escape] {
      // The filter sees the keys only here, so the questions keep theirs.
      qApp->installEventFilter(&escape);
      // Handles waiting events for up to 20 ms, which also keeps the window painted during a long
      // run. Mouse clicks get through as well, which is why the start buttons are disabled below.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      qApp->removeEventFilter(&escape);
      // Reads and clears in one step, so one press of Esc is reported once.
      return std::exchange(escape.pressed, false);
    };
    host.title = [this](const std::string& t) {
      dialog_.setWindowTitle(QString::fromStdString(t));
      // Paints the new title but leaves keys and clicks in the queue, so an Esc pressed meanwhile
      // still reaches the filter at the next check.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    host.open = [this](const std::string& left, const std::string& right) {
      // When the dialog's parent isn't the main frame, the result isn't opened.
      auto* main = dynamic_cast<MainFrame*>(frameWindow_);
      if (!main) return;
      FrameState& f = frame();
      // Two names mean a left and a right picture. With an empty left name there is one picture,
      // opened by the other command with the stereo layout set to 0. The names go into the frame
      // state before the post, because the command carries no path.
      if (!left.empty()) {
        f.secondFileName = left;
        f.rightFileName = right;
        main->bus().Post(1600);
      } else {
        shell().inputStereoLayout = 0;
        f.rightFileName = right;
        main->bus().Post(2058);
      }
    };
    // Events are processed during the run, so an enabled button could start a second run inside
    // the first.
    for (QPushButton* b : {selected_, all_, list_}) b->setEnabled(false);
    const MosaicRunResult result = RunMosaic(std::move(pieces), folder, quality_->text().toStdString(), host, listRun);
    for (QPushButton* b : {selected_, all_, list_}) b->setEnabled(true);
    // Any other result keeps the dialog open with its settings for another try. The caller ignores
    // the dialog's result, so reject only serves to close it.
    if (result == MosaicRunResult::Finished) dialog_.reject();
  }

  FileDialogHost& dialog_;
  QWidget* frameWindow_;
  QLineEdit* output_ = nullptr;
  QLabel* qualityLabel_ = nullptr;
  QLineEdit* quality_ = nullptr;
  QLineEdit* overlap_ = nullptr;
  QCheckBox* barrelBox_ = nullptr;
  QLineEdit* barrel_ = nullptr;
  QCheckBox* cropBox_ = nullptr;
  QLineEdit* crop_[4] = {};
  QCheckBox* symmetric_ = nullptr;
  QPushButton* selected_ = nullptr;
  QPushButton* all_ = nullptr;
  QPushButton* list_ = nullptr;
  QCheckBox* colourBox_ = nullptr;
  QRadioButton* colourStart_ = nullptr;
  QRadioButton* colourEnd_ = nullptr;
  // True while the slide-show filter is chosen.
  bool listMode_ = false;
};

}  // namespace

void SetMosaicObserver(void (*observer)(FileDialogHost&)) { mosaicObserver = observer; }

// Blocks until the dialog closes. The parent is also handed to the panel as the frame that opens
// the result.
void RunMosaicDialog(QWidget* parent) {
  FileDialogHost dialog(parent, QString::fromStdString(LoadResString(2696)), QString::fromStdString(frame().OpenFolder),
                        "Image files (*.bmp *.jpg *.jpeg *.tif *.tiff *.gif *.png *.BMP *.JPG *.JPEG *.TIF *.TIFF "
                        "*.GIF *.PNG);;Slide Show List (*.txt *.TXT)");
  dialog.setFileMode(QFileDialog::ExistingFiles);
  // Lets the user rename, delete and create folders in the file view.
  dialog.setOption(QFileDialog::ReadOnly, false);
  // The panel's buttons start the work, so the dialog needs no OK.
  dialog.HideOk();
  dialog.resize(1000, 720);
  auto* panel = new MosaicPanel(dialog, parent);
  dialog.SetPanel(panel);
  // Index 1 is the image filter; any other means the list filter. The raw panel pointer is good
  // here, since the panel lives as long as the dialog.
  dialog.onFilterIndex = [panel](int index) { panel->SetListMode(index != 1); };
  dialog.onCurrentFile = [panel](const std::string& path) { panel->ProposeCrop(path); };
  // Called once the panel and both callbacks are in place, so the observer gets a working dialog.
  if (mosaicObserver) mosaicObserver(dialog);
  dialog.exec();
}

}  // namespace lentiva
