/*
 * Builds the main window around a command bus: menus, toolbar buttons and the wheel all send
 * command numbers, and the bus passes them to the handlers set here. Each command group gets a
 * host struct of pointers and callbacks through which it reaches back into the frame. The picture
 * is built from the shared stereo pair and shell settings into viewState(), after which the image
 * generation is raised and the view laid out. The constructor's order counts, because the handlers
 * copy the UI port and view pointers and so need both to exist already.
 */
#include "shell/frame/main_frame.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "core/dib_qimage.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "formats/temp_page.h"
#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "platform/title_status.h"
#include "shell/align/align_commands.h"
#include "shell/align/align_dialogs.h"
#include "shell/align/auto_align_commands.h"
#include "shell/align/progress_box.h"
#include "shell/edit/edit_install.h"
#include "shell/files/file_properties_command.h"
#include "shell/files/file_type_dialog.h"
#include "shell/files/next_picture.h"
#include "shell/files/open_commands.h"
#include "shell/files/open_dialog_hooks.h"
#include "shell/state/pair_records.h"
#include "shell/files/save_commands.h"
#include "shell/files/save_dialog_hooks.h"
#include "shell/frame/batch_wizard_hook.h"
#include "shell/frame/browser_hook.h"
#include "shell/frame/command_failure.h"
#include "shell/base/command_table.h"
#include "shell/frame/frame_messages.h"
#include "shell/frame/frame_shutdown.h"
#include "shell/frame/full_screen_commands.h"
#include "shell/frame/publish_hook.h"
#include "shell/frame/qt_ui_port.h"
#include "shell/frame/recent_menus.h"
#include "shell/base/svg_icon.h"
#include "shell/base/undo_push.h"
#include "shell/frame/wait_repaint.h"
#include "shell/state/shell_state.h"
#include "shell/state/view_params.h"
#include "shell/state/window_alignment.h"
#include "shell/system/geotag_commands.h"
#include "shell/system/tool_commands.h"
#include "shell/system/toolbar_customise.h"
#include "shell/view/display_commands.h"
#include "shell/view/view_container.h"
#include "shell/view/view_pane.h"
#include "shell/view/view_state.h"
#include "shell/view/view_tools_install.h"
#include "stereo/alignment_values.h"
#include "stereo/dialogs/align_result_dialog.h"
#include "stereo/display_mode.h"
#include "stereo/view_builder.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace lentiva {
namespace {

// What the alignment's dialogs take of the frame.
AlignDialogHost AlignDialogsOf(MainFrame& frame) {
  AlignDialogHost host{frame};
  host.parent = &frame;
  host.ui = &frame.ui();
  host.state = &frame.state();
  return host;
}

// The view builders' title and status texts, through the frame's UI port.
class FrameTitleStatus : public platform::TitleStatusSink {
 public:
  explicit FrameTitleStatus(MainFrame& frame) : frame_(frame) {}
  // The window reference is ignored: every title and status text sent to this sink ends up in this
  // frame.
  void SetWindowTitle(platform::WindowRef, const std::string& title) override { frame_.ui().SetTitle(title); }
  void SetStatusText(platform::WindowRef, int part, const std::string& text) override {
    frame_.ui().SetStatusText(part, text);
  }

 private:
  MainFrame& frame_;
};

// A null result leaves a button without a menu even if its style asks for a drop-down.
const char* DropDownMenuOf(int command) {
  switch (command) {
    case 2002: return "ZOOM";
    case 2008: return "TOOLSMG";
    case 2009: return "TOOLSMC";
    case 2022: return "TOOLCROP";
    default: return nullptr;
  }
}

// A double click on the toolbar opens its customisation, as on the desktop's
// own adjustable toolbars. The command is posted: the customisation replaces
// the toolbar, which must not go while it handles its own click.
class ToolbarDoubleClick : public QObject {
 public:
  ToolbarDoubleClick(QObject* parent, CommandBus& bus) : QObject(parent), bus_(bus) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) {
      bus_.Post(4231);
      return true;
    }
    return false;
  }

 private:
  CommandBus& bus_;
};

