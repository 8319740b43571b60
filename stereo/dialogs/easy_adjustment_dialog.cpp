/*
 * Runs the easy adjustment window: a column of controls beside a preview on which the user drags,
 * pans or draws guide lines. EasyAdjustment holds the values and makes the picture; the dialog
 * turns input into model calls and then copies the model's state back into its widgets. Buttons
 * arrive in Press by number, bars in ScrollSlider, and mouse events through the callbacks of
 * EasyPreviewArea. A change of values ends in RefreshPreview, while a change of area size, full
 * size or edge display needs Rebuild. Bars and edits filled from code are guarded so that they do
 * not report back as user input.
 */
#include "stereo/dialogs/easy_adjustment_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

#include "core/dib_qimage.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "platform/gui/dialog_kit.h"

namespace lentiva {
namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }
QString Res(int id) { return Text(LoadResString(id)); }

const char* kAlvFilter = "Alignment Value Files (*.alv)";
// The most grid divisions the spin box offers.
constexpr int kMaxGridDivisions = 50;

}  // namespace

// Maps Qt's slider actions to the scroll codes shared with the colour dialog. For other actions
// known becomes false, and the returned Thumb is then just a filler that callers must ignore.
SliderScrollCode ScrollCodeOfSliderAction(int action, bool& known) {
  known = true;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return SliderScrollCode::LineUp;
    case QAbstractSlider::SliderSingleStepAdd: return SliderScrollCode::LineDown;
    case QAbstractSlider::SliderPageStepSub: return SliderScrollCode::PageUp;
    case QAbstractSlider::SliderPageStepAdd: return SliderScrollCode::PageDown;
    case QAbstractSlider::SliderToMinimum: return SliderScrollCode::Top;
    case QAbstractSlider::SliderToMaximum: return SliderScrollCode::Bottom;
    case QAbstractSlider::SliderMove: return SliderScrollCode::Thumb;
    default: known = false; return SliderScrollCode::Thumb;
  }
}

// Without mouse tracking, move events arrive just while a button is held, which is all the tools
// need.
EasyPreviewArea::EasyPreviewArea(QWidget* parent, EasyAdjustment& model) : QWidget(parent), model_(model) {
  setObjectName("1233");
  setMinimumSize(320, 240);
  setMouseTracking(false);
}

void EasyPreviewArea::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  const PackedDib* overlay = model_.overlay();
  if (overlay) {
    const QImage image = DibToBgrImage(overlay);
    // Full size shows the part of the overlay that starts at the scroll position, pixel for pixel.
    // Otherwise the overlay is drawn from the top left corner, scaled to the model's fit unless
    // paintScale is already 100.
    if (model_.fullSize) {
      p.drawImage(QPoint(0, 0), image, QRect(model_.scrollX, model_.scrollY, width(), height()));
    } else {
      const EasyAdjustment::PaintFit fit = model_.FitOverlay(width(), height());
      if (model_.paintScale == 100)
        p.drawImage(QPoint(0, 0), image);
      else
        p.drawImage(QRect(0, 0, fit.width, fit.height), image);
    }
  }
  if (gridShown && gridDivisions > 1) {
    p.setPen(Qt::black);
    for (int k = 1; k < gridDivisions; ++k) {
      p.drawLine(0, k * height() / gridDivisions, width(), k * height() / gridDivisions);
      p.drawLine(k * width() / gridDivisions, 0, k * width() / gridDivisions, height());
    }
  }
  // The guide line being drawn: a figure of the overlay, not of the picture.
  if (lineShown) {
    // XOR with white inverts the pixels below, so the line stays visible on dark and light parts
    // alike.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(lineStart, lineEnd);
  }
}

