/*
 * Builds the Qt dialogs in which the user sets decorations, borders, sizes and tool options. The
 * modal Run functions return 0 for OK and 1 otherwise, while the Create functions hand back a
 * dialog not yet shown that deletes itself on closing. The text and logo dialogs share one class:
 * a control changes the caller's settings and then has the preview rendered again from them. Many
 * lambdas hold references into the caller's structs, so those must live as long as the dialog.
 * Controls carry numeric object names, and some are looked up by them.
 */
#include "core/dialogs/edit_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/clone_brush.h"
#include "core/crop_resize.h"
#include "core/decoration_settings.h"
#include "core/dib_qimage.h"
#include "core/edit_dialog_rules.h"
#include "core/format_canvas.h"
#include "core/frames_borders.h"
#include "core/fuzzy_border.h"
#include "core/logo.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "core/status.h"
#include "core/text_band.h"
#include "platform/gui/dialog_kit.h"
#include "platform/gui/qt_services.h"
#include "platform/message_box.h"

namespace lentiva {
namespace {

using platform::MakeSpin;
using platform::PreviewFrame;
using platform::Swatch;

// The captions in the source are UTF-8, accents included.
QString Fr(const char* text) { return QString::fromUtf8(text); }

// A 24-bit or palette image as a QImage for the preview.
QImage PreviewImage(const PackedDib* dib) {
  // A null dib gives a null QImage rather than an error.
  if (!dib) return {};
  if (GetDibBitCount(dib) == 24) return DibToBgrImage(dib);
  DibPtr c = ConvertDibTo24Bit(dib);
  return DibToBgrImage(c.get());
}

// Accept goes through QDialog::accept, which is virtual, so DecorationDialog's override also runs
// for this OK button. RunFormatDialog removes the connection to put a check in front of it.
QDialogButtonBox* OkCancel(QDialog* d) {
  auto* box = new QDialogButtonBox(d);
  box->addButton("OK", QDialogButtonBox::AcceptRole)->setObjectName("1");
  box->addButton("Annuler", QDialogButtonBox::RejectRole)->setObjectName("2");
  QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return box;
}

// Closing the window counts as cancelling, so it gives 1 too. Callers store their values only on
// 0.
int Finish(QDialog& d) { return d.exec() == QDialog::Accepted ? 0 : 1; }

// Shows each message at once through `ask`, in a box without an owner.
class UnownedAskSink : public StatusSink {
 public:
  explicit UnownedAskSink(const AskUser& ask) : ask_(ask) {}
  void Add(const StatusMessage& message) override {
    if (ask_) ask_(nullptr, message);
  }

