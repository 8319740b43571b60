/*
 * Writes and removes the per-user files that tie the program to the desktop and to browsers. Paths
 * are built with Under(), whose empty result for an unknown folder is refused by WriteWhole().
 * Associate() and RemoveAssociation() are a pair: the first stores the earlier default in a
 * setting, the second puts it back into mimeapps.list. InstallBrowserMenu() writes an extension
 * and the manifests that name a host program, and RunBrowserHost() is the code that answers the
 * extension's message and starts the program.
 */
#include "shell/system/desktop_integration.h"

#include <cerrno>
#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QUrl>
#include <cstdint>
#include <cstring>
#include <strings.h>
#include <sstream>
#include <vector>

#include "core/path_utils.h"
#include "core/settings.h"
#include "formats/file_lists.h"
#include "platform/file_door.h"
#include "platform/own_folders.h"
#include "platform/process.h"
#include "platform/user_folders.h"

namespace lentiva {
namespace {

// The manifests' file names, their name field and the literal in background.js must all carry this
// name, or the browser finds no host.
constexpr const char* kHostName = "org.zarn.lentiva";
// Stands both in the extension's own manifest and in the host manifest's allowed_extensions;
// Firefox connects the two only when they agree.
constexpr const char* kFirefoxId = "lentiva@zarn.org";
constexpr const char* kMimePackage = "lentiva-stereo.xml";

// The extension also forms the name of the undo setting and programId the name of the desktop
// file, so changing either one leaves behind what an earlier association wrote.
const FileAssociation kAssociations[kFileAssociationCount] = {
    {"das", "lntvdas", "image/x-das", 2571},
    {"jps", "lntvjps", "image/x-jps", 2573},
    {"jpg", "lntvjpg", "image/jpeg", 2572},
};

// `name` under `folder`, or "" when the folder is unknown: nothing is ever
// written relative to the working folder or at the root.
std::string Under(const std::string& folder, const std::string& name) {
  return folder.empty() ? std::string() : JoinPath(folder, name);
}

// The desktop's files that the user's command installs or edits (our entries,
// icons and manifests, the user's mimeapps.list): changing them is the command.
bool WriteWhole(const std::string& path, const std::string& text) {
  // Refuses the empty path that Under() gives, and any relative one, before a folder is made.
  if (path.empty() || path[0] != '/') return false;
  if (!platform::MakeFolder(QFileInfo(QString::fromStdString(path)).absolutePath().toStdString())) return false;
  return bool(platform::WriteWholeFile(path, text, platform::Existing::Agreed));
}

constexpr uint64_t kMaxDesktopFile = 4 * 1024 * 1024;

// The file's text; "" when it is missing. False when it is there but cannot
// be read whole (too large, not a regular file, unreadable).
bool ReadWhole(const std::string& path, std::string& text) {
  const platform::FileStatus read = platform::ReadWholeFile(path, text, kMaxDesktopFile);
  return read.ok() || read.error == ENOENT;
}

// This form loses the difference between a missing and an unreadable file, so it suits lookups
// only. Code that writes the file back needs the form returning bool.
std::string ReadWhole(const std::string& path) {
  std::string text;
  ReadWhole(path, text);
  return text;
}

// Runs a desktop database tool when it is installed; its absence is fine.
void RunIfPresent(const std::vector<std::string>& argv) {
  // The tool's result is ignored: a failed refresh of a database does not make the association
  // fail.
  if (!QStandardPaths::findExecutable(QString::fromStdString(argv[0])).isEmpty()) platform::RunProgram(argv);
}

// The file name is also the desktop id used in mimeapps.list, such as lntvjps.desktop; Associate()
// and IsAssociated() build the same name.
std::string DesktopFilePath(const FileAssociation& a) {
  return Under(platform::XdgDataHome(), std::string("applications/") + a.programId + ".desktop");
}
std::string MimeAppsPath() { return Under(platform::XdgConfigHome(), "mimeapps.list"); }

// Where mimeapps.list is written: through a symbolic link (a dotfiles link)
// to the file it names, so that the link stays.
std::string MimeAppsWritePath() {
  const QString path = QString::fromStdString(MimeAppsPath());
  QFileInfo info(path);
  if (!info.isSymLink()) return path.toStdString();
  // canonicalFilePath() follows a whole chain of links but is empty when the final file does not
  // exist, hence the walk below.
  const QString target = info.canonicalFilePath();
  if (!target.isEmpty()) return target.toStdString();
  // A link to a file not made yet: its target (a chain resolved one step at a time).
  QString step = path;
  // The limit of 40 steps ends a circle of links. A path that is still a link afterwards gives "",
  // which WriteWhole() refuses.
  for (int i = 0; i < 40 && QFileInfo(step).isSymLink(); ++i) step = QFileInfo(step).symLinkTarget();
  return QFileInfo(step).isSymLink() ? std::string() : step.toStdString();
}
std::string UndoSettingName(const FileAssociation& a) { return std::string("Undolntv") + a.extension; }
// image/jpeg is already known to the shared MIME database, so only the other two types need a
// package of their own.
bool IsStereoType(const FileAssociation& a) { return std::strcmp(a.extension, "jpg") != 0; }

// One package declares both stereo types, so associating either .jps or .das writes the same file.
// Making image/x-jps a subclass of image/jpeg lets programs that open JPEG accept it too.
std::string MimePackageText() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"image/x-jps\">\n    <comment>" + LoadResString(2573) +
         "</comment>\n    <sub-class-of type=\"image/jpeg\"/>\n    <glob pattern=\"*.jps\"/>\n  </mime-type>\n"
         "  <mime-type type=\"image/x-das\">\n    <comment>Image DAS</comment>\n    <glob pattern=\"*.das\"/>\n"
         "  </mime-type>\n</mime-info>\n";
}

// The id Chromium gives an unpacked extension: the SHA-256 of its folder,
// the first 32 hex digits written with the letters a-p.
std::string ChromiumExtensionId(const std::string& folder) {
  // The hash covers the bytes of the path as spelled, so the extension has to be loaded from
  // exactly this folder; another spelling gives another id, and the origin in the host manifest no
  // longer matches.
  QByteArray hex = QCryptographicHash::hash(QByteArray::fromStdString(folder), QCryptographicHash::Sha256).toHex();
  std::string id;
  for (int i = 0; i < 32; ++i) {
    char c = hex[i];
    // Digits map to a-j and the lowercase letters a-f to k-p: a hash starting with 3f gives an id
    // starting with "dp".
    id += char('a' + (c <= '9' ? c - '0' : c - 'a' + 10));
  }
  return id;
}

std::string ChromiumManifestPath() {
  return Under(platform::XdgConfigHome(), std::string("chromium/NativeMessagingHosts/") + kHostName + ".json");
}
// This one lies under the home folder and not under an XDG folder, so InstallBrowserMenu() tests
// it separately.
std::string FirefoxManifestPath() {
  return Under(platform::HomeFolder(), std::string(".mozilla/native-messaging-hosts/") + kHostName + ".json");
}

// Runs in both browsers, taking whichever API object exists. A link's address wins over the
// picture's, so a linked thumbnail opens what it links to. The menu entry is created on
// installation and not at each start of the background script, which would create the same id
// again.
const char* kExtensionScript = R"(// "Ouvrir avec LVA": the clicked link, or the picture itself, to Lentiva.
const api = typeof browser !== "undefined" ? browser : chrome;
api.runtime.onInstalled.addListener(() => {
  api.contextMenus.create({id: "lva", title: "Ouvrir avec LVA", contexts: ["image", "link"]});
});
api.contextMenus.onClicked.addListener((info) => {
  const url = info.linkUrl || info.srcUrl;
  if (url) api.runtime.sendNativeMessage("org.zarn.lentiva", {url: url});
});
)";

}  // namespace