// The area decides nothing about the mouse itself: it passes positions in its own coordinates to
// the dialog's callbacks and ignores events whose callback is not set.
void EasyPreviewArea::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && onPress) onPress(e->position().toPoint());
}
void EasyPreviewArea::mouseMoveEvent(QMouseEvent* e) {
  // A move event names no single button, so the held ones are tested instead.
  if ((e->buttons() & Qt::LeftButton) && onMove) onMove(e->position().toPoint());
}
void EasyPreviewArea::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && onRelease) onRelease(e->position().toPoint());
}
void EasyPreviewArea::mouseDoubleClickEvent(QMouseEvent*) {
  if (onDoubleClick) onDoubleClick();
}
void EasyPreviewArea::resizeEvent(QResizeEvent*) {
  if (onResize) onResize();
}

// The order matters: the model is opened and the settings are read before BuildLayout, which takes
// slider ranges, the link state and the grid count from them. Widgets must exist before they are
// synchronised, and the preview is built last.
EasyAdjustmentDialog::EasyAdjustmentDialog(QWidget* parent, const EasyAdjustmentSession& session, bool popOut,
                                           int& linkFlag, int maximised, EasyAdjustmentFiles files)
    : QDialog(parent),
      model_(session.values, session.camera, session.cameraChanged, session.boxes),
      dialogResult_(session.dialogResult),
      popOut_(popOut),
      linkFlag_(linkFlag),
      files_(std::move(files)) {
  setObjectName(popOut ? "ANGLESP" : "ANGLES");
  setWindowTitle(QString::fromUtf8(popOut ? "Création d'anaglyphe en jaillissement" : "Ajustement Facile"));
  caption_ = windowTitle();
  // A caller may supply its own file functions; Qt dialogs fill in for the ones it leaves out. An
  // empty string means that the user cancelled, and Save and Restore rely on that.
  if (!files_.save)
    files_.save = [this](const std::string& title, const std::string& path, const std::string& filter) {
      QFileDialog d(this, Text(title), Text(path), Text(filter));
      d.setOption(QFileDialog::DontUseNativeDialog);
      d.setAcceptMode(QFileDialog::AcceptSave);
      d.setDefaultSuffix("alv");
      return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().front().toStdString()
                                                                          : std::string();
    };
  if (!files_.open)
    files_.open = [this](const std::string& title, const std::string& folder, const std::string& filter) {
      return QFileDialog::getOpenFileName(this, Text(title), Text(folder), Text(filter), nullptr,
                                          QFileDialog::DontUseNativeDialog)
          .toStdString();
    };
  model_.Open(session.left, session.right, popOut);
  model_.linked = linkFlag_ == 1;
  ReadSettingString("SettingFileName", path_);
  // A stored path shorter than 8 characters, including none at all, counts as unset, and
  // easy_set.txt in the program's folder is used instead.
  if (path_.size() < 8) path_ = GetDirectoryPart(session.programPath) + "easy_set.txt";
  // The folder in which the open dialog starts. It is set here and does not follow files chosen
  // later.
  folder_ = GetDirectoryPart(path_);
  std::string grid;
  // With no stored value the grid gets 10 divisions. "80" is held to 50, and text that is not a
  // number reads as 0, which draws no lines.
  ReadSettingString("Grid", grid);
  // The stored value is outside text: held to what the spin box offers, so
  // that the drawing's k * side stays small.
  gridDivisions_ = grid.empty() ? 10 : int(std::clamp<long long>(std::atoll(grid.c_str()), 0, kMaxGridDivisions));

  BuildLayout(popOut);
  alternation_.setSingleShot(true);
  connect(&alternation_, &QTimer::timeout, this, [this] { AlternationTick(); });
  // The tab bar selected its first tab before its signal was connected, so the first page has to
  // be shown explicitly.
  ShowPage(0);
  SyncAll();
  resize(1100, 720);
  if (maximised == 1) setWindowState(Qt::WindowMaximized);
  Rebuild();
}

EasyAdjustmentDialog::~EasyAdjustmentDialog() = default;

