// The exported pages in a real browser: headless Chromium opens them from disk
// and from a loopback web server, and the screenshots show the viewer's work.
#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "formats/jpeg_writer.h"
#include "platform/process.h"
#include "publish/card_render.h"
#include "publish/web_site.h"
#include "shell/state/codec_params.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// A side-by-side picture whose eyes are plain colours.
void WritePair(const std::string& path, QColor left, QColor right) {
  QImage image(200, 100, QImage::Format_RGB32);
  image.fill(right);
  QPainter(&image).fillRect(0, 0, 100, 100, left);
  DibPtr dib = Rgb32ToDib(image);
  RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(dib.get()), 200, 100);
  ASSERT_EQ(test::ShowStatusBoxes(SaveRgbAsJpeg(path, rgb.get(), 200, 100, JpegSaveKind::Colour, 95, JpegEncodeParamsOf(shell()), NoProgress())), 1);
}

// Serves the files of one folder over http on 127.0.0.1 while it lives. Each
// connection has its own thread, as the browser opens several at once and may
// leave one idle; every wait has a time limit.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::string folder) : folder_(std::move(folder)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] {
      while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) connections_.emplace_back([this, connection] { Serve(connection); });
      }
      for (std::thread& t : connections_) t.join();
    });
  }
  ~LoopbackServer() {
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    if (listener_ >= 0) ::close(listener_);
  }
  std::string Url(const std::string& page) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + page; }

 private:
  void Serve(int connection) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
      pollfd p{connection, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      const ssize_t n = ::read(connection, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    const size_t start = request.find(' ');
    const size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
    const QString name =
        end == std::string::npos
            ? QString()
            : QString::fromUtf8(QByteArray::fromPercentEncoding(QByteArray::fromStdString(request.substr(start + 2, end - start - 2))));
    QFile file(QString::fromStdString(folder_) + name);
    QByteArray response;
    if (!name.isEmpty() && !name.contains("..") && file.open(QIODevice::ReadOnly)) {
      const QByteArray body = file.readAll();
      response = "HTTP/1.0 200 OK\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\n\r\n" + body;
    } else {
      response = "HTTP/1.0 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    }
    for (qsizetype sent = 0; sent < response.size();) {
      pollfd p{connection, POLLOUT, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      const ssize_t n = ::send(connection, response.constData() + sent, response.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += n;
    }
    ::shutdown(connection, SHUT_WR);
    ::close(connection);
  }

  std::string folder_;
  std::atomic<bool> stop_ = false;
  int listener_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

class WebViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (platform::RunProgram({"sh", "-c", "command -v chromium >/dev/null"}) != 0) GTEST_SKIP() << "no chromium";
    folder_ = test::FreshFolder("viewer");
    webExportOptions() = WebExportOptions{};
    host_.openPageWhenDone = false;
  }
  // A screenshot of the page after `milliseconds` of the page's own time. A
  // headless browser that stalls is ended after a minute and tried again, so
  // a stall shows as a failed shot, never as a test that hangs.
  QImage Shot(const std::string& url, int milliseconds) {
    const std::string png = folder_ + "shot" + std::to_string(shots_++) + ".png";
    platform::RunOptions options;
    options.stdoutPath = options.stderrPath = folder_ + "chromium.log";
    options.poll = [](int polls) { return polls < 60 * 20; };
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::filesystem::remove(png);
      const int code = platform::RunProgram(
          {"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--no-first-run",
           "--disable-quic", "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--user-data-dir=" + folder_ + "profile" + std::to_string(attempt), "--window-size=1000,800",
           "--virtual-time-budget=" + std::to_string(milliseconds), "--screenshot=" + png, url},
          options);
      if (code == 0 && std::filesystem::exists(png)) break;
    }
    return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
  }
  // The page's document after `milliseconds` of its own time, as the browser holds it.
  std::string Dom(const std::string& url, int milliseconds) {
    const std::string out = folder_ + "dom" + std::to_string(shots_++) + ".html";
    platform::RunOptions options;
    options.stdoutPath = out;
    options.stderrPath = folder_ + "chromium.log";
    options.poll = [](int polls) { return polls < 60 * 20; };
    for (int attempt = 0; attempt < 3; ++attempt) {
      const int code = platform::RunProgram(
          {"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-quic",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--user-data-dir=" + folder_ + "dprofile" + std::to_string(attempt),
           "--virtual-time-budget=" + std::to_string(milliseconds), "--dump-dom", url},
          options);
      if (code == 0) break;
    }
    return test::ReadFileBytes(out);
  }
  std::string File(const std::string& page) { return "file://" + folder_ + page; }
  // How many pixels of the shot are near the colour.
  static int Count(const QImage& shot, QRgb colour) {
    int n = 0;
    for (int y = 0; y < shot.height(); y += 2)
      for (int x = 0; x < shot.width(); x += 2) {
        const QRgb c = shot.pixel(x, y);
        if (std::abs(qRed(c) - qRed(colour)) < 40 && std::abs(qGreen(c) - qGreen(colour)) < 40 &&
            std::abs(qBlue(c) - qBlue(colour)) < 40)
          ++n;
      }
    return n;
  }
  std::string folder_;
  int shots_ = 0;
  WebBuildHost host_;
};

constexpr QRgb kRed = qRgb(255, 0, 0), kCyan = qRgb(0, 255, 255);

TEST_F(WebViewerTest, InlineGalleryShowsRedCyanThenTheNextPair) {
  // White left and black right eyes give red; the reverse gives cyan.
  WritePair(folder_ + "a.jpg", Qt::white, Qt::black);
  WritePair(folder_ + "b.jpg", Qt::black, Qt::white);
  WebExportOptions& o = webExportOptions();
  o.displayType = 3;  // Rouge/Cyan
  o.slideShowInterval = 2;
  o.viewerWidth = 400;
  o.viewerHeight = 300;
  ASSERT_TRUE(BuildGallery({folder_ + "a.jpg", folder_ + "b.jpg"}, host_));
  const QImage first = Shot(File("index.htm"), 800);
  first.save(QString::fromStdString(folder_ + "first.png"));
  EXPECT_GT(Count(first, kRed), 3000);
  EXPECT_LT(Count(first, kCyan), 100);
  const QImage next = Shot(File("index.htm"), 3000);
  EXPECT_GT(Count(next, kCyan), 3000);
  LoopbackServer server(folder_);
  EXPECT_GT(Count(Shot(server.Url("index.htm"), 800), kRed), 3000);
}

// Names that the list's commas and line ends would cut, quotes, non-ASCII
// letters and URL characters: the viewer reads each name back whole, shows
// the picture and its caption.
TEST_F(WebViewerTest, ListNamesReadBackWhole) {
  const std::string names[] = {"comma,in,name.jpg", "cr\rname.jpg", "lf\nname.jpg",
                               "quote\"'name.jpg", "été ü 3d.jpg",  "100%#?.jpg"};
  WebExportOptions& o = webExportOptions();
  o.displayType = 3;  // Rouge/Cyan
  o.viewerWidth = 400;
  o.viewerHeight = 300;
  int k = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string page = "p" + std::to_string(k) + ".htm";
    o.listName = "l" + std::to_string(k++) + ".txt";
    o.pageName = page;
    WritePair(folder_ + name, Qt::white, Qt::black);
    test::ScriptedMessageBoxes boxes;
    ASSERT_TRUE(BuildGallery({folder_ + name}, host_));
    EXPECT_GT(Count(Shot(File(page), 800), kRed), 3000);
    const std::string title = name.substr(0, name.size() - 4);
    // The caption as the document holds it (none of these names has a
    // character that the document's text escapes).
    EXPECT_NE(Dom(File(page), 800).find(title + " — Commentaire de " + title), std::string::npos);
  }
}