const FileAssociation* FileAssociations() { return kAssociations; }

std::string DesktopFoldersProblem() {
  if (!platform::XdgDataHome().empty() && !platform::XdgConfigHome().empty()) return {};
  return "Aucun dossier personnel absolu n'est connu (HOME vide ou relatif, et aucun dans la base des "
         "utilisateurs) : l'intégration au bureau n'est pas modifiée.";
}

std::string DesktopExecQuote(const std::string& program) {
  // Inside the quotes ", `, $ and \ take a backslash; the key file's own
  // escaping doubles each backslash again.
  std::string out = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$') out += "\\";
    if (c == '\\') {
      // One backslash becomes two by the quoting rule and four by the key file's escaping; the
      // literal here is those four.
      out += "\\\\\\\\";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// %f stands for a single file, so a selection of several starts the program once for each.
// NoDisplay keeps the entry out of the application menus while it still works as a handler.
std::string DesktopEntryText(const FileAssociation& a, const std::string& programPath) {
  return "[Desktop Entry]\nType=Application\nName=Lentiva\nComment=" + LoadResString(a.descriptionId) +
         "\nIcon=lentiva\nExec=" + DesktopExecQuote(programPath) + " %f\nMimeType=" + a.mimeType +
         ";\nNoDisplay=true\n";
}

// The first matching line inside a defaults section decides; lines for the same type in other
// sections are skipped.
std::string MimeDefault(const std::string& mimeType) {
  std::istringstream in(ReadWhole(MimeAppsPath()));
  std::string line;
  bool inDefaults = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      inDefaults = line.rfind("[Default Applications]", 0) == 0;
      continue;
    }
    // The "=" belongs to the comparison, so that a type which is only the beginning of a longer
    // type's name does not match it.
    if (inDefaults && line.rfind(mimeType + "=", 0) == 0) {
      std::string value = line.substr(mimeType.size() + 1);
      // The value may be a list: "a.desktop;b.desktop;" gives "a.desktop". Without a semicolon
      // find() returns npos and the whole value is taken.
      return value.substr(0, value.find(';'));
    }
  }
  return {};
}

