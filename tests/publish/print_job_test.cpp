// Print jobs through Qt's printing into a PDF with 5 mm margins, rasterised by
// pdftoppm at 254 dpi (10 pixels per millimetre) and measured.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

#include "core/decoration_settings.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "platform/file_door.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "publish/card_render.h"
#include "publish/dialogs/print_dialogs.h"
#include "shell/base/frame_state.h"
#include "tests/support/modal_guard.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/landing_seam.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

using platform::IDCANCEL;
using platform::IDOK;

DibPtr RedGreenPair(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::green);
  QPainter(&image).fillRect(0, 0, width / 2, height, Qt::red);
  return Rgb32ToDib(image);
}

class PrintJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The job's file is made in the run's private folder, as the start-up names it.
    if (RunTempFolderName().empty()) SetRunTempFolderName("lva_tmp_print");
    folder_ = test::FreshFolder("print");
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setResolution(600);
    printer_.setPageSize(QPageSize(QPageSize::A4));
    printer_.setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
    printer_.setOutputFileName(QString::fromStdString(pdf()));
    printState() = PrintState{};
    printState().printerPage = MetricsOfPrinter(printer_);
    FrameState& f = frame();
    f.CardTitle = f.CardDescription = f.CardAuthor = "";
    f.dwBGcol = 0x80FFFF;
    f.nClassic_card_position = 4;
  }
  std::string pdf() const { return folder_ + "job.pdf"; }
  // The pages of the PDF as pictures at 254 dpi.
  std::vector<QImage> Pages() {
    EXPECT_EQ(platform::RunProgram({"pdftoppm", "-r", "254", "-png", pdf(), folder_ + "page"}), 0);
    std::vector<QImage> pages;
    for (const QString& name : QDir(QString::fromStdString(folder_)).entryList({"page*.png"}, QDir::Files, QDir::Name))
      pages.push_back(QImage(QString::fromStdString(folder_) + name).convertToFormat(QImage::Format_RGB32));
    return pages;
  }
  std::string folder_;
  QPrinter printer_{QPrinter::HighResolution};
};

// Edges are taken where the channels cross half way (the rasteriser blends a
// pixel or two at each edge).
bool Reddish(QRgb c) { return qRed(c) > 128 && qGreen(c) < 128 && qBlue(c) < 128; }
bool Greenish(QRgb c) { return qGreen(c) > 128 && qRed(c) < 128 && qBlue(c) < 128; }
bool Yellowish(QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 180 && qBlue(c) > 80; }

// First and one-past-last index along a row where the test holds.
template <typename Test>
std::pair<int, int> Extent(const QImage& page, int y, Test test) {
  int first = -1, last = -1;
  for (int x = 0; x < page.width(); ++x)
    if (test(page.pixel(x, y))) {
      if (first < 0) first = x;
      last = x + 1;
    }
  return {first, last};
}

TEST_F(PrintJobTest, PlainPrintLandsAtTheLayoutsMillimetres) {
  PrintState& s = printState();
  s.printLayout = {3000, 4000, 10000, 6000, 0, 0};
  DibPtr image = RedGreenPair(300, 180);
  ASSERT_EQ(RunPrintJob(nullptr, printer_, image.get(), LayoutInPrinterDots(s.printLayout, s.printerPage)), 0);
  const std::vector<QImage> pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  const QImage& page = pages[0];
  EXPECT_NEAR(page.width(), 2100, 2);
  const auto [left, mid] = Extent(page, 700, Reddish);
  const auto [greenLeft, right] = Extent(page, 700, Greenish);
  EXPECT_NEAR(left, 300, 2);      // 30 mm
  EXPECT_NEAR(mid, 800, 2);       // the eyes meet at 80 mm
  EXPECT_NEAR(greenLeft, 800, 2);
  EXPECT_NEAR(right, 1300, 2);    // 130 mm
  int top = -1, bottom = -1;
  for (int y = 0; y < page.height(); ++y)
    if (Reddish(page.pixel(500, y))) {
      if (top < 0) top = y;
      bottom = y + 1;
    }
  EXPECT_NEAR(top, 400, 2);
  EXPECT_NEAR(bottom, 1000, 2);
}

