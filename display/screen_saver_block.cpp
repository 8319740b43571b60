#include "display/screen_saver_block.h"

#if LENTIVA_HAVE_DBUS
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QString>
#endif

namespace lentiva {

#if LENTIVA_HAVE_DBUS
namespace {

constexpr char kService[] = "org.freedesktop.ScreenSaver";
constexpr char kPath[] = "/org/freedesktop/ScreenSaver";
constexpr char kInterface[] = "org.freedesktop.ScreenSaver";

QDBusMessage Call(const char* method) { return QDBusMessage::createMethodCall(kService, kPath, kInterface, method); }

}  // namespace

struct ScreenSaverBlock::Hold {
  bool released = false;  // the block is gone
  bool granted = false;
  uint32_t cookie = 0;
};

namespace {

void Release(ScreenSaverBlock::Hold& hold) {
  if (!hold.granted) return;
  hold.granted = false;
  QDBusMessage message = Call("UnInhibit");
  message << hold.cookie;
  QDBusConnection::sessionBus().send(message);
}

}  // namespace

ScreenSaverBlock::ScreenSaverBlock(const std::string& reason) : hold_(std::make_shared<Hold>()) {
  // No bus named: nothing to ask (and no bus is started for it).
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage message = Call("Inhibit");
  message << QStringLiteral("Lentiva") << QString::fromStdString(reason);
  // Asked without waiting for the answer: a slow screen-saver service never
  // holds the viewer up (the bus itself is a local socket, reached at once).
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 2000), QCoreApplication::instance());
  std::shared_ptr<Hold> hold = hold_;
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [hold](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    QDBusPendingReply<uint32_t> reply = *call;
    if (reply.isError()) return;
    hold->cookie = reply.value();
    hold->granted = true;
    // The viewer closed before the answer came.
    if (hold->released) Release(*hold);
  });
}

bool ScreenSaverBlock::held() const { return hold_->granted; }

ScreenSaverBlock::~ScreenSaverBlock() {
  hold_->released = true;
  Release(*hold_);
}

#else
// Without D-Bus there is no desktop service to ask.
struct ScreenSaverBlock::Hold {
  bool granted = false;
};
ScreenSaverBlock::ScreenSaverBlock(const std::string&) : hold_(std::make_shared<Hold>()) {}
ScreenSaverBlock::~ScreenSaverBlock() = default;
bool ScreenSaverBlock::held() const { return false; }
#endif

}  // namespace lentiva