// The resampling item ("Ré-échantillonnage Oui/Non") of the menu bar shows its state.
void ShowResampleInMenus(QMenuBar* bar, bool on) {
  for (QAction* top : bar->actions())
    if (top->menu())
      if (QAction* item = FindMenuAction(top->menu(), 2213)) {
        // An action that is not checkable shows no check mark, so this comes before the state is
        // set.
        item->setCheckable(true);
        item->setChecked(on);
      }
}

// The Qt Widgets port of a frame.
std::unique_ptr<UiPort> MakeQtUiPort(MainFrame& frame) {
  QtUiPortFrame port;
  port.window = &frame;
  port.services = &frame;
  port.state = &frame.state();
  // The status parts and the toolbar do not exist yet when the constructor makes this port. The
  // callbacks therefore ask the frame at each call instead of keeping pointers.
  port.statusPart = [&frame](int part) { return frame.statusPart(part); };
  port.toolbarLayout = [&frame] { return frame.CurrentToolbarLayout(); };
  port.applyToolbarLayout = [&frame](const std::vector<ToolbarButton>& layout) { ApplyToolbarLayout(frame, layout); };
  return std::make_unique<QtUiPort>(std::move(port));
}

}  // namespace

MainFrame::MainFrame(FrameState& state, std::unique_ptr<UiPort> ui) : state_(state), bus_(state), ui_(std::move(ui)) {
  setObjectName("LENTIVA");
  setWindowTitle(QString::fromStdString(LoadResString(2501)));
  setWindowIcon(SvgIcon(":/toolbar/lentiva.svg"));
  // A port given by the caller is kept; the Qt one is only the default. It has to be settled here
  // because the handlers below store the raw pointer.
  if (!ui_) ui_ = MakeQtUiPort(*this);
  titleStatus_ = std::make_unique<FrameTitleStatus>(*this);
  previousTitleStatus_ = platform::SetTitleStatusSink(titleStatus_.get());
  bus_.SetAfterCommand([](int) { RefreshOpenGlAfterCommand(); });
  InstallCommandFailure(bus_, state_, *ui_,
                        [this](bool hasUndo, bool hasRedo) { UpdateUndoRedoButtons(hasUndo, hasRedo); });
  bus_.SetPostNotifier([this] {
    // The zero timer fires once control is back in the event loop, so a posted command runs after
    // the handler that posted it. With the frame as context, Qt drops the call if the frame is
    // destroyed first.
    QTimer::singleShot(0, this, [this] { bus_.DrainPosted(); });
  });
  view_ = new ViewContainer(this);
  view_->onWheel = [this](int delta) {
    if (delta > 0) bus_.Send(2004);
    if (delta < 0) bus_.Send(2005);
  };
  setCentralWidget(view_);
  setAcceptDrops(true);
  resampleTimer_ = new QTimer(this);
  // Starting the timer again restarts its wait of 300 ms, so zoom steps at 0, 100 and 200 ms give
  // a single timeout at about 500 ms.
  resampleTimer_->setSingleShot(true);
  connect(resampleTimer_, &QTimer::timeout, this, [this] {
    // The first tick without a new step renders once more with resampling.
    if (shell().fastRenderPending == 1) {
      // The flag is cleared before the rebuild, because RebuildView takes its parameters from
      // shell().
      shell().fastRenderPending = 0;
      display_->zoomStepCount = 0;
      if (pairRecords().BothLoaded()) RebuildView(shell().zoomPercent, shell().displayMode);
    }
  });
  InstallHandlers();

  BuildStatusBar();
  SetMenu(MenuName::Syoki);
  // The set number is stored directly because BuildToolbar reads it. SetToolbarSet would not do
  // here: it first saves the layout of the current toolbar, and there is none yet.
  state_.toolbarSet = kStartSet;
  BuildToolbar();
  resize(1024, 720);
}

