// The save dialog panels' rules and sizes, and the preview window's arithmetic.
#include "shell/files/save_dialog_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <jpeglib.h>
#include <map>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QFileDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include "core/dib_qimage.h"
#include "core/settings.h"
#include "formats/jpeg_error.h"
#include "formats/jpeg_writer.h"
#include "platform/gui/qt_services.h"
#include "platform/pending_input.h"
#include "shell/files/file_dialog_host.h"
#include "shell/state/codec_params.h"
#include "shell/view/preview_window.h"
#include "stereo/display_mode.h"
#include "stereo/stereo_save.h"
#include "tests/support/modal_guard.h"
#include "tests/shell/files/save_test_support.h"
#include "tests/support/codec_test_support.h"

namespace lentiva::test {
namespace {

TEST(SaveFormatRules, VisibilityByTypeAndMode) {
  struct Case {
    int type, mode, target;
    bool quality, colourList, tiff, phone, browser, noGhost, thumbBox;
  } cases[] = {
      {SaveJpeg, SideBySide, 0, true, false, false, false, true, false, true},
      {SaveJpeg, GrayAnaglyph, 0, true, false, false, false, true, true, true},
      {SaveJpeg, SingleImage, 1, false, false, false, false, true, true, true},
      {SaveBmp, GrayAnaglyph, 0, false, true, false, false, false, false, false},
      {SaveJps, ColorAnaglyph, 0, true, false, false, false, false, false, true},
      {SaveStj, SideBySide, 0, true, false, false, true, false, false, false},
      {SavePng, SideBySide, 0, false, true, false, false, true, false, false},
      {SaveTiff, SideBySide, 0, false, true, true, false, false, false, false},
      {SaveGif, SideBySide, 0, false, true, false, false, true, false, false},
  };
  for (const Case& c : cases) {
    frame() = FrameState{};
    frame().nTgtSize[0] = c.target;
    const SavePanelVisibility v = ApplySaveFormatRules(c.type, c.mode, true);
    EXPECT_EQ(v.quality, c.quality) << c.type;
    EXPECT_EQ(v.exactButton, c.quality) << c.type;
    EXPECT_EQ(v.targetEdit, c.target == 1) << c.type;
    EXPECT_EQ(v.colourList, c.colourList) << c.type;
    EXPECT_EQ(v.tiffButtons, c.tiff) << c.type;
    EXPECT_EQ(v.phoneNote, c.phone) << c.type;
    EXPECT_EQ(v.showInBrowser, c.browser) << c.type;
    EXPECT_EQ(v.noGhost, c.noGhost) << c.type;
    EXPECT_EQ(v.thumbnailBox, c.thumbBox) << c.type;
  }
  // Subsampling needs the right double-click and the no-ghost box off.
  saveState() = SaveState{};
  saveState().samplingChoice = 2;
  EXPECT_FALSE(ApplySaveFormatRules(SaveJpeg, GrayAnaglyph, true).sampling);
  EXPECT_EQ(shell().jpegSampling, 0);
  saveState().samplingOptionsShown = 1;
  EXPECT_TRUE(ApplySaveFormatRules(SaveJpeg, GrayAnaglyph, true).sampling);
  EXPECT_EQ(shell().jpegSampling, 3);
  saveState().NoCompressionGhosting = 1;
  EXPECT_FALSE(ApplySaveFormatRules(SaveJpeg, GrayAnaglyph, true).sampling);
  EXPECT_EQ(saveState().noCompressionGhostingActive, 1);
  EXPECT_EQ(ApplySaveFormatRules(SavePng, GrayAnaglyph, true).noGhost, false);
  EXPECT_EQ(saveState().noCompressionGhostingActive, 0);
  saveState() = SaveState{};
}

TEST(SaveSizes, ThumbnailAndEstimates) {
  EXPECT_EQ(SaveThumbnailSize(1600, 800).width, 220);
  EXPECT_EQ(SaveThumbnailSize(1600, 800).height, 110);
  EXPECT_EQ(SaveThumbnailSize(300, 600).width, 110);
  EXPECT_EQ(SaveThumbnailSize(300, 600).height, 220);
  EXPECT_EQ(SaveThumbnailSize(100, 50).width, 100);
  EXPECT_DOUBLE_EQ(InitialSaveEstimateFactor(100, 50, {100, 50}), 1.0);
  EXPECT_NEAR(InitialSaveEstimateFactor(2200, 1100, {220, 110}), std::pow(100.0, 0.85), 1e-9);
  // An estimate is a multiple of 100; a thumbnail that is the image is exact.
  EXPECT_EQ(SaveSizeText(1234, 10.5, false, false), "Taille du fichier : 12900 octets environ");
  EXPECT_EQ(SaveSizeText(1234, 10.5, true, false), "Taille du fichier : 1234 octets exactement");
  EXPECT_EQ(SaveSizeText(1234, 1.0, true, true), "Taille du fichier : 1257 octets exactement");
  EXPECT_EQ(SaveTypeOfListIndex(2, 2), SavePng);
  EXPECT_EQ(SaveTypeOfListIndex(2, 1), SaveJps);
  EXPECT_EQ(SaveTypeOfListIndex(1, 2), SaveBmp);
}

using SaveHookSessionTest = SaveFixture;

TEST_F(SaveHookSessionTest, SmallImageIsMeasuredExactly) {
  DibPtr image = MakeEye(60, 40, 2);
  saveState().saveFileType = SaveJpeg;
  frame().nQuality = 80;
  SaveHookSession session(image.get(), 1);
  EXPECT_FALSE(session.visibility().exactButton);  // the thumbnail is the image itself
  std::vector<uint8_t> bytes;
  RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(image.get()), 60, 40);
  ASSERT_TRUE(EncodeRgbAsJpeg(bytes, rgb.get(), 60, 40, JpegSaveKind::Colour, 80, JpegEncodeParamsOf(shell()), NoProgress()));
  EXPECT_EQ(session.exactSize(), int64_t(bytes.size()));
  EXPECT_EQ(session.sizeText(), "Taille du fichier : " + std::to_string(bytes.size()) + " octets exactement");
  session.SetQuality(50);
  EXPECT_NE(session.sizeText().find("exactement"), std::string::npos);
  EXPECT_FALSE(session.visibility().exactButton);
  ASSERT_TRUE(session.ShownThumbnail());
  EXPECT_EQ(GetDibWidth(session.ShownThumbnail()), 60);
  // Changing to PNG names the file .png and hides the quality.
  EXPECT_FALSE(session.SelectListIndex(SavePng).quality);
  EXPECT_EQ(session.FollowName("photo.jpg"), "photo.png");
  ASSERT_TRUE(session.MakePreviewImage());
  session.Close();
  std::string value;
  ReadSettingString("nQuality", value);
  EXPECT_EQ(value, "50");
}

TEST_F(SaveHookSessionTest, LargeImageEstimatesAndTargetSize) {
  DibPtr image = MakeEye(440, 200, 1);
  saveState().saveFileType = SaveJpeg;
  SaveHookSession session(image.get(), 1);
  EXPECT_TRUE(session.visibility().exactButton);
  const int64_t exact = session.exactSize();
  ASSERT_GT(exact, 0);
  session.SetQuality(frame().nQuality);
  EXPECT_NE(session.sizeText().find("environ"), std::string::npos);
  // The target size sets the quality to the best one that fits.
  session.SetTargetSize(true, exact / 2);
  EXPECT_LE(session.exactSize(), exact / 2);
  EXPECT_LT(frame().nQuality, 70);
  EXPECT_FALSE(session.visibility().quality);
  // The preview is the image as it will be stored.
  const auto preview = session.MakePreviewImage();
  ASSERT_TRUE(preview);
  EXPECT_EQ(GetDibWidth(&*preview), 440);
}

// A dialog over an output described by its source measures and previews as
// one over the image held whole, its thumbnail made from the reduced copy.
TEST_F(SaveHookSessionTest, ADescribedOutputMeasuresAsTheWholeImage) {
  DibPtr image = MakeEye(1500, 700, 3);
  SaveSource source;
  ReducedOutput reduced = ReduceImage(image.get(), kSaveSourceSide);
  ASSERT_TRUE(reduced.image);
  EXPECT_EQ(GetDibWidth(reduced.image.get()), 500);
  source.width = reduced.width;
  source.height = reduced.height;
  source.reduced = std::move(reduced.image);
  int composed = 0;
  source.compose = [&] {
    ++composed;
    return DuplicateDib(image.get());
  };
  source.saveJpeg = [&](const std::string& path, JpegSaveKind kind, int quality, int64_t maxBytes,
                        const SaveSource::ExifMaker&) {
    return maxBytes >= 0 ? SaveDibAsJpegWithinSize(path, image.get(), kind, maxBytes, JpegEncodeParamsOf(shell()), NoProgress())
                         : SaveDibAsJpeg(path, image.get(), kind, quality, JpegEncodeParamsOf(shell()), NoProgress());
  };
  saveState().saveFileType = SaveJpeg;
  frame().nQuality = 80;
  SaveHookSession whole(image.get(), 1);
  ASSERT_EQ(whole.MeasureExactSize(), 1);
  SaveHookSession described(&source, 1);
  EXPECT_EQ(described.width(), 1500);
  EXPECT_EQ(described.height(), 700);
  ASSERT_EQ(described.MeasureExactSize(), 1);
  EXPECT_EQ(described.exactSize(), whole.exactSize());
  ASSERT_TRUE(described.ShownThumbnail());
  EXPECT_EQ(GetDibWidth(described.ShownThumbnail()), 220);
  EXPECT_EQ(GetDibHeight(described.ShownThumbnail()), 102);
  described.SetTargetSize(true, whole.exactSize() / 2);
  EXPECT_LE(described.exactSize(), whole.exactSize() / 2);
  EXPECT_EQ(composed, 0);  // nothing made whole for the sizes
  // A preview of a full-colour type is the whole output, made for it.
  described.SelectListIndex(SavePng);
  const auto preview = described.MakePreviewImage();
  ASSERT_TRUE(preview);
  EXPECT_EQ(GetDibWidth(&*preview), 1500);
  EXPECT_EQ(composed, 1);
}

TEST(AnimatedThumbnails, EachEyeFitsTheBox) {
  shell().nGensyoku = 0;
  DibPtr pair = MakeEye(600, 150, 3);
  AnimatedThumbnails frames = MakeAnimatedThumbnails(pair.get());
  ASSERT_TRUE(frames.left && frames.right);
  EXPECT_EQ(GetDibWidth(frames.left.get()), 220);
  EXPECT_EQ(GetDibHeight(frames.left.get()), 110);
  EXPECT_EQ(GetDibWidth(frames.right.get()), 220);
}

TEST(PreviewWindowArithmetic, CentreFitAndWheel) {
  // 400 x 300 in a 600 x 500 client at 100 %: centred, no scrolling.
  EXPECT_EQ(PreviewOrigin(400, 600, 0), 100);
  EXPECT_EQ(PreviewOrigin(300, 500, 0), 100);
  EXPECT_EQ(PreviewScrollMax(400, 600), 0);
  EXPECT_EQ(PreviewScrollMax(900, 600), 300);
  EXPECT_EQ(PreviewOrigin(900, 600, 120), -120);
  // Fit: 400 x 300 in 600 x 600 shrinks the height by 150 and draws 600 x 450.
  PreviewFit fit = FitPreview(400, 300, 600, 600);
  EXPECT_EQ(fit.shrinkHeight, 150);
  EXPECT_EQ(fit.shrinkWidth, 0);
  EXPECT_EQ(fit.drawWidth, 600);
  EXPECT_EQ(fit.drawHeight, 450);
  fit = FitPreview(400, 300, 601, 450);  // slack under 3 pixels counts as none
  EXPECT_EQ(fit.shrinkWidth, 0);
  EXPECT_EQ(fit.drawHeight, 450);
  // One notch forward on 500 x 400 gives 550 x 440, centred above the strip.
  QRect window(10, 10, 500, 400);
  ASSERT_TRUE(WheelResizePreview(window, true, 1920, 1080));
  EXPECT_EQ(window, QRect((1920 - 550) / 2, (1080 - 440 - 24) / 2, 550, 440));
  QRect wide(0, 0, 1920, 600);
  EXPECT_FALSE(WheelResizePreview(wide, true, 1920, 1080));
  QRect tiny(0, 0, 105, 60);
  EXPECT_FALSE(WheelResizePreview(tiny, false, 1920, 1080));
  QRect tall(0, 0, 1000, 1050);
  ASSERT_TRUE(WheelResizePreview(tall, true, 1920, 1080));
  EXPECT_EQ(tall.height(), 1080 - 24);
}

// The bars step by 5 pixels and page by 50, whatever the window's size.
TEST(PreviewWindowWidget, ScrollBarsStepByFiveAndPageByFifty) {
  DibPtr image = MakeEye(1500, 1200, 0);
  PreviewWindow window(std::move(image), nullptr);
  window.resize(640, 480);
  window.show();
  QApplication::processEvents();
  for (QScrollBar* bar : {window.horizontalScrollBar(), window.verticalScrollBar()}) {
    ASSERT_GT(bar->maximum(), 100);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(bar->value(), 50);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(bar->value(), 55);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(bar->value(), 5);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(bar->value(), 0);
  }
}

TEST(PreviewWindowWidget, AlternatesTheTwoFramesAndTogglesFit) {
  SharedDib a = MakeEye(40, 30, 0), b = MakeEye(40, 30, 1);
  shell().nAniint = 5000;  // clamped to 600 by the timer
  PreviewWindow window(a, b);
  EXPECT_EQ(window.shownImage(), a.get());
  window.Swap();
  EXPECT_EQ(window.shownImage(), b.get());
  window.Swap();
  EXPECT_EQ(window.shownImage(), a.get());
  EXPECT_FALSE(window.fitMode());
  window.ToggleFit();
  EXPECT_TRUE(window.fitMode());
  PreviewWindow empty(nullptr, nullptr);
  empty.ToggleFit();  // without an image only the mode changes
  EXPECT_TRUE(empty.fitMode());
  PreviewWindow wheeled(nullptr, nullptr);
  wheeled.setGeometry(100, 100, 500, 400);
  const QRect before = wheeled.geometry();
  QWheelEvent turn(QPointF(10, 10), QPointF(110, 110), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(wheeled.viewport(), &turn);
  EXPECT_TRUE(wheeled.fitMode());
  EXPECT_EQ(wheeled.geometry(), before) << "no picture: the wheel does not resize";
  shell().nAniint = 10;
}

// Keys and clicks go through the window system's path, where a modal
// dialog's blocking applies.
void Wheel(QWidget* widget, QPoint at, int delta) {
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(widget, &event);
}

TEST_F(SaveHookSessionTest, ThePreviewTakesInputWhileTheSaveDialogIsModal) {
  DibPtr image = MakeEye(1500, 1200, 1);
  saveState().saveImage = DuplicateDib(image.get());
  saveState().saveDialogKind = 1;
  saveState().saveFileType = SaveJpeg;
  SaveDialogRequest request;
  request.title = "Enregistrer";
  request.folder = folder;
  request.fileName = "out";
  request.filters = OneImageSaveFilters();
  request.templateName = "SAVHOPTION";
  request.defaultExtension = "jpg";
  bool checked = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog);
    QPushButton* open = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->text() == QString::fromUtf8("Aperçu")) open = b;
    ASSERT_TRUE(open);
    open->click();
    auto* preview = dialog->findChild<PreviewWindow*>("EXEVIEW");
    ASSERT_TRUE(preview) << "the preview belongs to the dialog";
    ASSERT_TRUE(preview->isVisible());
    QApplication::processEvents();
    QWindow* window = preview->windowHandle();
    ASSERT_TRUE(window);
    // Its scroll bars move the picture; F and the right button switch the fit.
    QScrollBar* bar = preview->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    QTest::keyClick(window, Qt::Key_F);
    EXPECT_TRUE(preview->fitMode());
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_FALSE(preview->fitMode());
    const QSize before = preview->size();
    Wheel(preview->viewport(), QPoint(50, 50), -120);
    EXPECT_TRUE(preview->fitMode()) << "the wheel fits the picture and resizes the window";
    EXPECT_NE(preview->size(), before);
    // Esc closes the preview alone.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(preview->isVisible());
    EXPECT_TRUE(dialog->isVisible());
    checked = true;
    dialog->reject();
  });
  test::ModalGuard guard;  // a failed check above leaves the dialog open
  RunHookedSaveDialog(nullptr, request);
  EXPECT_TRUE(checked);
}

