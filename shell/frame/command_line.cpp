#include "shell/frame/command_line.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QUrl>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <utility>

#include "core/path_utils.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "formats/file_lists.h"
#include "formats/format_registry.h"
#include "platform/file_door.h"
#include "platform/user_folders.h"
#include "shell/state/shell_state.h"
#include "shell/system/desktop_integration.h"
#include "shell/system/secret_store.h"

namespace lentiva {
namespace {


bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// True when something (of any kind) is at `path`, links not followed.
bool SomethingAt(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The folder of nMenuext 1 and 2 as the settings hold it: "~" is the home
// folder; a folder that is not absolute (an old setting) is the home folder,
// never the working folder.
// Fetches one picture (or list) of a web start and returns the local path the
// start opens; "" when nothing is to be opened from it (Cancel in the dialog
// of nMenuext 2, a place that cannot take it, a failed replacement).
std::string FetchStartFile(FrameState& s, const std::string& address, const char* stem, const DownloadFunction& download,
                           const ChooseDownloadFunction& choose, const StartQuestions& questions) {
  auto tell = [&questions](const std::string& message) {
    if (questions.tell) questions.tell(message);
  };
  const std::string plain = AddressFileName(address);
  // An address that names no plain picture or list file gets a name of the
  // program's own, in its own folder, whatever the setting.
  const bool own = s.nMenuext == 0 || plain.empty();
  std::string path;
  std::string folder;
  bool replace = false;
  if (own) {
    CreateTempFolder(folder);
    if (folder.empty()) {
      tell("Le téléchargement de " + address + " est impossible : le dossier temporaire du programme manque.");
      return std::string();
    }
    path = folder + (IsListName(plain) ? std::string("tmp.txt") : FixedDownloadName(address, stem));
  } else {
    path = JoinPath(DownloadFolderOf(s), plain);
    if (s.nMenuext == 2) {
      if (!choose || !choose(path) || path.empty()) return std::string();
      replace = true;  // the dialog asked about a file of that name
    }
  }
  // A folder or a FIFO there is never replaced. The user's own file of that
  // name is replaced only when the user says so (the dialog asked already);
  // No keeps it, and it is opened as it is.
  platform::FileStatus may;
  if (replace) {
    may = platform::Replaceable(path);
  } else {
    may = platform::MayReplace(path, platform::Existing::Ask(
                                         [&](const std::string& at) {
                                           replace = questions.confirmReplace && questions.confirmReplace(at);
                                           return replace;
                                         },
                                         platform::Existing::IfWrittenHere));
    if (may.refusal == platform::Refusal::Kept) return path;
  }
  if (!may) {
    tell("Le téléchargement de " + address + " n'est pas fait : " + may.Text());
    return std::string();
  }
  s.downloadPath = path;
  s.downloadResult = 1;
  if (download) download(address, path, replace);
  // A file that stayed as it was is not the address's picture.
  if (replace && s.downloadResult != 0) return std::string();
  if (own && plain.empty() && s.downloadResult == 0) {
    // Named by what its bytes are, so that it opens as that type.
    const std::string ext = PictureExtensionOfBytes(path);
    if (!ext.empty()) {
      const std::string named = folder + stem + "." + ext;
      const platform::FileStatus moved = platform::MoveFile(path, named, platform::Existing::IfWrittenHere);
      if (moved)
        path = named;
      else
        tell("Le fichier téléchargé garde le nom " + path + " : " + moved.Text());
    }
  }
  return path;
}

// The name form from names already apart: the first and the last.
void TakeStartNames(FrameState& s, const std::vector<std::string>& names) {
  if (!names.empty()) s.rightFileName = AbsoluteStartName(names.front());
  if (names.size() > 1) s.secondFileName = AbsoluteStartName(names.back());
}

// Why the start does not open `name` ("" when it may): nothing said for a
// missing file, as the start has always done.
std::string UnopenableReason(const std::string& name) {
  if (!SomethingAt(name)) return std::string();
  if (!platform::IsRegularFile(name)) return name + " n'est pas un fichier ordinaire : il n'est pas ouvert.";
  platform::FileStatus status;
  std::FILE* f = platform::OpenForReading(name, &status);
  if (!f) return status.Text();
  std::fclose(f);
  return std::string();
}

}  // namespace

int ToggleLeftRightSuffix(std::string& text) {
  size_t n = text.size();
  for (size_t back = 1; back <= 4 && back <= n; ++back) {
    size_t dot = n - back;
    if (text[dot] != '.') continue;
    if (dot == 0) return 0;
    char& c = text[dot - 1];
    switch (c) {
      case 'r': c = 'l'; return 2;
      case 'R': c = 'L'; return 2;
      case 'l': c = 'r'; return 1;
      case 'L': c = 'R'; return 1;
      default: return 0;
    }
  }
  return 0;
}

bool IsWebAddress(const std::string& line) {
  return line.size() > 8 && (StartsWithNoCase(line, "http://") || StartsWithNoCase(line, "https://"));
}

bool IsFileAddress(const std::string& line) { return StartsWithNoCase(line, "file:"); }

std::string FileAddressToPath(const std::string& address) {
  QUrl url(QString::fromStdString(address));
  if (!url.isValid() || !url.isLocalFile()) return std::string();
  return url.toLocalFile().toStdString();
}

std::vector<std::string> SplitCommandLineNames(const std::string& line) {
  std::string names[2];
  int current = 0;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      if (!quoted) {
        quoted = true;
        names[current].clear();
      } else {
        quoted = false;
        ++i;  // the blank between two quoted names
        current = 1;
        // A further quoted name starts the second name again.
      }
      continue;
    }
    if (c == ' ' && !quoted) {
      current = 1;
      // The next unquoted name replaces the second one.
      if (i + 1 < line.size() && line[i + 1] != ' ' && line[i + 1] != '"') names[1].clear();
      continue;
    }
    names[current] += c;
  }
  std::vector<std::string> out;
  if (!names[0].empty() || !names[1].empty()) out.push_back(names[0]);
  if (!names[1].empty()) out.push_back(names[1]);
  return out;
}

