/*
 * Runs three dialogs that tune anaglyphs: tone and kind with a live preview, the 18 weights of the
 * optimized kind, and the ghost reduction curves. The first works on copies and writes them back
 * only on OK, after which the tone tables are rebuilt. The second copies its spin boxes into the
 * caller's matrix on OK or save. The third changes the caller's settings at once, by spin box,
 * button or dragged handle, and calls back so that the picture can be composed again. The Run
 * functions block until their dialog ends, while the anti-ghost dialog deletes itself when closed.
 */
#include "stereo/dialogs/anaglyph_dialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "core/crop_resize.h"
#include "core/dib_qimage.h"
#include "core/progress.h"
#include "core/settings.h"
#include "platform/gui/dialog_kit.h"
#include "stereo/anaglyph.h"
#include "stereo/colour_adjustment.h"
#include "stereo/tone_color.h"

namespace lentiva {
namespace {

// The preview picture may take 4 pixels less each way, which leaves a margin of 2 around it.
constexpr int kFrameWidth = 300, kFrameHeight = 230;

// The parent is also the context of the connection, so the callback cannot run after the dialog it
// captures is gone.
QPushButton* Button(QWidget* parent, int id, const char* text, const std::function<void()>& onClick) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(QString::number(id));
  QObject::connect(b, &QPushButton::clicked, parent, onClick);
  return b;
}

// Gamma is held in hundredths, and the two-digit padding matters: 105 reads "1.05", not "1.5".
std::string GammaText(int g) {
  char text[16];
  std::snprintf(text, sizeof text, "%d.%02d", g / 100, g % 100);
  return text;
}

}  // namespace

// Static, so the choice between both images, left and right is kept from one opening of the dialog
// to the next.
int& anaglyphSettingsShow() {
  static int show = 0;
  return show;
}

