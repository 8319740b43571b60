// The web-export option dialogs (galleries and the slide show) and the page of
// the shown pair.
#include "publish/dialogs/web_export_dialogs.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QPainter>
#include <QVBoxLayout>

#include <cstring>
#include <filesystem>
#include <strings.h>

#include "core/crop_resize.h"
#include "core/decoration_settings.h"
#include "core/dib_qimage.h"
#include "core/filters.h"
#include "core/path_utils.h"
#include "core/save_failure.h"
#include "core/settings.h"
#include "formats/file_lists.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_writer.h"
#include "formats/temp_page.h"
#include "platform/gui/dialog_kit.h"
#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "platform/safe_file.h"
#include "publish/web_site.h"
#include "shell/files/file_dialog_host.h"
#include "shell/state/pair_records.h"
#include "shell/files/save_commands.h"
#include "shell/files/web_page_options.h"
#include "shell/base/frame_settings.h"
#include "shell/base/frame_state.h"
#include "shell/frame/main_frame.h"
#include "shell/base/undo_push.h"
#include "shell/state/codec_params.h"
#include "shell/state/compose_params.h"
#include "shell/state/edit_state.h"
#include "shell/state/geometry_params.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "shell/view/view_state.h"
#include "stereo/alignment_values.h"
#include "stereo/display_mode.h"
#include "stereo/stereo_output.h"

namespace lentiva {
using namespace platform;
namespace {

// The id can be a command number: RunWebExportDialog passes its command here for the dialog title.
// The panel passes 2445 to 2466 for the display types.
QString Text(int id) { return QString::fromStdString(LoadResString(id)); }

// Gives the builders a function with the one-argument shape that WebBuildHost::openPage takes;
// ShownPairPage calls it directly.
void OpenPage(const std::string& path) { OpenWithDesktop(path); }

// The non-empty JPEG and JPS files of a folder (at most 5000).
std::vector<std::string> FolderPictures(const std::string& folder) {
  // The list keeps the order the directory iterator gives, which the standard leaves unspecified,
  // so nothing here sorts the pictures by name.
  std::vector<std::string> files;
  std::error_code ec;
  // Stepped with an error code: a folder that fails mid-way ends the list.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Tested before an entry is added, so the list stops at exactly kMaxFolderListNames names.
    if (files.size() >= static_cast<size_t>(kMaxFolderListNames)) break;
    const std::string name = it->path().filename().string();
    std::error_code entryError;
    // The order matters: is_regular_file and file_size both report through entryError, and a
    // failing file_size returns a huge value rather than 0, so the error is tested last. An entry
    // that fails is skipped without ending the walk, because ec stays separate.
    if (!it->is_regular_file(entryError) || it->file_size(entryError) == 0 || entryError) continue;
    if (IsExtensionInCategory(name, ExtensionCategory::JpegOrJps)) files.push_back(it->path().string());
  }
  return files;
}

// The 120 x 120 preview of a JPEG or JPS file: scaled down to fit, never enlarged.
class PicturePreview : public QWidget {
 public:
  explicit PicturePreview(QWidget* parent) : QWidget(parent) {
    setObjectName("1232");
    // The fixed size lets paintEvent use width() and height() as the 120-pixel limits, whatever
    // room the panel has.
    setFixedSize(120, 120);
  }
  void Show(const std::string& path) {
    // Cleared before the load, so an empty path, another file type or a failed read leaves an
    // empty frame instead of the previous picture.
    image_ = QImage();
    if (!path.empty() && IsExtensionInCategory(path, ExtensionCategory::JpegOrJps)) {
      int w = 0, h = 0;
      DibPtr dib = LoadOrientedJpegAsDib(path, &w, &h, 1, NoProgress());
      if (dib) image_ = DibToQImage(dib.get());
    }
    update();
  }
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().mid().color());
    // Qt draws a one-pixel outline one pixel beyond the rectangle's width and height, so without
    // the -1 the right and bottom edges would fall outside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (image_.isNull()) return;
    QSize size = image_.size();
    // A 640 x 240 picture becomes 120 x 45 and is drawn at (0, 37); an 80 x 60 one keeps its size
    // and is drawn at (20, 30).
    if (size.width() > width() || size.height() > height()) size.scale(this->size(), Qt::KeepAspectRatio);
    p.drawImage(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), image_);
  }

 private:
  QImage image_;
};

