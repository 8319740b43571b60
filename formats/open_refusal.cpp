#include "formats/open_refusal.h"

#include <algorithm>
#include <vector>

#include "platform/file_door.h"

namespace lentiva {
namespace {

// A pair's two files, with room to spare: a thread that never takes its note
// (the thumbnail reader) does not grow it.
constexpr size_t kKeptReasons = 4;

std::vector<std::string>& Reasons() {
  thread_local std::vector<std::string> reasons;
  return reasons;
}

}  // namespace

std::FILE* OpenPictureForReading(const std::string& path) {
  platform::FileStatus status;
  std::FILE* file = platform::OpenForReading(path, &status);
  if (!file) NoteOpenRefusal(status.Text());
  return file;
}

int OpenPictureDescriptorForReading(const std::string& path) {
  platform::FileStatus status;
  const int fd = platform::OpenDescriptorForReading(path, &status);
  if (fd < 0) NoteOpenRefusal(status.Text());
  return fd;
}

void NoteOpenRefusal(const std::string& text) {
  std::vector<std::string>& reasons = Reasons();
  if (text.empty() || std::find(reasons.begin(), reasons.end(), text) != reasons.end()) return;
  if (reasons.size() == kKeptReasons) reasons.erase(reasons.begin());
  reasons.push_back(text);
}

std::string TakeOpenRefusalText() {
  std::string text;
  for (const std::string& reason : Reasons()) text += (text.empty() ? "" : "\n") + reason;
  Reasons().clear();
  return text;
}

}  // namespace lentiva
