// What the frame's handlers ask of the user interface: message boxes, file
// names, modal dialogs, the title and the status bar. The program uses the Qt
// one; tests script their own, so that handlers run headless.
#pragma once

#include <string>

#include "shell/base/open_dialog_request.h"
#include "shell/base/save_dialog_request.h"

namespace lentiva {

class UiPort {
 public:
  virtual ~UiPort() = default;
  // Answers IDOK, IDYES ... (platform/message_box.h).
  virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
  // The chosen file, or "" when the user cancelled.
  virtual std::string OpenFileName(const std::string& title, const std::string& folder,
                                   const std::string& filter) = 0;
  virtual std::string SaveFileName(const std::string& title, const std::string& path, const std::string& filter) = 0;
  // The hooked open dialog of the open commands. The hook leaves the layout,
  // swap and size options in the program state. The default asks the plain
  // file dialog.
  virtual OpenDialogResult RunOpenDialog(const OpenDialogRequest& request) {
    return {OpenFileName(request.title, request.folder, request.filter), false, {}, {}};
  }
  // The hooked save dialog with the options panel of the request's template.
  // The default asks for a name alone, whose extension picks the list entry.
  virtual SaveDialogResult RunSaveDialog(const SaveDialogRequest& request);
  // Runs the modal dialog of that template name; its result word.
  virtual int RunDialog(const std::string& templateName) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // Part 0, 1 or 2 of the status bar.
  virtual void SetStatusText(int part, const std::string& text) = 0;
  // The text part 0, 1 or 2 shows now ("" when the port keeps none).
  virtual std::string StatusText(int) const { return {}; }
};

}  // namespace lentiva
