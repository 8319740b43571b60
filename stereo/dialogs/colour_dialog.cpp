/*
 * Tunes gamma, hue, saturation, lightness and a colour range for each eye and passes them on
 * through the shared colourAdjustment() state. While the dialog is open position_ is the master
 * copy: bars, labels and previews are redrawn from it, and Store writes it back. A scroll action
 * goes through ScrollSlider to Refresh and RefreshEye, then in live mode to ApplyLive, which
 * stores before it sends. The constructor silences the progress display, and closing turns it on
 * again.
 */
#include "stereo/dialogs/colour_dialog.h"
#include "stereo/dialogs/easy_adjustment_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "core/crop_resize.h"
#include "core/dib_qimage.h"
#include "core/progress.h"
#include "core/settings.h"
#include "platform/gui/dialog_kit.h"
#include "stereo/colour_adjustment.h"
#include "stereo/easy_adjustment.h"
#include "stereo/tone_color.h"

namespace lentiva {
namespace {

constexpr int kPreviewWidth = 260, kPreviewHeight = 200;

}  // namespace

ColourAdjustmentDialog::ColourAdjustmentDialog(QWidget* parent, std::function<void(int, intptr_t)> send,
                                               DialogPreviewContext context)
    : QDialog(parent), send_(std::move(send)), context_(std::move(context)) {
  ColourAdjustmentState& c = colourAdjustment();
  live_ = c.colorDialogVariant == 1;
  setObjectName(live_ ? "COLORS" : "COLOR");
  setWindowTitle(QString::fromUtf8("Ajustement des couleurs"));
  // The caller's result starts at 0. OK later adds 1 to whatever it holds by then.
  SetResult(0, false);
  Silence(true);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { ApplyLive(); });

  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  const char* captions[4] = {"Gamma", "Teinte (H)", "Saturation (S)", "Luminosité (L)"};
  for (int eye = 0; eye < 2; ++eye) {
    const int column = eye * 4;
    eyeLabels_[eye] = new QLabel(this);
    eyeLabels_[eye]->setObjectName(QString::number(3410 + eye));
    grid->addWidget(eyeLabels_[eye], 0, column, 1, 4);
    if (!live_) {
      frames_[eye] = new platform::PreviewFrame(this, 3075 + eye);
      frames_[eye]->setFixedSize(kPreviewWidth, kPreviewHeight);
      grid->addWidget(frames_[eye], 1, column, 1, 4);
    }
    ranges_[eye] = new QComboBox(this);
    ranges_[eye]->setObjectName(QString::number(eye ? 3432 : 3430));
    for (int id = 2791; id <= 2797; ++id) ranges_[eye]->addItem(QString::fromStdString(LoadResString(id)));
    grid->addWidget(ranges_[eye], 2, column, 1, 4);
  }
  const int* values[2] = {c.colorAdjustLeft, c.colorAdjustRight};
  for (int i = 0; i < 8; ++i) {
    // Even indices are the left eye and odd ones the right; i / 2 is the kind. Slider 5 is thus
    // the right eye's saturation: eye 1, kind 2, grid row 5, column 4.
    const ColourSliderRule rule = ColourSlider(i);
    const int eye = i % 2, kind = i / 2, row = 3 + kind, column = eye * 4;
    // RefreshEye and Store take this shift off again as 180 for hue and 255 for saturation and
    // lightness, so those numbers must agree with the offsets of ColourSlider. Gamma is not
    // shifted.
    position_[i] = kind == 0 ? values[eye][0] : values[eye][kind] + rule.offset;
    grid->addWidget(new QLabel(QString::fromUtf8(captions[kind]), this), row, column);
    auto* bar = new QScrollBar(Qt::Horizontal, this);
    bar->setObjectName(QString::number(3400 + i));
    bar->setRange(rule.minimum, rule.maximum);
    bar->setPageStep(10);
    bar->setMinimumWidth(160);
    bar->setSliderPosition(std::clamp(position_[i], rule.minimum, rule.maximum));
    // Connected after the bar got its first position, because setSliderPosition can trigger an
    // action itself.
    connect(bar, &QScrollBar::actionTriggered, this, [this, i, bar](int action) {
      bool known = false;
      const SliderScrollCode code = ScrollCodeOfSliderAction(action, known);
      if (known) ScrollSlider(i, code, bar->sliderPosition());
    });
    grid->addWidget(bar, row, column + 1);
    bars_[i] = bar;
    labels_[i] = new QLabel(QString::fromStdString(ColourSliderLabel(i, position_[i])), this);
    labels_[i]->setObjectName(QString::number(3412 + i));
    grid->addWidget(labels_[i], row, column + 2);
    auto* reset = new QPushButton(QString::fromUtf8(live_ ? "RàZ" : "RAZ"), this);
    reset->setObjectName(QString::number(3420 + i));
    connect(reset, &QPushButton::clicked, this, [this, i] { Press(3420 + i); });
    grid->addWidget(reset, row, column + 3);
  }
  // The index is set before connecting; otherwise selecting the stored entry would run SetRange
  // while the constructor is still filling the dialog.
  for (int eye = 0; eye < 2; ++eye) {
    range_[eye] = std::clamp(values[eye][4], 0, 6);
    ranges_[eye]->setCurrentIndex(range_[eye]);
    connect(ranges_[eye], &QComboBox::currentIndexChanged, this, [this, eye](int r) { SetRange(eye == 1, r); });
  }
  // Both eyes scaled once to the left image's fit in the preview frame.
  const PackedDib* eyes[2] = {context_.previewLeft, context_.previewRight};
  const int W = std::max<int>(GetDibWidth(eyes[0]), 1), H = std::max<int>(GetDibHeight(eyes[0]), 1);
  // A 2-pixel margin leaves 256 x 196. A 4000 x 3000 image gives 256 x 192; a 3000 x 4000 one
  // would be 341 high, so the height becomes 196 and the width 147.
  int pw = kPreviewWidth - 4, ph = int(int64_t(pw) * H / W);
  if (ph > kPreviewHeight - 4) ph = kPreviewHeight - 4, pw = int(int64_t(W) * ph / H);
  for (int eye = 0; eye < 2; ++eye) {
    if (eyes[eye])
      scaled_[eye] = CropResizeDib(context_.boxes ? *context_.boxes : NoStatusSink(), eyes[eye], std::max(pw, 1),
                                   std::max(ph, 1), OverlapOrigins{}, 0, ResampleQuality::Fast);
    RefreshEye(eye == 1);
  }

  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  auto button = [&](int id, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(QString::number(id));
    connect(b, &QPushButton::clicked, this, [this, id] { Press(id); });
    buttons->addWidget(b);
    return b;
  };
  button(3433, "Tout remettre à 0");
  if (!live_) button(3434, "Aperçu");
  auto* liveBox = new QCheckBox(QString::fromUtf8("Aperçu en temps-réel"), this);
  liveBox->setObjectName("3435");
  liveBox->setChecked(live_);
  connect(liveBox, &QCheckBox::clicked, this, [this] { Press(3435); });
  buttons->addWidget(liveBox);
  button(1, "OK")->setDefault(true);
  button(2, "Annuler");
}