// The save dialog of one image with the program's caption drawing and its
// reduction stop; `step` runs in the open dialog, which is closed after it.
struct CaptionedSaveDialog {
  // Every caption the dialog showed, in order.
  std::vector<QString> captions;

  void Run(const SaveDialogRequest& request, const std::function<void(QFileDialog&)>& step) {
    // The program's caption drawing, with the test's scripted message boxes kept.
    platform::MessageBoxHandler scripted = platform::SetMessageBoxHandler(nullptr);
    platform::ProgressSink* previousSink = platform::GetProgressSink();
    platform::InstallQtServices();
    platform::SetMessageBoxHandler(scripted);
    platform::SetReductionInputProbe(platform::TakeWaitingPress);
    bool ran = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      CaptionRecorder recorder(*dialog, captions);
      step(*dialog);
      ran = true;
      dialog->reject();
    });
    test::ModalGuard guard;  // a failed check leaves the dialog open
    RunHookedSaveDialog(nullptr, request);
    platform::SetReductionInputProbe(nullptr);
    platform::SetProgressSink(previousSink);
    EXPECT_TRUE(ran);
  }

 private:
  class CaptionRecorder : public QObject {
   public:
    CaptionRecorder(QWidget& dialog, std::vector<QString>& captions) : dialog_(dialog), captions_(captions) {
      dialog.installEventFilter(this);
    }
    bool eventFilter(QObject* object, QEvent* event) override {
      if (object == &dialog_ && event->type() == QEvent::WindowTitleChange) captions_.push_back(dialog_.windowTitle());
      return false;
    }

   private:
    QWidget& dialog_;
    std::vector<QString>& captions_;
  };
};

