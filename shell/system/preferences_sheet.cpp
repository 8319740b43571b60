/*
 * Builds the preferences sheet: a tab for each page, with OK and Cancel below. The pages made here
 * fill their widgets from a Read function in the constructor and hold the user's edits in those
 * widgets alone. OK goes through accept() to ApplyPages(), which asks the pages in tab order to
 * gather their widgets into a value struct and pass it to the matching Apply function. A page that
 * returns false stops the round and keeps the sheet open. The tab last used is remembered outside
 * the sheet, for the next one opened.
 */
#include "shell/system/preferences_sheet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/path_utils.h"
#include "core/settings.h"
#include "formats/image_slot.h"
#include "shell/base/frame_settings.h"
#include "shell/base/ui_port.h"
#include "shell/state/shell_state.h"
#include "shell/system/desktop_pages.h"
#include "shell/system/preferences_page.h"
#include "shell/system/preferences_pages.h"

namespace lentiva {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QLineEdit* edit) { return edit->text().toStdString(); }

// Makes the edit without a parent; the layout it is added to hands it to the page, which then
// deletes it. The id becomes the object name, by which the widget can be found.
QLineEdit* Edit(const std::string& text, const char* id) {
  auto* e = new QLineEdit(Q(text));
  e->setObjectName(id);
  return e;
}
QCheckBox* Check(const char* text, bool on, const char* id) {
  auto* c = new QCheckBox(U(text));
  c->setObjectName(id);
  c->setChecked(on);
  return c;
}
QPushButton* ChooseButton(const char* id, const char* text = "Choix...") {
  auto* b = new QPushButton(U(text));
  b->setObjectName(id);
  return b;
}
// A path edit with its "Choix..." button on one row.
QWidget* WithButton(QLineEdit* edit, QPushButton* button) {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  // The stretch of 1 gives the spare width to the edit, while the button keeps its natural size.
  h->addWidget(edit, 1);
  h->addWidget(button);
  return w;
}
// The file dialogs pick a file inside the wanted folder, so the file name is dropped here and only
// its absolute folder is kept.
std::string FolderWithSlash(const QString& file) {
  return JoinPath(QFileInfo(file).absolutePath().toStdString(), "");
}

