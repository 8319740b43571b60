// The file-properties dialog (FILEPROP).
#include "formats/dialogs/file_properties_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/dib_qimage.h"
#include "core/settings.h"

namespace lentiva {
namespace {

// Shows a picture's path, property table, image comment and Exif thumbnail in a modal dialog that
// can also put the texts on the clipboard. The list items hold no text: each carries a row number,
// and the delegate fetches the strings from the caller's content while painting and shortens them
// to the column's current width. The dialog and the delegate keep references to that content, so
// it must outlive them; RunFilePropertiesDialog ensures this by staying in exec() until the dialog
// ends. Copying reads the content as well, so the clipboard gets the full texts where the list
// shows an ellipsis.
constexpr int kThumbnailSide = 240;
constexpr int kRowRole = Qt::UserRole + 1;

// Draws the three texts of a row itself, fitted to the column widths.
class PropertyRowDelegate : public QStyledItemDelegate {
 public:
  PropertyRowDelegate(const std::vector<FilePropertyRow>& rows, QObject* parent)
      : QStyledItemDelegate(parent), rows_(rows) {}

  // Runs for one cell at a time; the row number comes from the item and the column picks id, item
  // or content. A number outside the table paints nothing.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.data(kRowRole).toInt();
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    const FilePropertyRow& r = rows_[row];
    const std::string& text = index.column() == 0 ? r.id : index.column() == 1 ? r.item : r.content;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    // The pen, font and clip set below belong to this cell; restore() gives the view its painter
    // back as it was for the next one.
    painter->save();
    painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
    painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
    painter->setFont(option.font);
    const QFontMetrics metrics(option.font);
    // 255 bytes and a terminating NUL make up the 256 passed as the buffer size. The cut comes
    // before the measuring because FitTextWithEllipsis returns a text that already fits without
    // looking at the size.
    std::string fitted = text.substr(0, 255);
    FitTextWithEllipsis(fitted, 256, option.rect.width(), [&](const std::string& s) {
      return metrics.horizontalAdvance(QString::fromUtf8(s.data(), static_cast<int>(s.size())));
    });
    // In a column too narrow even for "..." the text comes back whole, and this clip keeps it from
    // running into the next cell.
    painter->setClipRect(option.rect);
    painter->drawText(option.rect.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      QString::fromUtf8(fitted.data(), static_cast<int>(fitted.size())));
    painter->restore();
  }

 private:
  const std::vector<FilePropertyRow>& rows_;
};

// Draws the thumbnail from its top-left corner at its drawn size.
class ThumbnailView : public QWidget {
 public:
  ThumbnailView(const PackedDib* thumbnail, QWidget* parent) : QWidget(parent) {
    // With no thumbnail, or one without width or height, image_ stays null: has() is false,
    // nothing is painted and the group box keeps its plain title.
    if (thumbnail && GetDibWidth(thumbnail) > 0 && GetDibHeight(thumbnail) > 0) {
      // Any bit depth is drawn, as the system's stretching draws any DIB.
      DibPtr converted;
      // When the conversion yields nothing, the line below falls back to the thumbnail as given.
      if (GetDibBitCount(thumbnail) != 24) converted = ConvertDibTo24Bit(thumbnail);
      image_ = DibToBgrImage(converted ? converted.get() : thumbnail);
      if (!image_.isNull()) {
        auto [dw, dh] = ThumbnailDrawSize(image_.width(), image_.height());
        drawn_ = QSize(dw, dh);
      }
    }
    // The box is reserved with or without an image, so the layout is the same for both; 240 is
    // also the longer side of a landscape or portrait image scaled down.
    setMinimumSize(kThumbnailSide, kThumbnailSide);
  }
  QSize drawn() const { return drawn_; }
  bool has() const { return !image_.isNull(); }
  QSize imageSize() const { return image_.size(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), drawn_), image_);
  }

 private:
  QImage image_;
  QSize drawn_;
};

