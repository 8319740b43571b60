// The anaglyph settings dialog "ANAGSET" (kind, gamma and contrast per eye
// with a preview), the optimised-anaglyph matrix "APTANG" and the modeless
// anti-ghost dialog "ANALUX" whose curves follow in the view.
#pragma once

#include <QDialog>
#include <array>
#include <functional>

#include "core/packed_dib.h"
#include "stereo/anaglyph.h"
#include "stereo/anaglyph_settings.h"
#include "stereo/dialogs/colour_dialog.h"

class QLabel;
class QRadioButton;
class QScrollBar;
class QSpinBox;

namespace lentiva {

namespace platform {
class PreviewFrame;
}

// The caller's anaglyph settings the settings dialog shows and changes.
struct AnaglyphSettingsRefs {
  int& grayKind;
  int& colorKind;
  std::array<int32_t, 256>& leftTone;
  std::array<int32_t, 256>& rightTone;
  const std::array<int32_t, 18>& optimizedMatrix;  // for the optimised kind's preview
};

class AnaglyphSettingsDialog : public QDialog {
 public:
  // On the context's eyes; a dialog result of 10 opens on the colour kinds.
  // OK stores the kind and the tones and rebuilds the tone tables.
  AnaglyphSettingsDialog(QWidget* parent, AnaglyphTones& tones, AnaglyphSettingsRefs settings,
                         DialogPreviewContext context);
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
  AnaglyphSettingsRefs settings_;
  DialogPreviewContext context_;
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
int RunAnaglyphSettingsDialog(QWidget* parent, AnaglyphTones& tones, AnaglyphSettingsRefs settings,
                              DialogPreviewContext context);

// Edits the caller's matrix.
class OptimizedAnaglyphDialog : public QDialog {
 public:
  OptimizedAnaglyphDialog(QWidget* parent, std::array<int32_t, 18>& matrix);
  void Press(int id);  // 1 OK, 2 Annuler, 3260 save, 3261 restore
  QSpinBox* edit(int k) const { return edits_[k]; }

 private:
  void ReadEdits();
  void ShowMatrix();
  std::array<int32_t, 18>& matrix_;
  std::array<QSpinBox*, 18> edits_{};
};
// IDOK (1) on OK, 0 on cancel.
int RunOptimizedAnaglyphDialog(QWidget* parent, std::array<int32_t, 18>& matrix);

class AntiGhostDialog : public QDialog {
 public:
  // Edits the caller's anti-ghost settings and shows the histograms of
  // `tables` (its curves are drawn there too); `recompose` sends the
  // colour-anaglyph command to the main window.
  AntiGhostDialog(QWidget* parent, std::array<int32_t, 5>& settings, AntiGhostTables& tables,
                  std::function<void()> recompose);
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
  std::array<int32_t, 5>& settings_;
  AntiGhostTables& tables_;
  std::function<void()> recompose_;
  std::array<QSpinBox*, 4> edits_{};
  QRadioButton* methods_[3] = {};
  std::array<QWidget*, 4> strips_{};  // histogram mid, lightness curve, histogram out, colour curve
  bool filling_ = false;
  int dragging_ = -1;
  QPoint last_;
};
// Draws a 256-bin histogram into a box of that height, and a curve strip with
// its two handles (the curves built from the settings into `tables`).
void DrawGhostHistogram(QPainter& p, QRect box, const std::array<int32_t, 256>& counts);
void DrawGhostCurve(QPainter& p, QRect box, int contrast, int brightness, int which,
                    const std::array<int32_t, 5>& settings, AntiGhostTables& tables);

}  // namespace lentiva