void ColourAdjustmentDialog::Silence(bool silent) const {
  if (context_.silenceProgress) context_.silenceProgress(silent);
}

void ColourAdjustmentDialog::SetResult(int result, bool add) const {
  if (context_.dialogResult) *context_.dialogResult = add ? *context_.dialogResult + result : result;
}

// Starts from scaled_ each time, not from the last preview, so repeated changes do not pile up.
// The live form has no frames but still runs this for the eye label.
void ColourAdjustmentDialog::RefreshEye(bool right) {
  const int e = right ? 1 : 0;
  const int gamma = position_[e], hue = position_[2 + e] - 180, sat = position_[4 + e] - 255,
            light = position_[6 + e] - 255;
  preview_[e] = AdjustDibHsl(scaled_[e].get(), gamma, hue, sat, light, range_[e], 1, NoProgress());
  eyeLabels_[e]->setText(QString::fromStdString(ColourEyeLabel(gamma, hslMeanLuminance())));
  if (frames_[e] && preview_[e])
    frames_[e]->SetImage(DibToBgrImage(preview_[e].get()),
                         QRect(2, 2, GetDibWidth(preview_[e].get()), GetDibHeight(preview_[e].get())));
}

void ColourAdjustmentDialog::Refresh(int index) {
  {
    // After a reset, setSliderPosition triggers a SliderMove of its own. Unblocked, it would
    // return to ScrollSlider as a Thumb request and set tracking_, and the live update would wait
    // for the timer.
    QSignalBlocker block(bars_[index]);
    bars_[index]->setSliderPosition(position_[index]);
  }
  labels_[index]->setText(QString::fromStdString(ColourSliderLabel(index, position_[index])));
  lastEye_ = index % 2;
  RefreshEye(lastEye_ == 1);
  if (!live_) return;
  // While the thumb moves the pair follows 300 ms after the last move.
  if (tracking_) timer_.start(300);
  else ApplyLive();
}

// The command carries just the eye, so the values must be in colourAdjustment() before it is sent.
// Stopping the timer keeps a pending drag update from sending the same change again.
void ColourAdjustmentDialog::ApplyLive() {
  timer_.stop();
  Store();
  Silence(false);
  if (send_) send_(2216, lastEye_);
  Silence(true);
}

