// The options and preview panel of the open dialogs: a small preview of the
// file under the cursor with its type, size and colour depth, the layout of a
// one-file stereo image, the eye swap, the fit-on-open switch, buttons that
// turn a JPEG upright by its Exif orientation, and the pair picked in one
// selection. Also the slide-show list variant (viewing method and interval).
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "core/packed_dib.h"
#include "shell/base/open_dialog_request.h"

class QLabel;
class QCheckBox;
class QRadioButton;
class QLineEdit;

namespace lentiva {

class FileDialogHost;

// The preview kind of a path from its last three characters (later rules
// override earlier ones): 10 unknown, 9 import plug-in format, 1 JPS, 2 DAS
// or IOS, 3 JPEG, STJ or MPO, 4 BMP, 5 BMI, 6 TIFF, 7 GIF, 8 PNG.
int PreviewKindOf(const std::string& path, const std::vector<std::string>& pluginExtensions);
// "Jpeg Stereo File" ... by kind ("MPO File" for an .mpo path).
std::string PreviewTypeName(int kind, const std::string& path);
// The colour text of a bit count ("Pleines couleurs" ...).
std::string ColourDepthText(int bitCount);
// Line 1238: the size the reader reported when both sides are above 0, else
// the preview's own size; the colours alone when either is negative.
std::string PreviewSizeLine(int reportedWidth, int reportedHeight, int previewWidth, int previewHeight,
                            int bitCount);

// Line 1238 of a DAS or IOS file: both eyes' sizes from its header.
std::string PreviewPairSizeLine(int leftWidth, int leftHeight, int rightWidth, int rightHeight, int bitCount);
// The shown size of a preview: at most 160 pixels on the longer side.
struct ShownSize {
  int width = 0, height = 0;
};
ShownSize PreviewShownSize(int width, int height);

// The orientation a rotation button writes (1260 "Rotation G" 8, 1261
// "Initiale" 1, 1262 "Rotation D" 6, 1263 "Inverser" 3), mirrored with 1264.
int OrientationOfButton(int button, bool mirrored);
// The button and mirror box that show an orientation read from a file.
int RotationButtonOf(int orientation);
bool IsMirroredOrientation(int orientation);

// The pair in a two-file selection: the dialog's path text split at double
// quotes ("folder/" "a" " " "b"): left = piece 0 + piece 1, right = piece 0 +
// piece 3 when there are four or more quotes. No length limit on the join.
struct PairSelection {
  bool chosen = false;
  std::string left, right;
};
PairSelection SplitPairSelection(const std::string& pathText);

// Writes the Exif orientation into the JPEG without ever losing it: the file
// is copied beside itself, the copy changed and renamed over the original
// (mode and times kept). ExifResult of the write (0 or 1 done).
int WriteJpegOrientationSafely(const std::string& path, int orientation);

// The panel of one template ("OPNOPTIONW", "OPNOPTIONS", "OPNOPTIONOL").
class OpenDialogPanel : public QWidget {
 public:
  OpenDialogPanel(const std::string& templateName, QWidget* parent = nullptr);
  ~OpenDialogPanel() override;

  // The file under the cursor changed (the dialog's path text).
  void Select(const std::string& pathText);
  // A rotation button was pressed.
  void Rotate(int button);
  // Writes the settings of the switches (the dialog closes).
  void Close();

  const PairSelection& pair() const { return pair_; }
  const PackedDib* previewImage() const { return preview_.get(); }
  QString typeLine() const;
  QString sizeLine() const;
  bool rotationShown() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void ShowRotation(bool shown);
  void LoadPreview(const std::string& path);

  std::string template_;
  std::string lastPath_;
  std::string previewPath_;
  PairSelection pair_;
  DibPtr preview_;
  ShownSize shown_;
  QLabel* typeLine_ = nullptr;
  QLabel* sizeLine_ = nullptr;
  QWidget* previewArea_ = nullptr;
  QCheckBox* previewBox_ = nullptr;
  std::vector<QRadioButton*> rotation_;
  QCheckBox* mirrorBox_ = nullptr;
};

// Runs the hooked open dialog for the request (the plain dialog when it names
// no template).
OpenDialogResult RunHookedOpenDialog(QWidget* parent, const OpenDialogRequest& request);

}  // namespace lentiva
