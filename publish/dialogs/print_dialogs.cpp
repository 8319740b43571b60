// The print and stereo-card dialogs with their live preview and mouse placement,
// the page-size dialog and the print job with its abort dialog.
#include "publish/dialogs/print_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include <sys/resource.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>

#include "core/decimal_text.h"
#include "core/decoration_settings.h"
#include "core/dialogs/window_centring.h"
#include "core/out_of_memory.h"
#include "core/path_utils.h"
#include "core/save_failure.h"
#include "core/settings.h"
#include "core/text_band.h"
#include "formats/temp_files.h"
#include "platform/message_box.h"
#include "platform/gui/dialog_kit.h"
#include "platform/gui/qt_services.h"
#include "shell/base/frame_state.h"
#include "shell/base/frame_settings.h"
#include "shell/state/decoration_params.h"

namespace lentiva {
using namespace platform;

// One printer serves the setup dialog, the printer dialog and the jobs, so what is chosen in one
// holds for the next. It is made on first use and never deleted, so no destructor runs for it at
// program exit.
QPrinter& SharedPrinter() {
  static QPrinter* printer = [] {
    auto* p = new QPrinter(QPrinter::HighResolution);
    if (QPrinterInfo::availablePrinters().isEmpty()) {
      // No printer installed: print to a PDF file in the user's documents.
      p->setOutputFormat(QPrinter::PdfFormat);
      p->setResolution(600);
      const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
      p->setOutputFileName(folder + "/lentiva.pdf");
    }
    return p;
  }();
  return *printer;
}

namespace {

void SayPrintFileFailed(QWidget* owner, const platform::FileStatus& why) {
  platform::MessageBox(platform::ToWindowRef(owner), LoadResString(2517) + "\n" + why.Text(), LoadResString(2505),
                       MB_ICONWARNING);
}

// The print file is made in the program's private folder, or not at all.
void SayNoPrivateFolder(QWidget* owner) {
  platform::MessageBox(platform::ToWindowRef(owner),
                       LoadResString(2517) + "\nLe dossier temporaire privé du programme est introuvable.",
                       LoadResString(2505), MB_ICONWARNING);
}

// The rule a print file replaces what stands at its name under: a file this
// run wrote, or the very file the user agreed to replace when asked 2512
// (the path as caption). A file put at the name after the question stays.
platform::Existing PrintFileRule(QWidget* owner) {
  // The rule can outlive its owner: PrinterDialog stores one made with itself as owner, and the
  // job uses it after that dialog is gone. The QPointer then gives null instead of a dangling
  // pointer.
  QPointer<QWidget> asker(owner);
  return platform::Existing::Ask(
      [asker](const std::string& target) {
        return platform::MessageBox(platform::ToWindowRef(asker.data()), LoadResString(2512), target,
                                    MB_OKCANCEL | MB_ICONWARNING) == IDOK;
      },
      platform::Existing::IfWrittenHere);
}

// The question the printer dialog asked about its file, for the job that
// lands it: the job's landing replaces only the file asked about.
struct AskedPrintFile {
  // The name as typed; RunPrintJob compares it with the printer's output name before it relies on
  // the rule.
  std::string path;
  // Empty until a printer dialog has been accepted with a file name.
  std::optional<platform::Existing> rule;
};
AskedPrintFile& askedPrintFile() {
  static AskedPrintFile asked;
  return asked;
}

// Whether a print file may take `target`'s place under `rule` (which asks
// about a file there): -1 refused (said), 1 kept on Cancel, 0 it may.
int MayTakeThePlaceOf(QWidget* owner, const std::string& target, const platform::Existing& rule) {
  // The numbers are the same as RunPrintJob's results, which passes them on unchanged.
  const platform::FileStatus may = platform::MayReplace(target, rule);
  if (may) return 0;
  // Cancel in the question is the user's own answer, so no failure message follows it.
  if (may.refusal == platform::Refusal::Kept) return 1;
  SayPrintFileFailed(owner, may);
  return -1;
}

// A name in the program's private folder with the extension of `target`'s
// (the printer keeps its output format); "" when there is no private folder.
std::string PrivateNameLike(const std::string& target) {
  const std::string name = GetFileNamePart(target);
  // "/docs/card.pdf" has the name "card.pdf" with its dot at 4, so the private name is asked for
  // as "print.pdf". A leading dot is no extension: ".pdf" gives plain "print".
  const size_t dot = name.rfind('.');
  return UniqueTempFilePath("print" + (dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot)));
}

// Qt's print dialog, whose file name is checked by the door's rule before
// Qt's own checks. Those open the named file to try it (waiting for ever on
// a FIFO, making the file a dangling link leads to): they are made on a
// private file of the same kind instead, and the printer is then given the
// user's name.
class PrinterDialog : public QPrintDialog {
 public:
  PrinterDialog(QPrinter* printer, QWidget* owner) : QPrintDialog(printer, owner) {
    // Found by the object name Qt gives the field inside its own dialog; null where the dialog has
    // no such field, and then nothing is rewired.
    field_ = findChild<QLineEdit*>("filename");
    auto* buttons = findChild<QDialogButtonBox*>();
    // Qt's buttons lead to its checks; without them Qt's own way stays.
    if (!field_ || !buttons || metaObject()->indexOfMethod("_q_checkFields()") < 0) return;
    // Removes the dialog's own connections to the accepted signal. Otherwise Qt's checks would
    // still run on the user's name beside Check.
    disconnect(buttons, &QDialogButtonBox::accepted, this, nullptr);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Check(); });
  }

 private:
  // Puts the user's name to the rule first, then lets Qt's checks run with a private name in the
  // field, and only after their success gives the printer the real name. Each early return leaves
  // the dialog open with the field as typed.
  void Check() {
    // A disabled field means that no file is being printed to, so it counts as empty and Qt's
    // checks run alone.
    const QString chosen = field_->isEnabled() ? field_->text() : QString();
    if (chosen.isEmpty()) {
      QMetaObject::invokeMethod(this, "_q_checkFields");
      return;
    }
    const std::string path = chosen.toStdString();
    const platform::Existing rule = PrintFileRule(this);
    if (MayTakeThePlaceOf(this, path, rule) != 0) return;  // said, or kept: the dialog stays
    const std::string trial = PrivateNameLike(path);
    if (trial.empty()) {
      SayNoPrivateFolder(this);
      return;
    }
    // Qt's checks read the name from the field, so the trial name has to stand there during the
    // call. The user's text goes back at once, to be seen again if Qt refuses something else.
    field_->setText(QString::fromStdString(trial));
    QMetaObject::invokeMethod(this, "_q_checkFields");
    field_->setText(chosen);
    // The checks may have created the trial file when they tried to open it.
    RemoveTempFile(trial);
    // Qt's slot returns nothing, so the dialog's result tells whether it accepted. The output name
    // is set after that, replacing the trial name the printer took from the field.
    if (result() == QDialog::Accepted) {
      printer()->setOutputFileName(chosen);
      askedPrintFile() = {path, rule};
    }
  }

  // Owned by Qt's dialog. Check is connected only when it was found, so it needs no null test
  // there.
  QLineEdit* field_ = nullptr;
};

}  // namespace

