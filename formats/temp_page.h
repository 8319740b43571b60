// The temporary web page that shows one picture or a pair side by side in the
// user's web browser.
#pragma once

#include <functional>
#include <string>

namespace lentiva {

// "file://" and the absolute path with every byte outside the unreserved
// characters and "/" percent-encoded.
std::string FileUrlOfPath(const std::string& path);
// The text with &, <, >, " and ' written as character references.
std::string EscapeHtmlAttribute(const std::string& text);

// The one line of the page for a pair, and for one picture.
std::string PairPageLine(const std::string& leftPath, const std::string& rightPath);
std::string ImagePageLine(const std::string& path);

// Opens a written page; the program's opener starts the desktop's handler for
// the file. Returns the previous opener; tests install their own.
using PageOpener = std::function<bool(const std::string& pagePath)>;
PageOpener SetPageOpener(PageOpener opener);
// Hands a file to the program's opener (the desktop's handler for its type).
bool OpenWithDesktop(const std::string& path);

// Rewrites the page at pagePath (the run's temporary page) and opens it. 0
// (nothing shown) when there is no page path or it cannot be written; else 1.
int ShowPairInBrowser(const std::string& pagePath, const std::string& leftPath, const std::string& rightPath);
int ShowImageInBrowser(const std::string& pagePath, const std::string& path);

}  // namespace lentiva
