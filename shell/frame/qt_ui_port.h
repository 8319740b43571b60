// The Qt Widgets port of the main frame: its message boxes, file dialogs,
// modal dialogs by template name, title and status bar.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/base/toolbar_sets.h"
#include "shell/base/ui_port.h"

class QLabel;
class QWidget;

namespace lentiva {

class FrameServices;
struct FrameState;

// What the port takes of its frame.
struct QtUiPortFrame {
  QWidget* window = nullptr;  // owner of the boxes and dialogs; its title
  FrameServices* services = nullptr;
  FrameState* state = nullptr;
  std::function<QLabel*(int part)> statusPart;  // the status bar's three parts
  // The toolbar as shown, and a customised layout shown and stored.
  std::function<std::vector<ToolbarButton>()> toolbarLayout;
  std::function<void(const std::vector<ToolbarButton>&)> applyToolbarLayout;
};

class QtUiPort : public UiPort {
 public:
  explicit QtUiPort(QtUiPortFrame frame) : frame_(std::move(frame)) {}
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
  std::string OpenFileName(const std::string& title, const std::string& folder, const std::string& filter) override;
  std::string SaveFileName(const std::string& title, const std::string& path, const std::string& filter) override;
  OpenDialogResult RunOpenDialog(const OpenDialogRequest& request) override;
  SaveDialogResult RunSaveDialog(const SaveDialogRequest& request) override;
  // The dialogs come with their subsystems; until then a dialog answers Cancel.
  int RunDialog(const std::string& name) override;
  void SetTitle(const std::string& title) override;
  void SetStatusText(int part, const std::string& text) override;
  std::string StatusText(int part) const override;

 private:
  QtUiPortFrame frame_;
};

}  // namespace lentiva
