/*
 * Wraps a Qt-drawn file dialog so that callers can read and steer parts of it that Qt does not
 * expose. It finds Qt's inner widgets by object name and skips the work when one is missing.
 * Signal handlers remember the current file and the last two texts of the name field, and the
 * later queries for chosen, selected and typed names draw on these. KeepSizeIn belongs before the
 * first show, because showEvent grows the dialog only if no size was saved; done writes the size
 * back.
 */
#include "shell/files/file_dialog_host.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <algorithm>

#include "core/path_utils.h"
#include "core/settings.h"

namespace lentiva {

PixelSize DialogSizeFromSetting(const std::string& value, PixelSize screen, QPoint topLeft) {
  // Division and remainder by 10000 undo the packing: 8000600 gives 800 x 600. A height of 10000
  // or more would spill into the width.
  int64_t packed = value.empty() ? 640 * 10000 + 480 : ParseInt(value);
  int w = int(packed / 10000), h = int(packed % 10000);
  w = std::max(w, 100);
  h = std::max(h, 100);
  // The lower limit is applied last and so beats the screen: at x 1900 on a 1920 wide screen only
  // 20 remain, yet the width becomes 100.
  w = std::max(std::min(w, screen.width - topLeft.x()), 100);
  h = std::max(std::min(h, screen.height - topLeft.y()), 100);
  return {w, h};
}

std::string DialogSizeSetting(PixelSize size) { return std::to_string(int64_t(size.width) * 10000 + size.height); }

FileDialogHost::FileDialogHost(QWidget* parent, const QString& title, const QString& folder, const QString& filter)
    : QFileDialog(parent, title, folder, filter) {
  // Must come before the name field is looked up below: the inner widgets exist only in Qt's own
  // dialog, not in a native one.
  setOption(QFileDialog::DontUseNativeDialog, true);
  // Qt then asks nothing about an existing file, so that question is left to the caller.
  setOption(QFileDialog::DontConfirmOverwrite, true);
  connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) {
    currentFile_ = path.toStdString();
    if (onCurrentFile) onCurrentFile(currentFile_);
  });
  connect(this, &QFileDialog::filterSelected, this, [this](const QString&) {
    if (onFilterIndex) onFilterIndex(FilterIndex());
  });
  // textChanged also fires when the text is set by code, so the rename Qt makes on a filter change
  // is recorded as well. TypedNameBeforeFilter depends on that.
  if (auto* edit = findChild<QLineEdit*>("fileNameEdit"))
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
      previousName_ = currentName_;
      currentName_ = text;
    });
}

namespace {

// The extension of a filter's first pattern ("PNG" of "PNG File (*.PNG)").
QString FirstPatternSuffix(const QString& filter) {
  // The last pair of parentheses counts, so "JPEG (fast) (*.jpg *.jpeg)" still gives "jpg".
  // Without parentheses the whole text is read as patterns.
  const qsizetype open = filter.lastIndexOf('('), close = filter.lastIndexOf(')');
  const QString patterns = open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
  const QString first = patterns.split(QRegularExpression("[\\s;]+"), Qt::SkipEmptyParts).value(0);
  return QFileInfo(first).suffix();
}

}  // namespace

// Recognises the dialog's own rename by repeating it: the previous text with its suffix swapped
// must equal the present one, case included. After "scan.v2" became "scan.PNG" under a PNG filter,
// this returns "scan.v2". A previous name without a suffix is not recognised, and the present text
// is returned.
QString FileDialogHost::TypedNameBeforeFilter(const QString& filter) const {
  const QString typed = TypedName();
  const QString suffix = FirstPatternSuffix(filter);
  const QString before = previousName_;
  const QString beforeSuffix = QFileInfo(before).suffix();
  if (typed == currentName_ && before != typed && !beforeSuffix.isEmpty() && !suffix.isEmpty() &&
      before.left(before.size() - beforeSuffix.size()) + suffix == typed)
    return before;
  return typed;
}