QPushButton* PreviewButton(QWidget& dialog) {
  for (QPushButton* b : dialog.findChildren<QPushButton*>())
    if (b->text() == QString::fromUtf8("Aperçu")) return b;
  return nullptr;
}

SaveDialogRequest OneImageRequest(const std::string& folder, int fileType) {
  SaveDialogRequest request;
  request.title = "Enregistrer";
  request.folder = folder;
  request.fileName = "out";
  request.filters = OneImageSaveFilters();
  request.filterIndex = fileType + 1;
  request.templateName = "SAVHOPTION";
  request.defaultExtension = "jpg";
  return request;
}

// The percentages of the captions that are "N %", in order.
std::vector<int> CaptionPercents(const std::vector<QString>& captions, const QString& prefix = QString()) {
  std::vector<int> percents;
  const QRegularExpression pattern("^" + QRegularExpression::escape(prefix) + "(\\d+) %$");
  for (const QString& c : captions)
    if (QRegularExpressionMatch m = pattern.match(c); m.hasMatch()) percents.push_back(m.captured(1).toInt());
  return percents;
}

TEST_F(SaveHookSessionTest, ThePreviewShowsItsPercentageInTheDialogsCaption) {
  saveState().saveImage = MakeEye(2400, 1200, 1);  // a pair larger than the exact-size limit
  saveState().saveDialogKind = 1;
  saveState().saveFileType = SaveJpeg;
  CaptionedSaveDialog run;
  QString own;
  run.Run(OneImageRequest(folder, SaveJpeg), [&](QFileDialog& dialog) {
    own = dialog.windowTitle();
    QPushButton* preview = PreviewButton(dialog);
    ASSERT_TRUE(preview);
    preview->click();
    auto* window = dialog.findChild<PreviewWindow*>("EXEVIEW");
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(dialog.windowTitle(), own) << "the caption comes back";
  });
  const std::vector<int> percents = CaptionPercents(run.captions);
  ASSERT_GE(percents.size(), 3u) << "the encoding and the reading show their progress";
  EXPECT_TRUE(std::any_of(percents.begin(), percents.end(), [](int p) { return p > 0 && p < 100; }));
  ASSERT_FALSE(run.captions.empty());
  EXPECT_EQ(run.captions.back(), own);
  EXPECT_EQ(shell().progressTitleWindow, nullptr) << "the dialog is the progress window only while it previews";
  EXPECT_EQ(CurrentUiProgressTarget(), UiProgressTarget::StatusBar);
}

