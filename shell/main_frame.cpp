/*
 * Builds the main window and connects its menus, toolbar buttons and posted commands to one
 * command bus. A button sends its command id to the bus, which calls the handlers registered in
 * InstallHandlers. Title and status texts of the view builders take another path: through the
 * installed sink to the UI port, and from there to the window or its labels. The toolbar is
 * rebuilt from state_.toolbarSet, which must name the set on show whenever the layout is read back
 * or saved.
 */
#include "shell/main_frame.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "core/program_state.h"
#include "core/settings.h"
#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "shell/command_table.h"
#include "shell/recent_menus.h"

namespace lentiva {
namespace {

// Holds the frame by reference and is owned by it through ui_, so it must not be used once the
// frame is gone.
class QtUiPort : public UiPort {
 public:
  explicit QtUiPort(MainFrame& frame) : frame_(frame) {}
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
    return platform::MessageBox(platform::ToWindowRef(&frame_), text, caption, flags);
  }
  std::string OpenFileName(const std::string& title, const std::string& folder, const std::string& filter) override {
    return QFileDialog::getOpenFileName(&frame_, QString::fromStdString(title), QString::fromStdString(folder),
                                        QString::fromStdString(filter), nullptr, QFileDialog::DontUseNativeDialog)
        .toStdString();
  }
  std::string SaveFileName(const std::string& title, const std::string& path, const std::string& filter) override {
    return QFileDialog::getSaveFileName(&frame_, QString::fromStdString(title), QString::fromStdString(path),
                                        QString::fromStdString(filter), nullptr, QFileDialog::DontUseNativeDialog)
        .toStdString();
  }
  // The dialogs come with their subsystems; until then a dialog answers Cancel.
  int RunDialog(const std::string&) override { return 1; }
  void SetTitle(const std::string& title) override { frame_.setWindowTitle(QString::fromStdString(title)); }
  void SetStatusText(int part, const std::string& text) override {
    if (part >= 0 && part < 3) frame_.statusPart(part)->setText(QString::fromStdString(text));
  }

 private:
  MainFrame& frame_;
};

// The view builders' title and status texts, through the frame's UI port.
class FrameTitleStatus : public platform::TitleStatusSink {
 public:
  explicit FrameTitleStatus(MainFrame& frame) : frame_(frame) {}
  // The window reference is ignored: every text goes to this frame's port, so a port handed to the
  // constructor receives them too.
  void SetWindowTitle(platform::WindowRef, const std::string& title) override { frame_.ui().SetTitle(title); }
  void SetStatusText(platform::WindowRef, int part, const std::string& text) override {
    frame_.ui().SetStatusText(part, text);
  }