// Copies the file line by line and swaps the first default of this type for the new one. With an
// empty id the matching lines are just left out. When none matches, the new line goes before the
// header that ends the defaults section, or to the end of the file, below a new header if there
// was no such section.
bool SetMimeDefault(const std::string& mimeType, const std::string& desktopId) {
  // The user's other associations are kept: a file that cannot be read is not rewritten.
  std::string old;
  if (!ReadWhole(MimeAppsPath(), old)) return false;
  std::istringstream in(old);
  std::vector<std::string> lines;
  std::string line;
  bool inDefaults = false, sectionSeen = false, written = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      // The defaults section ends here without a line for this type, so the new one is added
      // before the next header is copied.
      if (inDefaults && !written && !desktopId.empty()) {
        lines.push_back(mimeType + "=" + desktopId);
        written = true;
      }
      inDefaults = line.rfind("[Default Applications]", 0) == 0;
      sectionSeen = sectionSeen || inDefaults;
    } else if (inDefaults && line.rfind(mimeType + "=", 0) == 0) {
      // Only the first match is replaced; further lines for the type are dropped, so it ends up
      // with one default at most.
      if (!written && !desktopId.empty()) lines.push_back(mimeType + "=" + desktopId);
      written = true;
      continue;
    }
    lines.push_back(line);
  }
  if (!written && !desktopId.empty()) {
    if (!sectionSeen) lines.push_back("[Default Applications]");
    else if (!inDefaults) {
      // The section exists earlier in the file: put the line at its end.
      for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("[Default Applications]", 0) == 0) {
          size_t j = i + 1;
          while (j < lines.size() && (lines[j].empty() || lines[j][0] != '[')) ++j;
          lines.insert(lines.begin() + long(j), mimeType + "=" + desktopId);
          written = true;
          break;
        }
    }
    // The defaults section is the last one here, either open at the end of the file or just added,
    // so a plain append lands inside it.
    if (!written) lines.push_back(mimeType + "=" + desktopId);
  }
  std::string text;
  // Every line gets a newline, including a last one that had none.
  for (const std::string& l : lines) text += l + "\n";
  return WriteWhole(MimeAppsWritePath(), text);
}