// A key or button press waiting for the dialog during the preview's colour
// reduction asks whether to stop: Yes leaves no reduced image and no preview,
// No goes on.
TEST_F(SaveHookSessionTest, APressDuringThePreviewsReductionOffersToStopIt) {
  saveState().saveImage = MakeEye(600, 300, 1);
  saveState().saveDialogKind = 1;
  saveState().saveFileType = SaveGif;
  CaptionedSaveDialog run;
  QString own;
  run.Run(OneImageRequest(folder, SaveGif), [&](QFileDialog& dialog) {
    own = dialog.windowTitle();
    QPushButton* preview = PreviewButton(dialog);
    ASSERT_TRUE(preview);
    QWindow* window = dialog.windowHandle();
    ASSERT_TRUE(window);
    // A key press waits in the queue as the preview starts: Yes stops.
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    boxes.Answer(platform::IDYES);
    preview->click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, LoadResString(2734));
    EXPECT_EQ(boxes.shown()[0].caption, LoadResString(2689));
    EXPECT_EQ(boxes.shown()[0].owner, platform::ToWindowRef(&dialog));
    EXPECT_FALSE(saveState().reducedSaveImage);
    EXPECT_FALSE(dialog.findChild<PreviewWindow*>("EXEVIEW"));
    EXPECT_EQ(dialog.windowTitle(), own);
    // A right-button press answered No: the preview is made.
    const QPointF at(10, 10);
    QCoreApplication::postEvent(window, new QMouseEvent(QEvent::MouseButtonPress, at, at, window->mapToGlobal(at),
                                                        Qt::RightButton, Qt::RightButton, Qt::NoModifier));
    boxes.Answer(platform::IDNO);
    preview->click();
    EXPECT_EQ(boxes.shown().size(), 2u);
    EXPECT_TRUE(saveState().reducedSaveImage);
    auto* shown = dialog.findChild<PreviewWindow*>("EXEVIEW");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(dialog.windowTitle(), own);
  });
  EXPECT_FALSE(CaptionPercents(run.captions, QString::fromUtf8("Couleurs réduites ")).empty())
      << "the reduction's percentage is shown in the caption";
  EXPECT_TRUE(std::filesystem::is_empty(folder)) << "a preview writes nothing";
}


