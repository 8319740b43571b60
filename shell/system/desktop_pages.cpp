/*
 * Builds two Qt preference pages and the checks and messages behind them. The launch page gathers
 * its choices in widgets and carries them out in Apply; the browser page does the same, except
 * that its menu check box installs or removes the browser extension the moment it is toggled. Both
 * read the shared frame state when built and write back to it, and to the settings, in Apply. An
 * Apply that returns false means the page must stay open, which the browser page uses when
 * CheckDownloadFolder refuses the folder. RunMenuExtDialog wraps the browser page in a modal
 * dialog that follows the same rule.
 */
#include "shell/system/desktop_pages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/settings.h"
#include "platform/file_door.h"
#include "platform/message_box.h"
#include "shell/edit/small_dialogs.h"
#include "shell/base/frame_state.h"
#include "shell/base/ui_port.h"
#include "shell/state/shell_state.h"
#include "shell/system/desktop_integration.h"
#include "shell/system/preferences_page.h"
#include "shell/system/secret_store.h"

namespace lentiva {
namespace {

using namespace platform;

QString U(const char* text) { return QString::fromUtf8(text); }

void ReportDesktopFoldersProblem() {
  MessageBox(shell().mainWindow, DesktopFoldersProblem(), "Lentiva", MB_OK | MB_ICONWARNING);
}

// Puts `arg` in place of the first "%s" of a resource text; a later one stays as it is. With
// "Create %s?" and "/a/b" the result is "Create /a/b?". A text without the placeholder comes back
// unchanged, so the argument is then not shown.
std::string Format(int id, const std::string& arg) {
  std::string t = LoadResString(id);
  size_t p = t.find("%s");
  return p == std::string::npos ? t : t.replace(p, 2, arg);
}

// The constructor copies the present state into widgets and Apply compares and stores. Nothing on
// the desktop is touched before Apply.
class LaunchPage : public PreferencesPage {
 public:
  explicit LaunchPage(UiPort& ui) : ui_(ui) {
    setObjectName("SETTAB3");
    auto* v = new QVBoxLayout(this);
    auto* sendTo = new QHBoxLayout;
    sendTo->addWidget(new QLabel(U("Envoyer vers :")));
    auto* add = new QPushButton(U("Ajoute"));
    add->setObjectName("1207");
    auto* remove = new QPushButton(U("Enlève"));
    remove->setObjectName("1209");
    sendTo->addWidget(add);
    sendTo->addWidget(remove);
    sendTo->addStretch(1);
    v->addLayout(sendTo);
    // The two buttons record a wish and do nothing visible. The last click wins: add followed by
    // remove leaves 2, and Apply then removes the link.
    connect(add, &QPushButton::clicked, this, [this] { sendToAction_ = 1; });
    connect(remove, &QPushButton::clicked, this, [this] { sendToAction_ = 2; });
    auto* assoc = new QHBoxLayout;
    const char* ids[] = {"1237", "1276", "1239"};
    const char* names[] = {".DAS", ".JPS", ".JPG"};
    for (int i = 0; i < kFileAssociationCount; ++i) {
      // The state found at opening is kept beside the check box, so that Apply acts on the
      // associations the user really changed.
      started_[i] = IsAssociated(FileAssociations()[i]);
      checks_[i] = new QCheckBox(names[i]);
      checks_[i]->setObjectName(ids[i]);
      checks_[i]->setChecked(started_[i]);
      assoc->addWidget(checks_[i]);
    }
    assoc->addStretch(1);
    v->addLayout(assoc);
    choice_ = ComsetOpen(frame());
    // The stereo layout of a file opened from outside, and how it is shown.
    auto* columns = new QHBoxLayout;
    auto* layoutBox = new QGroupBox(U("Format des images stéréo"));
    auto* layoutColumn = new QVBoxLayout(layoutBox);
    auto* formatBox = new QGroupBox(U("Mode de visualisation stéréo"));
    auto* formatColumn = new QVBoxLayout(formatBox);
    layouts_ = new QButtonGroup(this);
    const int layoutTexts[] = {2981, 2982, 2983, 2984, 2985, 2986, 2987, 2988, 2989, 2990, 2991};
    // A doubled "&&" shows one ampersand; a single one would be taken by Qt as the mark of a
    // shortcut key.
    static const char* const kLayouts[] = {"Côte-à-Côte", "Dessus-Dessous", "Entrelacé", "Anaglyphe (N&&B)",
                                           "SIS", "Anaglyphe(Couleur)", "Tri-Delta (HH)",
                                           "Tri-Delta (BB)", "G-D-G", "Image unique",
                                           "Demander avant d'ouvrir l'image"};
    // The index is the button's id in the group and also the stored layout value, so the order of
    // the labels must not change. Index 3 gets the object name "2984" and is checked when
    // choice_.layout is 3. The bound 11 must match the length of both arrays.
    for (int i = 0; i < 11; ++i) {
      auto* r = new QRadioButton(U(kLayouts[i]));
      r->setObjectName(QString::number(layoutTexts[i]));
      r->setChecked(choice_.layout == i);
      layouts_->addButton(r, i);
      layoutColumn->addWidget(r);
    }
    formats_ = new QButtonGroup(this);
    static const char* const kFormats[] = {"Côte-à-Côte", "Dessus-Dessous", "Entrelacé", "Anaglyphe N&&B",
                                           "Anaglyphe couleur", "Page-flip"};
    // As with the layouts, the index is the stored format: index 2 is named "1502" and gives
    // choice_.format 2.
    for (int i = 0; i < 6; ++i) {
      auto* r = new QRadioButton(U(kFormats[i]));
      r->setObjectName(QString::number(1500 + i));
      r->setChecked(choice_.format == i);
      formats_->addButton(r, i);
      formatColumn->addWidget(r);
    }
    full_ = new QCheckBox(U("Mode plein-écran"));
    full_->setObjectName("1430");
    full_->setChecked(choice_.fullScreen);
    quit_ = new QCheckBox(U("Quitter le programme sur la touche Échap"));
    quit_->setObjectName("1431");
    quit_->setChecked(choice_.quit);
    quit_->setVisible(choice_.fullScreen);
    swap_ = new QCheckBox(U("Échanger Gauche/Droite"));
    swap_->setObjectName("3141");
    swap_->setChecked(choice_.swap);
    formatColumn->addSpacing(8);
    formatColumn->addWidget(full_);
    formatColumn->addWidget(quit_);
    formatColumn->addWidget(swap_);
    formatColumn->addStretch(1);
    columns->addWidget(layoutBox);
    columns->addWidget(formatBox);
    v->addLayout(columns);
    v->addStretch(1);
    // The quit option has a meaning in full screen alone, so it is hidden and cleared when that is
    // switched off; switching it on again starts with it unchecked. The connection is made after
    // the initial values are set, so filling the page does not trigger it.
    connect(full_, &QCheckBox::toggled, this, [this](bool on) {
      quit_->setVisible(on);
      if (!on) quit_->setChecked(false);
    });
  }
  // Returns true on every path, so a desktop failure is reported but does not hold the sheet open.
  // The start options are stored first and are therefore kept even when the desktop part is given
  // up below.
  bool Apply() override {
    // checkedId() is -1 when no button is checked, as happens when the stored value lies outside
    // the list; 0, the first choice, is then stored.
    choice_.layout = std::max(0, layouts_->checkedId());
    choice_.format = std::max(0, formats_->checkedId());
    choice_.fullScreen = full_->isChecked();
    choice_.quit = choice_.fullScreen && quit_->isChecked();
    choice_.swap = swap_->isChecked();
    ComsetOk(choice_, frame());
    bool changes = sendToAction_ != 0;
    // An association counts as changed when its box differs from the state at opening. Boxes
    // changed and changed back leave `changes` false, and the folder check below is then skipped.
    for (int i = 0; i < kFileAssociationCount; ++i) changes = changes || checks_[i]->isChecked() != started_[i];
    // The desktop folders matter when something is to be written there, so a problem with them is
    // not reported for an unchanged page. The Send To wish is dropped here, while started_ keeps
    // its old values, so a later Apply sees the same boxes as changed again.
    if (changes && !DesktopFoldersProblem().empty()) {
      ReportDesktopFoldersProblem();
      sendToAction_ = 0;
      return true;
    }
    if (sendToAction_ != 0) {
      const bool make = sendToAction_ == 1;
      const FileStatus done = make ? CreateSendToLink(shell().programPath) : RemoveSendToLink();
      if (!done) ui_.MessageBox(SendToFailureText(make, done), LoadResString(2505), MB_OK | MB_ICONWARNING);
    }
    // The wish is used up whether or not it succeeded, so a second Apply does not repeat it
    // without a new click.
    sendToAction_ = 0;
    for (int i = 0; i < kFileAssociationCount; ++i) {
      bool on = checks_[i]->isChecked();
      if (on == started_[i]) continue;
      if (on)
        Associate(FileAssociations()[i], shell().programPath);
      else
        RemoveAssociation(FileAssociations()[i]);
      // The new state becomes the base for the next comparison; without this, a second Apply on
      // the same page would register or remove it again.
      started_[i] = on;
    }
    return true;
  }

