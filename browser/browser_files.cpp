#include "browser/browser_files.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>

#include "core/path_utils.h"
#include "platform/file_door.h"
#include "platform/safe_file.h"

namespace lentiva {
namespace {

using platform::Existing;
using platform::FileStatus;

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Two names of one file (a link and what it points to, or two hard links):
// a move or copy between them would lose the file.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

}  // namespace

FileTransferResult TransferFiles(const std::vector<std::string>& sources, const std::string& target, bool move,
                                 const ReplaceQuestion& askReplace) {
  FileTransferResult result;
  const bool intoFolder = sources.size() != 1 || (!target.empty() && target.back() == '/');
  // The copies are one set: each is written in full beside its target, and
  // they land together once every one of them is written, or none does.
  platform::PendingFileSet copies;
  std::vector<std::string> copied;  // the sources whose copies wait in the set
  // One rule for the command: it asks about each file that stands at a
  // target, holds that very file, and keeps every answer.
  const Existing existing = Existing::Ask(askReplace);
  for (const std::string& source : sources) {
    auto fail = [&](const std::string& why) {
      ++result.failed;
      result.failures.push_back(why);
    };
    const std::string to = intoFolder ? WithFinalSlash(target) + GetFileNamePart(source) : target;
    if (!Exists(source)) {
      fail(FileStatus::SystemError(ENOENT, source).Text());
      continue;
    }
    if (SameFile(source, to)) {
      fail("« " + source + " » : la destination est ce même fichier.");
      continue;
    }
    if (move) {
      // A move is a rename: nothing is written, and each file moves whole.
      const FileStatus status = platform::MoveFile(source, to, existing);
      if (status)
        ++result.done;
      else if (status.refusal == platform::Refusal::Kept)
        ++result.skipped;
      else
        fail(status.Text());
      continue;
    }
    // A folder or a FIFO is never replaced; a file only when the user says so.
    const std::string pending = copies.Add(to, existing);
    if (pending.empty()) {
      if (copies.Status().refusal == platform::Refusal::Kept)
        ++result.skipped;
      else
        fail(copies.Status().Text());
      continue;
    }
    if (const FileStatus status = platform::CopyFile(source, pending, Existing::IfWrittenHere); !status) {
      fail(FileStatus{status.error, status.refusal, status.path == pending ? to : status.path}.Text());
      continue;
    }
    copied.push_back(source);
  }
  if (move || copied.empty()) return result;
  if (result.failed == 0 && copies.Commit()) {
    result.done = int(copied.size());
    return result;
  }
  // Nothing of the set landed: every target is as it was.
  const std::string why = result.failed == 0 ? copies.Status().Text() : std::string();
  for (const std::string& source : copied) {
    ++result.failed;
    result.failures.push_back("« " + source + " » n'a pas été copié" +
                              (why.empty() ? " : les autres fichiers de la copie ne pouvaient pas l'être." : " : " + why));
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
  std::optional<bool> move;
  if (data->hasFormat(kBrowserClipboardMime)) {
    // Only the tag: the names of the text are cut at every comma.
    const QByteArray text = data->data(kBrowserClipboardMime);
    const std::string tag = text.left(text.indexOf(',')).toStdString();
    if (strcasecmp(tag.c_str(), "CPBCPY") == 0)
      move = false;
    else if (strcasecmp(tag.c_str(), "CPBMVE") == 0)
      move = true;
    else
      return std::nullopt;
  }
  std::optional<std::vector<std::string>> paths;
  if (data->hasFormat(kGnomeCopiedFilesMime)) {
    QList<QByteArray> lines = data->data(kGnomeCopiedFilesMime).split('\n');
    if (lines.isEmpty()) return std::nullopt;
    const QByteArray action = lines.takeFirst().trimmed();
    if (action != "copy" && action != "cut") return std::nullopt;
    if (!move) move = action == "cut";
    QList<QUrl> urls;
    for (const QByteArray& line : lines)
      if (!line.trimmed().isEmpty()) urls.push_back(QUrl::fromEncoded(line.trimmed()));
    paths = LocalPaths(urls);
  } else if (data->hasUrls()) {
    paths = LocalPaths(data->urls());
  }
  if (!paths) return std::nullopt;
  return PasteList{move.value_or(false), std::move(*paths)};
}

}  // namespace lentiva
