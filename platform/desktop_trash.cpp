#include "platform/desktop_trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/file_move.h"
#include "platform/user_folders.h"

namespace lentiva::platform {
namespace {

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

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

// A folder of the user's own, on `device`, not a link (made when missing).
bool OwnFolder(const std::string& path, dev_t device) {
  ::mkdir(path.c_str(), 0700);
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && st.st_dev == device;
}

// The trash ".Trash-<uid>" at the top of the volume that holds `path` (on
// device `device`), made when missing; "" when there is none of the user's.
std::string VolumeTrash(const std::string& path, dev_t device) {
  std::string top = FolderOf(path);
  while (top.size() > 1) {
    std::string up = top.substr(0, top.size() - 1);
    up = up.substr(0, up.rfind('/') + 1);
    struct stat st;
    if (up.empty() || stat(up.c_str(), &st) != 0 || st.st_dev != device) break;
    top = up;
  }
  const std::string trash = top + ".Trash-" + std::to_string(getuid());
  // Not a link, and the user's own: nobody else decides where the file goes.
  if (!OwnFolder(trash, device) || !OwnFolder(trash + "/files", device) || !OwnFolder(trash + "/info", device))
    return {};
  return trash;
}

}  // namespace

FileStatus MoveToDesktopTrash(const std::string& path, std::string* trashPath, const FileIdentity* asked) {
  if (path.empty() || path[0] != '/' || NameOf(path).empty()) return FileStatus::Refused(Refusal::BadName, path);
  struct stat file;
  if (lstat(path.c_str(), &file) != 0) return FileStatus::SystemError(errno, path);
  if (asked && !SameIdentity(IdentityAt(path), *asked)) return FileStatus::Refused(Refusal::Changed, path);
  if (S_ISDIR(file.st_mode)) return FileStatus::Refused(Refusal::NotRegularFile, path);
  // The user's own trash when the file is on its file system, else the
  // trash of the file's own volume: a move never copies.
  const std::string data = XdgDataHome();
  if (data.empty()) return FileStatus::SystemError(ENOENT, "Trash");
  std::string trash = data + (data.back() == '/' ? "" : "/") + "Trash";
  if (FileStatus made = MakeFolder(trash + "/files"); !made) return made;
  if (FileStatus made = MakeFolder(trash + "/info"); !made) return made;
  struct stat home;
  if (stat((trash + "/files").c_str(), &home) != 0 || home.st_dev != file.st_dev) {
    trash = VolumeTrash(path, file.st_dev);
    if (trash.empty()) return FileStatus::SystemError(EXDEV, path);
  }
  // The info file, made exclusively, reserves the name in the trash.
  const std::string name = NameOf(path);
  std::string trashed, info;
  int fd = -1;
  for (int k = 0; k < 10000 && fd < 0; ++k) {
    trashed = k == 0 ? name : NumberedTrashName(name, k);
    info = trash + "/info/" + trashed + ".trashinfo";
    fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) return FileStatus::SystemError(errno, info);
  }
  if (fd < 0) return FileStatus::SystemError(EEXIST, info);
  const std::string text = "[Trash Info]\nPath=" +
                           QByteArray::fromStdString(path).toPercentEncoding("/").toStdString() +
                           "\nDeletionDate=" + DeletionDate() + "\n";
  int error = 0;
  if (::write(fd, text.data(), text.size()) != ssize_t(text.size())) error = errno ? errno : EIO;
  if (::close(fd) != 0 && error == 0) error = errno;
  const std::string where = trash + "/files/" + trashed;
  if (error == 0) {
    // Never over a file already in the trash.
    switch (MoveFileNoReplace(path, where)) {
      case MoveResult::Moved: break;
      case MoveResult::TargetExists: error = EEXIST; break;
      case MoveResult::Failed: error = errno ? errno : EIO; break;
    }
    // A file put at the name between the check and the move goes back.
    if (error == 0 && asked && !SameIdentity(IdentityAt(where), *asked)) {
      if (MoveFileNoReplace(where, path) != MoveResult::Moved) {
        if (trashPath) *trashPath = where;
        return FileStatus::Refused(Refusal::Changed, where);
      }
      ::unlink(info.c_str());
      return FileStatus::Refused(Refusal::Changed, path);
    }
  }
  if (error != 0) {
    ::unlink(info.c_str());
    return FileStatus::SystemError(error, path);
  }
  if (trashPath) *trashPath = where;
  return FileStatus::Ok();
}

}  // namespace lentiva::platform