// The dialog works on the printer itself, so callers read MetricsOfPrinter again after true.
bool RunPrinterDialog(QPrinter& printer, QWidget* owner) {
  PrinterDialog dialog(&printer, owner);
  return dialog.exec() == QDialog::Accepted;
}

// The width and height calls describe the printable area, the paper rectangle the whole sheet. The
// offsets are thus the left and top margins in dots: 5 mm at 600 dpi is 5 / 25.4 * 600 = 118 after
// rounding.
PrinterPageMetrics MetricsOfPrinter(QPrinter& printer) {
  PrinterPageMetrics m;
  const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  const QRectF page = printer.pageRect(QPrinter::DevicePixel);
  m.horzSize = printer.widthMM();
  m.vertSize = printer.heightMM();
  m.horzRes = printer.width();
  m.vertRes = printer.height();
  m.dotsPerInch = printer.resolution();
  m.physicalWidth = qRound(paper.width());
  m.physicalHeight = qRound(paper.height());
  m.physicalOffsetX = qRound(page.left() - paper.left());
  m.physicalOffsetY = qRound(page.top() - paper.top());
  return m;
}

// The paper with the page's images; the mouse moves and sizes them.
class PrintPreviewArea : public QWidget {
 public:
  explicit PrintPreviewArea(PrintSetupDialog& dialog) : QWidget(&dialog), dialog_(dialog) {
    setObjectName("1315");
    setMinimumSize(360, 360);
    // Moves must arrive with no button down too: they set the target under the pointer, which a
    // later press relies on.
    setMouseTracking(true);
  }

 protected:
  // Lays the paper out for the current widget size, then draws the paper, the images already
  // added, the current image and the paper's outline, in that order, so the current image lies on
  // top of the added ones.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    PrintLayoutModel& m = dialog_.model_;
    PrintState& s = dialog_.state_;
    if (dialog_.preview_.isNull()) return;
    // Done at each paint, so the paper follows a resized dialog and hit tests work with the
    // geometry last drawn.
    m.LayOutPaper({0, 0, width(), height()});
    const PixelRect paper = m.PaperRect();
    const QRect paperRect(paper.left, paper.top, paper.right - paper.left, paper.bottom - paper.top);
    const bool cardMode = m.CardMode();
    // The full-page background belongs to card printing only; a plain print shows white paper
    // whatever the option says.
    const QColor fill = cardMode && s.cardDrawOptions.fullPageBackground == 1
                            ? QColor(dialog_.look_.backgroundColor & 0xFF, (dialog_.look_.backgroundColor >> 8) & 0xFF,
                                     (dialog_.look_.backgroundColor >> 16) & 0xFF)
                            : QColor(Qt::white);
    p.fillRect(paperRect, fill);
    p.setPen(Qt::black);
    // A one-pixel pen draws the right and bottom lines one pixel past the rectangle. For paper
    // covering 10 to 109 the shifted rectangle puts the lines at 9 and 110, just outside the
    // paper.
    p.drawRect(paperRect.adjusted(-1, -1, 0, 0));
    for (int i = 0; i < s.printPageItemCount; ++i) {
      // An added image keeps its own texts, style and card flag but is drawn with the current
      // options and look, so a new colour or font shows on the earlier images as well.
      const PrintPageItem& item = s.printPageItems[i];
      if (!item.previewDib) continue;
      const PixelRect r = m.ItemRect(i);
      DrawStereoCard(p, DibToRgb32(item.previewDib.get()), r.left, r.top, r.right - r.left, r.bottom - r.top,
                     {item.title, item.description, item.author}, item.style, item.isCard, 0, s.cardDrawOptions,
                     dialog_.look_);
    }
    const PixelRect r = m.ImageRect();
    // Stays empty for a plain print unless its texts are allowed; a card always gets them.
    CardTexts texts;
    if (cardMode || s.cardDrawOptions.textsAllowed == 1)
      texts = {dialog_.look_.title, dialog_.look_.description, dialog_.look_.author};
    DrawStereoCard(p, dialog_.preview_, r.left, r.top, r.right - r.left, r.bottom - r.top, texts,
                   s.cardDrawOptions.style, s.printCardMode, 0, s.cardDrawOptions, dialog_.look_);
    // The images may have covered the outline and left another pen or brush in the painter, so
    // both are set again before it is redrawn.
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    p.drawRect(paperRect.adjusted(-1, -1, 0, 0));
    // Set only here, so with a null preview the mouse never finds anything to move.
    laidOut_ = true;
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    PrintLayoutModel& m = dialog_.model_;
    if (dragging_) {
      // The button went up where this window did not see it (the pointer
      // taken by another window): the drag ends where it got to.
      if (!(event->buttons() & Qt::LeftButton)) return EndDrag();
      // Each step is the distance from the previous event, so last_ must move on with every call;
      // otherwise the same distance would be added again.
      m.Drag(target_, at.x() - last_.x(), at.y() - last_.y());
      last_ = at;
      ShowDragTitle();
      // A negative item stands for the current image, whose values are in the edits. An added
      // image has no edits and shows its values in the window title instead.
      if (target_.item < 0) dialog_.RefreshTexts();
      repaint();
      return;
    }
    // Nothing is placed before the paper has been drawn once.
    target_ = laidOut_ ? m.HitTest(at.x(), at.y()) : HoverTarget{};
    setCursor(target_.kind == HoverKind::Move     ? Qt::SizeAllCursor
              : target_.kind == HoverKind::Resize ? Qt::SizeFDiagCursor
                                                  : Qt::ArrowCursor);
  }

  void mousePressEvent(QMouseEvent* event) override {
    // Starts from the target found by the last move, without a hit test of its own. That target
    // then stays fixed, as moves during a drag return before the next test.
    if (event->button() != Qt::LeftButton || target_.kind == HoverKind::None) return;
    dragging_ = true;
    last_ = event->position().toPoint();
    savedTitle_ = dialog_.windowTitle();
  }

  void mouseReleaseEvent(QMouseEvent*) override { EndDrag(); }

  // Losing the mouse (another window comes up, the dialog is left) ends a
  // drag as the button's release does; the image keeps the place reached.
  bool event(QEvent* event) override {
    const QEvent::Type type = event->type();
    if (dragging_ && (type == QEvent::UngrabMouse || type == QEvent::Hide || type == QEvent::WindowDeactivate))
      EndDrag();
    // The base class still gets the event, so ending a drag does not swallow a hide or a
    // deactivation.
    return QWidget::event(event);
  }

 private:
  // Several events can report the end of one drag, such as the release and the loss of the mouse.
  // The flag lets only the first restore the title; without a drag savedTitle_ may be empty or
  // old.
  void EndDrag() {
    if (!dragging_) return;
    dragging_ = false;
    dialog_.RefreshTexts();
    dialog_.setWindowTitle(savedTitle_);
    update();
  }

  void ShowDragTitle() {
    // Only added images are named in the title, counted from 1: item 0 reads "No1".
    if (target_.item < 0) return;
    const PrintPageItem& item = dialog_.state_.printPageItems[target_.item];
    auto mm = [](int32_t v) { return QString::fromStdString(FormatHundredths(v)); };
    if (target_.kind == HoverKind::Move)
      dialog_.setWindowTitle(QString("Image No%1  Left=%2mm  Top=%3mm").arg(target_.item + 1).arg(mm(item.left), mm(item.top)));
    else
      dialog_.setWindowTitle(
          QString("Image No%1  Width=%2mm  Height=%3mm").arg(target_.item + 1).arg(mm(item.width), mm(item.height)));
  }

  PrintSetupDialog& dialog_;
  // What a press would take hold of; during a drag, what is being moved or sized.
  HoverTarget target_;
  bool dragging_ = false;
  bool laidOut_ = false;
  // The pointer's place at the last step, in this widget's coordinates.
  QPoint last_;
  QString savedTitle_;
};

