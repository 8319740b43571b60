// "Format Image Stéréo" (FILETYPE): asks how a single stereo file is laid
// out. Each layout button ends the dialog with its layout; OK, Cancel and Esc
// give side by side.
#pragma once

#include <QDialog>

namespace lentiva {

// The layout of a button id 2981..2990 (id - 2981).
inline int FileTypeLayoutOfButton(int id) { return id - 2981; }

class FileTypeDialog : public QDialog {
 public:
  explicit FileTypeDialog(QWidget* parent = nullptr);
  // The chosen `StereoFileLayout` (0 after OK, Cancel or Esc).
  int layout() const { return layout_; }
  // Presses the button of that id, as the user would.
  void Press(int buttonId);

 private:
  int layout_ = 0;
};

// Runs the dialog and stores the answer in shell().inputStereoLayout.
int RunFileTypeDialog(QWidget* parent);

}  // namespace lentiva