std::string AddressFileName(const std::string& address) {
  const std::string path = address.substr(0, address.find_first_of("?#"));
  const size_t scheme = path.find("://");
  const size_t hostEnd = path.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (hostEnd == std::string::npos) return std::string();
  return SavedDownloadName(path.substr(path.rfind('/') + 1));
}

std::string FixedDownloadName(const std::string& address, const std::string& stem) {
  const std::string name = AddressFileName(address);
  return stem + "." + (name.empty() ? std::string("URL") : GetFileExtension(name));
}

std::string PictureExtensionOfBytes(const std::string& path) {
  std::FILE* f = platform::OpenForReading(path);
  if (!f) return std::string();
  std::string head(64 * 1024, '\0');
  head.resize(std::fread(head.data(), 1, head.size(), f));
  std::fclose(f);
  const FormatRow* row = FormatOfFirstBytes(head);
  return row ? WrittenExtension(*row).substr(1) : std::string();
}

int PartnerAddress(const std::string& address, std::string& partner) {
  partner = address.substr(0, address.find('#'));
  return ToggleLeftRightSuffix(partner);
}

bool IsOwnJobFile(const std::string& path) {
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) return false;
  // The private base is this user's alone (mode 0700): what lies in it was
  // written by this user's program.
  return platform::InPrivateFolder(path);
}

std::string NotOwnJobFileText(const std::string& path) {
  return path + " n'est pas un fichier de travail écrit par le programme dans son dossier temporaire : "
                "aucun traitement par lots n'est lancé.";
}

std::string AbsoluteStartName(const std::string& name) {
  if (name.empty() || name[0] == '/' || static_cast<signed char>(name[0]) <= 30 ||
      strcasecmp(name.c_str(), "IDM_FLVIEW") == 0)
    return name;
  if (name.find('/') == std::string::npos && strcasecmp(GetFileExtension(name).c_str(), "txt") == 0) return name;
  std::error_code ec;
  const std::filesystem::path made = std::filesystem::absolute(name, ec);
  if (ec) return name;
  std::filesystem::path kept;
  for (const std::filesystem::path& part : made)
    if (part != "." && !part.empty()) kept /= part;
  return kept.string();
}

void ResolveStartNames(FrameState& s, const std::string& line, const DownloadFunction& download,
                       const ChooseDownloadFunction& choose, const StartQuestions& questions) {
  s.userName = "";
  ReadSettingString("UserName", s.userName);
  s.password = ReadStoredPassword();
  ReadSettingString("Menuextdir", s.downloadFolder);
  s.nMenuext = ReadSettingInt("nMenuext");
  if (s.nMenuext < 0 || s.nMenuext > 2) s.nMenuext = 0;
  s.rightFileName.clear();
  s.secondFileName.clear();

  if (IsWebAddress(line)) {
    s.commandLineSource = 1;
    s.startAddress = line;
    size_t slash = line.rfind('/');
    s.downloadBaseUrl = line.substr(0, slash + 1);
    // Cancel in the dialog: the start goes on as if no name was given.
    s.rightFileName = FetchStartFile(s, line, "TMP", download, choose, questions);
    if (s.rightFileName.empty()) return;
    // A list is played alone: it has no partner.
    if (IsListName(AddressFileName(line)) || IsListName(s.rightFileName)) return;
    std::string partner;
    if (PartnerAddress(line, partner) == 0) return;
    const std::string partnerPath = FetchStartFile(s, partner, "TMP1", download, choose, questions);
    // Two addresses that give one file (their difference in the query) make no pair.
    if (partnerPath != s.rightFileName) s.secondFileName = partnerPath;
    return;
  }
  if (IsFileAddress(line)) {
    s.commandLineSource = 2;
    s.rightFileName = FileAddressToPath(line);
    std::string partner = s.rightFileName;
    if (!partner.empty() && !IsListName(partner) && ToggleLeftRightSuffix(partner) != 0 &&
        platform::IsRegularFile(partner))
      s.secondFileName = partner;
    return;
  }
  s.commandLineSource = 0;
  TakeStartNames(s, SplitCommandLineNames(line));
}

