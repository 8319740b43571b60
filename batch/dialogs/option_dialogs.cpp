/*
 * Runs one modal dialog per call to edit the batch wizard's output, alignment and value settings.
 * RunBatchOptionDialog() picks a runner by name, and each runner here builds its widgets on a
 * stack QDialog from shell(), frame() or the session's BatchOptions, blocks in exec(), and copies
 * the widgets back after OK. Shell and frame values go to the live state and to the settings
 * store, while the BatchOptions values stay in the session. Several click handlers change the live
 * state before OK, and Cancel does not undo those. The dialog owns its widgets, so their contents
 * have to be read before the runner returns.
 */
#include "batch/dialogs/option_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "batch/batch_start.h"
#include "batch/batch_wizard.h"
#include "batch/dialogs/multi_adjust_dialog.h"
#include "batch/option_rules.h"
#include "core/settings.h"
#include "shell/files/mpo_save_options.h"
#include "shell/base/frame_settings.h"
#include "stereo/aligner_params.h"
#include "shell/base/frame_state.h"
#include "shell/state/shell_state.h"

namespace lentiva {
namespace {

// Appends the buttons to the end of the layout, so callers run it after their other rows are in.
// The two connections turn the clicks into the result that exec() returns.
QDialogButtonBox* OkCancel(QDialog* d, QLayout* layout) {
  auto* box = new QDialogButtonBox(d);
  box->addButton("OK", QDialogButtonBox::AcceptRole);
  box->addButton("Annuler", QDialogButtonBox::RejectRole);
  QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
  layout->addWidget(box);
  return box;
}

// Entries depend on ext, but the selection is shared: the BMP and TIFF dialogs both read and write
// nGensyoku. The clamp holds a stored number to 0..8, so 12 would select entry 8 and -1 entry 0.
QComboBox* ColourList(QWidget* parent, int ext) {
  auto* list = new QComboBox(parent);
  list->setObjectName("control3501");
  for (const std::string& e : ColourListEntries(ext)) list->addItem(QString::fromStdString(e));
  list->setCurrentIndex(std::clamp(shell().nGensyoku, 0, 8));
  return list;
}

void RunBmpOptions(QWidget* parent, int ext) {
  QDialog d(parent);
  d.setWindowTitle("Param. Fichier de sortie (Bmp/Png/Gif)");
  auto* layout = new QVBoxLayout(&d);
  QComboBox* list = ColourList(&d, ext);
  layout->addWidget(list);
  OkCancel(&d, layout);
  // Returning here leaves both nGensyoku and its stored setting as they were, since the list has
  // no handler that writes while the dialog is open.
  if (d.exec() != QDialog::Accepted) return;
  shell().nGensyoku = list->currentIndex();
  WriteSettingInt("nGensyoku", shell().nGensyoku);
}

void RunTiffOptions(QWidget* parent) {
  QDialog d(parent);
  d.setWindowTitle("Param. Fichier de sortie (Tiff)");
  auto* layout = new QVBoxLayout(&d);
  // The format is fixed to 4 here, where RunBmpOptions() passes on the session's output extension.
  QComboBox* list = ColourList(&d, 4);
  layout->addWidget(list);
  QRadioButton* radios[4];
  const char* texts[4] = {"Pas de compression", "Compression PackBits", "Compression ZIP", "Compression LZW"};
  // The index is the TiffComp value itself, so the order of the texts must not change: 2 is ZIP
  // and gets the name control1384. The buttons share one parent, which makes them exclusive. A
  // stored value outside 0..3 leaves all four clear.
  for (int i = 0; i < 4; ++i) {
    radios[i] = new QRadioButton(texts[i], &d);
    radios[i]->setObjectName(QString("control%1").arg(1382 + i));
    radios[i]->setChecked(frame().TiffComp == i);
    layout->addWidget(radios[i]);
  }
  OkCancel(&d, layout);
  if (d.exec() != QDialog::Accepted) return;
  shell().nGensyoku = list->currentIndex();
  WriteSettingInt("nGensyoku", shell().nGensyoku);
  // With no button checked the loop ends without an assignment, and the old TiffComp is written
  // back unchanged.
  for (int i = 0; i < 4; ++i)
    if (radios[i]->isChecked()) {
      frame().TiffComp = i;
      break;
    }
  WriteSettingInt("TiffComp", frame().TiffComp);
}

// MSAVEJPG, MSAVEANA and MSAVEMPO share one procedure; each shows its controls.
void RunJpegOptions(QWidget* parent, const std::string& kind, BatchOptions& options) {
  // With both flags false the dialog is the plain JPEG one. The controls of the other kinds stay
  // null pointers, and later code has to test the kind or the pointer before touching them.
  const bool mpo = kind == "MSAVEMPO", ana = kind == "MSAVEANA";
  // The handlers below work on this live state, not on a copy. Target size on/off, quality and the
  // thumbnail flag therefore change on the click, and Cancel skips only the code after exec().
  FrameState& f = frame();
  QDialog d(parent);
  d.setWindowTitle(mpo ? "Param. Fichier de sortie (MPO)"
                       : ana ? "Param. Fichier de sortie (Anaglyphe JPEG)" : "Param. Fichier de sortie (Jpeg)");
  auto* layout = new QVBoxLayout(&d);
  auto* targetRow = new QHBoxLayout;
  auto* target = new QCheckBox("Taille cible", &d);
  auto* targetEdit = new QLineEdit(QString::number(f.nTgtSize[1]), &d);
  auto* octets = new QLabel("octets", &d);
  targetRow->addWidget(target);
  targetRow->addWidget(targetEdit);
  targetRow->addWidget(octets);
  layout->addLayout(targetRow);
  auto* qualityRow = new QHBoxLayout;
  auto* qualityLabel = new QLabel("Qualité image :", &d);
  auto* qualityValue = new QLabel(QString::number(f.nQuality), &d);
  auto* bar = new QScrollBar(Qt::Horizontal, &d);
  bar->setRange(kJpegQuality.low, kJpegQuality.high);
  bar->setPageStep(10);
  bar->setValue(f.nQuality);
  bar->setMinimumWidth(200);
  qualityRow->addWidget(qualityLabel);
  qualityRow->addWidget(qualityValue);
  qualityRow->addWidget(bar, 1);
  layout->addLayout(qualityRow);
  // One flag, nSamnail, serves two captions: keeping the Exif data for MPO, adding a thumbnail for
  // the other two kinds.
  auto* thumbnail = new QCheckBox(mpo ? "Garder les données Exif" : "Ajouter miniature au fichier", &d);
  thumbnail->setChecked(f.nSamnail == 1);
  layout->addWidget(thumbnail);
  QCheckBox* rethum = nullptr;
  QCheckBox* noGhost = nullptr;
  if (!mpo && !ana) {
    rethum = new QCheckBox("Lors de l'ajout de la miniature, copier les info Exif du fichier d'origine", &d);
    rethum->setChecked(shell().nRethum == 1);
    layout->addWidget(rethum);
  }
  if (ana) {
    noGhost = new QCheckBox("Pas de fantômes de compression", &d);
    noGhost->setChecked(options.NoCompressionGhosting == 1);
    layout->addWidget(noGhost);
  }
  QRadioButton *fuji = nullptr, *ds = nullptr;
  QCheckBox *resize = nullptr, *exifTime = nullptr;
  QLabel* borderLabel = nullptr;
  QLineEdit *border = nullptr, *year = nullptr, *month = nullptr, *day = nullptr;
  if (mpo) {
    // A snapshot used only to fill the controls. Later changes go through the SetMpo functions,
    // and visibility() asks for the current state again instead of reading m. Any type other than
    // 1 selects the Fuji button.
    const MpoSaveOptions m = CurrentMpoSaveOptions();
    fuji = new QRadioButton("For Fuji 3D Camera", &d);
    ds = new QRadioButton("For Nintendo 3DS", &d);
    (m.type == 1 ? ds : fuji)->setChecked(true);
    resize = new QCheckBox("Resize to 640x480", &d);
    resize->setChecked(m.resize == 1);
    borderLabel = new QLabel("Border(pixels) :", &d);
    border = new QLineEdit(QString::number(m.border), &d);
    exifTime = new QCheckBox("EXIF Time : ", &d);
    exifTime->setChecked(m.exifTime == 1);
    year = new QLineEdit(QString::number(m.year), &d);
    month = new QLineEdit(QString::number(m.month), &d);
    day = new QLineEdit(QString::number(m.day), &d);
    auto* grid = new QGridLayout;
    grid->addWidget(fuji, 0, 0);
    grid->addWidget(ds, 0, 1);
    grid->addWidget(resize, 1, 0);
    grid->addWidget(borderLabel, 1, 1);
    grid->addWidget(border, 1, 2);
    grid->addWidget(exifTime, 2, 0);
    grid->addWidget(year, 2, 1);
    grid->addWidget(month, 2, 2);
    grid->addWidget(day, 2, 3);
    layout->addLayout(grid);
  }
  // Brings the controls in line with the live state, so each handler changes the state first and
  // calls this afterwards. Target size and quality exclude each other: with nTgtSize[0] at 1 the
  // size edit shows and the quality bar hides. Calling setChecked() on target is no loop, because
  // its handler listens to clicked, which only a user's click emits, not a change made by code.
  auto visibility = [&] {
    const bool on = f.nTgtSize[0] == 1;
    target->setChecked(on);
    targetEdit->setVisible(on);
    octets->setVisible(on);
    qualityLabel->setVisible(!on);
    qualityValue->setVisible(!on);
    bar->setVisible(!on);
    if (rethum) rethum->setVisible(f.nSamnail == 1);
    if (mpo) {
      const MpoPanelVisibility v = CurrentMpoPanelControls();
      fuji->setVisible(v.typeButtons);
      ds->setVisible(v.typeButtons);
      resize->setVisible(v.resizeBox);
      exifTime->setVisible(v.exifTime);
      borderLabel->setVisible(v.border);
      border->setVisible(v.border);
      for (QLineEdit* e : {year, month, day}) e->setVisible(v.dateEdits);
    }
  };
  // Qt emits actionTriggered after moving the slider position but before the value follows. That
  // gap lets QualityAfterScroll() work out the step from the old quality and setSliderPosition()
  // replace Qt's own step with it. Listening to valueChanged instead would come too late to tell a
  // line step from a page step.
  QObject::connect(bar, &QScrollBar::actionTriggered, &d, [&](int action) {
    OptionScrollCode code = OptionScrollCode::Other;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: code = OptionScrollCode::LineLeft; break;
      case QAbstractSlider::SliderSingleStepAdd: code = OptionScrollCode::LineRight; break;
      case QAbstractSlider::SliderPageStepSub: code = OptionScrollCode::PageLeft; break;
      case QAbstractSlider::SliderPageStepAdd: code = OptionScrollCode::PageRight; break;
      case QAbstractSlider::SliderMove: code = OptionScrollCode::Thumb; break;
      case QAbstractSlider::SliderToMinimum: code = OptionScrollCode::LeftEnd; break;
      case QAbstractSlider::SliderToMaximum: code = OptionScrollCode::RightEnd; break;
      default: break;
    }
    // The old f.nQuality goes in as the starting point, and sliderPosition() supplies where the
    // thumb was dragged. The result has to be put back on the bar, or the bar and the label would
    // show different numbers.
    f.nQuality = QualityAfterScroll(f.nQuality, code, bar->sliderPosition());
    bar->setSliderPosition(f.nQuality);
    qualityValue->setNum(f.nQuality);
  });
  // The state is flipped instead of being read from the box; visibility() then sets the box from
  // the state, so the two agree even if they differed before.
  QObject::connect(target, &QCheckBox::clicked, &d, [&] {
    f.nTgtSize[0] = f.nTgtSize[0] == 1 ? 0 : 1;
    visibility();
  });
  QObject::connect(thumbnail, &QCheckBox::clicked, &d, [&] {
    f.nSamnail = f.nSamnail == 1 ? 0 : 1;
    visibility();
  });
  if (rethum)
    QObject::connect(rethum, &QCheckBox::clicked, &d, [&](bool on) {
      // This option is stored on the click, without waiting for OK.
      shell().nRethum = on ? 1 : 0;
      WriteSettingInt("nRethum", shell().nRethum);
    });
  // Kept in the session's BatchOptions, with no write to the settings store.
  if (noGhost)
    QObject::connect(noGhost, &QCheckBox::clicked, &d, [&](bool on) { options.NoCompressionGhosting = on ? 1 : 0; });
  if (mpo) {
    // The comma runs the setter first. The order matters because visibility() takes the panel's
    // layout from CurrentMpoPanelControls(), called anew each time.
    QObject::connect(fuji, &QRadioButton::clicked, &d, [&] { SetMpoType(0), visibility(); });
    QObject::connect(ds, &QRadioButton::clicked, &d, [&] { SetMpoType(1), visibility(); });
    QObject::connect(resize, &QCheckBox::clicked, &d, [&](bool on) { SetMpoResize(on), visibility(); });
    QObject::connect(exifTime, &QCheckBox::clicked, &d, [&](bool on) { SetMpoExifTime(on), visibility(); });
  }
  // No handler has run yet, so this first call gives the dialog its opening layout.
  visibility();
  OkCancel(&d, layout);
  if (d.exec() != QDialog::Accepted) return;
  // The size edit is read only while it is in use; otherwise the earlier size survives and is
  // stored beside the flag. Flag 0 with size 200000 becomes "0,200000".
  if (f.nTgtSize[0] == 1) f.nTgtSize[1] = ParseInt(targetEdit->text().toStdString());
  WriteSettingString("nTgtSize", std::to_string(f.nTgtSize[0]) + "," + std::to_string(f.nTgtSize[1]));
  WriteSettingInt("nQuality", f.nQuality);
  // Border and date are passed on even when their edits are hidden, in which case they still hold
  // the text they were filled with or last given.
  if (mpo)
    StoreMpoClosingValues(border->text().toStdString(), year->text().toStdString(), month->text().toStdString(),
                          day->text().toStdString());
}

void RunAutopano(QWidget* parent) {
  // A reference to the live settings. Unlike the JPEG dialog, the handlers here change only
  // widgets and locals, so Cancel leaves s untouched.
  AlignerSettings& s = shell().aligner;
  QDialog d(parent);
  d.setWindowTitle("Paramètre alignement auto");
  auto* layout = new QVBoxLayout(&d);
  auto* folderRow = new QHBoxLayout;
  auto* folder = new QLineEdit(QString::fromStdString(s.Autopano), &d);
  auto* choose = new QPushButton("Choix...", &d);
  folderRow->addWidget(new QLabel("Dossier d'Autopano", &d));
  folderRow->addWidget(folder, 1);
  folderRow->addWidget(choose);
  layout->addLayout(folderRow);
  auto* hide = new QCheckBox("Cacher la fenêtre Autopano", &d);
  auto* precise = new QCheckBox("Meilleure précision (+ lent)", &d);
  auto* noRotation =
      new QCheckBox("Seulement alignement horizontal/vertical (pas de rotation ni ajustement de taille)", &d);
  hide->setChecked(s.APWindow == 1);
  precise->setChecked(s.APSpeed == 1);
  noRotation->setChecked(s.nNotuserot == 1);
  layout->addWidget(hide);
  layout->addWidget(precise);
  layout->addWidget(noRotation);
  auto* inputRow = new QHBoxLayout;
  inputRow->addWidget(new QLabel("Type des images en entrée :", &d));
  QRadioButton* kinds[2] = {new QRadioButton("parallèle", &d), new QRadioButton("croisé", &d)};
  // Holds the choice until OK. A stored value other than 0 or 1 checks neither button and is
  // written back as it was unless one is clicked.
  int arrange = s.nAutopara;
  for (int i = 0; i < 2; ++i) {
    kinds[i]->setChecked(arrange == i);
    inputRow->addWidget(kinds[i]);
    // arrange is captured by reference so that the click reaches the local read after exec(), but
    // i by value, because the loop variable is gone by then.
    QObject::connect(kinds[i], &QRadioButton::clicked, &d, [&arrange, i] { arrange = i; });
  }
  layout->addLayout(inputRow);
  auto* deviationRow = new QHBoxLayout;
  auto* choice = new QComboBox(&d);
  // The five strings become indexes 0 to 4, and the index is the stereoWindowMode: string 2846 is
  // mode 3 and 2847 is mode 4.
  for (int id = 2843; id <= 2847; ++id) choice->addItem(QString::fromStdString(LoadResString(id)));
  choice->setCurrentIndex(std::clamp(s.stereoWindowMode, 0, 4));
  auto* deviation = new QLineEdit(&d);
  auto* unit = new QLabel(&d);
  deviationRow->addWidget(choice, 1);
  deviationRow->addWidget(deviation);
  deviationRow->addWidget(unit);
  layout->addLayout(deviationRow);
  // One edit serves two quantities: in mode 3 the deviation in percent, shown through
  // TenthsText(), in mode 4 nInfinity with its own unit. It is refilled from s on every choice, so
  // text typed before switching modes is lost. Modes 0 to 2 need no number and hide the edit.
  auto showDeviation = [&] {
    const int c = choice->currentIndex();
    deviation->setVisible(c == 3 || c == 4);
    unit->setVisible(c == 3 || c == 4);
    if (c == 3) deviation->setText(QString::fromStdString(TenthsText(s.stereoWindowDeviation))), unit->setText("%");
    if (c == 4) deviation->setText(QString::number(s.nInfinity)), unit->setText(QString::fromStdString(LoadResString(2871)));
  };
  // activated comes only from the user's choice, not from setCurrentIndex(), which is why
  // showDeviation() is also called once by hand.
  QObject::connect(choice, &QComboBox::activated, &d, showDeviation);
  showDeviation();
  auto* barrelRow = new QHBoxLayout;
  auto* barrel = new QCheckBox("Corriger distorsion en barillet avant Ajust. auto", &d);
  // nBarrel carries the on/off flag in its ten-thousands digit beside the coefficient: 10250 /
  // 10000 is 1 and checks the box, 250 / 10000 is 0 and leaves it clear. BarrelSetting() takes
  // both parts together again after OK.
  barrel->setChecked(s.nBarrel / 10000 == 1);
  auto* coefficient = new QLineEdit(QString::fromStdString(BarrelCoefficientText(s.nBarrel)), &d);
  barrelRow->addWidget(barrel);
  barrelRow->addWidget(coefficient);
  layout->addLayout(barrelRow);
  auto* report = new QCheckBox("Ne pas enregistrer les fichiers rapport", &d);
  report->setChecked(s.nReport == 1);
  layout->addWidget(report);
  // Reads the folder edit, so the edit has to be set before the call. The path is returned as it
  // stands after DetectFeatureMatcher(), and the handlers below put it back into the edit. Kind 0
  // offers the precision box, any other kind the hide-window box, never both.
  auto detect = [&] {
    std::string path = folder->text().toStdString();
    const int kind = DetectFeatureMatcher(path);
    hide->setVisible(kind != 0);
    precise->setVisible(kind == 0);
    return std::make_pair(kind, path);
  };
  detect();
  // Only emptying the edit starts a new detection; other typing leaves the two boxes as they are
  // until OK. textEdited is not emitted by setText(), so filling the edit here does not call the
  // handler again.
  QObject::connect(folder, &QLineEdit::textEdited, &d, [&](const QString& text) {
    if (text.isEmpty()) folder->setText(QString::fromStdString(detect().second));
  });
  QObject::connect(choose, &QPushButton::clicked, &d, [&] {
    // The folder as typed, which is the matcher's folder until OK stores it.
    QFileDialog files(&d, "Autopano Folder", folder->text(),
                      "Application externe (*.EXE *.exe);;Tous les fichiers (*.*)");
    files.setOption(QFileDialog::DontUseNativeDialog, true);
    files.setFileMode(QFileDialog::ExistingFile);
    files.setDefaultSuffix("exe");
    files.selectFile("autopano.exe");
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) return;
    const QString file = files.selectedFiles().front();
    // The edit takes the folder, not the program: choosing /opt/pano/autopano.exe gives /opt/pano.
    // The second setText() relies on this one, since detect() reads the edit.
    folder->setText(QFileInfo(file).absolutePath());
    folder->setText(QString::fromStdString(detect().second));
  });
  auto* box = new QDialogButtonBox(&d);
  box->addButton("OK", QDialogButtonBox::AcceptRole);
  box->addButton("Cancel", QDialogButtonBox::RejectRole);
  QObject::connect(box, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  layout->addWidget(box);
  if (d.exec() != QDialog::Accepted) return;
  s.nAutopara = arrange;
  WriteSettingInt("nAutopara", arrange);
  s.nBarrel = BarrelSetting(barrel->isChecked(), coefficient->text().toStdString());
  WriteSettingInt("nBarrel", s.nBarrel);
  // Both boxes are read whichever is visible, so the hidden one keeps the value it was loaded
  // with.
  s.APWindow = hide->isChecked();
  s.APSpeed = precise->isChecked();
  s.nReport = report->isChecked();
  WriteSettingInt("APWindow", s.APWindow);
  WriteSettingInt("APSpeed", s.APSpeed);
  WriteSettingInt("nReport", s.nReport);
  const int c = choice->currentIndex();
  // In the other modes the edit does not hold this number, so nInfinity is left alone. Hold() is
  // applied before both the live value and the stored one, which keeps them equal.
  if (c == 4) {
    s.nInfinity = kFarPointSpacing.Hold(ParseInt(deviation->text().toStdString()));
    WriteSettingInt("nInfinity", s.nInfinity);
  }
  s.stereoWindowMode = c;
  // The mode goes along with the text because the edit's meaning depends on it: a percentage in
  // mode 3, the far point figure in mode 4, and in modes 0 to 2 whatever was last shown.
  WriteSettingInt("nDeviation", DeviationSetting(c, deviation->text().toStdString(), s.stereoWindowDeviation));
  s.nNotuserot = noRotation->isChecked();
  WriteSettingInt("nNotuserot", s.nNotuserot);
  // The setting gets the folder as typed, before DetectFeatureMatcher() is given the string;
  // s.Autopano gets the string as it stands after that call. Swapping these lines could change
  // what is stored.
  std::string typed = folder->text().toStdString();
  WriteSettingString("Autopano", typed);
  s.featureMatcherKind = DetectFeatureMatcher(typed);
  s.Autopano = typed;
}

void RunSetValue(QWidget* parent, BatchOptions& options) {
  QDialog d(parent);
  d.setWindowTitle("Réglage valeurs");
  auto* layout = new QVBoxLayout(&d);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  // The values as text. The rows below keep pointers into this one object, so it must outlive them
  // and may be assigned to but not replaced by another.
  SetValueFields fields = SetValueFieldsOf(options.alignment);
  struct Row {
    const char *left, *right;
    int leftId, rightId;
    std::string *leftValue, *rightValue;
  };
  // Each row names its own two control numbers because they do not run in order: the vertical
  // perspective pair is 3120 and 3125.
  const Row rows[] = {{"Rotation(deg.) G:", "D:", 3117, 3118, &fields.rotationL, &fields.rotationR},
                      {"Barillet G:", "D:", 3383, 3384, &fields.barrelL, &fields.barrelR},
                      {"V_Pespective(deg.) G:", "D:", 3120, 3125, &fields.perspectiveVL, &fields.perspectiveVR},
                      {"H_Pespective(deg.) G:", "D:", 3126, 3127, &fields.perspectiveHL, &fields.perspectiveHR},
                      {"Taille G:", "D:", 3123, 3124, &fields.sizeL, &fields.sizeR},
                      {"Position H:", "V:", 3121, 3122, &fields.positionH, &fields.positionV}};
  // Ties each edit to the string it shows, so that filling and reading back are the same loop in
  // two directions. Row 5, the position, gives entries 10 and 11.
  std::vector<std::pair<QLineEdit*, std::string*>> edits;
  int r = 0;
  for (const Row& row : rows) {
    grid->addWidget(new QLabel(row.left, &d), r, 0, Qt::AlignRight);
    auto* left = new QLineEdit(&d);
    left->setObjectName(QString("control%1").arg(row.leftId));
    grid->addWidget(left, r, 1);
    grid->addWidget(new QLabel(row.right, &d), r, 2, Qt::AlignRight);
    auto* right = new QLineEdit(&d);
    right->setObjectName(QString("control%1").arg(row.rightId));
    grid->addWidget(right, r, 3);
    edits.push_back({left, row.leftValue});
    edits.push_back({right, row.rightValue});
    ++r;
  }
  // Assigning to fields changes its strings in place, so the pointers in edits stay valid and pick
  // up the new texts.
  auto show = [&] {
    fields = SetValueFieldsOf(options.alignment);
    for (auto& [edit, value] : edits) edit->setText(QString::fromStdString(*value));
  };
  show();
  auto* load = new QPushButton("Charger...", &d);
  layout->addWidget(load);
  QObject::connect(load, &QPushButton::clicked, &d, [&] {
    std::string last;
    ReadSettingString("SettingFileName", last);
    const QString file = QFileDialog::getOpenFileName(
        &d, "Load Alignment Value", QString::fromStdString(last),
        "Alignment Value Files (*.alv);;Alignment Value Files (*.txt)", nullptr, QFileDialog::DontUseNativeDialog);
    if (file.isEmpty()) return;
    // The name is remembered before the file is read, so the next opening starts from it even if
    // loading fails.
    WriteSettingString("SettingFileName", file.toStdString());
    // The file is loaded into the session's alignment itself, not into the edits, so its values
    // remain after Cancel. If loading fails, the edits keep what was typed.
    if (LoadBatchAlignmentFile(file.toStdString(), options.alignment)) show();
  });
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  QObject::connect(box, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  layout->addWidget(box);
  if (d.exec() != QDialog::Accepted) return;
  // Two steps: the edits go into fields through the pointers, then ReadSetValueFields() turns the
  // texts into the alignment. Reversed, the typed values would be missed.
  for (auto& [edit, value] : edits) *value = edit->text().toStdString();
  ReadSetValueFields(fields, options.alignment);
}

}  // namespace

int RunBatchOptionDialog(QWidget* parent, const std::string& name, BatchWizardSession& session) {
  BatchOptions& options = session.options();
  // The runner returns nothing, and the comma makes the result 0 after OK and Cancel alike. Only
  // MULTIADJ reports a Cancel to the caller.
  if (name == "MSAVEBMP") return RunBmpOptions(parent, options.OutputFileExt), 0;
  if (name == "MSAVETIF") return RunTiffOptions(parent), 0;
  if (name == "MSAVEJPG" || name == "MSAVEANA" || name == "MSAVEMPO") return RunJpegOptions(parent, name, options), 0;
  if (name == "AUTOPANO") return RunAutopano(parent), 0;
  if (name == "SETVALUE") return RunSetValue(parent, options), 0;
  if (name == "MULTIADJ") return RunMultiAdjustDialog(parent, session);
  return 1;
}

}  // namespace lentiva
