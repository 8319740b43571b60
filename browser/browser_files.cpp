#include "browser/browser_files.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "core/path_utils.h"
#include "platform/user_folders.h"

namespace lentiva {
namespace fs = std::filesystem;
namespace {

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// A temporary name beside the target, so that the rename over it stays on
// one file system.
std::string TemporaryBeside(const std::string& target) {
  static std::atomic<int> counter{0};
  return GetDirectoryPart(target) + ".lentiva-copy-" + std::to_string(getpid()) + "-" +
         std::to_string(counter.fetch_add(1)) + ".tmp";
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// Copies into a temporary file and renames it over the target only when the
// copy is whole.
bool CopyWhole(const std::string& source, const std::string& target) {
  std::string temporary = TemporaryBeside(target);
  std::error_code ec;
  if (!fs::copy_file(source, temporary, fs::copy_options::none, ec)) {
    fs::remove(temporary, ec);
    return false;
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

// "name.2.ext" style: the k-th other name for a file already in the trash.
std::string NumberedTrashName(const std::string& name, int k) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(k);
  return name.substr(0, dot) + "." + std::to_string(k) + name.substr(dot);
}

std::string DeletionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// The trash ".Trash-<uid>" at the top of the volume that holds `path` (on
// device `device`), made when missing; "" when there is none of the user's.
std::string VolumeTrash(const std::string& path, dev_t device) {
  std::string top = GetDirectoryPart(path);
  while (top.size() > 1) {
    std::string up = top.substr(0, top.size() - 1);
    up = up.substr(0, up.rfind('/') + 1);
    struct stat st;
    if (up.empty() || stat(up.c_str(), &st) != 0 || st.st_dev != device) break;
    top = up;
  }
  const std::string trash = JoinPath(top, ".Trash-" + std::to_string(getuid()));
  ::mkdir(trash.c_str(), 0700);
  struct stat st;
  // Not a link, and the user's own: nobody else decides where the file goes.
  if (lstat(trash.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || st.st_dev != device)
    return {};
  ::mkdir(JoinPath(trash, "files").c_str(), 0700);
  ::mkdir(JoinPath(trash, "info").c_str(), 0700);
  return trash;
}

}  // namespace

bool MoveFileToTrash(const std::string& path, std::string* trashPath) {
  if (path.empty() || path[0] != '/' || !Exists(path)) return false;
  struct stat file;
  if (lstat(path.c_str(), &file) != 0) return false;
  // The user's own trash when the file is on its file system, else the
  // trash of the file's own volume: a move never copies.
  const std::string data = platform::XdgDataHome();
  if (data.empty()) return false;
  std::string trash = JoinPath(data, "Trash");
  std::error_code ec;
  fs::create_directories(JoinPath(trash, "files"), ec);
  fs::create_directories(JoinPath(trash, "info"), ec);
  struct stat home;
  if (stat(JoinPath(trash, "files").c_str(), &home) != 0 || home.st_dev != file.st_dev) {
    trash = VolumeTrash(path, file.st_dev);
    if (trash.empty()) return false;
  }
  // The info file, made exclusively, reserves the name in the trash.
  const std::string name = GetFileNamePart(path);
  std::string trashed, info;
  int fd = -1;
  for (int k = 0; k < 10000 && fd < 0; ++k) {
    trashed = k == 0 ? name : NumberedTrashName(name, k);
    info = JoinPath(trash, "info/" + trashed + ".trashinfo");
    fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  const std::string text = "[Trash Info]\nPath=" +
                           QUrl::toPercentEncoding(QString::fromStdString(path), "/").toStdString() +
                           "\nDeletionDate=" + DeletionDate() + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  ::close(fd);
  const std::string where = JoinPath(trash, "files/" + trashed);
  if (!written || Exists(where) || std::rename(path.c_str(), where.c_str()) != 0) {
    ::unlink(info.c_str());
    return false;
  }
  if (trashPath) *trashPath = where;
  return true;
}

FileTransferResult TransferFiles(const std::vector<std::string>& sources, const std::string& target, bool move,
                                 const ReplaceQuestion& askReplace) {
  FileTransferResult result;
  bool intoFolder = sources.size() != 1 || IsFolder(target);
  for (const std::string& source : sources) {
    std::string to = intoFolder ? WithFinalSlash(target) + GetFileNamePart(source) : target;
    if (!Exists(source) || SameFile(source, to)) {
      ++result.failed;
      result.failedSources.push_back(source);
      continue;
    }
    if (Exists(to)) {
      if (IsFolder(to) || !askReplace || !askReplace(to)) {
        ++result.skipped;
        continue;
      }
    }
    bool ok = false;
    if (move) {
      std::error_code ec;
      fs::rename(source, to, ec);
      if (!ec) {
        ok = true;
      } else if (ec == std::errc::cross_device_link) {
        // Across devices: copy whole, then remove the source.
        ok = CopyWhole(source, to);
        if (ok) fs::remove(source, ec);
      }
    } else {
      ok = CopyWhole(source, to);
    }
    if (ok) {
      ++result.done;
    } else {
      ++result.failed;
      result.failedSources.push_back(source);
    }
  }
  return result;
}

std::string BuildBrowserClipboardText(bool move, const std::string& folder, const std::vector<std::string>& names) {
  std::string text = move ? "CPBMVE," : "CPBCPY,";
  text += WithFinalSlash(folder) + ",";
  for (const std::string& name : names) text += name + ",";
  return text;
}

std::string GetCommaField(const std::string& text, int index, int* commas) {
  std::string field;
  int count = 0;
  for (char c : text) {
    if (c == ',') {
      ++count;
      continue;
    }
    if (count == index) field += c;
  }
  if (commas) *commas = count;
  return field;
}

bool IsBareFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::optional<PasteList> ParseBrowserClipboardText(const std::string& text) {
  int commas = 0;
  std::string tag = GetCommaField(text, 0, &commas);
  PasteList list;
  if (strcasecmp(tag.c_str(), "CPBCPY") == 0)
    list.move = false;
  else if (strcasecmp(tag.c_str(), "CPBMVE") == 0)
    list.move = true;
  else
    return std::nullopt;
  std::string folder = GetCommaField(text, 1);
  if (folder.empty() || folder[0] != '/') return std::nullopt;
  for (int i = 2; i < commas; ++i) {
    std::string name = GetCommaField(text, i);
    if (!IsBareFileName(name)) return std::nullopt;
    list.sources.push_back(WithFinalSlash(folder) + name);
  }
  if (list.sources.empty()) return std::nullopt;
  return list;
}

QMimeData* MakeBrowserMimeData(bool move, const std::string& folder, const std::vector<std::string>& names) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  QByteArray copied = move ? "cut" : "copy";
  for (const std::string& name : names) {
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(WithFinalSlash(folder) + name));
    urls.push_back(url);
    copied += "\n" + url.toEncoded();
  }
  data->setUrls(urls);
  data->setData(kGnomeCopiedFilesMime, copied);
  data->setData(kBrowserClipboardMime, QByteArray::fromStdString(BuildBrowserClipboardText(move, folder, names)));
  return data;
}

namespace {

// Local, absolute file URLs only; one that is not makes the whole list void.
std::optional<std::vector<std::string>> LocalPaths(const QList<QUrl>& urls) {
  std::vector<std::string> paths;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) return std::nullopt;
    std::string path = QDir::cleanPath(url.toLocalFile()).toStdString();
    if (path.empty() || path[0] != '/' || !IsBareFileName(GetFileNamePart(path))) return std::nullopt;
    paths.push_back(path);
  }
  if (paths.empty()) return std::nullopt;
  return paths;
}

}  // namespace

std::optional<PasteList> ReadBrowserMimeData(const QMimeData* data) {
  if (!data) return std::nullopt;
  if (data->hasFormat(kBrowserClipboardMime))
    return ParseBrowserClipboardText(data->data(kBrowserClipboardMime).toStdString());
  if (data->hasFormat(kGnomeCopiedFilesMime)) {
    QList<QByteArray> lines = data->data(kGnomeCopiedFilesMime).split('\n');
    if (lines.isEmpty()) return std::nullopt;
    QByteArray action = lines.takeFirst().trimmed();
    if (action != "copy" && action != "cut") return std::nullopt;
    QList<QUrl> urls;
    for (const QByteArray& line : lines)
      if (!line.trimmed().isEmpty()) urls.push_back(QUrl::fromEncoded(line.trimmed()));
    auto paths = LocalPaths(urls);
    if (!paths) return std::nullopt;
    return PasteList{action == "cut", std::move(*paths)};
  }
  if (data->hasUrls()) {
    auto paths = LocalPaths(data->urls());
    if (!paths) return std::nullopt;
    return PasteList{false, std::move(*paths)};
  }
  return std::nullopt;
}

}  // namespace lentiva