namespace {

QString Text(int id) { return QString::fromStdString(LoadResString(id)); }

QCheckBox* Check(QWidget* parent, const char* id, const QString& text, int on) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(id);
  // The options are integers and only 1 counts as set, as in UpdateEnabled.
  box->setChecked(on == 1);
  return box;
}

QLineEdit* Edit(QWidget* parent, const char* id, bool readOnly = false) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(id);
  edit->setReadOnly(readOnly);
  edit->setMaximumWidth(110);
  return edit;
}

QSpinBox* Spin(QWidget* parent, const char* id, int low, int high, int value) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(id);
  // The range comes before the value, since a new QSpinBox holds 0 to 99 and would cut a larger
  // value. The clamp brings a stored setting outside the limits back to the nearest one.
  spin->setRange(low, high);
  spin->setValue(std::clamp(value, low, high));
  return spin;
}

QPushButton* Button(QWidget* parent, const char* id, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(id);
  // Otherwise Enter in an edit could press a button of the dialog, when it should only finish the
  // entry.
  button->setAutoDefault(false);
  return button;
}

// The card mode and image size must already be in the print state: RunPrintSetup stores them
// before it opens the dialog.
PrintLayoutModel::Inputs InputsNow() {
  const PrintState& s = printState();
  return {s.printCardMode, s.printImageWidth, s.printImageHeight, frame().nMulprmgn};
}

// The edit's text in at most `limit` bytes, never cut inside a character.
std::string Latin(const QLineEdit* edit, size_t limit) { return ClipUtf8(edit->text().toStdString(), limit); }

// A COLORREF has red in the low byte: 0xFFFF80 gives red 0x80, green 0xFF and blue 0xFF, a light
// cyan.
QColor ColourOf(uint32_t colorref) { return QColor(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF); }

// A colour chosen in the dialog, shown beside its "Choix" button.
class ColourSwatch : public QWidget {
 public:
  ColourSwatch(QWidget* parent, const char* id, const uint32_t& colour) : QWidget(parent), colour_(colour) {
    setObjectName(id);
    setFixedSize(24, 16);
  }
  QColor colour() const { return ColourOf(colour_); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), colour());
    p.setPen(Qt::black);
    // One pixel less each way, or the right and bottom lines would fall outside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }

 private:
  // A reference and not a copy, so a repaint shows the colour just chosen. It must refer to
  // something that lives as long as the swatch is painted, here a member of the dialog's look.
  const uint32_t& colour_;
};

}  // namespace

PrintSetupDialog::PrintSetupDialog(QWidget* owner, const PackedDib* preview)
    : QDialog(owner), state_(printState()), model_(state_, InputsNow()), preview_(DibToRgb32(preview)),
      look_(CurrentCardLook()) {
  // The options come from the packed settings before Build, which takes its first check marks,
  // style and radius from them.
  CardDrawOptions& o = state_.cardDrawOptions;
  DecodeFrameStyle(frame().nFrmStyle, o);
  DecodeCardStyle(frame().nCrdStyle, o);
  setObjectName(state_.printCardMode ? "PRINTCARD" : "PRINTSET");
  setWindowTitle(state_.printCardMode ? "Configuration de l'impression des Cartes Stéréo"
                                      : "Configuration de l'impression");
  model_.Open();
  Build();
  // Both need the widgets that Build has made, and the texts show the layout after Open.
  RefreshTexts();
  UpdateEnabled();
}

PrintSetupDialog::~PrintSetupDialog() = default;

