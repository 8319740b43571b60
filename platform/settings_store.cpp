#include "platform/settings_store.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/user_folders.h"

namespace lentiva::platform {
namespace {

// The store lives in the user's configuration folder, the same one the
// desktop files use. Qt would take it from the environment as it stands (a
// relative HOME or XDG_CONFIG_HOME puts it under the working folder), so its
// user path is set before each open; without an absolute folder there is no
// store at all.
void OpenStore(std::optional<QSettings>& store) {
  const std::string folder = XdgConfigHome();
  if (folder.empty()) return;
  // A home that does not exist is not made for the settings' sake.
  if (!QFileInfo(QString::fromStdString(folder)).isDir() && !QFileInfo(QString::fromStdString(HomeFolder())).isDir())
    return;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder));
  store.emplace(QSettings::NativeFormat, QSettings::UserScope, "Zarn", "lentivapp");
}

// The open store of this thread's session, with whether its file existed when
// the session began (or was written since).
struct OpenSession {
  OpenSession() {
    OpenStore(settings);
    fileExists = settings && QFileInfo::exists(settings->fileName());
  }
  std::optional<QSettings> settings;
  bool fileExists = false;
};
thread_local std::unique_ptr<OpenSession> session;

// The session's store, else one opened for this call.
class Store {
 public:
  Store() {
    if (!session) OpenStore(own_);
  }
  // False without an absolute configuration folder.
  bool Open() const { return session ? bool(session->settings) : bool(own_); }
  QSettings& operator*() { return own_ ? *own_ : *session->settings; }
  QSettings* operator->() { return &**this; }
  bool FileExists() { return own_ ? QFileInfo::exists(own_->fileName()) : session->fileExists; }
  void Written() {
    if (!own_) session->fileExists = QFileInfo::exists(session->settings->fileName());
  }

 private:
  std::optional<QSettings> own_;
};

QString Key(const std::string& name) { return QString::fromUtf8(name.data(), qsizetype(name.size())); }

int StatusCode(const QSettings& s) { return s.status() == QSettings::NoError ? kStoreOk : kStoreAccessDenied; }

// Why the settings file at `file` was not written, as near as the folders
// on its way tell.
FileStatus WriteCause(const std::string& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return S_ISDIR(st.st_mode) ? FileStatus::SystemError(EISDIR, file) : FileStatus::Refused(Refusal::NotRegularFile, file);
  // The nearest folder on the way that exists must be one we may write in.
  std::filesystem::path folder = std::filesystem::path(file).parent_path();
  while (!folder.empty() && ::stat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT) return FileStatus::SystemError(errno, folder.string());
    if (folder == folder.parent_path()) break;
    folder = folder.parent_path();
  }
  if (!folder.empty() && ::stat(folder.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return FileStatus::SystemError(ENOTDIR, folder.string());
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return FileStatus::SystemError(errno, folder.string());
  }
  if (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0)
    return FileStatus::SystemError(errno, file);
  return FileStatus::SystemError(EIO, file);
}

std::mutex reporterMutex;
StoreProblemReporter reporter;

// Whether the user was told that the settings are not kept, since the store
// last kept a write.
std::atomic<bool> toldNotKept{false};

void TellNotKeptOnce(const StoreProblem& problem) {
  // Told on the user-interface thread only: a worker writing a setting must
  // not wait on a box while that thread may be waiting on the worker.
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return;
  StoreProblemReporter tell;
  {
    std::lock_guard<std::mutex> lock(reporterMutex);
    tell = reporter;
  }
  if (!tell || toldNotKept.exchange(true)) return;
  tell(problem);
}

int Write(const std::string& name, const QVariant& value) {
  Store s;
  if (!s.Open()) {
    TellNotKeptOnce({.noHome = true});
    return kStoreAccessDenied;
  }
  s->setValue(Key(name), value);
  s->sync();
  s.Written();
  const int code = StatusCode(*s);
  if (code == kStoreOk) toldNotKept = false;
  else TellNotKeptOnce({.noHome = false, .cause = WriteCause(s->fileName().toStdString())});
  return code;
}

}  // namespace

void SetStoreProblemReporter(StoreProblemReporter newReporter) {
  std::lock_guard<std::mutex> lock(reporterMutex);
  reporter = std::move(newReporter);
  toldNotKept = false;
}

std::string StoreFilePath() {
  Store s;
  return s.Open() ? s->fileName().toStdString() : std::string();
}

int StoreWriteText(const std::string& name, const std::string& text) {
  return Write(name, QString::fromUtf8(text.data(), qsizetype(text.size())));
}

int StoreReadText(const std::string& name, std::string& text) {
  text.clear();
  Store s;
  if (!s.Open() || !s.FileExists()) return kStoreNotFound;
  QVariant v = s->value(Key(name));
  // A hand-edited file can hold an unquoted list, which reads back as a string list.
  if (v.typeId() == QMetaType::QStringList)
    text = v.toStringList().join(',').toStdString();
  else if (v.typeId() == QMetaType::QByteArray)
    text = v.toByteArray().toStdString();
  else if (v.isValid())
    text = v.toString().toStdString();
  return StatusCode(*s);
}

int StoreWriteBinary(const std::string& name, const std::vector<uint8_t>& bytes) {
  return Write(name, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}

int StoreReadBinary(const std::string& name, std::vector<uint8_t>& bytes) {
  bytes.clear();
  Store s;
  if (!s.Open() || !s.FileExists()) return kStoreNotFound;
  QVariant v = s->value(Key(name));
  if (v.typeId() == QMetaType::QByteArray) {
    QByteArray a = v.toByteArray();
    bytes.assign(a.begin(), a.end());
  }
  return StatusCode(*s);
}

bool StoreDeleteAll() {
  QString path;
  {
    Store s;
    if (!s.Open()) return true;
    s->clear();
    s->sync();
    path = s->fileName();
  }
  const bool gone = !QFileInfo::exists(path) || QFile::remove(path);
  if (session) session->fileExists = !gone;
  return gone;
}

StoreSession::StoreSession() : owner_(!session) {
  if (owner_) session = std::make_unique<OpenSession>();
}

StoreSession::~StoreSession() {
  if (owner_) session.reset();
}

}  // namespace lentiva::platform
