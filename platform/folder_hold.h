// A folder held by one live run: a lock on a file beside it (the folder's
// name + ".lock"), kept open for as long as the hold lives, so that the folder
// itself holds only the run's own files. Another run that finds the folder held leaves it
// alone; a folder that no live run holds (one whose run ended without
// removing it) is emptied and taken. The lock goes with the process, so a
// killed run holds nothing.
#pragma once

#include <memory>
#include <string>

namespace lentiva::platform {

class FolderHold {
 public:
  enum class Outcome {
    Made,      // the folder was not there
    Cleaned,   // it was there, held by nobody: emptied
    Busy,      // another live run holds it
    Unusable,  // not a private folder of this user, or the system refused
  };

  // Takes `folder` (made 0700 when missing; an existing one must be a private
  // folder of this user). Null when busy or unusable (`outcome` says which).
  static std::unique_ptr<FolderHold> Take(const std::string& folder, Outcome* outcome = nullptr);
  ~FolderHold();
  FolderHold(const FolderHold&) = delete;
  FolderHold& operator=(const FolderHold&) = delete;

  // Removes the folder with everything in it (links are removed, never
  // followed) while still holding it, then lets it go. False when something
  // stayed.
  bool RemoveAndRelease();

  const std::string& folder() const { return folder_; }

  // The lock file of `folder`.
  static std::string LockPathFor(const std::string& folder);

 private:
  FolderHold(std::string folder, int fd) : folder_(std::move(folder)), fd_(fd) {}
  std::string folder_;
  int fd_ = -1;
};

}  // namespace lentiva::platform