// Makes the controls for the current mode and wires them to the model, the options and the frame's
// settings. Controls of the other mode are not made; their pointers are tested for null wherever
// both modes share code.
void PrintSetupDialog::Build() {
  const bool card = state_.printCardMode == 1;
  CardDrawOptions& o = state_.cardDrawOptions;
  FrameState& f = frame();
  auto* main = new QHBoxLayout(this);
  area_ = new PrintPreviewArea(*this);
  main->addWidget(area_, 1);
  auto* side = new QVBoxLayout;
  main->addLayout(side);

  auto* place = new QGroupBox(this);
  auto* grid = new QGridLayout(place);
  left_ = Edit(place, "1319");
  top_ = Edit(place, "1320");
  // Right and bottom are results of the layout, shown but not typed, which is why they get no
  // OnEdit connection below.
  right_ = Edit(place, "1336", true);
  bottom_ = Edit(place, "1337", true);
  width_ = Edit(place, "1344");
  height_ = Edit(place, "1345");
  widthDots_ = new QLabel(place);
  widthDots_->setObjectName("1392");
  heightDots_ = new QLabel(place);
  heightDots_->setObjectName("1393");
  grid->addWidget(new QLabel("Gauche", place), 0, 0);
  grid->addWidget(left_, 0, 1);
  grid->addWidget(new QLabel("Haut", place), 0, 2);
  grid->addWidget(top_, 0, 3);
  grid->addWidget(new QLabel("Droite", place), 1, 0);
  grid->addWidget(right_, 1, 1);
  grid->addWidget(new QLabel("Bas", place), 1, 2);
  grid->addWidget(bottom_, 1, 3);
  grid->addWidget(new QLabel("Largeur", place), 2, 0);
  grid->addWidget(width_, 2, 1);
  grid->addWidget(widthDots_, 2, 2, 1, 2);
  grid->addWidget(new QLabel("Hauteur", place), 3, 0);
  grid->addWidget(height_, 3, 1);
  grid->addWidget(heightDots_, 3, 2, 1, 2);
  centred_ = Check(place, "1324", "Centrer", state_.printLayout.centred);
  fullSize_ = Check(place, "1328", "Pleine taille", state_.printLayout.fullSize);
  grid->addWidget(centred_, 4, 0, 1, 2);
  grid->addWidget(fullSize_, 4, 2, 1, 2);
  if (!card) {
    dotForDot_ = Check(place, "1335", "Imprimer point pour point", o.dotForDot);
    textsAllowed_ = Check(place, "3443", "Autoriser l'impression des textes", o.textsAllowed);
    grid->addWidget(dotForDot_, 5, 0, 1, 4);
    grid->addWidget(textsAllowed_, 6, 0, 1, 4);
  }
  paper_ = new QLabel(place);
  paper_->setObjectName("1342");
  dpi_ = new QLabel(place);
  dpi_->setObjectName("1348");
  grid->addWidget(paper_, 7, 0, 1, 3);
  grid->addWidget(dpi_, 7, 3);
  side->addWidget(place);

  auto* texts = new QGroupBox(this);
  auto* form = new QFormLayout(texts);
  title_ = new QLineEdit(QString::fromStdString(f.CardTitle), texts);
  title_->setObjectName("3290");
  title_->setMaxLength(199);
  description_ = new QLineEdit(QString::fromStdString(f.CardDescription), texts);
  description_->setObjectName("3291");
  description_->setMaxLength(399);
  form->addRow("Titre", title_);
  form->addRow("Description", description_);
  if (card) {
    author_ = new QLineEdit(QString::fromStdString(f.CardAuthor), texts);
    author_->setObjectName("3293");
    author_->setMaxLength(199);
    form->addRow("Auteur", author_);
  }
  textSize_ = Spin(texts, "3292", kPrintTextSize.low, kPrintTextSize.high, f.nFsize);
  auto* textRow = new QHBoxLayout;
  textRow->addWidget(textSize_);
  auto* textColour = Button(texts, "1210", "Choix");
  auto* font = Button(texts, "3192", "Police...");
  textSwatch_ = new ColourSwatch(texts, "1211", look_.textColor);
  textRow->addWidget(textSwatch_);
  textRow->addWidget(textColour);
  textRow->addWidget(font);
  form->addRow("Taille / couleur du texte", textRow);
  side->addWidget(texts);

  if (card) {
    auto* cards = new QGroupBox(this);
    auto* cardForm = new QGridLayout(cards);
    style_ = new QComboBox(cards);
    style_->setObjectName("3295");
    // The entries stand in style order, so the list index is the style: 2893 is style 0, the
    // custom card, and 2897 is style 4.
    for (int id = 2893; id <= 2897; ++id) style_->addItem(Text(id));
    style_->setCurrentIndex(o.style);
    cardForm->addWidget(style_, 0, 0, 1, 3);
    sepia_ = Check(cards, "3265", "Couleur Sépia", o.sepia);
    fullPage_ = Check(cards, "1442", "Pleine-page (couleur fond)", o.fullPageBackground);
    rectangle_ = Check(cards, "1437", "Montrer Rectangle", o.showRectangle);
    textOnTop_ = Check(cards, "3296", "Texte en haut", o.textOnTop);
    arch_ = Check(cards, "1434", "Arche", o.arch);
    rounded_ = Check(cards, "1435", "Rect. arrondi :", o.rounded);
    radius_ = Spin(cards, "1438", kMinCardCornerRadius, kMaxCardCornerRadius, o.cornerRadius);
    // One spin box serves two card kinds, each with its own setting: up to 80 for the cabinet card
    // and up to 40 for the classic one.
    position_ = Spin(cards, "1441", 1, o.style == kCabinetCard ? 80 : 40,
                     o.style == kCabinetCard ? f.nCabinet_card_position : f.nClassic_card_position);
    auto* background = Button(cards, "1439", "Choix");
    cardForm->addWidget(sepia_, 1, 0);
    cardForm->addWidget(fullPage_, 1, 1);
    cardForm->addWidget(rectangle_, 2, 0);
    cardForm->addWidget(textOnTop_, 2, 1);
    cardForm->addWidget(arch_, 3, 0);
    cardForm->addWidget(rounded_, 3, 1);
    cardForm->addWidget(radius_, 3, 2);
    positionLabel_ = new QLabel("Position", cards);
    cardForm->addWidget(positionLabel_, 4, 0);
    cardForm->addWidget(position_, 4, 1);
    cardForm->addWidget(new QLabel("Couleur fond", cards), 5, 0);
    cardForm->addWidget(background, 5, 1);
    backgroundSwatch_ = new ColourSwatch(cards, "1440", look_.backgroundColor);
    cardForm->addWidget(backgroundSwatch_, 5, 2);
    side->addWidget(cards);
    // Keeps the packed setting in step with the options at each change. It reaches the stored
    // settings only through SaveCardSettings.
    auto repack = [this] {
      frame().nCrdStyle = PackCardStyle(state_.cardDrawOptions);
      Repaint();
    };
    connect(sepia_, &QCheckBox::toggled, this, [this, repack](bool on) { state_.cardDrawOptions.sepia = on; repack(); });
    connect(fullPage_, &QCheckBox::toggled, this,
            [this, repack](bool on) { state_.cardDrawOptions.fullPageBackground = on; repack(); });
    connect(rectangle_, &QCheckBox::toggled, this,
            [this, repack](bool on) { state_.cardDrawOptions.showRectangle = on; repack(); });
    connect(textOnTop_, &QCheckBox::toggled, this, [this](bool on) { state_.cardDrawOptions.textOnTop = on; Repaint(); });
    auto corners = [this] {
      CardDrawOptions& c = state_.cardDrawOptions;
      c.arch = arch_->isChecked();
      c.rounded = rounded_->isChecked();
      c.cornerRadius = radius_->value();
      // Packed and decoded again at once, so the options in use are just what the stored value
      // will give back when the dialog next opens.
      frame().nFrmStyle = PackFrameStyle(c);
      DecodeFrameStyle(frame().nFrmStyle, c);
      radius_->setVisible(c.rounded == 1);
      Repaint();
    };
    connect(arch_, &QCheckBox::toggled, this, corners);
    connect(rounded_, &QCheckBox::toggled, this, corners);
    connect(radius_, qOverload<int>(&QSpinBox::valueChanged), this, corners);
    connect(position_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
      if (state_.cardDrawOptions.style == kCabinetCard)
        look_.cabinetPosition = frame().nCabinet_card_position = std::clamp(v, 1, 80);
      else
        look_.classicPosition = frame().nClassic_card_position = std::clamp(v, 1, 40);
      Repaint();
    });
    connect(style_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
      model_.SetStyle(index);
      const int style = state_.cardDrawOptions.style;
      frame().nCrdStyle = PackCardStyle(state_.cardDrawOptions);
      writing_ = true;
      position_->setRange(1, style == kCabinetCard ? 80 : 40);
      position_->setValue(style == kCabinetCard ? frame().nCabinet_card_position : frame().nClassic_card_position);
      // writing_ is set here, so the box's own handler returns early and does not call
      // SetFullSize.
      if (style > 0) fullSize_->setChecked(false);
      writing_ = false;
      UpdateEnabled();
      RefreshTexts();
      Repaint();
    });
    connect(background, &QPushButton::clicked, this, [this] {
      // The chooser works on a copy, so leaving it without a choice keeps the old colour.
      uint32_t c = look_.backgroundColor;
      if (!platform::ChooseColour(this, c, customColors())) return;
      look_.backgroundColor = frame().dwBGcol = c;
      Repaint();
    });
  }

  auto* gapRow = new QHBoxLayout;
  gapRow->addWidget(new QLabel("Marge entre images (mm)", this));
  writing_ = true;
  gap_ = Spin(this, "3444", kPrintGap.low, kPrintGap.high, f.nMulprmgn);
  writing_ = false;
  gapRow->addWidget(gap_);
  auto* remove = Button(this, "1361", "Enlever Image");
  gapRow->addWidget(remove);
  side->addLayout(gapRow);

  auto* buttons = new QGridLayout;
  auto* printer = Button(this, "3", "Imprimante...");
  auto* pageSize = Button(this, "1453", "Taille page...");
  auto* print = Button(this, "1346", "Imprimer...");
  auto* add = Button(this, "1360", "Ajouter Image");
  buttons->addWidget(printer, 0, 0);
  buttons->addWidget(pageSize, 0, 1);
  buttons->addWidget(print, 1, 0);
  buttons->addWidget(add, 1, 1);
  int row = 2;
  if (card) {
    auto* save = Button(this, "1436", "Enregistrer sous...");
    auto* show = Button(this, "1454", "Afficher la carte");
    buttons->addWidget(save, row, 0);
    buttons->addWidget(show, row, 1);
    ++row;
    // The number passed to Finish is the answer RunPrintSetup acts on: 0 keep the settings, 1
    // print, 2 save the card, 3 show it, 4 add the image to the page.
    connect(save, &QPushButton::clicked, this, [this] { Finish(2); });
    connect(show, &QPushButton::clicked, this, [this] { Finish(3); });
  } else {
    auto* ok = Button(this, "1347", "OK");
    buttons->addWidget(ok, row++, 0);
    connect(ok, &QPushButton::clicked, this, [this] { Finish(0); });
  }
  cancel_ = Button(this, "2", "Annuler");
  buttons->addWidget(cancel_, row, 1);
  side->addLayout(buttons);
  side->addStretch(1);

  // The object name doubles as the number OnEdit switches on. The signal comes on Enter and on
  // leaving the field, so a half-typed number does not move the image.
  for (QLineEdit* edit : {left_, top_, width_, height_}) {
    const int id = edit->objectName().toInt();
    connect(edit, &QLineEdit::editingFinished, this, [this, id] { OnEdit(id); });
  }
  connect(centred_, &QCheckBox::toggled, this, [this](bool on) {
    // RefreshTexts and the style handler set writing_ while they change controls; only the user's
    // own click goes to the model.
    if (writing_) return;
    model_.SetCentred(on);
    UpdateEnabled();
    RefreshTexts();
    Repaint();
  });
  connect(fullSize_, &QCheckBox::toggled, this, [this](bool on) {
    if (writing_) return;
    model_.SetFullSize(on);
    UpdateEnabled();
    RefreshTexts();
    Repaint();
  });
  // Null in card mode, where neither of these two boxes exists.
  if (dotForDot_) {
    connect(dotForDot_, &QCheckBox::toggled, this, [this](bool on) {
      model_.SetDotForDot(on);
      UpdateEnabled();
      RefreshTexts();
      Repaint();
    });
    connect(textsAllowed_, &QCheckBox::toggled, this,
            [this](bool on) { state_.cardDrawOptions.textsAllowed = on; Repaint(); });
  }
  // Typing changes only the look used for drawing; the frame's texts are replaced in SaveTexts, so
  // Annuler keeps the old ones. The limit counts bytes while the field counts characters: 150
  // letters of two bytes make 300 and are cut to the first 100.
  auto readTexts = [this] {
    look_.title = Latin(title_, 200);
    look_.description = Latin(description_, 400);
    if (author_) look_.author = Latin(author_, 200);
    Repaint();
  };
  connect(title_, &QLineEdit::textChanged, this, readTexts);
  connect(description_, &QLineEdit::textChanged, this, readTexts);
  if (author_) connect(author_, &QLineEdit::textChanged, this, readTexts);
  // Unlike the texts, the size goes to the settings at once, so Annuler does not take it back.
  connect(textSize_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
    look_.textSize = frame().nFsize = std::clamp(v, kPrintTextSize.low, kPrintTextSize.high);
    WriteSettingInt(kPrintTextSize.key, frame().nFsize);
    Repaint();
  });
  connect(textColour, &QPushButton::clicked, this, [this] {
    uint32_t c = look_.textColor;
    if (!platform::ChooseColour(this, c, customColors())) return;
    look_.textColor = frame().dwTxtcol2 = c;
    Repaint();
  });
  connect(font, &QPushButton::clicked, this, [this] {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, FontFromLogFont(logFontSetting()), this);
    if (!ok) return;
    // The font is shared with the frame's settings; the present one is passed along as the base
    // for the conversion. The look holds its own copy, which must be renewed for the preview to
    // change.
    logFontSetting() = LogFontFromFont(chosen, logFontSetting());
    WriteSettingFont("LOGFONT", logFontSetting());
    look_.font = logFontSetting();
    Repaint();
  });
  connect(gap_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
    if (writing_) return;
    frame().nMulprmgn = v;
    model_.SetGap(v);
    Repaint();
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    if (model_.RemoveLastItem()) Repaint();
  });
  connect(pageSize, &QPushButton::clicked, this, [this] {
    // The page's metrics change only when the size is accepted, and only then is the layout worked
    // out again.
    if (RunCardPaperSizeDialog(this, state_.printerPage)) PrinterChanged();
  });
  connect(printer, &QPushButton::clicked, this, [this] {
    if (!RunPrinterDialog(SharedPrinter(), this)) return;
    state_.printerPage = MetricsOfPrinter(SharedPrinter());
    // Read by RunPrintSetupDialog: a dialog left without accepting still stores the layout once
    // the printer has changed, because the old one was made for another page.
    printerChanged_ = true;
    if (state_.printCardMode == 0) cancel_->setEnabled(false);
    PrinterChanged();
  });
  connect(print, &QPushButton::clicked, this, [this] { Finish(1); });
  connect(add, &QPushButton::clicked, this, [this] { Finish(4); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// The model goes first, since both the texts and the preview read their values from it.
void PrintSetupDialog::PrinterChanged() {
  model_.Recompute(false);
  RefreshTexts();
  Repaint();
}

void PrintSetupDialog::Repaint() {
  // Only schedules a paint, so several changes in one handler cost one drawing. The background
  // swatch is null in the plain dialog.
  if (area_) area_->update();
  for (QWidget* swatch : {textSwatch_, backgroundSwatch_})
    if (swatch) swatch->update();
}

// Full size locks place and size, centring only the place. A fixed card and dot-for-dot printing
// set the size themselves, so they lock width, height and the full-size box but leave the place
// free.
void PrintSetupDialog::UpdateEnabled() {
  const bool card = state_.printCardMode == 1;
  const CardDrawOptions& o = state_.cardDrawOptions;
  const bool full = state_.printLayout.fullSize == 1, centred = state_.printLayout.centred == 1;
  const bool fixedCard = card && o.style > 0;
  const bool dotForDot = !card && o.dotForDot == 1;
  left_->setEnabled(!full && !centred);
  top_->setEnabled(!full && !centred);
  width_->setEnabled(!full && !fixedCard && !dotForDot);
  height_->setEnabled(!full && !fixedCard && !dotForDot);
  fullSize_->setEnabled(!fixedCard && !dotForDot);
  if (textOnTop_) textOnTop_->setEnabled(!fixedCard);
  // The card position and its label only for the cards that have one.
  if (position_) position_->setVisible(o.style == kClassicCard || o.style == kCabinetCard);
  if (positionLabel_) positionLabel_->setVisible(o.style == kClassicCard || o.style == kCabinetCard);
  if (radius_) radius_->setVisible(o.rounded == 1);
}

// Writes the model's values back into the controls, with writing_ set so that no handler takes
// them for the user's input. Called after every change to the layout.
void PrintSetupDialog::RefreshTexts() {
  writing_ = true;
  auto mm = [](int32_t v) { return QString::fromStdString(FormatMm100(v)); };
  // setText also clears the edit's modified mark, by which OnEdit tells a typed value from one
  // shown here.
  left_->setText(mm(model_.left));
  top_->setText(mm(model_.top));
  right_->setText(mm(model_.right));
  bottom_->setText(mm(model_.bottom));
  width_->setText(mm(model_.width));
  height_->setText(mm(model_.height));
  widthDots_->setText(QString("( %1dot )").arg(model_.WidthDots()));
  heightDots_->setText(QString("( %1dot )").arg(model_.HeightDots()));
  char paper[128];
  // The resource text serves as the format and must take four integers in this order: whole
  // millimetres and hundredths of the width, then of the height. A width of 21590 is passed as 215
  // and 90.
  std::snprintf(paper, sizeof paper, LoadResString(2591).c_str(), model_.paperWidth / 100, model_.paperWidth % 100,
                model_.paperHeight / 100, model_.paperHeight % 100);
  paper_->setText(QString::fromUtf8(paper));
  dpi_->setText(QString("%1dpi").arg(state_.printerPage.dotsPerInch));
  writing_ = false;
}

void PrintSetupDialog::OnEdit(int id) {
  if (writing_) return;
  QLineEdit* edit = findChild<QLineEdit*>(QString::number(id));
  // Leaving an edit the user did not change changes nothing (the shown value
  // is rounded; reading it back would move the image).
  if (!edit || !edit->isModified()) return;
  // Cleared first, because Enter followed by leaving the field signals the same entry twice.
  edit->setModified(false);
  const int32_t value = ParseDecimalHundredths(edit->text().toStdString());
  switch (id) {
    case 1319: model_.EditLeft(value); break;
    case 1320: model_.EditTop(value); break;
    case 1344: model_.EditWidth(value); break;
    case 1345: model_.EditHeight(value); break;
  }
  previousEdit_ = id;
  // One entry can change the other values, so all the edits are written again, the typed one
  // included.
  RefreshTexts();
  Repaint();
}

void PrintSetupDialog::SaveTexts() {
  FrameState& f = frame();
  f.CardTitle = Latin(title_, 200);
  f.CardDescription = Latin(description_, 400);
  // The plain dialog has no author field, so the author set for cards is kept and stored again as
  // it was.
  if (author_) f.CardAuthor = Latin(author_, 200);
  WriteSettingString("CardTitle", f.CardTitle);
  WriteSettingString("CardDescription", f.CardDescription);
  WriteSettingString("CardAuthor", f.CardAuthor);
  WriteSettingInt("dwTxtcol2", f.dwTxtcol2);
}

void PrintSetupDialog::SaveCardSettings() {
  FrameState& f = frame();
  WriteSettingInt("nClassic_card_position", f.nClassic_card_position);
  WriteSettingInt("nCabinet_card_position", f.nCabinet_card_position);
  // Packed afresh from the options and assigned within the call, so the frame and the stored
  // setting get the same value.
  WriteSettingInt("nCrdStyle", f.nCrdStyle = PackCardStyle(state_.cardDrawOptions));
  WriteSettingInt("nFrmStyle", f.nFrmStyle = PackFrameStyle(state_.cardDrawOptions));
  WriteSettingInt("dwBGcol", f.dwBGcol);
  WriteSettingInt("dwTxtcol2", f.dwTxtcol2);
}

// Stores what the dialog holds and closes it with `result`. The texts are saved before an item is
// added, because AddItem is given the frame's copies, not the fields.
void PrintSetupDialog::Finish(int result) {
  const bool card = state_.printCardMode == 1;
  SaveTexts();
  if (card) SaveCardSettings();
  model_.StoreLayout();
  state_.printLayout.centred = centred_->isChecked();
  state_.printLayout.fullSize = fullSize_->isChecked();
  WriteSettingInt("nMulprmgn", frame().nMulprmgn);
  // A full page takes no further image: what was set is kept and the dialog stays open.
  if (result == 4 && state_.printPageItemCount >= kMaxPrintPageItems) return;
  if (result == 4) {
    model_.AddItem(frame().CardTitle, frame().CardDescription, frame().CardAuthor);
    state_.stackNextImage = 1;
  } else {
    // Any answer but adding an image ends the stacking.
    state_.stackNextImage = 0;
  }
  state_.dialogResult = result;
  accept();
}

int RunPrintSetupDialog(QWidget* owner, const PackedDib* preview) {
  PrintState& s = printState();
  s.dialogResult = 0;
  PrintSetupDialog dialog(owner, preview);
  if (dialog.exec() != QDialog::Accepted) {
    // A printer chosen meanwhile keeps its layout.
    if (dialog.printerChanged()) dialog.model().StoreLayout();
    // Cancelling gives 0, the same as OK in the plain dialog: RunPrintSetup then has nothing more
    // to do.
    s.dialogResult = 0;
  }
  return s.dialogResult;
}

bool RunCardPaperSizeDialog(QWidget* owner, PrinterPageMetrics& page) {
  QDialog dialog(owner);
  dialog.setObjectName("CABSIZE");
  dialog.setWindowTitle("Taille du papier");
  // Works on its own copy in hundredths of an inch and of a millimetre, so `page` stays as it was
  // until an accepted size is written to it.
  CardPaperSize size = OpenCardPaperSize(page);
  auto* form = new QFormLayout(&dialog);
  auto* x = new QLineEdit(QString::fromStdString(FormatHundredths(size.inchX)), &dialog);
  x->setObjectName("1461");
  auto* y = new QLineEdit(QString::fromStdString(FormatHundredths(size.inchY)), &dialog);
  y->setObjectName("1463");
  auto* mmX = new QLabel(QString::fromStdString(FormatHundredths(size.mmX) + " mm"), &dialog);
  mmX->setObjectName("1460");
  auto* mmY = new QLabel(QString::fromStdString(FormatHundredths(size.mmY) + " mm"), &dialog);
  mmY->setObjectName("1462");
  form->addRow("X (pouces)", x);
  form->addRow("", mmX);
  form->addRow("Y (pouces)", y);
  form->addRow("", mmY);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Cancel)->setText("Annuler");
  form->addRow(buttons);
  // Runs at each keystroke, so the millimetres follow the typing: "8.5" is read as 850 hundredths
  // of an inch and shown as 215.9 mm. Capturing the locals by reference is sound because exec()
  // below keeps this function alive.
  auto update = [&] {
    size.inchX = ParseDecimalHundredths(x->text().toStdString());
    size.inchY = ParseDecimalHundredths(y->text().toStdString());
    size.mmX = InchesToMm100(size.inchX);
    size.mmY = InchesToMm100(size.inchY);
    mmX->setText(QString::fromStdString(FormatHundredths(size.mmX) + " mm"));
    mmY->setText(QString::fromStdString(FormatHundredths(size.mmY) + " mm"));
  };
  QObject::connect(x, &QLineEdit::textChanged, &dialog, update);
  QObject::connect(y, &QLineEdit::textChanged, &dialog, update);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    // Sizes of 0 or less are refused: the dialog stays open.
    PrinterPageMetrics typed = page;
    // Applied to a copy, so a refused size leaves nothing half changed in `page`.
    if (ApplyCardPaperSize(size, typed)) {
      page = typed;
      dialog.accept();
    }
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return dialog.exec() == QDialog::Accepted;
}

namespace {

// The name the printer writes while the job runs, and back after it: the
// file is made in the program's private folder, never at the user's name.
class PrivatePrintFile {
 public:
  PrivatePrintFile(QPrinter& printer, std::string target) : printer_(printer), target_(std::move(target)) {
    // Uses the member, since the parameter has been moved from. When no private name can be had
    // the printer keeps its name and path() is empty; the caller must test that before printing.
    scratch_ = PrivateNameLike(target_);
    if (!scratch_.empty()) printer_.setOutputFileName(QString::fromStdString(scratch_));
  }
  ~PrivatePrintFile() {
    // Runs on every way out of the job, so the shared printer keeps the user's name for the next
    // one. The removal clears what a failed job left behind.
    printer_.setOutputFileName(QString::fromStdString(target_));
    RemoveTempFile(scratch_);
  }
  // A copy would put the name back and remove the file a second time, perhaps in the middle of the
  // job.
  PrivatePrintFile(const PrivatePrintFile&) = delete;
  PrivatePrintFile& operator=(const PrivatePrintFile&) = delete;
  const std::string& path() const { return scratch_; }

 private:
  // Must outlive this object, whose destructor still writes to it.
  QPrinter& printer_;
  std::string target_, scratch_;
};

// Whether the PDF the printer wrote at `scratch` is whole: Qt keeps its own
// write errors, so a file cut short is found by its end (a PDF ends with
// "%%EOF"), and its cause after the fact: the disk it is on full, the
// process's file-size limit reached, else an input/output error. The status
// names `target`, the file the user chose.
platform::FileStatus PrintFileWhole(const std::string& scratch, const std::string& target) {
  platform::FileStatus read;
  std::FILE* file = platform::OpenForReading(scratch, &read);
  // A failed open whose status holds no error is still reported, as an input/output error.
  if (!file) return read.ok() ? platform::FileStatus::SystemError(EIO, target) : read;
  char tail[32] = {};
  size_t got = 0;
  off_t size = 0;
  if (fseeko(file, 0, SEEK_END) == 0 && (size = ftello(file)) > 0) {
    // Only the last 32 bytes are read: for a file of 5000 bytes from 4968 on, for one of 10 bytes
    // from the start. An empty file reads nothing and fails the test below.
    const off_t from = std::max<off_t>(0, size - off_t(sizeof tail));
    if (fseeko(file, from, SEEK_SET) == 0) got = std::fread(tail, 1, sizeof tail, file);
  }
  std::fclose(file);
  const std::string end(tail, got);
  // Searched for rather than compared with the very end, as a line end may follow the marker.
  if (end.find("%%EOF") != std::string::npos) return platform::FileStatus::Ok();
  struct statvfs disk {};
  // The disk asked about is the one holding the private file, where the writing took place, though
  // the message names the user's file.
  if (statvfs(scratch.c_str(), &disk) == 0 && disk.f_bavail == 0)
    return platform::FileStatus::SystemError(ENOSPC, target);
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && uint64_t(size) >= limit.rlim_cur)
    return platform::FileStatus::SystemError(EFBIG, target);
  return platform::FileStatus::SystemError(EIO, target);
}

}  // namespace