// The options of MAKEHTMLW, MAKEHTML or MAKEFLASH under the file list of the
// program's file dialog, with the preview of the file under the cursor.
class WebExportPanel : public QWidget {
 public:
  // Builds the fields of one command: 2251 is the slide show, 2067 the gallery with an inline
  // viewer, and another value the gallery with thumbnail cells. Fields a command doesn't use stay
  // null, and the other methods test those pointers instead of the command. Apart from the file
  // layout and the preview tick, what is typed reaches the settings in Build.
  WebExportPanel(FileDialogHost& dialog, int command) : QWidget(&dialog), dialog_(dialog), command_(command) {
    WebExportOptions& o = webExportOptions();
    const bool flash = command == 2251;
    const bool inlineViewer = command == 2067;
    setObjectName(flash ? "MAKEFLASH" : inlineViewer ? "MAKEHTMLW" : "MAKEHTML");
    auto* outer = new QHBoxLayout(this);
    auto* form = new QFormLayout;
    outer->addLayout(form, 1);
    // The slide show replaces the gallery name "index.htm" by "lvshw.html", so that it doesn't
    // propose the page of a gallery in the same folder. Another stored name is shown as it is.
    page_ = Line("3289", o.pageName == "index.htm" && flash ? "lvshw.html" : o.pageName);
    auto* choosePage = Button("3295", "Sélectionner");
    form->addRow("Page HTML", Row({page_, choosePage}));
    // The path is worked out at the click, so it follows the folder and the name shown at that
    // moment.
    connect(choosePage, &QPushButton::clicked, this, [this] { OpenNamed(PagePath()); });
    auto* side = new QRadioButton("Côte-à-Côte", this);
    side->setObjectName("3293");
    auto* separate = new QRadioButton("Indépendant (G/D)", this);
    separate->setObjectName("3294");
    (o.separateFiles ? separate : side)->setChecked(true);
    // The button ids are the values stored in separateFiles: 0 for side by side, 1 for independent
    // files.
    auto* group = new QButtonGroup(this);
    group->addButton(side, 0);
    group->addButton(separate, 1);
    form->addRow("Fichiers", Row({side, separate}));
    // This choice is stored at the click, not in Build, so it holds even when the dialog is closed
    // without building. idClicked answers the user's clicks, not the setChecked above.
    connect(group, &QButtonGroup::idClicked, this, [](int id) { webExportOptions().separateFiles = id; });
    if (flash) {
      comment_ = Check("3161", "Montrer le commentaire (défaut: nom du fichier)", o.showComment);
      thumbs_ = Check("3162", "Ne pas utiliser les miniatures", o.noThumbnails);
      form->addRow(comment_);
      form->addRow(thumbs_);
    } else {
      list_ = Line("3287", o.listName);
      auto* editList = Button("3288", "Édit. manuelle");
      form->addRow("Liste", Row({list_, editList}));
      connect(editList, &QPushButton::clicked, this, [this] { OpenNamed(ListPath()); });
      if (inlineViewer) {
        first_ = Line("3292", o.firstImageName);
        form->addRow("Première image", first_);
      } else {
        cellWidth_ = Spin("3280", 1, 4000, o.thumbnailWidth);
        cellHeight_ = Spin("3281", 1, 4000, o.thumbnailHeight);
        // 0 can be entered here, but Build raises it to 1 before it is stored.
        perRow_ = Spin("3282", 0, 1000, o.thumbnailsPerRow);
        form->addRow("Miniature largeur", cellWidth_);
        form->addRow("Miniature hauteur", cellHeight_);
        form->addRow("Miniatures par ligne", perRow_);
      }
      viewerWidth_ = Spin("3283", 1, 10000, o.viewerWidth);
      viewerHeight_ = Spin("3284", 1, 10000, o.viewerHeight);
      interval_ = Spin("3286", 0, 3600, o.slideShowInterval);
      form->addRow("Visionneuse largeur", viewerWidth_);
      form->addRow("Visionneuse hauteur", viewerHeight_);
      form->addRow("Diaporama (secondes)", interval_);
      type_ = new QComboBox(this);
      type_->setObjectName("3291");
      // The 22 texts are added in id order, so the combo index is the displayType value itself:
      // index 3 shows text 2448. Inserting or reordering entries would change the meaning of
      // stored values.
      for (int id = 2445; id <= 2466; ++id) type_->addItem(Text(id));
      type_->setCurrentIndex(o.displayType);
      form->addRow("Type d'affichage", type_);
      swap_ = Check("3290", "Échanger Gauche/Droite", o.swapEyes);
      hideMenu_ = Check("3285", "Ne pas afficher la barre de menu", o.hideMenuBar);
      save_ = Check("3299", "Permettre l'enregistrement de l'image d'origine", frame().nJfilesave);
      form->addRow(swap_);
      form->addRow(hideMenu_);
      form->addRow(save_);
      background_ = Line("3296", o.background);
      auto* choose = Button("3297", "Choix");
      auto* colour = Button("3298", "Couleur");
      form->addRow("Fond", Row({background_, choose, colour}));
      connect(choose, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, "JPEG/GIF/PNG File", {}, "JPEG/GIF/PNG File (*.jpg *.jpeg *.gif *.png)",
                                                          nullptr, QFileDialog::DontUseNativeDialog);
        // A cancelled file dialog returns an empty string, and the background typed before then
        // stays.
        if (!file.isEmpty()) background_->setText(file);
      });
      connect(colour, &QPushButton::clicked, this, [this] {
        uint32_t c = 0xFFFFFF;
        // The colour holds red in its low byte while HTML wants red first, so the bytes are
        // written in reverse: 0x0080FF becomes "#ff8000". Cancelling leaves the field alone.
        if (platform::ChooseColour(this, c, customColors()))
          background_->setText(QString::asprintf("#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
      });
    }
    ReadSettingString("nJhtm", scratch_);
    // With no stored value the page is shown. The last decimal digit is the choice of this dialog;
    // the higher digits are carried along and written back by Build.
    nJhtm_ = scratch_.empty() ? 1 : kShowSavedPages.Hold(ParseInt(scratch_));
    show_ = Check("3160", "Montrer la page Web générée", nJhtm_ % 10);
    form->addRow(show_);
    auto* selected = Button("1367", "Démarrer (Fichiers sélectionnés)");
    auto* all = Button("1368", "Démarrer (Tous les fichiers)");
    form->addRow(Row({selected, all}));
    // Takes the selected JPEG and JPS names and drops folders that merely have such an extension.
    // Names are appended to the folder text directly, so CurrentFolder must end with a separator.
    // If nothing remains, no build starts and the typed options are not stored.
    connect(selected, &QPushButton::clicked, this, [this] {
      const std::string folder = dialog_.CurrentFolder();
      std::error_code ec;
      for (const std::string& name : dialog_.SelectedNames())
        if (IsExtensionInCategory(name, ExtensionCategory::JpegOrJps) &&
            !std::filesystem::is_directory(folder + name, ec))
          files.push_back(folder + name);
      if (!files.empty()) Build();
    });
    connect(all, &QPushButton::clicked, this, [this] {
      // Takes the pictures of the folder itself, without its subfolders, and ignores the selection
      // in the list.
      files = FolderPictures(dialog_.CurrentFolder());
      if (!files.empty()) Build();
    });

    auto* previewSide = new QVBoxLayout;
    previewOn_ = Check("1231", "Montrer l'aperçu", ReadStoredInt(kOpenPreview));
    preview_ = new PicturePreview(this);
    previewSide->addWidget(previewOn_);
    previewSide->addWidget(preview_);
    previewSide->addStretch();
    outer->addLayout(previewSide);
    // Ticking the box loads the current file at once and unticking clears the frame, without
    // waiting for another click in the list.
    connect(previewOn_, &QCheckBox::toggled, this, [this] { ShowFile(dialog_.CurrentFile()); });
    // The dialog reports its current file through this callback, which is how a click in the list
    // reaches the name fields and the preview.
    dialog_.onCurrentFile = [this](const std::string& path) { FileClicked(path); };
    // The preview tick is saved when the dialog finishes, whether or not something was built.
    connect(&dialog_, &QDialog::finished, this,
            [this] { WriteSettingInt(kOpenPreview.key, previewOn_->isChecked() ? 1 : 0); });
  }

