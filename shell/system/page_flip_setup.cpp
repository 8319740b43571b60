/*
 * Lets the user pick the driver, resolution, colour depth or texture size of the page-flip view
 * and writes each choice to the frame state and the settings at once. The dialog keeps a reference
 * to the caller's FrameState, which must outlive it. Its signal handlers pass combo indexes to the
 * free functions, which turn them into pixels and bits. Since a choice counts when it is made, OK
 * and Cancel differ only in the dialog's result. After a change of resolution or driver, the
 * caption or the visible controls are worked out again from the state.
 */
#include "shell/system/page_flip_setup.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/settings.h"
#include "shell/base/frame_settings.h"
#include "shell/base/frame_state.h"

namespace lentiva {
namespace {

constexpr int kOpenGl = 2, k3dVision = 3;
constexpr int kCustom = 6, kScreen = 7;
QString U(const char* text) { return QString::fromUtf8(text); }

// The edits are made without a parent; the layouts give them to the dialog, which destroys them on
// return, so their text is read before that.
QSize RunCustomSizeDialog(QWidget* parent, FrameState& s) {
  QDialog dialog(parent);
  dialog.setObjectName("CUSTSIZE");
  dialog.setWindowTitle(U("Taille personnalisée"));
  auto* width = new QLineEdit(QString::number(s.n3DSizew));
  width->setObjectName("1274");
  auto* height = new QLineEdit(QString::number(s.n3DSizeh));
  height->setObjectName("1300");
  auto* form = new QFormLayout;
  form->addRow(U("Largeur :"), width);
  form->addRow(U("Hauteur :"), height);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(form);
  layout->addWidget(buttons);
  dialog.exec();
  // Cancel keeps the typed size as well.
  return ApplyCustomSize(s, width->text().toStdString(), height->text().toStdString());
}

}  // namespace

// An index outside 0 to 6 gives the screen size, so a stray value needs no check by the caller.
QSize PageFlipResolution(int index, QSize screen, QSize custom) {
  static const QSize kPresets[6] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1200}};
  if (index >= 0 && index < 6) return kPresets[index];
  if (index == kCustom) return custom;
  return screen;
}

// Index 2 makes both the page-flip and the full-screen size 1024 x 768 and stores 2. Only the
// index is written here; the custom size has settings of its own, written by ApplyCustomSize.
void ApplyPageFlipResolution(FrameState& s, int index, QSize screen, QSize custom) {
  QSize size = PageFlipResolution(index, screen, custom);
  s.pageFlipWidth = size.width();
  s.pageFlipHeight = size.height();
  s.n3DSize = index;
  WriteSettingInt("n3DSize", index);
  s.fullScreenWidth = s.pageFlipWidth;
  s.fullScreenHeight = s.pageFlipHeight;
}

// The stored value counts from 1 and the combo from 0: 2 gives entry 1, while 0 and 3 both fall
// back to 1 and give entry 0.
int PageFlipDepthSelection(int n3DBpp) { return (n3DBpp <= 0 || n3DBpp > 2 ? 1 : n3DBpp) - 1; }

// Entry 0 stores 1 and gives 16 bits, entry 1 stores 2 and gives 32. Without a selection (below 0)
// the view drops to 8 bits in memory and the stored depth stays.
void ApplyPageFlipDepth(FrameState& s, int selection) {
  if (selection < 0) {
    s.pageFlipBpp = 8;
    return;
  }
  s.n3DBpp = selection + 1;
  WriteSettingInt("n3DBpp", s.n3DBpp);
  s.pageFlipBpp = selection == 0 ? 16 : 32;
}

// The limits are applied before the copy to n3DSizew and n3DSizeh, so the size in use, the stored
// one and the returned one agree. The full-screen size is left to ApplyPageFlipResolution.
QSize ApplyCustomSize(FrameState& s, const std::string& width, const std::string& height) {
  s.pageFlipWidth = kPageFlipCustomSide.Hold(ParseInt(width));
  s.pageFlipHeight = kPageFlipCustomSide.Hold(ParseInt(height));
  s.n3DSizew = s.pageFlipWidth;
  s.n3DSizeh = s.pageFlipHeight;
  WriteSettingInt("n3DSizew", s.n3DSizew);
  WriteSettingInt("n3DSizeh", s.n3DSizeh);
  return {s.pageFlipWidth, s.pageFlipHeight};
}

void SetNvidiaOglStereo(int) {}
void SetNvidiaStereo3d(int) {}