// Paths, the slide show, the phone image size and the undo depth. The choose buttons change only
// the text of their edit, so Cancel on the sheet drops a chosen path like a typed one.
class GeneralPage : public PreferencesPage {
 public:
  GeneralPage(std::function<void(int)> post) : post_(std::move(post)) {
    setObjectName("SETTAB0");
    GeneralPageValues v = ReadGeneralPage();
    auto* form = new QFormLayout(this);
    plugin_ = Edit(v.pluginFolder, "1249");
    auto* pluginButton = ChooseButton("1250");
    form->addRow(U("Dossier des extensions Susie :"), WithButton(plugin_, pluginButton));
    form->addRow(new QLabel(U("Note : ne sera pris en compte qu'après redémarrage.")));
    editor_ = Edit(v.editor, "1253");
    auto* editorButton = ChooseButton("1255");
    form->addRow(U("Application externe :"), WithButton(editor_, editorButton));
    useEditor_ = Check("Éditer l'image avec l'application externe", v.editWithEditor, "1305");
    form->addRow(useEditor_);
    exiftool_ = Edit(v.exiftool, "1277");
    auto* exifButton = ChooseButton("1278");
    form->addRow(U("Exiftool :"), WithButton(exiftool_, exifButton));
    backup_ = Check("Copie de sauvegarde lors de l'écriture des infos géographiques", v.exifBackup, "1279");
    form->addRow(backup_);
    slide_ = Edit(v.slideTime, "1246");
    form->addRow(U("Diaporama (x 0,1 s) :"), slide_);
    soundPlayer_ = Edit(v.soundPlayer, "soundPlayer");
    soundPlayer_->setPlaceholderText(U("aucun (pas de son)"));
    auto* soundButton = ChooseButton("soundPlayerChoose");
    form->addRow(U("Lecteur des sons du diaporama :"), WithButton(soundPlayer_, soundButton));
    auto* phones = new QHBoxLayout;
    small_ = new QRadioButton("SH251iS");
    // The two radio buttons exclude each other because they share the page as parent; Apply can
    // therefore read the large one alone.
    small_->setObjectName("3171");
    large_ = new QRadioButton("SH505i");
    large_->setObjectName("3172");
    (v.largePhone ? large_ : small_)->setChecked(true);
    phones->addWidget(small_);
    phones->addWidget(large_);
    form->addRow(U("Image pour téléphone :"), phones);
    noPage_ = Check("Ne pas changer d'image par un clic sur les bords de la vue", v.noPage, "3243");
    winMax_ = Check("Fenêtre maximisée au démarrage", v.winMax, "3062");
    rethum_ = Check("Lors de l'ajout de la miniature, copier les info Exif du fichier d'origine", v.rethum, "3079");
    form->addRow(noPage_);
    form->addRow(winMax_);
    undo_ = Edit(v.undoDepth, "1247");
    form->addRow(U("Niveaux d'annulation (1 - 99) :"), undo_);
    form->addRow(rethum_);
    connect(pluginButton, &QPushButton::clicked, this, [this] {
      // The user points at a plug-in file, but the setting is its folder. A cancelled dialog
      // returns an empty string, and the edit then keeps its text.
      QString file = QFileDialog::getOpenFileName(this, U("Dossier des extensions Susie 32bit"), plugin_->text(),
                                                  U("Susie 32bit plug-in (*.SPI *.spi)"), nullptr,
                                                  QFileDialog::DontUseNativeDialog);
      if (!file.isEmpty()) plugin_->setText(Q(FolderWithSlash(file)));
    });
    connect(editorButton, &QPushButton::clicked, this, [this] {
      // Here the full path of the program is kept, unlike the plug-in row above, which keeps the
      // folder.
      QString file = QFileDialog::getOpenFileName(this, U("Application externe"), editor_->text(),
                                                  U("Application externe (*);;Tous les fichiers (*)"), nullptr,
                                                  QFileDialog::DontUseNativeDialog);
      if (!file.isEmpty()) editor_->setText(file);
    });
    connect(soundButton, &QPushButton::clicked, this, [this] {
      QString file = QFileDialog::getOpenFileName(this, U("Lecteur des sons du diaporama"), soundPlayer_->text(),
                                                  U(kProgramFilter), nullptr, QFileDialog::DontUseNativeDialog);
      if (!file.isEmpty()) soundPlayer_->setText(file);
    });
    connect(exifButton, &QPushButton::clicked, this, [this] {
      QString file = QFileDialog::getOpenFileName(this, "Exiftool", exiftool_->text(), "exiftool (exiftool*)", nullptr,
                                                  QFileDialog::DontUseNativeDialog);
      if (!file.isEmpty()) exiftool_->setText(file);
    });
  }
  bool Apply() override {
    GeneralPageValues v;
    v.pluginFolder = S(plugin_);
    v.editor = S(editor_);
    v.exiftool = S(exiftool_);
    v.editWithEditor = useEditor_->isChecked();
    v.exifBackup = backup_->isChecked();
    v.slideTime = S(slide_);
    v.soundPlayer = S(soundPlayer_);
    v.largePhone = large_->isChecked();
    v.noPage = noPage_->isChecked();
    v.winMax = winMax_->isChecked();
    v.rethum = rethum_->isChecked();
    v.undoDepth = S(undo_);
    // The counts are read at the time of OK, as ApplyGeneralPage compares them with the new depth
    // to tell whether the history must be emptied.
    const UndoHistories& h = undoHistories();
    // ApplyGeneralPage must stay first in this condition: with post_ in front, a sheet made
    // without a callback would skip storing the page. The command is posted only when the history
    // no longer fits.
    if (ApplyGeneralPage(v, h.undoHistoryCount, h.redoHistoryCount) && post_) post_(2039);
    return true;
  }

 private:
  // May be empty; it is tested before the call.
  std::function<void(int)> post_;
  QLineEdit *plugin_, *editor_, *exiftool_, *slide_, *soundPlayer_, *undo_;
  QCheckBox *useEditor_, *backup_, *noPage_, *winMax_, *rethum_;
  QRadioButton *small_, *large_;
};