// Gammas, contrasts and kind are copied into members here; the references to tones and settings
// are written only by Confirm, so cancelling leaves them as they were.
AnaglyphSettingsDialog::AnaglyphSettingsDialog(QWidget* parent, AnaglyphTones& tones, AnaglyphSettingsRefs settings,
                                               DialogPreviewContext context)
    : QDialog(parent), tones_(tones), settings_(settings), context_(std::move(context)) {
  setObjectName("ANAGSET");
  setWindowTitle(QString::fromUtf8("Paramètres des Anaglyphes"));
  // The caller's result serves both ways: a 10 on entry influences the starting kind, then it is
  // zeroed so that only Confirm can leave another value in it.
  int* result = context_.dialogResult;
  kind_ = InitialAnaglyphKind(result && *result == 10, settings_.grayKind, settings_.colorKind);
  if (result) *result = 0;
  if (context_.silenceProgress) context_.silenceProgress(true);
  gamma_[0] = kToneGamma.Hold(tones.nGmmar), gamma_[1] = kToneGamma.Hold(tones.nGmmab);
  contrast_[0] = kToneContrast.Hold(tones.nContr), contrast_[1] = kToneContrast.Hold(tones.nContb);

  auto* layout = new QHBoxLayout(this);
  auto* side = new QVBoxLayout;
  layout->addLayout(side);
  auto* kinds = new QGroupBox(QString::fromUtf8("Type"), this);
  auto* kl = new QVBoxLayout(kinds);
  const char* names[9] = {"rouge/cyan",    "rouge/vert",      "rouge/bleu",      "couleur (R/C)",     "½ couleur (R/C)",
                          "jaune/bleu",    "couleur (J/B)",   "½ couleur (J/B)", "Anaglyphe optimisé"};
  // The position in the name list is the kind number itself, so reordering the names would change
  // what each button selects.
  for (int k = 0; k < 9; ++k) {
    kinds_[k] = new QRadioButton(QString::fromUtf8(names[k]), kinds);
    kinds_[k]->setObjectName(QString::number(1510 + k));
    kinds_[k]->setChecked(k == kind_);  // kinds 9 and 10 check none
    connect(kinds_[k], &QRadioButton::clicked, this, [this, k] { SetKind(k); });
    kl->addWidget(kinds_[k]);
  }
  side->addWidget(kinds);
  auto* show = new QGroupBox(QString::fromUtf8("Afficher"), this);
  auto* shl = new QVBoxLayout(show);
  const char* shows[3] = {"Les 2 Images (Anaglyphe)", "Image Gauche", "Image Droite"};
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(QString::fromUtf8(shows[i]), show);
    r->setObjectName(QString::number(3045 + i));
    r->setChecked(anaglyphSettingsShow() == i);
    connect(r, &QRadioButton::clicked, this, [this, i] { SetShow(i); });
    shl->addWidget(r);
  }
  side->addWidget(show);
  auto* right = new QVBoxLayout;
  layout->addLayout(right);
  frame_ = new platform::PreviewFrame(this, 3075);
  frame_->setFixedSize(kFrameWidth, kFrameHeight);
  right->addWidget(frame_);
  auto* grid = new QGridLayout;
  right->addLayout(grid);
  for (int e = 0; e < 2; ++e) {
    eyeLabels_[e] = new QLabel(QString::fromStdString(GammaText(gamma_[e])), this);
    eyeLabels_[e]->setObjectName(QString::number(3410 + e));
    grid->addWidget(eyeLabels_[e], e * 2, 0, 1, 3);
    gammas_[e] = new QScrollBar(Qt::Horizontal, this);
    gammas_[e]->setObjectName(QString::number(3400 + e));
    gammas_[e]->setRange(kToneGamma.low, kToneGamma.high);
    gammas_[e]->setPageStep(10);
    gammas_[e]->setValue(gamma_[e]);
    // Connected after the range and value are set, so filling the slider does not start a
    // composition. The RAZ button moves the slider to 100, a gamma of 1.00, and reaches SetGamma
    // through this same signal.
    connect(gammas_[e], &QScrollBar::valueChanged, this, [this, e](int v) { SetGamma(e == 1, v); });
    grid->addWidget(gammas_[e], e * 2 + 1, 0);
    grid->addWidget(Button(this, 3420 + e, "RAZ", [this, e] { gammas_[e]->setValue(100); }), e * 2 + 1, 1);
    contrasts_[e] = platform::MakeSpin(this, 3270 + e, kToneContrast.low, kToneContrast.high, contrast_[e]);
    connect(contrasts_[e], &QSpinBox::valueChanged, this, [this, e](int v) { SetContrast(e == 1, v); });
    grid->addWidget(contrasts_[e], e * 2 + 1, 2);
  }
  auto* ends = new QHBoxLayout;
  ends->addWidget(Button(this, 1, "OK", [this] { Confirm(); }));
  ends->addWidget(Button(this, 2, "Annuler", [this] { reject(); }));
  right->addLayout(ends);

  const PackedDib* eyes[2] = {context_.previewLeft, context_.previewRight};
  // At least 1 each way, since both serve as divisors below.
  const int W = std::max<int>(GetDibWidth(eyes[0]), 1), H = std::max<int>(GetDibHeight(eyes[0]), 1);
  // Fits the left image into 296 x 226 with its proportions kept. A 4000 x 3000 image gives 296 x
  // 222 and stays; a square one gives 296 x 296, too high, and becomes 226 x 226. The 64-bit
  // products avoid overflow on large images.
  int pw = kFrameWidth - 4, ph = int(int64_t(pw) * H / W);
  if (ph > kFrameHeight - 4) ph = kFrameHeight - 4, pw = int(int64_t(W) * ph / H);
  // Scaled once here, so that each later change composes from small copies. Both eyes get the size
  // computed from the left one.
  for (int e = 0; e < 2; ++e)
    if (eyes[e])
      scaled_[e] = CropResizeDib(context_.boxes ? *context_.boxes : NoStatusSink(), eyes[e], std::max(pw, 1),
                                 std::max(ph, 1), OverlapOrigins{}, 0, ResampleQuality::Fast);
  Compose();
}