  // The input of one build: a start button fills it, Build hands it to the builder and empties it
  // again.
  std::vector<std::string> files;

 private:
  QWidget* Row(std::initializer_list<QWidget*> widgets) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // A text field takes the spare width of the row, while buttons and radio buttons keep their
    // natural size.
    for (QWidget* w : widgets) line->addWidget(w, qobject_cast<QLineEdit*>(w) ? 1 : 0);
    return row;
  }
  QPushButton* Button(const char* id, const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(id);
    // Push buttons in a QDialog are auto-default, so without this the Enter key in a text field
    // could press one of them and open a file or start a build.
    button->setAutoDefault(false);
    return button;
  }
  QLineEdit* Line(const char* id, const std::string& text) {
    auto* edit = new QLineEdit(QString::fromStdString(text), this);
    edit->setObjectName(id);
    // Comparing with a std::string compares the characters; two const char pointers would compare
    // addresses. The background may hold a whole path and gets 259 characters, the names 49.
    edit->setMaxLength(id == std::string("3296") ? 259 : 49);
    return edit;
  }
  QCheckBox* Check(const char* id, const QString& text, int on) {
    auto* box = new QCheckBox(text, this);
    box->setObjectName(id);
    // Ticked for exactly 1, so another non-zero stored value shows as unticked.
    box->setChecked(on == 1);
    return box;
  }
  QSpinBox* Spin(const char* id, int low, int high, int value) {
    auto* spin = new QSpinBox(this);
    spin->setObjectName(id);
    // The range must be set before the value: a new QSpinBox goes from 0 to 99, and a width of 640
    // set first would be cut to 99.
    spin->setRange(low, high);
    spin->setValue(value);
    return spin;
  }

  // A list or a page clicked in the dialog names the one to build; a
  // picture is previewed.
  void FileClicked(const std::string& path) {
    const std::string name = GetFileNamePart(path);
    // The slide show has no list field, so a .txt file clicked there changes no name.
    if (list_ && EndsWithNoCase(name, ".txt")) list_->setText(QString::fromStdString(name));
    if (EndsWithNoCase(name, ".htm") || EndsWithNoCase(name, ".html")) page_->setText(QString::fromStdString(name));
    ShowFile(path);
  }
  // The empty path makes the preview clear itself, so switching it off also removes the picture
  // already shown.
  void ShowFile(const std::string& path) { preview_->Show(previewOn_->isChecked() ? path : std::string()); }

  // Where the build writes the list and the page of the names typed: the
  // list as typed when only that file is there (one clicked in the dialog).
  std::string ListPath() const {
    // The built name wins when something stands there or when the typed name leads nowhere. The
    // test for an empty name is needed because the folder plus nothing is the folder itself, which
    // exists. Called only when the list field was made.
    const std::string folder = dialog_.CurrentFolder(), typed = list_->text().toStdString();
    const std::string built = folder + GalleryListFileName(typed);
    return !SomethingAt(built) && !typed.empty() && SomethingAt(folder + typed) ? folder + typed : built;
  }
  std::string PagePath() const {
    // The slide show and the galleries turn a typed name into a file name by different rules, and
    // the button must open the page under the name its own command uses.
    const std::string typed = page_->text().toStdString();
    return dialog_.CurrentFolder() + (command_ == 2251 ? SlideShowPageName(typed) : NormalisePageName(typed));
  }
  // Opens a file with the desktop's handler for it (the user's editor for a
  // list, the browser for a page).
  void OpenNamed(const std::string& path) {
    if (SomethingAt(path))
      OpenWithDesktop(path);
    else
      platform::MessageBox(ToWindowRef(this), "Le fichier [" + path + "] n'existe pas.", LoadResString(2515),
                           MB_ICONWARNING);
  }

  // Copies the fields into the shared options, stores the remembered settings and runs the builder
  // on the calling thread. The names are taken back from the options afterwards. The start buttons
  // call it only with a non-empty file list.
  void Build() {
    WebExportOptions& o = webExportOptions();
    o.pageName = page_->text().toStdString();
    o.inlineVariant = command_ == 2067 ? 1 : 0;
    if (list_) o.listName = list_->text().toStdString();
    if (first_) o.firstImageName = first_->text().toStdString();
    if (cellWidth_) {
      o.thumbnailWidth = cellWidth_->value();
      o.thumbnailHeight = cellHeight_->value();
      // Keeps the stored count at 1 or more, although the field accepts 0.
      o.thumbnailsPerRow = std::max(1, perRow_->value());
    }
    // One pointer stands for the whole group: the constructor makes these fields together for both
    // galleries and not for the slide show.
    if (viewerWidth_) {
      o.viewerWidth = viewerWidth_->value();
      o.viewerHeight = viewerHeight_->value();
      o.slideShowInterval = interval_->value();
      o.displayType = type_->currentIndex();
      o.swapEyes = swap_->isChecked();
      o.hideMenuBar = hideMenu_->isChecked();
      o.background = background_->text().toStdString();
      // This is the same flag ShownPairPage passes to its page, so a choice made for a gallery
      // also applies there.
      frame().nJfilesave = save_->isChecked();
      WriteSettingInt("nJfilesave", frame().nJfilesave);
    }
    if (comment_) {
      o.showComment = comment_->isChecked();
      o.noThumbnails = thumbs_->isChecked();
    }
    // Replaces the last digit and keeps the others: 21 with the box unticked becomes 20, and 20
    // with it ticked becomes 21.
    nJhtm_ = nJhtm_ / 10 * 10 + (show_->isChecked() ? 1 : 0);
    WriteSettingInt("nJhtm", nJhtm_);
    WebBuildHost host;
    host.setTitle = [this](const std::string& title) {
      dialog_.setWindowTitle(QString::fromStdString(title));
      // The build occupies the GUI thread, so pending events are handled here to let the new title
      // appear while it runs.
      QCoreApplication::processEvents();
    };
    host.openPage = OpenPage;
    host.openPageWhenDone = show_->isChecked();
    host.saveAllowed = frame().nJfilesave == 1;
    if (command_ == 2251)
      BuildSlideShow(files, host);
    else
      BuildGallery(files, host);
    // The fields show the names as the options hold them after the build, so a name changed there
    // is the one the next build starts from.
    page_->setText(QString::fromStdString(o.pageName));
    if (list_) list_->setText(QString::fromStdString(o.listName));
    // The button for selected files appends to this list, so names left here would be built again
    // next time.
    files.clear();
  }

  FileDialogHost& dialog_;
  int command_;
  int nJhtm_ = 1;
  std::string scratch_;
  // Null means that the command has no such field. Of these four, only the page name exists for
  // every command; test the others before use.
  QLineEdit *page_ = nullptr, *list_ = nullptr, *first_ = nullptr, *background_ = nullptr;
  QSpinBox *cellWidth_ = nullptr, *cellHeight_ = nullptr, *perRow_ = nullptr, *viewerWidth_ = nullptr,
           *viewerHeight_ = nullptr, *interval_ = nullptr;
  QComboBox* type_ = nullptr;
  QCheckBox *swap_ = nullptr, *hideMenu_ = nullptr, *save_ = nullptr, *show_ = nullptr, *comment_ = nullptr,
            *thumbs_ = nullptr, *previewOn_ = nullptr;
  PicturePreview* preview_ = nullptr;
};

