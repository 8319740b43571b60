// The screen-saver hold of the viewers, against a private session bus with a
// stand-in of the desktop's screen-saver service (skipped without dbus-daemon).
#include <gtest/gtest.h>

#if LENTIVA_HAVE_DBUS

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include "display/screen_saver_block.h"

namespace lentiva {
namespace {

// Answers Inhibit with cookie 42 and records every call.
class FakeScreenSaver : public QDBusVirtualObject {
 public:
  // Qt hands each method call on the registered path to this one function, so Inhibit and
  // UnInhibit both land here. The member and its arguments are joined with spaces, which gives
  // "UnInhibit 42" for a release with that cookie.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    std::string call = message.member().toStdString();
    for (const QVariant& argument : message.arguments()) call += " " + argument.toString().toStdString();
    calls.push_back(call);
    // The cast keeps the cookie an unsigned integer on the bus; a plain 42 would be sent as a
    // signed one.
    if (message.member() == "Inhibit") connection.send(message.createReply(QVariant::fromValue(uint(42))));
    else connection.send(message.createReply());
    // True tells Qt that the call was answered here; on false Qt would send an error reply of its
    // own.
    return true;
  }
  QString introspect(const QString&) const override { return {}; }
  std::vector<std::string> calls;
};

// Bus calls and replies arrive through this thread's event loop, so waiting has to run it. The
// condition is read once more at the end, so one that came true in the last pass still counts.
bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Ends the stand-in and the bus whichever way the test leaves.
struct PrivateBus {
  QProcess daemon;
  ~PrivateBus() {
    QDBusConnection::disconnectFromBus("screen-saver");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    daemon.kill();
    daemon.waitForFinished();
  }
};

TEST(ScreenSaverBlock, HoldsTheScreenSaverOffWhileItLives) {
  const QString program = QStandardPaths::findExecutable("dbus-daemon");
  if (program.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
  PrivateBus bus;
  // Without forking, the daemon stays the direct child that kill() reaches; its address comes as
  // the first line on standard output.
  bus.daemon.start(program, {"--session", "--nofork", "--print-address=1"});
  ASSERT_TRUE(bus.daemon.waitForStarted());
  ASSERT_TRUE(WaitFor([&] { return bus.daemon.canReadLine(); }));
  const QByteArray address = bus.daemon.readLine().trimmed();
  // Set before the block is made, because a session-bus connection looks this variable up when it
  // is opened.
  qputenv("DBUS_SESSION_BUS_ADDRESS", address);
  QDBusConnection service = QDBusConnection::connectToBus(QString::fromUtf8(address), "screen-saver");
  ASSERT_TRUE(service.isConnected());
  FakeScreenSaver fake;
  ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/ScreenSaver", &fake));
  // Declared after the fake, so it is destroyed first and the path is free before the object
  // behind it goes.
  struct Unregister {
    QDBusConnection& c;
    ~Unregister() { c.unregisterObject("/org/freedesktop/ScreenSaver"); }
  } unregister{service};
  // The name is taken last: whoever finds the service also finds its object.
  ASSERT_TRUE(service.registerService("org.freedesktop.ScreenSaver"));
  {
    ScreenSaverBlock block("Fenêtre OpenGL stéréo");
    ASSERT_TRUE(WaitFor([&] { return !fake.calls.empty(); }));
    EXPECT_EQ(fake.calls[0], "Inhibit Lentiva Fenêtre OpenGL stéréo");
    EXPECT_TRUE(WaitFor([&] { return block.held(); })) << "the cookie came back";
  }
  ASSERT_TRUE(WaitFor([&] { return fake.calls.size() >= 2; }));
  EXPECT_EQ(fake.calls[1], "UnInhibit 42");
  // Released before the answer came: the hold is given back once it does.
  fake.calls.clear();
  { ScreenSaverBlock quick("x"); }
  ASSERT_TRUE(WaitFor([&] { return fake.calls.size() >= 2; }));
  EXPECT_EQ(fake.calls[1], "UnInhibit 42");
}

}  // namespace
}  // namespace lentiva
#endif