// The flag matters beyond the button: it also makes accept() stop closing the dialog. The role is
// tested because the accepting button may be Open or Save.
void FileDialogHost::HideOk() {
  okHidden_ = true;
  if (auto* box = findChild<QDialogButtonBox*>("buttonBox"))
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) b->hide();
}

void FileDialogHost::SetCancelShown(bool shown) {
  if (auto* box = findChild<QDialogButtonBox*>("buttonBox"))
    if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel)) cancel->setVisible(shown);
}

// A filter missing from the list gives indexOf -1 and so 0, which SetFilterIndex ignores.
int FileDialogHost::FilterIndex() const { return int(nameFilters().indexOf(selectedNameFilter())) + 1; }

void FileDialogHost::SetFilterIndex(int index) {
  const QStringList filters = nameFilters();
  if (index >= 1 && index <= filters.size()) selectNameFilter(filters[index - 1]);
}

std::string FileDialogHost::CurrentFolder() const {
  return WithFinalSlash(directory().absolutePath().toStdString());
}

std::vector<std::string> FileDialogHost::SelectedNames() const {
  std::vector<std::string> names;
  // Both views exist at the same time, so the visibility test picks the one in use.
  for (const char* viewName : {"listView", "treeView"}) {
    auto* view = findChild<QAbstractItemView*>(viewName);
    if (!view || !view->isVisible() || !view->selectionModel()) continue;
    // selectedRows gives one index per row; the plain selection would repeat a file for each
    // column of the details view.
    for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
      const QString path = index.data(QFileSystemModel::FilePathRole).toString();
      if (!path.isEmpty()) names.push_back(QFileInfo(path).fileName().toStdString());
    }
    if (!names.empty()) return names;
  }
  // A name typed in the field (no list selection): the one current file.
  if (!currentFile_.empty()) names.push_back(QFileInfo(QString::fromStdString(currentFile_)).fileName().toStdString());
  return names;
}

std::string FileDialogHost::ChosenFile() const {
  const QString typed = TypedName().trimmed();
  // Several quoted names are a selection, not one file.
  if (typed.isEmpty() || typed.startsWith('"')) return currentFile_;
  // A full path replaces the folder, while "../b.jpg" typed in /home/pics becomes /home/b.jpg.
  const QString path = QDir::cleanPath(QDir(directory()).absoluteFilePath(QDir::fromNativeSeparators(typed)));
  return path.toStdString();
}

// While OK is hidden the base accept is never reached, so Enter cannot end the dialog with a file.
void FileDialogHost::accept() {
  if (okHidden_) {
    // Enter opens a typed folder; files are started from the panel's buttons.
    const QString typed = TypedName();
    const QString path = QDir(directory()).absoluteFilePath(typed);
    if (!typed.isEmpty() && QFileInfo(path).isDir()) setDirectory(path);
    return;
  }
  QFileDialog::accept();
}

void FileDialogHost::SetPanel(QWidget* panel) {
  panel_ = panel;
  // The row after the last one, across all columns, puts the panel below everything Qt has laid
  // out.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    grid->addWidget(panel, grid->rowCount(), 0, 1, grid->columnCount());
  } else if (layout()) {
    layout()->addWidget(panel);
  }
}

QString FileDialogHost::TypedName() const {
  auto* edit = findChild<QLineEdit*>("fileNameEdit");
  return edit ? edit->text() : QString();
}

void FileDialogHost::SetTypedName(const QString& name) {
  if (auto* edit = findChild<QLineEdit*>("fileNameEdit")) edit->setText(name);
}

void FileDialogHost::KeepSizeIn(const std::string& settingName) {
  sizeSetting_ = settingName;
  std::string value;
  ReadSettingString(settingName, value);
  // An empty setting still gives 640 x 480 here, but leaves showEvent free to enlarge it.
  sizeSaved_ = !value.empty();
  PixelSize screen{4096, 4096};
  if (QScreen* s = QGuiApplication::primaryScreen()) screen = {s->availableGeometry().width(), s->availableGeometry().height()};
  PixelSize size = DialogSizeFromSetting(value, screen, QPoint(std::max(x(), 0), std::max(y(), 0)));
  resize(size.width, size.height);
}