// Builds the controls from small helpers. Object names carry the control numbers that Press
// handles, and bars_, labels_ and pages_ are filled along the way for SyncSlider and ShowPage.
void EasyAdjustmentDialog::BuildLayout(bool popOut) {
  auto* outer = new QHBoxLayout(this);
  auto* side = new QVBoxLayout;
  outer->addLayout(side);
  area_ = new EasyPreviewArea(this, model_);
  outer->addWidget(area_, 1);
  area_->gridDivisions = gridDivisions_;
  area_->onPress = [this](QPoint p) { AreaPress(p); };
  area_->onMove = [this](QPoint p) { AreaMove(p); };
  area_->onRelease = [this](QPoint p) { AreaRelease(p); };
  area_->onDoubleClick = [this] { AreaDoubleClick(); };
  // The built picture depends on the area's size, so each resize builds it anew.
  area_->onResize = [this] { Rebuild(); };

  tabs_ = new QTabBar(this);
  tabs_->setObjectName("3300");
  // ShowPage uses the tab index as an index into pages_, so the pages below must be added in this
  // order. Vertical perspective is page 2 in the normal dialog and page 3 in the pop-out one.
  for (int id : popOut ? std::vector<int>{2775, 2838, 2776, 2777} : std::vector<int>{2775, 2838, 2777, 2778})
    tabs_->addTab(Res(id));
  side->addWidget(tabs_);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int t) { ShowPage(t); });

  auto button = [this](QWidget* parent, int id, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    connect(b, &QPushButton::clicked, this, [this, id] { Press(id); });
    return b;
  };
  // Makes one slider line: caption, bar, value label and, unless resetId is 0, a reset button. The
  // range comes from the model, and s is the model's slider index, under which the bar and label
  // are registered.
  auto row = [&](QWidget* parent, QVBoxLayout* into, int s, int barId, int labelId, int resetId, const char* caption,
                 const char* resetText, Qt::Orientation orientation = Qt::Horizontal) {
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(QString::fromUtf8(caption), parent));
    auto* bar = new QScrollBar(orientation, parent);
    bar->setObjectName(QString::number(barId));
    bar->setRange(model_.Minimum(s), model_.Maximum(s));
    bar->setSingleStep(1);
    bar->setPageStep(10);
    if (orientation == Qt::Horizontal) bar->setMinimumWidth(180);
    else bar->setMinimumHeight(80);
    // The bar only reports the request. The model works out the new position, and SyncAll then
    // moves the bars to match it.
    connect(bar, &QScrollBar::actionTriggered, this, [this, s, bar](int action) {
      bool known = false;
      const SliderScrollCode code = ScrollCodeOfSliderAction(action, known);
      if (known) ScrollSlider(s, code, bar->sliderPosition());
    });
    line->addWidget(bar, 1);
    auto* value = new QLabel(parent);
    value->setObjectName(QString::number(labelId));
    value->setMinimumWidth(90);
    line->addWidget(value);
    if (resetId) line->addWidget(button(parent, resetId, QString::fromUtf8(resetText)));
    into->addLayout(line);
    bars_[s] = bar;
    labels_[s] = value;
  };
  // Pages share one column, and ShowPage hides the ones not in use. An entry of pages_ is a list,
  // so that a widget placed outside the page can be shown with it.
  auto page = [&]() {
    auto* w = new QWidget(this);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    side->addWidget(w);
    pages_.push_back({w});
    return std::make_pair(w, l);
  };
  auto group = [&](QWidget* parent, QVBoxLayout* into, int id, const char* title) {
    auto* g = new QGroupBox(QString::fromUtf8(title), parent);
    g->setObjectName(QString::number(id));
    auto* l = new QVBoxLayout(g);
    into->addWidget(g);
    return std::make_pair(static_cast<QWidget*>(g), l);
  };

  // Basic
  {
    auto [w, l] = page();
    auto [g, gl] = group(w, l, 3301, "Lignes Guide");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button(g, 3059, "RAZ Guide"));
    buttons->addWidget(button(g, 3060, QString::fromUtf8("Auto Ajust.")));
    gl->addLayout(buttons);
    auto [r, rl] = group(w, l, 3303, "Rotation");
    row(r, rl, kEasyRotationL, 3003, 3024, 3034, "Gauche", "0");
    row(r, rl, kEasyRotationR, 3004, 3025, 3035, "Droite", "0");
    auto [t, tl] = group(w, l, 3306, "Taille image");
    row(t, tl, kEasySizeL, 3009, 3030, 3040, "Gauche", "100");
    row(t, tl, kEasySizeR, 3010, 3031, 3041, "Droite", "100");
  }
  // Barillet
  {
    auto [w, l] = page();
    auto [g, gl] = group(w, l, 3380, "Barillet");
    row(g, gl, kEasyBarrelL, 2992, 2994, 2996, "Gauche", "0");
    row(g, gl, kEasyBarrelR, 2993, 2995, 2997, "Droite", "0");
  }
  // The focal length, shared by the perspective pages.
  QWidget* focal = new QWidget(this);
  {
    auto* l = new QVBoxLayout(focal);
    l->setContentsMargins(0, 0, 0, 0);
    // The focal length has no reset button, hence the 0; the three preset buttons below set it
    // instead.
    row(focal, l, kEasyFocal, 3013, 3017, 0, "Focale", "");
    auto* b = new QHBoxLayout;
    b->addWidget(button(focal, 3016, "35"));
    b->addWidget(button(focal, 3018, "50"));
    b->addWidget(button(focal, 3019, "75"));
    l->addLayout(b);
    side->addWidget(focal);
  }
  // A helper because the vertical page comes before the horizontal one in the normal dialog and
  // after it in the pop-out dialog. The shared focal controls join the page's list here.
  auto verticalPage = [&] {
    auto [w, l] = page();
    auto [g, gl] = group(w, l, 3312, "Perspective verticale");
    row(g, gl, kEasyPerspectiveVL, 3005, 3026, 3036, "Gauche", "0");
    row(g, gl, kEasyPerspectiveVR, 3006, 3027, 3037, "Droite", "0");
    pages_.back().push_back(focal);
  };
  // The shift and canvas controls are made in the pop-out branch alone, so FillEdits tests their
  // pointers before using them.
  if (!popOut) {
    verticalPage();
    auto [w, l] = page();
    l->addWidget(button(w, 3050, QString::fromUtf8("Démarrer (Positionner à 45°)")));
    auto [g, gl] = group(w, l, 3315, "Perspective horizontale");
    row(g, gl, kEasyPerspectiveHL, 3007, 3028, 3038, "Gauche", "0");
    row(g, gl, kEasyPerspectiveHR, 3008, 3029, 3039, "Droite", "0");
    pages_.back().push_back(focal);
  } else {
    auto [w, l] = page();
    l->addWidget(button(w, 3050, QString::fromUtf8("Démarrer (Positionner à 45°)")));
    auto [g, gl] = group(w, l, 3315, "Image Gauche");
    row(g, gl, kEasyPerspectiveHL, 3007, 3028, 3038, "", "0");
    auto* sl = new QHBoxLayout;
    sl->addWidget(new QLabel(QString::fromUtf8("Décalage :"), g));
    shiftL_ = platform::MakeSpin(g, 3270, -100, 100, 0);
    sl->addWidget(shiftL_);
    gl->addLayout(sl);
    auto [h, hl] = group(w, l, 3318, "Image Droite");
    row(h, hl, kEasyPerspectiveHR, 3008, 3029, 3039, "", "0");
    auto* sr = new QHBoxLayout;
    sr->addWidget(new QLabel(QString::fromUtf8("Décalage :"), h));
    shiftR_ = platform::MakeSpin(h, 3269, -100, 100, 0);
    sr->addWidget(shiftR_);
    hl->addLayout(sr);
    auto* cl = new QHBoxLayout;
    canvasLabel_ = new QLabel("canvas height + ", w);
    canvasLabel_->setObjectName("3321");
    cl->addWidget(canvasLabel_);
    canvas_ = platform::MakeSpin(w, 3271, 0, 20, model_.camera().canvasHeight);
    cl->addWidget(canvas_);
    l->addLayout(cl);
    pages_.back().push_back(focal);
    verticalPage();
    // One handler serves the three spin boxes and writes all their values whichever of them
    // changed. It must do nothing while FillEdits runs, when some boxes still show old values.
    // geometryChanged is set before the refresh so that the model can take it into account.
    auto edit = [this] {
      if (filling_) return;
      model_.values().alignPersShiftL = shiftL_->value();
      model_.values().alignPersShiftR = shiftR_->value();
      model_.SetCanvasHeight(canvas_->value());
      model_.geometryChanged = true;
      RefreshPreview();
    };
    // Connected after the boxes received their first values, so building the page does not count
    // as an edit.
    for (QSpinBox* s : {shiftL_, shiftR_, canvas_}) connect(s, &QSpinBox::valueChanged, this, edit);
  }

  // Positions, always shown.
  auto* positions = new QGroupBox(QString::fromUtf8("Position"), this);
  auto* pl = new QVBoxLayout(positions);
  row(positions, pl, kEasyPositionH, 3011, 3032, 3042, "H", "0");
  row(positions, pl, kEasyPositionV, 3012, 3033, 3043, "V", "0", Qt::Vertical);
  side->addWidget(positions);

  auto* show = new QGroupBox(QString::fromUtf8("Affichage"), this);
  auto* sl = new QVBoxLayout(show);
  const char* radioTexts[4] = {"Les 2 Images (Anaglyphe)", "Gauche (R)", "Droite (C)", "Alterné"};
  auto* radioLine = new QHBoxLayout;
  // Radio i has number 3045 + i and stands for the model's indication i: both images, left, right,
  // alternating.
  for (int i = 0; i < 4; ++i) {
    radios_[i] = new QRadioButton(QString::fromUtf8(radioTexts[i]), show);
    radios_[i]->setObjectName(QString::number(3045 + i));
    connect(radios_[i], &QRadioButton::clicked, this, [this, i] { Press(3045 + i); });
    radioLine->addWidget(radios_[i]);
  }
  radios_[0]->setChecked(true);
  sl->addLayout(radioLine);
  auto* il = new QHBoxLayout;
  il->addWidget(new QLabel(QString::fromUtf8("Intervalle (x 10 ms)"), show));
  interval_ = platform::MakeSpin(show, 3056, 0, 6000, 20);
  il->addWidget(interval_);
  sl->addLayout(il);
  // clicked is sent for the user's clicks but not for setChecked, so Press and FillEdits can set a
  // box without toggling the option again.
  auto check = [&](int id, const char* text, bool on) {
    auto* c = new QCheckBox(QString::fromUtf8(text), show);
    c->setObjectName(QString::number(id));
    c->setChecked(on);
    connect(c, &QCheckBox::clicked, this, [this, id] { Press(id); });
    sl->addWidget(c);
    return c;
  };
  check(3176, "Lier les 2 rotations ensemble", model_.linked);
  fullSize_ = check(3049, "Taille 100%", false);
  check(3236, "Détect. bords", false);
  auto* gridLine = new QHBoxLayout;
  gridLine->addWidget(check(3265, "Afficher Grille", false));
  grid_ = platform::MakeSpin(show, 3272, 0, kMaxGridDivisions, gridDivisions_);
  // Each change is written to the "Grid" setting at once, whether the dialog is later confirmed or
  // cancelled, and the constructor reads it next time.
  connect(grid_, &QSpinBox::valueChanged, this, [this](int v) {
    gridDivisions_ = v;
    area_->gridDivisions = v;
    WriteSettingString("Grid", std::to_string(v));
    area_->update();
  });
  gridLine->addWidget(grid_);
  sl->addLayout(gridLine);
  reverse_ = check(3281, "Inverser rotation de perspective", false);
  side->addWidget(show);

  auto* files = new QHBoxLayout;
  files->addWidget(button(this, 3063, "Enregistrer"));
  files->addWidget(button(this, 3065, "Restaure (Fic.)"));
  files->addWidget(button(this, 3064, "Restaure"));
  side->addLayout(files);
  side->addWidget(new QLabel(QString::fromUtf8("Annulez (touche Z) avant un nouvel ajustement facile."), this));
  auto* ends = new QHBoxLayout;
  QPushButton* ok = button(this, 1, "OK");
  ok->setDefault(true);
  ends->addWidget(ok);
  ends->addWidget(button(this, 2, "Annuler"));
  side->addLayout(ends);
  side->addStretch(1);
}

