// Gallery, shown-pair page and slide-show exports with the project's viewer script.
#include "publish/web_site.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <strings.h>

#include "core/path_utils.h"
#include "core/save_failure.h"
#include "core/settings.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_writer.h"
#include "formats/temp_page.h"
#include "platform/file_door.h"
#include "platform/message_box.h"
#include "platform/safe_file.h"
#include "publish/card_render.h"
#include "publish/viewer_download_link.h"
#include "shell/state/codec_params.h"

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
      case '\r': out += "&#13;"; break;  // a reader would make it a line feed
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

// Whether the file at `path` holds exactly `bytes` (read only when the sizes agree).
bool HoldsBytes(const std::string& path, const std::string& bytes) {
  std::string held;
  return platform::ReadWholeFile(path, held, bytes.size()) && held == bytes;
}

bool AskReplacing(const std::string& target) {
  return platform::MessageBox(nullptr, LoadResString(2512), target, MB_OKCANCEL) == IDOK;
}

// The place a path names, as one text: its folder resolved, its name in lower case.
std::string PlaceOf(const std::string& path) {
  const std::string resolved = platform::ResolvedPath(path);
  return GetDirectoryPart(resolved) + Lower(GetFileNamePart(resolved));
}

// The files of one export, made in memory before any is written, so that
// every question comes first and a Cancel leaves the folder as it was. A
// file that already holds the export's bytes is left alone; any other
// existing file that this run did not write is asked about once (2512, the
// path as caption) through the door, which keeps the answer with that very
// file: a Yes replaces only it, and a file put at the name meanwhile stays.
// The files then land as one set, all of them or none.
class SitePlan {
 public:
  SitePlan() : rule_(platform::Existing::Ask(Ask2512, platform::Existing::IfWrittenHere)), always_(AskSiteFile()) {}
  // The rule a caller asked its files with already: its answers stand.
  void AskedWith(const platform::Existing& rule) { always_ = rule; }
  // The list and the page are asked about whenever they exist, this run's
  // own as well, and before the other files.
  void AlwaysAsk(const std::string& path) { asksAlways_.push_back(PlaceOf(path)); }
  // Asks now about the file at `path` (one marked AlwaysAsk); ok when it may
  // be replaced, cancelled on Cancel.
  SiteWriteResult AskNow(const std::string& path) const {
    const platform::FileStatus may = platform::MayReplace(path, RuleOf(PlaceOf(path)));
    if (may) return {};
    return {false, path, may.refusal == platform::Refusal::Kept, may};
  }
  // A place the plan holds already is refused (the second file would land on
  // the first), and then nothing of the plan is asked or written.
  void Add(const std::string& path, std::string bytes) { AddFile(path, std::move(bytes), nullptr); }
  // A file the caller writes itself into the temporary file the set reserves
  // for it (false: it failed and said why).
  void AddWritten(const std::string& path, std::function<bool(const std::string& into)> write) {
    AddFile(path, {}, std::move(write));
  }
  // New bytes for a file already asked about (the names the renames left).
  void Replace(const std::string& path, std::string bytes) {
    for (File& f : files_)
      if (f.path == path) {
        f.bytes = std::move(bytes);
        f.same = HoldsBytes(f.path, f.bytes);
      }
  }
  // Writes every file that holds other bytes beside its name, then lands
  // them together; a failure leaves every file of the folder as it was.
  SiteWriteResult Write() const {
    platform::PendingFileSet set;
    bool any = false;
    for (const File& f : files_) {
      if (f.same) continue;
      const std::string temp = set.Add(f.path, RuleOf(f.place));
      if (temp.empty()) return {false, f.path, set.Status().refusal == platform::Refusal::Kept, set.Status()};
      if (f.write) {
        if (!f.write(temp)) return {false, f.path, true};
      } else if (platform::FileStatus written = platform::WriteWholeFile(temp, f.bytes, platform::Existing::IfWrittenHere);
                 !written) {
        written.path = f.path;
        return {false, f.path, false, written};
      }
      any = true;
    }
    if (any && !set.Commit()) return {false, set.Status().path, false, set.Status()};
    return {};
  }
  // Nothing is asked or written while a file cannot take the place of one of
  // them; then each file there that holds other bytes is asked about, in the
  // order the files were added; a Cancel stops at once.
  SiteWriteResult CheckAndConfirm() {
    if (!refused_.ok()) return {false, refused_.path, false, refused_};
    for (const File& f : files_)
      if (!FileCanTakePlaceOf(f.path)) return {false, f.path};
    for (bool first : {true, false})
      for (File& f : files_) {
        if (IsAskedAlways(f.place) != first) continue;
        f.same = !f.write && HoldsBytes(f.path, f.bytes);
        if (f.same && !first) continue;
        if (SiteWriteResult asked = AskNow(f.path); !asked.ok) return asked;
      }
    return {};
  }
  SiteWriteResult ConfirmAndWrite() {
    SiteWriteResult r = CheckAndConfirm();
    return r.ok ? Write() : r;
  }