// The shown pair composed for its page: the mirror modes as they are, every
// other mode side by side.
DibPtr ComposeShownPair(MainFrame& f, const StereoPair& pair) {
  // The mirror modes need their eyes composed in their own way, so they are kept. An anaglyph or
  // interlaced view, for example, would mix the eyes in one picture, so the page gets them side by
  // side.
  const int mode = shell().displayMode;
  const int composeMode = mode == MirrorRight || mode == MirrorLeft || mode == MirrorBoth ? mode : int(SideBySide);
  const AlignmentValues& a = currentAlignment();
  return ComposeStereoOutput(pair, composeMode, a.alignOffsetX, a.alignOffsetY,
                             shell().panoramaMode, ComposeParamsOf(shell()));
}

// The eyes made for the viewer, as one undo step: each cut to the area the
// offsets leave in common and scaled to the viewer's width (the offsets
// become 0), and sharpened. False, with the pair as it was, on failure.
bool PrepareEyesForPage(MainFrame& f, StereoPair& pair, const WebPageOptions& o) {
  FrameState& state = frame();
  AlignmentValues& a = currentAlignment();
  // The offsets and the view are recorded before they change, so that undoing the step can bring
  // back the old alignment with the old pictures.
  const UndoViewValues values{a.alignOffsetX, a.alignOffsetY, view().viewScrollX, view().viewScrollY,
                              shell().zoomPercent};
  // Kept so that a failure can put the flag back together with the pictures.
  const int modifiedBefore = state.imageModified;
  // Must come first: the eyes below are read from undoImage, where this step puts the pictures as
  // they were.
  PushUndoState(pair, undoHistories(), state.nUndoBC, values, state.imageModified);
  const WindowRef window = ToWindowRef(&f);
  const PackedDib* sources[2] = {pair.left->undoImage.get(), pair.right->undoImage.get()};
  // One set of origins, taken from the left eye's size and the current offsets, serves both crops,
  // so the two cut areas match.
  const OverlapOrigins origins =
      ComputeOverlapOrigins(GetDibWidth(sources[0]), GetDibHeight(sources[0]), a.alignOffsetX, a.alignOffsetY, ComposeParamsOf(shell()).panoramaMode);
  DibPtr eyes[2];
  for (int eye = 0; eye < 2; ++eye) {
    DibPtr resized;
    // The caller comes here only when resizing or sharpening is asked for. With neither, no new
    // eye would be made and the function would report failure.
    if (o.appletResizeImage == 1) {
      DibPtr common = CropDibMargins(Boxes(window), sources[eye], origins, eye);
      if (common)
        resized = ResizeDib(common.get(), o.appletWidth,
                            ScaledEyeHeight(GetDibWidth(common.get()), GetDibHeight(common.get()), o.appletWidth),
                            UiProgress());
      // Leaving the loop keeps this eye null, which the test after the loop takes as failure of
      // the whole step.
      if (!resized) break;
    }
    // Sharpening works on the resized eye when there is one, otherwise on the original. It comes
    // after the scaling, so its effect is not softened by the resize.
    const PackedDib* current = resized ? resized.get() : sources[eye];
    eyes[eye] = o.appletSharpen == 1 ? SharpenDib(current, o.appletSharpness, UiProgress()) : std::move(resized);
    if (!eyes[eye]) break;
  }
  // Both eyes or none: the pair receives nothing until both exist. If the right eye fails, the
  // finished left one is dropped and the pushed undo step is taken back.
  if (!eyes[0] || !eyes[1]) {
    RestorePushedUndoState(pair, undoHistories());
    state.imageModified = modifiedBefore;
    return false;
  }
  pair.left->image = std::move(eyes[0]);
  pair.right->image = std::move(eyes[1]);
  // The crop has already applied the offsets; keeping them would shift the eyes a second time when
  // the pair is composed. With sharpening alone nothing was cut, so they stay.
  if (o.appletResizeImage == 1) a.alignOffsetX = a.alignOffsetY = 0;
  overlayState().lastStepWasOverlay = 0;
  f.UpdateUndoRedoButtons(pair.left->undoImage != nullptr, pair.left->redoImage != nullptr);
  return true;
}

