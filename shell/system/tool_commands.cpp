#include "shell/system/tool_commands.h"

#include <QGuiApplication>
#include <QScreen>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "core/bmp_file.h"
#include "core/frames_borders.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "formats/file_lists.h"
#include "formats/temp_page.h"
#include "platform/desktop_trash.h"
#include "platform/file_door.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/settings_store.h"
#include "platform/user_folders.h"
#include "shell/state/pair_records.h"
#include "shell/base/command_bus.h"
#include "shell/base/command_table.h"
#include "shell/base/frame_state.h"
#include "shell/base/ui_port.h"
#include "shell/state/compose_params.h"
#include "shell/state/decoration_params.h"
#include "shell/state/shell_state.h"
#include "shell/state/status_boxes.h"
#include "shell/state/ui_progress.h"
#include "shell/state/window_alignment.h"
#include "shell/system/desktop_integration.h"
#include "shell/system/desktop_pages.h"
#include "shell/system/page_flip_setup.h"
#include "shell/system/preferences_sheet.h"
#include "stereo/alignment_values.h"
#include "stereo/stereo_output.h"

namespace lentiva {
namespace {

using namespace platform;

std::string Format(int id, const std::string& arg) {
  std::string t = LoadResString(id);
  size_t p = t.find("%s");
  return p == std::string::npos ? t : t.replace(p, 2, arg);
}

bool IsAbsoluteExistingFile(const std::string& path) {
  struct stat st;
  return !path.empty() && path[0] == '/' && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A failed change of the shown files is said with the system's reason.
void SayFailure(UiPort& ui, const FileStatus& status) {
  ui.MessageBox(status.Text(), LoadResString(2505), MB_OK | MB_ICONWARNING);
}

}  // namespace

std::string HelpFilePath(const std::string& programFolder) { return programFolder + "/help/index.html"; }

std::string HelpPageHtml() {
  const auto escape = EscapeHtmlAttribute;

  std::string html =
      "<!DOCTYPE html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\"><title>Lentiva - Aide</title></head>\n<body>\n"
      "<h1>Lentiva</h1>\n<table>\n<tr><th>Commande</th><th>Touches</th></tr>\n";
  for (const CommandInfo& c : AllCommands()) {
    std::string text = PlainItemText(c.menuText);
    if (text.empty()) text = CommandTooltip(c.id);
    if (text.empty()) continue;
    html += "<tr><td>" + escape(text) + "</td><td>" + escape(c.keys) + "</td></tr>\n";
  }
  return html + "</table>\n</body></html>\n";
}

ToolCommands::ToolCommands(ToolHost host) : host_(std::move(host)) {
  if (!host_.startProgram) host_.startProgram = [](const std::vector<std::string>& argv) { return StartProgram(argv); };
}

void ToolCommands::Run(int id) {
  switch (id) {
    case 2073: ExternalEditor(); return;
    case 4226: case 4227: case 4228: FileOperation(id); return;
    case 2075: DeleteEverySetting(); return;
    case 2057: Preferences(); return;
    case 2076:
      shell().slideShowRunning = 0;
      host_.ui->RunDialog("MENUEXT");
      return;
    case 2050: PageFlipSetup(); return;
    case 4231: host_.ui->RunDialog("TBCUSTOMIZE"); return;
    case 2051:
      shell().slideShowRunning = 0;
      // With the OpenGL window open, Help is the window's own help lines.
      if (frame().openGlWindowOpen && host_.sendOpenGlMessage && host_.sendOpenGlMessage(1025)) return;
      Help();
      return;
    case 4233: case 4235: case 4236: Help(); return;
    default: return;
  }
}

void ToolCommands::ExternalEditor() {
  shell().slideShowRunning = 0;
  FrameState& f = frame();
  std::vector<std::string> argv{f.GaibuFile};
  if (pairRecords().BothLoaded() && f.GaibuHiki == 1) {
    const AlignmentValues& a = currentAlignment();
    DibPtr image = ComposeStereoOutput(pairRecords().stereoPair, shell().displayMode, a.alignOffsetX,
                                       a.alignOffsetY, shell().panoramaMode, ComposeParamsOf(shell()));
    if (!image) {
      host_.ui->MessageBox(LoadResString(2506), LoadResString(2505), MB_OK | MB_ICONERROR);
      return;
    }
    std::string folder;
    CreateTempFolder(folder);
    std::string path = JoinPath(folder, "TMP.BMP");
    const Status saved = folder.empty() ? Status::Failed() : SaveDibAsBmp(path, image.get(), UiProgress());
    ShowStatus(nullptr, saved);
    if (!saved.ok()) {
      host_.ui->MessageBox(LoadResString(2509), path, MB_OK | MB_ICONERROR);
      return;
    }
    argv.push_back(path);
  }
  if (f.GaibuFile.empty() || !host_.startProgram(argv))
    host_.ui->MessageBox("Impossible de démarrer l'application externe.", f.GaibuFile, MB_OK | MB_ICONWARNING);
}

void ToolCommands::FileOperation(int id) {
  FrameState& f = frame();
  if (f.slideShowListMode > 0) {
    host_.ui->MessageBox("If you use slideshow list,you can not do file operations.", "caution",
                         MB_OK | MB_ICONWARNING);
    return;
  }
  const PairRecords& pr = pairRecords();
  bool isPair = f.imageListCategory != 1;
  std::vector<std::string> files{pr.stereoPair.left->path};
  if (isPair && pr.stereoPair.right->path != files[0]) files.push_back(pr.stereoPair.right->path);
  // A link shown is handled as the link (trashed or moved itself).
  for (const std::string& file : files) {
    struct stat st;
    if (file.empty() || file[0] != '/' || ::lstat(file.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
      return;
  }

  if (id == 4228) {
    std::string names = files[0] + (files.size() > 1 ? " / " + files[1] : "");
    // The yes is about the files there now: one put at a name meanwhile stays.
    std::vector<platform::FileIdentity> asked;
    for (const std::string& file : files) asked.push_back(platform::IdentityAt(file));
    if (host_.ui->MessageBox(Format(2803, names), LoadResString(2802), MB_YESNO | MB_ICONWARNING) != IDYES) return;
    for (size_t i = 0; i < files.size(); ++i)
      if (const FileStatus trashed = platform::MoveToDesktopTrash(files[i], nullptr, &asked[i]); !trashed) {
        SayFailure(*host_.ui, trashed);
        return;
      }
  } else {
    // A destination that is not an absolute folder is asked again, as the
    // browser does: a relative one would land beside the working folder.
    for (;;) {
      if (!host_.askDestination || !host_.askDestination(id, isPair)) return;
      auto absolute = [](const std::string& folder) { return !folder.empty() && folder[0] == '/'; };
      if (absolute(f.ToDir) && (!isPair || absolute(f.ToDir2))) break;
    }
    WriteSettingString("ToDir", f.ToDir);
    WriteSettingString("ToDir2", f.ToDir2);
    const std::string folders[2] = {f.ToDir, f.ToDir2};
    for (size_t i = 0; i < files.size(); ++i) {
      std::string target = JoinPath(folders[i], GetFileNamePart(files[i]));
      if (target == files[i]) return;
      // Two names of one file (a link and what it names): the move would lose it.
      std::error_code sameError;
      if (std::filesystem::equivalent(files[i], target, sameError)) {
        host_.ui->MessageBox("« " + target + " » : la destination est ce même fichier.", LoadResString(2505),
                             MB_OK | MB_ICONWARNING);
        return;
      }
      // A folder or a FIFO there is never replaced; a file only on OK.
      const Existing existing = Existing::Ask([this](const std::string& at) {
        return host_.ui->MessageBox(LoadResString(2512), at, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
      });
      const FileStatus done = id == 4227 ? MoveFile(files[i], target, existing) : CopyFile(files[i], target, existing);
      if (done.refusal == platform::Refusal::Kept) return;
      if (!done) {
        SayFailure(*host_.ui, done);
        return;
      }
    }
  }

  // The next picture of the folder's list takes the place of the one handled.
  ImageFileList& list = folderLists().imageList;
  if (list.count() == 0) return;
  int swapped = shell().eyesSwapped;
  int& index = shell().imageListIndex;
  auto next = [&list](int i) { return i + 1 >= list.count() || i + 1 < 0 ? 0 : i + 1; };
  // After an open the index may still rest on the pair's left file: it moves
  // past the right one first, as a step does, so the next pair is not split.
  if (isPair && files.size() > 1 && JoinPath(f.OpenFolder, list.names[size_t(next(index))]) == files[1])
    index = next(index);
  index = next(index);
  if (!isPair) {
    f.rightFileName = JoinPath(f.OpenFolder, list.names[index]);
    host_.services.Send(2058);
  } else {
    f.pairInTwoFolders = 0;
    f.leftFileName = JoinPath(f.OpenFolder, list.names[index]);
    std::string partner;
    // A pair of two folders takes the file of the same name in the right one.
    if (!f.rightFileFolder.empty() && f.leftFileFolder != f.rightFileFolder) {
      const std::string sameName = JoinPath(f.rightFileFolder, list.names[index]);
      if (IsAbsoluteExistingFile(sameName)) partner = sameName;
      else if (!SwapLeftRightLetter(sameName, partner) || !IsAbsoluteExistingFile(partner)) partner.clear();
    }
    if (!partner.empty()) {
      f.pairInTwoFolders = 1;
      f.rightFileName = partner;
    } else {
      index = next(index);
      f.rightFileName = JoinPath(f.OpenFolder, list.names[index]);
    }
    host_.services.Send(2072);
  }
  if (swapped == 1) host_.services.Send(2012);
}

void ToolCommands::DeleteEverySetting() {
  if (host_.ui->MessageBox(LoadResString(2770), LoadResString(2515), MB_YESNO) != IDYES) return;
  if (host_.ui->MessageBox(LoadResString(2771), LoadResString(2515), MB_YESNO) != IDYES) return;
  deleteSettingsRequested() = 1;
  // The frame writes its last settings while it closes; they go after it.
  if (host_.closeFrame && host_.closeFrame()) StoreDeleteAll();
}

void ToolCommands::Preferences() {
  shell().slideShowRunning = 0;
  host_.ui->RunDialog("SETTEI");
  WriteSettingString("border", BorderSettingOf(shell()));
  if (host_.repaintView) host_.repaintView();
}

void ToolCommands::PageFlipSetup() {
  if (frame().singleImageMode == 1) return;
  host_.ui->RunDialog("W3D");
}

bool RunSystemDialog(QWidget* parent, UiPort& ui, FrameState& state, const std::function<void(int id)>& post,
                     const std::string& name, int& result) {
  if (name == "SETTEI") {
    PreferencesSheet sheet(parent, ui, post);
    result = sheet.exec() == QDialog::Accepted ? 1 : 0;
    return true;
  }
  if (name == "W3D") {
    // "Taille écran" is the size of the screen the frame is on.
    QScreen* screen = parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    PageFlipSetupDialog dialog(parent, state, screen ? screen->geometry().size() : QSize(1920, 1080));
    result = dialog.exec() == QDialog::Accepted ? 1 : 0;
    return true;
  }
  if (name == "MENUEXT") {
    RunMenuExtDialog(parent, ui);
    result = 1;
    return true;
  }
  return false;
}

void ToolCommands::Help() {
  shell().slideShowRunning = 0;
  FrameState& f = frame();
  if (f.helpFilePath.empty()) f.helpFilePath = HelpFilePath(f.programFolder);
  // The web pages are the local help too: there is no maker's site.
  if (!IsAbsoluteExistingFile(f.helpFilePath) || !host_.startProgram({"xdg-open", f.helpFilePath}))
    host_.ui->MessageBox(LoadResString(2523), f.helpFilePath, MB_OK | MB_ICONWARNING);
}

void InstallToolCommands(CommandBus& bus, ToolHost host) {
  auto commands = std::make_shared<ToolCommands>(std::move(host));
  bus.SetOwnerHandler(CommandOwner::Tools, [commands](int id, intptr_t) { commands->Run(id); });
}

}  // namespace lentiva