namespace {

// The list of the dialog's current view mode (details or list).
QAbstractItemView* FileView(const QFileDialog& dialog) {
  // Chosen by mode, not by visibility, so it also works before the dialog is on screen.
  const char* name = dialog.viewMode() == QFileDialog::Detail ? "treeView" : "listView";
  return dialog.findChild<QAbstractItemView*>(name);
}

int FileRowHeight(const QAbstractItemView& view) {
  // An empty folder has no row to measure, so the height is estimated from font and icon. The
  // result stays above zero, which VisibleFileRows needs for its division.
  int row = view.model() && view.model()->rowCount(view.rootIndex()) > 0 ? view.sizeHintForRow(0) : 0;
  if (row <= 0) row = std::max(view.fontMetrics().height(), view.iconSize().height()) + 4;
  return row;
}

}  // namespace

int FileDialogHost::VisibleFileRows() const {
  QAbstractItemView* view = FileView(*this);
  if (!view) return 0;
  int height = view->viewport()->height();
  return height / FileRowHeight(*view);
}

// Works on the difference to the present layout: with rows of 20 and a viewport of 150, 12 rows
// need 240, so the dialog grows by 90. The viewport must already have its real size.
void FileDialogHost::GrowToShowFiles() {
  QAbstractItemView* view = FileView(*this);
  if (!view) return;
  QRect screen(0, 0, 4096, 4096);
  if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->availableGeometry();
  const int wantRows = kMinimumFileRows * FileRowHeight(*view);
  int grow = wantRows - view->viewport()->height();
  int widen = 0;
  if (auto* tree = qobject_cast<QTreeView*>(view)) {
    // Name, size, type and date side by side, each as wide as its texts are.
    const QFontMetrics fm(tree->font());
    const int pad = 3 * fm.averageCharWidth();
    // A sample with two digits in day, month, hour and minute stands for a long date in the user's
    // locale.
    const QString date = QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 59)), QLocale::ShortFormat);
    const int widths[4] = {fm.horizontalAdvance(QString(32, 'x')), fm.horizontalAdvance("999,9 KiB") + pad,
                           fm.horizontalAdvance("JPEG Image File") + pad, fm.horizontalAdvance(date) + pad};
    int columns = tree->frameWidth() * 2 + tree->verticalScrollBar()->sizeHint().width();
    for (int i = 0; i < 4 && i < tree->header()->count(); ++i) {
      // Sections are only widened, and the sum uses their resulting sizes, so a column that was
      // already wider counts in full.
      tree->header()->resizeSection(i, std::max(tree->header()->sectionSize(i), widths[i]));
      columns += tree->header()->sectionSize(i);
    }
    widen = columns - tree->width();
  }
  // Leave room for the window frame.
  const int w = std::min(width() + std::max(widen, 0), screen.width() - 40);
  const int h = std::min(height() + std::max(grow, 0), screen.height() - 60);
  // The screen limit can fall below the present size; the larger value is kept so that this never
  // shrinks the dialog.
  if (w > width() || h > height()) resize(std::max(w, width()), std::max(h, height()));
}

void FileDialogHost::showEvent(QShowEvent* event) {
  // The base class goes first so that the list is laid out before it is measured. Later shows skip
  // the growth and keep the user's size.
  QFileDialog::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  if (!sizeSaved_) GrowToShowFiles();
}

// Accepting and rejecting both end here, so the size is kept after Cancel too.
void FileDialogHost::done(int result) {
  if (!sizeSetting_.empty()) WriteSettingString(sizeSetting_, DialogSizeSetting({width(), height()}));
  QFileDialog::done(result);
}

}  // namespace lentiva