// After a card the layout holds the card's box (178 x 89 mm): an ordinary
// print of a 1280 x 480 pair keeps the pair's proportions inside it, from the
// box's corner.
TEST_F(PrintJobTest, PlainPrintAfterACardKeepsThePairsAspectInTheCardsBox) {
  PrintState& s = printState();
  s.printLayout = {2000, 3000, 17800, 8900, 0, 0};
  s.printCardMode = 0;
  DibPtr image = RedGreenPair(1280, 480);
  const QRect place = PrintJobPlace(s, 1280, 480);
  ASSERT_EQ(RunPrintJob(nullptr, printer_, image.get(), place), 0);
  const std::vector<QImage> pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  const QImage& page = pages[0];
  const auto [left, mid] = Extent(page, 500, Reddish);
  const auto [greenLeft, right] = Extent(page, 500, Greenish);
  int top = -1, bottom = -1;
  for (int y = 0; y < page.height(); ++y)
    if (Reddish(page.pixel(left + 50, y))) {
      if (top < 0) top = y;
      bottom = y + 1;
    }
  EXPECT_NEAR(left, 200, 2);   // 20 mm
  EXPECT_NEAR(right, 1980, 3);  // the box's whole width, 178 mm
  EXPECT_NEAR(top, 300, 2);
  EXPECT_NEAR((right - left) * 480.0 / 1280.0, bottom - top, 3) << "the pair is not stretched";
  EXPECT_LT(bottom, 300 + 890) << "inside the box";
  // A box of the pair's own proportions is used as it stands, and an empty
  // height still becomes three quarters of the width.
  s.printLayout = {2000, 3000, 12800, 4800, 0, 0};
  EXPECT_EQ(PrintJobPlace(s, 1280, 480), LayoutInPrinterDots(s.printLayout, s.printerPage));
  s.printLayout = {2000, 3000, 10000, 0, 0, 0};
  const QRect open = PrintJobPlace(s, 1280, 480);
  EXPECT_NEAR(s.printLayout.height, 7500, 10);  // 75 mm, through whole printer dots
  EXPECT_NEAR(open.height(), open.width() * 480 / 1280, 1);
}

TEST_F(PrintJobTest, ClassicCardWindowsAtTheirPerMille) {
  PrintState& s = printState();
  s.printCardMode = 1;
  s.cardDrawOptions.style = kClassicCard;
  DecodeFrameStyle(300, s.cardDrawOptions);
  s.printImageWidth = 2400;
  s.printImageHeight = 800;
  s.printLayout = {2000, 3000, 0, 0, 0, 0};
  PrintLayoutModel model(s, {1, 2400, 800, 10});
  model.Open();
  model.StoreLayout();
  DibPtr image = RedGreenPair(2400, 800);
  ASSERT_EQ(RunPrintJob(nullptr, printer_, image.get(), LayoutInPrinterDots(s.printLayout, s.printerPage)), 0);
  const std::vector<QImage> pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  const QImage& page = pages[0];
  const int y = 300 + 400;  // 40 mm: inside the windows
  const auto [cardLeft, cardRight] = Extent(page, y, [](QRgb c) { return !(qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240); });
  const double width = cardRight - cardLeft;
  EXPECT_NEAR(cardLeft, 200, 2);
  EXPECT_NEAR(width, 1778, 3);  // 7 inches
  EXPECT_TRUE(Yellowish(page.pixel(cardLeft + 20, y)));
  const auto [red0, red1] = Extent(page, y, Reddish);
  const auto [green0, green1] = Extent(page, y, Greenish);
  auto perMille = [&](int x) { return (x - cardLeft) * 1000.0 / width; };
  EXPECT_NEAR(perMille(red0), 78, 2);
  EXPECT_NEAR(perMille(red1), 498, 2);
  EXPECT_NEAR(perMille(green0), 502, 2);
  EXPECT_NEAR(perMille(green1), 922, 2);
}