 private:
  struct File {
    std::string path, place, bytes;
    std::function<bool(const std::string&)> write;
    bool same = false;
  };
  void AddFile(const std::string& path, std::string bytes, std::function<bool(const std::string&)> write) {
    std::string place = PlaceOf(path);
    for (const File& f : files_)
      if (f.place == place) {
        if (refused_.ok()) refused_ = platform::FileStatus::Refused(platform::Refusal::DuplicateTarget, path);
        return;
      }
    files_.push_back({path, std::move(place), std::move(bytes), std::move(write), false});
  }
  static bool Ask2512(const std::string& target) { return AskReplacing(target); }
  bool IsAskedAlways(const std::string& place) const {
    return std::find(asksAlways_.begin(), asksAlways_.end(), place) != asksAlways_.end();
  }
  const platform::Existing& RuleOf(const std::string& place) const { return IsAskedAlways(place) ? always_ : rule_; }
  std::vector<File> files_;
  platform::FileStatus refused_;
  platform::Existing rule_, always_;
  std::vector<std::string> asksAlways_;
};

// Names that are one once in lower case: a name chosen against the pictures
// stays free whether or not they are then given their lower-case names.
bool SameNameNoCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// `wanted`, or "stem-2.ext", "stem-3.ext" ... the first that `taken` leaves free.
std::string FreeName(const std::string& wanted, const std::function<bool(const std::string&)>& taken) {
  const size_t dot = wanted.rfind('.');
  const std::string stem = dot == std::string::npos ? wanted : wanted.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : wanted.substr(dot);
  std::string name = wanted;
  for (size_t n = 2; taken(name); ++n) name = stem + "-" + std::to_string(n) + ext;
  return name;
}

bool HasNameNoCase(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameNameNoCase(n, name); });
}

// The files that are not named like one of the export's own files: those are
// an earlier export's outputs, never pictures to export.
std::vector<std::string> WithoutOwnFiles(std::vector<std::string> files, const std::vector<std::string>& own) {
  files.erase(std::remove_if(files.begin(), files.end(),
                             [&](const std::string& path) { return HasNameNoCase(own, GetFileNamePart(path)); }),
              files.end());
  return files;
}

// Said when nothing but the export's own files was chosen.
bool NoPictureLeft() {
  Error("Les fichiers choisis sont ceux que l'exportation écrit elle-même : il ne reste aucune image à exporter.");
  return false;
}

// What the page an earlier build left at `pagePath` says of its own files:
// the value of its parameter `name` (as the page wrote it, escaped), and
// whether the page is there at all. A page is a few kilobytes: anything
// larger, or unreadable, is no page of ours.
bool EarlierPageParam(const std::string& pagePath, const std::string& name, std::string& value, std::string* text = nullptr) {
  std::string page;
  value.clear();
  if (!platform::ReadWholeFile(pagePath, page, uint64_t(4) << 20)) return false;
  const std::string head = "<PARAM NAME=\"" + name + "\" VALUE=\"";
  if (const size_t at = page.find(head); at != std::string::npos) {
    const size_t end = page.find('"', at + head.size());
    if (end != std::string::npos) value = page.substr(at + head.size(), end - at - head.size());
  }
  if (text) *text = std::move(page);
  return true;
}