// One UTF-8 character back from the end.
void PopCharacter(std::string& text) {
  // Continuation bytes have the form 10xxxxxx, so popping goes on until a byte of another form,
  // the first of its character, is gone. For "é" (C3 A9), A9 is popped and the loop continues,
  // then C3 is popped and ends it.
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}

}  // namespace

int FitTextWithEllipsis(std::string& text, size_t bufferSize, int width,
                        const std::function<int(const std::string&)>& textWidth) {
  // The 4 pixels are the margins: paint starts the text 2 pixels in, which leaves 2 on the right.
  const int usable = width - 4;
  if (textWidth(text) <= usable) return 1;
  const int ellipsis = textWidth("...");
  std::string shortened = text;
  // Takes one character off before each test, so the longest beginning that fits together with the
  // dots wins. The last try is the empty string, which gives "..." alone. With a 256-byte buffer
  // at most 252 bytes are kept: 252 + 3 = 255, leaving one for the NUL.
  while (!shortened.empty()) {
    PopCharacter(shortened);
    if (textWidth(shortened) + ellipsis <= usable && shortened.size() + 3 < bufferSize) {
      text = shortened + "...";
      return 1;
    }
  }
  return 0;
}

// The strings go in as they are, unescaped, and the tabs let the rows paste into separate columns.
std::string FilePropertiesClipboardText(const std::string& path, const std::string& comment,
                                        const std::vector<FilePropertyRow>& rows) {
  std::string text = path + "\r\n\r\n";
  text += "Comment : \r\n" + comment + "\r\n\r\n";
  for (const FilePropertyRow& row : rows) text += row.id + "\t" + row.item + "\t" + row.content + "\r\n";
  return text;
}

QString ClipboardString(const std::string& bytes) {
  const QByteArray data = QByteArray::fromStdString(bytes);
  QString text = QString::fromUtf8(data);
  // Invalid sequences come back as U+FFFD; such text was no UTF-8.
  if (text.contains(QChar::ReplacementCharacter) && !data.contains("\xEF\xBF\xBD")) return QString::fromLatin1(data);
  return text;
}

// The shorter side follows in integer arithmetic, rounded down: 320 x 200 gives 240 and 200 * 240
// / 320 = 150. Multiplying first matters, since 200 / 320 alone would be 0.
std::pair<int, int> ThumbnailDrawSize(int width, int height) {
  if (width > height && width > kThumbnailSide) return {kThumbnailSide, height * kThumbnailSide / width};
  if (height > width && height > kThumbnailSide) return {width * kThumbnailSide / height, kThumbnailSide};
  return {width, height};
}