// The sink object is a member and dies right after this body, so the global pointer has to be
// moved off it first. If several frames exist, they must be destroyed in the reverse order of
// their creation for the right sink to come back.
MainFrame::~MainFrame() { platform::SetTitleStatusSink(previousTitleStatus_); }

// Returns the window to its start look. Only the built view images are dropped; the loaded pair is
// not touched here, so clearing it is up to the caller. Changing the toolbar set also saves the
// layout of the toolbar shown until now.
void MainFrame::ShowEmptyView() {
  ViewState& built = viewState();
  built.viewComposedImage.reset();
  built.viewLeftImage.reset();
  built.viewRightImage.reset();
  // The generation goes up wherever this code replaces or drops the view images, and before the
  // view is laid out.
  ++view().imageGeneration;
  view().viewScrollX = view().viewScrollY = 0;
  ui_->SetTitle(LoadResString(2501));
  for (int part = 0; part < 3; ++part) ui_->SetStatusText(part, "");
  SetMenu(MenuName::Syoki);
  SetToolbarSet(kStartSet);
  view_->Relayout();
}

// In full screen the view container is a window of its own, in front of the frame, so it is the
// one to activate. Otherwise it is a child widget and the frame itself is activated.
void MainFrame::ActivateMainWindow() {
  if (view_ && view_->isWindow() && view_->isVisible()) {
    view_->raise();
    view_->activateWindow();
    return;
  }
  activateWindow();
}

namespace {

// A composition of the ghost-reduced anaglyph fills the histograms the
// anti-ghost dialog shows.
void RepaintAntiGhostDialog() {
  if (QWidget* dialog = platform::ToWidget(shell().antiGhostDialog)) dialog->update();
}

}  // namespace

// Builds the images without laying out the panes; a caller that wants both uses RebuildView. Zoom
// and mode are used for this build only and are not stored in shell(), so a caller that means to
// keep them must store them itself.
void MainFrame::BuildViewImages(int zoom, int mode) {
  RebuildStereoView(WindowTexts(platform::ToWindowRef(this)), Boxes(platform::ToWindowRef(this)), pairRecords().stereoPair, ViewParamsOf(shell(), currentAlignment(), zoom, mode), viewState());
  ++view().imageGeneration;
  RepaintAntiGhostDialog();
}

void MainFrame::RelayoutView() { view_->Relayout(); }

void MainFrame::RebuildView(int zoom, int mode) {
  BuildViewImages(zoom, mode);
  RelayoutView();
}

// Unlike RebuildView, this takes only a mode: the zoom stays at shell().zoomPercent, and the
// existing view state is handed to the recompose step.
void MainFrame::RecomposeView(int mode) {
  RecomposeStereoView(WindowTexts(platform::ToWindowRef(this)), Boxes(platform::ToWindowRef(this)), pairRecords().stereoPair, ViewParamsOf(shell(), currentAlignment(), shell().zoomPercent, mode), viewState());
  ++view().imageGeneration;
  view_->Relayout();
}

