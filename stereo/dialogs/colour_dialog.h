// The colour adjustment dialogs "COLOR" (a preview of each eye) and "COLORS"
// (compact, every change applied to the main window's images at once): a
// gamma and a hue, saturation and lightness change per eye, optionally
// limited to one colour range.
#pragma once

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "core/packed_dib.h"
#include "core/status.h"

class QComboBox;
class QLabel;
class QScrollBar;
class QCheckBox;

namespace lentiva {

namespace platform {
class PreviewFrame;
}
enum class SliderScrollCode;

// What a dialog with a preview of the eyes takes from its caller: the eyes
// shown, the caller's dialog result (read and set as the dialog closes) and
// the switch of the user-interface thread's progress (silenced while the
// dialog is open, shown again while the main window works for it).
struct DialogPreviewContext {
  const PackedDib* previewLeft = nullptr;
  const PackedDib* previewRight = nullptr;
  int* dialogResult = nullptr;
  std::function<void(bool silent)> silenceProgress;
  StatusSink* boxes = nullptr;  // where a preview that cannot be made is reported (none: nowhere)
};

class ColourAdjustmentDialog : public QDialog {
 public:
  // On the context's eyes and colourAdjustment(); `send` reaches the main
  // window (2216 with the eye, 2031 undo).
  ColourAdjustmentDialog(QWidget* parent, std::function<void(int id, intptr_t lParam)> send,
                         DialogPreviewContext context);

  int Position(int index) const { return position_[index]; }
  // A scroll request; thumb requests count as dragging.
  void ScrollSlider(int index, SliderScrollCode code, int thumb = 0);
  void Press(int controlId);
  void SetRange(bool right, int range);
  QLabel* eyeLabel(bool right) const { return eyeLabels_[right]; }
  QLabel* sliderLabel(int index) const { return labels_[index]; }
  QTimer& liveTimer() { return timer_; }

 protected:
  void done(int r) override;

 private:
  void Refresh(int index);
  void RefreshEye(bool right);
  void Store();
  void ApplyLive();

  void Silence(bool silent) const;
  void SetResult(int result, bool add) const;

  std::function<void(int, intptr_t)> send_;
  DialogPreviewContext context_;
  bool live_ = false;
  bool tracking_ = false;
  int lastEye_ = 0;
  int position_[8] = {};
  int range_[2] = {};
  QScrollBar* bars_[8] = {};
  QLabel* labels_[8] = {};
  QLabel* eyeLabels_[2] = {};
  QComboBox* ranges_[2] = {};
  platform::PreviewFrame* frames_[2] = {};
  DibPtr scaled_[2], preview_[2];
  QTimer timer_;
};

// Runs "COLOR" or "COLORS" (by colourAdjustment().colorDialogVariant) modally.
int RunColourAdjustmentDialog(QWidget* parent, std::function<void(int id, intptr_t lParam)> send,
                              DialogPreviewContext context);

}  // namespace lentiva
