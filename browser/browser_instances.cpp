/*
 * Lets browsers in different processes exchange one-line requests over local sockets. Each
 * BrowserInstanceServer listens on its own socket file in a private folder, which
 * ListBrowserSockets scans to find the others. SendToBrowser connects to one of those paths,
 * writes an encoded request and runs a nested event loop until a full answer line, a disconnection
 * or the timeout.
 */
#include "browser/browser_instances.h"

#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "core/path_utils.h"
#include "platform/file_door.h"
#include "platform/private_dir.h"
#include "shell/system/network_library.h"

namespace lentiva {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSocketPrefix = "browser-";

// Percent encoding keeps spaces and newlines out of the text, so a space can part the fields and a
// newline can end the request: 5, 7 and "a b" give "5 7 a%20b".
QByteArray EncodeRequest(const BrowserRequest& r) {
  return QByteArray::number(r.command) + ' ' + QByteArray::number(r.lParam) + ' ' + QUrl::toPercentEncoding(r.text) +
         '\n';
}

bool DecodeRequest(const QByteArray& line, BrowserRequest& r) {
  QList<QByteArray> parts = line.trimmed().split(' ');
  if (parts.size() < 2) return false;
  bool ok1 = false, ok2 = false;
  r.command = parts[0].toInt(&ok1);
  r.lParam = parts[1].toLongLong(&ok2);
  // An empty text leaves only a trailing space, which trimmed() removes, so two parts are a valid
  // request.
  r.text = parts.size() > 2 ? QUrl::fromPercentEncoding(parts[2]) : QString();
  return ok1 && ok2;
}

std::string MakePrivate(const std::string& folder) {
  // The result is ignored because the folder usually exists already; the check on the next line
  // decides whether it can be used.
  mkdir(folder.c_str(), 0700);
  return platform::IsPrivateFolder(folder) ? WithFinalSlash(folder) : std::string();
}

}  // namespace

std::string BrowserInstanceFolder() {
  // Inside the private temporary base: the sockets are the program's own
  // files there, and only there does it remove them.
  std::string base = platform::PrivateTempBase();
  if (base.empty()) return {};
  return MakePrivate(base + "browsers");
}

std::vector<std::string> ListBrowserSockets() {
  std::vector<std::string> sockets;
  std::string folder = BrowserInstanceFolder();
  if (folder.empty()) return sockets;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::error_code typeError;
    if (name.rfind(kSocketPrefix, 0) == 0 && it->is_socket(typeError)) sockets.push_back(it->path().string());
  }
  std::sort(sockets.begin(), sockets.end());
  return sockets;
}

BrowserInstanceServer::BrowserInstanceServer(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
  std::string folder = BrowserInstanceFolder();
  if (folder.empty()) return;
  static std::atomic<int> sequence{0};
  // The process id separates programs and the counter separates browsers within one:
  // browser-1234-0, then browser-1234-1.
  path_ = folder + kSocketPrefix + std::to_string(getpid()) + "-" + std::to_string(sequence.fetch_add(1));
  if (const NetworkLibrary* net = Network())
    server_ = net->listenLocal(QString::fromStdString(path_), this, [this](QIODevice* socket) {
    connect(socket, &QIODevice::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) return;
      BrowserRequest request;
      QString answer;
      if (DecodeRequest(socket->readLine(), request) && handler_) answer = handler_(request);
      socket->write(QUrl::toPercentEncoding(answer) + '\n');
      Network()->flushLocal(socket);
    });
  });
  // An empty path tells callers that this browser does not listen, and the destructor that there
  // is no file to remove.
  if (!server_) path_.clear();
}

BrowserInstanceServer::~BrowserInstanceServer() {
  delete server_;  // which closes it
  // Nobody is left to tell when this fails: the next browser that finds the
  // socket refused removes it.
  if (!path_.empty()) platform::RemoveOwnFile(path_);
}

bool SendToBrowser(const std::string& socketPath, const BrowserRequest& request, QString* answer, int timeoutMs) {
  const NetworkLibrary* net = Network();
  bool refused = false;
  std::unique_ptr<QIODevice> connected(net ? net->connectLocal(QString::fromStdString(socketPath), 1000, &refused)
                                           : nullptr);
  if (!connected) {
    // Only a refused connection removes the file; after any other failure it stays.
    if (refused) platform::RemoveOwnFile(socketPath);  // left by an instance that ended
    return false;
  }
  QIODevice& socket = *connected;
  socket.write(EncodeRequest(request));
  net->flushLocal(&socket);
  // The answer may come from a browser of this very process: keep serving.
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  // An answer may arrive in pieces, so the wait ends only at a whole line.
  QObject::connect(&socket, &QIODevice::readyRead, &loop, [&] {
    if (socket.canReadLine()) loop.quit();
  });
  net->onDisconnected(&socket, &loop, [&loop] { loop.quit(); });
  timer.start(timeoutMs);
  if (!socket.canReadLine()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  // Reached without a line after a timeout or a disconnection. An empty answer is still a line, so
  // it counts as answered.
  if (!socket.canReadLine()) return false;
  if (answer) *answer = QUrl::fromPercentEncoding(socket.readLine().trimmed());
  return true;
}

}  // namespace lentiva
