// The web exports: galleries of stereo pictures from a list (inline viewer or
// thumbnail sheet), the page of the shown pair and the slide show with its
// photo list. The pages carry the project's own viewer script; every file is
// written through a temporary file and checked.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/packed_dib.h"
#include "platform/file_door.h"

namespace lentiva {

struct WebExportOptions {
  int thumbnailWidth = 240, thumbnailHeight = 180, thumbnailsPerRow = 3;
  int viewerWidth = 880, viewerHeight = 660;
  int slideShowInterval = 0;
  int displayType = 0;  // 0..21
  int swapEyes = 0, hideMenuBar = 0, separateFiles = 0;
  std::string listName = "filelste.txt", pageName = "index.htm", firstImageName, background;
  std::string bodyAttributes;
  int inlineVariant = 1;  // appletInlineVariant
  int showComment = 0, noThumbnails = 0;  // the slide show
};
WebExportOptions& webExportOptions();

// & < > " as HTML entities.
std::string EscapeHtml(const std::string& text);
// & < > as XML requires, and CR as a character reference (kept through line-end handling).
std::string EscapeXml(const std::string& text);

// The list and page names as the build fixes them: an empty list name is
// "filelste.txt", another extension becomes ".txt"; an empty page name is
// `emptyPage`, a name that is no HTM/HTML file gets ".htm".
std::string NormaliseListName(const std::string& name);
std::string NormalisePageName(const std::string& name, const std::string& emptyPage = "index.htm");
// The names the builds write under: the gallery's list in lower case; the
// slide show's page, for which the gallery's default "index.htm" counts as empty.
std::string GalleryListFileName(const std::string& typed);
std::string SlideShowPageName(const std::string& typed);
// A page or list name typed for an export into `folder`, resolved there:
// "./helpf.htm" or "../pics/helpf.htm" is "helpf.htm" in the folder "pics/".
// False when it leads into another folder (the site's files all go beside
// the pictures) or names no file; an empty name stays empty.
bool NameInFolder(const std::string& typed, const std::string& folder, std::string& name);
// Whether anything stands at `path`; a link counts even when it leads nowhere.
bool SomethingAt(const std::string& path);
// Whether two of `paths` are one place: the same folder however it is spelled,
// and names that are one once in lower case (the export lowers names, and a
// disk that ignores case makes them one file). Ok, or the DuplicateTarget
// refusal of the second.
platform::FileStatus OnePlaceEach(const std::vector<std::string>& paths);

// The list the viewer reads: bare names, CR LF lines, "L&R" first for separate files.
// A field gives "%", ",", CR and LF as %25, %2C, %0D and %0A (EncodeListField),
// so that every name reads back whole; ordinary names stay as they are.
std::string EncodeListField(const std::string& text);
// The titles come from `titleNames` (the names as the pictures had them
// before any lower-casing; `names` when empty): a title keeps its own case.
std::string BuildWebImageList(const std::vector<std::string>& names, bool separateFiles,
                              const std::vector<std::string>& titleNames = {});
// "data.xml" of the slide show (UTF-8 mark, CR LF lines).
std::string BuildPhotoListXml(const std::vector<std::string>& names, bool separateFiles, bool showComment);

// The page template with its placeholders filled; `values` maps a placeholder
// character to its text; "%L" that `values` leaves is the viewer's download
// picture; "%" before any other character gives "%" alone; a "%" as the last
// byte stays.
std::string ExpandPageTemplate(const std::string& text, const std::function<bool(char, std::string&)>& values);
// The help page: "%0" becomes the save line (or nothing); "%" before any
// other character is copied with it.
std::string ExpandHelpTemplate(const std::string& text, bool saveAllowed);

// The bytes of one of the site's resources ("jehtml.htm", "lentiva_viewer.js" ...).
std::string SiteResource(const std::string& name);

// The question about a site file that is asked whenever the file exists
// (2512, the path as caption), kept with the very file asked about.
platform::Existing AskSiteFile();

// Every file is checked; false (with the path that failed) on a failure, or
// false and `cancelled` when the user kept a file it would replace.
struct SiteWriteResult {
  bool ok = true;
  std::string failedPath;
  bool cancelled = false;
  platform::FileStatus why;  // the door's reason, when it gave one
};
SiteWriteResult WriteTextFile(const std::string& path, const std::string& bytes);

// Writes the gallery's files and page into the page's folder as one set. A
// file that holds other bytes than the export's and that this run did not
// write is replaced only after the question 2512 about that very file (every
// question comes before the first write); a folder where one of the files
// goes fails the whole before any question or write.
SiteWriteResult WriteAppletSite(const std::string& pagePath, const std::string& sheetName, int sheetWidth,
                                int sheetHeight, int rows, bool saveAllowed);
// The page of one side-by-side picture, made from the user's own template
// file `ownTemplatePath` when it can be read, else from the built-in one; its
// resources as above. The page is asked about first whenever it exists.
// `writePicture`, when given, writes the picture itself into the file the
// set reserves for `imagePath` (asked about after the page, whenever it
// exists): the picture and the site land together or not at all; false from
// it ends the write as cancelled (it said why).
// `asked`, when given, is the rule the caller asked about the page with
// (AskSiteFile): its answers stand, and the picture is asked under it.
SiteWriteResult WriteAppletPageForImage(const std::string& pagePath, const std::string& imagePath, int displayType,
                                        int swapEyes, int viewerWidth, int viewerHeight, int hideMenuBar,
                                        bool saveAllowed, const std::string& ownTemplatePath = {},
                                        const std::function<bool(const std::string& into)>& writePicture = nullptr,
                                        const platform::Existing* asked = nullptr);

// The files WriteAppletPageForImage writes for `pagePath`: its resources
// beside it, then the page.
std::vector<std::string> AppletPageForImageFiles(const std::string& pagePath);

// What a build asks of the user (message boxes through the platform layer).
struct WebBuildHost {
  std::function<void(const std::string& title)> setTitle;
  std::function<void(const std::string& page)> openPage;
  bool openPageWhenDone = true;
  bool saveAllowed = false;
};

// The gallery from `files` (full paths in one folder): list, page and sheet.
// Every place the build writes to is checked before its first question, so a
// folder in the way stops it with nothing asked, renamed or written.
// An export's own files are never its pictures: a file of `files` named like
// the sheet, the strip or the background's copy (an earlier export's) is left
// out, so that a second build over the folder gives the files of the first.
// No picture of the set is replaced: a background copied from elsewhere takes
// another name beside a picture of its name, and never the sheet's.
// False when the build stopped (cancelled, refused or failed, with its message shown).
bool BuildGallery(std::vector<std::string> files, const WebBuildHost& host);
// The slide show: "data.xml", the thumbnail strip "thumbnail.jpg" and the page.
bool BuildSlideShow(std::vector<std::string> files, const WebBuildHost& host);

// The thumbnail sheet and strip as images (for the builds and tests).
DibPtr MakeThumbnailSheet(const std::vector<std::string>& leftFiles, int perRow, int cellWidth, int cellHeight,
                          const std::string& background, bool separateFiles,
                          const std::function<void(int, int)>& progress = {});
DibPtr MakeThumbnailStrip(const std::vector<std::string>& leftFiles, bool separateFiles,
                          const std::function<void(int, int)>& progress = {});

}  // namespace lentiva