// Every setter ends here. Without both scaled eyes nothing is drawn and the labels keep their
// text. The composing functions receive the addresses of the two means, which then go into the eye
// labels beside the gammas.
void AnaglyphSettingsDialog::Compose() {
  if (!scaled_[0] || !scaled_[1]) return;
  int means[2] = {0, 0};
  const int k = kind_, show = anaglyphSettingsShow();
  // Kinds 0 to 4 and 8 take the first composer; 5, 6 and 7, the yellow and blue ones, take the
  // other, as do 9 and 10, which have no button.
  if (k <= 4 || k == 8)
    preview_ = ComposeTonedAnaglyph(scaled_[0].get(), gamma_[0], contrast_[0], &means[0], scaled_[1].get(), gamma_[1],
                                    contrast_[1], &means[1], k, show, settings_.optimizedMatrix);
  else
    preview_ = ComposeTonedYellowBlueAnaglyph(scaled_[0].get(), gamma_[0], contrast_[0], &means[0], scaled_[1].get(),
                                              gamma_[1], contrast_[1], &means[1], k, show, settings_.optimizedMatrix);
  for (int e = 0; e < 2; ++e) eyeLabels_[e]->setText(QString::fromStdString(ColourEyeLabel(gamma_[e], means[e])));
  if (preview_)
    frame_->SetImage(DibToBgrImage(preview_.get()),
                     QRect(2, 2, GetDibWidth(preview_.get()), GetDibHeight(preview_.get())));
}

void AnaglyphSettingsDialog::SetKind(int k) {
  kind_ = k;
  // The range test protects the array of nine buttons. Checking a button from code emits toggled
  // but not clicked, so this does not call SetKind again.
  if (k >= 0 && k < 9) kinds_[k]->setChecked(true);
  Compose();
}

void AnaglyphSettingsDialog::SetShow(int show) {
  anaglyphSettingsShow() = std::clamp(show, 0, 2);
  Compose();
}

void AnaglyphSettingsDialog::SetGamma(bool right, int gamma) {
  gamma_[right ? 1 : 0] = kToneGamma.Hold(gamma);
  Compose();
}

void AnaglyphSettingsDialog::SetContrast(bool right, int contrast) {
  contrast_[right ? 1 : 0] = kToneContrast.Hold(contrast);
  Compose();
}

// The order counts: the tones must be stored before BuildToneTables reads them, or the tables
// would follow the old gammas and contrasts. The value from StoreAnaglyphKind goes to the caller's
// result, apart from the accept code that exec returns.
void AnaglyphSettingsDialog::Confirm() {
  const int result = StoreAnaglyphKind(kind_, settings_.grayKind, settings_.colorKind);
  StoreAnaglyphTones(tones_, gamma_[0], contrast_[0], gamma_[1], contrast_[1]);
  const AnaglyphToneTables tables = BuildToneTables(tones_);
  settings_.leftTone = tables.left;
  settings_.rightTone = tables.right;
  if (context_.dialogResult) *context_.dialogResult = result;
  if (context_.silenceProgress) context_.silenceProgress(false);
  accept();
}

int RunAnaglyphSettingsDialog(QWidget* parent, AnaglyphTones& tones, AnaglyphSettingsRefs settings,
                              DialogPreviewContext context) {
  // Copied before the context is moved into the dialog. The call after exec ends the silence on
  // cancel too, where Confirm has not run.
  const std::function<void(bool)> silence = context.silenceProgress;
  AnaglyphSettingsDialog dialog(parent, tones, settings, std::move(context));
  const int r = dialog.exec();
  if (silence) silence(false);
  return r;
}