TEST_F(PrintJobTest, CancelledJobPrintsNoPage) {
  test::ScriptedMessageBoxes boxes;
  PrintState& s = printState();
  s.printLayout = {3000, 4000, 10000, 6000, 0, 0};
  DibPtr image = RedGreenPair(60, 40);
  QRect box, screen;
  auto cancelled = [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "PRINTDLGBOX" && w->isVisible()) box = w->frameGeometry(), screen = w->screen()->geometry();
    return true;
  };
  EXPECT_EQ(RunPrintJob(nullptr, printer_, image.get(), LayoutInPrinterDots(s.printLayout, s.printerPage), cancelled),
            1);
  ASSERT_FALSE(box.isEmpty()) << "the abort box is up while the page is made";
  EXPECT_EQ(box.left() - screen.left(), (screen.width() - box.width()) / 2) << "in the middle of the screen";
  EXPECT_EQ(box.top() - screen.top(), (screen.height() - box.height()) / 2);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, LoadResString(2518));
  EXPECT_EQ(boxes.shown()[0].caption, LoadResString(2515));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf())));
}

// Escape in the abort box is its Annuler; the box has no Close button.
TEST_F(PrintJobTest, EscapeInTheAbortBoxCancelsTheJob) {
  test::ScriptedMessageBoxes boxes;
  PrintState& s = printState();
  s.printLayout = {3000, 4000, 10000, 6000, 0, 0};
  DibPtr image = RedGreenPair(60, 40);
  bool closable = true;
  auto escape = [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "PRINTDLGBOX" && w->isVisible()) {
        closable = w->windowFlags().testFlag(Qt::WindowCloseButtonHint);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &key);
      }
    return false;
  };
  EXPECT_EQ(RunPrintJob(nullptr, printer_, image.get(), LayoutInPrinterDots(s.printLayout, s.printerPage), escape), 1);
  EXPECT_FALSE(closable);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, LoadResString(2518));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf())));
}

TEST_F(PrintJobTest, CardDialogStylesCornersAndAddedImages) {
  PrintState& s = printState();
  s.printCardMode = 1;
  s.printImageWidth = 600;
  s.printImageHeight = 200;
  frame().nCrdStyle = 0;
  frame().nFrmStyle = 301;
  DibPtr preview = RedGreenPair(600, 200);
  PrintSetupDialog dialog(nullptr, preview.get());
  EXPECT_FALSE(dialog.grab().isNull());  // the preview paints
  QLabel* positionLabel = nullptr;
  for (QLabel* label : dialog.findChildren<QLabel*>())
    if (label->text() == "Position") positionLabel = label;
  ASSERT_TRUE(positionLabel);
  EXPECT_TRUE(positionLabel->isHidden()) << "a custom card has no position";
  dialog.findChild<QComboBox*>("3295")->setCurrentIndex(kClassicCard);
  EXPECT_FALSE(positionLabel->isHidden());
  EXPECT_FALSE(dialog.findChild<QWidget*>("1441")->isHidden());
  EXPECT_FALSE(dialog.findChild<QLineEdit*>("1344")->isEnabled());
  EXPECT_EQ(dialog.findChild<QLabel*>("1392")->text(), "( 4200dot )");
  EXPECT_EQ(dialog.findChild<QLabel*>("1393")->text(), "( 2100dot )");
  EXPECT_EQ(frame().nCrdStyle, 10);
  dialog.findChild<QCheckBox*>("1435")->setChecked(true);
  EXPECT_EQ(frame().nFrmStyle, 306);
  dialog.findChild<QPushButton*>("1360")->click();
  EXPECT_EQ(s.dialogResult, 4);
  EXPECT_EQ(s.printPageItems[0].style, kClassicCard);
  EXPECT_EQ(s.printPageItems[0].width, s.printLayout.width);
  EXPECT_EQ(s.cardPageWidth, dialog.model().paperWidth);
  EXPECT_EQ(s.stackNextImage, 1);
}

// A typed width sets the size; leaving the height edit untouched keeps it.
TEST_F(PrintJobTest, OnlyEditedSizesChangeTheLayout) {
  PrintState& s = printState();
  s.printImageWidth = 1600;
  s.printImageHeight = 300;
  DibPtr preview = RedGreenPair(600, 200);
  PrintSetupDialog dialog(nullptr, preview.get());
  QLineEdit* width = dialog.findChild<QLineEdit*>("1344");
  QLineEdit* height = dialog.findChild<QLineEdit*>("1345");
  width->setText("50");
  width->setModified(true);  // as typed
  emit width->editingFinished();
  EXPECT_EQ(dialog.model().width, 5000);
  EXPECT_EQ(height->text(), "9.38mm");
  emit height->editingFinished();  // tabbed through
  emit width->editingFinished();
  EXPECT_EQ(dialog.model().width, 5000);
  EXPECT_EQ(width->text(), "50.00mm");
  height->setText("10");
  height->setModified(true);
  emit height->editingFinished();
  EXPECT_EQ(dialog.model().height, 1000);
  EXPECT_EQ(dialog.model().width, 5333);
}

