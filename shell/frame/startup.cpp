#include "shell/frame/startup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>
#include <functional>
#include <optional>

#include "core/path_utils.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "formats/any_image_decoders.h"
#include "platform/door_journal.h"
#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "platform/pending_input.h"
#include "platform/safe_file.h"
#include "platform/settings_store.h"
#include "shell/files/next_picture.h"
#include "shell/frame/command_line.h"
#include "shell/base/frame_settings.h"
#include "shell/frame/key_router.h"
#include "shell/frame/main_frame.h"
#include "shell/state/codec_params.h"
#include "shell/state/shell_state.h"
#include "shell/system/url_download.h"

namespace lentiva {

namespace {

// The file dialogs' Type column asks for its words ("Folder", "Drive",
// "Shortcut", "Unknown") under a context the French catalogue does not carry;
// the catalogue has the same words under the file dialog's own context.
class FileTypeTexts : public QTranslator {
 public:
  explicit FileTypeTexts(QTranslator* catalogue) : QTranslator(catalogue), catalogue_(catalogue) {}
  QString translate(const char* context, const char* sourceText, const char*, int n) const override {
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
    return catalogue_->translate("QFileDialog", sourceText, nullptr, n);
  }
  bool isEmpty() const override { return false; }

 private:
  QTranslator* catalogue_;
};

}  // namespace

QTranslator* InstallFrenchQtTexts() {
  // One translator for the whole run, owned by the application.
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QLocale(QLocale::French, QLocale::France), "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(translator);
  // Owned by the catalogue: it goes with it.
  QCoreApplication::installTranslator(new FileTypeTexts(translator));
  return translator;
}

void RunStartupAction(MainFrame& frame) {
  FrameState& s = frame.state();
  StartupAction action = PlanStartupAction(s);
  if (action.command == 0) {
    if (!action.refusal.empty()) frame.ui().MessageBox(action.refusal, LoadResString(2501), platform::MB_OK | platform::MB_ICONWARNING);
    return;
  }
  if (action.askLayout) ApplyStartLayout(s, frame.ui().RunDialog("FILETYPE") == 1 ? s.startLayout : shell().inputStereoLayout);
  if (action.post)
    frame.bus().Post(action.command);
  else
    frame.bus().Send(action.command);
}

void InstallImageLoaders() {
  // The any-file loader and the wall picture read through the image decoders.
  InstallImageFileLoaders([] { return DecodeOptionsOf(shell(), NoProgress()); });
}

std::string ProgramFolderOf(const std::string& programPath) {
  std::string folder = GetDirectoryPart(programPath);
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

int RunLentiva(const std::string& programPath, const std::vector<std::string>& args) {
  platform::IgnoreFileSizeSignal();
  platform::InstallQtServices();
  InstallSettingsNotKeptReport();
  // A key or button press on the window a colour reduction reports to offers to stop it.
  platform::SetReductionInputProbe(platform::TakeWaitingPress);
  InstallImageLoaders();
  shell().programPath = programPath;
  // Before anything else of the start: the folder is this run's (held for
  // its life) and the counter is written back, so that a second run started
  // now takes another one.
  AdvanceTempFolderNumber();
  // What a killed run left half written is put back before anything is written; what cannot be is said.
  for (const std::string& left : platform::RecoverInterruptedWrites())
    platform::MessageBox(nullptr, left, LoadResString(2501), platform::MB_OK | platform::MB_ICONWARNING);

  FrameState& state = frame();
  // A web start waits for its pictures in the download dialog.
  ResolveStartArguments(state, args, StartupDownload(state), ChooseDownloadSaveFile,
                        StartQuestions{ConfirmDownloadReplace, TellDownloadProblem});
  // A slide-show list's web entries download as the start-up's addresses do.
  SetUrlDownloadFunction([&state](const std::string& url, const std::string& path, const std::atomic<bool>& cancel) {
    return DownloadWebListEntry(url, path, state.userName, state.password, [&cancel] { return cancel.load(); }) == 0;
  });

  StartEnvironment env;
  env.programFolder = ProgramFolderOf(programPath);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    env.desktopWidth = screen->geometry().width();
    env.desktopHeight = screen->geometry().height();
  }
  // The start reads a hundred settings: through one open store.
  std::optional<platform::StoreSession> settingsSession(std::in_place);
  LoadFrameSettings(state, env);

  int rc = 0;
  {
    MainFrame window(state);
    shell().mainWindow = platform::ToWindowRef(&window);
    shell().statusWindow = platform::ToWindowRef(window.statusPart(0));
    KeyRouter keys(window);
    settingsSession.reset();
    RunStartupAction(window);
    if (state.multiJobMode == 2) {
      // The second half of a split batch runs with hidden windows.
    } else if (state.nWinMax == 1) {
      window.showMaximized();
    } else {
      window.show();
    }
    rc = QGuiApplication::exec();
    shell().mainWindow = nullptr;
    shell().statusWindow = nullptr;
  }
  RemoveTempFolder();
  return rc;
}

}  // namespace lentiva
