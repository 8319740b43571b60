// Browsers of several program instances find one another through local
// sockets in the folder "browsers" of the private temporary base, one socket
// per browser. A request is one line
// "command lParam text"; the answer is one line of text. The sender waits for
// the answer while the event loop keeps serving requests (user input
// excluded), as a message sent to another window is handled before the
// sender goes on.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace lentiva {

// The folder of the sockets, created private (0700); empty when none is safe.
std::string BrowserInstanceFolder();

// The sockets present, sorted by name.
std::vector<std::string> ListBrowserSockets();

struct BrowserRequest {
  int command = 0;
  long long lParam = 0;
  QString text;
};

class BrowserInstanceServer : public QObject {
 public:
  using Handler = std::function<QString(const BrowserRequest& request)>;
  BrowserInstanceServer(Handler handler, QObject* parent = nullptr);
  ~BrowserInstanceServer() override;
  // Where this browser listens; empty when it could not.
  const std::string& socketPath() const { return path_; }

 private:
  Handler handler_;
  QObject* server_ = nullptr;  // the local server, a child of this
  std::string path_;
};

// Sends the request and waits (at most timeoutMs) for the answer. False when
// nobody answered; a socket nobody listens on any more is removed.
bool SendToBrowser(const std::string& socketPath, const BrowserRequest& request, QString* answer = nullptr,
                   int timeoutMs = 5000);

}  // namespace lentiva
