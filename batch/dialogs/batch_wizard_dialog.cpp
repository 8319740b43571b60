/*
 * Runs the batch wizards: a file dialog whose side panel is built from the controls a session
 * offers for the chosen job. User input goes from a widget to the session, which holds the values
 * and rules; Sync then brings the widgets back in line with it. The session reaches windows,
 * programs and file choice only through the callbacks in WizardHost, which RunBatchWizard fills
 * before it creates the session. InstallBatchWizards connects the menu commands to this and the
 * other batch dialogs. A second process takes the same path, but starts its work by itself and
 * closes the program at the end.
 */
#include "batch/dialogs/batch_wizard_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <map>
#include <memory>
#include <vector>

#include "batch/batch_preview.h"
#include "batch/batch_wizard.h"
#include "batch/container_wizard.h"
#include "batch/dialogs/batch_preview_box.h"
#include "batch/dialogs/batch_rename_dialog.h"
#include "batch/dialogs/container_wizard_dialog.h"
#include "batch/dialogs/mosaic_dialog.h"
#include "batch/dialogs/batch_progress_dialog.h"
#include "batch/dialogs/option_dialogs.h"
#include "batch/dialogs/wizard_window.h"
#include "core/settings.h"
#include "platform/gui/qt_services.h"
#include "platform/process.h"
#include "shell/files/file_dialog_host.h"
#include "shell/edit/lenticular_result.h"
#include "shell/frame/batch_wizard_hook.h"
#include "shell/frame/main_frame.h"
#include "shell/base/frame_state.h"
#include "shell/view/view_pane.h"

namespace lentiva {
namespace {

// Null unless set; called with the finished dialog just before it runs.
void (*wizardObserver)(FileDialogHost&, BatchWizardSession&) = nullptr;

// The options panel: one widget per control of the session, kept in step.
class WizardPanel : public WizardPanelBase<BatchWizardSession> {
 public:
  WizardPanel(QWidget* parent, BatchWizardSession& session) : WizardPanelBase(parent, session) {
    rows_->setSpacing(2);
    // Related controls side by side, one line each.
    static const std::vector<std::vector<int>> kRows = {
        {3097, 3098, 3099, 3100, 3101, 3102, 3631, 3632},
        {1424, 1425, 1426},
        {3633, 3634, 3131, 1427},
        {3439, 3068, 3109, 3064, 3440},
        {1377, 3115, 3436, 3437, 3438},
        {3112, 3116, 3119, 3266, 3128, 3129, 3135, 3136},
        {1373, 3113, 3114, 3235, 3373, 3374, 3375},
        {3234, 3194, 3195, 3141, 1395},
        {1445, 1446, 1448, 1413},
        {1447, 1449},
        {1410, 1269, 3282, 3283},
        {3066, 3065, 3062, 3140},
        {1367, 1368, 1369},
    };
    // The table covers the controls of all jobs. An id the session lacks is skipped, and a line is
    // created only at its first existing control, so a row with none leaves no gap.
    for (const std::vector<int>& ids : kRows) {
      QHBoxLayout* line = nullptr;
      for (int id : ids) {
        if (!session.Has(id)) continue;
        if (!line) {
          line = new QHBoxLayout;
          rows_->addLayout(line);
        }
        QWidget* w = Keep(id, Make(id, session.control(id)));
        // Only the edits 1410 and 1425 take up the spare width of their line; other widgets keep
        // their natural size.
        line->addWidget(w, session.control(id).kind == WizardControlKind::Edit && (id == 1410 || id == 1425) ? 1 : 0);
      }
      if (line) line->addStretch();
    }
    // The rows of a small template stay together at the top.
    rows_->addStretch(1);
    if (session.Has(kPreviewBox)) AddPreviewSide(Keep(kPreviewBox, Make(kPreviewBox, session.control(kPreviewBox))));
    // Make sets labels but no values, so this first pass fills in checks, texts, lists and
    // visibility.
    Sync();
  }