// Connects each command owner with its handler. The host structs hold raw pointers to the frame,
// its UI port, its state and its view, so none of these may be replaced afterwards.
void MainFrame::InstallHandlers() {
  // close() goes through closeEvent, so this command can be refused just like the close box.
  bus_.SetOwnerHandler(CommandOwner::Frame, [this](int id, intptr_t) {
    // Quit ends the program as the close box does.
    if (id == 2053) close();
  });
  // Lets the bus report Shift as released along the same path as a real key up.
  bus_.SetShiftRelease([this] { FrameKey(false, Qt::Key_Shift); });
  InstallFilePropertiesCommand(bus_, this);
  InstallWaitRepaint();

  OpenHost open{*this};
  open.ui = ui_.get();
  open.showEmpty = [this] { ShowEmptyView(); };
  open.askFileType = [this] {
    // The dialog's own result is not used. The answer is read from shell().inputStereoLayout, so
    // if the dialog leaves that value alone, the earlier layout is returned.
    ui_->RunDialog("FILETYPE");
    return shell().inputStereoLayout;
  };
  open_ = std::make_unique<OpenCommands>(std::move(open));
  bus_.SetOwnerHandler(CommandOwner::Open, [this](int id, intptr_t) { open_->Run(id); });

  DisplayHost display{*this};
  display.viewClientSize = [this] { return view_->ClientDeviceSize(); };
  display.referencePaneSize = [this] { return view_->pane(ReferencePaneOf(shell().displayMode))->DeviceSize(); };
  display.leftEyeSize = [] {
    const PackedDib* left = pairRecords().stereoPair.left->image.get();
    return PixelSize{GetDibWidth(left), GetDibHeight(left)};
  };
  display.pairLoaded = [] { return pairRecords().BothLoaded(); };
  display.restartResampleTimer = [this] { resampleTimer_->start(300); };
  display.openGlClientSize = [] {
    // The viewers are looked up at each call, so they may be installed after the frame was made.
    // Until then the size is a default PixelSize.
    const StereoViewers& v = stereoViewers();
    return v.openGlClientSize ? v.openGlClientSize() : PixelSize{};
  };
  display.redrawOpenGlWindow = [] {
    if (const StereoViewers& v = stereoViewers(); v.redrawOpenGl) v.redrawOpenGl();
  };
  // The zoom comes from the caller and may differ from shell().zoomPercent, while the mode is the
  // stored one.
  display.updateTitleAndStatus = [this](int zoom) {
    UpdateViewTitleAndStatus(WindowTexts(platform::ToWindowRef(this)), pairRecords().stereoPair, ViewParamsOf(shell(), currentAlignment(), zoom, shell().displayMode), viewState());
  };
  display.showResampleState = [this](bool on) {
    CheckToolbarButton(2213, on);
    ShowResampleInMenus(menuBar(), on);
  };
  EditWindow editWindow{*this};
  editWindow.window = this;
  editWindow.bus = &bus_;
  editWindow.state = &state_;
  editWindow.view = [this] { return view_; };
  editWindow.createAntiGhostDialog = [this] { return CreateAntiGhostDialog(AlignDialogsOf(*this)); };
  // The struct is captured by value because the local one ends with this method, while the
  // callback lives on in the display commands.
  display.modelessDialog = [editWindow](const std::string& name, bool open) {
    ShowModelessDialog(editWindow, name, open);
  };
  display.modelessDialogOpen = [](const std::string& name) { return ModelessDialogOpen(name); };
  display_ = std::make_unique<DisplayCommands>(std::move(display));
  bus_.SetBeforeGuards([this](int id) { display_->RunFirstSteps(id); });
  bus_.SetOwnerHandler(CommandOwner::Display, [this](int id, intptr_t) { display_->Run(id); });
  FullScreenCommands::Host fullScreen{*this};
  fullScreen.frame = this;
  fullScreen.window = this;
  fullScreen.view = view_;
  fullScreen.state = &state_;
  fullScreen.ui = ui_.get();
  fullScreen.bus = &bus_;
  fullScreen_ = std::make_unique<FullScreenCommands>(std::move(fullScreen));
  fullScreen_->Install();
  // The batch, browser and publishing commands do nothing while their part is
  // not linked in.
  bus_.SetOwnerHandler(CommandOwner::Batch, [this](int id, intptr_t) {
    // The hook is fetched when a command runs, not when the handler is set, so a part that
    // registers itself later still works.
    if (const BatchWizardHook& hook = GetBatchWizardHook()) hook(this, id);
  });
  bus_.SetOwnerHandler(CommandOwner::Browser, [this](int id, intptr_t) {
    if (const FileBrowserHook& hook = GetFileBrowserHook()) hook(*this, id);
  });
  bus_.SetOwnerHandler(CommandOwner::Publish, [this](int id, intptr_t) {
    if (const PublishHook& hook = GetPublishHook()) hook(*this, id);
  });
  InstallSaveHandlers();
  EditHost edit{*this};
  edit.ui = ui_.get();
  InstallEditCommands(editWindow, std::move(edit));
  InstallAlignHandlers();
  InstallToolHandlers();
  GeotagHost geotag;
  geotag.frame = this;
  geotag.ui = ui_.get();
  geotag.state = &state_;
  // The close stops the folder watch with the frame's other timers.
  shutdownHooks().stopFolderWatch = InstallGeotagCommands(bus_, geotag);
  NextPictureCommands::Host next{*this};
  next.ui = ui_.get();
  next.startPaneAutoScroll = [this](bool vertical) { view_->StartAutoScroll(vertical); };
  next.chooseListToEdit = [this](const std::string& preset) {
    const QString title = QString::fromStdString(LoadResString(2676));
    const QString filter = "Text File (*.TXT *.txt)";
    std::string chosen;
    // With the Qt port the dialog is opened here, because it must not ask about overwriting: the
    // chosen list is to be edited and may well exist. Any other port supplies the name through its
    // own SaveFileName.
    if (dynamic_cast<QtUiPort*>(ui_.get()))
      chosen = QFileDialog::getSaveFileName(this, title, QString::fromStdString(preset), filter, nullptr,
                                            QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite)
                   .toStdString();
    else
      chosen = ui_->SaveFileName(title.toStdString(), preset, filter.toStdString());
    // The extension is added only if the name itself has no dot: "list" becomes "list.txt" and
    // "list.csv" stays. An empty name, from a cancelled dialog, stays empty.
    if (!chosen.empty() && GetFileNamePart(chosen).find('.') == std::string::npos) chosen += ".txt";
    return chosen;
  };
  InstallNextPictureCommands(*this, bus_, std::move(next));
  InstallViewToolHandlers();
}

