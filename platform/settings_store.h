// The program's persistent settings: named text and binary values under the
// per-user key "Zarn/lentivapp" (QSettings: Zarn/lentivapp.conf in XdgConfigHome()
// of platform/user_folders.h, never under the working folder; other QSettings of
// the user scope opened after the store follow the same folder). Without an
// absolute home, or when the home does not exist (and the configuration
// folder neither), there is no store: writes give kStoreAccessDenied, reads
// kStoreNotFound. A write that is not kept (no store, or a settings file that
// cannot be written) is handed to the reporter the shell installs, once until
// a write is kept again; the store itself shows nothing.
// Values have no length limit. Safe to call from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_door.h"

namespace lentiva::platform {

// Error codes, with the values of the registry errors they stand for.
inline constexpr int kStoreOk = 0;
inline constexpr int kStoreNotFound = 2;      // the key (settings file) does not exist
inline constexpr int kStoreAccessDenied = 5;  // the file cannot be read or written

int StoreWriteText(const std::string& name, const std::string& text);
// Empties `text`, then reads the value. A missing value leaves the empty text.
int StoreReadText(const std::string& name, std::string& text);
int StoreWriteBinary(const std::string& name, const std::vector<uint8_t>& bytes);
// A missing value leaves `bytes` empty.
int StoreReadBinary(const std::string& name, std::vector<uint8_t>& bytes);
// Removes the whole key with every value. Returns true when nothing is left.
bool StoreDeleteAll();
// The file behind the store (for messages and tests).
std::string StoreFilePath();

// Why a written value is not kept: no existing home folder to keep settings
// in, or the settings file could not be written (`cause` names the file or
// folder and the system's reason).
struct StoreProblem {
  bool noHome = false;
  FileStatus cause;
};
// Called on the user-interface thread at the first write that is not kept,
// and again only once a write was kept since (a worker's failed write waits
// for the next one of that thread). Null: nobody is told.
using StoreProblemReporter = std::function<void(const StoreProblem&)>;
void SetStoreProblemReporter(StoreProblemReporter reporter);

// While one lives, the reads and writes of its thread go through one open
// store instead of opening the file for each value: for a run of many reads,
// such as the settings of the start. Sessions do not nest (an inner one does
// nothing); other threads open the store as usual.
class StoreSession {
 public:
  StoreSession();
  ~StoreSession();
  StoreSession(const StoreSession&) = delete;
  StoreSession& operator=(const StoreSession&) = delete;

 private:
  bool owner_ = false;
};

}  // namespace lentiva::platform
