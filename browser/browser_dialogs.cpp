/*
 * Builds the browser's dialogs in code and runs each one modally, with the dialog object on the
 * stack. The Run functions fill their widgets from the frame state or the caller's layout, wait in
 * exec(), and return false on anything but acceptance before they store a result, so Cancel leaves
 * state, settings and files as they were. InstallBrowserDialogs hands these functions and two Qt
 * file dialogs to a browser as callbacks, through which the browser reaches them.
 */
#include "browser/browser_dialogs.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "browser/browser_commands.h"
#include "browser/browser_rename.h"
#include "browser/browser_window.h"
#include "core/settings.h"
#include "platform/message_box.h"
#include "platform/gui/qt_services.h"
#include "shell/base/frame_state.h"

namespace lentiva {
namespace {

QString Text(int id) { return QString::fromStdString(LoadResString(id)); }

// Gives an empty string when the user cancels; both callers test for that, so a cancelled choice
// keeps the path already typed in the field.
QString ChooseDestination(QWidget* parent, const QString& start) {
  return QFileDialog::getExistingDirectory(parent, Text(2798), start,
                                           QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

}  // namespace

bool RunToDirDialog(QWidget* parent, int command, bool twoFolders) {
  FrameState& s = frame();
  // Here the command only picks the wording of the title and the OK button. The dialog collects
  // folders and touches no file; copying or moving is left to the caller.
  bool move = command == 4217 || command == 4227;
  QDialog dialog(parent);
  dialog.setObjectName(twoFolders ? "TODIR2" : "TODIR");
  dialog.setWindowTitle(Text(move ? 2800 : 2801));
  auto* grid = new QGridLayout;
  auto* left = new QLineEdit(QString::fromStdString(s.ToDir), &dialog);
  left->setObjectName("3235");
  left->setMinimumWidth(360);
  // The right-hand field and its button exist in the one-folder form too, so the connections below
  // need no second case.
  auto* right = new QLineEdit(QString::fromStdString(s.ToDir2), &dialog);
  right->setObjectName("4229");
  auto* chooseLeft = new QPushButton("Choix...", &dialog);
  auto* chooseRight = new QPushButton("Choix...", &dialog);
  grid->addWidget(new QLabel(twoFolders ? "Dossier Gauche :" : "Dossier :", &dialog), 0, 0);
  grid->addWidget(left, 0, 1);
  grid->addWidget(chooseLeft, 0, 2);
  if (twoFolders) {
    grid->addWidget(new QLabel("Dossier Droite :", &dialog), 1, 0);
    grid->addWidget(right, 1, 1);
    grid->addWidget(chooseRight, 1, 2);
  } else {
    // These two are children of the dialog but in no layout here. Unless hidden they would appear
    // with the dialog, unplaced, on top of the other widgets.
    right->hide();
    chooseRight->hide();
  }
  // Capturing locals by reference holds because exec() below runs inside this function and the
  // connection ends with the dialog.
  QObject::connect(chooseLeft, &QPushButton::clicked, &dialog, [&] {
    QString folder = ChooseDestination(&dialog, left->text());
    if (!folder.isEmpty()) left->setText(folder);
  });
  QObject::connect(chooseRight, &QPushButton::clicked, &dialog, [&] {
    QString folder = ChooseDestination(&dialog, right->text());
    if (!folder.isEmpty()) right->setText(folder);
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(Text(move ? 2804 : 2805));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(grid);
  layout->addWidget(buttons);
  // The fields are read only after this line, while the dialog and its children still exist.
  if (dialog.exec() != QDialog::Accepted) return false;
  s.ToDir = left->text().toStdString();
  // With one folder ToDir2 keeps its earlier value; the hidden field is not read back.
  if (twoFolders) s.ToDir2 = right->text().toStdString();
  return true;
}

// The seven fields start from the saved texts with defaults applied. OK asks for confirmation
// first, and only a Yes closes the dialog as accepted; then the texts and the mode are saved and
// the series is renamed in that mode.
bool RunRenameSeriesDialog(BrowserWindow& browser) {
  FrameState& s = frame();
  std::array<std::string, 7> fields = RenameFieldsWithDefaults(s.szRename);
  QDialog dialog(&browser);
  dialog.setObjectName("FLRENAME");
  dialog.setWindowTitle(Text(2648));
  const char* modes[4] = {"Ajouter caractères", "Supprimer caractères", "Remplacer caractères", "Renommage complet"};
  auto* group = new QButtonGroup(&dialog);
  QLineEdit* edits[7];
  // The index i is the place in szRename and in the settings key; these numbers only name the
  // widgets. The last two are swapped: index 5 is 3156 and index 6 is 3155. The row for the
  // complete rename adds 4, 6, 5, so on screen the names run 3154, 3155, 3156.
  static const int kIds[7] = {3150, 3151, 3152, 3153, 3154, 3156, 3155};
  static const int kLengths[7] = {20, 20, 40, 40, 128, 128, 20};
  for (int i = 0; i < 7; ++i) {
    edits[i] = new QLineEdit(QString::fromStdString(fields[i]), &dialog);
    edits[i]->setObjectName(QString::number(kIds[i]));
    // The limit also cuts a text that is already in the field, so a longer saved value is
    // shortened here before the user sees it.
    edits[i]->setMaxLength(kLengths[i]);
  }
  auto* preview = new QLabel(&dialog);
  preview->setObjectName("3158");
  auto* form = new QGridLayout;
  for (int m = 0; m < 4; ++m) {
    auto* radio = new QRadioButton(QString::fromUtf8(modes[m]), &dialog);
    radio->setObjectName(QString::number(3143 + m));
    // The button's id is its row, 0 to 3, and is the very value stored in nRename. Reordering the
    // modes would change the meaning of saved settings.
    group->addButton(radio, m);
    form->addWidget(radio, m, 0);
  }
  form->addWidget(edits[0], 0, 1);
  form->addWidget(edits[1], 1, 1);
  auto* replace = new QHBoxLayout;
  replace->addWidget(edits[2]);
  replace->addWidget(new QLabel("-->", &dialog));
  replace->addWidget(edits[3]);
  form->addLayout(replace, 2, 1);
  auto* full = new QHBoxLayout;
  full->addWidget(edits[4]);
  full->addWidget(edits[6]);
  full->addWidget(edits[5]);
  form->addLayout(full, 3, 1);
  form->addWidget(new QLabel("[IMG_*.JPG] garde le n° d'origine", &dialog), 4, 1);
  form->addWidget(preview, 5, 1);
  // A stored mode outside the range still selects a button: 7 becomes 3 and -1 becomes 0.
  if (QAbstractButton* b = group->button(std::clamp(s.nRename, 0, 3))) b->setChecked(true);
  // Passes the typed texts through the same defaults as the final rename, so an empty field
  // previews as it would be applied.
  auto updatePreview = [&] {
    std::array<std::string, 7> f;
    for (int i = 0; i < 7; ++i) f[i] = edits[i]->text().toStdString();
    preview->setText(QString::fromStdString(RenamePreview(RenameFieldsWithDefaults(f))));
  };
  // Only the three fields of the complete rename row refresh the preview.
  for (int i : {4, 5, 6}) QObject::connect(edits[i], &QLineEdit::textChanged, &dialog, updatePreview);
  // The fields got their first texts before the connections were made, so no signal has filled the
  // preview yet.
  updatePreview();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  // No to the question keeps the dialog open with what was typed.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    char question[256];
    // The resource text is used as a printf format and receives the number of files as an int, so
    // any new wording must keep a matching conversion. A result longer than 255 bytes is cut.
    std::snprintf(question, sizeof question, LoadResString(2665).c_str(), int(browser.renameNames.size()));
    if (platform::MessageBox(platform::ToWindowRef(&dialog), question, LoadResString(2617),
                             platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES)
      dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(form);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  // The texts are saved as typed, without the defaults; those are applied again for the rename and
  // at the next opening. Saving comes before renaming, so the entries are kept whatever the rename
  // does.
  for (int i = 0; i < 7; ++i) {
    s.szRename[i] = edits[i]->text().toStdString();
    WriteSettingString("szRename" + std::to_string(i), s.szRename[i]);
  }
  // checkedId() is -1 when no button is checked, which is stored as mode 0.
  s.nRename = std::max(0, group->checkedId());
  WriteSettingInt("nRename", s.nRename);
  RenameSeriesFiles(browser.renameFolder, browser.renameNames, s.nRename, RenameFieldsWithDefaults(s.szRename));
  return true;
}

// Rows follow the toolbar table, not the layout passed in. The layout only decides which rows
// start ticked, and on OK it is rebuilt from top to bottom, so a different order in it is not
// kept: {B, A} comes back as {A, B} if the table has A first.
bool RunToolbarCustomiseDialog(QWidget* parent, std::vector<int>& layout) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QString::fromStdString(BrowserButtonText(4231)));
  auto* list = new QListWidget(&dialog);
  int position = 0;
  for (const BrowserButton& b : BrowserToolbarTable()) {
    auto* item = new QListWidgetItem(b.command ? QString::fromStdString(BrowserButtonText(b.command)) : "―――――",
                                     list);
    item->setData(Qt::UserRole, b.command);
    item->setData(Qt::UserRole + 1, position++);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Separators all carry command 0, so the layout cannot tell which of them it holds; each one
    // therefore starts ticked.
    bool shown = b.command == 0 || std::find(layout.begin(), layout.end(), b.command) != layout.end();
    item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Reset,
                                       &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Reset only changes the ticks and leaves the dialog open; the layout changes on OK alone.
  QObject::connect(buttons->button(QDialogButtonBox::Reset), &QPushButton::clicked, &dialog, [&] {
    std::vector<int> defaults = DefaultBrowserToolbar();
    for (int i = 0; i < list->count(); ++i) {
      int id = list->item(i)->data(Qt::UserRole).toInt();
      bool shown = id == 0 || std::find(defaults.begin(), defaults.end(), id) != defaults.end();
      list->item(i)->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
    }
  });
  auto* box = new QVBoxLayout(&dialog);
  box->addWidget(list);
  box->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  layout.clear();
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked) layout.push_back(list->item(i)->data(Qt::UserRole).toInt());
  return true;
}

// The callbacks are kept in the browser itself and hold a plain pointer to it, so a copy of them
// must not be called after the browser is gone.
void InstallBrowserDialogs(BrowserWindow& browser) {
  BrowserWindow* w = &browser;
  browser.dialogs.chooseFolder = [w](const std::string& title, const std::string& start) {
    return QFileDialog::getExistingDirectory(w, QString::fromStdString(title), QString::fromStdString(start),
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog)
        .toStdString();
  };
  // Returns an empty string on Cancel.
  browser.dialogs.csvFileName = [w](const std::string& start) {
    QFileDialog dialog(w, "Save file info. in TEXT file", QString::fromStdString(start), "CSV file (*.CSV *.csv)");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // A file at the chosen name is asked about when it is written, so that
    // the answer is about that very file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added only when the typed name has no suffix: "list" becomes "list.csv".
    dialog.setDefaultSuffix("csv");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
    return dialog.selectedFiles().first().toStdString();
  };
  // The browser uses the one-folder form; the two-folder form is reached through the frame's hook.
  browser.dialogs.toDir = [w](int command) { return RunToDirDialog(w, command, false); };
  browser.dialogs.renameSeries = [w] { return RunRenameSeriesDialog(*w); };
  browser.dialogs.customiseToolbar = [w](std::vector<int>& layout) { return RunToolbarCustomiseDialog(w, layout); };
}

}  // namespace lentiva