// The text colour's chooser offers the program's custom colours and keeps
// the ones defined in it for the next chooser.
TEST_F(PrintJobTest, TextColourChooserSharesTheCustomColours) {
  test::ModalGuard guard;
  PrintState& s = printState();
  s.printImageWidth = 600;
  s.printImageHeight = 200;
  customColors().fill(0);
  customColors()[0] = 0x00FF00;  // green, as COLORREF
  DibPtr preview = RedGreenPair(600, 200);
  PrintSetupDialog dialog(nullptr, preview.get());
  QColor offered;
  QTimer::singleShot(0, [&] {
    auto* chooser = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(chooser);
    offered = QColorDialog::customColor(0);
    QColorDialog::setCustomColor(1, QColor(1, 2, 3));
    chooser->setCurrentColor(QColor(10, 20, 30));
    chooser->accept();
  });
  dialog.findChild<QPushButton*>("1210")->click();
  EXPECT_EQ(offered, QColor(0, 255, 0));
  EXPECT_EQ(frame().dwTxtcol2, 10u | 20u << 8 | 30u << 16);
  EXPECT_EQ(customColors()[1], 1u | 2u << 8 | 3u << 16);
}

// Long accented texts are kept to their byte limits whole characters at a time.
TEST_F(PrintJobTest, LongCardTextsKeepWholeCharacters) {
  PrintState& s = printState();
  s.printCardMode = 1;
  s.printImageWidth = 600;
  s.printImageHeight = 200;
  DibPtr preview = RedGreenPair(600, 200);
  PrintSetupDialog dialog(nullptr, preview.get());
  dialog.findChild<QLineEdit*>("3290")->setText(QString(150, QChar(0xE9)));  // 300 bytes
  dialog.findChild<QLineEdit*>("3291")->setText("a" + QString(300, QChar(0xE9)));
  dialog.findChild<QPushButton*>("1454")->click();
  EXPECT_EQ(frame().CardTitle, QString(100, QChar(0xE9)).toStdString());
  EXPECT_EQ(frame().CardDescription, ("a" + QString(199, QChar(0xE9))).toStdString());
}

// The colour swatches show the text colour and, for cards, the background.
TEST_F(PrintJobTest, ColourSwatchesShowTheChosenColours) {
  PrintState& s = printState();
  s.printImageWidth = 600;
  s.printImageHeight = 200;
  frame().dwTxtcol2 = 0x0000FF;  // red, as COLORREF
  frame().dwBGcol = 0xFF0000;    // blue
  DibPtr preview = RedGreenPair(600, 200);
  for (int card : {0, 1}) {
    SCOPED_TRACE(card);
    s.printCardMode = card;
    PrintSetupDialog dialog(nullptr, preview.get());
    QWidget* text = dialog.findChild<QWidget*>("1211");
    ASSERT_TRUE(text);
    const QImage shown = text->grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(255, 0, 0));
    QWidget* background = dialog.findChild<QWidget*>("1440");
    ASSERT_EQ(background != nullptr, card == 1);
    if (background) {
      const QImage fill = background->grab().toImage();
      EXPECT_EQ(fill.pixelColor(fill.width() / 2, fill.height() / 2), QColor(0, 0, 255));
    }
  }
}