// Thumbnail spacing, background colour, margin and thumbnail size. The colour has no edit of its
// own: it lives in colour_ and the sample label shows it.
class ViewPage : public PreferencesPage {
 public:
  ViewPage() {
    setObjectName("SETTAB1");
    ViewPageValues v = ReadViewPage();
    colour_ = v.background;
    auto* form = new QFormLayout(this);
    auto* spacing = new QHBoxLayout;
    group_ = new QButtonGroup(this);
    const char* names[] = {"Moyen", "Etroit", "Large"};
    for (int i = 0; i < 3; ++i) {
      auto* r = new QRadioButton(U(names[i]));
      r->setObjectName(QString::number(1450 + i));
      r->setChecked(v.spacing == i);
      // The button ids are the stored spacing values 0 to 2, so checkedId() can be handed on
      // without a table.
      group_->addButton(r, i);
      spacing->addWidget(r);
    }
    form->addRow(U("Espacement des images réduites :"), spacing);
    auto* colourRow = new QHBoxLayout;
    auto* colourButton = new QPushButton(U("Couleur"));
    colourButton->setObjectName("3230");
    sample_ = new QLabel;
    sample_->setObjectName("3232");
    sample_->setFixedSize(48, 20);
    colourRow->addWidget(colourButton);
    colourRow->addWidget(sample_);
    colourRow->addStretch(1);
    form->addRow(U("Couleur du fond :"), colourRow);
    margin_ = Edit(v.margin, "3074");
    form->addRow(U("Espace autour de l'image (pixels) :"), margin_);
    thumbs_ = Edit(v.thumbnailSize, "3081");
    form->addRow(U("Miniatures de grande taille (pixels) :"), thumbs_);
    PaintSample();
    connect(colourButton, &QPushButton::clicked, this, [this] {
      // The dialog starts from the colour chosen so far, which may not be stored yet. An invalid
      // colour means it was cancelled.
      QColor c = QColorDialog::getColor(ToQColor(colour_), this);
      if (!c.isValid()) return;
      // Packs red into the low byte, then green and blue: red 255, green 128 and blue 0 give 255 +
      // 128 * 256 = 33023. ToQColor takes it apart in the same order, so the two must change
      // together.
      colour_ = unsigned(c.red()) | unsigned(c.green()) << 8 | unsigned(c.blue()) << 16;
      PaintSample();
    });
  }
  bool Apply() override {
    // With no button checked, as after a stored spacing outside 0 to 2, checkedId() is -1; the
    // maximum turns that into entry 0.
    ApplyViewPage({std::max(0, group_->checkedId()), colour_, S(margin_), S(thumbs_)});
    return true;
  }

 private:
  static QColor ToQColor(unsigned c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
  // The style sheet needs the colour as text, and name() gives it in the form #rrggbb.
  void PaintSample() { sample_->setStyleSheet("background:" + ToQColor(colour_).name() + ";border:1px solid black"); }
  unsigned colour_ = 0;
  QButtonGroup* group_;
  QLabel* sample_;
  QLineEdit *margin_, *thumbs_;
};

// Five fixed crop sizes as two numbers each, and the two switches for how a crop is made.
class CropPage : public PreferencesPage {
 public:
  CropPage() {
    setObjectName("SETTAB2");
    CropPageValues v = ReadCropPage();
    auto* grid = new QGridLayout(this);
    twoStep_ = Check("Recadrage en 2 temps : définition de la taille du rectangle puis de sa position", v.twoStep, "3063");
    grid->addWidget(twoStep_, 0, 0, 1, 3);
    for (int i = 0; i < 5; ++i) {
      grid->addWidget(new QLabel(U("Recadrage fixe %1 :").arg(i + 1)), i + 1, 0);
      for (int k = 0; k < 2; ++k) {
        // Row i and column k map to preset 2 * i + k: the second field of the second row is preset
        // 3, named 1352. The Latin-1 bytes are a temporary that lives to the end of this
        // statement, long enough for Edit to copy the name.
        presets_[2 * i + k] = Edit(v.presets[2 * i + k], QString::number(1349 + 2 * i + k).toLatin1().constData());
        grid->addWidget(presets_[2 * i + k], i + 1, 1 + k);
      }
    }
    resize_ = Check("Après un recadrage libre, redimensionner à la taille ci-dessus", v.resizeAfterFree, "3091");
    grid->addWidget(resize_, 6, 0, 1, 3);
    // The empty row 7 takes the spare height, so the rows above stay together at the top.
    grid->setRowStretch(7, 1);
  }
  bool Apply() override {
    CropPageValues v;
    v.twoStep = twoStep_->isChecked();
    v.resizeAfterFree = resize_->isChecked();
    for (int i = 0; i < 10; ++i) v.presets[i] = S(presets_[i]);
    ApplyCropPage(v);
    return true;
  }