void MainFrame::InstallAlignHandlers() {
  // The alignments work on the pair beside their box: the bus holds every
  // other command meanwhile.
  auto runOnFrame = [this](const std::function<int(ProgressStop&)>& work) { return RunAlignmentOnFrame(*this, work); };
  AutoAlignHost autoAlign{*this};
  autoAlign.parent = this;
  autoAlign.ui = ui_.get();
  autoAlign.pushUndo = [this] { PushFrameUndoState(*this); };
  autoAlign.runWithProgress = runOnFrame;
  autoAlign.alignmentComputed = [] { slideShow().alignmentComputed = 1; };
  InstallAutoAlignCommands(bus_, std::move(autoAlign));

  AlignHost align{*this};
  align.parent = this;
  align.ui = ui_.get();
  align.pushUndo = [this] { PushFrameUndoState(*this); };
  align.restoreUndo = [] { RestorePushedUndoState(pairRecords().stereoPair, undoHistories()); };
  align.runDialog = [this](const std::string& name) { return ui_->RunDialog(name); };
  align.runWithProgress = runOnFrame;
  align.showResultClose = [] {
    if (AlignResultDialog* d = alignResultDialog()) d->ShowCloseButton();
  };
  InstallAlignCommands(bus_, std::move(align));
}

void MainFrame::InstallToolHandlers() {
  ToolHost tools{*this};
  tools.parent = this;
  tools.ui = ui_.get();
  tools.repaintView = [this] {
    // The border colour may have changed since the last paint, so it is handed to the view before
    // the redraw is queued.
    view_->SetBackground(shell().border.BorderBackground);
    view_->update();
  };
  // The result is false when closeEvent refuses, so the tool commands can tell that the frame is
  // still open.
  tools.closeFrame = [this] { return close(); };
  // False means either that no dialog is installed or that the dialog itself returned false.
  tools.askDestination = [this](int command, bool twoFolders) {
    const ToDirDialogHook& dialog = GetToDirDialogHook();
    return dialog && dialog(this, command, twoFolders);
  };
  // True says only that a viewer took the message, not that its window was open or acted on it.
  tools.sendOpenGlMessage = [](int message) {
    const StereoViewers& viewers = stereoViewers();
    if (!viewers.sendOpenGlMessage) return false;
    viewers.sendOpenGlMessage(message);
    return true;
  };
  InstallToolCommands(bus_, std::move(tools));
}

