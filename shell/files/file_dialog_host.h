// The one hooked file dialog of the program: a non-native QFileDialog with an
// option and preview panel of the caller's under the file list, the current
// file and filter as signals, get and set of the typed name, and a size kept
// in a setting between runs. The open, save and batch dialogs all use it.
#pragma once

#include <QFileDialog>
#include <QPoint>
#include <functional>
#include <string>
#include <vector>

#include "shell/view/view_layout.h"

namespace lentiva {

// The dialog size stored as width x 10000 + height: 640 x 480 when empty,
// each side at least 100 and at most the screen less the frame's top-left.
PixelSize DialogSizeFromSetting(const std::string& value, PixelSize screen, QPoint topLeft);
std::string DialogSizeSetting(PixelSize size);

class FileDialogHost : public QFileDialog {
 public:
  FileDialogHost(QWidget* parent, const QString& title, const QString& folder, const QString& filter);

  // Puts the caller's panel under the file list (the host takes it).
  void SetPanel(QWidget* panel);
  QWidget* panel() const { return panel_; }
  // The text of the name field.
  QString TypedName() const;
  void SetTypedName(const QString& name);
  // The name as the user left it before a new filter was chosen: a save
  // dialog puts the first extension of the filter, in the filter's case, in
  // place of the name's before telling of the filter. The name as it stands
  // when that did not happen.
  QString TypedNameBeforeFilter(const QString& filter) const;
  // Restores the size from the setting now and writes it when the dialog closes.
  void KeepSizeIn(const std::string& settingName);

  // Rows of files the list shows at least when no size was saved.
  static constexpr int kMinimumFileRows = 12;
  // The files the list shows in full at its current size.
  int VisibleFileRows() const;

  // For the wizards, which start their jobs from their own buttons: no OK
  // button (Enter only opens folders), Cancel hidden while a job runs.
  void HideOk();
  void SetCancelShown(bool shown);
  // The chosen filter, from 1; the callback hears every change.
  int FilterIndex() const;
  void SetFilterIndex(int index);
  std::function<void(int index)> onFilterIndex;
  // The folder shown (with a trailing "/") and the file under the cursor.
  std::string CurrentFolder() const;
  std::string CurrentFile() const { return currentFile_; }
  // The file the user chose: the name typed in the name field (taken in the
  // folder shown unless it is a full path), else the file under the cursor.
  // A typed name is returned whether or not the file exists.
  std::string ChosenFile() const;
  std::function<void(const std::string& path)> onCurrentFile;
  // The names (without folder) selected in the file list, taken from the
  // list itself: a name may hold a double quote, so the name field is not parsed.
  std::vector<std::string> SelectedNames() const;

 protected:
  void done(int result) override;
  void accept() override;
  void showEvent(QShowEvent* event) override;

 private:
  // Grows the dialog until the list shows kMinimumFileRows rows and its
  // columns, within the screen.
  void GrowToShowFiles();

  QWidget* panel_ = nullptr;
  std::string sizeSetting_;
  bool sizeSaved_ = false;
  bool shownOnce_ = false;
  bool okHidden_ = false;
  std::string currentFile_;
  QString previousName_, currentName_;  // the name field's last two texts
};

}  // namespace lentiva