OptimizedAnaglyphDialog::OptimizedAnaglyphDialog(QWidget* parent, std::array<int32_t, 18>& matrix)
    : QDialog(parent), matrix_(matrix) {
  setObjectName("APTANG");
  setWindowTitle(QString::fromUtf8("Paramètres des Anaglyphes Optimisés"));
  auto* layout = new QVBoxLayout(this);
  // Row by row: the left eye's three weights, then the right eye's.
  const int rows[3][6] = {{0, 1, 2, 9, 10, 11}, {12, 13, 14, 3, 4, 5}, {15, 16, 17, 6, 7, 8}};
  const char* titles[3] = {"Sortie(R) =", "Sortie(V) =", "Sortie(B) ="};
  const char* inputs[6] = {"GR", "GV", "GB", "DR", "DV", "DB"};
  for (int r = 0; r < 3; ++r) {
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(titles[r], this));
    line->addWidget(new QLabel("(", this));
    // Screen order differs from storage order. The third box of the first line is entry 2 and the
    // fourth is entry 9; the second line starts with entry 12, whose control id is 3462. The boxes
    // start at 0 and receive the real weights from ShowMatrix once all 18 exist.
    for (int c = 0; c < 6; ++c) {
      const int k = rows[r][c];
      edits_[size_t(k)] = platform::MakeSpin(this, 3450 + k, kOptimizedMatrixEntry.low, kOptimizedMatrixEntry.high, 0);
      line->addWidget(edits_[size_t(k)]);
      line->addWidget(new QLabel(QString(c < 5 ? "x %1 +" : "x %1").arg(inputs[c]), this));
    }
    line->addWidget(new QLabel(") / 1000", this));
    layout->addLayout(line);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button(this, 1, "OK", [this] { Press(1); }));
  buttons->addWidget(Button(this, 2, "Annuler", [this] { Press(2); }));
  buttons->addWidget(Button(this, 3260, "Enregistrer config.", [this] { Press(3260); }));
  buttons->addWidget(Button(this, 3261, "Restaurer config.", [this] { Press(3261); }));
  layout->addLayout(buttons);
  ShowMatrix();
}

void OptimizedAnaglyphDialog::ReadEdits() {
  for (int k = 0; k < 18; ++k) matrix_[size_t(k)] = edits_[size_t(k)]->value();
}

void OptimizedAnaglyphDialog::ShowMatrix() {
  for (int k = 0; k < 18; ++k) edits_[size_t(k)]->setValue(matrix_[size_t(k)]);
}

// OK stores the matrix under "nOptang" and ends with 1, Annuler ends with 0. The save and restore
// buttons use a separate entry, "nOptang1", and keep the dialog open, so a saved configuration
// does not replace the one in use.
void OptimizedAnaglyphDialog::Press(int id) {
  switch (id) {
    case 1:
      ReadEdits();
      WriteSettingString("nOptang", MatrixText(matrix_));
      done(1);
      break;
    case 2: done(0); break;
    case 3260:
      ReadEdits();
      WriteSettingString("nOptang1", MatrixText(matrix_));
      break;
    case 3261: {
      std::string text;
      // When nothing is stored the matrix stays as it is, and ShowMatrix then puts its values back
      // over edits not yet read.
      if (ReadSettingString("nOptang1", text) > 0 || !text.empty()) ReadMatrixText(text, matrix_);
      ShowMatrix();
      break;
    }
    default: break;
  }
}

int RunOptimizedAnaglyphDialog(QWidget* parent, std::array<int32_t, 18>& matrix) {
  OptimizedAnaglyphDialog dialog(parent, matrix);
  return dialog.exec();
}

void DrawGhostHistogram(QPainter& p, QRect box, const std::array<int32_t, 256>& counts) {
  p.fillRect(box, Qt::white);
  p.setPen(Qt::black);
  p.drawRect(box.adjusted(0, 0, -1, -1));
  // Starting from 1 avoids a division by zero when all the counts are zero.
  int64_t b = 1;
  for (int32_t c : counts) b = std::max<int64_t>(b, c);
  const int h = box.height();
  for (int i = 0; i < 256; ++i) {
    // Scales to the largest count. In a box 50 high the peak gives c = 4 and is drawn from 2, half
    // the peak gives 27 and is drawn from 23, and an empty bin gives 50 and leaves a stub from 46
    // to 48. The product is 64-bit because counts can be large.
    int c = int(h - counts[size_t(i)] * int64_t(h - 4) / b);
    const int top = c < 6 ? 2 : c - 4;
    p.drawLine(box.left() + i + 2, box.top() + h - 2, box.left() + i + 2, box.top() + top);
  }
}