// The preview's mouse: a press inside the image and a move drag it by the
// paper's millimetres; a move that arrives with the button already up (the
// release went to another window) ends the drag where it was, and later
// moves leave the image alone.
TEST_F(PrintJobTest, PreviewDragMovesTheImageAndEndsWhenTheButtonIsGone) {
  PrintState& s = printState();
  s.printCardMode = 0;
  s.printImageWidth = 600;
  s.printImageHeight = 200;
  s.printLayout = {2000, 3000, 8000, 0, 0, 0};  // 20 mm in, 30 mm down, 80 mm wide
  DibPtr preview = RedGreenPair(600, 200);
  PrintSetupDialog dialog(nullptr, preview.get());
  dialog.resize(1000, 800);
  QWidget* area = dialog.findChild<QWidget*>("1315");
  ASSERT_TRUE(area);
  dialog.grab();  // lays the paper out
  PrintLayoutModel& m = dialog.model();
  const PixelRect image = m.ImageRect(), paper = m.PaperRect();
  ASSERT_GT(image.right - image.left, 40);
  const QPointF centre((image.left + image.right) / 2.0 - 10, (image.top + image.bottom) / 2.0);
  auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, area->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(area, &e);
  };
  const int32_t left0 = m.left;
  send(QEvent::MouseMove, centre, Qt::NoButton);
  send(QEvent::MouseButtonPress, centre, Qt::LeftButton);
  send(QEvent::MouseMove, centre + QPointF(8, 0), Qt::LeftButton);
  const int32_t moved = m.left;
  EXPECT_EQ(moved, std::min(left0 + MulDiv(8, m.paperWidth, paper.right - paper.left),
                            m.paperWidth - m.width - m.minRight));
  EXPECT_NE(moved, left0);
  send(QEvent::MouseMove, centre + QPointF(4, 0), Qt::NoButton);  // button up elsewhere
  EXPECT_EQ(m.left, moved);
  send(QEvent::MouseMove, centre + QPointF(-20, 0), Qt::NoButton);
  EXPECT_EQ(m.left, moved) << "no drag goes on after the button is gone";
  EXPECT_EQ(dialog.findChild<QLineEdit*>("1319")->text().toStdString(), FormatMm100(moved));
}

// The PDF is made in the program's private folder and then takes its name
// through the file door: a link there is replaced as the link (the file it
// led to is kept), a file the program did not write is asked about, and a
// FIFO or a folder is refused with its reason, never waited on.
TEST_F(PrintJobTest, ThePdfTakesItsNameThroughTheDoor) {
  const std::string other = test::FreshFolder("print-other");
  enum Thing { Link, UsersFile, Fifo, Folder, Nothing };
  struct Case {
    Thing there;
    int answer;  // to the question 2512, 0 when none comes
    int result;  // of the job
  } cases[] = {
      {Link, IDCANCEL, 1}, {Link, IDOK, 0}, {UsersFile, IDCANCEL, 1}, {UsersFile, IDOK, 0},
      {Fifo, 0, -1},       {Folder, 0, -1}, {Nothing, 0, 0},
  };
  PrintState& s = printState();
  s.printLayout = {3000, 4000, 10000, 6000, 0, 0};
  DibPtr image = RedGreenPair(60, 40);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "thing " << c.there << ", answer " << c.answer);
    folder_ = test::FreshFolder("print-place-" + std::to_string(++n));
    printer_.setOutputFileName(QString::fromStdString(pdf()));
    test::WriteFileBytes(other + "theirs.pdf", "theirs");
    switch (c.there) {
      case Link: std::filesystem::create_symlink(other + "theirs.pdf", pdf()); break;
      case UsersFile: test::WriteFileBytes(pdf(), "mine"); break;
      case Fifo: ASSERT_EQ(::mkfifo(pdf().c_str(), 0600), 0); break;
      case Folder: std::filesystem::create_directory(pdf()); break;
      case Nothing: break;
    }
    test::ScriptedMessageBoxes boxes;
    if (c.answer) boxes.Answer(c.answer);
    EXPECT_EQ(RunPrintJob(nullptr, printer_, image.get(), LayoutInPrinterDots(s.printLayout, s.printerPage)), c.result);
    EXPECT_EQ(printer_.outputFileName().toStdString(), pdf()) << "the printer keeps the user's name";
    EXPECT_EQ(test::ReadFileBytes(other + "theirs.pdf"), "theirs") << "a link is never followed";
    std::vector<std::string> texts;
    for (const auto& shown : boxes.shown()) texts.push_back(shown.text);
    if (c.answer) {
      ASSERT_FALSE(boxes.shown().empty());
      EXPECT_EQ(boxes.shown()[0].text, LoadResString(2512));
      EXPECT_EQ(boxes.shown()[0].caption, pdf());
    }
    if (c.result == 0) {
      EXPECT_EQ(texts.size(), c.answer ? 1u : 0u);
      EXPECT_FALSE(std::filesystem::is_symlink(pdf()));
      EXPECT_EQ(test::ReadFileBytes(pdf()).rfind("%PDF-", 0), 0u);
      EXPECT_EQ(Pages().size(), 1u);
    } else if (c.result == 1) {
      EXPECT_EQ(texts.size(), 1u) << "Cancel says nothing more";
      EXPECT_EQ(c.there == Link, std::filesystem::is_symlink(pdf()));
      if (c.there == UsersFile) EXPECT_EQ(test::ReadFileBytes(pdf()), "mine");
    } else {
      const platform::FileStatus why = platform::FileStatus::Refused(platform::Refusal::NotRegularFile, pdf());
      EXPECT_EQ(texts, std::vector<std::string>{LoadResString(2517) + "\n" + why.Text()});
      EXPECT_EQ(c.there == Fifo, std::filesystem::is_fifo(pdf()));
      EXPECT_EQ(c.there == Folder, std::filesystem::is_directory(pdf()));
    }
    // Nothing of the job is left beside the name.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      if (entry.path().extension() != ".png") names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"job.pdf"});
  }

  // A second job at the same name replaces the file this run wrote, unasked.
  folder_ = test::FreshFolder("print-again");
  printer_.setOutputFileName(QString::fromStdString(pdf()));
  test::ScriptedMessageBoxes boxes;
  for (int k = 0; k < 2; ++k)
    EXPECT_EQ(RunPrintJob(nullptr, printer_, image.get(), LayoutInPrinterDots(s.printLayout, s.printerPage)), 0);
  EXPECT_TRUE(boxes.shown().empty());
}

