// Renaming in the browser: one file in place (the list's label edit) and the
// series of FLRENAME over the selected names. Files are renamed without ever
// replacing another file; a name with "/" is refused.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace lentiva {

// Renames folder + oldName to folder + newName. 1 renamed, 0 nothing to do
// (the same name), -1 refused or failed (the file keeps its name; `why`
// receives the reason).
int RenameOneFile(const std::string& folder, const std::string& oldName, const std::string& newName,
                  std::string* why = nullptr);

// The seven fields of FLRENAME with their defaults for empty ones.
std::array<std::string, 7> RenameFieldsWithDefaults(std::array<std::string, 7> fields);

// The preview of field 3158: "IMG_0123.JPG --> " and the numbered name.
std::string RenamePreview(const std::array<std::string, 7>& fields);

// The series: mode 0 add, 1 remove, 2 replace the ending, 3 numbered names
// (sorted by name first). Reports every skipped file (2666, 2667 with the
// reason) and goes on; returns the number renamed.
int RenameSeriesFiles(const std::string& folder, std::vector<std::string> names, int mode,
                      const std::array<std::string, 7>& fields);

}  // namespace lentiva