// Looks only at the default in mimeapps.list, not at whether the desktop entry itself exists.
bool IsAssociated(const FileAssociation& a) { return MimeDefault(a.mimeType) == std::string(a.programId) + ".desktop"; }

namespace {

// The program's icon, named by the desktop entries, in the user's hicolor
// theme: the picture at the usual sizes and the drawing itself.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr const char* kIconResource = ":/toolbar/lentiva.svg";

std::string IconPath(const std::string& size, const char* file) {
  return Under(platform::XdgDataHome(), "icons/hicolor/" + size + "/apps/" + file);
}
// For example, 48 gives icons/hicolor/48x48/apps/lentiva.png under the data folder.
std::string IconPath(int size) {
  return IconPath(std::to_string(size) + "x" + std::to_string(size), "lentiva.png");
}

// Copies the drawing unchanged as the scalable icon, then renders it afresh at each size, so that
// small pictures are not shrunk from a large one. False means at least one file is missing.
bool InstallIcon() {
  QFile drawing(kIconResource);
  if (!drawing.open(QIODevice::ReadOnly)) return false;
  const QByteArray svg = drawing.readAll();
  bool ok = WriteWhole(IconPath("scalable", "lentiva.svg"), svg.toStdString());
  QSvgRenderer renderer(svg);
  for (int size : kIconSizes) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the drawing need not cover them all.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // Painting has to be finished before the image is encoded.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // ok stands last so that the remaining sizes are still written after an earlier failure.
    ok = image.save(&buffer, "PNG") && WriteWhole(IconPath(size), png.toStdString()) && ok;
  }
  return ok;
}

// The icon goes with the last of our desktop entries.
void RemoveIconWhenUnused() {
  // All the entries name the same icon, so one remaining entry is enough to keep it.
  for (int i = 0; i < kFileAssociationCount; ++i)
    if (QFileInfo::exists(QString::fromStdString(DesktopFilePath(kAssociations[i])))) return;
  platform::RemoveFile(IconPath("scalable", "lentiva.svg"));
  for (int size : kIconSizes) platform::RemoveFile(IconPath(size));
}

}  // namespace

bool Associate(const FileAssociation& a, const std::string& programPath) {
  if (!DesktopFoldersProblem().empty()) return false;
  std::string ours = std::string(a.programId) + ".desktop";
  std::string earlier = MimeDefault(a.mimeType);
  // Neither an empty default nor our own is stored. Associating a second time therefore does not
  // replace the remembered owner with ourselves.
  if (!earlier.empty() && earlier != ours) WriteSettingString(UndoSettingName(a), earlier);
  // The entry is written before the default that names it; if this fails, mimeapps.list has not
  // been touched.
  if (!WriteWhole(DesktopFilePath(a), DesktopEntryText(a, programPath))) return false;
  // The icon, the MIME package and the database tools do not affect the result, which from here on
  // depends on setting the default alone.
  InstallIcon();
  if (IsStereoType(a)) {
    WriteWhole(Under(platform::XdgDataHome(), std::string("mime/packages/") + kMimePackage), MimePackageText());
    RunIfPresent({"update-mime-database", Under(platform::XdgDataHome(), "mime")});
  }
  RunIfPresent({"update-desktop-database", Under(platform::XdgDataHome(), "applications")});
  return SetMimeDefault(a.mimeType, ours);
}

