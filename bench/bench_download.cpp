// The picture download: a 64 MB body from a server on 127.0.0.1, fetched by
// our download and by curl in the same run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/process.h"
#include "shell/system/url_download.h"

namespace {

// One background thread serves a single in-memory body over loopback, and both benchmarks fetch it
// into a file in the temporary folder. Connections are answered one at a time, so a client waits
// until the previous one has been served. Our download runs in an event loop on the main thread
// and needs the QCoreApplication that main makes first. curl runs as its own process, so its time
// includes starting it.
constexpr size_t kBodySize = 64u << 20;

// Answers every request with the same 64 MB body.
class BodyServer {
 public:
  BodyServer() : body_(kBodySize, 'x') {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 8);
    // The port was left at 0, so bind picked a free one; it is read back here for Url().
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    // Started last, as Serve() needs the listening socket.
    thread_ = std::thread([this] { Serve(); });
  }
  ~BodyServer() {
    stop_ = true;
    // Wakes a blocked accept, which then fails and ends Serve(); without that the join below would
    // wait for ever.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/big.jpg"; }

 private:
  void Serve() {
    while (!stop_) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      std::string request;
      // The header may arrive in several reads, so they are gathered until its blank line.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t r = read(c, buf, sizeof buf);
        if (r <= 0) break;
        request.append(buf, size_t(r));
      }
      std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                         "\r\nConnection: close\r\n\r\n";
      (void)!write(c, head.data(), head.size());
      size_t sent = 0;
      // One write may take only part of the body, so sending resumes at the first unsent byte.
      while (sent < body_.size()) {
        ssize_t w = write(c, body_.data() + sent, body_.size() - sent);
        if (w <= 0) break;
        sent += size_t(w);
      }
      close(c);
    }
  }
  std::string body_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

BodyServer& Server() {
  static BodyServer server;
  return server;
}

std::string Target(const char* name) { return std::string(P_tmpdir) + "/lentiva_bench_" + name; }

void BM_DownloadOurs(benchmark::State& state) {
  std::string path = Target("ours.jpg");
  for (auto _ : state) {
    std::remove(path.c_str());
    QEventLoop loop;
    lentiva::UrlDownload download(Server().Url(), path, {});
    download.onFinished = [&loop] { loop.quit(); };
    download.Start();
    // Start() may finish at once; its quit would then come before exec, which would never return.
    if (download.running()) loop.exec();
    if (download.result() != 0) state.SkipWithError("download failed");
  }
  // Three passes of 67,108,864 bytes count as 201,326,592.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodySize));
  std::remove(path.c_str());
}
BENCHMARK(BM_DownloadOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DownloadCurl(benchmark::State& state) {
  std::string path = Target("curl.jpg");
  for (auto _ : state)
    if (lentiva::platform::RunProgram({"curl", "-s", "-o", path, Server().Url()}) != 0)
      state.SkipWithError("curl failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodySize));
  std::remove(path.c_str());
}
// Wall clock, since curl's work is outside this process's CPU time.
BENCHMARK(BM_DownloadCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  Server();  // the 64 MB body is made before anything is timed
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
