#include "platform/settings_store.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <memory>
#include <optional>

#include "platform/message_box.h"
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

// Whether the user was told that the settings are not kept, since the store
// was last written.
std::atomic<bool> toldNotKept{false};

void TellNotKeptOnce() {
  // Told on the user-interface thread only: a worker writing a setting must
  // not wait on a box while that thread may be waiting on the worker.
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return;
  if (toldNotKept.exchange(true)) return;
  MessageBox(nullptr,
             "Aucun dossier personnel existant n'est connu (HOME) : les réglages ne seront pas conservés.",
             "Attention", MB_OK | MB_ICONWARNING);
}

int Write(const std::string& name, const QVariant& value) {
  Store s;
  if (!s.Open()) {
    TellNotKeptOnce();
    return kStoreAccessDenied;
  }
  toldNotKept = false;
  s->setValue(Key(name), value);
  s->sync();
  s.Written();
  return StatusCode(*s);
}

}  // namespace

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
