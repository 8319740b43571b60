/*
 * Shows the MPO options as widgets and passes changes on to the shared option state. The kind and
 * the two check boxes are stored on each change, after which Refresh works out anew which controls
 * are visible. The border and date edits have no such handlers, so their owner must call
 * StoreClosingValues before the panel goes away.
 */
#include "shell/files/mpo_options_box.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "shell/files/mpo_save_options.h"

namespace lentiva {

MpoOptionsBox::MpoOptionsBox(QWidget* parent) : QWidget(parent) {
  // The widgets are filled from this one snapshot before any signal is connected; otherwise
  // setting a check box would already write its setting.
  const MpoSaveOptions o = CurrentMpoSaveOptions();
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  fuji_ = new QRadioButton("For Fuji 3D Camera", this);
  nintendo_ = new QRadioButton("For Nintendo 3DS", this);
  auto* kinds = new QButtonGroup(this);
  kinds->addButton(fuji_, 0);
  // The button ids are the type values themselves, so the click handler can pass them straight to
  // SetMpoType.
  kinds->addButton(nintendo_, 1);
  (o.type == 1 ? nintendo_ : fuji_)->setChecked(true);
  grid->addWidget(fuji_, 0, 0, 1, 2);
  grid->addWidget(nintendo_, 0, 2, 1, 2);
  resize_ = new QCheckBox("Resize to 640x480", this);
  resize_->setChecked(o.resize == 1);
  grid->addWidget(resize_, 1, 0, 1, 2);
  borderLabel_ = new QLabel("Border(pixels) :", this);
  border_ = new QLineEdit(QString::number(o.border), this);
  grid->addWidget(borderLabel_, 1, 2);
  grid->addWidget(border_, 1, 3);
  exifTime_ = new QCheckBox("EXIF Time : ", this);
  exifTime_->setChecked(o.exifTime == 1);
  grid->addWidget(exifTime_, 2, 0);
  year_ = new QLineEdit(QString::number(o.year), this);
  month_ = new QLineEdit(QString::number(o.month), this);
  day_ = new QLineEdit(QString::number(o.day), this);
  int column = 1;
  for (QLineEdit* e : {year_, month_, day_}) {
    e->setMaxLength(4);
    grid->addWidget(e, 2, column++);
  }
  // idClicked reports clicks only, not checks made by code.
  connect(kinds, &QButtonGroup::idClicked, this, [this](int id) {
    SetMpoType(id);
    Refresh();
  });
  connect(resize_, &QCheckBox::toggled, this, [this](bool on) {
    SetMpoResize(on);
    Refresh();
  });
  connect(exifTime_, &QCheckBox::toggled, this, [this](bool on) {
    SetMpoExifTime(on);
    Refresh();
  });
  Refresh();
}

// Hiding leaves values and check marks untouched, so they are back when the control returns. It
// must be called again when the options change outside this panel.
void MpoOptionsBox::Refresh() {
  const MpoPanelVisibility v = CurrentMpoPanelControls();
  fuji_->setVisible(v.typeButtons);
  nintendo_->setVisible(v.typeButtons);
  resize_->setVisible(v.resizeBox);
  borderLabel_->setVisible(v.border);
  border_->setVisible(v.border);
  exifTime_->setVisible(v.exifTime);
  for (QLineEdit* e : {year_, month_, day_}) e->setVisible(v.dateEdits);
}

// Hidden edits are read too, so a border is stored even while resizing is off.
void MpoOptionsBox::StoreClosingValues() {
  StoreMpoClosingValues(border_->text().toStdString(), year_->text().toStdString(), month_->text().toStdString(),
                        day_->text().toStdString());
}

}  // namespace lentiva