// The name an HTML attribute's text stands for (the entities EscapeHtml writes).
std::string UnescapeHtml(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    bool replaced = false;
    for (const auto& [entity, c] : {std::pair<const char*, char>{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'},
                                    {"&quot;", '"'}, {"&#39;", '\''}}) {
      const size_t n = std::strlen(entity);
      if (text.compare(i, n, entity) == 0) {
        out += c;
        i += n - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i];
  }
  return out;
}

// The thumbnail sheet the window gallery's page at `pagePath` names, when an
// earlier build left one there; empty otherwise.
std::string SheetOfEarlierPage(const std::string& pagePath) {
  std::string value;
  if (!EarlierPageParam(pagePath, "thumbnail", value)) return {};
  return UnescapeHtml(value);
}

const char kXmlFileParam[] = "<PARAM NAME=\"xmlfile\" VALUE=\"data.xml\">";

// The strip the slide show's page at `pagePath` names, when an earlier show
// left one there: its "strip" parameter, else "thumbnail.jpg" unless it
// showed none; empty otherwise.
std::string StripOfEarlierPage(const std::string& pagePath) {
  std::string value, page;
  if (!EarlierPageParam(pagePath, "strip", value, &page) || page.find(kXmlFileParam) == std::string::npos) return {};
  if (!value.empty()) return UnescapeHtml(value);
  std::string thumbnails;
  EarlierPageParam(pagePath, "thumbnail", thumbnails);
  return thumbnails == "no" ? std::string() : "thumbnail.jpg";
}

// Gives the file its lower-case name unless that name is taken: nothing is
// ever replaced.
platform::FileStatus RenameToLowerCase(const std::string& folder, const std::string& name) {
  return platform::MoveFile(folder + name, folder + Lower(name), platform::Existing::Refuse);
}

// The pictures of a build by bare name, sorted, the odd last one of separate
// files dropped. The lower-case question is asked before the site's other
// questions, the renames are made only after all of them, so that a Cancel
// leaves every picture under its name.
struct NamedFiles {
  std::string folder;
  std::vector<std::string> names;  // bare names as they are now
  bool lowerCase = false;          // Yes to the lower-case question
};
NamedFiles SortNames(std::vector<std::string> files, bool separate) {
  NamedFiles out;
  if (files.empty()) return out;
  out.folder = GetDirectoryPart(files[0]);
  std::sort(files.begin(), files.end(),
            [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  if (separate && files.size() % 2 == 1) files.pop_back();
  for (const std::string& path : files) out.names.push_back(GetFileNamePart(path));
  return out;
}

// Asks once, at the first name that is not all lower case.
void AskLowerCase(NamedFiles& named) {
  for (const std::string& name : named.names)
    if (name != Lower(name)) {
      named.lowerCase = platform::MessageBox(nullptr, LoadResString(2773), name, MB_YESNO) == IDYES;
      return;
    }
}

// The names the list is to hold: in lower case after Yes.
std::vector<std::string> PlannedNames(const NamedFiles& named) {
  std::vector<std::string> names = named.names;
  if (named.lowerCase)
    for (std::string& name : names) name = Lower(name);
  return names;
}

// Makes the renames the user agreed to; a file that cannot take its
// lower-case name keeps its own (2667). Returns the names as they now are.
std::vector<std::string> MakeLowerCaseRenames(const NamedFiles& named) {
  std::vector<std::string> names = named.names;
  if (!named.lowerCase) return names;
  for (std::string& name : names) {
    if (name == Lower(name)) continue;
    if (const platform::FileStatus moved = RenameToLowerCase(named.folder, name))
      name = Lower(name);
    else
      platform::MessageBox(nullptr, LoadResString(2667), moved.Text(), MB_ICONWARNING);
  }
  return names;
}

// A list or page name that is one of the export's own files or a picture of
// the set would have the export write over it: refused with a message.
bool NamesAreFree(const std::vector<std::string>& chosen, const std::vector<std::string>& taken) {
  for (const std::string& name : chosen)
    for (const std::string& other : taken)
      if (SameNameNoCase(name, other)) {
        Error("Le nom [" + name +
              "] est celui d'un fichier que l'exportation écrit ou d'une image de la sélection. Choisissez un autre nom.");
        return false;
      }
  return true;
}

void AddResource(SitePlan& plan, const std::string& folder, const std::string& name) {
  plan.Add(folder + name, SiteResource(name));
}

std::vector<std::string> BareNames(const std::vector<std::string>& files) {
  std::vector<std::string> names;
  names.reserve(files.size());
  for (const std::string& path : files) names.push_back(GetFileNamePart(path));
  return names;
}

// Whether a file can go to each of `paths` (no folder stands there); when
// not, the first place that cannot take one, in the door's words.
bool EveryPlaceTakesAFile(const std::vector<std::string>& paths, std::string& refused) {
  for (const std::string& path : paths) {
    if (FileCanTakePlaceOf(path)) continue;
    const platform::FileStatus why = platform::Replaceable(path);
    refused = why.ok() ? "« " + path + " »" : why.Text();
    return false;
  }
  return true;
}

// The gallery's site files beside its page, by name; the help page last.
std::vector<std::string> AppletSiteFiles(bool inlineViewer, int perRow) {
  std::vector<std::string> names = {"lentiva_viewer.js", "lvwa_fr.txt", "wall.gif", "download.png"};
  if (!inlineViewer && perRow == 1) names.push_back("siro.gif");
  names.push_back(LoadResString(inlineViewer ? 2768 : 2767));
  return names;
}

// The page's background: a colour, a picture copied beside the pictures
// (under `copyName`, never in the place of one of them nor of a file the
// export writes), or the site's wall.
struct PageBackground {
  std::string attributes, copyName, copyBytes;
};
PageBackground BackgroundOf(const std::string& background, const std::string& folder,
                            const std::vector<std::string>& pictures, const std::vector<std::string>& ownFiles) {
  PageBackground out;
  // The attributes go to the page in lower case, all but a picture's name,
  // which must name the file as it is.
  if (background.rfind('#', 0) == 0) {
    out.attributes = Lower("bgcolor=\"" + EscapeHtml(background) + "\"");
    return out;
  }
  // Read as a regular file only (never a FIFO or a device), of a picture's size.
  constexpr uint64_t kMaxBackgroundBytes = uint64_t(64) << 20;
  std::string bytes;
  QImage picture;
  if (background.size() > 4 && platform::ReadWholeFile(background, bytes, kMaxBackgroundBytes))
    picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
  if (picture.isNull()) {
    out.attributes = "background=\"wall.gif\"";
    return out;
  }
  std::string name = GetFileNamePart(background);
  const bool besidePictures = GetDirectoryPart(platform::ResolvedPath(background)) ==
                              GetDirectoryPart(platform::ResolvedPath(folder + name));
  // One beside the pictures is named as it is, unless the export writes a
  // file of that name (the sheet would take the background's place).
  if (!besidePictures || HasNameNoCase(ownFiles, name)) {
    // The copy takes the lower-case name, as the page's other names. A picture
    // of that name holding the background's very bytes is an earlier
    // export's copy: its name is taken again.
    const auto taken = [&](const std::string& candidate) {
      if (HasNameNoCase(ownFiles, candidate)) return true;
      for (const std::string& p : pictures)
        if (SameNameNoCase(p, candidate)) return !(p == candidate && HoldsBytes(folder + p, bytes));
      return false;
    };
    name = FreeName(Lower(name), taken);
    out.copyName = name;
    out.copyBytes = std::move(bytes);
  }
  out.attributes = "background=\"" + EscapeHtml(name) + "\"";
  return out;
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

// "The site cannot be written" for an image the JPEG encoder did not take,
// with the cause the encoder gave (the size limit, a lack of memory).
void SayNotEncoded(const Status& why) {
  const std::string cause = FailureText(why);
  if (!cause.empty())
    platform::MessageBox(nullptr, LoadResString(2679) + "\n" + cause, LoadResString(2505), MB_ICONERROR);
  else
    Message(2679, LoadResString(2505), MB_ICONERROR);
}

// The colour JPEG bytes of an image; the encoder's failure when it cannot be
// encoded (a copy of its pixels that cannot be made is a lack of memory).
Status EncodeJpeg(const PackedDib* dib, int quality, std::string& bytes) {
  if (!dib) return Status::Failed();
  RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(dib), GetDibWidth(dib), GetDibHeight(dib));
  if (!rgb) return SaveOutOfMemory();
  std::vector<uint8_t> out;
  if (Status encoded = EncodeRgbAsJpeg(out, rgb.get(), GetDibWidth(dib), GetDibHeight(dib), JpegSaveKind::Colour,
                                       quality, ThreadJpegEncodeParams(), UiProgress());
      !encoded)
    return encoded;
  bytes.assign(out.begin(), out.end());
  return Status::Ok();
}

// The left eye of a picture: the left half of a side-by-side file, the whole left file.
QImage LeftEye(const std::string& path, bool separate) {
  int w = 0, h = 0;
  DibPtr dib = LoadOrientedJpegAsDib(path, &w, &h, 0, UiProgress());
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

std::string GalleryListFileName(const std::string& typed) { return Lower(NormaliseListName(typed)); }

std::string SlideShowPageName(const std::string& typed) {
  return NormalisePageName(typed == "index.htm" ? std::string() : typed, "lvshw.html");
}

bool NameInFolder(const std::string& typedName, const std::string& folder, std::string& name) {
  namespace fs = std::filesystem;
  const std::string typed = typedName;  // `name` may be the very text typed
  name.clear();
  if (typed.empty()) return true;
  const fs::path base = (fs::path(folder) / "x").lexically_normal().parent_path();
  const fs::path full = (fs::path(folder) / typed).lexically_normal();
  const std::string last = full.filename().string();
  if (last.empty() || last == "." || last == ".." || full.parent_path() != base) {
    Error("Le nom [" + typed + "] désigne un autre dossier que celui des images, où l'exportation écrit tous ses fichiers. Tapez un nom de fichier seul.");
    return false;
  }
  name = last;
  return true;
}

// A write replaces a link, so a link that leads nowhere is asked about too.
bool SomethingAt(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::string EncodeListField(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '%': out += "%25"; break;
      case ',': out += "%2C"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      default: out += c;
    }
  }
  return out;
}

std::string BuildWebImageList(const std::vector<std::string>& names, bool separate,
                              const std::vector<std::string>& titleNames) {
  const std::vector<std::string>& titled = titleNames.size() == names.size() ? titleNames : names;
  std::string list;
  auto line = [&list](std::initializer_list<std::string> fields) {
    for (const std::string& f : fields) list += EncodeListField(f) + ",";
    list.back() = '\r';
    list += '\n';
  };
  if (separate) {
    list += "L&R\r\r\n";
    for (size_t i = 0; i + 1 < names.size(); i += 2) {
      const std::string title = WithoutExtension(StripLeftRightMarker(titled[i]));
      line({names[i], names[i + 1], title, Format(LoadResString(2764), title)});
    }
  } else {
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string title = WithoutExtension(titled[i]);
      line({names[i], title, Format(LoadResString(2764), title)});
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

platform::Existing AskSiteFile() { return platform::Existing::Ask(AskReplacing, platform::Existing::Refuse); }

SiteWriteResult WriteTextFile(const std::string& path, const std::string& bytes) {
  platform::SafeFileWriter writer(path, platform::Existing::IfWrittenHere);
  if (writer.Open() && writer.Write(bytes.data(), bytes.size()) && writer.Commit()) return {};
  return {false, path, false, writer.Status()};
}

platform::FileStatus OnePlaceEach(const std::vector<std::string>& paths) {
  std::vector<std::string> places;
  places.reserve(paths.size());
  for (const std::string& path : paths) {
    std::string place = PlaceOf(path);
    if (std::find(places.begin(), places.end(), place) != places.end())
      return platform::FileStatus::Refused(platform::Refusal::DuplicateTarget, path);
    places.push_back(std::move(place));
  }
  return platform::FileStatus::Ok();
}

namespace {
const char kSaveLine[] = "<PARAM NAME=\"savefile\" VALUE=\"Enable\">\n";

// The gallery's site files and page (the page last).
void PlanAppletSite(SitePlan& plan, const std::string& pagePath, const std::string& sheetName, int sheetWidth,
                    int sheetHeight, int rows, bool saveAllowed) {
  const WebExportOptions& o = webExportOptions();
  const std::string folder = GetDirectoryPart(pagePath);
  const bool inlineViewer = o.inlineVariant == 1;
  const std::vector<std::string> files = AppletSiteFiles(inlineViewer, o.thumbnailsPerRow);
  for (size_t i = 0; i + 1 < files.size(); ++i) AddResource(plan, folder, files[i]);
  plan.Add(folder + files.back(), ExpandHelpTemplate(SiteResource(inlineViewer ? "jhelp.htm" : "jwhelp.htm"), saveAllowed));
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
      case 'h': v = o.bodyAttributes; return true;  // lower case but for a picture's own name
      default: return false;
    }
  });
  plan.Add(pagePath, page);
}

}  // namespace

SiteWriteResult WriteAppletSite(const std::string& pagePath, const std::string& sheetName, int sheetWidth,
                                int sheetHeight, int rows, bool saveAllowed) {
  SitePlan plan;
  PlanAppletSite(plan, pagePath, sheetName, sheetWidth, sheetHeight, rows, saveAllowed);
  return plan.ConfirmAndWrite();
}

std::vector<std::string> AppletPageForImageFiles(const std::string& pagePath) {
  const std::string folder = GetDirectoryPart(pagePath);
  return {folder + "wall.gif", folder + "download.png", folder + "lentiva_viewer.js", folder + LoadResString(2768),
          pagePath};
}

SiteWriteResult WriteAppletPageForImage(const std::string& pagePath, const std::string& imagePath, int displayType,
                                        int swapEyes, int viewerWidth, int viewerHeight, int hideMenuBar,
                                        bool saveAllowed, const std::string& ownTemplatePath,
                                        const std::function<bool(const std::string& into)>& writePicture,
                                        const platform::Existing* asked) {
  SitePlan plan;
  if (asked) plan.AskedWith(*asked);
  const std::vector<std::string> files = AppletPageForImageFiles(pagePath);
  for (size_t i = 0; i + 2 < files.size(); ++i) plan.Add(files[i], SiteResource(GetFileNamePart(files[i])));
  plan.Add(files[files.size() - 2], ExpandHelpTemplate(SiteResource("jhelp.htm"), saveAllowed));
  std::string tpl;
  if (!ownTemplatePath.empty()) {
    // A page template is a few kilobytes; anything huge is no template.
    if (!platform::ReadWholeFile(ownTemplatePath, tpl, uint64_t(1) << 22)) tpl.clear();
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
  // The page, and the picture it shows, are asked about first whenever they
  // exist (the save dialog asks nothing), and land with the rest.
  plan.AlwaysAsk(pagePath);
  plan.Add(pagePath, page);
  if (writePicture) {
    plan.AlwaysAsk(imagePath);
    plan.AddWritten(imagePath, writePicture);
  }
  return plan.ConfirmAndWrite();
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
    std::string bytes;
    if (background.size() > 4 && platform::ReadWholeFile(background, bytes, uint64_t(64) << 20))
      tile.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()));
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

namespace {

// "The site cannot be written", with the door's reason when it gave one.
void SayNotWritten(const SiteWriteResult& r) {
  std::string text = LoadResString(2679);
  if (!r.why.ok()) text += "\n" + r.why.Text();
  platform::MessageBox(nullptr, text, LoadResString(2505), MB_ICONERROR);
}
// The plan's questions; false when the build stops (Cancel, or a place that
// cannot take a file, reported).
bool Confirmed(SitePlan& plan) {
  const SiteWriteResult asked = plan.CheckAndConfirm();
  if (!asked.ok && !asked.cancelled) SayNotWritten(asked);
  return asked.ok;
}
// The list and the page, asked about first, as the files they are.
bool AskedFirst(SitePlan& plan, const std::string& path) {
  plan.AlwaysAsk(path);
  const SiteWriteResult asked = plan.AskNow(path);
  if (!asked.ok && !asked.cancelled) SayNotWritten(asked);
  return asked.ok;
}
bool Written(const SitePlan& plan) {
  const SiteWriteResult written = plan.Write();
  if (!written.ok) SayNotWritten(written);
  return written.ok;
}

std::vector<std::string> LeftFiles(const NamedFiles& named, bool separate) {
  std::vector<std::string> lefts;
  for (size_t i = 0; i < named.names.size(); i += separate ? 2 : 1) lefts.push_back(named.folder + named.names[i]);
  return lefts;
}

std::function<void(int, int)> ThumbnailProgress(const WebBuildHost& host) {
  return [&host](int k, int n) {
    char title[128];
    std::snprintf(title, sizeof title, LoadResString(2766).c_str(), k, n);
    if (host.setTitle) host.setTitle(title);
  };
}

// The photo list and its companion script: planned before the questions,
// made again when a rename failed and a name stayed as it was.
struct ListFiles {
  std::string path, companion;
  std::function<std::string(const std::vector<std::string>&)> make;
  void Plan(SitePlan& plan, const std::vector<std::string>& names) const {
    const std::string bytes = make(names);
    plan.Add(path, bytes);
    plan.Add(path + ".js", CompanionScript(companion, bytes));
  }
  void Renamed(SitePlan& plan, const std::vector<std::string>& planned, const std::vector<std::string>& names) const {
    if (names == planned) return;
    const std::string bytes = make(names);
    plan.Replace(path, bytes);
    plan.Replace(path + ".js", CompanionScript(companion, bytes));
  }
};

}  // namespace

bool BuildGallery(std::vector<std::string> files, const WebBuildHost& host) {
  WebExportOptions& o = webExportOptions();
  if (files.empty()) return false;
  o.thumbnailsPerRow = std::max(1, o.thumbnailsPerRow);
  const std::string folder = GetDirectoryPart(files[0]);
  // The names are compared with the site's own files as the files they name.
  if (!NameInFolder(o.listName, folder, o.listName) || !NameInFolder(o.pageName, folder, o.pageName)) return false;
  o.listName = NormaliseListName(o.listName);
  o.pageName = NormalisePageName(o.pageName);
  // The list goes under its lower-case name, as the viewer is told, and is
  // asked about under that name.
  const std::string listName = GalleryListFileName(o.listName);
  const std::string listPath = folder + listName, pagePath = folder + o.pageName;
  const bool separate = o.separateFiles == 1;
  const bool inlineViewer = o.inlineVariant == 1;
  // Every file's place is fixed, and must be able to take a file, before the
  // first question or rename.
  // The sheet an earlier build's page names is that build's, no picture;
  // any other file chosen is a picture, whatever its name.
  if (!inlineViewer)
    if (const std::string earlier = SheetOfEarlierPage(pagePath); !earlier.empty())
      files = WithoutOwnFiles(std::move(files), {earlier});
  std::vector<std::string> own = {listName + ".js"};
  for (const std::string& name : AppletSiteFiles(inlineViewer, o.thumbnailsPerRow)) own.push_back(name);
  // The sheet: the page's name with ".jpg", or another free name beside a
  // picture of that name (the page tells the viewer which).
  const std::vector<std::string> chosen = BareNames(files);
  const std::string sheetName =
      inlineViewer ? std::string()
                   : FreeName(Lower(WithoutExtension(o.pageName) + ".jpg"), [&](const std::string& name) {
                       return HasNameNoCase(chosen, name) || HasNameNoCase(own, name) ||
                              SameNameNoCase(name, listName) || SameNameNoCase(name, o.pageName);
                     });
  if (!inlineViewer) own.push_back(sheetName);
  std::vector<std::string> siteFiles = own;
  siteFiles.push_back(listName);
  siteFiles.push_back(o.pageName);
  const PageBackground background = BackgroundOf(o.background, folder, chosen, siteFiles);
  if (!background.copyName.empty()) own.push_back(background.copyName);
  // The background's copy of an earlier build is no picture.
  if (!background.copyName.empty()) files = WithoutOwnFiles(std::move(files), {background.copyName});
  if (files.empty()) return NoPictureLeft();
  const std::vector<std::string> pictures = BareNames(files);
  std::vector<std::string> places = {listPath, pagePath};
  for (const std::string& name : own) places.push_back(folder + name);
  if (std::string refused; !EveryPlaceTakesAFile(places, refused)) {
    platform::MessageBox(nullptr, LoadResString(2679) + "\n" + refused, LoadResString(2505), MB_ICONERROR);
    return false;
  }
  own.insert(own.end(), pictures.begin(), pictures.end());
  if (!NamesAreFree({listName, o.pageName}, own)) return false;
  SitePlan plan;
  if (!AskedFirst(plan, listPath) || !AskedFirst(plan, pagePath)) return false;
  const int count = static_cast<int>(separate ? files.size() / 2 : files.size());
  if (!inlineViewer) {
    const int rows = count > 0 ? (count - 1) / o.thumbnailsPerRow + 1 : 1;
    const int64_t side = std::max(int64_t(o.thumbnailsPerRow) * o.thumbnailWidth, int64_t(rows) * o.thumbnailHeight);
    if (!LimitMessage(std::min(o.thumbnailWidth, o.thumbnailHeight), static_cast<int>(std::min<int64_t>(side, 1 << 30))))
      return false;
  }
  NamedFiles named = SortNames(std::move(files), separate);
  AskLowerCase(named);
  const std::vector<std::string> planned = PlannedNames(named);
  // The titles keep the pictures' own case, whatever names the list gives them.
  const ListFiles list{listPath, listName, [separate, &named](const std::vector<std::string>& names) {
                         return BuildWebImageList(names, separate, named.names);
                       }};
  list.Plan(plan, planned);
  bool firstFound = false;
  for (const std::string& name : planned)
    if (strcasecmp(name.c_str(), o.firstImageName.c_str()) == 0) firstFound = true;
  if (!firstFound) o.firstImageName.clear();
  o.bodyAttributes = background.attributes;
  if (!background.copyName.empty()) plan.Add(folder + background.copyName, background.copyBytes);
  int sheetWidth = 0, sheetHeight = 0, rows = 0;
  if (!inlineViewer) {
    DibPtr sheet = MakeThumbnailSheet(LeftFiles(named, separate), o.thumbnailsPerRow, o.thumbnailWidth,
                                      o.thumbnailHeight, o.background, separate, ThumbnailProgress(host));
    std::string bytes;
    if (Status encoded = EncodeJpeg(sheet.get(), 80, bytes); !encoded) {
      SayNotEncoded(encoded);
      return false;
    }
    sheetWidth = GetDibWidth(sheet.get());
    sheetHeight = GetDibHeight(sheet.get());
    rows = (count - 1) / o.thumbnailsPerRow + 1;
    plan.Add(folder + sheetName, std::move(bytes));
  }
  PlanAppletSite(plan, pagePath, sheetName, sheetWidth, sheetHeight, rows, host.saveAllowed);
  if (!Confirmed(plan)) return false;
  list.Renamed(plan, planned, MakeLowerCaseRenames(named));
  if (!Written(plan)) return false;
  if (host.setTitle) host.setTitle(LoadResString(2743));
  if (host.openPageWhenDone && host.openPage) host.openPage(pagePath);
  return true;
}

bool BuildSlideShow(std::vector<std::string> files, const WebBuildHost& host) {
  WebExportOptions& o = webExportOptions();
  if (files.empty()) return false;
  const std::string folder = GetDirectoryPart(files[0]);
  if (!NameInFolder(o.pageName, folder, o.pageName)) return false;
  o.pageName = SlideShowPageName(o.pageName);
  const std::string xmlPath = folder + "data.xml", pagePath = folder + o.pageName;
  // The strip an earlier show's page names is that show's, no photo; any
  // other file chosen is a photo, whatever its name.
  if (const std::string earlier = StripOfEarlierPage(pagePath); !earlier.empty())
    files = WithoutOwnFiles(std::move(files), {earlier});
  if (files.empty()) return NoPictureLeft();
  const std::vector<std::string> pictures = BareNames(files);
  std::vector<std::string> own = {"data.xml", "data.xml.js", "lentiva_viewer.js"};
  // The strip takes another free name beside a photo of its name; the page
  // tells the viewer which.
  const std::string stripName = FreeName("thumbnail.jpg", [&](const std::string& name) {
    return HasNameNoCase(pictures, name) || HasNameNoCase(own, name) || SameNameNoCase(name, o.pageName);
  });
  if (o.noThumbnails == 0) own.push_back(stripName);
  std::vector<std::string> places = {pagePath};
  for (const std::string& name : own) places.push_back(folder + name);
  if (std::string refused; !EveryPlaceTakesAFile(places, refused)) {
    platform::MessageBox(nullptr, LoadResString(2679) + "\n" + refused, LoadResString(2505), MB_ICONERROR);
    return false;
  }
  own.insert(own.end(), pictures.begin(), pictures.end());
  if (!NamesAreFree({o.pageName}, own)) return false;
  SitePlan plan;
  if (!AskedFirst(plan, xmlPath) || !AskedFirst(plan, pagePath)) return false;
  const bool separate = o.separateFiles == 1;
  NamedFiles named = SortNames(std::move(files), separate);
  AskLowerCase(named);
  const std::vector<std::string> planned = PlannedNames(named);
  const bool showComment = o.showComment == 1;
  const ListFiles list{xmlPath, "data.xml", [separate, showComment](const std::vector<std::string>& names) {
                         return BuildPhotoListXml(names, separate, showComment);
                       }};
  list.Plan(plan, planned);
  std::string page = SiteResource(o.noThumbnails ? "flhtmlno.htm" : "flhtml.htm");
  if (o.noThumbnails == 0) {
    DibPtr strip = MakeThumbnailStrip(LeftFiles(named, separate), separate, ThumbnailProgress(host));
    if (!strip) {
      Error("L'image des miniatures dépasserait 65535 pixels.");
      return false;
    }
    std::string bytes;
    if (Status encoded = EncodeJpeg(strip.get(), 90, bytes); !encoded) {
      SayNotEncoded(encoded);
      return false;
    }
    plan.Add(folder + stripName, std::move(bytes));
    if (stripName != "thumbnail.jpg") {
      const size_t at = page.find(kXmlFileParam);
      if (at != std::string::npos)
        page.insert(at, "<PARAM NAME=\"strip\" VALUE=\"" + EscapeHtml(stripName) + "\">\n");
    }
  }
  AddResource(plan, folder, "lentiva_viewer.js");
  plan.Add(pagePath, page);
  if (!Confirmed(plan)) return false;
  list.Renamed(plan, planned, MakeLowerCaseRenames(named));
  if (!Written(plan)) return false;
  if (host.setTitle) host.setTitle(LoadResString(2251));
  if (host.openPageWhenDone && host.openPage) host.openPage(pagePath);
  return true;
}

}  // namespace lentiva
