// The module of the Qt Network calls (see shell/system/network_library.h).
#include <QLocalServer>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

#include "platform/module_boundary.h"
#include "shell/system/network_library.h"

namespace lentiva {
namespace {

// An unchecked cast: the device must be one that HttpGet returned, not a local socket.
QNetworkReply* Reply(QIODevice* reply) { return static_cast<QNetworkReply*>(reply); }

// Every call's work goes through here: what it throws stays in the module,
// and the caller gets `failed`, the value that call gives for a failure.
template <typename T, typename Work>
T Guarded(T failed, Work&& work) noexcept {
  // The work writes into a separate copy, so `failed` is still intact to be returned when the work
  // throws.
  T result = failed;
  if (platform::CatchAtModuleBoundary([&] { result = work(); }) != platform::ModuleResult::Ok) return failed;
  return result;
}

// The client has no parent, so the caller owns it.
QObject* NewHttpClient() {
  return Guarded<QObject*>(nullptr, [] { return new QNetworkAccessManager; });
}

// Starts the request and returns at once; `finished` runs later from the event loop. The caller
// owns the returned reply, and null means that no request is under way.
QIODevice* HttpGet(QObject* client, const HttpGetRequest& r, std::function<void()> finished) {
  if (!client) return nullptr;
  return Guarded<QIODevice*>(nullptr, [&]() -> QIODevice* {
    QNetworkRequest request{QUrl(r.url)};
    request.setHeader(QNetworkRequest::UserAgentHeader, r.userAgent);
    for (const auto& [name, value] : r.rawHeaders) request.setRawHeader(name, value);
    if (r.alwaysNetwork)
      request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(r.transferTimeoutMs);
    // Held by a unique_ptr until the end, so an exception in a later step deletes the reply
    // instead of leaking it.
    std::unique_ptr<QNetworkReply> reply(static_cast<QNetworkAccessManager*>(client)->get(request));
    reply->setReadBufferSize(r.readBufferSize);
    // The reply is its own context, so the connection ends with it. It is made before control
    // returns to the event loop.
    QObject::connect(reply.get(), &QNetworkReply::finished, reply.get(), std::move(finished));
    return reply.release();
  });
}

QVariant HttpStatus(QIODevice* reply) {
  return Guarded(QVariant(), [&] { return Reply(reply)->attribute(QNetworkRequest::HttpStatusCodeAttribute); });
}
bool HasHeader(QIODevice* reply, const QByteArray& name) {
  return Guarded(false, [&] { return Reply(reply)->hasRawHeader(name); });
}
QByteArray Header(QIODevice* reply, const QByteArray& name) {
  return Guarded(QByteArray(), [&] { return Reply(reply)->rawHeader(name); });
}
// The fallback is true here: a query that throws counts as a failed request. HttpCancelled falls
// back to false, so the same case is not taken for a cancellation.
bool HttpFailed(QIODevice* reply) {
  return Guarded(true, [&] { return Reply(reply)->error() != QNetworkReply::NoError; });
}
bool HttpCancelled(QIODevice* reply) {
  return Guarded(false, [&] { return Reply(reply)->error() == QNetworkReply::OperationCanceledError; });
}
QString HttpErrorText(QIODevice* reply) {
  return Guarded(QString(), [&] { return Reply(reply)->errorString(); });
}
// True means that the call went through, not that a transfer was still running. Qt emits
// finished() during abort(), so the HttpGet callback can run before this returns.
bool Abort(QIODevice* reply) {
  return Guarded(false, [&] {
    Reply(reply)->abort();
    return true;
  });
}

QObject* ListenLocal(const QString& path, QObject* parent, std::function<void(QIODevice* socket)> connection) {
  return Guarded<QObject*>(nullptr, [&]() -> QObject* {
    auto server = std::make_unique<QLocalServer>(parent);
    // Limits the socket to the same user; it has to be set before listen() to have effect.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Clears a socket file left by a process that ended abruptly, on which listen() would fail.
    QLocalServer::removeServer(path);
    if (!server->listen(path)) return nullptr;
    QLocalServer* listening = server.get();
    QObject::connect(listening, &QLocalServer::newConnection, listening,
                     [listening, connection = std::move(connection)] {
                       // The loop takes all waiting connections, since several may be queued by
                       // the time the signal is handled.
                       while (QLocalSocket* socket = listening->nextPendingConnection()) {
                         // Connected before the socket is handed over, so it is freed on
                         // disconnection whatever the callback does. The receiver must not keep
                         // the pointer beyond that.
                         QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                         connection(socket);
                       }
                     });
    return server.release();
  });
}

// Blocks for up to `waitMs`. `refused` is cleared first, so it holds a defined value on every
// path, and it tells a refused connection from other failures such as a name that does not exist.
QIODevice* ConnectLocal(const QString& path, int waitMs, bool* refused) {
  if (refused) *refused = false;
  return Guarded<QIODevice*>(nullptr, [&]() -> QIODevice* {
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(path);
    if (socket->waitForConnected(waitMs)) return socket.release();
    if (refused) *refused = socket->error() == QLocalSocket::ConnectionRefusedError;
    return nullptr;
  });
}

// False also when there was nothing to write, so it is not by itself a sign of an error.
bool FlushLocal(QIODevice* socket) {
  return Guarded(false, [&] { return static_cast<QLocalSocket*>(socket)->flush(); });
}

// The callback is dropped if `context` is destroyed first. The result tells whether the connection
// was made.
bool OnDisconnected(QIODevice* socket, QObject* context, std::function<void()> done) {
  return Guarded(false, [&] {
    return bool(QObject::connect(static_cast<QLocalSocket*>(socket), &QLocalSocket::disconnected, context,
                                 std::move(done)));
  });
}

// Filled by position: the order must match the members of NetworkLibrary, and a new call goes to
// the same place in both.
const NetworkLibrary kLibrary = {NewHttpClient, HttpGet,        HttpStatus,    HasHeader,   Header,
                                 HttpFailed,    HttpCancelled,  HttpErrorText, Abort,       ListenLocal,
                                 ConnectLocal,  FlushLocal,     OnDisconnected};

}  // namespace
}  // namespace lentiva

// C linkage keeps the name unmangled, so it can be looked up as written, and the visibility
// attribute exports it even in a build that hides symbols by default. The table is static and
// stays valid while the module is loaded.
extern "C" __attribute__((visibility("default"))) const lentiva::NetworkLibrary* lentiva_network_library() {
  return &lentiva::kLibrary;
}
