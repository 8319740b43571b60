#include "shell/frame/command_line.h"

#include <strings.h>
#include <sys/stat.h>

#include <QUrl>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <utility>

#include "core/path_utils.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "shell/state/shell_state.h"
#include "shell/system/secret_store.h"

namespace lentiva {
namespace {

constexpr size_t kMaxName = 259;

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

bool IsExistingFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool CanRead(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  std::fclose(f);
  return true;
}

std::string LastSegment(const std::string& address) {
  size_t slash = address.rfind('/');
  return slash == std::string::npos ? address : address.substr(slash + 1);
}

// Where one downloaded picture goes; empty when it goes nowhere (no folder,
// a name that would leave the download folder, or Cancel in the dialog of
// nMenuext 2). `replace` tells whether a file already there is replaced
// rather than resumed.
std::string DownloadTarget(const FrameState& s, const std::string& address, const char* tempName, bool first,
                           const ChooseDownloadFunction& choose, bool& replace) {
  bool isList = strcasecmp(GetTextAfterLastDot(address).c_str(), "txt") == 0;
  replace = false;
  std::string path;
  if (s.nMenuext == 0) {
    std::string folder;
    CreateTempFolder(folder);
    if (folder.empty()) return std::string();
    path = folder + (isList ? std::string("tmp.txt") : FixedDownloadName(address, tempName));
    std::remove(path.c_str());
    return path;
  }
  std::string name = LastSegment(address);
  // A name taken from the address must stay inside the download folder.
  if (name.empty() || name == "." || name == "..") return std::string();
  // The folder as the user set it: a final "/" of it stays in the path shown.
  path = s.downloadFolder.empty() ? name : s.downloadFolder + "/" + name;
  if (s.nMenuext == 2) {
    if (!choose || !choose(path) || path.empty()) return std::string();
    // The first picture replaces the file the user confirmed; the partner resumes.
    replace = first;
  }
  // An existing picture resumes from its size; a list is fetched anew.
  if (first && isList) replace = true;
  return path;
}

// The name form from names already apart: the first and the last.
void TakeStartNames(FrameState& s, const std::vector<std::string>& names) {
  auto cut = [](const std::string& name) { return name.substr(0, kMaxName); };
  if (!names.empty()) s.rightFileName = AbsoluteStartName(cut(names.front()));
  if (names.size() > 1) s.secondFileName = AbsoluteStartName(cut(names.back()));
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
    if (names[current].size() < kMaxName) names[current] += c;
  }
  std::vector<std::string> out;
  if (!names[0].empty() || !names[1].empty()) out.push_back(names[0]);
  if (!names[1].empty()) out.push_back(names[1]);
  return out;
}

std::string FixedDownloadName(const std::string& address, const std::string& stem) {
  const std::string last = LastSegment(address.substr(0, address.find_first_of("?#")));
  const size_t dot = last.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : last.substr(dot + 1);
  bool plain = !ext.empty() && ext.size() <= 8;
  for (char c : ext) plain = plain && std::isalnum(static_cast<unsigned char>(c));
  return stem + "." + (plain ? ext : std::string("URL"));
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
                       const ChooseDownloadFunction& choose) {
  s.userName = "";
  ReadSettingString("UserName", s.userName);
  s.password = ReadStoredPassword();
  ReadSettingString("Menuextdir", s.downloadFolder);
  s.nMenuext = ReadSettingInt("nMenuext");
  s.rightFileName.clear();
  s.secondFileName.clear();

  if (IsWebAddress(line)) {
    s.commandLineSource = 1;
    s.startAddress = line;
    size_t slash = line.rfind('/');
    s.downloadBaseUrl = line.substr(0, slash + 1);
    bool replace = false;
    // Cancel in the dialog: the start goes on as if no name was given.
    s.downloadPath = DownloadTarget(s, line, "TMP", true, choose, replace);
    if (s.downloadPath.empty()) return;
    s.downloadResult = 1;
    if (download) download(line, s.downloadPath, replace);
    // A file that stayed as it was is not the address's picture.
    if (replace && s.downloadResult != 0) return;
    s.rightFileName = s.downloadPath;
    std::string partner = line;
    if (ToggleLeftRightSuffix(partner) == 0) return;
    std::string partnerPath = DownloadTarget(s, partner, "TMP1", false, choose, replace);
    if (partnerPath.empty()) return;
    s.downloadPath = partnerPath;
    s.downloadResult = 1;
    if (download) download(partner, partnerPath, replace);
    s.secondFileName = partnerPath;
    return;
  }
  if (IsFileAddress(line)) {
    s.commandLineSource = 2;
    s.rightFileName = FileAddressToPath(line);
    std::string partner = s.rightFileName;
    if (!partner.empty() && ToggleLeftRightSuffix(partner) != 0 && IsExistingFile(partner)) s.secondFileName = partner;
    return;
  }
  s.commandLineSource = 0;
  TakeStartNames(s, SplitCommandLineNames(line));
}

void ResolveStartArguments(FrameState& s, const std::vector<std::string>& args, const DownloadFunction& download,
                           const ChooseDownloadFunction& choose) {
  if (args.size() == 1 && (IsWebAddress(args[0]) || IsFileAddress(args[0]))) {
    ResolveStartNames(s, args[0], download, choose);
    return;
  }
  // The names are apart already: no quoting and splitting again.
  ResolveStartNames(s, std::string(), download, choose);
  TakeStartNames(s, args);
}

bool HasPictureExtension(const std::string& path) {
  static const char* const kExtensions[] = {"jpg", "jpeg", "bmp", "bmi", "jps", "stj", "tif", "tiff",
                                            "gif", "png", "mpo", "das", "ios", "j2k", "jp2", "jpt"};
  std::string ext = GetFileExtension(path);
  if (ext == GetFileNamePart(path)) return false;  // no extension
  for (const char* e : kExtensions)
    if (strcasecmp(ext.c_str(), e) == 0) return true;
  return false;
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
  if (!fromWeb && strcasecmp(name.c_str(), "IDM_FLVIEW") == 0) return {2141, true, false};
  if (name.empty() || static_cast<signed char>(name[0]) <= 30) return {};
  std::string ext = GetFileExtension(name);
  bool isList = strcasecmp(ext.c_str(), "txt") == 0;
  if (isList && name.find('/') == std::string::npos)
    name = JoinPath(s.programFolder, name);
  s.swapOnLoad = 0;
  // A downloaded file must never start a batch job: only pictures and lists,
  // judged by the address (the local copy may have a fixed name).
  if (fromWeb) {
    std::string address = s.startAddress.substr(0, s.startAddress.find_first_of("?#"));
    std::string last = address.substr(address.rfind('/') + 1);
    bool addressIsList = strcasecmp(GetFileExtension(last).c_str(), "txt") == 0 && last.find('.') != std::string::npos;
    if (addressIsList != isList || (!isList && !HasPictureExtension(last))) return {};
  }
  if (!CanRead(name)) return {};
  if (isList) {
    s.slideShowListPath = name;
    return {2160, true, false};
  }
  if (strcasecmp(ext.c_str(), "2nd") == 0) {
    s.multiJobMode = 2;
    s.multiLotFilePath = name;
    return {2119, true, false};
  }
  if (!s.secondFileName.empty() && static_cast<signed char>(s.secondFileName[0]) > 30) {
    s.openedFromCommandLine = 1;
    shell().inputStereoLayout = s.startLayout;
    s.leftFileName = s.secondFileName;
    s.swapOnLoad = s.comsetswap;
    if (strcasecmp(s.rightFileName.c_str(), s.leftFileName.c_str()) < 0) std::swap(s.rightFileName, s.leftFileName);
    return {2072, false, false};
  }
  StartupAction action{2058, false, s.startLayout == 10};
  if (!action.askLayout) ApplyStartLayout(s, s.startLayout);
  s.openedFromCommandLine = 1;
  s.swapOnLoad = s.comsetswap;
  return action;
}

}  // namespace lentiva
