/*
 * Lets the user line up the images of a batch job: a matching point for each image and one crop
 * rectangle for all, written into the session as soon as they are set. Each image is shown shifted
 * so that its point falls on the first entry's. Load reads the current entry, Refresh shifts it
 * and Show hands it to the view, which paints it and sends mouse events back to Mouse, where the
 * pressed tool button decides their meaning. A mask over all entries and a short animation help to
 * check the result.
 */
#include "batch/dialogs/multi_adjust_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "batch/batch_wizard.h"
#include "batch/multi_adjust.h"
#include "core/dib_qimage.h"
#include "formats/file_lists.h"
#include "formats/jpeg_reader.h"
#include "formats/slot_loader.h"
#include "shell/state/codec_params.h"
#include "shell/state/decoration_params.h"

namespace lentiva {

// Gives a 24-bit image, or null when nothing could decode the file. JPEG and JPS files go first
// through the reader that applies their orientation.
DibPtr LoadImageForAdjust(const std::string& path) {
  DibPtr image;
  if (GetExtensionKind(path) == ExtensionKind::Jpeg || GetExtensionKind(path) == ExtensionKind::Jps) {
    int w = 0, h = 0;
    image = LoadOrientedJpegAsDib(path, &w, &h, 0, UiProgress());
  }
  // Reached by the other formats, and by a JPEG the first reader gave up on.
  if (!image) {
    ImageSourceType type = ImageSourceType::None;
    image = DecodeImageFile(path, type, DecodeOptionsOf(shell(), UiProgress()));
  }
  if (image && GetDibBitCount(image.get()) != 24) image = ConvertDibTo24Bit(image.get());
  return image;
}

namespace {

// Draws what the dialog puts into its public fields; after a change the dialog must call update().
// Marker, crop and cross are in pixels of the shown image and are mapped to the widget only while
// painting, so they survive resizing and scrolling.
class AdjustView : public QWidget {
 public:
  explicit AdjustView(QWidget* parent) : QWidget(parent) {
    // Without tracking, moves arrive only while a button is held, and the cross lines and the
    // position in the title would stand still.
    setMouseTracking(true);
    setMinimumSize(320, 240);
    setObjectName("control3213");
  }
  const PackedDib* image = nullptr;
  QImage shown;
  bool fullSize = false;
  int scrollX = 0, scrollY = 0;
  // A negative coordinate means no line on that axis.
  ViewPoint marker{-1, -1};
  std::array<int, 4> crop{0, 0, 0, 0};
  bool crossHair = false;
  ViewPoint cross;
  QImage testFrame;  // while the test animation runs
  std::function<void(ViewPoint, Qt::MouseButtons, QEvent::Type)> onMouse;

  // Worked out afresh from the present widget size. Painting and Mouse both use it, so a click
  // hits the pixel that is drawn there.
  AdjustMapping Mapping() const {
    return MapAdjustView(shown.width(), shown.height(), width(), height(), fullSize, scrollX, scrollY);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::darkGray);
    // While the test runs its frame replaces the image, and no marker, crop or cross is drawn.
    if (!testFrame.isNull()) {
      p.drawImage((width() - testFrame.width()) / 2, (height() - testFrame.height()) / 2, testFrame);
      return;
    }
    if (shown.isNull()) return;
    const AdjustMapping m = Mapping();
    // At full size the visible part is cut out at the scroll position, unscaled; otherwise the
    // whole image is scaled into the margins.
    if (m.fullSize) {
      p.drawImage(QPoint(m.marginX, m.marginY), shown, QRect(m.scrollX, m.scrollY, m.drawnWidth, m.drawnHeight));
    } else {
      p.drawImage(QRect(m.marginX, m.marginY, m.drawnWidth, m.drawnHeight), shown);
    }
    p.setPen(QPen(Qt::red, 1));
    const ViewPoint v = ImageToView(m, marker.x, marker.y);
    if (marker.x >= 0 && v.x > 0 && v.x < width()) p.drawLine(v.x, m.marginY, v.x, m.marginY + m.drawnHeight);
    if (marker.y >= 0 && v.y > 0 && v.y < height()) p.drawLine(m.marginX, v.y, m.marginX + m.drawnWidth, v.y);
    // The cleared rectangle 0,0,0,0 is not drawn.
    if (crop[0] > 0 && crop[1] > 0) {
      const ViewPoint a = ImageToView(m, crop[0], crop[1]), b = ImageToView(m, crop[2], crop[3]);
      if (b.x < width() && b.y < height()) p.drawRect(QRect(QPoint(a.x, a.y), QPoint(b.x, b.y)).normalized());
    }
    if (crossHair) {
      const ViewPoint c = ImageToView(m, cross.x, cross.y);
      // Inverts the pixels under the lines, so they show on any colour. It applies to all later
      // drawing of this painter, so the cross must stay last.
      p.setCompositionMode(QPainter::RasterOp_NotDestination);
      if (c.x > 0 && c.x < width()) p.drawLine(c.x, m.marginY, c.x, m.marginY + m.drawnHeight);
      if (c.y > 0 && c.y < height()) p.drawLine(m.marginX, c.y, m.marginX + m.drawnWidth, c.y);
    }
  }
  void mousePressEvent(QMouseEvent* e) override { Forward(e); }
  void mouseMoveEvent(QMouseEvent* e) override { Forward(e); }
  void mouseReleaseEvent(QMouseEvent* e) override { Forward(e); }