PageFlipSetupDialog::PageFlipSetupDialog(QWidget* parent, FrameState& state, QSize screen)
    : QDialog(parent), s_(state), screen_(screen) {
  setObjectName("W3D");
  setWindowTitle("Page-flip Setup");
  auto* layout = new QVBoxLayout(this);
  auto* drivers = new QHBoxLayout;
  auto* group = new QButtonGroup(this);
  const char* names[] = {"Win3D", "NVIDIA WinXP", "OpenGL", "3D Vision"};
  for (int i = 0; i < 4; ++i) {
    auto* r = new QRadioButton(names[i]);
    r->setObjectName(QString::number(3209 + i));
    r->setChecked(s_.nVidia == i);
    group->addButton(r, i);
    drivers->addWidget(r);
  }
  layout->addLayout(drivers);

  resolutionGroup_ = new QGroupBox;
  resolutionGroup_->setObjectName("1025");
  auto* res = new QVBoxLayout(resolutionGroup_);
  resolution_ = new QComboBox;
  resolution_->setObjectName("1024");
  for (const char* t : {"640X480", "800X600", "1024X768", "1152X864", "1280X1024", "1600X1200"}) resolution_->addItem(t);
  resolution_->addItem(QString::fromStdString(LoadResString(2822)));
  resolution_->addItem(QString::fromStdString(LoadResString(2425)));
  // The clamp serves the display only: a stored index of 9 shows entry 7, but the state keeps 9
  // until the user picks an entry.
  resolution_->setCurrentIndex(std::clamp(s_.n3DSize, 0, 7));
  depth_ = new QComboBox;
  depth_->setObjectName("1026");
  depth_->addItem(QString::fromStdString(LoadResString(2553)));
  depth_->addItem(QString::fromStdString(LoadResString(2554)));
  depth_->setCurrentIndex(PageFlipDepthSelection(s_.n3DBpp));
  res->addWidget(resolution_);
  res->addWidget(depth_);
  layout->addWidget(resolutionGroup_);

  textureGroup_ = new QGroupBox(U("Taille de la texture"));
  textureGroup_->setObjectName("1027");
  auto* tex = new QVBoxLayout(textureGroup_);
  texture_ = new QComboBox;
  texture_->setObjectName("1028");
  for (const char* t : {"1024X1024", "2048X2048", "4096X4096", "8192X8192", "16384X16384"}) texture_->addItem(t);
  texture_->setCurrentIndex(std::clamp(s_.nTSize, 0, 4));
  tex->addWidget(texture_);
  layout->addWidget(textureGroup_);

  autoReg_ = new QCheckBox("Auto Reg. Set");
  autoReg_->setObjectName("1432");
  autoReg_->setChecked(s_.nAutoRegSet == 123);
  autoReg_->setVisible(s_.nAutoRegSet == 123 && s_.nVidia != k3dVision);
  layout->addWidget(autoReg_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  RefreshCaption();
  ShowDriverControls();

  // The activated signal comes from the user's choice alone, and also when the same entry is
  // picked again, so the custom size can be edited while its entry is already current.
  connect(resolution_, &QComboBox::activated, this, [this](int index) {
    QSize custom(s_.n3DSizew, s_.n3DSizeh);
    if (index == kCustom) custom = RunCustomSizeDialog(this, s_);
    ApplyPageFlipResolution(s_, index, screen_, custom);
    RefreshCaption();
  });
  connect(depth_, &QComboBox::activated, this, [this](int index) { ApplyPageFlipDepth(s_, index); });
  connect(texture_, &QComboBox::activated, this, [this](int index) {
    s_.nTSize = index;
    WriteSettingInt("nTSize", index);
  });
  connect(autoReg_, &QCheckBox::toggled, this, [this](bool on) {
    s_.nAutoRegSet = on ? 123 : 0;
    WriteSettingInt("nAutoRegSet", s_.nAutoRegSet);
  });
  connect(group, &QButtonGroup::idClicked, this, [this](int driver) {
    s_.nVidia = driver;
    WriteSettingInt("nVidia", driver);
    ShowDriverControls();
    // The stereo switches are touched only with the option on (123) and never for 3D Vision.
    // OpenGL passes 1 and 0, the first two drivers 0 and 1.
    if (s_.nAutoRegSet != 123 || driver == k3dVision) return;
    SetNvidiaOglStereo(driver == kOpenGl ? 1 : 0);
    SetNvidiaStereo3d(driver == kOpenGl ? 0 : 1);
  });
}

void PageFlipSetupDialog::RefreshCaption() {
  QString caption = QString::fromStdString(LoadResString(2821));
  // Each replacement removes the first "%d" left in the text, so the width must go in before the
  // height for the second search to find its own place.
  caption.replace(caption.indexOf("%d"), 2, QString::number(s_.pageFlipWidth));
  caption.replace(caption.indexOf("%d"), 2, QString::number(s_.pageFlipHeight));
  resolutionGroup_->setTitle(caption);
}

void PageFlipSetupDialog::ShowDriverControls() {
  bool gl = s_.nVidia == kOpenGl;
  resolutionGroup_->setVisible(!gl);
  // The depth combo sits inside the resolution group, so for 3D Vision it is hidden alone while
  // the resolution stays.
  depth_->setVisible(!gl && s_.nVidia != k3dVision);
  textureGroup_->setVisible(gl);
  adjustSize();
}

void PageFlipSetupDialog::mouseDoubleClickEvent(QMouseEvent* event) {
  // The hidden NVIDIA option shows on a right double-click.
  if (event->button() == Qt::RightButton) autoReg_->setVisible(true);
  QDialog::mouseDoubleClickEvent(event);
}

}  // namespace lentiva