void DrawGhostCurve(QPainter& p, QRect box, int contrast, int brightness, int which,
                    const std::array<int32_t, 5>& settings, AntiGhostTables& tables) {
  p.fillRect(box, Qt::white);
  p.setPen(Qt::black);
  p.drawRect(box.adjusted(0, 0, -1, -1));
  // Painting also rebuilds the caller's curve tables from the current settings, so the shades
  // below always match the handles.
  BuildAntiGhostCurves(settings, tables);
  const AntiGhostTables& t = tables;
  const int top = box.top(), bottom = box.bottom() + 1, left = box.left();
  for (int i = 0; i < 256; ++i) {
    // The first strip shows the lightness curve alone; the other sends its result through the
    // colour curve, so it shows both combined. Column 128 is drawn black as a centre mark.
    const int v = which == 1 ? t.ghostLightnessCurve[size_t(i)] : t.ghostColorCurve[t.ghostLightnessCurve[size_t(i)]];
    p.setPen(i == 128 ? QColor(Qt::black) : QColor(v, v, v));
    p.drawLine(left + i + 2, top + 2, left + i + 2, bottom - 2);
  }
  p.setPen(Qt::black);
  p.setBrush(Qt::white);
  // Two triangles meet near the middle: contrast points up from the bottom edge, brightness points
  // down from the top. Each is centred on its setting plus 2, the same shift as the columns, so a
  // setting of 128 points at the centre mark. HandleAt relies on this shape.
  const int half = (bottom - top - 4) / 2;
  const QPoint c[3] = {{left + contrast + 2, bottom - half - 3}, {left + contrast - 2, bottom - 3},
                       {left + contrast + 6, bottom - 3}};
  p.drawPolygon(c, 3);
  const QPoint b[3] = {{left + brightness + 2, top + half + 2}, {left + brightness - 2, top + 2},
                       {left + brightness + 6, top + 2}};
  p.drawPolygon(b, 3);
  p.setBrush(Qt::NoBrush);
}

namespace {

// One strip of the anti-ghost dialog: a place of fixed size in the dialog's
// layout that the dialog paints. The dialog takes its mouse events (the
// handles are dragged across the curves).
class GhostStrip : public QWidget {
 public:
  GhostStrip(QWidget* parent, int id, int height, std::function<void(QPainter&, QRect)> paint)
      : QWidget(parent), paint_(std::move(paint)) {
    setObjectName(QString::number(id));
    // 260 is one column for each of the 256 levels plus 2 pixels on either side.
    setFixedSize(260, height);
    // Mouse events pass to the dialog, in whose coordinates HandleAt compares them with the
    // strips.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paint_(p, rect());
  }

 private:
  std::function<void(QPainter&, QRect)> paint_;
};

}  // namespace