 private:
  UiPort& ui_;
  int sendToAction_ = 0;  // 1 create, 2 delete
  bool started_[kFileAssociationCount] = {};
  QCheckBox* checks_[kFileAssociationCount] = {};
  ComsetChoice choice_;
  QButtonGroup *layouts_, *formats_;
  QCheckBox *full_, *quit_, *swap_;
};

// Menu check box, download mode, folder and credentials. Toggling the menu takes effect
// immediately, and leaving the page without Apply does not undo it; the other fields wait for
// Apply.
class BrowserMenuPage : public PreferencesPage {
 public:
  // `dialog` chooses the object name and the wording for the stand-alone dialog or the sheet; the
  // behaviour is the same in both.
  BrowserMenuPage(UiPort& ui, bool dialog) : ui_(ui) {
    setObjectName(dialog ? "MENUEXT" : "SETTAB4");
    FrameState& f = frame();
    auto* v = new QVBoxLayout(this);
    auto* menu = new QCheckBox(dialog ? U("Activer le menu contextuel IE")
                                      : U("Actives le menu contextuel dans Internet Explorer"));
    menu->setObjectName("1216");
    menu->setChecked(BrowserMenuInstalled());
    v->addWidget(menu);
    note_ = new QLabel;
    note_->setObjectName("browserMenuNote");
    note_->setWordWrap(true);
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(note_);
    ShowNote();
    // Connected after the box has received its initial state, so opening the page installs or
    // removes nothing.
    connect(menu, &QCheckBox::toggled, this, [this, menu](bool on) {
      // The menu changes at once, not at OK.
      if (!DesktopFoldersProblem().empty()) {
        ReportDesktopFoldersProblem();
        // The box has already flipped when toggled arrives, so it is set back to what is really
        // installed. The blocker keeps that correction from emitting toggled again and running
        // this handler a second time.
        QSignalBlocker quiet(menu);
        menu->setChecked(BrowserMenuInstalled());
        return;
      }
      if (!on) {
        RemoveBrowserMenu();
      } else if (!InstallBrowserMenu(BrowserHostPath())) {
        // Nothing half-written stays behind.
        RemoveBrowserMenu();
        // Same precaution as above: unchecking the box with signals on would enter the handler
        // again with `on` false.
        QSignalBlocker quiet(menu);
        menu->setChecked(false);
        ui_.MessageBox(BrowserMenuFailureText(), LoadResString(2505), MB_OK | MB_ICONWARNING);
      }
      ShowNote();
    });
    modes_ = new QButtonGroup(this);
    const char* texts[] = {"Utiliser un fichier temporaire", "Enregistrer le fichier dans ce dossier",
                           "Demander le nom du fichier"};
    // The index is the value of nMenuext and the group id: 0 for a temporary file, 1 for the
    // folder below, 2 for asking. Mode 1 is the one that CheckDownloadFolder and the folder button
    // refer to by number.
    for (int i = 0; i < 3; ++i) {
      auto* r = new QRadioButton(U(texts[i]));
      r->setObjectName(QString::number(1220 + i));
      r->setChecked(f.nMenuext == i);
      modes_->addButton(r, i);
      v->addWidget(r);
    }
    auto* folderRow = new QHBoxLayout;
    folder_ = new QLineEdit(QString::fromStdString(f.downloadFolder));
    folder_->setObjectName("1224");
    auto* choose = new QPushButton(dialog ? U("Dossier...") : U("Choix..."));
    choose->setObjectName("1223");
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(choose);
    v->addLayout(folderRow);
    connect(choose, &QPushButton::clicked, this, [this] {
      QString dir = QFileDialog::getExistingDirectory(this, QString::fromStdString(LoadResString(2613)),
                                                      folder_->text(), QFileDialog::DontUseNativeDialog);
      // An empty result means the choice was cancelled; the folder and the mode stay as they were.
      if (dir.isEmpty()) return;
      folder_->setText(dir);
      // Picking a folder also selects mode 1, the one that saves into it.
      modes_->button(1)->setChecked(true);
    });
    auto* grid = new QGridLayout;
    user_ = new QLineEdit(QString::fromStdString(f.userName));
    user_->setObjectName("3284");
    user_->setMaxLength(49);
    pass_ = new QLineEdit(QString::fromStdString(f.password));
    pass_->setObjectName("3285");
    pass_->setMaxLength(49);
    pass_->setEchoMode(QLineEdit::Password);
    grid->addWidget(new QLabel(U("Utilisateur :")), 0, 0);
    grid->addWidget(user_, 0, 1);
    grid->addWidget(new QLabel(U("Mot de passe :")), 1, 0);
    grid->addWidget(pass_, 1, 1);
    v->addLayout(grid);
    v->addStretch(1);
  }
  // The folder is checked before anything is stored, so a refusal leaves the frame state and the
  // settings untouched and keeps the page open.
  bool Apply() override {
    FrameState& f = frame();
    int mode = std::max(0, modes_->checkedId());
    std::string folder;
    if (!CheckDownloadFolder(ui_, folder_->text().toStdString(), mode, folder)) return false;
    f.downloadFolder = folder;
    WriteSettingString("Menuextdir", folder);
    f.nMenuext = mode;
    WriteSettingInt("nMenuext", mode);
    // The same limit as the fields' maximum length. It counts UTF-16 units, not bytes: 49 letters
    // "é" become 98 bytes in the std::string.
    f.userName = user_->text().left(49).toStdString();
    f.password = pass_->text().left(49).toStdString();
    if (!f.userName.empty()) WriteSettingString("UserName", f.userName);
    if (!f.password.empty()) {
      std::string why;
      // The password goes to the secret store and not to the settings. If it cannot be kept, the
      // user is told why, but it stays in the frame state for this run and the page still closes.
      if (!StorePassword(f.password, &why)) ui_.MessageBox(PasswordNotKeptText(why), LoadResString(2515), MB_OK | MB_ICONWARNING);
    }
    return true;
  }