void MainFrame::InstallViewToolHandlers() {
  ViewToolsHost tools{*this};
  tools.view = view_;
  tools.bus = &bus_;
  tools.state = &state_;
  tools.setStatus = [this](const std::string& text) { ui_->SetStatusText(0, text); };
  tools.activateMainWindow = [this] { ActivateMainWindow(); };
  InstallViewTools(tools);
}

void MainFrame::InstallSaveHandlers() {
  SaveHost save{*this};
  save.ui = ui_.get();
  save.runSaveDialog = [this](const SaveDialogRequest& request) { return ui_->RunSaveDialog(request); };
  save.putOnClipboard = [](const PackedDib& dib) {
    QImage image = DibToQImage(&dib);
    // An image that cannot be converted leaves the clipboard as it was and reports failure.
    if (image.isNull()) return false;
    QGuiApplication::clipboard()->setImage(image);
    return true;
  };
  save.showImage = [](const std::string& path) { ShowImageInBrowser(shell().tempPagePath, path); };
  save.showPair = [](const std::string& left, const std::string& right) { ShowPairInBrowser(shell().tempPagePath, left, right); };
  save_ = std::make_unique<SaveCommands>(std::move(save));
  bus_.SetOwnerHandler(CommandOwner::Save, [this](int id, intptr_t param) { save_->Run(id, param); });
}

void MainFrame::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (DisplayModeTraitsOf(shell().displayMode).showsPane0() && view_) view_->pane(0)->repaint();
}

void MainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainFrame::dropEvent(QDropEvent* event) {
  // Dropped files would replace the pair another thread works on.
  if (bus_.PairWorkRunning()) {
    event->ignore();
    return;
  }
  // Remote URLs are skipped, so the list can be empty when it reaches OpenDroppedFiles:
  // dragEnterEvent checks only that there are URLs, not that they are local.
  std::vector<std::string> files;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  event->acceptProposedAction();
  open_->OpenDroppedFiles(files);
  raise();
  activateWindow();
}

void MainFrame::BuildStatusBar() {
  // Right edges at 300 and 500, the rest after; a longer text widens its part
  // rather than being cut.
  static const int kWidths[3] = {300, 200, 0};
  for (int i = 0; i < 3; ++i) {
    statusParts_[i] = new QLabel(this);
    statusParts_[i]->setObjectName(QString("status%1").arg(i));
    if (kWidths[i]) {
      statusParts_[i]->setMinimumWidth(kWidths[i]);
      statusBar()->addWidget(statusParts_[i]);
    } else {
      statusBar()->addWidget(statusParts_[i], 1);
    }
  }
}

void MainFrame::SetMenu(MenuName name) {
  menuName_ = name;
  BuildMenuBar(menuBar(), name, bus_);
  for (QAction* top : menuBar()->actions()) {
    QMenu* menu = top->menu();
    if (!menu) continue;
    // Item states are worked out each time a menu opens, so a state change needs no menu update.
    // The recent files and preset crops below are filled in from state_ as it is now.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { ApplyMenuStates(state_, bus_, menu, false); });
    RebuildRecentFilesMenu(menu, state_.recentFiles, bus_);
    RebuildPresetCropMenu(menu, state_.TrimingSize, bus_);
  }
  // A new menu bar starts unchecked.
  ShowResampleInMenus(menuBar(), shell().nZResample == 1);
}