// Returns 0 when printed, 1 when the user cancelled or kept the existing file, -1 on a failure
// already shown. The order is: settle the file question, make the page, paint it, check the file
// and move it to its name.
int RunPrintJob(QWidget* owner, QPrinter& printer, const PackedDib* image, QRect place,
                const std::function<bool()>& cancelled) {
  PrintState& s = printState();
  // Whatever stands at the file's name is asked about before the page is
  // made, unless the printer dialog asked about that very file.
  const std::string target = printer.outputFileName().toStdString();
  AskedPrintFile asked = std::move(askedPrintFile());
  // An answer serves one job only. Moving from an optional leaves it engaged, so the slot has to
  // be cleared as well.
  askedPrintFile() = {};
  const platform::Existing rule = asked.rule && asked.path == target ? *asked.rule : PrintFileRule(owner);
  // Returns before the owner's window is disabled or the printer's name changed, so there is
  // nothing to undo here.
  if (!target.empty())
    if (const int may = MayTakeThePlaceOf(owner, target, rule); may != 0) return may;
  // Filled only when printing to a file. Its destructor gives the printer back its name at each
  // return below.
  std::optional<PrivatePrintFile> scratch;
  if (!target.empty()) {
    scratch.emplace(printer, target);
    if (scratch->path().empty()) {
      SayNoPrivateFolder(owner);
      return -1;
    }
  }
  bool aborted = false;
  QWidget* window = owner ? owner->window() : nullptr;
  // Events are processed while the job runs; a disabled window cannot start a second command in
  // the meantime.
  if (window) window->setEnabled(false);
  QDialog abortBox(nullptr);
  abortBox.setObjectName("PRINTDLGBOX");
  // No Close item: the box goes with the job; Escape is its Annuler.
  abortBox.setWindowFlag(Qt::WindowCloseButtonHint, false);
  abortBox.setWindowTitle(Text(2501));
  auto* layout = new QVBoxLayout(&abortBox);
  layout->addWidget(new QLabel("Impression", &abortBox));
  auto* cancel = new QPushButton("Annuler", &abortBox);
  cancel->setDefault(true);
  layout->addWidget(cancel);
  QObject::connect(cancel, &QPushButton::clicked, &abortBox, [&] {
    aborted = true;
    abortBox.hide();
  });
  QObject::connect(&abortBox, &QDialog::rejected, &abortBox, [&] { aborted = true; });
  abortBox.show();
  CenterWindowOnScreen(&abortBox);
  // Lets the box be drawn before the page is made, as that work keeps the event loop waiting.
  QCoreApplication::processEvents();
  const CardLook look = CurrentCardLook();
  // Drops an older note, so the test after composing tells only of this page.
  TakeOutOfMemory();
  PrintPagePlan plan = ComposePrintPage(image, place.x(), place.y(), place.width(), place.height(), s, look);
  // A click on Annuler made during composing is delivered here and sets `aborted`. This is the
  // last point at which it counts: the painting below does not look at it.
  QCoreApplication::processEvents();
  if (cancelled && cancelled()) aborted = true;
  int result = 0;
  if (aborted) {
    result = 1;
  } else if (plan.bitmap.isNull()) {
    // The page's picture that memory could not hold is said as a lack of memory.
    platform::MessageBox(platform::ToWindowRef(owner), TakeOutOfMemory() ? kOutOfMemoryText : LoadResString(2588),
                         LoadResString(2505), MB_ICONWARNING);
    result = -1;
  } else {
    printer.setDocName(Text(2501));
    QPainter painter;
    // Opens the output, so a file that cannot be made or a printer that refuses the job shows up
    // here.
    if (!painter.begin(&printer)) {
      platform::MessageBox(platform::ToWindowRef(owner), LoadResString(2517), LoadResString(2505), MB_ICONWARNING);
      result = -1;
    } else {
      // The destination is in printer dots relative to the printable area, so the bitmap is scaled
      // to it whatever its own size.
      painter.drawImage(plan.destination, plan.bitmap);
      // Ending the painter finishes the document. It has to happen before the file is checked and
      // moved below.
      if (!painter.end()) {
        platform::MessageBox(platform::ToWindowRef(owner), LoadResString(2517), LoadResString(2505), MB_ICONWARNING);
        result = -1;
      }
    }
  }
  // The whole file takes its name, a link there replaced as the link, and
  // only the file asked about before the page was made. The printer wrote it
  // at the program's request: it is this run's file, so a later job
  // replaces it without a question.
  if (result == 0 && scratch && printer.outputFormat() == QPrinter::PdfFormat) {
    // Made for PDF output only, since the test looks for a PDF's end marker. A file cut short
    // never reaches the user's name.
    if (const platform::FileStatus whole = PrintFileWhole(scratch->path(), target); !whole) {
      SayPrintFileFailed(owner, whole);
      result = -1;
    }
  }
  if (result == 0 && scratch) {
    // The note is made under the private name, so it has to come before the move takes the file
    // away from there.
    platform::NoteWrittenHere(scratch->path());
    // Uses the rule settled at the start, so the answer given then still holds and a different
    // file found there now is not covered by it.
    const platform::FileStatus placed = platform::MoveFile(scratch->path(), target, rule);
    if (!placed) {
      SayPrintFileFailed(owner, placed);
      result = -1;
    }
  }
  abortBox.hide();
  // Enabled again before the closing message, so the owner can be used once that is dismissed.
  if (window) window->setEnabled(true);
  // Failures were reported where they happened; only a job stopped on the way is announced here.
  // Keeping the old file returned earlier, without this message.
  if (result == 1)
    platform::MessageBox(platform::ToWindowRef(owner), LoadResString(2518), LoadResString(2515), MB_ICONWARNING);
  return result;
}

}  // namespace lentiva