 private:
  void Forward(QMouseEvent* e) {
    if (onMouse) onMouse({int(e->position().x()), int(e->position().y())}, e->buttons(), e->type());
  }
};

// Keeps one current entry, index_, and the tool buttons. Pointing, cropping and the mask release
// each other where they would clash, and each of them ends a running test.
class MultiAdjustDialog : public QDialog {
 public:
  MultiAdjustDialog(QWidget* parent, BatchWizardSession& session) : QDialog(parent), session_(session) {
    setWindowTitle("Images Multiples");
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto toggle = [&](int id, const char* text) {
      auto* b = new QPushButton(text, this);
      b->setCheckable(true);
      b->setObjectName(QString("control%1").arg(id));
      row->addWidget(b);
      return b;
    };
    full_ = toggle(3182, "Taille 100%");
    test_ = toggle(1008, "Test");
    point_ = toggle(1004, "Pointage");
    crop_ = toggle(3102, "Recadrer");
    mask_ = toggle(1007, "Masque");
    auto* next = new QPushButton("Image Suiv.", this);
    auto* previous = new QPushButton("Image Préc.", this);
    row->addWidget(next);
    row->addWidget(previous);
    layout->addLayout(row);
    view_ = new AdjustView(this);
    layout->addWidget(view_, 1);
    auto* box = new QDialogButtonBox(this);
    box->addButton("OK", QDialogButtonBox::AcceptRole);
    box->addButton("Annuler", QDialogButtonBox::RejectRole);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    // Buttons in a dialog are auto-default, so Enter could press one of these instead of OK.
    for (QPushButton* b : {full_, test_, point_, crop_, mask_, next, previous}) b->setAutoDefault(false);
    connect(next, &QPushButton::clicked, this, [this] { Step(1); });
    connect(previous, &QPushButton::clicked, this, [this] { Step(-1); });
    // The tools listen to clicked, not toggled: setChecked from code doesn't emit clicked, so one
    // tool can release another without setting off its handler.
    connect(full_, &QPushButton::clicked, this, [this](bool on) {
      LeaveTest();
      view_->fullSize = on;
      view_->update();
    });
    connect(point_, &QPushButton::clicked, this, [this](bool on) {
      LeaveTest();
      crop_->setChecked(false);
      // Points are set on the unmasked image, so the mask is dropped first.
      if (on && mask_->isChecked()) SetMask(false);
    });
    connect(crop_, &QPushButton::clicked, this, [this](bool on) {
      LeaveTest();
      point_->setChecked(false);
      // Choosing the tool discards the old rectangle before a new one is drawn.
      if (on) SetCrop({0, 0, 0, 0});
    });
    connect(mask_, &QPushButton::clicked, this, [this](bool on) {
      LeaveTest();
      SetMask(on);
    });
    connect(test_, &QPushButton::clicked, this, [this](bool on) { on ? StartTest() : LeaveTest(); });
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] { ShowTestFrame(NextTestImage(testIndex_, int(tests_.size()))); });
    view_->onMouse = [this](ViewPoint p, Qt::MouseButtons buttons, QEvent::Type type) { Mouse(p, buttons, type); };
    // Each opening starts without a crop, while the points already in the session are kept.
    session_.adjustCrop() = {0, 0, 0, 0};
    resize(900, 640);
    if (decorations().enlargeDialogNextTime == 1) setWindowState(Qt::WindowMaximized);
    Load();
  }

 private:
  int Count() const { return int(session_.files().size()); }
  // Needs an entry for each file: Refresh, UpdateTitle and Mouse index it by index_ without a
  // check.
  std::vector<std::array<int, 2>>& Points() { return session_.adjustPoints(); }

  void Load() {
    // Folder and name are joined as they are, so the folder must bring its own slash. An
    // unreadable file gives null and an empty view.
    loaded_ = Count() ? LoadImageForAdjust(session_.processFolder() + session_.files()[size_t(index_)]) : nullptr;
    Refresh();
    // Refresh has just made a new copy without the mask, so a mask in use must be applied again
    // for each entry.
    if (mask_->isChecked() && maskImage_ && shownImage_) BlackenMaskedPixels(shownImage_.get(), maskImage_.get());
    Show();
  }

  // The shown image: the loaded one moved onto the first entry's point.
  void Refresh() {
    // With the first point at 100,80 and this entry's at 90,85 the shift is 10,-5, which brings
    // pixel 90,85 to 100,80.
    const ViewPoint shift = EntryShift(Points(), index_);
    shownImage_ = loaded_ ? ShiftDib(loaded_.get(), shift.x, shift.y) : nullptr;
    const auto& own = Points()[size_t(index_)];
    const bool shifted = shift.x != 0 || shift.y != 0;
    // A shifted image has its point where the first entry's is, so that is where the marker goes;
    // an unshifted one uses its own point.
    view_->marker = shifted ? ViewPoint{Points()[0][0], Points()[0][1]} : ViewPoint{own[0], own[1]};
  }

  void Show() {
    view_->shown = shownImage_ ? DibToQImage(shownImage_.get()) : QImage();
    view_->crop = session_.adjustCrop();
    view_->update();
    UpdateTitle({0, 0});
  }

  void UpdateTitle(ViewPoint at) {
    if (!Count()) return;
    const auto& own = Points()[size_t(index_)];
    // Reads like "b.jpg(2/5) [90,85] 12,40": entry, its point, then the mouse position in the
    // file's own pixels.
    setWindowTitle(QString("%1(%2/%3) [%4,%5] %6,%7")
                       .arg(QString::fromStdString(session_.files()[size_t(index_)]))
                       .arg(index_ + 1)
                       .arg(Count())
                       .arg(own[0])
                       .arg(own[1])
                       .arg(at.x)
                       .arg(at.y));
  }

  void Step(int step) {
    LeaveTest();
    index_ = StepEntry(index_, Count(), step);
    Load();
  }

  // Session and view each hold the rectangle; changing it only here keeps them equal.
  void SetCrop(std::array<int, 4> c) {
    session_.adjustCrop() = c;
    view_->crop = c;
    view_->update();
  }

  void SetMask(bool on) {
    // Needed for calls that don't come from the button itself, as when pointing switches the mask
    // off.
    mask_->setChecked(on);
    if (!on) {
      maskImage_.reset();
      // Black pixels can't be undone in place, so the shown image is made again from the unmasked
      // loaded_.
      Refresh();
      Show();
      return;
    }
    crop_->setChecked(false);
    point_->setChecked(false);
    if (!shownImage_) return;
    maskImage_ = CreateDib(GetDibWidth(shownImage_.get()), GetDibHeight(shownImage_.get()), 24);
    if (!maskImage_) return;
    // Starts white, and each entry can only add black to it, so the mask gathers the masked pixels
    // of all entries.
    FillDibWhite(maskImage_.get());
    for (int k = 0; k < Count(); ++k) {
      setWindowTitle(QString("Mask making (%1/%2)").arg(k + 1).arg(Count()));
      DibPtr image = LoadImageForAdjust(session_.processFolder() + session_.files()[size_t(k)]);
      // Entries that can't be read or differ in size from the shown image are left out of the
      // mask.
      if (!image || GetDibWidth(image.get()) != GetDibWidth(maskImage_.get()) ||
          GetDibHeight(image.get()) != GetDibHeight(maskImage_.get()))
        continue;
      // Shifted as in the view, so that the mask lines up with the image it is laid over.
      const ViewPoint shift = EntryShift(Points(), k);
      DibPtr moved = ShiftDib(image.get(), shift.x, shift.y);
      if (moved) BlackenMaskedPixels(maskImage_.get(), moved.get());
    }
    BlackenMaskedPixels(shownImage_.get(), maskImage_.get());
    Show();
  }

  void StartTest() {
    tests_.clear();
    const auto c = session_.adjustCrop();
    // Starts from the first entry, not the current one, and takes no more images than
    // TestImageCount allows.
    for (int k = 0; k < TestImageCount(Count()); ++k) {
      setWindowTitle(QString("Test image making (%1/%2)").arg(k + 1).arg(TestImageCount(Count())));
      DibPtr image = LoadImageForAdjust(session_.processFolder() + session_.files()[size_t(k)]);
      // Skipped files make tests_ shorter than the count, so positions in it needn't match entry
      // numbers.
      if (!image) continue;
      const ViewPoint shift = EntryShift(Points(), k);
      DibPtr moved = ShiftDib(image.get(), shift.x, shift.y);
      if (!moved) break;  // out of memory: animate those made
      QImage frame = DibToQImage(moved.get());
      // Cut only if the crop is more than 10 pixels wide and high: from 100 to 111 cuts, from 100
      // to 110 doesn't. A cleared or reversed rectangle fails the test too and shows the whole
      // image.
      if (c[2] - c[0] > 10 && c[3] - c[1] > 10) frame = frame.copy(QRect(c[0], c[1], c[2] - c[0], c[3] - c[1]));
      // Scaled once here, so the timer only has to swap finished frames.
      frame = frame.scaled(view_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
      if (frame.isNull()) break;
      tests_.push_back(std::move(frame));
    }
    // Nothing could be made, so the button is released and the normal view stays.
    if (tests_.empty()) {
      test_->setChecked(false);
      return;
    }
    testIndex_ = -1;
    ShowTestFrame(0);
    // Ten frames a second until LeaveTest stops the timer.
    timer_->start(100);
  }

  void ShowTestFrame(int i) {
    if (tests_.empty()) return;
    testIndex_ = i;
    view_->testFrame = tests_[size_t(i)];
    view_->update();
    setWindowTitle(QString("Testing (%1/%2)").arg(i + 1).arg(tests_.size()));
  }

  void LeaveTest() {
    // Each tool calls this first, so it returns at once when no test is running.
    if (!timer_->isActive() && tests_.empty()) return;
    timer_->stop();
    tests_.clear();
    test_->setChecked(false);
    // The null frame brings back the normal picture and makes Mouse respond again.
    view_->testFrame = QImage();
    view_->update();
  }

  void Mouse(ViewPoint p, Qt::MouseButtons buttons, QEvent::Type type) {
    if (view_->shown.isNull() || !view_->testFrame.isNull()) return;
    const AdjustMapping m = view_->Mapping();
    // This is a position in the shown, shifted image. Taking the shift off gives the one in the
    // file: with a shift of 10,-5, 100,80 becomes 90,85.
    const ViewPoint at = ViewToImage(m, p.x, p.y, view_->shown.width(), view_->shown.height());
    const ViewPoint shift = EntryShift(Points(), index_);
    const ViewPoint own{at.x - shift.x, at.y - shift.y};
    if (type == QEvent::MouseMove) {
      UpdateTitle(own);
      view_->crossHair = point_->isChecked() || crop_->isChecked();
      view_->cross = at;
      if (dragging_ && buttons & Qt::LeftButton) {
        // The picture follows the pointer: moving 5 to the right lowers scrollX by 5. The start
        // point moves along, so each event adds only its own distance.
        view_->scrollX = m.scrollX - (p.x - dragFrom_.x);
        view_->scrollY = m.scrollY - (p.y - dragFrom_.y);
        dragFrom_ = p;
      }
      view_->update();
      return;
    }
    if (type == QEvent::MouseButtonPress) {
      if (point_->isChecked()) {
        // Stored in the file's own pixels, because the shift changes with the points. The next
        // entry then comes up, so a whole series can be pointed click by click.
        Points()[size_t(index_)] = {own.x, own.y};
        view_->marker = at;
        Step(1);
      } else if (crop_->isChecked()) {
        cropFrom_ = at;
        cropping_ = true;
      } else {
        dragging_ = true;
        dragFrom_ = p;
      }
      return;
    }
    if (type == QEvent::MouseButtonRelease) {
      if (cropping_) {
        // Kept as drawn: a rectangle dragged up and left stores right < left.
        SetCrop({cropFrom_.x, cropFrom_.y, at.x, at.y});
        // The tool serves for one rectangle and then releases itself.
        crop_->setChecked(false);
        view_->crossHair = false;
      }
      cropping_ = dragging_ = false;
      view_->update();
    }
  }

  BatchWizardSession& session_;
  AdjustView* view_;
  QPushButton *full_, *test_, *point_, *crop_, *mask_;
  QTimer* timer_;
  int index_ = 0;
  // loaded_ stays as read, shownImage_ is its shifted and perhaps masked copy, and maskImage_ lies
  // in the shifted positions.
  DibPtr loaded_, shownImage_, maskImage_;
  // Empty unless a test is running; LeaveTest relies on this.
  std::vector<QImage> tests_;
  int testIndex_ = 0;
  bool dragging_ = false, cropping_ = false;
  ViewPoint dragFrom_, cropFrom_;
};

}  // namespace

// Returns 0 for OK and 1 for a cancelled dialog or an empty job. The check also protects Load,
// which reads the first point at once.
int RunMultiAdjustDialog(QWidget* parent, BatchWizardSession& session) {
  if (session.files().empty()) return 1;
  MultiAdjustDialog dialog(parent, session);
  return dialog.exec() == QDialog::Accepted ? 0 : 1;
}

}  // namespace lentiva
