/*
 * Matches a chosen file name to one of the save dialog's file types.
 */
#include "shell/base/save_dialog_request.h"

#include "formats/file_lists.h"

namespace lentiva {

int SaveFilterIndexOfName(const SaveDialogRequest& request, const std::string& path) {
  const ExtensionKind kind = GetExtensionKind(path);
  // The first filter of the same kind wins; index 0 is answered as 1.
  for (size_t i = 0; i < request.filters.size(); ++i)
    if (GetExtensionKind(request.filters[i].pattern) == kind) return int(i) + 1;
  return request.filterIndex;
}

}  // namespace lentiva