// The pixel a preview window at 100 % paints at the centre of `picture`, and
// that centre's own colour.
QRgb PaintedCentre(PreviewWindow& window, const PackedDib* picture) {
  const QImage painted = window.viewport()->grab().toImage();
  const int w = GetDibWidth(picture), h = GetDibHeight(picture);
  return painted.pixel(PreviewOrigin(w, painted.width(), 0) + w / 2, PreviewOrigin(h, painted.height(), 0) + h / 2);
}
QRgb PictureCentre(const PackedDib* dib) {
  const QImage image = DibToQImage(dib);
  return image.pixel(image.width() / 2, image.height() / 2);
}

// With the preview open, every change of the options drops the dialog's
// picture: the window still paints a whole one (under ASan a freed one
// aborts here).
TEST_F(SaveHookSessionTest, ThePreviewPaintsAWholePictureAfterEachOptionChange) {
  DibPtr image = MakeEye(160, 120, 1);
  frame().nQuality = 90;
  frame().nTgtSize = {0, 300000};
  shell().nGensyoku = 0;
  struct Change {
    const char* name;
    int fileType;
    std::function<void(SaveHookSession&)> apply;
  } changes[] = {
      {"quality", SaveJpeg, [](SaveHookSession& s) { s.SetQuality(10); }},
      {"target size", SaveJpeg, [](SaveHookSession& s) { s.SetTargetSize(true, 2000); }},
      {"target bytes", SaveJpeg, [](SaveHookSession& s) { s.SetTargetBytes(1500); }},
      {"sampling", SaveJpeg, [](SaveHookSession& s) { s.SetSamplingChoice(2); }},
      {"file type", SaveJpeg, [](SaveHookSession& s) { s.SelectListIndex(SaveBmp); }},
      {"colours", SaveGif, [](SaveHookSession& s) { s.SetColourReduction(7); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    saveState().saveFileType = c.fileType;
    SaveHookSession session(image.get(), 1);
    const auto preview = session.MakePreviewImage();
    ASSERT_TRUE(preview);
    DibPtr shown = DuplicateDib(&*preview);
    PreviewWindow window(preview, nullptr);
    window.resize(400, 300);
    window.show();
    c.apply(session);
    EXPECT_FALSE(session.previewImage()) << "the change drops the dialog's picture";
    EXPECT_EQ(PaintedCentre(window, shown.get()), PictureCentre(shown.get())) << "the window paints the picture it was given";
  }
  frame().nTgtSize = {0, 300000};
  shell().nGensyoku = 0;
}

// The open preview follows the options: after a change it shows the output
// as it would now be stored, painted whole.
TEST_F(SaveHookSessionTest, TheOpenPreviewShowsTheOutputOfTheNewOptions) {
  saveState().saveImage = MakeEye(300, 200, 1);
  saveState().saveDialogKind = 1;
  saveState().saveFileType = SaveJpeg;
  frame().nQuality = 95;
  frame().nTgtSize = {0, 300000};
  CaptionedSaveDialog run;
  run.Run(OneImageRequest(folder, SaveJpeg), [&](QFileDialog& dialog) {
    QPushButton* open = PreviewButton(dialog);
    ASSERT_TRUE(open);
    open->click();
    auto* window = dialog.findChild<PreviewWindow*>("EXEVIEW");
    ASSERT_TRUE(window && window->isVisible());
    ASSERT_TRUE(window->shownImage());
    DibPtr fine = DuplicateDib(window->shownImage());
    const size_t bytes = size_t(GetDibRowBytes(300, 24)) * 200;
    auto quality = dialog.findChildren<QSlider*>();
    ASSERT_EQ(quality.size(), 1);
    quality[0]->setValue(3);
    EXPECT_TRUE(QTest::qWaitFor([&] {
      const PackedDib* now = window->shownImage();
      return now && GetDibWidth(now) == 300 && std::memcmp(GetDibBits(now), GetDibBits(fine.get()), bytes) != 0;
    }, 20000)) << "the window takes the picture encoded at the new quality";
    EXPECT_EQ(PaintedCentre(*window, window->shownImage()), PictureCentre(window->shownImage()));
    EXPECT_TRUE(window->isVisible());
  });
}

// The luminance sampling factors (h, v) of a JPEG file, read with libjpeg.
std::pair<int, int> LumaSampling(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return {0, 0};
  jpeg_decompress_struct codec{};
  JpegErrorExit error{};
  codec.err = InstallJpegErrorExit(error);
  std::pair<int, int> factors{0, 0};
  if (setjmp(error.jump) == 0) {
    jpeg_create_decompress(&codec);
    jpeg_stdio_src(&codec, file);
    if (jpeg_read_header(&codec, TRUE) == JPEG_HEADER_OK && codec.num_components == 3)
      factors = {codec.comp_info[0].h_samp_factor, codec.comp_info[0].v_samp_factor};
  }
  jpeg_destroy_decompress(&codec);
  std::fclose(file);
  return factors;
}

// The save commands with the real hooked dialog: `drive` runs on it once it
// is open and ends it (a guard closes it should a check fail first).
class RealSaveDialog : public SaveFixture {
 protected:
  void SetUp() override {
    SaveFixture::SetUp();
    SaveHost host{services};
    host.ui = &ui;
    host.runSaveDialog = [this](const SaveDialogRequest& request) {
      // After what the dialog queued as it opened (the name following the type).
      QTimer::singleShot(0, [this] {
        QTimer::singleShot(0, [this] {
          if (auto* dialog = dynamic_cast<FileDialogHost*>(QApplication::activeModalWidget())) drive(*dialog);
        });
      });
      test::ModalGuard guard;
      return RunHookedSaveDialog(nullptr, request);
    };
    commands = std::make_unique<SaveCommands>(std::move(host));
  }
  // Accepts the dialog with `name` typed in its folder.
  static void SaveAs(FileDialogHost& dialog, const QString& name) {
    dialog.SetTypedName(name);
    static_cast<QDialog&>(dialog).accept();
  }
  static void RightDoubleClick(QWidget* panel) {
    const QPointF at(2, 2);
    QMouseEvent event(QEvent::MouseButtonDblClick, at, panel->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &event);
  }
  static int64_t ShownBytes(QWidget* panel) {
    static const QRegularExpression number("(\\d+) octets");
    for (QLabel* label : panel->findChildren<QLabel*>())
      if (QRegularExpressionMatch m = number.match(label->text()); m.hasMatch() && label->isVisibleTo(panel))
        return m.captured(1).toLongLong();
    return -1;
  }
  std::function<void(FileDialogHost&)> drive;
};

// The subsampling group of an anaglyph JPEG appears with a right double-click
// on the panel, and each of its buttons is the sampling of the written file.
TEST_F(RealSaveDialog, ARightDoubleClickShowsTheSubsamplingAndEachChoiceReachesTheFile) {
  shell().displayMode = GrayAnaglyph;
  saveState().saveFileType = SaveJpeg;
  frame().nQuality = 90;
  struct Case {
    int button;  // -1: hidden again by a second right double-click
    std::pair<int, int> luma;
  } cases[] = {{3275, {2, 2}}, {3276, {1, 2}}, {3277, {1, 1}}, {-1, {2, 2}}};
  std::map<int, int64_t> bytes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    const QString name = QString("anaglyph%1.jpg").arg(c.button);
    drive = [&](FileDialogHost& dialog) {
      QWidget* panel = dialog.panel();
      auto* group = panel->findChild<QGroupBox*>("3273");
      EXPECT_TRUE(group);
      if (!group) return dialog.reject();
      EXPECT_EQ(group->title(), QString::fromUtf8("S/s-échantillonnage couleur YCbCr"));
      // Shown by the first double-click, then kept while the program runs.
      EXPECT_EQ(group->isVisibleTo(panel), c.button != 3275);
      if (c.button == 3275 || c.button == -1) RightDoubleClick(panel);
      EXPECT_EQ(group->isVisibleTo(panel), c.button != -1);
      if (c.button > 0) {
        auto* radio = group->findChild<QRadioButton*>(QString::number(c.button));
        EXPECT_TRUE(radio);
        if (radio) radio->click();
        bytes[c.button] = ShownBytes(panel);  // measured again for the new sampling
      }
      SaveAs(dialog, name);
    };
    commands->Run(2001);
    EXPECT_EQ(LumaSampling(folder + name.toStdString()), c.luma);
  }
  EXPECT_GT(bytes[3277], bytes[3275]) << "the size shown follows the sampling";
  EXPECT_EQ(saveState().samplingOptionsShown, 0);
  // Outside the anaglyph and single-image modes the group is not offered.
  shell().displayMode = SideBySide;
  saveState().samplingOptionsShown = 1;
  saveState().samplingChoice = 2;
  drive = [&](FileDialogHost& dialog) {
    EXPECT_FALSE(dialog.panel()->findChild<QGroupBox*>("3273")->isVisibleTo(dialog.panel()));
    SaveAs(dialog, "pair.jpg");
  };
  commands->Run(2001);
  EXPECT_EQ(LumaSampling(folder + "pair.jpg"), std::make_pair(2, 2));
}

// The dialog asks nothing about an existing file: the command asks the door
// about the very file, once (the one-image saves in the dialog's own words).
TEST_F(RealSaveDialog, AnExistingFileIsAskedAboutOnceByTheCommand) {
  struct Case {
    int command;
    const char *typed, *existing;
  } cases[] = {{2001, "one.jpg", "one.jpg"}, {2229, "anim.gif", "anim.gif"}, {2105, "two.jpg", "two_l.jpg"},
               {2108, "three.mpo", "three.mpo"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const bool oneImage = c.command == 2001 || c.command == 2229;
    test::WriteFileBytes(folder + c.existing, "old");
    ui.shown.clear();
    ui.answers = {oneImage ? platform::IDYES : platform::IDOK};
    bool dialogAsks = true;
    drive = [&](FileDialogHost& dialog) {
      dialogAsks = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
      SaveAs(dialog, c.typed);
    };
    commands->Run(c.command);
    EXPECT_FALSE(dialogAsks);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0], oneImage ? ReplaceExistingText(c.existing) : LoadResString(2512));
    EXPECT_NE(test::ReadFileBytes(folder + c.existing), "old");
  }
}