// Steps count from position_, not from the bar's own value. Codes other than Thumb leave tracking_
// false, so in live mode a click applies at once while a drag waits.
void ColourAdjustmentDialog::ScrollSlider(int index, SliderScrollCode code, int thumb) {
  const ColourSliderRule rule = ColourSlider(index);
  int p = position_[index];
  tracking_ = false;
  switch (code) {
    case SliderScrollCode::LineUp: p -= 1; break;
    case SliderScrollCode::LineDown: p += 1; break;
    case SliderScrollCode::PageUp: p -= 10; break;
    case SliderScrollCode::PageDown: p += 10; break;
    case SliderScrollCode::Top: p = rule.minimum; break;
    case SliderScrollCode::Bottom: p = rule.maximum; break;
    case SliderScrollCode::Thumb: p = thumb, tracking_ = true; break;
  }
  // Each slider keeps its own range: a gamma of 0 would divide.
  p = std::clamp(p, rule.minimum, rule.maximum);
  // A request that changes nothing, such as LineDown at the maximum, makes no new preview and no
  // live update.
  if (p == position_[index]) return;
  position_[index] = p;
  Refresh(index);
}

// A chosen range is a finished change, so live mode applies it without the timer.
void ColourAdjustmentDialog::SetRange(bool right, int range) {
  range_[right ? 1 : 0] = std::clamp(range, 0, 6);
  tracking_ = false;
  lastEye_ = right ? 1 : 0;
  RefreshEye(right);
  if (live_) ApplyLive();
}

// Turns bar positions back into changes: position_[3] = 190 becomes a right hue of 10.
void ColourAdjustmentDialog::Store() {
  ColourAdjustmentState& c = colourAdjustment();
  for (int e = 0; e < 2; ++e) {
    int* v = c.Eye(e == 1);
    v[0] = position_[e], v[1] = position_[2 + e] - 180, v[2] = position_[4 + e] - 255;
    v[3] = position_[6 + e] - 255, v[4] = range_[e];
  }
}

void ColourAdjustmentDialog::Press(int id) {
  ColourAdjustmentState& c = colourAdjustment();
  // Reset buttons are numbered like the sliders, so 3425 resets slider 5.
  if (id >= 3420 && id <= 3427) {
    const int i = id - 3420;
    position_[i] = ColourSlider(i).neutral;
    tracking_ = false;
    Refresh(i);
    return;
  }
  switch (id) {
    case 3433:
      // Bars and labels move here without Refresh, which would redo a preview for each slider. The
      // two calls after the loop redo each eye once; slider 0 comes last and leaves lastEye_ on
      // the left eye.
      for (int i = 0; i < 8; ++i) {
        position_[i] = ColourSlider(i).neutral;
        QSignalBlocker block(bars_[i]);
        bars_[i]->setSliderPosition(position_[i]);
        labels_[i]->setText(QString::fromStdString(ColourSliderLabel(i, position_[i])));
      }
      tracking_ = false;
      Refresh(1);
      Refresh(0);
      return;
    case 3434:
      Store();
      Silence(false);
      if (send_) send_(2216, lastEye_);
      Silence(true);
      return;
    // Changing form closes the dialog with 2, which is neither accept nor cancel. The values are
    // stored first, since a newly built dialog reads them from colourAdjustment().
    case 3435:
      Store();
      c.colorDialogVariant = live_ ? 0 : 1;
      Silence(false);
      if (c.colorDialogVariant == 1 && send_) send_(2216, 2);
      SetResult(2, false);
      QDialog::done(2);
      return;
    // OK stores the values but sends no command itself; the caller learns of it from the 1 added
    // to the result.
    case 1:
      timer_.stop();
      Store();
      SetResult(1, true);
      accept();
      return;
    case 2: reject(); return;
    default: return;
  }
}

// OK, Annuler and Escape end here. The undo is sent while progress is still silenced, and only
// then is the display released.
void ColourAdjustmentDialog::done(int r) {
  timer_.stop();
  // Cancelling after live changes puts the pair back as it was.
  if (r == QDialog::Rejected && colourAdjustment().colorPreviewApplied == 1 && send_) send_(2031, 0);
  Silence(false);
  QDialog::done(r);
}

// Returns 1 for OK, 0 for cancel and 2 when the user switched between the live form and the one
// with previews.
int RunColourAdjustmentDialog(QWidget* parent, std::function<void(int, intptr_t)> send,
                              DialogPreviewContext context) {
  ColourAdjustmentDialog dialog(parent, std::move(send), std::move(context));
  return dialog.exec();
}

}  // namespace lentiva