// Hides first and shows second, because the focal controls belong to two pages: in the other
// order, hiding one perspective page would take them away from the page just opened. A tab without
// a page leaves everything hidden.
void EasyAdjustmentDialog::ShowPage(int tab) {
  for (size_t t = 0; t < pages_.size(); ++t)
    if (int(t) != tab)
      for (QWidget* w : pages_[t]) w->hide();
  if (tab >= 0 && size_t(tab) < pages_.size())
    for (QWidget* w : pages_[size_t(tab)]) w->show();
}

// Goes through the tab bar, whose signal calls ShowPage, so the selected tab and the visible page
// stay together.
void EasyAdjustmentDialog::SetTab(int tab) { tabs_->setCurrentIndex(tab); }

void EasyAdjustmentDialog::SyncSlider(int s) {
  if (!bars_[s]) return;
  // Outside a bar action setSliderPosition triggers a SliderMove. Unblocked, that would run
  // ScrollSlider in the middle of the update and change the model again.
  QSignalBlocker block(bars_[s]);
  bars_[s]->setSliderPosition(std::clamp(model_.Position(s), model_.Minimum(s), model_.Maximum(s)));
  labels_[s]->setText(Text(model_.Label(s)));
}

void EasyAdjustmentDialog::SyncAll() {
  for (int s = 0; s < kEasySliderCount; ++s) SyncSlider(s);
}

