// What an open command asks of the hooked open dialog, and what it answers.
#pragma once

#include <string>

namespace lentiva {

struct OpenDialogRequest {
  std::string title;
  std::string folder;    // start folder
  std::string fileName;  // name offered in the name field
  std::string filter;    // Qt filter text ("Name (*.a *.b);;All Files (*)")
  // "OPNOPTIONW" (left and right files, several at once), "OPNOPTIONS" (one
  // stereo file), "OPNOPTIONOL" (an overlay image), "" (a plain dialog).
  std::string templateName;
  bool multiSelect = false;
};

struct OpenDialogResult {
  std::string path;  // "" when cancelled
  // Two files picked at once: the left and the right file, folder in front.
  bool pairChosen = false;
  std::string leftName, rightName;
};

}  // namespace lentiva
