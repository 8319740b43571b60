/*
 * Shows the figures found by the automatic alignment in a modeless window, one caption per row
 * with left and right columns. The Format functions turn integers into text, and the constructor
 * places those texts in labels whose object names are control ids, which is how LabelText finds
 * them again. ShowAlignResultDialog keeps at most one such window through a shared guarded
 * pointer, and alignResultDialog hands that pointer out. The Fermer button stays hidden until
 * ShowCloseButton is called.
 */
#include "stereo/dialogs/align_result_dialog.h"

#include <QHBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

#include "stereo/alignment_values.h"
#include "stereo/control_point_fit.h"

namespace lentiva {
namespace {

// QPointer becomes null by itself when the dialog is destroyed, so closing the window, which
// deletes it, leaves no stale pointer here.
QPointer<AlignResultDialog>& openDialog() {
  static QPointer<AlignResultDialog> dialog;
  return dialog;
}

}  // namespace

// The sign is written apart from the digits because integer division drops it for small values: -5
// gives 0 and 5, and prints as "-0.5" only thanks to the explicit minus.
std::string FormatAlignTenths(int value, const char* unit) {
  char text[64];
  const int a = std::abs(value);
  std::snprintf(text, sizeof text, "%s%d.%d%s", value < 0 ? "-" : "", a / 10, a % 10, unit);
  return text;
}

std::string FormatAlignPixels(int value) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%d Pixels", value < 0 ? "-" : "", std::abs(value));
  return text;
}

// Both divisions truncate. With a width of 3000, a distance of 100 gives "1/30(100/3000)"; a
// distance of 150 exceeds 3000 / 25 = 120, so in mode 1 it gives "1/20(150/3000) -> 1/25". The
// early return also keeps zero out of the divisor.
std::string FormatNearFarDistance(int nearFar, int width, int stereoWindowMode) {
  if (nearFar <= 0) return "-";
  char text[96];
  std::snprintf(text, sizeof text, "1/%d(%d/%d)%s", width / nearFar, nearFar, width,
                nearFar > width / 25 && stereoWindowMode == 1 ? " -> 1/25" : "");
  return text;
}

AlignResultDialog::AlignResultDialog(QWidget* parent, const AlignmentValues& a, const ControlPointFitState& fit,
                                     int stereoWindowMode)
    : QDialog(parent) {
  setObjectName("ALIGN");
  setWindowTitle(QString::fromUtf8("Valeurs de l'Alignement automatique"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QString::fromUtf8("Gauche"), this), 0, 1);
  grid->addWidget(new QLabel(QString::fromUtf8("Droite"), this), 0, 2);
  int row = 1;
  auto value = [this](int id, const std::string& text) {
    auto* label = new QLabel(QString::fromStdString(text), this);
    label->setObjectName(QString::number(id));
    return label;
  };
  // An idR of 0 means the row has a single value, and the right column is left empty. The row
  // counter is captured by reference, so the order of the calls is the order on screen.
  auto pairRow = [&](const char* caption, int idL, const std::string& l, int idR, const std::string& r) {
    grid->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
    grid->addWidget(value(idL, l), row, 1);
    if (idR) grid->addWidget(value(idR, r), row, 2);
    ++row;
  };
  pairRow("Rotation :", 3610, FormatAlignTenths(a.alignRotationL, " deg."), 3611,
          FormatAlignTenths(a.alignRotationR, " deg."));
  pairRow("Taille :", 3612, FormatAlignTenths(a.alignSizeL, " %"), 3613, FormatAlignTenths(a.alignSizeR, " %"));
  pairRow("Perspective verticale :", 3614, FormatAlignTenths(a.alignPerspectiveVL, " deg."), 3615,
          FormatAlignTenths(a.alignPerspectiveVR, " deg."));
  pairRow("Perspective horizontale :", 3619, FormatAlignTenths(a.alignPerspectiveHL, " deg."), 3620,
          FormatAlignTenths(a.alignPerspectiveHR, " deg."));
  // Both offsets are shown with their sign reversed: a stored 12 reads "-12 Pixels".
  pairRow("Position verticale :", 3616, FormatAlignPixels(-a.alignOffsetY), 0, "");
  pairRow("Position horizontale :", 3617, FormatAlignPixels(-a.alignOffsetX), 0, "");
  pairRow("Profondeur (proche/lointain) :", 3618,
          FormatNearFarDistance(fit.nearFarDistance, fit.alignImageWidth, stereoWindowMode), 0, "");
  pairRow("Distorsion :", 3622, FormatAlignTenths(a.alignBarrelL, " "), 0, "");
  char error[64];
  std::snprintf(error, sizeof error, "%f Pixels", fit.alignMeanError);
  QLabel* meanError = value(3621, error);
  // Hidden from the user, yet LabelText(3621) still returns the mean error.
  meanError->hide();
  grid->addWidget(meanError, row, 1);
  layout->addLayout(grid);
  // Id 1 "Fermer" stays hidden until the values have been applied to the images.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* close = new QPushButton(QString::fromUtf8("Fermer"), this);
  close->setObjectName("1");
  close->hide();
  auto* cancel = new QPushButton(QString::fromUtf8("Annuler"), this);
  cancel->setObjectName("2");
  cancel->setDefault(true);
  for (QPushButton* b : {close, cancel}) {
    connect(b, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);
}

void AlignResultDialog::ShowCloseButton() {
  if (auto* b = findChild<QPushButton*>("1")) b->show();
}

QString AlignResultDialog::LabelText(int controlId) const {
  const auto* label = findChild<QLabel*>(QString::number(controlId));
  return label ? label->text() : QString();
}

AlignResultDialog* ShowAlignResultDialog(QWidget* parent, const AlignmentValues& values, const ControlPointFitState& fit,
                                         int stereoWindowMode) {
  // Deleted at once rather than closed, which also nulls the shared pointer. A pointer returned by
  // an earlier call must not be used after this.
  if (openDialog()) delete openDialog().data();
  openDialog() = new AlignResultDialog(parent, values, fit, stereoWindowMode);
  openDialog()->show();
  return openDialog();
}

AlignResultDialog* alignResultDialog() { return openDialog(); }

}  // namespace lentiva