// The dialog outlives this call and works directly on the caller's settings and tables, so both
// must exist until it closes. The first four settings run from 0 to 255 with 128 as neutral, shown
// in the boxes as -128 to 127; the fifth is the method.
AntiGhostDialog::AntiGhostDialog(QWidget* parent, std::array<int32_t, 5>& settings, AntiGhostTables& tables,
                                 std::function<void()> recompose)
    : QDialog(parent), settings_(settings), tables_(tables), recompose_(std::move(recompose)) {
  setObjectName("ANALUX");
  setWindowTitle(QString::fromUtf8("Anti-Fantôme"));
  setAttribute(Qt::WA_DeleteOnClose);
  // Without tracking, moves would arrive only with a button held, and the cursor could not change
  // over a handle.
  setMouseTracking(true);
  setFixedWidth(306);
  // The four strips, stacked as 3075, 3076 above the Lab edits and 3078, 3077
  // above the RGB edits.
  AntiGhostTables& t = tables_;
  const auto& s = settings_;
  strips_[0] = new GhostStrip(this, 3075, 50, [&t](QPainter& p, QRect r) {
    DrawGhostHistogram(p, r, t.ghostHistogramMid);
  });
  strips_[1] = new GhostStrip(this, 3076, 40,
                              [&s, &t](QPainter& p, QRect r) { DrawGhostCurve(p, r, s[0], s[1], 1, s, t); });
  strips_[2] = new GhostStrip(this, 3078, 50, [&t](QPainter& p, QRect r) {
    DrawGhostHistogram(p, r, t.ghostHistogramOut);
  });
  strips_[3] = new GhostStrip(this, 3077, 40,
                              [&s, &t](QPainter& p, QRect r) { DrawGhostCurve(p, r, s[2], s[3], 2, s, t); });
  auto* layout = new QVBoxLayout(this);
  auto strip = [&](int i) { layout->addWidget(strips_[size_t(i)], 0, Qt::AlignHCenter); };
  auto* type = new QGroupBox(QString::fromUtf8("Type de l'Anaglyphe"), this);
  auto* methods = new QHBoxLayout(type);
  const char* names[3] = {"Couleur", "½ couleur", "Optimisé"};
  for (int i = 0; i < 3; ++i) {
    methods_[i] = new QRadioButton(QString::fromUtf8(names[i]), type);
    methods_[i]->setObjectName(QString::number(3350 + i));
    connect(methods_[i], &QRadioButton::clicked, this, [this, i] { Press(3350 + i); });
    methods->addWidget(methods_[i]);
  }
  layout->addWidget(type);
  strip(0);
  strip(1);
  // Each call makes a contrast and brightness pair. Subtracting 3335 from the id gives the setting
  // index: 3335 and 3336 fill 0 and 1, 3337 and 3338 fill 2 and 3.
  auto edits = [&](int first, const char* a, const char* b) {
    auto* line = new QHBoxLayout;
    for (int k = 0; k < 2; ++k) {
      line->addWidget(new QLabel(QString::fromUtf8(k ? b : a), this));
      QSpinBox* s = platform::MakeSpin(this, first + k, -128, 127, 0);
      edits_[size_t(first + k - 3335)] = s;
      connect(s, &QSpinBox::valueChanged, this, [this] {
        // FillEdits sets four boxes in turn. Without this test the first change would read back
        // the three boxes not yet filled and overwrite the new settings with old values.
        if (filling_) return;
        ReadEdits();
        if (recompose_) recompose_();
      });
      line->addWidget(s);
    }
    layout->addLayout(line);
  };
  edits(3335, "Contraste\n[Lab]", "Luminosité\n[Lab]");
  strip(2);
  strip(3);
  edits(3337, "Contraste\n[RGB]", "Luminosité\n[RGB]");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button(this, 3334, "RàZ", [this] { Press(3334); }));
  buttons->addWidget(Button(this, 3361, "Restaurer", [this] { Press(3361); }));
  buttons->addWidget(Button(this, 3360, "Enregistrer", [this] { Press(3360); }));
  // Nothing to apply here: each change has already reached the settings.
  buttons->addWidget(Button(this, 1, "OK", [this] { close(); }));
  layout->addLayout(buttons);
  FillEdits();
}

// Shows the settings without changing them. The method is clamped only for the lookup among the
// three buttons, and the final update repaints the curves.
void AntiGhostDialog::FillEdits() {
  filling_ = true;
  const auto& s = settings_;
  for (int k = 0; k < 4; ++k) edits_[size_t(k)]->setValue(s[size_t(k)] - 128);
  const int method = std::clamp(s[4], 0, 2);
  methods_[method]->setChecked(true);
  filling_ = false;
  update();
}

// Covers the four curve values only; the method in s[4] is set by its buttons.
void AntiGhostDialog::ReadEdits() {
  auto& s = settings_;
  for (int k = 0; k < 4; ++k) s[size_t(k)] = AntiGhostSettingOfEdit(edits_[size_t(k)]->value());
  update();
}

