/*
 * Carries out the UI port's requests with Qt widgets owned by the frame's window, converting
 * between std::string and QString on the way. The port knows its frame only through the pointers
 * and callbacks in frame_, so labels and toolbar are asked for at each call. Modal dialogs are
 * chosen by name: two are handled here, the others are offered to the align, system and edit
 * groups in turn.
 */
#include "shell/frame/qt_ui_port.h"

#include <QFileDialog>
#include <QLabel>

#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "shell/align/align_dialogs.h"
#include "shell/edit/edit_install.h"
#include "shell/files/file_type_dialog.h"
#include "shell/files/open_dialog_hooks.h"
#include "shell/files/save_dialog_hooks.h"
#include "shell/base/frame_services.h"
#include "shell/base/frame_state.h"
#include "shell/system/tool_commands.h"
#include "shell/system/toolbar_customise.h"

namespace lentiva {

int QtUiPort::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  return platform::MessageBox(platform::ToWindowRef(frame_.window), text, caption, flags);
}

// Cancelling gives an empty string, since Qt then returns a null QString; SaveFileName does the
// same.
std::string QtUiPort::OpenFileName(const std::string& title, const std::string& folder, const std::string& filter) {
  return QFileDialog::getOpenFileName(frame_.window, QString::fromStdString(title), QString::fromStdString(folder),
                                      QString::fromStdString(filter), nullptr, QFileDialog::DontUseNativeDialog)
      .toStdString();
}

std::string QtUiPort::SaveFileName(const std::string& title, const std::string& path, const std::string& filter) {
  return QFileDialog::getSaveFileName(frame_.window, QString::fromStdString(title), QString::fromStdString(path),
                                      QString::fromStdString(filter), nullptr, QFileDialog::DontUseNativeDialog)
      .toStdString();
}

OpenDialogResult QtUiPort::RunOpenDialog(const OpenDialogRequest& request) {
  return RunHookedOpenDialog(frame_.window, request);
}

SaveDialogResult QtUiPort::RunSaveDialog(const SaveDialogRequest& request) {
  return RunHookedSaveDialog(frame_.window, request);
}

int QtUiPort::RunDialog(const std::string& name) {
  if (name == "FILETYPE") {
    RunFileTypeDialog(frame_.window);
    return 0;
  }
  // From here on frame_.state and frame_.services are dereferenced, so both must be set before any
  // dialog other than FILETYPE is run.
  FrameState& state = *frame_.state;
  if (name == "TBCUSTOMIZE") {
    if (auto layout = RunToolbarCustomiseDialog(frame_.window, state.toolbarSet, frame_.toolbarLayout()))
      frame_.applyToolbarLayout(*layout);
    // The answer is 1 whether or not a layout came back; without one the toolbar stays as it is.
    return 1;
  }
  int result = 1;
  AlignDialogHost align{*frame_.services};
  align.parent = frame_.window;
  align.ui = this;
  align.state = &state;
  // A true return means the group knew the name and its answer is in `result`; false passes the
  // name to the next group.
  if (RunAlignDialog(align, name, result)) return result;
  FrameServices& services = *frame_.services;
  if (RunSystemDialog(frame_.window, *this, state, [&services](int id) { services.Post(id); }, name, result))
    return result;
  // Last in the chain, so its return value decides nothing: a name no group answers leaves
  // `result` at its initial 1.
  RunEditDialog(frame_.window, name, result);
  return result;
}

void QtUiPort::SetTitle(const std::string& title) { frame_.window->setWindowTitle(QString::fromStdString(title)); }

void QtUiPort::SetStatusText(int part, const std::string& text) {
  if (part < 0 || part >= 3) return;
  platform::EraseStatusBarProgress(frame_.statusPart(part));
  frame_.statusPart(part)->setText(QString::fromStdString(text));
}

std::string QtUiPort::StatusText(int part) const {
  // Parts outside 0 to 2 read as empty text, matching SetStatusText, which ignores them.
  if (part < 0 || part >= 3) return {};
  return frame_.statusPart(part)->text().toStdString();
}

}  // namespace lentiva