 private:
  // Where the extension is and what the browser needs, while it is installed.
  void ShowNote() {
    // Called once while the page is built and again after each menu change, so that the note's
    // visibility follows the installed state.
    note_->setVisible(BrowserMenuInstalled());
    note_->setText(QString::fromStdString(BrowserMenuNoteText()));
  }

  UiPort& ui_;
  QLabel* note_;
  QButtonGroup* modes_;
  QLineEdit *folder_, *user_, *pass_;
};

}  // namespace

// Normalises the text, accepts or refuses an empty result by mode, then expands it to a full path
// and offers to create a missing folder. A folder that was typed is checked in every mode, not
// just in mode 1. Use `folder` only after a true result: some refusals leave the rejected path in
// it.
bool CheckDownloadFolder(UiPort& ui, const std::string& typed, int mode, std::string& folder) {
  folder = NormaliseDownloadFolder(typed);
  if (folder.empty()) {
    // Modes 0 and 2 do not need a folder, so an empty one is accepted and stored as "". Mode 1
    // saves into it and cannot do without.
    if (mode != 1) return true;
    ui.MessageBox(LoadResString(2613), LoadResString(2515), MB_OK | MB_ICONWARNING);
    return false;
  }
  // Never a folder under whatever the working folder happens to be.
  folder = ExpandDownloadFolder(typed);
  if (folder.empty()) {
    ui.MessageBox("Le dossier de téléchargement « " + typed +
                      " » n'est pas un chemin complet : écrivez-le depuis la racine (/...) ou depuis le dossier "
                      "personnel (~/...).",
                  LoadResString(2515), MB_OK | MB_ICONWARNING);
    return false;
  }
  QString q = QString::fromStdString(folder);
  if (QFileInfo(q).isDir()) return true;
  // Answering No returns to the page, where the text can be corrected, instead of storing a folder
  // that does not exist.
  if (ui.MessageBox(Format(2614, folder), folder, MB_YESNO) != IDYES) return false;
  // The folder is looked at again after it was made, so true is returned for a directory that is
  // really there.
  if (!platform::MakeFolder(folder) || !QFileInfo(q).isDir()) {
    ui.MessageBox(LoadResString(2615), folder, MB_OK | MB_ICONWARNING);
    return false;
  }
  return true;
}

std::string BrowserMenuNoteText() {
  return "Extension « Ouvrir avec LVA » installée dans le dossier " + BrowserExtensionFolder() +
         ". Le navigateur doit la charger : dans Chromium, ouvrez chrome://extensions, activez le mode développeur "
         "et chargez ce dossier comme extension non empaquetée ; dans Firefox, ouvrez about:debugging et chargez "
         "le fichier manifest.json de ce dossier. Le menu contextuel apparaît ensuite sur les images et les liens.";
}

std::string BrowserMenuFailureText() {
  return "Impossible d'installer le menu contextuel du navigateur dans le dossier " + BrowserExtensionFolder() + ".";
}

std::string SendToFailureText(bool made, const FileStatus& why) {
  return std::string(made ? "Le lien « Envoyer vers » n'a pas été créé : "
                          : "Le lien « Envoyer vers » n'a pas été enlevé : ") +
         why.Text();
}

// Replaces the program's file name with the host's: "/opt/x/prog" gives
// "/opt/x/lentiva-browser-host". A program path without a slash gives "./lentiva-browser-host",
// relative to the working folder.
std::string BrowserHostPath() {
  std::string program = shell().programPath;
  size_t slash = program.rfind('/');
  return (slash == std::string::npos ? std::string(".") : program.substr(0, slash)) + "/lentiva-browser-host";
}

PreferencesPage* MakeLaunchPage(UiPort& ui) { return new LaunchPage(ui); }
PreferencesPage* MakeBrowserMenuPage(UiPort& ui) { return new BrowserMenuPage(ui, false); }

// Runs modally and returns when the dialog is closed. Cancel drops the mode, folder and
// credentials typed, but not a menu change, which was made when the box was toggled.
void RunMenuExtDialog(QWidget* parent, UiPort& ui) {
  QDialog dialog(parent);
  dialog.setObjectName("MENUEXT");
  dialog.setWindowTitle(U("Préférences menu contextuel IE"));
  auto* page = new BrowserMenuPage(ui, true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // OK closes the dialog if Apply agrees; otherwise it stays open with the user's text. Capturing
  // locals by reference works because exec() returns before they go out of scope.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    if (page->Apply()) dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // The layout makes the page and the buttons children of the dialog, which deletes them when it
  // goes out of scope.
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(page);
  layout->addWidget(buttons);
  dialog.exec();
}

}  // namespace lentiva