// For changed values: the model refreshes its picture for the size given at the last Build.
void EasyAdjustmentDialog::RefreshPreview() {
  model_.Refresh();
  area_->update();
}

// For changes that affect the built picture itself, such as the area's size, full size or edge
// display.
void EasyAdjustmentDialog::Rebuild() {
  model_.Build(area_->width(), area_->height());
  area_->update();
}

// All sliders are synchronised, not just the one moved, since one request may change several
// positions in the model, for example with linked rotations.
void EasyAdjustmentDialog::ScrollSlider(int slider, SliderScrollCode code, int thumb) {
  model_.Scroll(slider, code, thumb);
  SyncAll();
  RefreshPreview();
}

// The box counts in units of 10 ms, so 20 gives 200 ms. A value of 0 is raised to 1 and gives 10
// ms.
int EasyAdjustmentDialog::alternationIntervalMs() const { return std::max(interval_->value(), 1) * 10; }

// Copies the model into the edits. Without filling_, setting shiftL_ would run the edit handler,
// which would write the old contents of shiftR_ and canvas_ back over the model's new values.
void EasyAdjustmentDialog::FillEdits() {
  filling_ = true;
  const CameraModel& camera = model_.camera();
  if (shiftL_) shiftL_->setValue(model_.values().alignPersShiftL);
  if (shiftR_) shiftR_->setValue(model_.values().alignPersShiftR);
  if (canvas_) canvas_->setValue(camera.canvasHeight);
  reverse_->setChecked(camera.reversePerspective == 1);
  if (canvasLabel_) canvasLabel_->setText(camera.reversePerspective == 1 ? "canvas width +" : "canvas height + ");
  filling_ = false;
}

