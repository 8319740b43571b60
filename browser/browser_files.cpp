#include "browser/browser_files.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>
#include <atomic>
#include <filesystem>
#include <strings.h>
#include <system_error>
#include <unistd.h>

#include "core/path_utils.h"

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

}  // namespace

bool MoveFileToTrash(const std::string& path, std::string* trashPath) {
  if (path.empty() || path[0] != '/' || !Exists(path)) return false;
  // Qt 6.4 puts the file into "./files" and answers true when the data
  // folder is missing: make it first, and accept only a Trash folder.
  QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!data.isEmpty()) {
    QDir().mkpath(data + "/Trash/files");
    QDir().mkpath(data + "/Trash/info");
  }
  QString inTrash;
  if (!QFile::moveToTrash(QString::fromStdString(path), &inTrash)) return false;
  std::string where = inTrash.toStdString();
  bool inTrashFolder = !where.empty() && where[0] == '/' &&
                       (where.find("/Trash/files/") != std::string::npos ||
                        where.find("/.Trash-") != std::string::npos || where.find("/.Trash/") != std::string::npos);
  if (!inTrashFolder) {
    // Not a trash: put the file back where it was.
    std::error_code ec;
    if (!where.empty() && Exists(where) && !Exists(path)) fs::rename(where, path, ec);
    return false;
  }
  if (trashPath) *trashPath = where;
  return !Exists(path) && Exists(where);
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
