#include "platform/settings_store.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>

namespace lentiva::platform {
namespace {

QSettings OpenStore() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Zarn", "lentivapp"); }

QString Key(const std::string& name) { return QString::fromUtf8(name.data(), qsizetype(name.size())); }

int StatusCode(const QSettings& s) { return s.status() == QSettings::NoError ? kStoreOk : kStoreAccessDenied; }

int Write(const std::string& name, const QVariant& value) {
  QSettings s = OpenStore();
  s.setValue(Key(name), value);
  s.sync();
  return StatusCode(s);
}

}  // namespace

std::string StoreFilePath() { return OpenStore().fileName().toStdString(); }

int StoreWriteText(const std::string& name, const std::string& text) {
  return Write(name, QString::fromUtf8(text.data(), qsizetype(text.size())));
}

int StoreReadText(const std::string& name, std::string& text) {
  text.clear();
  QSettings s = OpenStore();
  if (!QFileInfo::exists(s.fileName())) return kStoreNotFound;
  QVariant v = s.value(Key(name));
  // A hand-edited file can hold an unquoted list, which reads back as a string list.
  if (v.typeId() == QMetaType::QStringList)
    text = v.toStringList().join(',').toStdString();
  else if (v.typeId() == QMetaType::QByteArray)
    text = v.toByteArray().toStdString();
  else if (v.isValid())
    text = v.toString().toStdString();
  return StatusCode(s);
}

int StoreWriteBinary(const std::string& name, const std::vector<uint8_t>& bytes) {
  return Write(name, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}

int StoreReadBinary(const std::string& name, std::vector<uint8_t>& bytes) {
  bytes.clear();
  QSettings s = OpenStore();
  if (!QFileInfo::exists(s.fileName())) return kStoreNotFound;
  QVariant v = s.value(Key(name));
  if (v.typeId() == QMetaType::QByteArray) {
    QByteArray a = v.toByteArray();
    bytes.assign(a.begin(), a.end());
  }
  return StatusCode(s);
}

bool StoreDeleteAll() {
  QString path;
  {
    QSettings s = OpenStore();
    s.clear();
    s.sync();
    path = s.fileName();
  }
  return !QFileInfo::exists(path) || QFile::remove(path);
}

}  // namespace lentiva::platform
