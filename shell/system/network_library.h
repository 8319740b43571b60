// What the downloads and the browsers' local sockets take from Qt Network.
// It lives in a module of its own (lentiva-network.so), loaded with the first
// download or browser, so that a start of the program does not load Qt
// Network and the libraries under it. Replies and sockets are handed out as
// the QIODevice they are; the calls below give the rest. Nothing a call throws
// leaves the module: each gives its value for a failure instead (null, false,
// an invalid or empty value).
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>

#include "platform/module_boundary.h"

namespace lentiva {

struct HttpGetRequest {
  QString url;
  QByteArray userAgent;
  QList<QPair<QByteArray, QByteArray>> rawHeaders;
  bool alwaysNetwork = true;  // never answered from a cache
  int transferTimeoutMs = 0;
  qint64 readBufferSize = 0;
};

struct NetworkLibrary {
  // A network access manager (the caller owns it); null when none could be made.
  QObject* (*newHttpClient)();
  // Starts a GET; `finished` is called from the event loop when the reply
  // ends. The reply belongs to the client until the caller deletes it; null
  // when the request could not be made.
  QIODevice* (*httpGet)(QObject* client, const HttpGetRequest& request, std::function<void()> finished);
  // The HTTP status code; invalid before the headers came.
  QVariant (*httpStatus)(QIODevice* reply);
  bool (*hasHeader)(QIODevice* reply, const QByteArray& name);
  QByteArray (*header)(QIODevice* reply, const QByteArray& name);
  // The reply's error: none, or the reply was cancelled (aborted). A failed
  // call counts as an error, not as a cancellation.
  bool (*httpFailed)(QIODevice* reply);
  bool (*httpCancelled)(QIODevice* reply);
  // What went wrong with the reply, in the network library's words.
  QString (*httpErrorText)(QIODevice* reply);
  bool (*abort)(QIODevice* reply);

  // Listens on a local socket private to the user (an old socket file at the
  // path removed first); each connection is handed to `connection` and
  // deleted when it closes. The server is a child of `parent`; null when it
  // cannot listen.
  QObject* (*listenLocal)(const QString& path, QObject* parent, std::function<void(QIODevice* socket)> connection);
  // Connects to a local socket, waiting at most waitMs; null when it did not
  // connect, with `refused` true when nobody listens on it any more. The
  // caller owns the socket.
  QIODevice* (*connectLocal)(const QString& path, int waitMs, bool* refused);
  // Writes what the socket holds as far as it can without waiting.
  bool (*flushLocal)(QIODevice* socket);
  // Calls `done` (in the thread of `context`) when the peer closes the socket;
  // false when that could not be arranged.
  bool (*onDisconnected)(QIODevice* socket, QObject* context, std::function<void()> done);
};

// The module's entry point (returning the table), by this name.
inline constexpr char kNetworkLibrarySymbol[] = "lentiva_network_library";

// The calls, the module loaded on the first call; null when it cannot be
// loaded (downloads then fail and browsers do not find one another). A load
// that failed is tried again with the next call.
const NetworkLibrary* Network();
// How the last load ended (Ok once loaded): OutOfMemory when the memory ran
// out while the module was mapped, Failed when it is absent or refused.
platform::ModuleResult NetworkLoadOutcome();

// While one lives, Network() gives `table` (null: as if the module were
// missing, or had run out of memory as `outcome` says), so that tests make
// the module's calls fail.
class ScopedNetworkLibrary {
 public:
  explicit ScopedNetworkLibrary(const NetworkLibrary* table,
                                platform::ModuleResult outcome = platform::ModuleResult::Failed);
  ~ScopedNetworkLibrary();
  ScopedNetworkLibrary(const ScopedNetworkLibrary&) = delete;
  ScopedNetworkLibrary& operator=(const ScopedNetworkLibrary&) = delete;
};

}  // namespace lentiva
