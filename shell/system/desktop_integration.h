// Registering the program with the desktop, in the user's own XDG folders:
// the .jpg/.jps/.das associations (desktop entries, a MIME package for the
// stereo types, the defaults in mimeapps.list with the earlier owner kept),
// the file manager's "Send To" scripts link, and the browser extension
// "Ouvrir avec LVA" with its native-messaging host.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "platform/file_door.h"
#include "shell/base/download_names.h"

namespace lentiva {

struct FileAssociation {
  const char* extension;   // "jpg"
  const char* programId;   // "lntvjpg"
  const char* mimeType;    // "image/jpeg"
  int descriptionId;       // string-table text of the Comment
};
// .das, .jps, .jpg in the order of the page's check boxes.
const FileAssociation* FileAssociations();
inline constexpr int kFileAssociationCount = 3;

// The message for the user when the desktop folders (platform::XdgDataHome
// and platform::XdgConfigHome) are unknown (nothing is then written or
// removed); "" when they are known.
std::string DesktopFoldersProblem();

// The Exec line's program, quoted as desktop entries require.
std::string DesktopExecQuote(const std::string& program);
// The text of the desktop entry of one association.
std::string DesktopEntryText(const FileAssociation& a, const std::string& programPath);

// The default application of a MIME type in the user's mimeapps.list ("" none).
std::string MimeDefault(const std::string& mimeType);
// Sets (or, with an empty id, removes) the default; other lines are kept and
// the file is replaced atomically (through a symbolic link, its target).
bool SetMimeDefault(const std::string& mimeType, const std::string& desktopId);

bool IsAssociated(const FileAssociation& a);
// Associates: the desktop entry with the program's icon (hicolor sizes), the
// MIME package for the stereo types, the default (the earlier owner kept in
// the setting "Undolntv" + extension).
bool Associate(const FileAssociation& a, const std::string& programPath);
// Gives the type back to its earlier owner (or to none) and removes our entry
// (and the icon with the last of them).
bool RemoveAssociation(const FileAssociation& a);

// The "Send To" link: "Lentiva" in the file manager's scripts folder (and
// in those of the other file managers the user has). Making it replaces an
// earlier link but keeps any other file under that name; removing it removes
// links only. Each says the first failure (the links it could make are made).
std::string SendToLinkPath();
platform::FileStatus CreateSendToLink(const std::string& programPath);
platform::FileStatus RemoveSendToLink();

// The browser menu: the extension in the user's data folder and the native
// messaging manifests for Chromium and Firefox naming `hostPath`.
std::string BrowserExtensionFolder();
bool InstallBrowserMenu(const std::string& hostPath);
void RemoveBrowserMenu();
bool BrowserMenuInstalled();

// True for an address the browser host may hand on: http, https, or a file:
// address of a local picture or slide-show list (never a batch job).
bool IsAllowedBrowserAddress(const std::string& address);
// The native-messaging host: reads one message {"url": ...} and starts
// `programPath` with the address as its one argument; answers {"ok": ...}.
// Returns 0 when the program was started.
int RunBrowserHost(std::istream& in, std::ostream& out, const std::string& programPath);


}  // namespace lentiva
