// Gallery, shown-pair page and slide-show exports with the project's viewer script.
#include "publish/web_site.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <filesystem>
#include <strings.h>
#include <unistd.h>

#include "core/path_utils.h"
#include "core/settings.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_writer.h"
#include "formats/temp_page.h"
#include "platform/message_box.h"
#include "platform/safe_file.h"
#include "publish/card_render.h"
#include "publish/viewer_download_link.h"

namespace lentiva {
using namespace platform;

WebExportOptions& webExportOptions() {
  static WebExportOptions options;
  return options;
}

std::string EscapeHtml(const std::string& text) { return EscapeHtmlAttribute(text); }

std::string EscapeXml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

std::string Lower(std::string text) {
  LowerCaseDbcs(text);
  return text;
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && strcasecmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

// Everything before the extension of a bare name ("a.b.txt" gives "a.b").
std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string Format(const std::string& pattern, const std::string& value) {
  std::string out = pattern;
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// A JavaScript string literal of the text (UTF-8 kept; quotes, backslashes,
// line ends and "</" escaped so that the text cannot end the script).
std::string JsString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '<': out += "\\u003c"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

// The script that hands a list's text to the viewer when the page is opened
// from disk (browsers refuse reading local files from such a page).
std::string CompanionScript(const std::string& listName, const std::string& text) {
  return "(window.lentivaLists = window.lentivaLists || {})[" + JsString(listName) + "] = " + JsString(text) + ";\n";
}

bool Message(int text, const std::string& caption, unsigned flags) {
  return platform::MessageBox(nullptr, LoadResString(text), caption, flags) == IDOK;
}

void Error(const std::string& text) { platform::MessageBox(nullptr, text, LoadResString(2505), MB_ICONWARNING); }

// Asks before an existing file is replaced; false on Cancel.
bool MayReplace(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;
  return platform::MessageBox(nullptr, LoadResString(2512), path, MB_OKCANCEL) == IDOK;
}

// Gives the file its lower-case name unless that name is taken: the link
// fails on an existing name, so nothing is ever replaced.
bool RenameToLowerCase(const std::string& folder, const std::string& name) {
  const std::string from = folder + name, to = folder + Lower(name);
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    ::unlink(to.c_str());
    return false;
  }
  return true;
}

// Sorts the names, drops the odd last one of separate files, asks for lower
// case and renames. Returns the bare names (in lower case after Yes) and the
// titles that keep their case.
struct NamedFiles {
  std::string folder;
  std::vector<std::string> names;  // bare names as written
};
NamedFiles PrepareNames(std::vector<std::string> files, bool separate) {
  NamedFiles out;
  if (files.empty()) return out;
  out.folder = GetDirectoryPart(files[0]);
  std::sort(files.begin(), files.end(),
            [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  if (separate && files.size() % 2 == 1) files.pop_back();
  int asked = 0;  // 0 not yet, 1 yes, 2 no
  for (const std::string& path : files) {
    std::string name = GetFileNamePart(path);
    if (name != Lower(name) && asked == 0)
      asked = platform::MessageBox(nullptr, LoadResString(2773), name, MB_YESNO) == IDYES ? 1 : 2;
    if (asked == 1 && name != Lower(name)) {
      if (RenameToLowerCase(out.folder, name))
        name = Lower(name);
      else
        platform::MessageBox(nullptr, LoadResString(2667), name, MB_ICONWARNING);
    }
    out.names.push_back(name);
  }
  return out;
}

bool WriteResourceFile(const std::string& folder, const std::string& fileName, const std::string& resource,
                       SiteWriteResult& result) {
  if (!result.ok) return false;
  result = WriteTextFile(folder + fileName, SiteResource(resource));
  return result.ok;
}

QColor HexColour(const std::string& text) {
  // "#rrggbb": hexadecimal digits in either case.
  if (text.size() < 7) return {};
  const QColor c(QString::fromStdString(text.substr(0, 7)));
  return c;
}

int LimitMessage(int cells, int side) {
  if (cells < 9) {
    Error("Les miniatures doivent avoir au moins 9 pixels de côté.");
    return 0;
  }
  if (side > 65535) {
    Error("L'image des miniatures dépasserait 65535 pixels.");
    return 0;
  }
  return 1;
}

bool SaveJpeg(const PackedDib* dib, const std::string& path, int quality) {
  RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(dib), GetDibWidth(dib), GetDibHeight(dib));
  if (!rgb) return false;
  return SaveRgbAsJpeg(nullptr, path, rgb.get(), GetDibWidth(dib), GetDibHeight(dib), JpegSaveKind::Colour, quality) ==
         1;
}

// The left eye of a picture: the left half of a side-by-side file, the whole left file.
QImage LeftEye(const std::string& path, bool separate) {
  int w = 0, h = 0;
  DibPtr dib = LoadOrientedJpegAsDib(path, &w, &h, 0);
  if (!dib) return {};
  QImage image = DibToRgb32(dib.get());
  if (!separate) image = image.copy(0, 0, image.width() / 2, image.height());
  return image;
}

}  // namespace

std::string NormaliseListName(const std::string& name) {
  if (name.empty()) return LoadResString(2744);
  return WithoutExtension(name) + ".txt";
}

std::string NormalisePageName(const std::string& name, const std::string& emptyPage) {
  if (name.empty()) return emptyPage;
  if (EndsWithNoCase(name, ".htm") || EndsWithNoCase(name, ".html")) return name;
  return WithoutExtension(name) + ".htm";
}

std::string BuildWebImageList(const std::vector<std::string>& names, bool separate) {
  std::string list;
  if (separate) {
    list += "L&R\r\r\n";
    for (size_t i = 0; i + 1 < names.size(); i += 2) {
      const std::string title = WithoutExtension(StripLeftRightMarker(names[i]));
      list += names[i] + "," + names[i + 1] + "," + title + "," + Format(LoadResString(2764), title) + "\r\n";
    }
  } else {
    for (const std::string& name : names) {
      const std::string title = WithoutExtension(name);
      list += name + "," + title + "," + Format(LoadResString(2764), title) + "\r\n";
    }
  }
  return list;
}

std::string BuildPhotoListXml(const std::vector<std::string>& names, bool separate, bool showComment) {
  std::string xml = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<photos>\r\n\r\n";
  if (separate) {
    for (size_t i = 0; i + 1 < names.size(); i += 2) {
      xml += "<photo>\r\n<src_l>" + EscapeXml(names[i]) + "</src_l>\r\n<src_r>" + EscapeXml(names[i + 1]) +
             "</src_r>\r\n";
      if (showComment) xml += "<comment>" + EscapeXml(names[i]) + "</comment>\r\n";
      xml += "</photo>\r\n\r\n";
    }
  } else {
    for (const std::string& name : names) {
      xml += "<photo>\r\n<src>" + EscapeXml(name) + "</src>\r\n";
      if (showComment) xml += "<comment>" + EscapeXml(name) + "</comment>\r\n";
      xml += "</photo>\r\n\r\n";
    }
  }
  return xml + "</photos>\r\n";
}

std::string ExpandPageTemplate(const std::string& text, const std::function<bool(char, std::string&)>& values) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    std::string value;
    if (values(text[i + 1], value))
      out += value;
    else if (text[i + 1] == 'L')
      out += ViewerDownloadPicture();  // every page's foot
    else
      out += '%';
    ++i;
  }
  return out;
}

