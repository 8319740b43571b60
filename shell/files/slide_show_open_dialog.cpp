/*
 * Builds the options panel inside a file dialog and runs that dialog to choose a slide-show list.
 * The panel takes its starting values from frame() when constructed. Radio buttons and check boxes
 * write back to the frame as they are clicked, while the interval stays in its edit until Close()
 * reads it. The runner therefore calls Close() once exec() has returned.
 */
#include "shell/files/slide_show_open_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/settings.h"
#include "shell/files/file_dialog_host.h"
#include "shell/base/frame_settings.h"
#include "shell/base/frame_state.h"

namespace lentiva {

int SlideIntervalFromText(const std::string& text) {
  return kSlideInterval.Hold(ParseInt(text));
}

SlideShowOpenPanel::SlideShowOpenPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("OPENSS");
  FrameState& f = frame();
  auto* outer = new QHBoxLayout(this);
  auto* methods = new QVBoxLayout;
  outer->addLayout(methods);
  // The position in this list is the stored value: "Entrelacé" at index 2 gets the object name
  // 1502 and sets nSSType to 2, so reordering the texts changes what a saved setting means. The
  // doubled "&&" shows as one ampersand, because Qt reads a single one as a shortcut marker.
  static const char* const kMethods[] = {"Côte-à-Côte",       "Dessus-Dessous",    "Entrelacé",
                                         "Anaglyphe N&&B", "Anaglyphe couleur", "Page-flip"};
  for (int i = 0; i < 6; ++i) {
    auto* radio = new QRadioButton(QString::fromUtf8(kMethods[i]), this);
    radio->setObjectName(QString::number(1500 + i));
    // An nSSType outside 0 to 5 leaves all six buttons unchecked.
    radio->setChecked(f.nSSType == i);
    connect(radio, &QRadioButton::clicked, this, [i] {
      frame().nSSType = i;
      WriteSettingInt("nSSType", i);
    });
    methods->addWidget(radio);
  }
  auto* options = new QVBoxLayout;
  outer->addLayout(options);
  struct Box {
    int id;
    const char* text;
    int FrameState::*variable;
  };
  for (const Box& box : {Box{3141, "Échanger Gauche/Droite", &FrameState::slideShowSwap},
                         Box{1507, "Cacher commentaire", &FrameState::slideShowHideComment},
                         Box{1519, "Démarrage auto du diaporama", &FrameState::slideShowAutoStart}}) {
    auto* check = new QCheckBox(QString::fromUtf8(box.text), this);
    check->setObjectName(QString::number(box.id));
    check->setChecked(f.*box.variable == 1);
    // Copies the member pointer, since box refers to a temporary list that is gone after the loop.
    // Unlike the radio buttons, this changes the frame variable without writing a setting.
    connect(check, &QCheckBox::toggled, this, [variable = box.variable](bool on) { frame().*variable = on ? 1 : 0; });
    options->addWidget(check);
  }
  auto* intervalRow = new QHBoxLayout;
  intervalRow->addWidget(new QLabel(QString::fromUtf8("Intervalle diaporama :"), this));
  interval_ = new QLineEdit(QString::number(f.SlideTime), this);
  interval_->setObjectName("1246");
  interval_->setMaxLength(4);
  intervalRow->addWidget(interval_);
  intervalRow->addWidget(new QLabel(QString::fromUtf8("x 0,1 s"), this));
  options->addLayout(intervalRow);
  outer->addStretch(1);
}

void SlideShowOpenPanel::Close() {
  FrameState& f = frame();
  f.SlideTime = SlideIntervalFromText(interval_->text().toStdString());
  WriteSettingInt("SlideTime", f.SlideTime);
}

std::string RunSlideShowOpenDialog(QWidget* parent) {
  FrameState& f = frame();
  FileDialogHost dialog(parent, QString(), QString::fromStdString(f.OpenFolder),
                        QStringLiteral("TXT File (*.TXT *.txt);;All File (*)"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix("txt");
  if (!f.slideShowListPath.empty()) dialog.selectFile(QString::fromStdString(f.slideShowListPath));
  auto* panel = new SlideShowOpenPanel;
  dialog.SetPanel(panel);
  const bool accepted = dialog.exec() == QDialog::Accepted;
  const QStringList files = dialog.selectedFiles();
  // Runs after Cancel too, so a changed interval is kept and written even when no list is chosen.
  panel->Close();
  if (!accepted || files.isEmpty()) return {};
  f.slideShowListPath = files.front().toStdString();
  return f.slideShowListPath;
}

}  // namespace lentiva