void ResolveStartArguments(FrameState& s, const std::vector<std::string>& args, const DownloadFunction& download,
                           const ChooseDownloadFunction& choose, const StartQuestions& questions) {
  if (args.size() == 1 && (IsWebAddress(args[0]) || IsFileAddress(args[0]))) {
    ResolveStartNames(s, args[0], download, choose, questions);
    return;
  }
  // The names are apart already: no quoting and splitting again.
  ResolveStartNames(s, std::string(), download, choose, questions);
  TakeStartNames(s, args);
}

void ApplyStartLayout(FrameState& s, int layout) {
  shell().inputStereoLayout = layout;
  if (layout == 9) {  // single image
    if (s.singleImageMode == 0) s.menuSwitchPending = 1;
    s.singleImageMode = 1;
  }
}

StartupAction PlanStartupAction(FrameState& s) {
  std::string& name = s.rightFileName;
  bool fromWeb = s.commandLineSource == 1;
  // A web page or a browser's link: only pictures and lists, never a batch
  // job, the file browser or another program's file.
  bool fromAddress = fromWeb || s.commandLineSource == 2;
  if (!fromAddress && strcasecmp(name.c_str(), "IDM_FLVIEW") == 0) return {2141, true, false, {}};
  if (name.empty() || static_cast<signed char>(name[0]) <= 30) return {};
  std::string ext = GetFileExtension(name);
  bool isList = IsListName(name);
  if (isList && name.find('/') == std::string::npos)
    name = JoinPath(s.programFolder, name);
  s.swapOnLoad = 0;
  if (fromAddress && !isList && !HasPictureExtension(name)) {
    // A download of the program's own name whose bytes showed no known type:
    // the slot loader tries every decoder on it.
    const bool ownUnknown = fromWeb && platform::InPrivateFolder(name) &&
                            strcasecmp(ext.c_str(), "URL") == 0 && ext != GetFileNamePart(name);
    if (!ownUnknown) {
      StartupAction refused;
      refused.refusal = name + " n'est ni une image ni un diaporama : il n'est pas ouvert.";
      return refused;
    }
  }
  for (const std::string* given : {&name, &s.secondFileName}) {
    if (given->empty() || static_cast<signed char>((*given)[0]) <= 30) continue;
    const std::string why = UnopenableReason(*given);
    if (why.empty()) continue;
    StartupAction refused;
    refused.refusal = why;
    return refused;
  }
  if (!platform::IsRegularFile(name)) return {};  // missing: nothing to open
  if (isList) {
    s.slideShowListPath = name;
    return {2160, true, false, {}};
  }
  if (strcasecmp(ext.c_str(), "2nd") == 0 && ext != GetFileNamePart(name)) {
    // A job starts with no question: only from the file the first half wrote.
    if (!IsOwnJobFile(name)) {
      StartupAction refused;
      refused.refusal = NotOwnJobFileText(name);
      return refused;
    }
    s.multiJobMode = 2;
    s.multiLotFilePath = name;
    return {2119, true, false, {}};
  }
  if (!s.secondFileName.empty() && static_cast<signed char>(s.secondFileName[0]) > 30) {
    s.openedFromCommandLine = 1;
    shell().inputStereoLayout = s.startLayout;
    s.leftFileName = s.secondFileName;
    s.swapOnLoad = s.comsetswap;
    if (fromWeb) {
      // The address names its side: the partner is the other one, whatever
      // the local names (TMP and TMP1) sort as.
      std::string partner;
      if (PartnerAddress(s.startAddress, partner) == 1) std::swap(s.rightFileName, s.leftFileName);
    } else if (strcasecmp(s.rightFileName.c_str(), s.leftFileName.c_str()) < 0) {
      std::swap(s.rightFileName, s.leftFileName);
    }
    return {2072, false, false, {}};
  }
  StartupAction action{2058, false, s.startLayout == 10, {}};
  if (!action.askLayout) ApplyStartLayout(s, s.startLayout);
  s.openedFromCommandLine = 1;
  s.swapOnLoad = s.comsetswap;
  return action;
}

}  // namespace lentiva