// Goes through the box's valueChanged signal, so a different value is stored and recomposed
// exactly as if typed.
void AntiGhostDialog::SetEdit(int id, int value) { edit(id)->setValue(value); }

// Cases that break end in one recompose. Saving returns early since the picture does not change,
// and so does restoring when nothing is stored. FillEdits raises its guard, so refilling the boxes
// adds no recompose of its own.
void AntiGhostDialog::Press(int id) {
  auto& s = settings_;
  switch (id) {
    case 3350: case 3351: case 3352:
      s[4] = id - 3350;
      methods_[id - 3350]->setChecked(true);
      break;
    case 3334:
      s[0] = s[1] = s[2] = s[3] = 128;  // the method stays
      FillEdits();
      break;
    case 3360: WriteSettingString("Analux", AntiGhostText(s)); return;
    case 3361: {
      std::string text;
      ReadSettingString("Analux", text);
      if (text.empty()) return;
      ReadAntiGhostText(text, s);
      // Stored text may hold any number; the clamp keeps each value inside the range the boxes can
      // show after 128 is subtracted.
      for (int k = 0; k < 4; ++k) s[size_t(k)] = std::clamp(s[size_t(k)], 0, 255);
      // The composer knows three base methods; the radio button shown is the one used.
      s[4] = std::clamp(s[4], 0, 2);
      FillEdits();
      break;
    }
    default: return;
  }
  if (recompose_) recompose_();
}

// The guard keeps the spin box from recomposing at every mouse move. Only the strips follow the
// drag; mouseReleaseEvent recomposes once at the end.
void AntiGhostDialog::DragHandle(int handle, int dx) {
  auto& s = settings_;
  // Handles: lightness contrast 0, brightness 1; colour contrast 2, brightness 3.
  s[size_t(handle)] = DragAntiGhostSetting(s[size_t(handle)], dx);
  filling_ = true;
  edits_[size_t(handle)]->setValue(s[size_t(handle)] - 128);
  filling_ = false;
  update();
}

// Returns 0 to 3, or -1 off the handles. In each curve strip the lower half holds contrast, the
// even number, and the upper half brightness, the odd one.
int AntiGhostDialog::HandleAt(QPoint p) const {
  const auto& s = settings_;
  for (int curve = 0; curve < 2; ++curve) {
    const QRect box = stripRect(curve == 0 ? 1 : 3);
    if (!box.contains(p)) continue;
    const int x = p.x() - box.left();
    const bool lower = p.y() >= box.top() + box.height() / 2;
    const int handle = curve * 2 + (lower ? 0 : 1);
    const int v = s[size_t(handle)];
    // Matches the triangle's base, drawn from v - 2 to v + 6, without its end points: a setting of
    // 128 is caught from x = 127 to 133.
    if (x > v - 2 && x < v + 6) return handle;
  }
  return -1;
}

// A press beside the handles stores -1, and later moves then only update the cursor.
void AntiGhostDialog::mousePressEvent(QMouseEvent* e) {
  dragging_ = HandleAt(e->position().toPoint());
  last_ = e->position().toPoint();
}

void AntiGhostDialog::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (dragging_ >= 0) {
    // Passes the step since the last event, not since the press, because the setting has already
    // taken in the earlier steps; last_ must therefore advance each time.
    DragHandle(dragging_, p.x() - last_.x());
    last_ = p;
    return;
  }
  const int h = HandleAt(p);
  setCursor(h < 0 ? Qt::ArrowCursor : (h % 2 == 0 ? Qt::SizeHorCursor : Qt::SplitHCursor));
}

void AntiGhostDialog::mouseReleaseEvent(QMouseEvent*) {
  // Recomposes only if a handle was held, so a plain click elsewhere costs nothing.
  if (dragging_ >= 0 && recompose_) recompose_();
  dragging_ = -1;
}

}  // namespace lentiva
