// "Page-flip Setup" (command 2050): the driver of the full-screen page-flip
// view, its resolution and colour depth, or for OpenGL the texture size.
// Every choice is applied and stored the moment it is made.
#pragma once

#include <QDialog>
#include <QSize>

class QComboBox;
class QGroupBox;
class QCheckBox;
class QRadioButton;

namespace lentiva {

struct FrameState;

// The size of resolution entry 0-5 and 7 (the screen); entry 6 (custom)
// gives the stored custom size.
QSize PageFlipResolution(int index, QSize screen, QSize custom);
// The resolution combo changed to `index`: the size, "n3DSize", and the
// full-screen size. Entry 6 takes `custom` (from CUSTSIZE).
void ApplyPageFlipResolution(FrameState& s, int index, QSize screen, QSize custom);
// The depth combo's entry for a stored "n3DBpp" (0 or above 2 show 16 bits).
int PageFlipDepthSelection(int n3DBpp);
// The depth combo changed: "n3DBpp" and the bits per pixel.
void ApplyPageFlipDepth(FrameState& s, int selection);
// CUSTSIZE's OK or Cancel: both edits stored, each within 1..16384.
QSize ApplyCustomSize(FrameState& s, const std::string& width, const std::string& height);

// The NVIDIA driver's own stereo switches. Linux keeps no such store, so
// there is never a value to change and both do nothing.
void SetNvidiaOglStereo(int value);
void SetNvidiaStereo3d(int value);

class PageFlipSetupDialog : public QDialog {
 public:
  PageFlipSetupDialog(QWidget* parent, FrameState& state, QSize screen);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void ShowDriverControls();
  void RefreshCaption();
  FrameState& s_;
  QSize screen_;
  QComboBox *texture_, *resolution_, *depth_;
  QGroupBox *resolutionGroup_, *textureGroup_;
  QCheckBox* autoReg_;
};

}  // namespace lentiva
