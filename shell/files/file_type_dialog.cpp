/*
 * Asks for a stereo layout with a grid of buttons built from one table. A click leads through
 * Press, which turns the button id into the layout and accepts; the runner then copies the result
 * into the shared state. That state is overwritten even after Cancel, with 0.
 */
#include "shell/files/file_type_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include "shell/state/shell_state.h"


namespace lentiva {
namespace {

// The id serves as object name and as source of the layout number. In the text, "&&" shows one
// ampersand, as Qt reads a single one as a shortcut mark.
struct LayoutButton {
  int id;
  const char* text;
};
// 2985 (SIS) is not offered here.
constexpr LayoutButton kButtons[] = {
    {2981, "Côte-à-Côte"},    {2982, "Dessus-Dessous"}, {2983, "Entrelacé"},
    {2984, "Anaglyphe (N&&B)"}, {2986, "Anaglyphe(Couleur)"}, {2987, "Tri-Delta (HH)"},
    {2988, "Tri-Delta (BB)"}, {2989, "G-D-G"},          {2990, "Image unique"},
};

}  // namespace

FileTypeDialog::FileTypeDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("FILETYPE");
  setWindowTitle(QString::fromUtf8("Format Image Stéréo"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString::fromUtf8("Spécifiez le type de fichier stéréo en entrée !"), this));
  auto* grid = new QGridLayout;
  int n = 0;
  for (const LayoutButton& b : kButtons) {
    auto* button = new QPushButton(QString::fromUtf8(b.text), this);
    button->setObjectName(QString::number(b.id));
    // Otherwise Enter would press a focused layout button instead of OK.
    button->setAutoDefault(false);
    const int id = b.id;
    connect(button, &QPushButton::clicked, this, [this, id] { Press(id); });
    grid->addWidget(button, n / 3, n % 3);
    ++n;
  }
  layout->addLayout(grid);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    layout_ = 0;
    accept();
  });
  connect(box, &QDialogButtonBox::rejected, this, [this] {
    layout_ = 0;
    reject();
  });
  layout->addWidget(box);
}

// The gap in the table does not shift the numbers: 2986 gives 5.
void FileTypeDialog::Press(int buttonId) {
  layout_ = FileTypeLayoutOfButton(buttonId);
  accept();
}

int RunFileTypeDialog(QWidget* parent) {
  FileTypeDialog dialog(parent);
  // The exec result is not needed: Esc skips the box's handlers, but the layout is then still its
  // initial 0.
  dialog.exec();
  shell().inputStereoLayout = dialog.layout();
  return dialog.layout();
}

}  // namespace lentiva