// Cases that end in break have changed values or the view and share the SyncAll and RefreshPreview
// at the end. Cases that return have done their own update, closed the dialog or need none.
void EasyAdjustmentDialog::Press(int id) {
  switch (id) {
    case 3034: model_.ResetSlider(kEasyRotationL); break;
    case 3035: model_.ResetSlider(kEasyRotationR); break;
    case 3036: model_.ResetSlider(kEasyPerspectiveVL); break;
    case 3037: model_.ResetSlider(kEasyPerspectiveVR); break;
    case 3038: model_.ResetSlider(kEasyPerspectiveHL); break;
    case 3039: model_.ResetSlider(kEasyPerspectiveHR); break;
    case 3040: model_.ResetSlider(kEasySizeL); break;
    case 3041: model_.ResetSlider(kEasySizeR); break;
    case 2996: model_.ResetSlider(kEasyBarrelL); break;
    case 2997: model_.ResetSlider(kEasyBarrelR); break;
    case 3042: model_.ResetSlider(kEasyPositionH); break;
    case 3043: model_.ResetSlider(kEasyPositionV); break;
    case 3016: model_.SetFocalLength(35); break;
    case 3018: model_.SetFocalLength(50); break;
    case 3019: model_.SetFocalLength(75); break;
    case 3050: model_.StartPopOut(); break;
    case 3045: case 3046: case 3047:
      model_.indication = id - 3045;
      // Set here as well because Press can be called without a click on the radio button.
      radios_[id - 3045]->setChecked(true);
      break;
    case 3048: {
      model_.indication = 3;
      radios_[3]->setChecked(true);
      // Raises a 0 in the box to 1, so that the interval shown is the one used.
      interval_->setValue(std::clamp(interval_->value(), 1, 6000));
      model_.alternationPhase = 0;
      // An interval of 0 would be a busy timer.
      alternation_.start(alternationIntervalMs());
      break;
    }
    case 3049:
      model_.fullSize = !model_.fullSize;
      fullSize_->setChecked(model_.fullSize);  // also when a double click toggles it
      Rebuild();
      return;
    case 3236:
      model_.edges = !model_.edges;
      Rebuild();
      return;
    // The link state goes both to the model, for the sliders, and to linkFlag_, from which the
    // constructor took it. No slider moves until the next request.
    case 3176:
      model_.linked = !model_.linked;
      linkFlag_ = model_.linked ? 1 : 0;
      return;
    case 3265:
      gridShown_ = !gridShown_;
      area_->gridShown = gridShown_;
      area_->update();
      return;
    // FillEdits follows the switch because the canvas label changes between height and width and
    // the check box has to match the camera.
    case 3281:
      model_.SetReversePerspective(model_.camera().reversePerspective == 1 ? 0 : 1);
      FillEdits();
      model_.geometryChanged = true;
      break;
    case 3059:
      model_.ClearGuides();
      area_->update();
      return;
    case 3060: model_.AutoAdjust(); break;
    case 3063: Save(); return;
    case 3065: Restore(true); return;
    case 3064: Restore(false); return;
    // What Confirm returns is added to the dialog result, not put in its place, and this happens
    // before the dialog closes.
    case 1:
      dialogResult_ += model_.Confirm();
      accept();
      return;
    case 2: reject(); return;
    default: return;
  }
  SyncAll();
  RefreshPreview();
}

