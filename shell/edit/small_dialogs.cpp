/*
 * Builds the small dialogs in code and holds the rules that turn their choices into frame state
 * and stored settings. The rules are plain functions apart from the widgets: one pair opens and
 * accepts the command-line options, another applies a free-crop preset and accepts the ratio. The
 * modal option dialogs return 0 for OK and 1 for Cancel, and store settings only on OK. The
 * modeless period and tilt dialogs write to the shell state at each change; the tilt is stored
 * when its dialog is destroyed. Widgets carry their numeric control ids as object names.
 */
#include "shell/edit/small_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/edit_dialog_rules.h"
#include "core/settings.h"
#include "shell/base/frame_settings.h"
#include "shell/base/frame_state.h"
#include "shell/base/svg_icon.h"
#include "shell/state/shell_state.h"

namespace lentiva {
namespace {

QString Fr(const char* text) { return QString::fromUtf8(text); }

// The full-screen kind of an earlier opening, offered again when none is stored.
int& RememberedKind() {
  static int kind = 0;
  return kind;
}

// OK (id 1) and Annuler (id 2) at the foot of a modal dialog.
void AddOkCancel(QDialog& d, QBoxLayout* layout) {
  auto* box = new QDialogButtonBox(&d);
  box->addButton("OK", QDialogButtonBox::AcceptRole)->setObjectName("1");
  box->addButton("Annuler", QDialogButtonBox::RejectRole)->setObjectName("2");
  // The button roles raise these signals, which end exec() with Accepted or Rejected; the callers
  // test for that.
  QObject::connect(box, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  layout->addWidget(box);
}

}  // namespace

// Turns the frame state into dialog values. fullScreenKind is 0 for no full screen, otherwise the
// kind plus one: 3 opens as full screen with kind 2. With 0 the kind comes from an earlier
// opening, so ticking full screen again brings it back.
ComsetChoice ComsetOpen(const FrameState& f) {
  ComsetChoice c;
  c.layout = f.startLayout;
  c.format = f.startFormat;
  c.swap = f.comsetswap;
  c.fullScreen = f.fullScreenKind != 0;
  if (f.fullScreenKind != 0) RememberedKind() = f.fullScreenKind - 1;
  c.kind = RememberedKind();
  c.quit = f.quitOnEsc != 0;
  // Format 6 has no radio button, so it opens as 5 with the Escape exit ticked. The next line must
  // come after this one: it drops that tick when full screen is off.
  if (c.format == 6) c.format = 5, c.quit = true;
  if (!c.fullScreen) c.quit = false;
  return c;
}

// The reverse of ComsetOpen: kind 2 with full screen goes back to fullScreenKind 3, and without
// full screen 0 is written.
void ComsetOk(const ComsetChoice& c, FrameState& f) {
  f.startLayout = c.layout;
  f.startFormat = c.format;
  f.comsetswap = c.swap;
  f.quitOnEsc = c.quit ? 1 : 0;
  f.fullScreenKind = c.fullScreen ? c.kind + 1 : 0;
  // Two choices share one number, the format in the units and the layout in the tens: layout 3
  // with format 4 gives 34. The next setting packs likewise: fullScreenKind 3 with the Escape exit
  // gives 13.
  WriteSettingInt("comset", c.format + 10 * c.layout);
  WriteSettingInt("comsetful", f.fullScreenKind + 10 * f.quitOnEsc);
  WriteSettingInt("comsetswap", c.swap);
}

// Ids 3391 to 3394 become presets 1 to 4, and other ids change nothing. Ratios are whole numbers
// because the frame keeps two integers: 3392 sets preset 2 and 26875:31250, which is 0.86.
void FreeTrimPreset(int id, FrameState& f, int& freeCropPreset) {
  static const int kRatios[4][2] = {{21, 23}, {26875, 31250}, {1, 1}, {4, 5}};
  if (id < 3391 || id > 3394) return;
  freeCropPreset = id - 3390;
  f.aspectKeep = 1;
  f.aspectX = kRatios[id - 3391][0];
  f.aspectY = kRatios[id - 3391][1];
}

void FreeTrimOk(bool keep, int x, int y, int freeCropPreset, FrameState& f) {
  f.aspectKeep = keep ? 1 : 0;
  f.aspectX = x, f.aspectY = y;
  // One side of zero or less replaces both, so 0:5 becomes 4:4 and no zero reaches a later
  // division.
  if (x <= 0 || y <= 0) f.aspectX = f.aspectY = 4;
  WriteSettingString("nAspect", std::to_string(f.aspectKeep) + "\t" + std::to_string(f.aspectX) + "\t" +
                                    std::to_string(f.aspectY) + "\t");
  shell().dialogResult = 1;
  // Replaces only the tens digit of nCrdStyle and leaves the other digits alone: 123 with preset 4
  // has tens 2, so (4 - 2) * 10 is added, giving 143.
  const int tens = (f.nCrdStyle / 10) % 10;
  f.nCrdStyle += (freeCropPreset - tens) * 10;
}

// A value outside 10..600 becomes 10, not the nearest limit: 700 opens as 10, while 250 stays. The
// unit is 10 ms, so 10 means 100 ms.
int OpenedInterval(int nAniint) { return nAniint < 10 || nAniint > 600 ? 10 : nAniint; }
// Packs both tilt values into one number: angle 37 with noTilt 1 gives 1 + 370 + 1000 = 1371.
// noTilt has to stay a single digit, or it would run into the angle.
int HoloSetting(int noTilt, int angle) { return noTilt + 10 * angle + 1000; }

void RunAboutDialog(QWidget* parent) {
  QDialog d(parent);
  d.setObjectName("ABOUT");
  d.setWindowTitle(Fr("À propos de Lentiva"));
  const QIcon programIcon = SvgIcon(":/toolbar/lentiva.svg");
  d.setWindowIcon(programIcon);
  auto* top = new QHBoxLayout(&d);
  auto* icon = new QLabel(&d);
  icon->setObjectName("LENTIVA");
  icon->setPixmap(programIcon.pixmap(48, 48));
  top->addWidget(icon, 0, Qt::AlignTop);
  auto* l = new QVBoxLayout;
  top->addLayout(l);
  auto* name = new QLabel("<b>Lentiva</b>", &d);
  l->addWidget(name);
  l->addWidget(new QLabel(Fr("Éditeur, visionneuse et convertisseur de photographies stéréoscopiques"), &d));
  l->addWidget(new QLabel(Fr("Version 1.0"), &d));
  auto* ok = new QPushButton("OK", &d);
  ok->setObjectName("1");
  QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
  l->addWidget(ok);
  d.exec();
}

// The widgets edit the copy `c`; the frame state and the settings change only in ComsetOk after
// OK, so Cancel just drops the copy.
int RunComsetDialog(QWidget* parent) {
  FrameState& f = frame();
  ComsetChoice c = ComsetOpen(f);
  QDialog d(parent);
  d.setWindowTitle(Fr("Préférences Ligne de Commande"));
  auto* main = new QVBoxLayout(&d);
  struct Radio { int id; const char* label; };
  // One group box of radio buttons named by their ids; `chosen` counts from the first id.
  auto radioBox = [&](const char* title, std::initializer_list<Radio> radios, int chosen, QButtonGroup*& group) {
    auto* box = new QGroupBox(Fr(title), &d);
    auto* layout = new QVBoxLayout(box);
    group = new QButtonGroup(&d);
    const int first = radios.begin()->id;
    for (const Radio& r : radios) {
      auto* b = new QRadioButton(Fr(r.label), box);
      b->setObjectName(QString::number(r.id));
      // The offset comes from the id, not from the position: 2987 is the sixth button but stands
      // for layout 6. No button stands for layout 5; with that value none starts checked, and it
      // is kept until one is clicked.
      b->setChecked(chosen == r.id - first);
      group->addButton(b, r.id);
      layout->addWidget(b);
    }
    main->addWidget(box);
  };
  QButtonGroup* layoutGroup = nullptr;
  QButtonGroup* formatGroup = nullptr;
  radioBox("Format des images stéréo",
           {{2981, "Côte-à-Côte"}, {2982, "Dessus-Dessous"}, {2983, "Entrelacé"}, {2984, "Anaglyphe"},
            {2985, "SIS"}, {2987, "Tri-Delta (HH)"}, {2988, "Tri-Delta (BB)"}},
           c.layout, layoutGroup);
  // The doubled ampersand in a label shows as one; a single one would mark a shortcut letter.
  radioBox("Mode de visualisation stéréo",
           {{1500, "Côte-à-Côte"}, {1501, "Dessus-Dessous"}, {1502, "Entrelacé"}, {1503, "Anaglyphe (N&&B)"},
            {1504, "Anaglyphe (Couleur)"}, {1505, "Page-flip"}},
           c.format, formatGroup);
  auto* full = new QCheckBox(Fr("Mode plein-écran"), &d);
  full->setObjectName("1430");
  full->setChecked(c.fullScreen);
  auto* quit = new QCheckBox(Fr("Sortie du programme par la touche Échap"), &d);
  quit->setObjectName("1431");
  quit->setChecked(c.quit);
  quit->setVisible(c.fullScreen);
  auto* swap = new QCheckBox(Fr("Échanger Gauche/Droite"), &d);
  swap->setObjectName("3141");
  swap->setChecked(c.swap != 0);
  main->addWidget(full);
  main->addWidget(quit);
  main->addWidget(swap);
  // idClicked reports user clicks only, so the initial checking of a button does not write to the
  // choice.
  QObject::connect(layoutGroup, &QButtonGroup::idClicked, &d, [&](int id) { c.layout = id - 2981; });
  QObject::connect(formatGroup, &QButtonGroup::idClicked, &d, [&](int id) {
    c.format = id - 1500;
    quit->setVisible(c.fullScreen);
  });
  QObject::connect(full, &QCheckBox::toggled, &d, [&](bool on) {
    c.fullScreen = on;
    // The Escape exit counts only in full screen, as in ComsetOpen. Its box is unticked as well as
    // hidden, so ticking full screen again does not bring back an old tick.
    if (!on) c.quit = false, quit->setChecked(false);
    quit->setVisible(on);
  });
  QObject::connect(quit, &QCheckBox::toggled, &d, [&](bool on) { c.quit = on; });
  QObject::connect(swap, &QCheckBox::toggled, &d, [&](bool on) { c.swap = on ? 1 : 0; });
  AddOkCancel(d, main);
  if (d.exec() != QDialog::Accepted) return 1;
  ComsetOk(c, f);
  return 0;
}

// A card button writes its ratio to the frame state and the fields are then refilled from there;
// OK takes whatever the fields hold at that moment, typed or preset. The preset variable belongs
// to the caller and outlives the dialog.
int RunFreeTrimDialog(QWidget* parent, int& freeCropPreset) {
  FrameState& f = frame();
  QDialog d(parent);
  d.setWindowTitle(Fr("Option pour recadrage libre"));
  auto* main = new QVBoxLayout(&d);
  auto* keep = new QCheckBox(Fr("Conserver rapport L/H"), &d);
  keep->setObjectName("3218");
  main->addWidget(keep);
  auto* ratio = new QGroupBox(Fr("Rapport largeur/hauteur"), &d);
  auto* rl = new QHBoxLayout(ratio);
  auto* x = new QLineEdit(ratio);
  x->setObjectName("3236");
  auto* y = new QLineEdit(ratio);
  y->setObjectName("3237");
  rl->addWidget(new QLabel("X : Y =", ratio));
  rl->addWidget(x);
  rl->addWidget(new QLabel(":", ratio));
  rl->addWidget(y);
  main->addWidget(ratio);
  auto show = [&] {
    keep->setChecked(f.aspectKeep == 1);
    x->setText(QString::number(f.aspectX));
    y->setText(QString::number(f.aspectY));
  };
  auto* cards = new QGroupBox(Fr("Choix du rapport d'aspect pour Carte Stéréo"), &d);
  auto* cl = new QGridLayout(cards);
  const char* labels[] = {"Carte stéréo classique", "Carte Holmes", "6x13 Format", "Carte Cabinet"};
  for (int i = 0; i < 4; ++i) {
    auto* b = new QPushButton(Fr(labels[i]), cards);
    b->setObjectName(QString::number(3391 + i));
    cl->addWidget(b, i / 2, i % 2);
    // `i` is captured by value because the loop variable is gone when a button is clicked; the
    // locals taken by reference last until exec() has returned.
    QObject::connect(b, &QPushButton::clicked, &d, [&, i] {
      FreeTrimPreset(3391 + i, f, freeCropPreset);
      show();
    });
  }
  main->addWidget(cards);
  AddOkCancel(d, main);
  show();
  if (d.exec() != QDialog::Accepted) return 1;
  // toUInt gives 0 for empty or non-numeric text, which FreeTrimOk turns into 4:4.
  FreeTrimOk(keep->isChecked(), int(x->text().toUInt()), int(y->text().toUInt()), freeCropPreset, f);
  return 0;
}

// Returns the dialog hidden, for the caller to show. It deletes itself on closing, so a caller
// should hold it in a guarded pointer.
QDialog* CreateIntervalDialog(QWidget* parent) {
  auto* d = new QDialog(parent);
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setWindowTitle(Fr("Affichage alterné"));
  auto* form = new QFormLayout(d);
  // The corrected value is written back at once, so the shell state and the spin box agree even if
  // the user changes nothing.
  shell().nAniint = OpenedInterval(shell().nAniint);
  auto* period = new QSpinBox(d);
  period->setObjectName("3056");
  period->setRange(10, 600);
  period->setValue(shell().nAniint);
  period->setSuffix(" x 10 ms");
  form->addRow(Fr("Période :"), period);
  // The Alternate timer picks the new period up at its next step.
  QObject::connect(period, &QSpinBox::valueChanged, d, [](int v) { shell().nAniint = v; });
  auto* close = new QPushButton("Close", d);
  close->setObjectName("1");
  QObject::connect(close, &QPushButton::clicked, d, &QDialog::close);
  form->addRow(close);
  return d;
}

// `changed` may be empty. It is called after the shell state has been written, so a view rebuilt
// from it sees the new tilt.
QDialog* CreateHoloDialog(QWidget* parent, std::function<void()> changed) {
  auto* d = new QDialog(parent);
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  d->setWindowTitle(Fr("Rirodazav"));
  ShellState& s = shell();
  s.holoAngle = OpenedHoloAngle(s.holoAngle);
  auto* l = new QVBoxLayout(d);
  auto* bar = new QScrollBar(Qt::Horizontal, d);
  bar->setObjectName("3400");
  bar->setRange(0, 100);
  bar->setPageStep(10);
  // Set before the signals are connected, so opening the dialog does not trigger a view rebuild.
  bar->setValue(s.holoAngle);
  bar->setMinimumWidth(200);
  auto* text = new QLabel(QString::number(s.holoAngle), d);
  text->setObjectName("3412");
  auto* noTilt = new QCheckBox(Fr("Sans inclinaison"), d);
  noTilt->setObjectName("3435");
  noTilt->setChecked(s.holoNoTilt == 1);
  bar->setVisible(s.holoNoTilt != 1);
  text->setVisible(s.holoNoTilt != 1);
  auto* close = new QPushButton("Fermer", d);
  close->setObjectName("1");
  l->addWidget(new QLabel(Fr("Inclinaison (dixièmes de degré) :"), d));
  l->addWidget(bar);
  l->addWidget(text);
  l->addWidget(noTilt);
  l->addWidget(close);
  QObject::connect(bar, &QScrollBar::valueChanged, d, [text, changed](int v) {
    // The angle is in tenths of a degree, so 37 means 3.7 degrees; the label shows the raw 37.
    shell().holoAngle = std::clamp(v, 0, 100);
    text->setText(QString::number(shell().holoAngle));
    if (changed) changed();
  });
  QObject::connect(noTilt, &QCheckBox::toggled, d, [bar, text, changed](bool on) {
    shell().holoNoTilt = on ? 1 : 0;
    // The angle has no use without tilt, so its controls are hidden, but the value stays in the
    // shell state and returns when the box is unticked.
    bar->setVisible(!on);
    text->setVisible(!on);
    if (changed) changed();
  });
  QObject::connect(close, &QPushButton::clicked, d, &QDialog::close);
  // Stores once at the end instead of at each scroll step, however the dialog goes away. It reads
  // the shell state because the child widgets are already gone when this signal comes.
  QObject::connect(d, &QObject::destroyed, [] {
    WriteSettingInt("nHolo", HoloSetting(shell().holoNoTilt, shell().holoAngle));
  });
  return d;
}

}  // namespace lentiva