std::string ExpandHelpTemplate(const std::string& text, bool saveAllowed) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '0') {
      if (saveAllowed) out += LoadResString(2434);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string SiteResource(const std::string& name) {
  QFile file(":/site/" + QString::fromStdString(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), bytes.size());
}

SiteWriteResult WriteTextFile(const std::string& path, const std::string& bytes) {
  platform::SafeFileWriter writer(path);
  if (writer.Open() && writer.Write(bytes.data(), bytes.size()) && writer.Commit()) return {};
  return {false, path};
}

namespace {
const char kSaveLine[] = "<PARAM NAME=\"savefile\" VALUE=\"Enable\">\n";
}

SiteWriteResult WriteAppletSite(const std::string& pagePath, const std::string& sheetName, int sheetWidth,
                                int sheetHeight, int rows, bool saveAllowed) {
  const WebExportOptions& o = webExportOptions();
  const std::string folder = GetDirectoryPart(pagePath);
  const bool inlineViewer = o.inlineVariant == 1;
  SiteWriteResult result;
  WriteResourceFile(folder, "lentiva_viewer.js", "lentiva_viewer.js", result);
  WriteResourceFile(folder, "lvwa_fr.txt", "lvwa_fr.txt", result);
  WriteResourceFile(folder, "wall.gif", "wall.gif", result);
  WriteResourceFile(folder, "download.png", "download.png", result);
  if (!inlineViewer && o.thumbnailsPerRow == 1) WriteResourceFile(folder, "siro.gif", "siro.gif", result);
  if (!result.ok) return result;
  const std::string help = inlineViewer ? LoadResString(2768) : LoadResString(2767);
  result = WriteTextFile(folder + help, ExpandHelpTemplate(SiteResource(inlineViewer ? "jhelp.htm" : "jwhelp.htm"),
                                                           saveAllowed));
  if (!result.ok) return result;
  const std::string tpl = inlineViewer             ? SiteResource("jehtml.htm")
                          : o.thumbnailsPerRow == 1 ? SiteResource("jwhtml2.htm")
                                                    : SiteResource("jwhtml.htm");
  const int cellHeight = rows > 0 ? sheetHeight / rows : 0;
  const std::string page = ExpandPageTemplate(tpl, [&](char c, std::string& v) {
    switch (c) {
      case '0': v = saveAllowed ? kSaveLine : ""; return true;
      case '1': v = std::to_string(sheetWidth); return true;
      case '2': v = std::to_string(sheetHeight); return true;
      case '3': v = std::to_string(o.viewerWidth); return true;
      case '4': v = std::to_string(o.viewerHeight); return true;
      case '5': v = EscapeHtml(Lower(sheetName)); return true;
      case '6': v = std::to_string(o.thumbnailsPerRow); return true;
      case '7': case 'f': v = std::to_string(rows); return true;
      case '8': v = std::to_string(o.slideShowInterval); return true;
      case '9': v = std::to_string(1 - o.hideMenuBar); return true;
      case 'a': v = "0"; return true;
      case 'b': v = std::to_string(o.displayType); return true;
      case 'c': v = std::to_string(o.swapEyes); return true;
      case 'd': v = EscapeHtml(Lower(o.firstImageName)); return true;
      case 'e': v = EscapeHtml(Lower(o.listName)); return true;
      case 'g':
        for (int k = 1; k <= rows; ++k)
          v += std::string(k > 1 ? "<TR>" : "") + "<TD><IMG src=\"siro.gif\" width=\"10\" height=\"" +
               std::to_string(cellHeight) + "\" border=\"0\"></TD><TD valign=\"top\">\r\n<H2>Image No" +
               std::to_string(k) + "</H2>\r\n<H3>Image Text</H3>\r\n</TD></TR>\r\n";
        return true;
      case 'h': v = Lower(o.bodyAttributes); return true;
      default: return false;
    }
  });
  return WriteTextFile(pagePath, page);
}

SiteWriteResult WriteAppletPageForImage(const std::string& pagePath, const std::string& imagePath, int displayType,
                                        int swapEyes, int viewerWidth, int viewerHeight, int hideMenuBar,
                                        bool saveAllowed, const std::string& programFolder) {
  const std::string folder = GetDirectoryPart(pagePath);
  SiteWriteResult result;
  WriteResourceFile(folder, "wall.gif", "wall.gif", result);
  WriteResourceFile(folder, "download.png", "download.png", result);
  WriteResourceFile(folder, "lentiva_viewer.js", "lentiva_viewer.js", result);
  if (!result.ok) return result;
  result = WriteTextFile(folder + LoadResString(2768), ExpandHelpTemplate(SiteResource("jhelp.htm"), saveAllowed));
  if (!result.ok) return result;
  std::string tpl;
  if (!programFolder.empty()) {
    QFile own(QString::fromStdString(programFolder + "lentiva.htm"));
    if (own.open(QIODevice::ReadOnly)) tpl = own.readAll().toStdString();
  }
  if (tpl.empty()) tpl = SiteResource("jhtml.htm");
  const std::string page = ExpandPageTemplate(tpl, [&](char c, std::string& v) {
    switch (c) {
      case '0': v = saveAllowed ? kSaveLine : ""; return true;
      case '1': v = std::to_string(viewerWidth); return true;
      case '2': v = std::to_string(viewerHeight); return true;
      case '3': v = EscapeHtml(Lower(GetFileNamePart(imagePath))); return true;
      case '4': v = std::to_string(displayType); return true;
      case '5': v = std::to_string(swapEyes); return true;
      case '6': v = "0"; return true;
      case '7': v = std::to_string(1 - hideMenuBar); return true;
      default: return false;
    }
  });
  return WriteTextFile(pagePath, page);
}

DibPtr MakeThumbnailSheet(const std::vector<std::string>& leftFiles, int perRow, int cellWidth, int cellHeight,
                          const std::string& background, bool separate, const std::function<void(int, int)>& progress) {
  perRow = std::max(1, perRow);
  const int n = static_cast<int>(leftFiles.size());
  const int rows = n > 0 ? (n - 1) / perRow + 1 : 1;
  const int64_t width = int64_t(perRow) * cellWidth, height = int64_t(rows) * cellHeight;
  if (cellWidth < 9 || cellHeight < 9 || width > 65535 || height > 65535) return nullptr;
  QImage sheet(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
  if (sheet.isNull()) return nullptr;
  QPainter p(&sheet);
  const QColor colour = background.rfind('#', 0) == 0 ? HexColour(background) : QColor();
  if (colour.isValid()) {
    sheet.fill(colour);
  } else {
    QImage tile;
    if (background.size() > 4) tile.load(QString::fromStdString(background));
    if (tile.isNull()) tile.load(":/site/wall.gif");
    if (tile.isNull())
      sheet.fill(Qt::lightGray);
    else
      p.fillRect(sheet.rect(), QBrush(tile));
  }
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  for (int k = 0; k < n; ++k) {
    if (progress) progress(k + 1, n);
    const QImage eye = LeftEye(leftFiles[k], separate);
    if (eye.isNull() || eye.width() <= 0 || eye.height() <= 0) continue;
    int w = cellWidth, h = static_cast<int>(int64_t(eye.height()) * cellWidth / eye.width());
    if (h > cellHeight) h = cellHeight, w = static_cast<int>(int64_t(eye.width()) * cellHeight / eye.height());
    w = std::max(1, w - 8);
    h = std::max(1, h - 8);
    const int x = (k % perRow) * cellWidth + (cellWidth - w) / 2;
    const int y = (k / perRow) * cellHeight + (cellHeight - h) / 2;
    p.drawImage(QRect(x, y, w, h), eye);
  }
  p.end();
  return Rgb32ToDib(sheet);
}

DibPtr MakeThumbnailStrip(const std::vector<std::string>& leftFiles, bool separate,
                          const std::function<void(int, int)>& progress) {
  const int n = static_cast<int>(leftFiles.size());
  if (n <= 0 || int64_t(n) * 28 > 65535) return nullptr;
  QImage strip(n * 28, 28, QImage::Format_RGB32);
  strip.fill(Qt::black);
  QPainter p(&strip);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  for (int k = 0; k < n; ++k) {
    if (progress) progress(k + 1, n);
    const QImage eye = LeftEye(leftFiles[k], separate);
    if (eye.isNull()) continue;
    const int side = std::min(eye.width(), eye.height());
    const int x = (eye.width() - side) / 2, y = (eye.height() - side) / 2;
    p.drawImage(QRect(k * 28, 0, 28, 28), eye, QRect(x, y, side, side));
  }
  p.end();
  return Rgb32ToDib(strip);
}

bool BuildGallery(std::vector<std::string> files, const WebBuildHost& host) {
  WebExportOptions& o = webExportOptions();
  if (files.empty()) return false;
  o.thumbnailsPerRow = std::max(1, o.thumbnailsPerRow);
  o.listName = NormaliseListName(o.listName);
  o.pageName = NormalisePageName(o.pageName);
  const std::string folder = GetDirectoryPart(files[0]);
  const std::string listPath = folder + o.listName, pagePath = folder + o.pageName;
  if (!MayReplace(listPath) || !MayReplace(pagePath)) return false;
  const bool separate = o.separateFiles == 1;
  const bool inlineViewer = o.inlineVariant == 1;
  const int pictures = static_cast<int>(separate ? files.size() / 2 : files.size());
  if (!inlineViewer) {
    const int rows = pictures > 0 ? (pictures - 1) / o.thumbnailsPerRow + 1 : 1;
    const int64_t side = std::max(int64_t(o.thumbnailsPerRow) * o.thumbnailWidth, int64_t(rows) * o.thumbnailHeight);
    if (!LimitMessage(std::min(o.thumbnailWidth, o.thumbnailHeight), static_cast<int>(std::min<int64_t>(side, 1 << 30))))
      return false;
  }
  NamedFiles named = PrepareNames(std::move(files), separate);
  const std::string list = BuildWebImageList(named.names, separate);
  // Lower-case names from here on, as the viewer is told.
  const std::string listFile = Lower(o.listName);
  if (!WriteTextFile(folder + listFile, list).ok || !WriteTextFile(folder + listFile + ".js", CompanionScript(listFile, list)).ok) {
    Message(2679, LoadResString(2505), MB_ICONERROR);
    return false;
  }
  bool firstFound = false;
  for (const std::string& name : named.names)
    if (strcasecmp(name.c_str(), o.firstImageName.c_str()) == 0) firstFound = true;
  if (!firstFound) o.firstImageName.clear();
  // Background of the page.
  if (o.background.rfind('#', 0) == 0) {
    o.bodyAttributes = "bgcolor=\"" + EscapeHtml(o.background) + "\"";
  } else {
    QImage picture;
    if (o.background.size() > 4) picture.load(QString::fromStdString(o.background));
    if (!picture.isNull()) {
      const std::string name = GetFileNamePart(o.background);
      if (GetDirectoryPart(o.background) != folder) {
        std::error_code ec;
        std::filesystem::copy_file(o.background, folder + name, std::filesystem::copy_options::overwrite_existing, ec);
      }
      o.bodyAttributes = "background=\"" + EscapeHtml(name) + "\"";
    } else {
      o.bodyAttributes = "background=\"wall.gif\"";
    }
  }
  std::string sheetName;
  int sheetWidth = 0, sheetHeight = 0, rows = 0;
  if (!inlineViewer) {
    std::vector<std::string> lefts;
    for (size_t i = 0; i < named.names.size(); i += separate ? 2 : 1) lefts.push_back(folder + named.names[i]);
    DibPtr sheet = MakeThumbnailSheet(lefts, o.thumbnailsPerRow, o.thumbnailWidth, o.thumbnailHeight, o.background,
                                      separate, [&](int k, int n) {
                                        char title[128];
                                        std::snprintf(title, sizeof title, LoadResString(2766).c_str(), k, n);
                                        if (host.setTitle) host.setTitle(title);
                                      });
    if (!sheet) {
      Message(2679, LoadResString(2505), MB_ICONERROR);
      return false;
    }
    sheetName = WithoutExtension(o.pageName) + ".jpg";
    sheetWidth = GetDibWidth(sheet.get());
    sheetHeight = GetDibHeight(sheet.get());
    rows = (pictures - 1) / o.thumbnailsPerRow + 1;
    if (!SaveJpeg(sheet.get(), folder + Lower(sheetName), 80)) {
      Message(2679, LoadResString(2505), MB_ICONERROR);
      return false;
    }
  }
  if (!WriteAppletSite(pagePath, sheetName, sheetWidth, sheetHeight, rows, host.saveAllowed).ok) {
    Message(2679, LoadResString(2505), MB_ICONERROR);
    return false;
  }
  if (host.setTitle) host.setTitle(LoadResString(2743));
  if (host.openPageWhenDone && host.openPage) host.openPage(pagePath);
  return true;
}

bool BuildSlideShow(std::vector<std::string> files, const WebBuildHost& host) {
  WebExportOptions& o = webExportOptions();
  if (files.empty()) return false;
  if (o.pageName.empty() || o.pageName == "index.htm") o.pageName = "lvshw.html";
  const std::string folder = GetDirectoryPart(files[0]);
  const std::string xmlPath = folder + "data.xml", pagePath = folder + o.pageName;
  if (!MayReplace(xmlPath) || !MayReplace(pagePath)) return false;
  const bool separate = o.separateFiles == 1;
  NamedFiles named = PrepareNames(std::move(files), separate);
  const std::string xml = BuildPhotoListXml(named.names, separate, o.showComment == 1);
  if (!WriteTextFile(xmlPath, xml).ok || !WriteTextFile(xmlPath + ".js", CompanionScript("data.xml", xml)).ok) {
    Message(2679, LoadResString(2505), MB_ICONERROR);
    return false;
  }
  bool ok = true;
  if (o.noThumbnails == 0) {
    std::vector<std::string> lefts;
    for (size_t i = 0; i < named.names.size(); i += separate ? 2 : 1) lefts.push_back(folder + named.names[i]);
    DibPtr strip = MakeThumbnailStrip(lefts, separate, [&](int k, int n) {
      char title[128];
      std::snprintf(title, sizeof title, LoadResString(2766).c_str(), k, n);
      if (host.setTitle) host.setTitle(title);
    });
    if (!strip) {
      Error("L'image des miniatures dépasserait 65535 pixels.");
      return false;
    }
    ok = SaveJpeg(strip.get(), folder + "thumbnail.jpg", 90);
  }
  ok = ok && WriteTextFile(folder + "lentiva_viewer.js", SiteResource("lentiva_viewer.js")).ok &&
       WriteTextFile(pagePath, SiteResource(o.noThumbnails ? "flhtmlno.htm" : "flhtml.htm")).ok;
  if (!ok) {
    Message(2679, LoadResString(2505), MB_ICONERROR);
    return false;
  }
  if (host.setTitle) host.setTitle(LoadResString(2251));
  if (host.openPageWhenDone && host.openPage) host.openPage(pagePath);
  return true;
}

}  // namespace lentiva
