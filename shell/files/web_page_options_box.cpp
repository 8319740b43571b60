/*
 * Lays out the web-page controls in a grid and ties each one to an integer it changes directly.
 * The constructor first brings the shared options into range, then builds the controls through
 * Check() and Number(), which set the starting state before connecting the signal. There is no
 * apply or cancel step: a change is in the variable as soon as the signal fires.
 */
#include "shell/files/web_page_options_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>

#include "shell/files/web_page_options.h"
#include "shell/base/frame_state.h"

namespace lentiva {

WebPageOptionsBox::WebPageOptionsBox(QWidget* parent) : QWidget(parent) {
  WebPageOptions& o = webPageOptions();
  // Must come before the controls are made: a spin box would cut an out-of-range value silently,
  // before its signal is connected, and the variable would keep the old number.
  o = LimitedWebPageOptions(o);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(Check("3299", "Permettre l'enregistrement de l'image d'origine", frame().nJfilesave,
                        &frame().nJfilesave),
                  0, 0, 1, 4);
  auto* modes = new QComboBox(this);
  modes->setObjectName("3291");
  for (const std::string& text : WebPageStartModeTexts()) modes->addItem(QString::fromStdString(text));
  modes->setCurrentIndex(o.appletStartMode);
  // Connected after filling, because adding the first item to an empty combo box already emits
  // index 0 and would overwrite the stored mode. Qt reports -1 for no selection, hence the floor
  // of 0.
  connect(modes, &QComboBox::currentIndexChanged, this,
          [](int index) { webPageOptions().appletStartMode = std::max(index, 0); });
  grid->addWidget(modes, 1, 0, 1, 2);
  grid->addWidget(Check("3141", "Échanger G/D", o.appletSwapEyes, &o.appletSwapEyes), 1, 2, 1, 2);
  grid->addWidget(Check("3285", "Ne pas afficher le bouton du menu", o.appletHideMenuButton, &o.appletHideMenuButton),
                  2, 0, 1, 4);
  auto* size = new QGroupBox("Taille de l'Applet", this);
  auto* sizeRow = new QHBoxLayout(size);
  sizeRow->addWidget(new QLabel("X", size));
  sizeRow->addWidget(Number("3283", 1, kAppletSideLimit, &o.appletWidth));
  sizeRow->addWidget(new QLabel("Y", size));
  sizeRow->addWidget(Number("3284", 1, kAppletSideLimit, &o.appletHeight));
  grid->addWidget(size, 3, 0, 1, 4);
  grid->addWidget(Check("1373", "Redimensionner à la taille de l'Applet", o.appletResizeImage, &o.appletResizeImage),
                  4, 0, 1, 4);
  grid->addWidget(Check("1377", "Netteté", o.appletSharpen, &o.appletSharpen), 5, 0);
  grid->addWidget(Number("3115", 1, kAppletSharpnessLimit, &o.appletSharpness), 5, 1);
  grid->addWidget(new QLabel("1(Bas) - 50(Haut)", this), 5, 2, 1, 2);
}

QCheckBox* WebPageOptionsBox::Check(const char* id, const QString& text, int on, int* variable) {
  auto* box = new QCheckBox(text, this);
  box->setObjectName(id);
  box->setChecked(on == 1);
  // The raw pointer is kept for the life of the check box, so the variable must outlive it.
  connect(box, &QCheckBox::toggled, this, [variable](bool checked) { *variable = checked ? 1 : 0; });
  return box;
}

QSpinBox* WebPageOptionsBox::Number(const char* id, int low, int high, int* variable) {
  auto* spin = new QSpinBox(this);
  spin->setObjectName(id);
  // The range goes first: a new QSpinBox stops at 99, so a width of 880 set before this would
  // become 99.
  spin->setRange(low, high);
  spin->setValue(*variable);
  connect(spin, &QSpinBox::valueChanged, this, [variable](int value) { *variable = value; });
  return spin;
}

}  // namespace lentiva