// The page of the shown pair: the composed picture as a JPS beside its page.
void ShownPairPage(MainFrame& f) {
  // Runs in a fixed order: compose for the save dialog, settle the names, check and ask, change
  // the eyes, compose again, then write. The pair stays untouched until the place of every file is
  // checked and the page's replacement is agreed.
  shell().slideShowRunning = 0;
  StereoPair& pair = pairRecords().stereoPair;
  if (!pair.left->loaded || !pair.right->loaded || frame().singleImageMode) return;
  const auto error = [&f](int text, const std::string& caption) { f.ui().MessageBox(LoadResString(text), caption, MB_ICONERROR); };
  SaveState& s = saveState();
  // This first composition is what the save dialog works with. The picture that is written is
  // composed again later, once the eyes have been resized or sharpened.
  s.saveImage = ComposeShownPair(f, pair);
  if (!s.saveImage) {
    error(2506, LoadResString(2505));
    return;
  }
  const std::string base = frame().pairBaseName.empty() ? pair.left->path : frame().pairBaseName;
  SaveDialogRequest request;
  request.title = LoadResString(2823);
  request.folder = frame().SaveFolder;
  request.fileName = SaveBaseName(base) + ".htm";
  request.filters = {{"HTML", "*.htm *.html"}};
  request.templateName = "SAVJOPTION";
  request.defaultExtension = "htm";
  // The dialog shows the page's options; the other saves keep their type.
  const int typeBefore = s.saveFileType;
  // These are shared with the other save commands, so the web-page type is set just for the time
  // of the dialog.
  s.saveDialogKind = 0;
  s.saveFileType = SaveWebPage;
  s.reducedSaveImage.reset();
  const SaveDialogResult chosen = f.ui().RunSaveDialog(request);
  // Put back before the path is tested, so a cancelled dialog leaves the shared save type as it
  // was too.
  s.saveFileType = typeBefore;
  s.saveImage.reset();
  s.reducedSaveImage.reset();
  if (chosen.path.empty()) return;
  const std::string folder = GetDirectoryPart(chosen.path);
  std::string name = GetFileNamePart(chosen.path);
  // Only the name is put in lower case, not the folder, whose case matters on many file systems.
  // "Vacances.HTM" gives the page "vacances.htm" and the picture "vacances.jps" beside it.
  LowerCaseDbcs(name);
  const std::string page = JoinPath(folder, name);
  const std::string picture = StripFileExtension(page) + ".jps";
  // Nothing is asked, changed or written while a folder stands where one of the files goes.
  std::vector<std::string> places = AppletPageForImageFiles(page);
  // The picture is added to the site's own files so that the checks below cover it as well.
  places.push_back(picture);
  for (const std::string& place : places)
    if (!platform::FileCanTakePlaceOf(place)) {
      // What stands there, in the door's words.
      const platform::FileStatus why = platform::Replaceable(place);
      f.ui().MessageBox(why.ok() ? LoadResString(2509) : LoadResString(2509) + "\n" + why.Text(), place, MB_ICONERROR);
      return;
    }
  // A page named like one of its own files (its help page) would land on it.
  if (const platform::FileStatus twice = OnePlaceEach(places); !twice) {
    f.ui().MessageBox(LoadResString(2509) + "\n" + twice.Text(), LoadResString(2505), MB_ICONERROR);
    return;
  }
  // The page is written under its lower-case name, and that is the file
  // asked about (2512) before anything changes; the picture and the site's
  // files are asked about with it before anything is written.
  const platform::Existing asked = AskSiteFile();
  if (const platform::FileStatus may = platform::MayReplace(page, asked); !may) {
    // When the user chose to keep the existing file, the command ends without a message; other
    // refusals are shown with their reason.
    if (may.refusal != platform::Refusal::Kept)
      f.ui().MessageBox(LoadResString(2509) + "\n" + may.Text(), page, MB_ICONERROR);
    return;
  }

  // A limited copy is used from here on, so the resizing and the page work with the same width and
  // height and the stored options are left alone.
  const WebPageOptions o = LimitedWebPageOptions(webPageOptions());
  bool eyesChanged = false;
  // The first change to the pair, so it comes after the questions about the page. A refusal up to
  // here needs no undo.
  if (o.appletResizeImage == 1 || o.appletSharpen == 1) {
    if (!PrepareEyesForPage(f, pair, o)) {
      error(2506, LoadResString(2505));
      return;
    }
    eyesChanged = true;
  }
  // A stop from here on keeps the changed eyes, which the view then shows.
  const auto stop = [&] {
    // The eyes are already replaced and form an undo step, so the view must be told even though no
    // page results.
    if (eyesChanged) f.bus().Send(2003);
  };
  // Composed from the pair as it is now: after a resize this means the new eyes with offsets of 0.
  DibPtr image = ComposeShownPair(f, pair);
  if (!image) {
    error(2506, LoadResString(2505));
    return stop();
  }
  const int width = GetDibWidth(image.get()), height = GetDibHeight(image.get());
  RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(image.get()), width, height);
  if (!rgb) {
    error(2510, LoadResString(2505));
    return stop();
  }
  // The first value chooses the method: 1 saves within the size given by the second value,
  // anything else saves with the quality setting.
  const std::array<int, 2>& target = frame().nTgtSize;
  const WindowRef window = ToWindowRef(&f);
  // The picture is written once the site's files were checked and asked
  // about, beside its name, and lands with them: a site refused leaves no
  // picture behind, and a picture that fails no site.
  bool pictureWritten = false;
  // Called by the site writer with the path to write to, which can differ from the final name.
  // Returning false tells the writer that the picture failed.
  const auto savePicture = [&](const std::string& into) {
    const Status saved =
        target[0] == 1
            ? SaveRgbAsJpegWithinSize(into, rgb.get(), width, height, JpegSaveKind::Colour, target[1], JpegEncodeParamsOf(shell()), UiProgress())
            : SaveRgbAsJpeg(into, rgb.get(), width, height, JpegSaveKind::Colour, frame().nQuality, JpegEncodeParamsOf(shell()), UiProgress());
    // Messages name the final picture rather than the path actually written, which the user never
    // chose.
    ShowWriteStatus(window, NamingShown(saved, into, picture));
    if (!saved) {
      // The writer said the failure and its cause; one that said nothing is said here.
      if (saved.messages().empty()) error(2509, LoadResString(2505));
      return false;
    }
    pictureWritten = true;
    return true;
  };
  // The answers object is passed on, so the agreement already given for the page goes with the
  // write instead of starting afresh.
  const SiteWriteResult written =
      WriteAppletPageForImage(page, picture, o.appletStartMode, o.appletSwapEyes, o.appletWidth, o.appletHeight,
                              o.appletHideMenuButton, frame().nJfilesave == 1, frame().pageTemplatePath, savePicture,
                              &asked);
  if (!written.ok) {
    // A cancelled write ends without a message. Otherwise the caption names the file that failed
    // and the cause is added when there is one.
    if (!written.cancelled)
      f.ui().MessageBox(written.why.ok() ? LoadResString(2509) : LoadResString(2509) + "\n" + written.why.Text(),
                        written.failedPath, MB_ICONERROR);
    return stop();
  }
  // The pair counts as saved only when its picture was really written; the page alone doesn't hold
  // the image.
  if (pictureWritten) frame().imageModified = 0;
  if (frame().showSavedHtml == 1) OpenPage(page);
  frame().SaveFolder = GetDirectoryPart(picture);
  pair.left->title = GetFileNamePart(picture) + LoadResString(2636);
  pair.right->title = GetFileNamePart(picture) + LoadResString(2637);
  // Sent on success whether or not the eyes changed, because the two titles have just been given
  // the picture's name.
  f.bus().Send(2003);
}

}  // namespace

// Modal, and without a result: the builds run from the panel's own buttons while the dialog stays
// open, so several can be made before it is closed.
void RunWebExportDialog(QWidget* owner, int command) {
  FileDialogHost dialog(owner, Text(command), QString::fromStdString(frame().OpenFolder),
                        "JPEG/JPS File (*.jpg *.jpeg *.jps *.JPG *.JPEG *.JPS);;All File (*)");
  // Several files can be marked at once, which the button for selected files relies on.
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.HideOk();
  dialog.resize(1000, 820);
  // The panel is created as a child of the dialog, so Qt deletes it with the dialog and nothing
  // here frees it.
  dialog.SetPanel(new WebExportPanel(dialog, command));
  dialog.exec();
}

// Three commands share one dialog and differ by the number handed on; 2157 works on the shown pair
// instead of files from a folder. Another number does nothing.
void RunWebExportCommand(MainFrame& frame, int command) {
  switch (command) {
    case 2067:
    case 2199:
    case 2251:
      RunWebExportDialog(&frame, command);
      break;
    case 2157:
      ShownPairPage(frame);
      break;
  }
}

}  // namespace lentiva