bool RemoveAssociation(const FileAssociation& a) {
  if (!DesktopFoldersProblem().empty()) return false;
  std::string earlier;
  ReadSettingString(UndoSettingName(a), earlier);
  // An empty earlier owner makes this remove the line for the type instead of replacing it.
  bool ok = SetMimeDefault(a.mimeType, earlier);
  WriteSettingString(UndoSettingName(a), "");
  // The removal stands first in the expression, so it runs even when the default could not be
  // changed.
  ok = bool(platform::RemoveFile(DesktopFilePath(a))) && ok;
  // Has to follow the removal of the entry, which would otherwise keep the icon in place itself.
  RemoveIconWhenUnused();
  RunIfPresent({"update-desktop-database", Under(platform::XdgDataHome(), "applications")});
  return ok;
}

std::string SendToLinkPath() { return Under(platform::XdgDataHome(), "nautilus/scripts/Lentiva"); }

namespace {
// Nautilus is always in the list, while Nemo and Caja join it only when their own folder exists.
// The list is empty when the desktop folders are unknown, which CreateSendToLink() reports as a
// refusal.
std::vector<std::string> SendToLinkPaths() {
  if (!DesktopFoldersProblem().empty()) return {};
  std::vector<std::string> paths{SendToLinkPath()};
  if (QFileInfo(QString::fromStdString(Under(platform::XdgDataHome(), "nemo"))).isDir())
    paths.push_back(Under(platform::XdgDataHome(), "nemo/scripts/Lentiva"));
  if (QFileInfo(QString::fromStdString(Under(platform::XdgConfigHome(), "caja"))).isDir())
    paths.push_back(Under(platform::XdgConfigHome(), "caja/scripts/Lentiva"));
  return paths;
}
}  // namespace

platform::FileStatus CreateSendToLink(const std::string& programPath) {
  const std::vector<std::string> links = SendToLinkPaths();
  if (links.empty()) return platform::FileStatus::Refused(platform::Refusal::BadName, SendToLinkPath());
  // Every file manager's link is tried; the first failure is the one said.
  platform::FileStatus result;
  auto keep = [&result](platform::FileStatus status) {
    if (result.ok() && !status.ok()) result = std::move(status);
    return result.ok();
  };
  for (const std::string& link : links) {
    QString q = QString::fromStdString(link);
    if (!keep(platform::MakeFolder(QFileInfo(q).absolutePath().toStdString()))) continue;
    // An earlier link is replaced; the user's own file under that name is kept.
    if (QFileInfo(q).isSymLink() && !keep(platform::RemoveFile(link))) continue;
    keep(platform::MakeLink(programPath, link));
  }
  return result;
}

platform::FileStatus RemoveSendToLink() {
  platform::FileStatus result;
  for (const std::string& link : SendToLinkPaths())
    if (QFileInfo(QString::fromStdString(link)).isSymLink())
      if (platform::FileStatus removed = platform::RemoveFile(link); !removed && result.ok()) result = removed;
  return result;
}

std::string BrowserExtensionFolder() { return Under(platform::XdgDataHome(), "lentiva/browser-extension"); }

bool InstallBrowserMenu(const std::string& hostPath) {
  if (!DesktopFoldersProblem().empty() || FirefoxManifestPath().empty()) return false;
  std::string folder = BrowserExtensionFolder();
  // One manifest serves both browsers: Chromium takes the service_worker key, Firefox the scripts
  // key and the gecko id.
  QJsonObject manifest{
      {"manifest_version", 3},
      {"name", "Ouvrir avec LVA"},
      {"version", "1.0"},
      {"description", "Ouvre une image ou un lien dans Lentiva."},
      {"permissions", QJsonArray{"contextMenus", "nativeMessaging"}},
      {"background", QJsonObject{{"service_worker", "background.js"}, {"scripts", QJsonArray{"background.js"}}}},
      {"browser_specific_settings", QJsonObject{{"gecko", QJsonObject{{"id", kFirefoxId}}}}}};
  // background.js is skipped when manifest.json fails, but the host manifests below are tried in
  // either case.
  bool ok = WriteWhole(JoinPath(folder, "manifest.json"), QJsonDocument(manifest).toJson().toStdString()) &&
            WriteWhole(JoinPath(folder, "background.js"), kExtensionScript);
  QJsonObject host{{"name", kHostName},
                   {"description", "Lentiva"},
                   {"path", QString::fromStdString(hostPath)},
                   {"type", "stdio"}};
  // The two host manifests differ only in who may connect: Chromium expects the extension's
  // origin, derived here from its folder, and Firefox the extension's id.
  QJsonObject chromium = host;
  chromium["allowed_origins"] =
      QJsonArray{QString::fromStdString("chrome-extension://" + ChromiumExtensionId(folder) + "/")};
  QJsonObject firefox = host;
  firefox["allowed_extensions"] = QJsonArray{kFirefoxId};
  ok = WriteWhole(ChromiumManifestPath(), QJsonDocument(chromium).toJson().toStdString()) && ok;
  ok = WriteWhole(FirefoxManifestPath(), QJsonDocument(firefox).toJson().toStdString()) && ok;
  return ok;
}