TEST_F(WebViewerTest, SeparateFilesSheetPageAndSlideShow) {
  WritePair(folder_ + "p_l.jpg", Qt::red, Qt::red);
  WritePair(folder_ + "p_r.jpg", Qt::blue, Qt::blue);
  WebExportOptions& o = webExportOptions();
  o.separateFiles = 1;
  o.displayType = 0;
  ASSERT_TRUE(BuildGallery({folder_ + "p_l.jpg", folder_ + "p_r.jpg"}, host_));
  const QImage pair = Shot(File("index.htm"), 800);
  EXPECT_GT(Count(pair, qRgb(255, 0, 0)), 3000);  // left file on the left
  EXPECT_GT(Count(pair, qRgb(0, 0, 255)), 3000);  // right file on the right

  // The window variant shows its sheet of thumbnails.
  std::filesystem::remove(folder_ + "filelste.txt");
  std::filesystem::remove(folder_ + "index.htm");
  o.inlineVariant = 0;
  o.pageName = "sheet.htm";
  ASSERT_TRUE(BuildGallery({folder_ + "p_l.jpg", folder_ + "p_r.jpg"}, host_));
  EXPECT_GT(Count(Shot(File("sheet.htm"), 800), qRgb(255, 0, 0)), 1000);

  // The page of one picture, swapped: the right eye first.
  WritePair(folder_ + "shown.jps", Qt::white, Qt::black);
  ASSERT_TRUE(WriteAppletPageForImage(folder_ + "shown.htm", folder_ + "shown.jps", 3, 1, 400, 300, 0, false).ok);
  EXPECT_GT(Count(Shot(File("shown.htm"), 800), kCyan), 3000);

  // The slide show over http reads "data.xml" itself.
  o.separateFiles = 0;
  o.pageName = "";
  WritePair(folder_ + "s&é.jpg", Qt::white, Qt::black);
  ASSERT_TRUE(BuildSlideShow({folder_ + "s&é.jpg"}, host_));
  std::filesystem::remove(folder_ + "data.xml.js");
  LoopbackServer server(folder_);
  const QImage show = Shot(server.Url("lvshw.html"), 800);
  EXPECT_GT(Count(show, qRgb(255, 255, 255)), 3000);
}

}  // namespace
}  // namespace lentiva
