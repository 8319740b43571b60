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

#include "core/path_utils.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "formats/file_lists.h"
#include "formats/jpeg_writer.h"
#include "platform/message_box.h"
#include "platform/gui/qt_services.h"
#include "publish/web_site.h"
#include "shell/files/pair_records.h"
#include "shell/frame/frame_state.h"
#include "shell/frame/main_frame.h"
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
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (files.size() >= static_cast<size_t>(kMaxFolderListNames)) break;
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(ec) || entry.file_size(ec) == 0) continue;
    if (IsExtensionInCategory(name, ExtensionCategory::JpegOrJps)) files.push_back(entry.path().string());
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

// The page of the shown pair: the composed picture as a JPS beside its page.
void ShownPairPage(MainFrame& f) {
  shell().slideShowRunning = 0;
  const StereoPair& pair = pairRecords().stereoPair;
  if (!pair.left->loaded || !pair.right->loaded || frame().singleImageMode) return;
  const int mode = shell().displayMode;
  const int composeMode = mode == MirrorRight || mode == MirrorLeft || mode == MirrorBoth ? mode : int(SideBySide);
  const AlignmentValues& a = currentAlignment();
  DibPtr image = ComposeStereoOutput(platform::ToWindowRef(&f), pair, composeMode, a.alignOffsetX, a.alignOffsetY,
                                     shell().panoramaMode);
  if (!image) {
    f.ui().MessageBox(LoadResString(2506), LoadResString(2505), MB_ICONERROR);
    return;
  }
  std::string base = frame().pairBaseName.empty() ? GetFileNamePart(pair.left->path) : frame().pairBaseName;
  base = GetFileNamePart(StripFileExtension(base)) + ".htm";
  std::string page = f.ui().SaveFileName(LoadResString(2823), frame().SaveFolder + base, "HTML (*.htm *.html)");
  if (page.empty()) return;
  const std::string folder = GetDirectoryPart(page);
  std::string name = GetFileNamePart(page);
  LowerCaseDbcs(name);
  page = folder + name;
  const std::string picture = StripFileExtension(page) + ".jps";
  std::error_code ec;
  if (std::filesystem::exists(picture, ec) &&
      f.ui().MessageBox(LoadResString(2512), picture, MB_OKCANCEL) != IDOK)
    return;
  RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(image.get()), GetDibWidth(image.get()), GetDibHeight(image.get()));
  if (!rgb) {
    f.ui().MessageBox(LoadResString(2510), LoadResString(2505), MB_ICONERROR);
    return;
  }
  if (SaveRgbAsJpeg(platform::ToWindowRef(&f), picture, rgb.get(), GetDibWidth(image.get()), GetDibHeight(image.get()),
                    JpegSaveKind::Colour, frame().nQuality) != 1) {
    f.ui().MessageBox(LoadResString(2509), LoadResString(2505), MB_ICONERROR);
    return;
  }
  frame().imageModified = 0;
  const WebExportOptions& o = webExportOptions();
  const SiteWriteResult written = WriteAppletPageForImage(page, picture, o.displayType, o.swapEyes, o.viewerWidth,
                                                          o.viewerHeight, o.hideMenuBar, frame().nJfilesave == 1,
                                                          frame().programFolder);
  if (!written.ok) {
    if (!written.cancelled) f.ui().MessageBox(LoadResString(2509), written.failedPath, MB_ICONERROR);
    return;
  }
  if (frame().showSavedHtml == 1) OpenPage(page);
  frame().SaveFolder = folder;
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