void MainFrame::BuildToolbar() {
  // The old toolbar is deleted at once, together with its actions and click filter. Pointers to
  // its actions must not be kept across a rebuild.
  if (toolbar_) {
    removeToolBar(toolbar_);
    delete toolbar_;
  }
  int set = state_.toolbarSet;
  toolbar_ = new QToolBar(this);
  toolbar_->setObjectName(QString::number(800 + set));
  toolbar_->setIconSize(QSize(20, 20));
  toolbar_->setMovable(false);
  // The filter is a child of the toolbar and is deleted with it, so rebuilds do not pile up
  // filters.
  toolbar_->installEventFilter(new ToolbarDoubleClick(toolbar_, bus_));
  for (const ToolbarButton& b : LoadToolbarLayout(set)) {
    if (b.command == 0) {
      toolbar_->addSeparator();
      continue;
    }
    QAction* action =
        toolbar_->addAction(ToolbarButtonIcon(b.image), QString::fromStdString(CommandTooltip(b.command)));
    action->setData(b.command);
    // The cursor button shows whether the cursor is hidden, whatever its style.
    action->setCheckable((b.style & kButtonCheck) || b.command == 2030);
    action->setEnabled(!(b.style & kButtonDisabled));
    int id = b.command;
    // The connection is to triggered, not toggled: setChecked emits only toggled, so showing a
    // state on a button never sends its command.
    connect(action, &QAction::triggered, this, [this, id] { bus_.Send(id); });
    if (b.style & kButtonDropDown) {
      if (const char* menuName = DropDownMenuOf(id)) {
        QMenu* dropDown = BuildDropDownMenu(menuName, bus_, toolbar_);
        connect(dropDown, &QMenu::aboutToShow, this, [this, dropDown] { ApplyMenuStates(state_, bus_, dropDown, false); });
        action->setMenu(dropDown);
        // In this mode the button itself still sends its command, and only the arrow beside it
        // opens the menu.
        if (auto* button = qobject_cast<QToolButton*>(toolbar_->widgetForAction(action)))
          button->setPopupMode(QToolButton::MenuButtonPopup);
      }
    }
    // New actions start unchecked, so the buttons that show a state are set again from the shared
    // state. The start set shows none of these states.
    if (set != kStartSet) {
      if ((id == 2213 && shell().nZResample == 1) || (id == 2034 && shell().border.ShowBorder != 0) ||
          (id == 2028 && state_.navigatorShown != 0) || (id == 2030 && state_.cursorHidden != 0))
        action->setChecked(true);
    }
  }
  // A rebuilt toolbar (another set, a customisation) keeps the left eye's undo state.
  const ImageSlot& left = *pairRecords().stereoPair.left;
  UpdateUndoRedoButtons(left.undoImage != nullptr, left.redoImage != nullptr);
  addToolBar(Qt::TopToolBarArea, toolbar_);
}

// Order comes from the toolbar, image and style from the table of the current set. An action whose
// command is not in that table is left out, so state_.toolbarSet must still match the toolbar
// shown.
std::vector<ToolbarButton> MainFrame::CurrentToolbarLayout() const {
  std::vector<ToolbarButton> layout;
  auto table = ToolbarTable(state_.toolbarSet);
  for (QAction* a : toolbar_->actions()) {
    if (a->isSeparator()) {
      layout.push_back({0, -1, 0});
      continue;
    }
    for (const ToolbarButton& b : table)
      if (b.command == a->data().toInt()) {
        layout.push_back(b);
        break;
      }
  }
  return layout;
}

// The save must come before the number changes, or the old buttons would be stored under the new
// set. Passing the current number saves the toolbar and builds it again from the store.
void MainFrame::SetToolbarSet(int set) {
  SaveToolbarLayout(state_.toolbarSet, CurrentToolbarLayout());
  state_.toolbarSet = set;
  BuildToolbar();
}

void MainFrame::Send(int id, intptr_t param) { bus_.Send(id, param); }

void MainFrame::Post(int id) { bus_.Post(id); }

void MainFrame::RepaintStatusBar() { statusBar()->repaint(); }

void MainFrame::CloseOpenGlWindow() { CloseOpenGlViewer(); }

// An id without a button on this toolbar changes nothing, so callers need not know which set is
// shown.
void MainFrame::CheckToolbarButton(int id, bool checked) {
  for (QAction* a : toolbar_->actions())
    if (a->data().toInt() == id) a->setChecked(checked);
}

