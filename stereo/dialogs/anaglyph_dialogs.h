// The anaglyph settings dialog "ANAGSET" (kind, gamma and contrast per eye
// with a preview), the optimised-anaglyph matrix "APTANG" and the modeless
// anti-ghost dialog "ANALUX" whose curves follow in the view.
#pragma once

#include <QDialog>
#include <array>
#include <functional>

#include "core/packed_dib.h"
#include "stereo/anaglyph_settings.h"

class QLabel;
class QRadioButton;
class QScrollBar;
class QSpinBox;

namespace lentiva {

namespace platform {
class PreviewFrame;
}

class AnaglyphSettingsDialog : public QDialog {
 public:
  // On shell().dialogPreviewLeft/Right; dialogResult 10 opens on the colour kinds.
  AnaglyphSettingsDialog(QWidget* parent, AnaglyphTones& tones);
  int kind() const { return kind_; }
  void SetKind(int k);
  void SetShow(int show);
  void SetGamma(bool right, int gamma);
  void SetContrast(bool right, int contrast);
  void Confirm();
  QLabel* eyeLabel(bool right) const { return eyeLabels_[right]; }
  const PackedDib* preview() const { return preview_.get(); }

 private:
  void Compose();
  AnaglyphTones& tones_;
  int kind_ = 0;
  int gamma_[2] = {100, 100}, contrast_[2] = {0, 0};
  QRadioButton* kinds_[9] = {};
  QScrollBar* gammas_[2] = {};
  QSpinBox* contrasts_[2] = {};
  QLabel* eyeLabels_[2] = {};
  platform::PreviewFrame* frame_ = nullptr;
  DibPtr scaled_[2], preview_;
};
// The show value (both, left, right) kept from one opening to the next.
int& anaglyphSettingsShow();
int RunAnaglyphSettingsDialog(QWidget* parent, AnaglyphTones& tones);

class OptimizedAnaglyphDialog : public QDialog {
 public:
  explicit OptimizedAnaglyphDialog(QWidget* parent);
  void Press(int id);  // 1 OK, 2 Annuler, 3260 save, 3261 restore
  QSpinBox* edit(int k) const { return edits_[k]; }

 private:
  void ReadEdits();
  void ShowMatrix();
  std::array<QSpinBox*, 18> edits_{};
};
// IDOK (1) on OK, 0 on cancel.
int RunOptimizedAnaglyphDialog(QWidget* parent);

class AntiGhostDialog : public QDialog {
 public:
  // `recompose` sends the colour-anaglyph command to the main window.
  AntiGhostDialog(QWidget* parent, std::function<void()> recompose);
  void Press(int id);
  void SetEdit(int id, int value);  // 3335..3338 as typed
  // Drags a handle (0 lightness contrast, 1 lightness brightness, 2 colour
  // contrast, 3 colour brightness) by dx pixels and releases it.
  void DragHandle(int handle, int dx);
  QSpinBox* edit(int id) const { return edits_[id - 3335]; }
  // Where strip i (histogram mid, lightness curve, histogram out, colour
  // curve) is painted, in the dialog's coordinates.
  QRect stripRect(int i) const { return strips_[size_t(i)]->geometry(); }

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void ReadEdits();
  void FillEdits();
  int HandleAt(QPoint p) const;
  std::function<void()> recompose_;
  std::array<QSpinBox*, 4> edits_{};
  QRadioButton* methods_[3] = {};
  std::array<QWidget*, 4> strips_{};  // histogram mid, lightness curve, histogram out, colour curve
  bool filling_ = false;
  int dragging_ = -1;
  QPoint last_;
};
// Draws a 256-bin histogram into a box of that height, and a curve strip with its two handles.
void DrawGhostHistogram(QPainter& p, QRect box, const std::array<int32_t, 256>& counts);
void DrawGhostCurve(QPainter& p, QRect box, int contrast, int brightness, int which);

}  // namespace lentiva
