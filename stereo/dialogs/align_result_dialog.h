// "ALIGN": the modeless dialog that shows the values the automatic alignment found.
#pragma once

#include <QDialog>
#include <string>

#include "stereo/alignment_values.h"
#include "stereo/control_point_fit.h"

namespace lentiva {

// The dialog's value texts: tenths as "%d.%d" with a unit ("-%d.%d" below zero).
std::string FormatAlignTenths(int value, const char* unit);
// Whole pixels: "%d Pixels" or "-%d Pixels".
std::string FormatAlignPixels(int value);
// The near-far distance as a fraction of the image width ("-" without one).
std::string FormatNearFarDistance(int nearFarDistance, int imageWidth, int stereoWindowMode);

class AlignResultDialog : public QDialog {
 public:
  // Formats every label from the values and the fit that found them.
  AlignResultDialog(QWidget* parent, const AlignmentValues& values, const ControlPointFitState& fit,
                    int stereoWindowMode);
  // The label of a control id (3610 .. 3622), or null.
  QString LabelText(int controlId) const;
  // Shown once the values have been applied to the images.
  void ShowCloseButton();
};

// Closes the open results dialog, if any, and shows a new one; the dialog
// deletes itself when closed.
AlignResultDialog* ShowAlignResultDialog(QWidget* parent, const AlignmentValues& values, const ControlPointFitState& fit,
                                         int stereoWindowMode);
// The open results dialog, or null.
AlignResultDialog* alignResultDialog();

}  // namespace lentiva