void EasyAdjustmentDialog::Save() {
  // The last used path is offered as the starting name.
  std::string chosen = files_.save("Save Alignment Values", path_, kAlvFilter);
  if (chosen.empty()) return;
  // A name typed without an extension takes the default one.
  if (GetFileNamePart(chosen).find('.') == std::string::npos) chosen += ".alv";
  path_ = chosen;
  WriteSettingString("SettingFileName", path_);
  if (model_.Save(path_) != 1) Tell(LoadResString(2506), LoadResString(2505));
}

// With choose the user picks a file, which becomes the remembered one; without it the remembered
// file is read again. If the model cannot restore it, the widgets stay as they are. Otherwise
// edits and sliders are brought up to date before the picture.
void EasyAdjustmentDialog::Restore(bool choose) {
  if (choose) {
    const std::string chosen = files_.open("Load Alignment Values", folder_, kAlvFilter);
    if (chosen.empty()) return;
    path_ = chosen;
    WriteSettingString("SettingFileName", path_);
  }
  if (!model_.Restore(path_)) return;
  FillEdits();
  SyncAll();
  RefreshPreview();
}

// Messages have no default as the file dialogs have; without a message function the text is
// dropped.
void EasyAdjustmentDialog::Tell(const std::string& text, const std::string& caption) {
  if (files_.message) files_.message(text, caption);
}

