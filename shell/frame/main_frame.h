// The main frame "LENTIVA": menu bar, toolbar of the current button set, view
// container and three-part status bar, with the command bus every request of
// the program goes through.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <vector>

#include "platform/title_status.h"
#include "shell/base/command_bus.h"
#include "shell/base/frame_services.h"
#include "shell/base/frame_state.h"
#include "shell/base/menu_layout.h"
#include "shell/base/toolbar_sets.h"
#include "shell/base/ui_port.h"

class QLabel;
class QMenu;
class QPoint;
class QToolBar;
class QTimer;

namespace lentiva {

class ProgressStop;

class DisplayCommands;
class FullScreenCommands;
class OpenCommands;
class SaveCommands;
class ViewContainer;

class MainFrame : public QMainWindow, public FrameServices {
 public:
  // Builds the frame on `state` (already holding the settings). `ui` is the
  // port the handlers use; null gives the Qt one.
  explicit MainFrame(FrameState& state, std::unique_ptr<UiPort> ui = nullptr);
  ~MainFrame() override;

  FrameState& state() { return state_; }
  CommandBus& bus() { return bus_; }
  UiPort& ui() { return *ui_; }

  // The frame's services (frame_services.h).
  void Send(int id, intptr_t param = 0) override;
  void Post(int id) override;
  // Replaces the menu bar (SYOKI, LENTIVA or LENTIVASGL).
  void SetMenu(MenuName name) override;
  MenuName menuName() const override { return menuName_; }
  // Saves the layout of the current set and shows the new set.
  void SetToolbarSet(int set) override;
  // Enables Undo and Redo from the left eye's undo and redo state.
  void UpdateUndoRedoButtons(bool hasUndo, bool hasRedo) override;
  void CheckToolbarButton(int id, bool checked) override;
  void RepaintStatusBar() override;
  void BuildViewImages(int zoom, int mode) override;
  void RelayoutView() override;
  // Rebuilds the view images at the zoom for the mode and lays the view out.
  void RebuildView(int zoom, int mode) override;
  void RecomposeView(int mode) override;
  void CloseOpenGlWindow() override;

  QToolBar* toolbar() const { return toolbar_; }
  // The current toolbar as a layout (for saving).
  std::vector<ToolbarButton> CurrentToolbarLayout() const;

  QLabel* statusPart(int part) const { return statusParts_[part]; }
  ViewContainer* viewContainer() const { return view_; }
  OpenCommands& openCommands() { return *open_; }
  DisplayCommands& displayCommands() { return *display_; }
  FullScreenCommands& fullScreenCommands() { return *fullScreen_; }
  // The frame as with nothing open: no view images, the start title, status,
  // menu and toolbar.
  void ShowEmptyView();
  // Makes the main window active again: the full-screen view while the view
  // is full screen (the frame behind it would cover the picture), else the frame.
  void ActivateMainWindow();

  // The frame's own key handling (keys that are no accelerator, and the keys
  // re-addressed from the clone-brush and grid dialogs).
  void FrameKey(bool down, int key);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  // Moving the window changes the screen parity of the interlaced patterns.
  void moveEvent(QMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildStatusBar();
  void BuildToolbar();
  void InstallHandlers();
  void InstallSaveHandlers();
  void InstallAlignHandlers();
  void InstallToolHandlers();
  void InstallViewToolHandlers();

  FrameState& state_;
  CommandBus bus_;
  std::unique_ptr<UiPort> ui_;
  MenuName menuName_ = MenuName::Syoki;
  QToolBar* toolbar_ = nullptr;
  ViewContainer* view_ = nullptr;
  std::unique_ptr<OpenCommands> open_;
  std::unique_ptr<DisplayCommands> display_;
  std::unique_ptr<FullScreenCommands> fullScreen_;
  std::unique_ptr<SaveCommands> save_;
  QTimer* resampleTimer_ = nullptr;
  QLabel* statusParts_[3] = {};
  // Takes the view builders' title and status texts to the UI port.
  std::unique_ptr<platform::TitleStatusSink> titleStatus_;
  platform::TitleStatusSink* previousTitleStatus_ = nullptr;
};

// The pair's state before an edit as the window's undo step, with the current
// alignment offsets, scroll and zoom; the toolbar's Undo and Redo follow it.
void PushFrameUndoState(MainFrame& frame);

// Runs `work` beside the alignment's progress box on the frame, whose bus
// holds every other command meanwhile: `work` has the pair's copies, and
// nothing may change the pair under it.
int RunAlignmentOnFrame(MainFrame& frame, const std::function<int(ProgressStop&)>& work);

// Shows `layout` in the frame's toolbar and stores it.
void ApplyToolbarLayout(MainFrame& frame, const std::vector<ToolbarButton>& layout);

// The frame's menu states and right-click menu (frame_messages.h on the
// frame's state and bus).
void ApplyMenuStates(MainFrame& frame, QMenu* menu, bool contextMenu);
void ShowFrameContextMenu(MainFrame& frame, const QPoint& globalPos);

}  // namespace lentiva