// Clicks the printer dialog's Print button with `name` typed, once it is open.
void PrintToFileOnceOpen(const std::string& name) {
  QTimer::singleShot(0, [name] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    QLineEdit* field = dialog ? dialog->findChild<QLineEdit*>("filename") : nullptr;
    auto* buttons = dialog ? dialog->findChild<QDialogButtonBox*>() : nullptr;
    if (!field || !buttons) return;
    field->setText(QString::fromStdString(name));
    for (QAbstractButton* b : buttons->buttons())
      if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) b->click();
  });
}

// A Yes to 2512 lets the PDF replace only the file it was about: a file
// another program puts at the name while the question is open, or after the
// printer dialog asked and before the job lands, stays, and the job says so.
TEST_F(PrintJobTest, AYesReplacesOnlyTheFileAskedAbout) {
  PrintState& s = printState();
  s.printLayout = {3000, 4000, 10000, 6000, 0, 0};
  DibPtr image = RedGreenPair(60, 40);
  const QRect place = LayoutInPrinterDots(s.printLayout, s.printerPage);
  const std::string kept =
      LoadResString(2517) + "\n" + platform::FileStatus::Refused(platform::Refusal::TargetExists, pdf()).Text();
  const auto swap = [this] {
    std::filesystem::remove(pdf());
    test::WriteFileBytes(pdf(), "theirs");
  };
  for (bool inDialog : {false, true}) {
    SCOPED_TRACE(inDialog ? "asked in the printer dialog" : "asked by the job");
    test::WriteFileBytes(pdf(), "mine");
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDOK);
    if (inDialog) {
      test::ModalGuard guard;
      PrintToFileOnceOpen(pdf());
      ASSERT_TRUE(RunPrinterDialog(printer_, nullptr));
      ASSERT_EQ(boxes.shown().size(), 1u);
      swap();
    } else {
      boxes.whileShown = [&](const test::ScriptedMessageBoxes::Shown& shown) {
        if (shown.text == LoadResString(2512)) swap();
      };
    }
    EXPECT_EQ(RunPrintJob(nullptr, printer_, image.get(), place), -1);
    EXPECT_EQ(test::ReadFileBytes(pdf()), "theirs");
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, LoadResString(2512));
    EXPECT_EQ(boxes.shown()[1].text, kept);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"job.pdf"});
  }
}