// After a one-image save of another type the MPO dialog is a JPEG one: it
// proposes ".mpo", shows the JPEG controls, writes the MPO under that name,
// and the one-image type is kept for the next one-image save.
TEST_F(RealSaveDialog, TheMpoDialogAfterAnotherTypeProposesAndWritesMpo) {
  for (int type : {SaveGif, SaveBmp, SavePng, SaveTiff}) {
    SCOPED_TRACE(type);
    saveState().saveFileType = type;
    QString proposed;
    const bool write = type == SaveGif;
    drive = [&](FileDialogHost& dialog) {
      proposed = dialog.TypedName();
      QWidget* panel = dialog.panel();
      EXPECT_TRUE(panel->findChild<QSlider*>()->isVisibleTo(panel)) << "the quality of a JPEG";
      if (write) static_cast<QDialog&>(dialog).accept();
      else dialog.reject();
    };
    commands->Run(2108);
    EXPECT_EQ(proposed, "pair.mpo");
    EXPECT_EQ(saveState().saveFileType, type);
  }
  const std::string mpo = test::ReadFileBytes(folder + "pair.mpo");
  ASSERT_GT(mpo.size(), 4u);
  EXPECT_EQ(mpo.substr(0, 2), "\xFF\xD8");
  EXPECT_NE(mpo.find("MPF"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder + "pair.gif"));
}