 private:
  // A reference, not a copy: the AskUser must outlive the sink, which is why sinks are made as
  // locals around a single call.
  const AskUser& ask_;
};

// Without an `ask` callback the answer is no, so nothing gets overwritten unasked.
bool AskOverwrite(QWidget* parent, const AskUser& ask) {
  const StatusMessage question{2692, {}, 2515, {}, platform::MB_YESNO | platform::MB_ICONWARNING};
  return ask && ask(platform::ToWindowRef(parent), question) == platform::IDYES;
}

// A colour button with its swatch, storing into `colour` at once.
QWidget* ColourChoice(QWidget* parent, const char* caption, int buttonId, int swatchId, uint32_t& colour,
                      std::function<void()> changed) {
  auto* row = new QWidget(parent);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  auto* button = new QPushButton(Fr(caption), row);
  button->setObjectName(QString::number(buttonId));
  auto* swatch = new Swatch(row, swatchId);
  swatch->SetColour(colour);
  l->addWidget(button);
  l->addWidget(swatch);
  // `colour` is captured by reference and written from the click, so it must outlive the row. The
  // swatch and `changed` follow only when the chooser returns true; `changed` may be null.
  QObject::connect(button, &QPushButton::clicked, row, [parent, swatch, &colour, changed] {
    if (platform::ChooseColour(parent, colour, customColors())) {
      swatch->SetColour(colour);
      if (changed) changed();
    }
  });
  return row;
}

// The position radios in their 3 x 2 grid (ids 3165..3170).
QGroupBox* PositionGrid(QWidget* parent, int& position, std::function<void()> changed) {
  auto* box = new QGroupBox("Position", parent);
  auto* grid = new QGridLayout(box);
  auto* group = new QButtonGroup(box);
  // The ids follow the BandPosition values, not the layout: TopCenter is 4, so its button is 3165
  // + 4 = 3169 although it stands between 3165 and 3166 on the screen.
  struct Cell { int id, row, col; const char* label; } cells[] = {
      {3165, 0, 0, "Haut gauche"}, {3169, 0, 1, "Haut centre"}, {3166, 0, 2, "Haut droite"},
      {3167, 1, 0, "Bas gauche"},  {3170, 1, 1, "Bas centre"},  {3168, 1, 2, "Bas droite"}};
  for (const Cell& c : cells) {
    auto* r = new QRadioButton(Fr(c.label), box);
    r->setObjectName(QString::number(c.id));
    r->setChecked(position == c.id - 3165);
    group->addButton(r, c.id);
    grid->addWidget(r, c.row, c.col);
  }
  // idClicked comes from the user's clicks only. Setting a button by setChecked, as the restore
  // does, does not write the position back.
  QObject::connect(group, &QButtonGroup::idClicked, box, [&position, changed](int id) {
    position = id - 3165;
    if (changed) changed();
  });
  return box;
}

// The text and logo dialogs: parameters on the left, the preview on the right.
class DecorationDialog : public QDialog {
 public:
  // The text dialog edits the font of the settings' text look too.
  DecorationDialog(QWidget* parent, bool logo, const PackedDib* image, DecorationSettings& settings, const AskUser& ask)
      : QDialog(parent), logo_(logo), image_(image), s_(settings), font_(&settings.text.font), ask_(ask) {
    // Each control gets its starting value before its signal is connected, so filling the dialog
    // does not run the handlers.
    DecorationSettings& s = s_;
    setWindowTitle(Fr(logo ? "Ajouter une image Logo" : "Ajouter un texte"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    s.previewScalePercent = 100;
    auto* main = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    main->addLayout(left);
    // A reference to the settings field itself. The lambda below captures that field, not a local
    // copy, so it stays valid after the constructor returns.
    int& position = logo ? s.LogoPosition : s.TextPosition;
    left->addWidget(PositionGrid(this, position, [this] { Repaint(); }));
    Sync([this, &position] {
      // Position 5 finds button 3170. A stored position outside 0 to 5 matches no radio button,
      // and the selection is then left alone.
      if (auto* r = findChild<QRadioButton*>(QString::number(3165 + position))) r->setChecked(true);
    });
    auto* form = new QFormLayout;
    left->addLayout(form);
    x_ = MakeSpin(this, 3185, kOffsetRange.min, kOffsetRange.max, logo ? s.LogoPositionXoffset : s.TextPositionXoffset);
    y_ = MakeSpin(this, 3186, kOffsetRange.min, kOffsetRange.max, logo ? s.LogoPositionYoffset : s.TextPositionYoffset);
    depth_ = MakeSpin(this, 3187, kDepthRange.min, kDepthRange.max, logo ? s.LogoPositionDepth : s.TextPositionDepth);
    form->addRow(Fr("Décalage X :"), x_);
    form->addRow(Fr("Décalage Y :"), y_);
    form->addRow(Fr("Profondeur :"), depth_);
    SyncSpin(x_, logo ? s.LogoPositionXoffset : s.TextPositionXoffset);
    SyncSpin(y_, logo ? s.LogoPositionYoffset : s.TextPositionYoffset);
    SyncSpin(depth_, logo ? s.LogoPositionDepth : s.TextPositionDepth);
    auto* reset = new QPushButton(Fr("RàZ"), this);
    reset->setObjectName("3137");
    form->addRow(reset);
    // Each spin box that was not already 0 sends its own valueChanged, so this can render the
    // preview up to three times.
    connect(reset, &QPushButton::clicked, this, [this] {
      x_->setValue(0), y_->setValue(0), depth_->setValue(0);
    });
    for (QSpinBox* spin : {x_, y_, depth_})
      connect(spin, &QSpinBox::valueChanged, this, [this] {
        // Any one of the three spin boxes causes all three to be read. Code that sets them from
        // the settings must therefore block their signals, as SyncSpin does.
        ReadOffsets();
        Repaint();
      });

    useZone_ = new QCheckBox(Fr(logo ? "Utiliser une zone Logo" : "Utiliser une zone texte"), this);
    useZone_->setObjectName("3206");
    // Only 1 counts as on. Stored switches may hold other numbers, and those show as unchecked.
    useZone_->setChecked((logo ? s.logo.UseLogoZone : s.text.UseTextZone) == 1);
    zone_ = MakeSpin(this, 3205, kZoneRange.min, kZoneRange.max, logo ? s.logo.LogoZoneHeight : s.text.ZoneHeight);
    onImage_ = new QCheckBox(Fr("Sur l'image"), this);
    onImage_->setObjectName("3208");
    onImage_->setChecked((logo ? s.logo.logoZoneOnImage : s.text.textZoneOnImage) == 1);
    onImage_->setVisible(useZone_->isChecked());
    form->addRow(useZone_);
    form->addRow(Fr("Hauteur zone :"), zone_);
    form->addRow(onImage_);
    SyncCheck(useZone_, logo ? s.logo.UseLogoZone : s.text.UseTextZone);
    SyncSpin(zone_, logo ? s.logo.LogoZoneHeight : s.text.ZoneHeight);
    SyncCheck(onImage_, logo ? s.logo.logoZoneOnImage : s.text.textZoneOnImage);
    // Registered after the sync of useZone_, because the entries run in order and this one reads
    // the restored check mark. It is needed because SyncCheck blocks the toggled signal that would
    // otherwise update the visibility.
    Sync([this] { onImage_->setVisible(useZone_->isChecked()); });
    AddColour(form, 1212, 1213, logo ? s.logo.LogoZoneColor : s.text.ZoneColor);
    connect(useZone_, &QCheckBox::toggled, this, [this, logo](bool on) {
      (logo ? s_.logo.UseLogoZone : s_.text.UseTextZone) = on ? 1 : 0;
      onImage_->setVisible(on);
      Repaint();
    });
    connect(zone_, &QSpinBox::valueChanged, this, [this, logo](int v) {
      (logo ? s_.logo.LogoZoneHeight : s_.text.ZoneHeight) = v;
      Repaint();
    });
    connect(onImage_, &QCheckBox::toggled, this, [this, logo](bool on) {
      (logo ? s_.logo.logoZoneOnImage : s_.text.textZoneOnImage) = on ? 1 : 0;
      Repaint();
    });

    if (logo) BuildLogoControls(form);
    else BuildTextControls(form);

    actual_ = new QCheckBox(Fr("Taille 100%"), this);
    actual_->setObjectName("3182");
    connect(actual_, &QCheckBox::toggled, this, [this] { Repaint(); });
    form->addRow(actual_);
    auto* save = new QPushButton(Fr(logo ? "Enregistrer la configuration" : "Enregistrer  la configuration"), this);
    save->setObjectName("3062");
    auto* restore = new QPushButton(Fr("Restaurer la configuration"), this);
    restore->setObjectName("3064");
    form->addRow(save);
    form->addRow(restore);
    connect(save, &QPushButton::clicked, this, [this] { SaveDefaults(); });
    connect(restore, &QPushButton::clicked, this, [this] { RestoreDefaults(); });
    auto* maximise = new QCheckBox(Fr("Agrandir cette fenêtre la prochaine fois"), this);
    maximise->setObjectName("3138");
    int& maxFlag = logo ? s.logoDialogMaximized : s.textDialogMaximized;
    maximise->setChecked(maxFlag == 1);
    s.enlargeDialogNextTime = maxFlag == 1 ? 1 : 0;
    // Both the stored switch and the session's copy follow the box. `maxFlag` refers to the
    // settings field, so the capture stays valid after the constructor.
    connect(maximise, &QCheckBox::toggled, this, [this, &maxFlag](bool on) { s_.enlargeDialogNextTime = maxFlag = on ? 1 : 0; });
    form->addRow(maximise);
    left->addWidget(OkCancel(this));
    left->addStretch();

    preview_ = new PreviewFrame(this, 3213);
    preview_->setMinimumSize(420, 320);
    // The callbacks are set once the parameter controls exist, since Drag reads the offset spin
    // boxes and Press the full-size box.
    preview_->onResize = [this] { Repaint(); };
    preview_->onDrag = [this](QPoint d) { Drag(d); };
    preview_->onPress = [this](QPoint p) { Press(p); };
    main->addWidget(preview_, 1);
    // Only the state is set here; the dialog appears later, when Finish calls exec().
    if (maxFlag == 1) setWindowState(Qt::WindowMaximized);
    Repaint();
  }

  void accept() override {
    DecorationSettings& s = s_;
    ReadOffsets();
    if (logo_) {
      if (loadError_) return;  // a logo that cannot be shown cannot be applied
      WriteSettingString("logoset", FormatLogoSetting(s));
    } else {
      // The text is taken from the control once more and cut to the byte limit before the record
      // is written.
      s.InputText = ClipInputText(text_->text().toStdString());
      WriteSettingString("textset", FormatTextSetting(s));
    }
    QDialog::accept();
  }

 private:
  void BuildTextControls(QFormLayout* form) {
    DecorationSettings& s = s_;
    AddColour(form, 1210, 1211, s.text.TextColor);
    auto* aa = new QCheckBox(Fr("Anticrénelage (si la police le permet)"), this);
    aa->setObjectName("3193");
    aa->setChecked(s.text.FontAntialiase == 1);
    connect(aa, &QCheckBox::toggled, this, [this](bool on) {
      s_.text.FontAntialiase = on ? 1 : 0;
      Repaint();
    });
    form->addRow(aa);
    SyncCheck(aa, s.text.FontAntialiase);
    text_ = new QLineEdit(QString::fromStdString(s.InputText), this);
    text_->setObjectName("3191");
    // The control counts UTF-16 units while ClipInputText counts UTF-8 bytes, so both limits are
    // needed: 499 times "é" fits the control but takes 998 bytes, and the settings keep 249 of
    // them (498 bytes).
    text_->setMaxLength(int(kMaxInputText));
    connect(text_, &QLineEdit::textChanged, this, [this](const QString& t) {
      s_.InputText = ClipInputText(t.toStdString());
      Repaint();
    });
    form->addRow(text_);
    Sync([this] {
      // Blocked so that showing the restored text does not run the textChanged handler, which
      // would write it back and repaint early.
      const QSignalBlocker block(text_);
      text_->setText(QString::fromStdString(s_.InputText));
    });
    auto* font = new QPushButton(Fr("Police..."), this);
    font->setObjectName("3192");
    connect(font, &QPushButton::clicked, this, [this] {
      bool ok = false;
      // Starts from the current font, which also serves as the base when the chosen one is turned
      // back into a LogFont.
      const QFont chosen = QFontDialog::getFont(&ok, FontFromLogFont(*font_), this, QString(),
                                                QFontDialog::DontUseNativeDialog);
      if (!ok) return;
      *font_ = LogFontFromFont(chosen, *font_);
      // The "textset" record has no font field, so the font is stored under its own key, and
      // already when it is chosen rather than on OK.
      WriteSettingFont("LOGFONT", *font_);
      Repaint();
    });
    form->addRow(font);
    auto* shadow = new QCheckBox(Fr("Utiliser ombrage"), this);
    shadow->setObjectName("3200");
    shadow->setChecked(s.text.UseShadow == 1);
    connect(shadow, &QCheckBox::toggled, this, [this](bool on) {
      s_.text.UseShadow = on ? 1 : 0;
      Repaint();
    });
    form->addRow(shadow);
    SyncCheck(shadow, s.text.UseShadow);
    auto* sx = MakeSpin(this, 3201, kShadowRange.min, kShadowRange.max, s.text.UseShadowX);
    auto* sy = MakeSpin(this, 3202, kShadowRange.min, kShadowRange.max, s.text.UseShadowY);
    form->addRow("X : ", sx);
    form->addRow("Y : ", sy);
    SyncSpin(sx, s.text.UseShadowX);
    SyncSpin(sy, s.text.UseShadowY);
    // The comma operator makes this two steps: the offset is stored first, then the preview is
    // rendered with it.
    connect(sx, &QSpinBox::valueChanged, this, [this](int v) { s_.text.UseShadowX = v, Repaint(); });
    connect(sy, &QSpinBox::valueChanged, this, [this](int v) { s_.text.UseShadowY = v, Repaint(); });
    AddColour(form, 3204, 3203, s.text.ShadowColor);
  }

  void BuildLogoControls(QFormLayout* form) {
    DecorationSettings& s = s_;
    auto* useKey = new QCheckBox(Fr("Utiliser une couleur de transparence"), this);
    useKey->setObjectName("3207");
    useKey->setChecked(s.logo.UseLogoTransparencyColor == 1);
    connect(useKey, &QCheckBox::toggled, this, [this](bool on) {
      s_.logo.UseLogoTransparencyColor = on ? 1 : 0;
      Repaint();
    });
    form->addRow(useKey);
    SyncCheck(useKey, s.logo.UseLogoTransparencyColor);
    auto* row = new QWidget(this);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    auto* pick = new QPushButton(Fr("Extraire"), row);
    pick->setObjectName("3214");
    keySwatch_ = new Swatch(row, 3215);
    keySwatch_->SetColour(s.logo.LogoTransparencyColor);
    l->addWidget(pick);
    l->addWidget(keySwatch_);
    Sync([this] { keySwatch_->SetColour(s_.logo.LogoTransparencyColor); });
    connect(pick, &QPushButton::clicked, this, [this] {
      // Arms a single pick. The next Press takes the colour and clears the flag; until then Drag
      // ignores the mouse so that the logo does not move.
      picking_ = true;
      // The picking cursor is the program's colour dropper, a cross where it is not built in.
      const QPixmap dropper(":/cursors/color.svg");
      preview_->setCursor(dropper.isNull() ? QCursor(Qt::CrossCursor) : QCursor(dropper, 2, 29));
    });
    form->addRow(row);
    auto* group = new QGroupBox(Fr("Fichier image(prepare the [*_l.*][*_r.*] logo files for the 3D logo)"), this);
    auto* gl = new QVBoxLayout(group);
    fileLabel_ = new QLabel(group);
    fileLabel_->setObjectName("3216");
    fileLabel_->setWordWrap(true);
    auto* choose = new QPushButton(Fr("Choix..."), group);
    choose->setObjectName("3217");
    gl->addWidget(fileLabel_);
    gl->addWidget(choose);
    connect(choose, &QPushButton::clicked, this, [this] {
      const QString path = QFileDialog::getOpenFileName(
          this, QString(), QString::fromStdString(s_.LogoFile),
          // The captions as the user knows them; the last brackets hold what Qt matches.
          "Logo Image Files (*.bmp; *.jpg; *.tif; *.gif; *.png) (*.bmp *.jpg *.jpeg *.tif *.tiff *.gif *.png);;"
          "All Files (*.*) (*)",
          nullptr,
          QFileDialog::DontUseNativeDialog);
      // Cancelling the file dialog gives an empty path, and the current logo is kept.
      if (path.isEmpty()) return;
      s_.LogoFile = path.toStdString();
      UpdateFileLabel();
      Repaint();
    });
    form->addRow(group);
    UpdateFileLabel();
    Sync([this] { UpdateFileLabel(); });
  }

  // How a control shows its value again after the defaults are restored.
  void Sync(std::function<void()> show) { syncs_.push_back(std::move(show)); }
  // Signals are blocked while the value is shown. Otherwise, with the spin boxes at 0 and restored
  // offsets of 10 and 20, setting X to 10 would run ReadOffsets, which would copy the old Y of 0
  // over the restored 20 before its own turn came.
  void SyncSpin(QSpinBox* spin, const int& value) {
    Sync([spin, &value] {
      const QSignalBlocker block(spin);
      spin->setValue(value);
    });
  }
  // `value` must be a settings field, not a temporary: the reference is read again at each
  // restore. Blocking the signal keeps toggled handlers from repainting halfway through it.
  void SyncCheck(QCheckBox* box, const int& value) {
    Sync([box, &value] {
      const QSignalBlocker block(box);
      box->setChecked(value == 1);
    });
  }
  void AddColour(QFormLayout* form, int buttonId, int swatchId, uint32_t& colour) {
    QWidget* row = ColourChoice(this, "Choix", buttonId, swatchId, colour, [this] { Repaint(); });
    form->addRow(row);
    // The row made by ColourChoice holds exactly one swatch, so a search by type finds the right
    // one.
    auto* swatch = row->findChild<Swatch*>();
    Sync([swatch, &colour] { swatch->SetColour(colour); });
  }

  void UpdateFileLabel() {
    const std::string& file = s_.LogoFile;
    std::string partner;
    QString text = QString::fromStdString(file);
    // The second line appears only if the name has a left or right counterpart and that file
    // exists. Otherwise the label shows the chosen path alone, which is empty when no file is set.
    if (SwapLeftRightLetter(file, partner)) {
      const QFileInfo info(QString::fromStdString(partner));
      if (info.exists() && !info.isDir())
        text = "Left Logo : " + QString::fromStdString(file) + "\nRight Logo : " + QString::fromStdString(partner);
    }
    fileLabel_->setText(text);
  }

  // Copies the three spin boxes into the fields of the active kind, logo or text; the other kind's
  // offsets are left alone.
  void ReadOffsets() {
    DecorationSettings& s = s_;
    (logo_ ? s.LogoPositionXoffset : s.TextPositionXoffset) = x_->value();
    (logo_ ? s.LogoPositionYoffset : s.TextPositionYoffset) = y_->value();
    (logo_ ? s.LogoPositionDepth : s.TextPositionDepth) = depth_->value();
  }

  int Position() const { return logo_ ? s_.LogoPosition : s_.TextPosition; }

  // `window` chooses between a preview cut for a cw x ch frame and the decoration applied to the
  // whole image, which Repaint then scales to fit. The depth setting is not used here. The result
  // may be null, and Repaint handles that.
  DibPtr Render(bool window, int cw, int ch) {
    const DecorationSettings& s = s_;
    const PackedDib* image = image_;
    if (logo_) {
      const LogoStyle& style = s.logo;
      return window
                 ? RenderLogoPreview(image, style, cw, ch, s.LogoPosition, s.LogoPositionXoffset, s.LogoPositionYoffset,
                                     0, s.LogoFile)
                 : AddLogo(image, style, s.LogoPosition, s.LogoPositionXoffset, s.LogoPositionYoffset, 0, s.LogoFile);
    }
    // The anti-aliasing of a drawn preview stays in the font, so that the next
    // stored font carries it.
    if (image) *font_ = WithAntialiasing(*font_, s.text.FontAntialiase);
    // `style` refers to the settings' text look, whose font is the very one font_ points to, so
    // the rendering below uses the smoothing just set.
    const TextBandStyle& style = s.text;
    UnownedAskSink boxes(ask_);
    return window ? RenderTextBandPreview(boxes, image, style, cw, ch, s.TextPosition, s.TextPositionXoffset,
                                          s.TextPositionYoffset, 0, s.InputText)
                  : AddTextBand(boxes, image, style, s.TextPosition, s.TextPositionXoffset, s.TextPositionYoffset, 0,
                                s.InputText);
  }

  // Every change ends here. It renders the current settings, then updates the state that Drag and
  // Press rely on: the placement of the picture, its scale and the shown image. Change the
  // settings before calling it.
  void Repaint() {
    // Controls are built before the preview frame, so a call during construction has nothing to
    // draw on.
    if (!preview_) return;
    DecorationSettings& s = s_;
    const int cw = preview_->width(), ch = preview_->height();
    // actual_ is created late in the constructor, hence the null test; without it the fitted view
    // is used.
    const bool actual = actual_ && actual_->isChecked();
    DibPtr out = Render(actual, cw, ch);
    if (!out) {
      if (logo_) {
        // Remembered so that accept() refuses OK until a later rendering succeeds.
        loadError_ = true;
        // At least one pixel each way, because an empty QImage could not be painted on.
        QImage error(std::max(cw, 1), std::max(ch, 1), QImage::Format_RGB32);
        error.fill(Qt::white);
        QPainter p(&error);
        p.drawText(10, 10 + p.fontMetrics().ascent(), "Logo Image File load error!");
        preview_->SetImage(error);
      } else {
        preview_->SetImage({});
      }
      return;
    }
    loadError_ = false;
    // The key colour may just have been picked in Press, which changes only the settings; its
    // swatch is brought up to date here.
    if (keySwatch_) keySwatch_->SetColour(s.logo.LogoTransparencyColor);
    const int w = GetDibWidth(out.get()), h = GetDibHeight(out.get());
    if (actual) {
      s.previewScalePercent = 100;
      // Full size is recorded as an unshifted fit at 100 percent, so that the scale Drag uses
      // matches what is on the screen.
      fit_ = DecorationPreviewFit{w, h, 0, 0, 100};
      preview_->SetImage(DibToBgrImage(out.get()));
    } else {
      fit_ = FitDecorationPreview(w, h, cw, ch);
      // Kept in the settings because Drag passes this percentage to DragOffsets to turn mouse
      // movement on the reduced picture into offsets.
      s.previewScalePercent = fit_.scalePercent;
      preview_->SetImage(DibToBgrImage(out.get()), QRect(fit_.left, fit_.top, fit_.width, fit_.height));
    }
    // Moved last, since `out` is still needed above. Press reads its pixels from this image.
    shown_ = std::move(out);
  }

  void Drag(QPoint d) {
    if (picking_) return;
    // Both new offsets are worked out before either spin box is set. Setting X runs ReadOffsets
    // and a repaint with the old Y, and setting Y then completes the move.
    int x = x_->value(), y = y_->value();
    DragOffsets(Position(), d.x(), d.y(), s_.previewScalePercent, x, y);
    x_->setValue(x);
    y_->setValue(y);
  }

  void Press(QPoint p) {
    if (!picking_ || !shown_) return;
    // Picking ends with this press even if the checks below find no area to pick from.
    picking_ = false;
    preview_->unsetCursor();
    const int W = GetDibWidth(shown_.get()), R = GetDibHeight(shown_.get());
    int x = p.x(), y = p.y();
    if (actual_->isChecked()) {
      // At full size a frame position is an image position; a press beside the image is moved to
      // its nearest edge.
      x = std::clamp(x, 0, W - 1), y = std::clamp(y, 0, R - 1);
    } else {
      if (fit_.width <= 0 || fit_.height <= 0) return;  // nothing shown to pick from
      // Maps the press from the fitted rectangle back to the image. With W = 2000, left = 10 and
      // width = 400, a press at 210 gives 2000 * 200 / 400 = 1000. The product is taken in 64 bits
      // so that wide images do not overflow, and the clamp catches presses in the margin.
      x = std::clamp(int(int64_t(W) * (x - fit_.left) / fit_.width), 0, W - 1);
      y = std::clamp(int(int64_t(R) * (y - fit_.top) / fit_.height), 0, R - 1);
    }
    // The row index runs against the screen's y: in an image 1000 rows high the top line, y = 0,
    // is row 999. Three bytes per pixel means the rendered image has to be 24-bit.
    const uint8_t* px = DibRow(shown_.get(), R - 1 - y) + 3 * x;
    // The bytes are stored blue, green, red, while the setting is 0x00BBGGRR: bytes 10 20 30 (hex)
    // become 0x00102030.
    s_.logo.LogoTransparencyColor = uint32_t(px[2]) | uint32_t(px[1]) << 8 | uint32_t(px[0]) << 16;
    Repaint();
  }

  void SaveDefaults() {
    // Asked each time, whether or not defaults were saved before; without a yes the saved ones
    // stay.
    if (!AskOverwrite(this, ask_)) return;
    ReadOffsets();
    if (logo_) {
      WriteSettingString("logosetdef", FormatLogoSetting(s_));
    } else {
      WriteSettingString("textsetdef", FormatTextSetting(s_));
      // The default font needs a key of its own, as the record carries no font.
      WriteSettingFont("LOGFONT1", *font_);
    }
  }

  // Parsing leaves a field alone when its record has no value for it. The file, the text and the
  // font are therefore reset first, while the remaining values stay as they are if no defaults
  // were saved.
  void RestoreDefaults() {
    DecorationSettings& s = s_;
    std::string text;
    if (logo_) {
      s.LogoFile.clear();
      ReadSettingString("logosetdef", text);
      ParseLogoSetting(text, s);
    } else {
      // The system font unless defaults were saved.
      *font_ = LogFontFromFont(QGuiApplication::font(), LogFont{});
      ReadSettingFont("LOGFONT1", *font_);
      // The restored font becomes the stored current font at once, without waiting for OK.
      WriteSettingFont("LOGFONT", *font_);
      // Set before the parse, so that a missing record leaves the built-in text rather than the
      // one last typed.
      s.InputText = kDefaultInputText;
      ReadSettingString("textsetdef", text);
      ParseTextSetting(text, s);
    }
    // The controls follow the restored values.
    for (const auto& show : syncs_) show();
    // The syncs run with signals blocked, so the preview has to be rendered explicitly, once,
    // after all of them.
    Repaint();
  }

  bool logo_;
  // Not owned; the caller keeps the image alive while the dialog is open.
  const PackedDib* image_;
  DecorationSettings& s_;
  // Points into s_.text, so a font change is visible to the text rendering without any copying
  // back.
  LogFont* font_;
  AskUser ask_;
  QSpinBox *x_ = nullptr, *y_ = nullptr, *depth_ = nullptr, *zone_ = nullptr;
  QCheckBox *useZone_ = nullptr, *onImage_ = nullptr, *actual_ = nullptr;
  QLineEdit* text_ = nullptr;
  QLabel* fileLabel_ = nullptr;
  Swatch* keySwatch_ = nullptr;
  PreviewFrame* preview_ = nullptr;
  // The last successful rendering, at its own size and not at the size on the screen.
  DibPtr shown_;
  // Where shown_ lies in the frame; Press uses it to get from the mouse to a pixel.
  DecorationPreviewFit fit_;
  bool loadError_ = false;
  // True from the click on "Extraire" until the next press on a shown image.
  bool picking_ = false;
  // Run in the order they were added; entries that depend on another control must come after it.
  std::vector<std::function<void()>> syncs_;
};

}  // namespace

int RunAddTextDialog(QWidget* parent, const PackedDib* preview, DecorationSettings& settings, const AskUser& ask) {
  DecorationDialog d(parent, false, preview, settings, ask);
  return Finish(d);
}

int RunAddLogoDialog(QWidget* parent, const PackedDib* preview, DecorationSettings& settings, const AskUser& ask) {
  DecorationDialog d(parent, true, preview, settings, ask);
  return Finish(d);
}

int RunFuzzyBorderDialog(QWidget* parent, const PackedDib* image, FuzzyBorderStyle& fuzzy, const BorderStyle& border,
                         const AskUser& ask) {
  QDialog d(parent);
  d.setWindowTitle(Fr("Ajouter une bordure floue"));
  // The dialog works on copies, so the caller's style is unchanged unless OK is chosen.
  int width = fuzzy.fuzzyBorderWidth, corner = fuzzy.fuzzyBorderCorner, gradient = fuzzy.fuzzyBorderGradient;
  uint32_t colour = fuzzy.fuzzyBorderColor;
  auto* main = new QHBoxLayout(&d);
  auto* form = new QFormLayout;
  main->addLayout(form);
  auto* w = MakeSpin(&d, 3224, kFuzzyWidthRange.min, kFuzzyWidthRange.max, width);
  auto* g = MakeSpin(&d, 3227, kFuzzyGradientRange.min, kFuzzyGradientRange.max, gradient);
  auto* c = MakeSpin(&d, 3229, kFuzzyCornerRange.min, kFuzzyCornerRange.max, corner);
  form->addRow(Fr("Largeur bordure : "), w);
  form->addRow(Fr("Gradient du flou :"), g);
  form->addRow(Fr("Coins arrondis :"), c);
  auto* preview = new PreviewFrame(&d, 3075);
  preview->setMinimumSize(300, 240);
  // The corner of the image used by the preview, kept between repaints so that moving a spin box
  // does not crop it again.
  DibPtr source;
  auto repaint = [&] {
    if (!source && image) {
      const PackedDib* l = image;
      UnownedAskSink boxes(ask);
      // Taken from 0, 0 and no larger than the frame or the image: a 2000 x 200 image in a 300 x
      // 240 frame gives 300 x 200.
      source = CropDib(boxes, l, 0, 0, std::min<int>(preview->width(), GetDibWidth(l)),
                       std::min<int>(preview->height(), GetDibHeight(l)));
    }
    DibPtr out = RenderFuzzyCornerPreview(source.get(), width, corner, colour, gradient);
    preview->SetImage(out ? DibToBgrImage(out.get()) : QImage());
  };
  form->addRow(ColourChoice(&d, "Couleur", 3222, 3223, colour, repaint));
  QObject::connect(w, &QSpinBox::valueChanged, &d, [&](int v) { width = v, repaint(); });
  QObject::connect(g, &QSpinBox::valueChanged, &d, [&](int v) { gradient = v, repaint(); });
  QObject::connect(c, &QSpinBox::valueChanged, &d, [&](int v) { corner = v, repaint(); });
  // The crop was made for the old frame size, so it is dropped and the repaint makes a new one.
  preview->onResize = [&] {
    source.reset();
    repaint();
  };
  form->addRow(OkCancel(&d));
  main->addWidget(preview, 1);
  repaint();
  const int result = Finish(d);
  if (result == 0) {
    fuzzy.fuzzyBorderColor = colour, fuzzy.fuzzyBorderGradient = gradient, fuzzy.fuzzyBorderCorner = corner;
    fuzzy.fuzzyBorderWidth = width;
    // The one "border" record holds both the plain and the fuzzy border; the plain style is passed
    // along unchanged so that writing one does not lose the other.
    WriteSettingString("border", FormatBorderSetting(border, fuzzy));
  }
  return result;
}

int RunFloatWinDialog(QWidget* parent, FloatWindowStyle& s) {
  QDialog d(parent);
  d.setWindowTitle(Fr("Fenêtre flottante"));
  auto* form = new QFormLayout(&d);
  auto* pixels = new QRadioButton("pixels", &d);
  pixels->setObjectName("3342");
  auto* percent = new QRadioButton(Fr("% Largeur"), &d);
  percent->setObjectName("3343");
  (s.floatWindowUnit == 1 ? percent : pixels)->setChecked(true);
  auto* units = new QWidget(&d);
  auto* ul = new QHBoxLayout(units);
  ul->addWidget(pixels);
  ul->addWidget(percent);
  form->addRow(units);
  // Joins each field of the style with its edit box and unit label, so that show and read can run
  // over the same list. The last two pointers are filled in by the loop below.
  struct Value { int id; const char* label; int* field; QLineEdit* edit; QLabel* unit; } values[] = {
      {3219, "Extérieur :", &s.floatWindowOuter, nullptr, nullptr},
      {3224, "Milieu :", &s.floatWindowMiddle, nullptr, nullptr},
      {3227, "Intérieur :", &s.floatWindowInner, nullptr, nullptr},
      {3370, "Décalage par défaut :", &s.floatWindowOffset, nullptr, nullptr}};
  int unitId = 3344;
  for (Value& v : values) {
    auto* row = new QWidget(&d);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    v.edit = new QLineEdit(row);
    v.edit->setObjectName(QString::number(v.id));
    v.unit = new QLabel(row);
    v.unit->setObjectName(QString::number(unitId++));
    l->addWidget(v.edit);
    l->addWidget(v.unit);
    form->addRow(Fr(v.label), row);
  }
  // Writes the stored numbers in the form of the current unit, along with the matching unit label.
  auto show = [&] {
    for (Value& v : values) {
      v.edit->setText(QString::fromStdString(FloatWinValueText(*v.field, s.floatWindowUnit)));
      v.unit->setText(s.floatWindowUnit == 1 ? Fr("% Largeur") : "pixels");
    }
  };
  // Reads the texts into the style and shows them again, so that the user sees what was actually
  // understood.
  auto read = [&] {
    for (Value& v : values) *v.field = ReadFloatWinValue(v.edit->text().toStdString());
    show();
  };
  // The unit is set before reading because show, called by read, formats by it. The typed numbers
  // are not converted: the same text is read the same way under either unit.
  QObject::connect(pixels, &QRadioButton::clicked, &d, [&] { s.floatWindowUnit = 0, read(); });
  QObject::connect(percent, &QRadioButton::clicked, &d, [&] { s.floatWindowUnit = 1, read(); });
  // Each colour row names the frame it colours.
  form->addRow(Fr("Extérieur :"), ColourChoice(&d, "Couleur", 3220, 3221, s.floatWindowOuterColor, nullptr));
  form->addRow(Fr("Milieu :"), ColourChoice(&d, "Couleur", 3222, 3223, s.floatWindowMiddleColor, nullptr));
  form->addRow(Fr("Intérieur :"), ColourChoice(&d, "Couleur", 3225, 3226, s.floatWindowInnerColor, nullptr));
  auto* rounded = new QCheckBox(Fr("Coins arrondis"), &d);
  rounded->setObjectName("3229");
  rounded->setChecked(s.floatWindowRounded == 1);
  form->addRow(rounded);
  form->addRow(OkCancel(&d));
  show();
  if (d.exec() != QDialog::Accepted) return 1;
  // The edit boxes have no change handler, so anything typed since the last unit click reaches the
  // style only here.
  read();
  s.floatWindowRounded = rounded->isChecked() ? 1 : 0;
  WriteSettingString("Flwin", FormatFloatWindowSetting(s));
  return 0;
}

int RunBorderDialog(QWidget* parent, BorderStyle& s, const FuzzyBorderStyle& fuzzy) {
  QDialog d(parent);
  d.setWindowTitle("Bordures");
  auto* form = new QFormLayout(&d);
  auto* show = new QCheckBox(Fr("Montrer les bordures"), &d);
  show->setObjectName("3228");
  show->setChecked(s.ShowBorder == 1);
  auto* rounded = new QCheckBox(Fr("Coins arrondis"), &d);
  rounded->setObjectName("3229");
  rounded->setChecked(s.BorderMiddleRoundCorners == 1);
  form->addRow(show);
  form->addRow(rounded);
  // Ties each spin box to its field. The fields are written only after OK, whereas the colour rows
  // below store into `s` at each choice.
  struct Edit { int id; const char* label; int* field; QSpinBox* spin; } edits[] = {
      {3219, "Extérieur (écran) :", &s.BorderOuterDisplay, nullptr},
      {3231, "Extérieur (impression/sauvegarde) :", &s.BorderOuterSave, nullptr},
      {3224, "Milieu (écran) :", &s.BorderMiddleDisplay, nullptr},
      {3233, "Milieu (impression/sauvegarde) :", &s.BorderMiddleSave, nullptr},
      {3227, "Intérieur (écran) :", &s.BorderInnerDisplay, nullptr},
      {3235, "Intérieur (impression/sauvegarde) :", &s.BorderInnerSave, nullptr},
      {3370, "Espacement G/D (Impression/Sauvegarde)", &s.BorderLRSpace, nullptr}};
  for (Edit& e : edits) {
    e.spin = MakeSpin(&d, e.id, kBorderWidthRange.min, kBorderWidthRange.max, *e.field);
    form->addRow(Fr(e.label), e.spin);
  }
  form->addRow(Fr("Extérieur :"), ColourChoice(&d, "Couleur", 3220, 3221, s.BorderOuterColor, nullptr));
  form->addRow(Fr("Milieu :"), ColourChoice(&d, "Couleur", 3222, 3223, s.BorderMiddleColor, nullptr));
  form->addRow(Fr("Intérieur :"), ColourChoice(&d, "Couleur", 3225, 3226, s.BorderInnerColor, nullptr));
  form->addRow(Fr("Espacement G/D :"), ColourChoice(&d, "Couleur", 3371, 3372, s.BorderLRSpaceColor, nullptr));
  form->addRow(OkCancel(&d));
  const int result = Finish(d);
  if (result == 0) {
    for (Edit& e : edits) *e.field = e.spin->value();
    s.ShowBorder = show->isChecked() ? 1 : 0;
    s.BorderMiddleRoundCorners = rounded->isChecked() ? 1 : 0;
    // This record also carries the fuzzy border, which is why that style is passed in although the
    // dialog does not edit it.
    WriteSettingString("border", FormatBorderSetting(s, fuzzy));
  }
  return result;
}

// The numbers and the switch reach `s` only on OK. TrimSizeOk comes before the write, so the
// record holds the sizes as they stand after that call.
int RunTrimSizeDialog(QWidget* parent, DecorationSettings& s) {
  QDialog d(parent);
  d.setWindowTitle(Fr("Recadrage personnalisé"));
  auto* form = new QFormLayout(&d);
  auto* w = MakeSpin(&d, 1011, 0, kMaxDibSide, s.trimWidth);
  auto* h = MakeSpin(&d, 1012, 0, kMaxDibSide, s.trimHeight);
  form->addRow(Fr("Largeur:"), w);
  form->addRow(Fr("pixels x Hauteur:"), h);
  auto* after = new QCheckBox(Fr("Après le recadrage libre, redimensionner à la taille ci-dessus"), &d);
  after->setObjectName("3091");
  after->setChecked(s.trimResizeAfterFreeCrop == 1);
  form->addRow(after);
  auto* size = new QLabel(QString("%1 x %2").arg(s.overlapWidth).arg(s.overlapHeight), &d);
  size->setObjectName("1273");
  form->addRow(Fr("Taille initiale de l'image :"), size);
  form->addRow(OkCancel(&d));
  const int result = Finish(d);
  if (result == 0) {
    s.trimResizeAfterFreeCrop = after->isChecked() ? 1 : 0;
    s.trimWidth = w->value(), s.trimHeight = h->value();
    TrimSizeOk(s.trimWidth, s.trimHeight);
    WriteSettingString("nTrimresd", FormatTrimSetting(s));
  }
  return result;
}

int RunFormatDialog(QWidget* parent, const PackedDib* previewLeft, const PackedDib* previewRight,
                    DecorationSettings& s, ProgressStop& progress) {
  QDialog d(parent);
  d.setWindowTitle("Formatage");
  auto* main = new QHBoxLayout(&d);
  auto* form = new QFormLayout;
  main->addLayout(form);
  QString label = QString::fromStdString(LoadResString(2424));
  // The string resource carries a printf pattern, which is replaced as plain text by the size of
  // the common area.
  label.replace("%d x %d", QString("%1 x %2").arg(s.overlapWidth).arg(s.overlapHeight));
  auto* size = new QLabel(label, &d);
  size->setObjectName("3470");
  form->addRow(size);
  // The sides are offered from 0, the box's corner and the shift either way.
  using D = DecorationSettings;
  // `side` marks widths and heights, whose spin boxes start at 0; corners and the shift may be
  // negative. The order of the entries matters, as the centring buttons address two of them by
  // index.
  struct Edit {
    int id;
    const char* label;
    int D::*field;
    bool side;
    int* value = nullptr;
    QSpinBox* spin = nullptr;
  } edits[] = {
      {3471, "Larg. :", &D::formatCanvasWidth, true},  {3472, "Haut. :", &D::formatCanvasHeight, true},
      {3473, "Gauche :", &D::formatBoxLeft, false},    {3475, "Haut :", &D::formatBoxTop, false},
      {3474, "Largeur :", &D::formatBoxWidth, true},   {3476, "Hauteur :", &D::formatBoxHeight, true},
      {3477, "Fenêtre flottante:", &D::formatWindowShift, false}};
  for (Edit& e : edits) {
    // The limits come from the same table that checks the stored record, so the dialog offers no
    // number that reading it back would alter.
    const StoredInt& rule = StoredRuleOf(kDecorationFields, e.field);
    e.value = &(s.*e.field);
    e.spin = MakeSpin(&d, e.id, e.side ? 0 : rule.low, rule.high, *e.value);
    form->addRow(Fr(e.label), e.spin);
  }
  form->addRow(ColourChoice(&d, "Sélect.", 1212, 1213, s.formatCanvasColor, nullptr));
  auto* centreH = new QPushButton(Fr("Centrage H."), &d);
  centreH->setObjectName("3479");
  auto* centreV = new QPushButton(Fr("Centrage V."), &d);
  centreV->setObjectName("3480");
  form->addRow(centreH, centreV);
  auto* addText = new QCheckBox(Fr("Lancer 'Ajouter texte...' après Formatage"), &d);
  addText->setObjectName("3478");
  addText->setChecked(s.formatAddText == 1);
  form->addRow(addText);
  auto* actual = new QCheckBox(Fr("Taille 100%"), &d);
  actual->setObjectName("3182");
  form->addRow(actual);
  auto* refresh = new QPushButton(Fr("Rafraîchir aperçu"), &d);
  refresh->setObjectName("1231");
  form->addRow(refresh);
  auto* message = new QLabel(&d);
  form->addRow(message);
  form->addRow(OkCancel(&d));
  auto* preview = new PreviewFrame(&d, 3213);
  preview->setMinimumSize(400, 300);
  main->addWidget(preview, 1);
  // The last built preview, null if it could not be made. Toggling the size, resizing the frame
  // and dragging only draw it again.
  DibPtr built;
  QPoint scroll;
  auto read = [&] {
    for (Edit& e : edits) *e.value = e.spin->value();
  };
  auto paint = [&] {
    if (!built) {
      preview->SetImage({});
      return;
    }
    const int w = GetDibWidth(built.get()), h = GetDibHeight(built.get());
    const QImage image = DibToBgrImage(built.get());
    if (actual->isChecked()) {
      // Held so that the view stays inside the picture: at a width of 1024 in a frame of 400 the
      // offset runs from 0 to 624. If the picture is narrower than the frame the upper limit is 0.
      scroll.setX(std::clamp(scroll.x(), 0, std::max(0, w - preview->width())));
      scroll.setY(std::clamp(scroll.y(), 0, std::max(0, h - preview->height())));
      preview->SetImage(image.copy(scroll.x(), scroll.y(), std::min(w, preview->width()),
                                   std::min(h, preview->height())));
      return;
    }
    // Fits by width first, then by height if that is too tall. For 1024 x 768 in a 400 x 200 frame
    // the width gives a height of 300, so the height is set to 200 and the width becomes 200 *
    // 1024 / 768 = 266.
    int fw = preview->width(), fh = int(int64_t(preview->width()) * h / w);
    if (fh > preview->height()) fh = preview->height(), fw = int(int64_t(preview->height()) * w / h);
    preview->SetImage(image, QRect(0, 0, fw, fh));
  };
  // The preview is built from `s`, not from the controls, so the spin boxes are read first. From
  // the first build on, `s` therefore holds the numbers on the screen.
  auto rebuild = [&] {
    read();
    built = BuildFormatPreview(previewLeft, previewRight, s, progress);
    message->setText(built ? QString() : Fr("Taille de boîte nulle : pas d'aperçu."));
    paint();
  };
  QObject::connect(refresh, &QPushButton::clicked, &d, rebuild);
  QObject::connect(centreH, &QPushButton::clicked, &d, [&] {
    // Reads the sizes typed so far, so that the centring does not use the ones from the last
    // refresh.
    read();
    // Index 2 is the left corner of the box in the list above, and index 3 in the next handler is
    // its top.
    edits[2].spin->setValue(CentredBoxCorner(s.formatCanvasWidth, s.formatBoxWidth));
    rebuild();
  });
  QObject::connect(centreV, &QPushButton::clicked, &d, [&] {
    read();
    edits[3].spin->setValue(CentredBoxCorner(s.formatCanvasHeight, s.formatBoxHeight));
    rebuild();
  });
  // Changing the scale needs only a new drawing, not a new build.
  QObject::connect(actual, &QCheckBox::toggled, &d, paint);
  preview->onResize = paint;
  preview->onDrag = [&](QPoint delta) {
    if (!actual->isChecked()) return;
    // The picture follows the mouse: dragging right by 30 moves the visible part 30 to the left.
    // Limits are not checked here, as paint holds the offset in range.
    scroll -= delta;
    paint();
  };
  // OK with an empty box would give no image: refused with a message.
  auto* box = d.findChild<QDialogButtonBox*>();
  // OkCancel had already joined OK to accept. Left in place, that connection would close the
  // dialog even when the check below refuses the sizes.
  QObject::disconnect(box, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::accepted, &d, [&] {
    // The sizes are tested in `s`, so what has just been typed must be copied there first, even if
    // no refresh was made.
    read();
    if (s.formatBoxWidth <= 0 || s.formatBoxHeight <= 0 || s.formatCanvasWidth <= 0 || s.formatCanvasHeight <= 0) {
      message->setText(Fr("La boîte et le canevas doivent avoir une taille non nulle."));
      return;
    }
    d.accept();
  });
  rebuild();
  const int result = Finish(d);
  if (result == 0) {
    read();
    s.formatAddText = addText->isChecked() ? 1 : 0;
    WriteSettingString("format", FormatFormatSetting(s));
  }
  return result;
}

int RunResizeDialog(QWidget* parent, DecorationSettings& s) {
  QDialog d(parent);
  d.setWindowTitle("Redimensionner");
  auto* form = new QFormLayout(&d);
  auto* x = MakeSpin(&d, 1274, 1, kMaxDibSide, s.resizeTargetWidth);
  auto* y = MakeSpin(&d, 1300, 1, kMaxDibSide, s.resizeTargetHeight);
  form->addRow("X:", x);
  form->addRow("Y:", y);
  auto* size = new QLabel(QString("%1 x %2").arg(s.overlapWidth).arg(s.overlapHeight), &d);
  size->setObjectName("1301");
  form->addRow(size);
  auto* resample = new QCheckBox(Fr("Re-échantillonner"), &d);
  resample->setObjectName("1303");
  resample->setChecked(s.resizeResample == 1);
  form->addRow(resample);
  auto* group = new QGroupBox(Fr("Rapport d'aspect largeur/hauteur"), &d);
  auto* gl = new QVBoxLayout(group);
  auto* buttons = new QButtonGroup(group);
  const char* labels[] = {"Ne pas le conserver", "Le conserver", "Le conserver avec bordures"};
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(Fr(labels[i]), group);
    r->setObjectName(QString::number(3240 + i));
    r->setChecked(s.resizeAspectMode == i);
    buttons->addButton(r, i);
    gl->addWidget(r);
  }
  form->addRow(group);
  form->addRow(OkCancel(&d));
  // Set while one handler changes the other spin box. Without it, setting the height would run the
  // height's handler, which would work out the width again and could change the number being typed
  // through rounding.
  bool updating = false;
  QObject::connect(x, &QSpinBox::valueChanged, &d, [&](int v) {
    // The two sides are coupled in AspectKeep only; in the other two modes each can be typed on
    // its own.
    if (updating || s.resizeAspectMode != AspectKeep) return;
    updating = true;
    y->setValue(ResizeCoupledHeight(v, s.overlapWidth, s.overlapHeight));
    updating = false;
  });
  QObject::connect(y, &QSpinBox::valueChanged, &d, [&](int v) {
    if (updating || s.resizeAspectMode != AspectKeep) return;
    updating = true;
    x->setValue(ResizeCoupledWidth(v, s.overlapWidth, s.overlapHeight));
    updating = false;
  });
  // The button ids are the ResizeAspectMode values. The mode is stored at once because the two
  // spin box handlers above read it from `s`.
  QObject::connect(buttons, &QButtonGroup::idClicked, &d, [&](int mode) {
    s.resizeAspectMode = mode;
    updating = true;
    // With resampling on and a common area 800 wide, a width of 1000 drops to 800. The guard is
    // up, so the height is not set from the width's handler but by the next line, and only when
    // the ratio is kept.
    if (resample->isChecked() && x->value() > s.overlapWidth) x->setValue(s.overlapWidth);
    if (mode == AspectKeep) y->setValue(ResizeCoupledHeight(x->value(), s.overlapWidth, s.overlapHeight));
    updating = false;
  });
  const int result = Finish(d);
  if (result == 0) {
    // These values go back to the caller only; unlike the other modal dialogs, this one writes
    // nothing to the settings store.
    s.resizeTargetWidth = x->value(), s.resizeTargetHeight = y->value();
    s.resizeResample = resample->isChecked() ? 1 : 0;
  }
  return result;
}

namespace {
int RunOneNumber(QWidget* parent, const char* title, int id, const char* label, const char* hint, int& value,
                 const StoredInt& rule) {
  QDialog d(parent);
  d.setWindowTitle(Fr(title));
  auto* form = new QFormLayout(&d);
  auto* edit = MakeSpin(&d, id, 0, 100000, value);
  form->addRow(Fr(label), edit);
  form->addRow(new QLabel(Fr(hint), &d));
  form->addRow(OkCancel(&d));
  const int result = Finish(d);
  if (result == 0) {
    // The box accepts up to 100000, so the number is held to the rule before it is stored: 100 for
    // the sharpening becomes 64. Stored as 100 it would be read back as 30, the value the rule
    // gives for numbers past its limit.
    value = std::clamp(edit->value(), rule.low, rule.high);
    WriteSettingInt(rule.key, value);
  }
  return result;
}
}  // namespace

int RunSharpenDialog(QWidget* parent, DecorationSettings& s) {
  return RunOneNumber(parent, "Netteté", 3072, "Netteté :", "0(Doux) -- 64(Dur)", s.nSharpen, kSharpenAmount);
}

int RunEdgeDetectDialog(QWidget* parent, DecorationSettings& s) {
  return RunOneNumber(parent, "Détection des bords", 3236, "Niveau du seuil :", "0 (Noir) - 255 (Blanc)", s.nEdgedtc,
                      kEdgeThreshold);
}

namespace {
// A scroll bar with its value label, held to 1..max.
QScrollBar* LabelledBar(QDialog* d, QFormLayout* form, const char* label, int barId, int labelId, int max, int& value,
                        std::function<void()> changed) {
  auto* row = new QWidget(d);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QScrollBar(Qt::Horizontal, row);
  bar->setObjectName(QString::number(barId));
  bar->setRange(1, max);
  bar->setPageStep(10);
  // Set before the signal is connected, so opening the dialog does not run `changed`. The bar
  // itself keeps to 1..max.
  bar->setValue(value);
  bar->setMinimumWidth(160);
  auto* text = new QLabel(QString::number(value), row);
  text->setObjectName(QString::number(labelId));
  l->addWidget(bar);
  l->addWidget(text);
  form->addRow(Fr(label), row);
  // `value` is written from later signals, long after this function has returned, so it must refer
  // to something that outlives the dialog. It is set before `changed` is called, which can then
  // read it.
  QObject::connect(bar, &QScrollBar::valueChanged, d, [&value, text, changed](int v) {
    value = v;
    text->setText(QString::number(v));
    if (changed) changed();
  });
  return bar;
}

// Uses close() so that dialogs with WA_DeleteOnClose are also destroyed.
QPushButton* CloseButton(QDialog* d) {
  auto* close = new QPushButton("Fermer", d);
  close->setObjectName("2");
  QObject::connect(close, &QPushButton::clicked, d, &QDialog::close);
  return close;
}

// Shows the mask of the shared clone brush, read afresh at each paint. It keeps no copy, so after
// RebuildCloneBrush a call to update() is enough.
class MaskView : public QWidget {
 public:
  explicit MaskView(QWidget* parent) : QWidget(parent) {
    setObjectName("1232");
    // Sized for the largest brush, so that the dialog's layout does not shift as the size bar
    // moves.
    setMinimumSize(kCloneBrushMaxSize, kCloneBrushMaxSize);
  }
  void paintEvent(QPaintEvent*) override {
    const PackedDib* mask = cloneBrush().cloneBrushMask.get();
    if (!mask) return;
    QPainter p(this);
    p.drawImage(QPoint(0, 0), PreviewImage(mask));
  }
};
}  // namespace

QDialog* CreateCloneBrushDialog(QWidget* parent, CloneBrushSettings& s, const int& zoomPercent,
                                std::function<void()> changed) {
  auto* d = new QDialog(parent);
  // The dialog frees itself on closing, so the caller must not delete it afterwards or go on using
  // the pointer.
  d->setAttribute(Qt::WA_DeleteOnClose);
  // The window's name routes its keys to the main window.
  d->setObjectName("CLONE");
  d->setWindowTitle(Fr("Paramètres de la brosse Clone"));
  auto* form = new QFormLayout(d);
  auto* mask = new MaskView(d);
  form->addRow(mask);
  // `s` and `zoomPercent` are held by reference: each rebuild uses the zoom of that moment, and
  // both must outlive the dialog. The mask is rebuilt before the view and the caller are told, so
  // both see the new one.
  auto rebuild = [&s, &zoomPercent, mask, changed] {
    RebuildCloneBrush(s.cloneBrushShape, s.cloneBrushSize, s.cloneBrushBorder, zoomPercent);
    mask->update();
    if (changed) changed();
  };
  auto* shape = new QComboBox(d);
  shape->setObjectName("3634");
  for (int id = 2400; id <= 2405; ++id) shape->addItem(QString::fromStdString(LoadResString(id)));
  // Six shapes, 0 to 5, match the string ids 2400 to 2405; a stored value outside them shows the
  // nearest end. This comes before the connection, so it triggers no rebuild.
  shape->setCurrentIndex(std::clamp(s.cloneBrushShape, 0, 5));
  form->addRow(Fr("Forme :"), shape);
  QObject::connect(shape, &QComboBox::currentIndexChanged, d, [&s, rebuild](int i) {
    s.cloneBrushShape = i;
    rebuild();
  });
  LabelledBar(d, form, "Taille :", 3402, 3412, kCloneBrushMaxSize, s.cloneBrushSize, rebuild);
  LabelledBar(d, form, "Bordure :", 3404, 3414, kCloneBrushMaxBorder, s.cloneBrushBorder, rebuild);
  form->addRow(CloseButton(d));
  // Makes the mask ready for the first paint. It is called directly instead of through `rebuild`,
  // because opening the dialog changes no setting that `changed` would have to report.
  RebuildCloneBrush(s.cloneBrushShape, s.cloneBrushSize, s.cloneBrushBorder, zoomPercent);
  return d;
}

// Works without OK or Cancel: each control writes into `s` and calls `changed` at once, so closing
// has nothing left to store. `s` must outlive the dialog, and `changed` may be empty.
QDialog* CreateGridDialog(QWidget* parent, GridSettings& s, std::function<void()> changed) {
  auto* d = new QDialog(parent);
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setObjectName("GLID");
  d->setWindowTitle(Fr("Paramètres de la grille"));
  auto* form = new QFormLayout(d);
  auto* shown = new QCheckBox(Fr("Montrer la grille"), d);
  shown->setObjectName("3238");
  shown->setChecked(s.gridVisible == 1);
  form->addRow(shown);
  QObject::connect(shown, &QCheckBox::toggled, d, [&s, changed](bool on) {
    s.gridVisible = on ? 1 : 0;
    if (changed) changed();
  });
  LabelledBar(d, form, "Lignes V.", 3402, 3412, kGridMaxLines, s.gridVerticalLines, changed);
  LabelledBar(d, form, "Lignes H.", 3404, 3414, kGridMaxLines, s.gridHorizontalLines, changed);
  form->addRow(CloseButton(d));
  return d;
}

}  // namespace lentiva