  // Copies the session's state to the widgets. Setting a check or a text emits the same signal as
  // a user's input; syncing_ is true for the length of this pass to tell the two apart.
  void Sync() override {
    syncing_ = true;
    for (auto& [id, w] : widgets_) {
      const WizardControl& c = session_.control(id);
      w->setVisible(c.visible);
      if (auto* box = qobject_cast<QCheckBox*>(w)) box->setChecked(c.checked);
      if (auto* radio = qobject_cast<QRadioButton*>(w)) radio->setChecked(c.checked);
      // An edit or list is kept as a box around its label and field, so the field is looked up as
      // a child; hiding the box hides them together.
      if (auto* edit = w->findChild<QLineEdit*>()) {
        // Setting a text moves the cursor to its end, so an equal text is left alone and typing in
        // the middle of a field is not disturbed.
        if (edit->text().toStdString() != c.text) edit->setText(QString::fromStdString(c.text));
      }
      if (auto* label = qobject_cast<QLabel*>(w)) {
        // An empty text keeps the label that Make gave the widget.
        if (c.kind == WizardControlKind::Text && !c.text.empty()) label->setText(QString::fromStdString(c.text));
      }
      if (auto* list = w->findChild<QComboBox*>()) {
        if (list->count() != int(c.items.size())) {
          list->clear();
          for (const std::string& item : c.items) list->addItem(QString::fromStdString(item));
        }
        list->setCurrentIndex(c.selection);
      }
    }
    syncing_ = false;
  }

  void UpdatePreview(const std::string& path) override {
    if (preview_) preview_->ShowFile(path, session_.previewOn());
  }
  PreviewBox* preview() const { return preview_; }

