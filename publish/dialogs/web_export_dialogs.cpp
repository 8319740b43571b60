// The web-export option dialogs (galleries and the slide show) and the page of
// the shown pair.
#include "publish/dialogs/web_export_dialogs.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

#include "core/crop_resize.h"
#include "core/filters.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "formats/file_lists.h"
#include "formats/jpeg_writer.h"
#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "platform/safe_file.h"
#include "publish/web_site.h"
#include "shell/edit/edit_commands.h"
#include "shell/files/pair_records.h"
#include "shell/files/save_commands.h"
#include "shell/files/web_page_options.h"
#include "shell/frame/frame_state.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/undo_push.h"
#include "shell/state/codec_params.h"
#include "shell/state/compose_params.h"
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

QString Text(int id) { return QString::fromStdString(LoadResString(id)); }

void OpenPage(const std::string& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))); }

// The non-empty JPEG and JPS files of a folder (at most 5000).
std::vector<std::string> FolderPictures(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  // Stepped with an error code: a folder that fails mid-way ends the list.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (files.size() >= static_cast<size_t>(kMaxFolderListNames)) break;
    const std::string name = it->path().filename().string();
    std::error_code entryError;
    if (!it->is_regular_file(entryError) || it->file_size(entryError) == 0 || entryError) continue;
    if (IsExtensionInCategory(name, ExtensionCategory::JpegOrJps)) files.push_back(it->path().string());
  }
  return files;
}