void MainFrame::UpdateUndoRedoButtons(bool hasUndo, bool hasRedo) {
  for (QAction* a : toolbar_->actions()) {
    if (a->data().toInt() == cmd::kUndo) a->setEnabled(hasUndo);
    if (a->data().toInt() == cmd::kRedo) a->setEnabled(hasRedo);
  }
}

// Shift is the one key handled here; others passed on by the key router have no effect.
void MainFrame::FrameKey(bool down, int key) {
  if (key == Qt::Key_Shift) HandleShiftKey(state_, view_, down);
}

void MainFrame::closeEvent(QCloseEvent* event) {
  // The work on the pair ends first (its box has Annuler).
  ClosingFrame closing{*this};
  closing.window = this;
  closing.state = &state_;
  closing.ui = ui_.get();
  closing.toolbarLayout = [this] { return CurrentToolbarLayout(); };
  // The running work is tested first, so no shutdown step starts while it goes on. If
  // RunFrameShutdown returns false, the window stays open as well.
  if (!bus_.PairWorkRunning() && RunFrameShutdown(closing))
    event->accept();
  else
    event->ignore();
}

void MainFrame::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (!pairRecords().BothLoaded()) return;
  // A fit mode fits the view again; an explicit zoom only lays the panes out.
  switch (state_.viewFitMode) {
    // The fit command is sent again so that the zoom follows the new window size. In any other
    // mode, 0 for example, no command is sent and the zoom stays.
    case 1: bus_.Send(2003); break;
    case 2: bus_.Send(2174); break;
    case 3: bus_.Send(2186); break;
    default: break;
  }
}

void MainFrame::contextMenuEvent(QContextMenuEvent* event) {
  ShowFrameContextMenu(this, state_, bus_, event->globalPos());
}

void PushFrameUndoState(MainFrame& frame) {
  // Offsets, scroll position and zoom are stored with the pair as they are now, so this must be
  // called before an edit changes them.
  const AlignmentValues& a = currentAlignment();
  const UndoViewValues values{a.alignOffsetX, a.alignOffsetY, view().viewScrollX, view().viewScrollY,
                              shell().zoomPercent};
  StereoPair& pair = pairRecords().stereoPair;
  PushUndoState(pair, undoHistories(), frame.state().nUndoBC, values, frame.state().imageModified);
  // Every push shows its new undo step on the toolbar.
  frame.UpdateUndoRedoButtons(pair.left->undoImage != nullptr, pair.left->redoImage != nullptr);
}

int RunAlignmentOnFrame(MainFrame& frame, const std::function<int(ProgressStop&)>& work) {
  // The guard lasts until this function returns, however the work ends. While the bus reports pair
  // work, dropEvent and closeEvent turn their events away.
  CommandBus::PairWork busy(frame.bus());
  return RunAlignmentWithProgress(&frame, work);
}

void ApplyToolbarLayout(MainFrame& frame, const std::vector<ToolbarButton>& layout) {
  // The frame saves the toolbar it shows and rebuilds the set from the store:
  // give it the new order as plain actions first.
  QToolBar* bar = frame.toolbar();
  // For a layout of 2002, separator, 2009 the bar briefly holds two bare actions with a separator
  // between them. SetToolbarSet then reads that order, looks up image and style in the table,
  // saves the result and builds the real buttons.
  bar->clear();
  for (const ToolbarButton& b : layout) {
    if (b.command == 0)
      bar->addSeparator();
    else
      bar->addAction(QString())->setData(b.command);
  }
  frame.SetToolbarSet(frame.state().toolbarSet);
}

void ApplyMenuStates(MainFrame& frame, QMenu* menu, bool contextMenu) {
  ApplyMenuStates(frame.state(), frame.bus(), menu, contextMenu);
}

void ShowFrameContextMenu(MainFrame& frame, const QPoint& globalPos) {
  ShowFrameContextMenu(&frame, frame.state(), frame.bus(), globalPos);
}

}  // namespace lentiva