FilePropertiesDialog::FilePropertiesDialog(const FilePropertiesContent& content, QWidget* parent)
    : QDialog(parent), content_(content) {
  setObjectName("FILEPROP");
  setWindowTitle(QString::fromUtf8("Propriétés du fichier"));
  auto* path = new QLabel(QString::fromStdString(content.path), this);
  path->setObjectName("1252");
  path->setTextInteractionFlags(Qt::TextSelectableByMouse);

  list_ = new QTreeWidget(this);
  list_->setObjectName("1257");
  list_->setColumnCount(3);
  list_->setHeaderLabels({QString::fromStdString(LoadResString(1)), QString::fromStdString(LoadResString(2)),
                          QString::fromStdString(LoadResString(3))});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);  // the focus rectangle goes round the whole row
  list_->setSortingEnabled(false);
  list_->header()->setSectionsClickable(false);
  list_->header()->setStretchLastSection(false);
  // The view does not take ownership of a delegate, so the list is made its parent and deletes it.
  list_->setItemDelegate(new PropertyRowDelegate(content_.rows, list_));
  // The widths were chosen for an 8-point face 5 pixels wide on average; a
  // wider face widens them alike, so that "General" stays readable.
  const double scale = std::max(1.0, QFontMetrics(list_->font()).averageCharWidth() / 5.0);
  // At an average character width of 10 the scale is 2: the columns become 100, 410 and 470, and
  // the dialog opens 980 + 330 = 1310 wide. At 5 or less they stay 50, 205 and 235, and 490 + 330
  // gives the minimum of 820.
  for (int c = 0; c < 3; ++c) {
    columnWidths_[c] = static_cast<int>(columnWidths_[c] * scale);
    list_->setColumnWidth(c, columnWidths_[c]);
  }
  for (size_t i = 0; i < content.rows.size(); ++i) {
    auto* item = new QTreeWidgetItem(list_);
    // The number is set for each column because the delegate asks the cell it paints. A missing
    // value would read as 0 and show the first row's text there.
    item->setData(0, kRowRole, static_cast<int>(i));
    item->setData(1, kRowRole, static_cast<int>(i));
    item->setData(2, kRowRole, static_cast<int>(i));
  }
  // The new width is taken once the drag has moved the border, then every row redrawn.
  connect(list_->header(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
    // The timer has the dialog as its context, so a call still pending when the dialog goes is
    // dropped. The width is read from the header at that moment, not taken from the signal.
    QTimer::singleShot(0, this, [this, column] {
      if (column < 0 || column > 2) return;
      columnWidths_[column] = list_->header()->sectionSize(column);
      list_->viewport()->update();
    });
  });

  auto* commentGroup = new QGroupBox("Commentaire", this);
  auto* comment = new QPlainTextEdit(commentGroup);
  comment->setObjectName("1507");
  comment->setReadOnly(true);
  comment->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Decoded by the same rule as the clipboard text, so a Latin-1 comment is readable here too.
  comment->setPlainText(ClipboardString(content.comment));
  (new QVBoxLayout(commentGroup))->addWidget(comment);

  thumbnailGroup_ = new QGroupBox("Miniature Exif", this);
  thumbnailGroup_->setObjectName("3442");
  auto* thumbnail = new ThumbnailView(content.thumbnail, thumbnailGroup_);
  thumbnail->setObjectName("1232");
  (new QVBoxLayout(thumbnailGroup_))->addWidget(thumbnail, 0, Qt::AlignLeft | Qt::AlignTop);
  // The title gives the size of the stored image, not the size it is drawn at.
  if (thumbnail->has())
    thumbnailGroup_->setTitle(QString("Exif Thumbnail ( Size = %1 x %2 )")
                                  .arg(thumbnail->imageSize().width())
                                  .arg(thumbnail->imageSize().height()));

  copy_ = new QPushButton("Copier dans le Presse-Papier", this);
  copy_->setObjectName("3022");
  // Without this the button would become the default when focused, and Enter would copy instead of
  // pressing OK.
  copy_->setAutoDefault(false);
  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);
  connect(copy_, &QPushButton::clicked, this, &FilePropertiesDialog::CopyToClipboard);
  connect(ok, &QPushButton::clicked, this, [this] { done(1); });
  // Esc ends the dialog with 1 too.
  connect(this, &QDialog::rejected, this, [this] { setResult(1); });

  auto* left = new QVBoxLayout;
  left->addWidget(path);
  // The list and the comment share the height as 115 to 61.
  left->addWidget(list_, 115);
  left->addWidget(commentGroup, 61);
  auto* top = new QHBoxLayout;
  top->addLayout(left, 1);
  top->addWidget(thumbnailGroup_, 0, Qt::AlignTop);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(copy_);
  buttons->addWidget(ok);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);
  // Wide enough for the three columns beside the thumbnail.
  resize(std::max(820, columnWidths_[0] + columnWidths_[1] + columnWidths_[2] + 330), 470);
}

// Finds the view by the object name given in the constructor, so the two names must stay the same.
// Without an image the result is an invalid QSize.
QSize FilePropertiesDialog::thumbnailDrawnSize() const {
  auto* view = findChild<ThumbnailView*>("1232");
  return view ? view->drawn() : QSize();
}

void FilePropertiesDialog::CopyToClipboard() {
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(ClipboardString(FilePropertiesClipboardText(content_.path, content_.comment, content_.rows)));
}

// The return value does not depend on how the dialog was closed.
int RunFilePropertiesDialog(QWidget* parent, const FilePropertiesContent& content) {
  FilePropertiesDialog dialog(content, parent);
  dialog.exec();
  return 1;
}

}  // namespace lentiva
