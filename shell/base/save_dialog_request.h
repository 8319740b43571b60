// What a save command asks of the hooked save dialog, and what it answers.
#pragma once

#include <string>
#include <vector>

namespace lentiva {

// One file-type entry of a save dialog: its name and pattern ("*.JPG").
struct SaveFilter {
  std::string name;
  std::string pattern;
};

// What a save command asks of the hooked save dialog.
struct SaveDialogRequest {
  std::string title;
  std::string folder;    // start folder (SaveFolder)
  std::string fileName;  // the name offered, without extension
  std::vector<SaveFilter> filters;
  int filterIndex = 1;        // 1-based
  std::string templateName;   // "SAVHOPTION", "SAVWOPTION", "SAVMPOPTION", "SAVANIOPTION"
  std::string defaultExtension;
};

struct SaveDialogResult {
  std::string path;  // "" when cancelled
  int filterIndex = 1;
};

// The 1-based list entry of a request whose extension the chosen name has;
// the request's own index when none has.
int SaveFilterIndexOfName(const SaveDialogRequest& request, const std::string& path);

}  // namespace lentiva