 private:
  QCheckBox *twoStep_, *resize_;
  QLineEdit* presets_[10];
};

// The matcher's dialog proposes "autopano.exe" in the folder the edit names
// ("Code Interne" names none).
QString MatcherProposal(const std::string& folderText) {
  if (folderText.empty() || folderText == LoadResString(2650)) return "autopano.exe";
  return Q(JoinPath(folderText, "autopano.exe"));
}

// Settings of the automatic alignment. Two parts of the page change as it is used: the number
// field follows the stereo-window choice, and one of two check boxes shows according to whether a
// matcher is detected.
class AlignPage : public PreferencesPage {
 public:
  AlignPage() {
    setObjectName("SETTAB5");
    AlignPageValues v = ReadAlignPage();
    auto* form = new QFormLayout(this);
    folder_ = Edit(v.matcherFolder, "1251");
    auto* choose = ChooseButton("1252");
    form->addRow(U("Dossier d'Autopano :"), WithButton(folder_, choose));
    hide_ = Check("Cacher la fenêtre Autopano", v.hideWindow, "3635");
    best_ = Check("Meilleure précision (+ lent)", v.bestPrecision, "3625");
    form->addRow(hide_);
    form->addRow(best_);
    noRotation_ = Check("Seulement alignement Horz/Vert (pas de rotation ni ajustement de taille)", v.noRotation, "3636");
    form->addRow(noRotation_);
    auto* kinds = new QHBoxLayout;
    kind_ = new QButtonGroup(this);
    const char* names[] = {"parallèle", "croisé", "auto"};
    for (int i = 0; i < 3; ++i) {
      auto* r = new QRadioButton(U(names[i]));
      r->setObjectName(QString::number(3640 + i));
      r->setChecked(v.inputKind == i);
      kind_->addButton(r, i);
      kinds->addWidget(r);
    }
    form->addRow(U("Type des images :"), kinds);
    choice_ = new QComboBox;
    choice_->setObjectName("3329");
    // The five texts fill entries 0 to 4 in the order of their ids, and the entry's index is the
    // stored window mode; a changed order would change what a stored number means.
    for (int id = 2843; id <= 2847; ++id) choice_->addItem(Q(LoadResString(id)));
    choice_->setCurrentIndex(v.windowChoice);
    // Both edits sit in the same row and showChoice shows at most one of them, so each keeps its
    // own text while the user switches between the modes.
    deviation_ = Edit(v.deviation, "3624");
    infinity_ = Edit(v.infinity, "3624");
    unit_ = new QLabel;
    unit_->setObjectName("3330");
    auto* deviationRow = new QHBoxLayout;
    deviationRow->addWidget(deviation_);
    deviationRow->addWidget(infinity_);
    deviationRow->addWidget(unit_);
    form->addRow(choice_);
    form->addRow(deviationRow);
    barrel_ = Check("Correction de barillet", v.barrel, "3622");
    barrelText_ = Edit(v.barrelText, "3623");
    form->addRow(barrel_, barrelText_);
    report_ = Check("Rapport", v.report, "3630");
    enlargedAdjust_ = Check("Ouvrir l'ajustement facile en fenêtre agrandie", v.enlargedAdjust, "3061");
    autoCrop_ = Check("Recadrage automatique", v.autoCrop, "3440");
    form->addRow(report_);
    form->addRow(enlargedAdjust_);
    form->addRow(autoCrop_);
    sharpen_ = Check("Netteté après l'ajustement", v.sharpen, "1377");
    sharpness_ = Edit(v.sharpness, "3115");
    sharpness_->setToolTip(U("0(Doux) -- 64(Dur)"));
    form->addRow(sharpen_, sharpness_);
    step_ = Edit(v.alignStep, "3161");
    form->addRow(U("Pas d'ajustement (G/D) (pixels) :"), step_);
    // Entry 3 shows the deviation with "%", entry 4 the infinity value with its unit text; the
    // other entries hide both edits and the unit.
    auto showChoice = [this] {
      int c = choice_->currentIndex();
      deviation_->setVisible(c == 3);
      infinity_->setVisible(c == 4);
      unit_->setVisible(c == 3 || c == 4);
      unit_->setText(c == 3 ? "%" : Q(LoadResString(2871)));
    };
    connect(choice_, &QComboBox::currentIndexChanged, this, showChoice);
    // Called once by hand, because the current entry was set before the signal was connected.
    showChoice();
    Detect();
    connect(choose, &QPushButton::clicked, this, [this] {
      QString file = QFileDialog::getOpenFileName(this, "Autopano Folder", MatcherProposal(S(folder_)),
                                                  U(kProgramFilter), nullptr, QFileDialog::DontUseNativeDialog);
      if (file.isEmpty()) return;
      folder_->setText(Q(FolderWithSlash(file)));
      Detect();
    });
    // Clearing the edit by hand runs the detection at once. textEdited is not sent for setText, so
    // the text that Detect() puts back does not call it again.
    connect(folder_, &QLineEdit::textEdited, this, [this](const QString& t) {
      if (t.isEmpty()) Detect();
    });
  }
  bool Apply() override {
    AlignPageValues v;
    // No checked button gives -1, which becomes the first kind.
    v.inputKind = std::max(0, kind_->checkedId());
    v.sharpen = sharpen_->isChecked();
    v.sharpness = S(sharpness_);
    v.barrel = barrel_->isChecked();
    v.barrelText = S(barrelText_);
    v.hideWindow = hide_->isChecked();
    v.bestPrecision = best_->isChecked();
    v.report = report_->isChecked();
    v.windowChoice = choice_->currentIndex();
    v.deviation = S(deviation_);
    v.infinity = S(infinity_);
    v.autoCrop = autoCrop_->isChecked();
    v.enlargedAdjust = enlargedAdjust_->isChecked();
    v.noRotation = noRotation_->isChecked();
    v.matcherFolder = S(folder_);
    v.alignStep = S(step_);
    ApplyAlignPage(v);
    // Shows the folder as it now stands in memory, since ApplyAlignPage shortens an overlong text
    // and runs the detection on it.
    folder_->setText(Q(shell().aligner.Autopano));
    return true;
  }