// Choosing another type in the list, as a user does, gives the name that
// type's own extension in lower case, whatever the list's pattern says; a
// name without a dot simply gets it appended.
TEST_F(RealSaveDialog, ANewTypeInTheListGivesTheNameItsExtension) {
  for (auto [start, want] : {std::pair{"pair.jpg", "pair.png"}, {"pair", "pair.png"}}) {
    SCOPED_TRACE(start);
    saveState().saveFileType = SaveJpeg;
    QStringList names;
    drive = [&, start = QString(start)](FileDialogHost& dialog) {
      dialog.SetTypedName(start);
      auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
      ASSERT_TRUE(types);
      types->setFocus();
      for (int i = 0; i < SavePng; ++i) {
        QTest::keyClick(types, Qt::Key_Down);
        names << dialog.TypedName();
      }
      EXPECT_FALSE(dialog.panel()->findChild<QSlider*>()->isVisibleTo(dialog.panel())) << "no quality for PNG";
      static_cast<QDialog&>(dialog).accept();
    };
    commands->Run(2001);
    EXPECT_EQ(names.value(0), "pair.bmp");
    EXPECT_EQ(names.value(SavePng - 1), QString(want));
    EXPECT_EQ(saveState().saveFileType, SavePng);
    EXPECT_TRUE(std::filesystem::exists(folder + want));
    std::filesystem::remove(folder + want);
  }
}

