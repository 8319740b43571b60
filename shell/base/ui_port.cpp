/*
 * Falls back to a plain file-name question for the save dialog; the filter index is then worked
 * out from the name that came back.
 */
#include "shell/base/ui_port.h"

#include "core/path_utils.h"

namespace lentiva {

SaveDialogResult UiPort::RunSaveDialog(const SaveDialogRequest& request) {
  std::string filter;
  for (const SaveFilter& f : request.filters) filter += (filter.empty() ? "" : ";;") + f.name + " (" + f.pattern + ")";
  SaveDialogResult result;
  result.path = SaveFileName(request.title, JoinPath(request.folder, request.fileName), filter);
  result.filterIndex = SaveFilterIndexOfName(request, result.path);
  return result;
}

}  // namespace lentiva
