#include "batch/job_outputs.h"

#include <filesystem>

#include "core/path_utils.h"
#include "platform/file_door.h"
#include "platform/same_target.h"

namespace lentiva {

const std::string* JobOutputs::WrittenFor(const std::string& out) const {
  if (out.empty()) return nullptr;
  if (const auto found = byPlace_.find(platform::ResolvedPath(out)); found != byPlace_.end()) return &found->second;
  // Another name can still be one of the job's files only where a file this
  // run wrote is there, or the name is a link: only then the slower checks.
  std::error_code ec;
  if (!platform::WrittenHere(out) && !std::filesystem::is_symlink(out, ec)) return nullptr;
  for (const auto& [written, input] : written_)
    if (platform::SameTarget(out, written)) return &input;
  return nullptr;
}

void JobOutputs::Wrote(const std::string& out, const std::string& input) {
  if (out.empty()) return;
  if (byPlace_.emplace(platform::ResolvedPath(out), input).second) written_.emplace_back(out, input);
}

std::string EarlierOutputLine(const std::string& out, const std::string& earlierInput) {
  return "\r\nRésultat : Non enregistré : « " + GetFileNamePart(out) + " » vient d'être écrit pour « " +
         GetFileNamePart(earlierInput) + " ».\r\n\r\n";
}

}  // namespace lentiva
