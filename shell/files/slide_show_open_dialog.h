// The open dialog of a slide-show list: the hooked file dialog with a panel
// for the viewing method of the list, the eye swap, hiding the comments, the
// automatic start and the interval between pictures.
#pragma once

#include <QWidget>
#include <string>

class QLineEdit;

namespace lentiva {

// The interval typed in the panel, in tenths of a second: a number from 1 to
// 3600, else 30 (the same rule as the stored setting at start-up, so that a
// typed 0 never makes a timer that fires without pause).
int SlideIntervalFromText(const std::string& text);

// The panel of the template "OPENSS". It shows the frame's options when made;
// a layout button stores its number in nSSType and writes the setting at
// once; the check boxes change their variables.
class SlideShowOpenPanel : public QWidget {
 public:
  explicit SlideShowOpenPanel(QWidget* parent = nullptr);
  // The dialog closes: the interval is taken into SlideTime and written.
  void Close();

 private:
  QLineEdit* interval_ = nullptr;
};

// Runs the dialog on the frame's slide-show list path (start folder the
// setting OpenFolder). The chosen list is stored there and returned; "" when
// cancelled (the path is then left as it was).
std::string RunSlideShowOpenDialog(QWidget* parent);

}  // namespace lentiva