// The options of MAKEHTMLW, MAKEHTML or MAKEFLASH; the chosen files, or none.
class WebExportDialog : public QDialog {
 public:
  WebExportDialog(QWidget* owner, int command) : QDialog(owner), command_(command) {
    WebExportOptions& o = webExportOptions();
    const bool flash = command == 2251;
    const bool inlineViewer = command == 2067;
    setObjectName(flash ? "MAKEFLASH" : inlineViewer ? "MAKEHTMLW" : "MAKEHTML");
    setWindowTitle(Text(command));
    auto* form = new QFormLayout(this);
    page_ = Line("3289", o.pageName == "index.htm" && flash ? "lvshw.html" : o.pageName);
    form->addRow("Page HTML", page_);
    auto* side = new QRadioButton("Côte-à-Côte", this);
    side->setObjectName("3293");
    auto* separate = new QRadioButton("Indépendant (G/D)", this);
    separate->setObjectName("3294");
    (o.separateFiles ? separate : side)->setChecked(true);
    auto* group = new QButtonGroup(this);
    group->addButton(side, 0);
    group->addButton(separate, 1);
    auto* radios = new QHBoxLayout;
    radios->addWidget(side);
    radios->addWidget(separate);
    form->addRow("Fichiers", radios);
    connect(group, &QButtonGroup::idClicked, this, [](int id) { webExportOptions().separateFiles = id; });
    if (flash) {
      comment_ = Check("3161", "Montrer le commentaire (défaut: nom du fichier)", o.showComment);
      thumbs_ = Check("3162", "Ne pas utiliser les miniatures", o.noThumbnails);
      form->addRow(comment_);
      form->addRow(thumbs_);
    } else {
      list_ = Line("3287", o.listName);
      form->addRow("Liste", list_);
      if (inlineViewer) {
        first_ = Line("3292", o.firstImageName);
        form->addRow("Première image", first_);
      } else {
        cellWidth_ = Spin("3280", 1, 4000, o.thumbnailWidth);
        cellHeight_ = Spin("3281", 1, 4000, o.thumbnailHeight);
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
      auto* choose = new QPushButton("Choix", this);
      choose->setObjectName("3297");
      auto* colour = new QPushButton("Couleur", this);
      colour->setObjectName("3298");
      auto* row = new QHBoxLayout;
      row->addWidget(background_);
      row->addWidget(choose);
      row->addWidget(colour);
      form->addRow("Fond", row);
      connect(choose, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, "JPEG/GIF/PNG File", {}, "JPEG/GIF/PNG File (*.jpg *.jpeg *.gif *.png)",
                                                          nullptr, QFileDialog::DontUseNativeDialog);
        if (!file.isEmpty()) background_->setText(file);
      });
      connect(colour, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(Qt::white, this);
        if (c.isValid()) background_->setText(QString::asprintf("#%02x%02x%02x", c.red(), c.green(), c.blue()));
      });
    }
    ReadSettingString("nJhtm", scratch_);
    nJhtm_ = scratch_.empty() ? 1 : ParseInt(scratch_);
    show_ = Check("3160", "Montrer la page Web générée", nJhtm_ % 10);
    form->addRow(show_);
    auto* selected = new QPushButton("Démarrer (Fichiers sélectionnés)", this);
    selected->setObjectName("1367");
    auto* all = new QPushButton("Démarrer (Tous les fichiers)", this);
    all->setObjectName("1368");
    auto* cancel = new QPushButton("Annuler", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(selected);
    buttons->addWidget(all);
    buttons->addWidget(cancel);
    form->addRow(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(selected, &QPushButton::clicked, this, [this] {
      const QStringList names = QFileDialog::getOpenFileNames(this, windowTitle(), QString::fromStdString(frame().OpenFolder),
                                                              "JPEG/JPS (*.jpg *.jpeg *.jps *.JPG *.JPEG *.JPS)", nullptr,
                                                              QFileDialog::DontUseNativeDialog);
      for (const QString& n : names)
        if (IsExtensionInCategory(n.toStdString(), ExtensionCategory::JpegOrJps)) files.push_back(n.toStdString());
      if (!files.empty()) Build();
    });
    connect(all, &QPushButton::clicked, this, [this] {
      const QString folder = QFileDialog::getExistingDirectory(this, windowTitle(), QString::fromStdString(frame().OpenFolder),
                                                               QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
      if (folder.isEmpty()) return;
      files = FolderPictures(folder.toStdString());
      if (!files.empty()) Build();
    });
  }

  std::vector<std::string> files;

 private:
  QLineEdit* Line(const char* id, const std::string& text) {
    auto* edit = new QLineEdit(QString::fromStdString(text), this);
    edit->setObjectName(id);
    edit->setMaxLength(id == std::string("3296") ? 259 : 49);
    return edit;
  }
  QCheckBox* Check(const char* id, const QString& text, int on) {
    auto* box = new QCheckBox(text, this);
    box->setObjectName(id);
    box->setChecked(on == 1);
    return box;
  }
  QSpinBox* Spin(const char* id, int low, int high, int value) {
    auto* spin = new QSpinBox(this);
    spin->setObjectName(id);
    spin->setRange(low, high);
    spin->setValue(value);
    return spin;
  }

  void Build() {
    WebExportOptions& o = webExportOptions();
    o.pageName = page_->text().toStdString();
    o.inlineVariant = command_ == 2067 ? 1 : 0;
    if (list_) o.listName = list_->text().toStdString();
    if (first_) o.firstImageName = first_->text().toStdString();
    if (cellWidth_) {
      o.thumbnailWidth = cellWidth_->value();
      o.thumbnailHeight = cellHeight_->value();
      o.thumbnailsPerRow = std::max(1, perRow_->value());
    }
    if (viewerWidth_) {
      o.viewerWidth = viewerWidth_->value();
      o.viewerHeight = viewerHeight_->value();
      o.slideShowInterval = interval_->value();
      o.displayType = type_->currentIndex();
      o.swapEyes = swap_->isChecked();
      o.hideMenuBar = hideMenu_->isChecked();
      o.background = background_->text().toStdString();
      frame().nJfilesave = save_->isChecked();
      WriteSettingInt("nJfilesave", frame().nJfilesave);
    }
    if (comment_) {
      o.showComment = comment_->isChecked();
      o.noThumbnails = thumbs_->isChecked();
    }
    nJhtm_ = nJhtm_ / 10 * 10 + (show_->isChecked() ? 1 : 0);
    WriteSettingInt("nJhtm", nJhtm_);
    WebBuildHost host;
    host.setTitle = [this](const std::string& title) {
      setWindowTitle(QString::fromStdString(title));
      QCoreApplication::processEvents();
    };
    host.openPage = OpenPage;
    host.openPageWhenDone = show_->isChecked();
    host.saveAllowed = frame().nJfilesave == 1;
    if (command_ == 2251)
      BuildSlideShow(files, host);
    else
      BuildGallery(files, host);
    page_->setText(QString::fromStdString(o.pageName));
    if (list_) list_->setText(QString::fromStdString(o.listName));
    files.clear();
  }

  int command_;
  int nJhtm_ = 1;
  std::string scratch_;
  QLineEdit *page_ = nullptr, *list_ = nullptr, *first_ = nullptr, *background_ = nullptr;
  QSpinBox *cellWidth_ = nullptr, *cellHeight_ = nullptr, *perRow_ = nullptr, *viewerWidth_ = nullptr,
           *viewerHeight_ = nullptr, *interval_ = nullptr;
  QComboBox* type_ = nullptr;
  QCheckBox *swap_ = nullptr, *hideMenu_ = nullptr, *save_ = nullptr, *show_ = nullptr, *comment_ = nullptr,
            *thumbs_ = nullptr;
};

// The shown pair composed for its page: the mirror modes as they are, every
// other mode side by side.
DibPtr ComposeShownPair(MainFrame& f, const StereoPair& pair) {
  const int mode = shell().displayMode;
  const int composeMode = mode == MirrorRight || mode == MirrorLeft || mode == MirrorBoth ? mode : int(SideBySide);
  const AlignmentValues& a = currentAlignment();
  return ComposeStereoOutput(ToWindowRef(&f), pair, composeMode, a.alignOffsetX, a.alignOffsetY,
                             shell().panoramaMode, ComposeParamsOf(shell()));
}

// The eyes made for the viewer, as one undo step: each cut to the area the
// offsets leave in common and scaled to the viewer's width (the offsets
// become 0), and sharpened. False, with the pair as it was, on failure.
bool PrepareEyesForPage(MainFrame& f, StereoPair& pair, const WebPageOptions& o) {
  FrameState& state = frame();
  AlignmentValues& a = currentAlignment();
  const UndoViewValues values{a.alignOffsetX, a.alignOffsetY, view().viewScrollX, view().viewScrollY,
                              shell().zoomPercent};
  const int modifiedBefore = state.imageModified;
  PushUndoState(pair, undoHistories(), state.nUndoBC, values, state.imageModified);
  const WindowRef window = ToWindowRef(&f);
  const PackedDib* sources[2] = {pair.left->undoImage.get(), pair.right->undoImage.get()};
  const OverlapOrigins origins =
      ComputeOverlapOrigins(GetDibWidth(sources[0]), GetDibHeight(sources[0]), a.alignOffsetX, a.alignOffsetY, ComposeParamsOf(shell()).panoramaMode);
  DibPtr eyes[2];
  for (int eye = 0; eye < 2; ++eye) {
    DibPtr resized;
    if (o.appletResizeImage == 1) {
      DibPtr common = CropDibMargins(Boxes(window), sources[eye], origins, eye);
      if (common)
        resized = ResizeDib(window, common.get(), o.appletWidth,
                            ScaledEyeHeight(GetDibWidth(common.get()), GetDibHeight(common.get()), o.appletWidth),
                            UiProgress());
      if (!resized) break;
    }
    const PackedDib* current = resized ? resized.get() : sources[eye];
    eyes[eye] = o.appletSharpen == 1 ? SharpenDib(current, o.appletSharpness, UiProgress()) : std::move(resized);
    if (!eyes[eye]) break;
  }
  if (!eyes[0] || !eyes[1]) {
    RestorePushedUndoState(pair, undoHistories());
    state.imageModified = modifiedBefore;
    return false;
  }
  pair.left->image = std::move(eyes[0]);
  pair.right->image = std::move(eyes[1]);
  if (o.appletResizeImage == 1) a.alignOffsetX = a.alignOffsetY = 0;
  overlayState().lastStepWasOverlay = 0;
  f.UpdateUndoRedoButtons(pair.left->undoImage != nullptr, pair.left->redoImage != nullptr);
  return true;
}

// The page of the shown pair: the composed picture as a JPS beside its page.
void ShownPairPage(MainFrame& f) {
  shell().slideShowRunning = 0;
  StereoPair& pair = pairRecords().stereoPair;
  if (!pair.left->loaded || !pair.right->loaded || frame().singleImageMode) return;
  const auto error = [&f](int text, const std::string& caption) { f.ui().MessageBox(LoadResString(text), caption, MB_ICONERROR); };
  SaveState& s = saveState();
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
  s.saveDialogKind = 0;
  s.saveFileType = SaveWebPage;
  s.reducedSaveImage.reset();
  const SaveDialogResult chosen = f.ui().RunSaveDialog(request);
  s.saveFileType = typeBefore;
  s.saveImage.reset();
  s.reducedSaveImage.reset();
  if (chosen.path.empty()) return;
  const std::string folder = GetDirectoryPart(chosen.path);
  std::string name = GetFileNamePart(chosen.path);
  LowerCaseDbcs(name);
  const std::string page = JoinPath(folder, name);
  const std::string picture = StripFileExtension(page) + ".jps";
  // Nothing is asked, changed or written while a folder stands where one of the files goes.
  std::vector<std::string> places = AppletPageForImageFiles(page);
  places.push_back(picture);
  for (const std::string& place : places)
    if (!platform::FileCanTakePlaceOf(place)) return error(2509, place);
  std::error_code ec;
  // The dialog asked about the name as typed; its lower-case form may be another file.
  if (page != chosen.path && std::filesystem::exists(page, ec) &&
      f.ui().MessageBox(LoadResString(2512), page, MB_OKCANCEL) != IDOK)
    return;

  const WebPageOptions o = LimitedWebPageOptions(webPageOptions());
  bool eyesChanged = false;
  if (o.appletResizeImage == 1 || o.appletSharpen == 1) {
    if (!PrepareEyesForPage(f, pair, o)) {
      error(2506, LoadResString(2505));
      return;
    }
    eyesChanged = true;
  }
  // A stop from here on keeps the changed eyes, which the view then shows.
  const auto stop = [&] {
    if (eyesChanged) f.bus().Send(2003);
  };
  DibPtr image = ComposeShownPair(f, pair);
  if (!image) {
    error(2506, LoadResString(2505));
    return stop();
  }
  if (std::filesystem::exists(picture, ec) && f.ui().MessageBox(LoadResString(2512), picture, MB_OKCANCEL) != IDOK)
    return stop();
  const int width = GetDibWidth(image.get()), height = GetDibHeight(image.get());
  RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(image.get()), width, height);
  if (!rgb) {
    error(2510, LoadResString(2505));
    return stop();
  }
  const std::array<int, 2>& target = frame().nTgtSize;
  const WindowRef window = ToWindowRef(&f);
  const int saved =
      target[0] == 1
          ? ShowWriteStatus(window, SaveRgbAsJpegWithinSize(picture, rgb.get(), width, height, JpegSaveKind::Colour, target[1], JpegEncodeParamsOf(shell()), UiProgress()))
          : ShowWriteStatus(window, SaveRgbAsJpeg(picture, rgb.get(), width, height, JpegSaveKind::Colour, frame().nQuality, JpegEncodeParamsOf(shell()), UiProgress()));
  if (saved != 1) {
    error(2509, LoadResString(2505));
    return stop();
  }
  frame().imageModified = 0;
  const SiteWriteResult written =
      WriteAppletPageForImage(page, picture, o.appletStartMode, o.appletSwapEyes, o.appletWidth, o.appletHeight,
                              o.appletHideMenuButton, frame().nJfilesave == 1, frame().pageTemplatePath);
  if (!written.ok) {
    if (!written.cancelled) error(2509, written.failedPath);
    return stop();
  }
  if (frame().showSavedHtml == 1) OpenPage(page);
  frame().SaveFolder = GetDirectoryPart(picture);
  pair.left->title = GetFileNamePart(picture) + LoadResString(2636);
  pair.right->title = GetFileNamePart(picture) + LoadResString(2637);
  f.bus().Send(2003);
}

}  // namespace

void RunWebExportCommand(MainFrame& frame, int command) {
  switch (command) {
    case 2067:
    case 2199:
    case 2251: {
      WebExportDialog dialog(&frame, command);
      dialog.exec();
      break;
    }
    case 2157:
      ShownPairPage(frame);
      break;
  }
}

}  // namespace lentiva
