// The dialog that builds slide-show lists from chosen files: the program's
// file dialog with the list's options under the file list; each add button
// appends the chosen (or all) pictures to the list at once.
#pragma once

#include <QWidget>
#include <string>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace lentiva {

class FileDialogHost;
class PreviewBox;

// The builder's own values kept while the program runs (not saved); the
// right-folder values are the batch's (batchRightFolder()).
struct SlideListBuilderState {
  std::string slideListPath;
  int slideListSwap = 0;
  int slideListFullPath = 0;
  int slideListLowerCase = 0;
};
SlideListBuilderState& slideListBuilder();

class SlideShowBuilderPanel : public QWidget {
 public:
  explicit SlideShowBuilderPanel(FileDialogHost& dialog);

  // The two add buttons; the number of files added, -1 when refused.
  int AddSelected();
  int AddAll();
  // The preview of the file under the dialog's cursor, when shown.
  void UpdatePreview(const std::string& path);
  bool previewOn() const;
  const PreviewBox* preview() const { return preview_; }

 private:
  int Build(const std::string& folder, std::vector<std::string> names);
  void ShowRightFolder();

  FileDialogHost& dialog_;
  QButtonGroup* inputType_ = nullptr;
  QLineEdit* listPath_ = nullptr;
  QLineEdit* comment_ = nullptr;
  QLineEdit* interval_ = nullptr;
  QLineEdit* rightFolder_ = nullptr;
  QCheckBox* rightFolderOn_ = nullptr;
  QPushButton* rightFolderBrowse_ = nullptr;
  QCheckBox* swap_ = nullptr;
  QCheckBox* fullPath_ = nullptr;
  QCheckBox* lowerCase_ = nullptr;
  QCheckBox* previewCheck_ = nullptr;
  PreviewBox* preview_ = nullptr;
  std::string currentFile_;
};

// Runs the dialog over `parent` (command 2158).
void RunSlideShowBuilder(QWidget* parent);
// Puts the dialog behind the frame's command.
void InstallSlideShowBuilder();

// Test seam: called with the panel just before the dialog runs.
void SetSlideShowBuilderObserver(void (*observer)(FileDialogHost& dialog, SlideShowBuilderPanel& panel));

}  // namespace lentiva
