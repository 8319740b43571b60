// Writing and opening the temporary page. Paths go into the page as escaped
// file URLs, so that no file name can end the attribute or add markup.
#include "formats/temp_page.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/process.h"
#include "platform/safe_file.h"

namespace lentiva {
namespace {

// Guards the function object that Opener() returns, which SetPageOpener may replace while another
// thread copies it in OpenWithDesktop.
std::mutex openerMutex;

// Built on first use. The result is a reference to shared state, so callers hold openerMutex while
// they read or assign it.
PageOpener& Opener() {
  static PageOpener opener = [](const std::string& page) { return platform::StartProgram({"xdg-open", page}); };
  return opener;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

}  // namespace

bool OpenWithDesktop(const std::string& path) {
  PageOpener opener;
  {
    // Only the copy is made under the lock. An opener that calls SetPageOpener would otherwise
    // deadlock, and a slow one would hold up other threads.
    std::lock_guard<std::mutex> lock(openerMutex);
    opener = Opener();
  }
  // SetPageOpener accepts an empty function; calling that would throw, so it gives false here.
  return opener && opener(path);
}

namespace {

int WritePage(const std::string& page, const std::string& line) {
  if (page.empty()) return 0;
  platform::SafeFileWriter writer(page, platform::Existing::IfWrittenHere);
  // Commit comes before the page is opened, so the browser is not handed an unfinished file.
  if (!writer.Open() || !writer.Write(line.data(), line.size()) || !writer.Commit()) return 0;
  // The opener's result is dropped: 1 means the page was written, not that a browser started.
  OpenWithDesktop(page);
  return 1;
}

}  // namespace

std::string FileUrlOfPath(const std::string& path) {
  std::error_code ec;
  std::string absolute = path;
  if (path.empty() || path[0] != '/') {
    const std::filesystem::path made = std::filesystem::absolute(path, ec);
    if (!ec) absolute = made.string();
  }
  static const char* kHex = "0123456789ABCDEF";
  std::string url = "file://";
  // The bytes must be unsigned to index kHex: 0xE9 gives 14 and 9, hence "%E9", where a negative
  // char would index before the table.
  for (unsigned char c : absolute) {
    if (IsUnreserved(c)) {
      url.push_back(char(c));
    } else {
      url.push_back('%');
      url.push_back(kHex[c >> 4]);
      url.push_back(kHex[c & 15]);
    }
  }
  return url;
}

// Each input character is replaced once, so the "&" of an inserted reference is not escaped again.
std::string EscapeHtmlAttribute(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string PairPageLine(const std::string& leftPath, const std::string& rightPath) {
  return "<HTML><BODY><NOBR><IMG src=\"" + EscapeHtmlAttribute(FileUrlOfPath(leftPath)) + "\"> <IMG src=\"" +
         EscapeHtmlAttribute(FileUrlOfPath(rightPath)) + "\"></NOBR></BODY></HTML>\n";
}

std::string ImagePageLine(const std::string& path) {
  return "<HTML><BODY><IMG src=\"" + EscapeHtmlAttribute(FileUrlOfPath(path)) + "\"></BODY></HTML>\n";
}

PageOpener SetPageOpener(PageOpener opener) {
  std::lock_guard<std::mutex> lock(openerMutex);
  // The moved-from opener is assigned anew before the lock is released.
  PageOpener previous = std::move(Opener());
  Opener() = std::move(opener);
  return previous;
}

int ShowPairInBrowser(const std::string& pagePath, const std::string& leftPath, const std::string& rightPath) {
  return WritePage(pagePath, PairPageLine(leftPath, rightPath));
}

int ShowImageInBrowser(const std::string& pagePath, const std::string& path) {
  return WritePage(pagePath, ImagePageLine(path));
}

}  // namespace lentiva