 private:
  MainFrame& frame_;
};

// A compiled-in SVG drawn at the sizes the toolbar uses.
QIcon SvgIcon(const QString& path) {
  QSvgRenderer renderer(path);
  QIcon icon;
  if (!renderer.isValid()) return icon;
  // 20 is the icon size BuildToolbar sets; the 40 pixel picture serves where Qt wants a larger
  // one.
  for (int side : {20, 40}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    // The painter must let go of the pixmap before the icon takes its copy.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// Image index -> picture of the toolbar.
QIcon ButtonIcon(int image) { return SvgIcon(QString(":/toolbar/tb%1.svg").arg(image, 2, 10, QChar('0'))); }

// Names the menu behind a drop-down button; null leaves the button without one, even if its style
// asks for it.
const char* DropDownMenuOf(int command) {
  switch (command) {
    case 2002: return "ZOOM";
    case 2008: return "TOOLSMG";
    case 2009: return "TOOLSMC";
    case 2022: return "TOOLCROP";
    default: return nullptr;
  }
}

}  // namespace

std::unique_ptr<UiPort> MakeQtUiPort(MainFrame& frame) { return std::make_unique<QtUiPort>(frame); }

MainFrame::MainFrame(FrameState& state, std::unique_ptr<UiPort> ui) : state_(state), bus_(state), ui_(std::move(ui)) {
  setObjectName("LENTIVA");
  setWindowTitle(QString::fromStdString(LoadResString(2501)));
  setWindowIcon(SvgIcon(":/toolbar/lentiva.svg"));
  if (!ui_) ui_ = MakeQtUiPort(*this);
  titleStatus_ = std::make_unique<FrameTitleStatus>(*this);
  // The sink is shared by the whole process, so the one in place before is kept for the destructor
  // to put back.
  previousTitleStatus_ = platform::SetTitleStatusSink(titleStatus_.get());
  bus_.SetPostNotifier([this] {
    // A zero timer runs posted commands from the event loop, after the current handler has
    // returned. With the frame as context, a timer still pending when the frame dies does nothing.
    QTimer::singleShot(0, this, [this] { bus_.DrainPosted(); });
  });
  InstallHandlers();

  view_ = new QWidget(this);
  view_->setObjectName("LNTVVIEW");
  view_->setAutoFillBackground(true);
  QPalette palette = view_->palette();
  int bg = state_.border[BorderBackground];  // COLORREF: 0x00BBGGRR
  // The lowest byte is red: 0x00FF8000 gives red 0, green 128, blue 255.
  palette.setColor(QPalette::Window, QColor(bg & 0xFF, (bg >> 8) & 0xFF, (bg >> 16) & 0xFF));
  view_->setPalette(palette);
  setCentralWidget(view_);

  // The labels exist only from here on; a status text sent earlier would meet a null label.
  BuildStatusBar();
  SetMenu(MenuName::Syoki);
  // Set directly and not through SetToolbarSet, which would first save the layout of a toolbar
  // that does not exist yet.
  state_.toolbarSet = kStartSet;
  BuildToolbar();
  resize(1024, 720);
}

// Runs before the members are destroyed, so the process never keeps a pointer to the dead
// titleStatus_.
MainFrame::~MainFrame() { platform::SetTitleStatusSink(previousTitleStatus_); }

void MainFrame::InstallHandlers() {
  auto stub = [this](int id, intptr_t) { stubCommands_.push_back(id); };
  for (CommandOwner owner : {CommandOwner::Open, CommandOwner::Save, CommandOwner::Display, CommandOwner::FullScreen,
                             CommandOwner::Edit, CommandOwner::Align, CommandOwner::Navigate, CommandOwner::Tools,
                             CommandOwner::Geotag, CommandOwner::SmallDialogs})
    bus_.SetOwnerHandler(owner, stub);
  // Closing passes through closeEvent, which stores the toolbar layout.
  bus_.SetHandler(2053, [this](int id, intptr_t) {
    stubCommands_.push_back(id);
    close();
  });
  // Lets the bus report a release of Shift as if the key event had reached the frame, which clears
  // shiftKeyDown.
  bus_.SetShiftRelease([this] { FrameKey(false, Qt::Key_Shift); });
}

void MainFrame::BuildStatusBar() {
  static const int kWidths[3] = {300, 200, 0};  // right edges at 300 and 500, the rest after
  for (int i = 0; i < 3; ++i) {
    statusParts_[i] = new QLabel(this);
    statusParts_[i]->setObjectName(QString("status%1").arg(i));
    // Fixed widths keep the first two parts in place however long their texts are; the width 0
    // sends the third to the stretching branch.
    if (kWidths[i]) {
      statusParts_[i]->setFixedWidth(kWidths[i]);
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
    // The history and crop sizes can change while the menu bar stands, so the items are rebuilt
    // each time a menu opens. Menus holding neither group are left unchanged by both calls.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
      RebuildRecentFilesMenu(menu, state_.recentFiles, bus_);
      RebuildPresetCropMenu(menu, state_.TrimingSize, bus_);
    });
    RebuildRecentFilesMenu(menu, state_.recentFiles, bus_);
    RebuildPresetCropMenu(menu, state_.TrimingSize, bus_);
  }
}

void MainFrame::BuildToolbar() {
  if (toolbar_) {
    removeToolBar(toolbar_);
    delete toolbar_;
  }
  int set = state_.toolbarSet;
  toolbar_ = new QToolBar(this);
  // Set 2, for example, is named "802".
  toolbar_->setObjectName(QString::number(800 + set));
  toolbar_->setIconSize(QSize(20, 20));
  toolbar_->setMovable(false);
  for (const ToolbarButton& b : LoadToolbarLayout(set)) {
    if (b.command == 0) {
      toolbar_->addSeparator();
      continue;
    }
    // The image index is padded to two digits: image 3 loads :/toolbar/tb03.svg.
    QAction* action = toolbar_->addAction(ButtonIcon(b.image), QString::fromStdString(CommandTooltip(b.command)));
    // The id stored here is how CurrentToolbarLayout and UpdateUndoRedoButtons recognise a button
    // later.
    action->setData(b.command);
    action->setCheckable(b.style & kButtonCheck);
    action->setEnabled(!(b.style & kButtonDisabled));
    int id = b.command;
    connect(action, &QAction::triggered, this, [this, id] { bus_.Send(id); });
    if (b.style & kButtonDropDown) {
      if (const char* menuName = DropDownMenuOf(id)) {
        action->setMenu(BuildDropDownMenu(menuName, bus_, toolbar_));
        // With this mode only the arrow opens the menu; a click on the button itself still sends
        // its command.
        if (auto* button = qobject_cast<QToolButton*>(toolbar_->widgetForAction(action)))
          button->setPopupMode(QToolButton::MenuButtonPopup);
      }
    }
    // New buttons start unchecked, so the toggles are set again from the state, except in the
    // start set. setChecked does not emit triggered, so no command is sent.
    if (set != kStartSet) {
      if ((id == 2213 && shell().nZResample == 1) || (id == 2034 && state_.border[ShowBorder] != 0) ||
          (id == 2028 && state_.navigatorShown != 0) || (id == 2030 && state_.cursorHidden != 0))
        action->setChecked(true);
    }
  }
  addToolBar(Qt::TopToolBarArea, toolbar_);
}

// Reads the order of the buttons from the toolbar, but their image and style from the set's table,
// as an action carries only its command id. The current enabled or checked state is therefore not
// part of the result, and a command missing from the table is left out.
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

void MainFrame::SetToolbarSet(int set) {
  // Must come before toolbarSet changes: the old number selects both the table to look the buttons
  // up in and the place to save to.
  SaveToolbarLayout(state_.toolbarSet, CurrentToolbarLayout());
  state_.toolbarSet = set;
  BuildToolbar();
}

// A rebuilt toolbar takes its enabled states from the layout's style flags, so this has to be
// called again after a change of set.
void MainFrame::UpdateUndoRedoButtons(bool hasUndo, bool hasRedo) {
  for (QAction* a : toolbar_->actions()) {
    if (a->data().toInt() == cmd::kUndo) a->setEnabled(hasUndo);
    if (a->data().toInt() == cmd::kRedo) a->setEnabled(hasRedo);
  }
}

void MainFrame::FrameKey(bool down, int key) {
  // The clone brush's Shift state ends with the release of Shift.
  if (key == Qt::Key_Shift && !down) state_.shiftKeyDown = 0;
}

void MainFrame::closeEvent(QCloseEvent* event) {
  // SetToolbarSet saves a set only when leaving it, so the set shown at the end is saved here.
  SaveToolbarLayout(state_.toolbarSet, CurrentToolbarLayout());
  event->accept();
}

}  // namespace lentiva