// The timer is single-shot and restarted on each tick, so a new interval counts from the next tick
// on. Choosing another view needs no stop: the next tick sees the changed indication and does not
// restart.
void EasyAdjustmentDialog::AlternationTick() {
  if (model_.indication != 3) return;
  alternation_.start(alternationIntervalMs());
  // Switches the phase between 0 and 1. The values have not changed, so composing again is enough.
  model_.alternationPhase ^= 1;
  model_.Compose();
  area_->update();
}

// The view decides the tool: with both images shown a press pans in full size and otherwise drags
// the alignment, with alternating images it does nothing, and with a single eye it starts a guide
// line.
void EasyAdjustmentDialog::AreaPress(QPoint p) {
  toolStart_ = toolLast_ = p;
  const int ind = model_.indication;
  if (ind == 0) {
    tool_ = model_.fullSize ? Tool::Pan : Tool::Drag;
    return;
  }
  if (ind == 3) {
    tool_ = Tool::Wait;
    return;
  }
  if (p.x() < 0 || p.y() < 0) return;
  // Guide lines are refused while a perspective rotation is set; the user is told to reset it
  // first. tool_ stays unset, so the following moves and release do nothing.
  if (!model_.PerspectiveNeutral()) {
    if (ind == 1)
      Tell(LoadResString(2779), LoadResString(2673));
    else
      Tell("You have to reset the perspective rotation before auto-rotation", "Caution!");
    return;
  }
  // A guide whose count has reached 3 starts over. The view is set again after the clearing so
  // that the press continues on the eye it began on.
  if (model_.guide(ind == 2).count == 3) {
    model_.ClearGuides();
    model_.indication = ind;
  }
  model_.guide(ind == 2).count = 2;
  tool_ = Tool::Line;
  area_->lineShown = true;
  area_->lineStart = area_->lineEnd = p;
  area_->update();
}

void EasyAdjustmentDialog::AreaMove(QPoint p) {
  // Tools work with the step since the last event, not since the press: after a press at (100,
  // 100), moves to (105, 98) and (107, 98) give (5, -2) and then (2, 0).
  const QPoint d = p - toolLast_;
  toolLast_ = p;
  switch (tool_) {
    case Tool::Pan:
      model_.Pan(d.x(), d.y());
      area_->update();
      break;
    case Tool::Drag:
      model_.DragAlignment(d.x(), d.y());
      // Dragging the picture moves the alignment, so the two position sliders follow.
      SyncSlider(kEasyPositionH);
      SyncSlider(kEasyPositionV);
      RefreshPreview();
      break;
    case Tool::Line:
      area_->lineEnd = p;
      setWindowTitle(QString("(%1,%2)-(%3,%4)").arg(toolStart_.x()).arg(toolStart_.y()).arg(p.x()).arg(p.y()));
      area_->update();
      break;
    default: break;
  }
}

// Pan and drag have already taken effect during the moves; a guide line is handed to the model
// only now, with its start and end. The window title, which showed the coordinates, is restored.
void EasyAdjustmentDialog::AreaRelease(QPoint p) {
  if (tool_ == Tool::Line) {
    setWindowTitle(caption_);
    area_->lineShown = false;
    const int ind = model_.indication;
    model_.FinishGuideLine(ind == 2, {toolStart_.x(), toolStart_.y()}, {p.x(), p.y()});
    area_->update();
  }
  tool_ = Tool::None;
}

// Uses the same path as the "Taille 100%" box, which Press then sets to match.
void EasyAdjustmentDialog::AreaDoubleClick() { Press(3049); }

// Stops the alternation however the dialog is closed, so no tick runs afterwards.
void EasyAdjustmentDialog::done(int r) {
  alternation_.stop();
  QDialog::done(r);
}

// Runs the dialog modally and returns its code, 1 for OK and 0 for cancel. What was changed is
// reported separately through the session's dialog result.
int RunEasyAdjustmentDialog(QWidget* parent, const EasyAdjustmentSession& session, bool popOut, int& linkFlag,
                            int maximised, EasyAdjustmentFiles files) {
  EasyAdjustmentDialog dialog(parent, session, popOut, linkFlag, maximised, std::move(files));
  return dialog.exec();
}

}  // namespace lentiva
