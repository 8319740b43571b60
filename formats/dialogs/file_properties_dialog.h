// The file-properties dialog: the path, the property table in a three-column
// list that elides long texts, the image comment and the Exif thumbnail, with
// a button that copies all of it to the clipboard as text.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/packed_dib.h"
#include "formats/file_properties.h"

class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace lentiva {

// Shortens text in place to fit `width` pixels less 4, ending it in "...";
// the result with its terminating NUL stays within bufferSize bytes. 1 when
// the text fits (shortened or not), 0 when not even "..." fits (text unchanged).
// Characters are taken off whole, never in the middle of a UTF-8 sequence.
int FitTextWithEllipsis(std::string& text, size_t bufferSize, int width,
                        const std::function<int(const std::string&)>& textWidth);

// The clipboard text: path, blank line, "Comment : ", the comment, blank
// line, then each row as id TAB item TAB content CRLF.
std::string FilePropertiesClipboardText(const std::string& path, const std::string& comment,
                                        const std::vector<FilePropertyRow>& rows);
// Text bytes for the clipboard: UTF-8 when they are, else Latin-1.
QString ClipboardString(const std::string& bytes);

// The drawn size of a thumbnail: at most 240 pixels on the longer side of a
// landscape or portrait one; a square one and any within 240 keep their size.
std::pair<int, int> ThumbnailDrawSize(int width, int height);

struct FilePropertiesContent {
  std::string path;  // shown above the list
  std::string comment;
  std::vector<FilePropertyRow> rows;
  const PackedDib* thumbnail = nullptr;  // owned by the caller
};

class FilePropertiesDialog : public QDialog {
 public:
  FilePropertiesDialog(const FilePropertiesContent& content, QWidget* parent = nullptr);

  QTreeWidget* list() const { return list_; }
  QGroupBox* thumbnailGroup() const { return thumbnailGroup_; }
  QPushButton* copyButton() const { return copy_; }
  const std::array<int, 3>& columnWidths() const { return columnWidths_; }
  // The thumbnail as drawn (empty without one).
  QSize thumbnailDrawnSize() const;
  // Puts the text of FilePropertiesClipboardText on the clipboard.
  void CopyToClipboard();

 private:
  const FilePropertiesContent& content_;
  QTreeWidget* list_ = nullptr;
  QGroupBox* thumbnailGroup_ = nullptr;
  QPushButton* copy_ = nullptr;
  std::array<int, 3> columnWidths_{50, 205, 235};
};

// Runs the dialog modally; 1 when it ends.
int RunFilePropertiesDialog(QWidget* parent, const FilePropertiesContent& content);

}  // namespace lentiva