// The print dialog asks about the name typed in it as the job would, and
// stays open until the name can be used; Qt's trial of the name never
// touches it (a FIFO would stop the program, a link that leads nowhere would
// have its file made in the other folder).
// A PDF that could not be written whole (Qt's writes past a file-size limit,
// as on a full disk) or could not land (an immutable file at the name) is
// said with its cause, and the file at the name stays as it was.
TEST_F(PrintJobTest, APdfNotWrittenSaysWhyAndKeepsTheFile) {
  PrintState& s = printState();
  s.printLayout = {3000, 4000, 10000, 6000, 0, 0};
  DibPtr image = RedGreenPair(60, 40);
  struct Case {
    const char* name;
    uint64_t sizeLimit;
    int renameError;
    const char* reason;
  };
  const Case cases[] = {
      {"file-size limit", 2000, 0, " : le fichier est trop grand."},
      {"immutable", 0, EPERM, " : accès refusé."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier job's file, which this one may replace without a question.
    ASSERT_TRUE(platform::WriteWholeFile(pdf(), std::string("earlier"), platform::Existing::Agreed));
    test::ScriptedMessageBoxes boxes;
    int result = 0;
    {
      std::optional<test::FileSizeLimit> limit;
      if (c.sizeLimit) limit.emplace(c.sizeLimit);
      test::DiskFailureScope disk(0, c.renameError);
      result = RunPrintJob(nullptr, printer_, image.get(), LayoutInPrinterDots(s.printLayout, s.printerPage));
    }
    EXPECT_EQ(result, -1);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, LoadResString(2517) + "\n« " + pdf() + " »" + c.reason);
    EXPECT_EQ(test::ReadFileBytes(pdf()), "earlier");
    EXPECT_TRUE(test::DoorLeftovers(folder_).empty());
  }
}

TEST_F(PrintJobTest, ThePrintDialogAsksAboutItsFileAndNeverOpensIt) {
  const std::string other = test::FreshFolder("print-dialog-other");
  const std::string fifo = folder_ + "fifo.pdf", link = folder_ + "link.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink(other + "nowhere.pdf", link);
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(IDOK);      // the FIFO's refusal
  boxes.Answer(IDCANCEL);  // the link kept
  boxes.Answer(IDOK);      // the link replaced
  test::ModalGuard guard;
  std::vector<bool> openAfter;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    QLineEdit* field = dialog ? dialog->findChild<QLineEdit*>("filename") : nullptr;
    auto* buttons = dialog ? dialog->findChild<QDialogButtonBox*>() : nullptr;
    if (!field || !buttons) return;
    QAbstractButton* print = nullptr;
    for (QAbstractButton* b : buttons->buttons())
      if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) print = b;
    if (!print) return;
    for (const std::string& name : {fifo, link, link}) {
      field->setText(QString::fromStdString(name));
      print->click();
      openAfter.push_back(dialog->isVisible());
    }
  });
  ASSERT_TRUE(RunPrinterDialog(printer_, nullptr));
  EXPECT_EQ(openAfter, (std::vector<bool>{true, true, false}));
  ASSERT_EQ(boxes.shown().size(), 3u);
  EXPECT_EQ(boxes.shown()[0].text,
            LoadResString(2517) + "\n" + platform::FileStatus::Refused(platform::Refusal::NotRegularFile, fifo).Text());
  EXPECT_EQ(boxes.shown()[1].text, LoadResString(2512));
  EXPECT_EQ(boxes.shown()[1].caption, link);
  EXPECT_EQ(printer_.outputFileName().toStdString(), link);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_FALSE(std::filesystem::exists(other + "nowhere.pdf"));

  // The job asks no more: the PDF replaces the link, and nothing is made where it led.
  PrintState& s = printState();
  s.printLayout = {3000, 4000, 10000, 6000, 0, 0};
  DibPtr image = RedGreenPair(60, 40);
  EXPECT_EQ(RunPrintJob(nullptr, printer_, image.get(), LayoutInPrinterDots(s.printLayout, s.printerPage)), 0);
  EXPECT_EQ(boxes.shown().size(), 3u);
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(test::ReadFileBytes(link).rfind("%PDF-", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(other + "nowhere.pdf"));
}

}  // namespace
}  // namespace lentiva
