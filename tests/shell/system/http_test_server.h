// A small HTTP server on 127.0.0.1 for the download tests: it records each
// request and answers it with the next scripted response.
#pragma once

#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lentiva::test {

struct ScriptedResponse {
  std::string head;     // status line and headers, without the blank line
  std::string body;
  bool hold = false;    // keep the connection open after the body (a stalled transfer)
  // After the body, filler without end: sent as fast as the client reads,
  // until the client goes or `endless` bytes went (the server stops itself).
  long long endless = 0;
  // The request path this answer is for ("" any). The network layer may send
  // a request of an earlier download again after it ended (a GET is safe to
  // repeat); a real server answers it by what it asks, and so does the script.
  std::string path;
};

class HttpTestServer {
 public:
  HttpTestServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto* buffer = new QByteArray;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          buffer->append(socket->readAll());
          if (!buffer->contains("\r\n\r\n")) return;
          requests.push_back(buffer->left(buffer->indexOf("\r\n\r\n")).toStdString());
          buffer->clear();
          Answer(socket);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
          delete buffer;
          socket->deleteLater();
        });
      }
    });
  }
  int port() const { return server_.serverPort(); }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }

  // A 200 with a length, a 206 of a range, any status.
  static ScriptedResponse Ok(const std::string& body, bool length = true) {
    return {"HTTP/1.1 200 OK\r\n" + (length ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : std::string()) +
                "Connection: close",
            body};
  }
  static ScriptedResponse Partial(const std::string& body, long first, long complete) {
    return {"HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nContent-Range: bytes " + std::to_string(first) + "-" + std::to_string(first + long(body.size()) - 1) +
                "/" + std::to_string(complete) + "\r\nConnection: close",
            body};
  }
  static ScriptedResponse Status(const std::string& line, const std::string& extra = {}) {
    return {"HTTP/1.1 " + line + "\r\nContent-Length: 0\r\n" + extra + "Connection: close", ""};
  }

  std::deque<ScriptedResponse> responses;
  std::vector<std::string> requests;
  long long endlessSent = 0;
  // Called for a request the script has no answer for; default 404.
  std::function<ScriptedResponse(const std::string& request)> fallback;

 private:
  void Answer(QTcpSocket* socket) {
    ScriptedResponse r;
    const std::string& request = requests.back();
    const size_t start = request.find(' ') + 1;
    const std::string target = request.substr(start, request.find(' ', start) - start);
    auto scripted = std::find_if(responses.begin(), responses.end(),
                                 [&](const ScriptedResponse& s) { return s.path.empty() || s.path == target; });
    if (scripted != responses.end()) {
      r = *scripted;
      responses.erase(scripted);
    } else if (fallback) {
      r = fallback(requests.back());
    } else {
      r = Status("404 Not Found");
    }
    socket->write(QByteArray::fromStdString(r.head + "\r\n\r\n" + r.body));
    socket->flush();
    if (r.endless > 0) {
      auto left = std::make_shared<long long>(r.endless);
      auto refill = [this, socket, left] {
        static const QByteArray filler(64 * 1024, 'e');
        while (*left > 0 && socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024) {
          socket->write(filler);
          *left -= filler.size();
          endlessSent += filler.size();
        }
        if (*left <= 0) socket->disconnectFromHost();
      };
      QObject::connect(socket, &QTcpSocket::bytesWritten, socket, refill);
      refill();
      return;
    }
    if (!r.hold) socket->disconnectFromHost();
  }
  QTcpServer server_;
};

// The value of a request header, "" when missing (names compared without case).
inline std::string RequestHeader(const std::string& request, const std::string& name) {
  size_t pos = 0;
  while ((pos = request.find("\r\n", pos)) != std::string::npos) {
    pos += 2;
    size_t colon = request.find(':', pos);
    if (colon == std::string::npos) break;
    if (strncasecmp(request.c_str() + pos, name.c_str(), name.size()) == 0 && colon - pos == name.size()) {
      size_t end = request.find("\r\n", colon);
      std::string v = request.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
      return v.substr(v.find_first_not_of(' ') == std::string::npos ? v.size() : v.find_first_not_of(' '));
    }
  }
  return {};
}

}  // namespace lentiva::test
