// The module of the Qt Network calls (see shell/system/network_library.h).
#include <QLocalServer>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "shell/system/network_library.h"

namespace lentiva {
namespace {

QNetworkReply* Reply(QIODevice* reply) { return static_cast<QNetworkReply*>(reply); }

QObject* NewHttpClient() { return new QNetworkAccessManager; }

QIODevice* HttpGet(QObject* client, const HttpGetRequest& r, std::function<void()> finished) {
  QNetworkRequest request{QUrl(r.url)};
  request.setHeader(QNetworkRequest::UserAgentHeader, r.userAgent);
  for (const auto& [name, value] : r.rawHeaders) request.setRawHeader(name, value);
  if (r.alwaysNetwork)
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setTransferTimeout(r.transferTimeoutMs);
  QNetworkReply* reply = static_cast<QNetworkAccessManager*>(client)->get(request);
  reply->setReadBufferSize(r.readBufferSize);
  QObject::connect(reply, &QNetworkReply::finished, reply, std::move(finished));
  return reply;
}

QVariant HttpStatus(QIODevice* reply) { return Reply(reply)->attribute(QNetworkRequest::HttpStatusCodeAttribute); }
bool HasHeader(QIODevice* reply, const QByteArray& name) { return Reply(reply)->hasRawHeader(name); }
QByteArray Header(QIODevice* reply, const QByteArray& name) { return Reply(reply)->rawHeader(name); }
bool HttpFailed(QIODevice* reply) { return Reply(reply)->error() != QNetworkReply::NoError; }
bool HttpCancelled(QIODevice* reply) { return Reply(reply)->error() == QNetworkReply::OperationCanceledError; }
QString HttpErrorText(QIODevice* reply) { return Reply(reply)->errorString(); }
void Abort(QIODevice* reply) { Reply(reply)->abort(); }

QObject* ListenLocal(const QString& path, QObject* parent, std::function<void(QIODevice* socket)> connection) {
  auto* server = new QLocalServer(parent);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(path);
  if (!server->listen(path)) {
    delete server;
    return nullptr;
  }
  QObject::connect(server, &QLocalServer::newConnection, server, [server, connection = std::move(connection)] {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connection(socket);
    }
  });
  return server;
}

QIODevice* ConnectLocal(const QString& path, int waitMs, bool* refused) {
  auto* socket = new QLocalSocket;
  socket->connectToServer(path);
  if (socket->waitForConnected(waitMs)) return socket;
  if (refused) *refused = socket->error() == QLocalSocket::ConnectionRefusedError;
  delete socket;
  return nullptr;
}

bool FlushLocal(QIODevice* socket) { return static_cast<QLocalSocket*>(socket)->flush(); }

void OnDisconnected(QIODevice* socket, QObject* context, std::function<void()> done) {
  QObject::connect(static_cast<QLocalSocket*>(socket), &QLocalSocket::disconnected, context, std::move(done));
}

const NetworkLibrary kLibrary = {NewHttpClient, HttpGet,        HttpStatus,    HasHeader,   Header,
                                 HttpFailed,    HttpCancelled,  HttpErrorText, Abort,       ListenLocal,
                                 ConnectLocal,  FlushLocal,     OnDisconnected};

}  // namespace
}  // namespace lentiva

extern "C" __attribute__((visibility("default"))) const lentiva::NetworkLibrary* lentiva_network_library() {
  return &lentiva::kLibrary;
}