// A name typed without an extension after the type was chosen is saved with
// that type's extension and bytes, in the one-image and the two-file saves.
TEST_F(RealSaveDialog, ANameTypedWithoutExtensionTakesTheChosenTypes) {
  struct Case {
    int command, listIndex;  // 0-based entry of the dialog's list
    const char* extension;
    std::string magic;
  } cases[] = {{2001, 0, ".jpg", "\xFF\xD8"}, {2001, 1, ".bmp", "BM"},        {2001, 2, ".jps", "\xFF\xD8"},
               {2001, 3, ".stj", "\xFF\xD8"}, {2001, 4, ".png", "\x89PNG"},   {2001, 5, ".tif", "II*"},
               {2001, 6, ".gif", "GIF8"},     {2105, 0, ".jpg", "\xFF\xD8"}, {2105, 2, ".png", "\x89PNG"},
               {2105, 4, ".gif", "GIF8"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.command << " " << c.extension);
    saveState().saveFileType = SaveBmp;
    const QString name = QString("typed%1").arg(c.listIndex);
    drive = [&](FileDialogHost& dialog) {
      auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
      ASSERT_TRUE(types);
      types->setFocus();
      while (types->currentIndex() > 0) QTest::keyClick(types, Qt::Key_Up);
      for (int i = 0; i < c.listIndex; ++i) QTest::keyClick(types, Qt::Key_Down);
      SaveAs(dialog, name);
    };
    commands->Run(c.command);
    const std::string base = folder + name.toStdString();
    const std::string file = c.command == 2001 ? base + c.extension : base + "_l" + c.extension;
    EXPECT_EQ(test::ReadFileBytes(file).substr(0, c.magic.size()), c.magic);
    if (std::string(c.extension) != ".bmp") EXPECT_FALSE(std::filesystem::exists(base + ".bmp"));
    if (c.command == 2105) EXPECT_FALSE(std::filesystem::exists(base + "_l.bmp"));
  }
}

// Letters typed in the dialog that would send an eye into another folder are
// refused with a word as the dialog closes: nothing is written, and neither
// the program nor its stored settings keep them.
TEST_F(RealSaveDialog, TypedLettersThatLeaveTheFolderAreRefused) {
  std::filesystem::create_directories(folder + "eyes_l");
  frame().Leftname = "_l";
  frame().Rightname = "_r";
  WriteSettingString("Leftname", "_l");
  drive = [&](FileDialogHost& dialog) {
    QLineEdit* left = nullptr;
    for (QLineEdit* edit : dialog.panel()->findChildren<QLineEdit*>())
      if (edit->text() == "_l") left = edit;
    EXPECT_TRUE(left);
    if (!left) return dialog.reject();
    left->setText("_l/x");
    SaveAs(dialog, "eyes.png");
  };
  commands->Run(2105);
  ASSERT_FALSE(ui.shown.empty());
  EXPECT_EQ(ui.shown.back(), EyeLettersOutsideFolderText("_l/x"));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
  EXPECT_EQ(frame().Leftname, "_l");
  std::string stored;
  ReadSettingString("Leftname", stored);
  EXPECT_EQ(stored, "_l");
}

// Every change of the target size drops the preview: the next one is the
// picture at the new size.
TEST_F(SaveHookSessionTest, ANewTargetSizeMakesTheNextPreviewAgain) {
  DibPtr image = MakeEye(440, 200, 1);
  saveState().saveFileType = SaveJpeg;
  SaveHookSession session(image.get(), 1);
  session.SetTargetSize(true, 200000);
  const auto large = session.MakePreviewImage();
  ASSERT_TRUE(large);
  DibPtr first = DuplicateDib(&*large);
  session.SetTargetBytes(1500);
  EXPECT_FALSE(session.previewImage());
  EXPECT_EQ(frame().nTgtSize[1], 1500);
  const auto small = session.MakePreviewImage();
  ASSERT_TRUE(small);
  EXPECT_NE(std::memcmp(GetDibBits(first.get()), GetDibBits(&*small), size_t(GetDibRowBytes(440, 24)) * 200), 0)
      << "the preview is encoded for the new target";
}

}  // namespace
}  // namespace lentiva::test