 private:
  // The detection gets a local copy of the folder text, and that string is shown again afterwards.
  // Just one of the two boxes is visible: hiding the matcher's window when one was found, best
  // precision when none was. The hidden box keeps its state and is still read by Apply.
  void Detect() {
    std::string folder = S(folder_);
    bool found = DetectFeatureMatcher(folder) != 0;
    folder_->setText(Q(folder));
    hide_->setVisible(found);
    best_->setVisible(!found);
  }
  QLineEdit *folder_, *deviation_, *infinity_, *barrelText_, *sharpness_, *step_;
  QCheckBox *hide_, *best_, *noRotation_, *barrel_, *report_, *enlargedAdjust_, *autoCrop_, *sharpen_;
  QButtonGroup* kind_;
  QComboBox* choice_;
  QLabel* unit_;
};

}  // namespace

// Kept for the life of the process and not written to the settings here. It is returned by
// reference, so the sheet can assign to it.
int& settingsLastTab() {
  static int tab = 0;
  return tab;
}

// Creates the pages before the tabs and restores the last tab before it starts to record changes.
// The pages have no parent at first; adding them as tabs makes them part of the sheet, which
// deletes them.
PreferencesSheet::PreferencesSheet(QWidget* parent, UiPort& ui, std::function<void(int)> postCommand)
    : QDialog(parent) {
  setObjectName("SETTEI");
  setWindowTitle(U("Préférences"));
  tabs_ = new QTabWidget;
  tabs_->setUsesScrollButtons(false);  // all six tabs in view
  // The order here is that of the tabs, of the titles below and of ApplyPages(). A new page needs
  // its title id at the same position, as the loop reads one for each page.
  pages_ = {new GeneralPage(std::move(postCommand)), new ViewPage, new CropPage, MakeLaunchPage(ui),
            MakeBrowserMenuPage(ui), new AlignPage};
  const int titles[] = {2806, 2807, 2808, 2809, 2810, 2841};
  for (size_t i = 0; i < pages_.size(); ++i) tabs_->addTab(pages_[i], Q(LoadResString(titles[i])));
  tabs_->setCurrentIndex(settingsLastTab());
  // Connected only now: the first addTab makes tab 0 current and sends this signal, which would
  // overwrite the remembered tab before it is restored.
  connect(tabs_, &QTabWidget::currentChanged, this, [](int index) { settingsLastTab() = index; });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // accept() is virtual, so OK reaches the sheet's own version, while Cancel closes without
  // applying a page.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);
}

// Pages are applied in order and nothing is rolled back. If the page at index 3 returns false,
// pages 0 to 2 are already applied, 4 and 5 are not asked, and the sheet turns to the tab at
// fault. The next OK starts again with page 0.
bool PreferencesSheet::ApplyPages() {
  for (size_t i = 0; i < pages_.size(); ++i)
    if (!pages_[i]->Apply()) {
      tabs_->setCurrentIndex(int(i));
      return false;
    }
  return true;
}

// The base accept() is what closes the dialog, so it is called only when the last page has been
// applied too.
void PreferencesSheet::accept() {
  if (ApplyPages()) QDialog::accept();
}

}  // namespace lentiva
