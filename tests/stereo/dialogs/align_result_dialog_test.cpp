/*
 * Checks the texts of the alignment result and the dialog that shows them. The first test calls
 * the formatters directly, with integers that count tenths or whole pixels. The second fills an
 * AlignmentValues and a fit state, opens the dialog and reads its labels back by number. The open
 * dialog is reached through alignResultDialog(), so the test ends by closing it and expecting null
 * there.
 */
#include "stereo/dialogs/align_result_dialog.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include "stereo/alignment_values.h"
#include "stereo/control_point_fit.h"

namespace lentiva {
namespace {

TEST(AlignResultTexts, TenthsPixelsAndDepth) {
  EXPECT_EQ(FormatAlignTenths(12, " deg."), "1.2 deg.");
  EXPECT_EQ(FormatAlignTenths(-5, " deg."), "-0.5 deg.");
  EXPECT_EQ(FormatAlignTenths(-13, " %"), "-1.3 %");
  EXPECT_EQ(FormatAlignTenths(0, " "), "0.0 ");
  EXPECT_EQ(FormatAlignPixels(7), "7 Pixels");
  EXPECT_EQ(FormatAlignPixels(-7), "-7 Pixels");
  EXPECT_EQ(FormatNearFarDistance(40, 2000, 1), "1/50(40/2000)");
  // With 1 as the last argument, 1/20 gets the suffix while 1/50 above does not; with 0 the same
  // 1/20 stays bare.
  EXPECT_EQ(FormatNearFarDistance(100, 2000, 1), "1/20(100/2000) -> 1/25");
  EXPECT_EQ(FormatNearFarDistance(100, 2000, 0), "1/20(100/2000)");
  EXPECT_EQ(FormatNearFarDistance(0, 2000, 1), "-");
}

TEST(AlignResultDialog, ShowsTheCurrentValuesAndReplacesAnOpenOne) {
  AlignmentValues a;
  a.alignRotationL = 4, a.alignRotationR = -4, a.alignSizeL = 5, a.alignSizeR = -5;
  a.alignOffsetX = 24, a.alignOffsetY = -12, a.alignPerspectiveHR = -3, a.alignBarrelL = 0;
  ControlPointFitState fit;
  fit.nearFarDistance = 10, fit.alignImageWidth = 640, fit.alignMeanError = 0.25;
  AlignResultDialog* d = ShowAlignResultDialog(nullptr, a, fit, 1);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->objectName(), "ALIGN");
  EXPECT_EQ(d->LabelText(3610).toStdString(), "0.4 deg.");
  EXPECT_EQ(d->LabelText(3611).toStdString(), "-0.4 deg.");
  EXPECT_EQ(d->LabelText(3613).toStdString(), "-0.5 %");
  // The offsets are shown with their signs turned: alignOffsetY -12 reads 12 here, and
  // alignOffsetX 24 reads -24 below.
  EXPECT_EQ(d->LabelText(3616).toStdString(), "12 Pixels");
  EXPECT_EQ(d->LabelText(3617).toStdString(), "-24 Pixels");
  EXPECT_EQ(d->LabelText(3618).toStdString(), "1/64(10/640)");
  EXPECT_EQ(d->LabelText(3620).toStdString(), "-0.3 deg.");
  EXPECT_EQ(d->LabelText(3621).toStdString(), "0.250000 Pixels");
  EXPECT_EQ(d->LabelText(3622).toStdString(), "0.0 ");
  auto* closeButton = d->findChild<QWidget*>("1");
  ASSERT_TRUE(closeButton);
  EXPECT_TRUE(closeButton->isHidden());
  d->ShowCloseButton();
  EXPECT_FALSE(closeButton->isHidden());
  AlignResultDialog* again = ShowAlignResultDialog(nullptr, a, fit, 1);
  EXPECT_EQ(alignResultDialog(), again);
  again->close();
  // No event loop runs here, so a deferred delete would stay queued; sending it by hand destroys
  // the closed dialog before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(alignResultDialog(), nullptr);
}

}  // namespace
}  // namespace lentiva
