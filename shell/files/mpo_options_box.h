// The MPO controls of the MPO save panel: the camera kind, the 3DS resize
// with its border, and the Exif date.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace lentiva {

class MpoOptionsBox : public QWidget {
 public:
  explicit MpoOptionsBox(QWidget* parent);
  // Shows the controls the current options call for.
  void Refresh();
  // Closing: the border and the date edits are stored.
  void StoreClosingValues();

 private:
  QRadioButton *fuji_, *nintendo_;
  QCheckBox *resize_, *exifTime_;
  QLabel* borderLabel_;
  QLineEdit *border_, *year_, *month_, *day_;
};

}  // namespace lentiva
