// The web-page controls of the save dialog of the shown pair's page: saving
// the original allowed, the viewer's start mode, swap and menu button, its
// size, and the resize and sharpening of the eyes. Every change is stored at
// once in webPageOptions() (the save permission in the frame's nJfilesave).
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace lentiva {

class WebPageOptionsBox : public QWidget {
 public:
  explicit WebPageOptionsBox(QWidget* parent);

 private:
  QCheckBox* Check(const char* id, const QString& text, int on, int* variable);
  QSpinBox* Number(const char* id, int low, int high, int* variable);
};

}  // namespace lentiva