 private:
  QWidget* Make(int id, const WizardControl& c) {
    const QString label = QString::fromStdString(c.label);
    switch (c.kind) {
      case WizardControlKind::Check:
        return CheckBox(id, label);
      case WizardControlKind::Radio: {
        auto* radio = new QRadioButton(label, this);
        radio->setAutoExclusive(false);  // the session keeps the groups
        connect(radio, &QRadioButton::toggled, this, [this, id](bool on) {
          // Only switching on is reported; the session clears the other buttons of the group, and
          // Sync shows that.
          if (on) Act([&] { session_.SetChecked(id, true); });
        });
        return radio;
      }
      case WizardControlKind::Edit: {
        auto* box = new QWidget(this);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        if (!label.isEmpty()) row->addWidget(new QLabel(label, box));
        QLineEdit* edit = LineEdit(id, box);
        edit->setMinimumWidth(60);
        row->addWidget(edit, 1);
        if (!c.unit.empty()) row->addWidget(new QLabel(QString::fromStdString(c.unit), box));
        return box;
      }
      case WizardControlKind::List: {
        auto* box = new QWidget(this);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        if (!label.isEmpty()) row->addWidget(new QLabel(label, box));
        auto* list = new QComboBox(box);
        row->addWidget(list, 1);
        // This signal comes only from a user's choice, not from the setCurrentIndex in Sync.
        connect(list, &QComboBox::activated, this, [this, id](int index) { Act([&] { session_.Select(id, index); }); });
        return box;
      }
      case WizardControlKind::Button:
        return PushButton(id, label);
      case WizardControlKind::Text:
        return new QLabel(label, this);
    }
    // A kind without a case above gets an empty widget, so the caller does not receive null.
    return new QWidget(this);
  }
};

}  // namespace

// Gives the job of a menu command; 2265 gives Lenticular, for example, and a number not listed
// gives Convert.
MultiJobMode JobOfWizardCommand(int command) {
  switch (command) {
    case 2120: return MultiJobMode::ConvertFromList;
    case 2119: return MultiJobMode::SecondProcess;
    case 2264: return MultiJobMode::AlignToFirst;
    case 2262: return MultiJobMode::AutoRotate;
    case 2263: return MultiJobMode::AdjustXYCrop;
    case 2261: return MultiJobMode::OtherJobs;
    case 2265: return MultiJobMode::Lenticular;
    default: return MultiJobMode::Convert;
  }
}

void SetBatchWizardObserver(void (*observer)(FileDialogHost&, BatchWizardSession&)) { wizardObserver = observer; }

void RunBatchWizard(QWidget* parent, MultiJobMode job, const std::string& secondProcessFile) {
  // A second process looks like a plain conversion, with the same title and filters, while the
  // session below still receives the real job.
  const MultiJobMode shownJob = job == MultiJobMode::SecondProcess ? MultiJobMode::Convert : job;
  FrameState& f = frame();
  FileDialogHost dialog(parent, QString::fromStdString(WizardTitle(shownJob)), QString::fromStdString(f.OpenFolder),
                        JoinFilters(WizardFilters(shownJob)));
  PrepareWizardDialog(dialog, shownJob == MultiJobMode::ConvertFromList ? QFileDialog::ExistingFile
                                                                        : QFileDialog::ExistingFiles,
                      1100, 820);

  WizardWindow window;
  window.dialog = &dialog;
  WizardPanel* panel = nullptr;
  // The session needs the finished host, and the option dialogs need the session. The callback
  // therefore reads this pointer when it is called, which must not happen before the pointer is
  // set below.
  BatchWizardSession* sessionPtr = nullptr;
  WizardHost host;
  ConnectWizardHost(host, window);
  host.owner = platform::ToWindowRef(&dialog);
  host.currentFile = [&] { return dialog.ChosenFile(); };
  host.settingsFileDialog = [&](bool save, const std::string& start) {
    const QString filter = "Multi Conversion Setting Files (*.mcv)";
    QFileDialog files(&dialog, save ? "Save Multi Conversion Setting Files" : "Load Multi Conversion Setting Files",
                      QString::fromStdString(start), filter);
    files.setOption(QFileDialog::DontUseNativeDialog, true);
    files.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    files.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without an extension gets this one: "set1" is saved as "set1.mcv".
    files.setDefaultSuffix("mcv");
    // An empty string tells the session that no file was chosen.
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) return std::string();
    return files.selectedFiles().front().toStdString();
  };
  host.runDialog = [&](const std::string& name) { return RunBatchOptionDialog(&dialog, name, *sessionPtr); };
  host.closeWizard = [&] { dialog.reject(); };
  host.setTitle = [&](const std::string& title) {
    dialog.setWindowTitle(QString::fromStdString(title));
    // Lets the new title be drawn while the session is busy. User input is held back, so a click
    // cannot enter the session again in the middle of its work.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  host.startProgram = [](const std::vector<std::string>& argv) { return platform::StartProgram(argv); };
  host.moveDialog = [&](int x, int y) { dialog.move(x, y); };
  host.screenWidth = [&] {
    const QScreen* screen = dialog.screen();
    return screen ? screen->geometry().width() : 0;
  };

  BatchWizardSession session(job, host);
  sessionPtr = &session;
  window.session = &session;
  panel = new WizardPanel(&dialog, session);
  dialog.SetPanel(panel);
  dialog.onCurrentFile = [&](const std::string& path) { panel->ShowFile(path); };
  if (session.secondProcess()) {
    // The main window of a second process is put out of sight; without a parent there is nothing
    // to hide.
    if (QWidget* top = parent ? parent->window() : nullptr) top->hide();
    // Queued, so that the work starts from the event loop of exec below, with the dialog already
    // running. The references stay valid because exec returns within this function.
    QMetaObject::invokeMethod(&dialog, [&] { session.StartSecondProcess(secondProcessFile); panel->Sync(); },
                              Qt::QueuedConnection);
  }
  if (wizardObserver) wizardObserver(dialog, session);
  dialog.exec();
  // Reached however the dialog was closed. The session is closed first, then the progress window
  // is released, both while the dialog still exists.
  session.Close();
  window.progress.reset();
  // Without files in the last job the old name stays. Otherwise folder and name are joined as they
  // are, so the folder has to end in a separator: "/a/" and "b.jpg" give "/a/b.jpg".
  f.rightFileName = session.lastJob().files.empty() ? f.rightFileName
                                                    : session.lastJob().processFolder + session.lastJob().files[0];
  if (session.secondProcess() && parent) EndSecondProcess(parent->window());
}

// Closes the main window and ends the event loop. The window must not be null, since it is also
// the context of the queued call.
void EndSecondProcess(QWidget* mainWindow) {
  // The frame of a second process was never shown, and closing a hidden
  // window does not end the event loop: the frame's own close runs its
  // shutdown, then the loop is ended, from a turn of its own as a posted
  // close would be.
  QPointer<QWidget> main(mainWindow);
  QMetaObject::invokeMethod(
      mainWindow,
      [main] {
        // The pointer turns null if the window is deleted before this runs. A window that refuses
        // to close keeps the program going.
        if (main && main->close()) QCoreApplication::exit(0);
      },
      Qt::QueuedConnection);
}

// Installs the handler for the batch menu commands. Container, rename and mosaic commands return
// from their own dialogs; the rest go on to the common wizard.
void InstallBatchWizards() {
  SetBatchWizardHook([](QWidget* frameWindow, int command) {
    switch (command) {
      case 2125: case 2145: case 2228: return RunContainerWizard(frameWindow, command);
      case 2156: return RunBatchRenameDialog(frameWindow);
      case 2183: return RunMosaicDialog(frameWindow);
    }
    // Only the second process is given a file to work through; for other commands the path is
    // empty.
    RunBatchWizard(frameWindow, JobOfWizardCommand(command),
                   command == 2119 ? frame().multiLotFilePath : std::string());
    // The wizard has closed by now. If a lenticular job left an image, the main frame is sent the
    // command that follows; a window of another type gets none.
    if (command == 2265 && lenticularImage())
      if (auto* main = dynamic_cast<MainFrame*>(frameWindow)) main->bus().Send(2091);
  });
}

}  // namespace lentiva