void RemoveBrowserMenu() {
  // An unknown folder is never the working folder here.
  const std::string folder = BrowserExtensionFolder();
  // The files the install wrote, by name: nothing else of that folder.
  if (!folder.empty()) {
    for (const char* name : {"manifest.json", "background.js"}) platform::RemoveFile(JoinPath(folder, name));
    // The folder goes too when nothing else was put in it.
    platform::RemoveEmptyFolder(folder);
  }
  for (const std::string& manifest : {ChromiumManifestPath(), FirefoxManifestPath()})
    if (!manifest.empty()) platform::RemoveFile(manifest);
}

// One manifest is enough, so an installation that got only halfway also counts as installed.
bool BrowserMenuInstalled() {
  for (const std::string& manifest : {ChromiumManifestPath(), FirefoxManifestPath()})
    if (!manifest.empty() && QFileInfo::exists(QString::fromStdString(manifest))) return true;
  return false;
}

bool IsAllowedBrowserAddress(const std::string& address) {
  QUrl url(QString::fromStdString(address));
  if (!url.isValid()) return false;
  QString scheme = url.scheme().toLower();
  if (scheme == "file") {
    // toLocalFile() decodes percent escapes, so the extension is judged on the real file name:
    // a%2Ejpg is tested as a.jpg.
    const std::string path = url.toLocalFile().toStdString();
    if (!url.isLocalFile() || path.empty() || path[0] != '/') return false;
    return HasPictureExtension(path) || IsListName(path);
  }
  // Any other scheme, such as data: or javascript:, ends here as false, and so does a web address
  // without a host.
  return (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

// Both directions use the browsers' native-messaging framing: a 32-bit length in the machine's
// byte order, then that many bytes of JSON. The reply {"ok":true} is preceded by the number 11.
int RunBrowserHost(std::istream& in, std::ostream& out, const std::string& programPath) {
  // Sends the reply and returns the matching exit code, so that every way out of the function also
  // answers the browser.
  auto answer = [&out](bool ok) {
    std::string text = ok ? "{\"ok\":true}" : "{\"ok\":false}";
    uint32_t n = uint32_t(text.size());
    out.write(reinterpret_cast<const char*>(&n), 4);
    out << text;
    // The browser waits for the reply, which could otherwise stay in the stream's buffer.
    out.flush();
    return ok ? 0 : 1;
  };
  uint32_t length = 0;
  // The length is checked before a buffer of that size is made: 0 and anything above 1 MiB are
  // refused, as is input that ends early.
  if (!in.read(reinterpret_cast<char*>(&length), 4) || length == 0 || length > 1024 * 1024) return answer(false);
  std::string message(length, '\0');
  if (!in.read(message.data(), length)) return answer(false);
  QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(message));
  // Malformed JSON, a value that is not an object and a missing or non-text url all give an empty
  // string here, which the address check then refuses.
  std::string address = doc.object().value("url").toString().toStdString();
  if (!IsAllowedBrowserAddress(address)) return answer(false);
  // The answer tells whether the program could be started, not whether it managed to open the
  // address.
  return answer(platform::StartProgram({programPath, address}));
}

}  // namespace lentiva
