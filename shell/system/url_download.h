// Fetching a picture or a slide-show list named by a web address into a local
// file: the body goes to the program's own partial file beside it
// (platform::PartialDownload), which alone is ever resumed, and takes the
// file's place only when whole; Basic credentials asked on a 401, four
// attempts, progress in 2 % steps. Runs on the user-interface thread's
// event loop; callers wait in the modal wait dialog or their own loop.
#pragma once

#include <QIODevice>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace lentiva::platform {
class PartialDownload;
}

namespace lentiva {

struct FrameState;

// The parts of a "Content-Range: bytes first-last/complete" header.
struct ContentRange {
  bool present = false;
  int64_t first = 0, last = 0, complete = -1;  // complete -1 for "*"
};
// Reads the header value in its standard form; `present` false when malformed.
ContentRange ParseContentRange(const std::string& value);

// The progress of the body: with a known length in 2 % steps, else 2 % a
// kilobyte; clamped to 0..100.
int DownloadPercent(int64_t received, int64_t expectedLength);

// What the download asks of its caller.
struct DownloadHooks {
  // Asks the user name and password (the "Authentification" dialog); false
  // when the user cancelled. Null: never asks.
  std::function<bool(std::string& user, std::string& password)> askCredentials;
  // The title (the address) and the percent, called when the percent changes.
  std::function<void(const std::string& title, int percent)> progress;
  // Why the download failed, for the user (the size bound, a body longer
  // than it said, a file that cannot be written, the last attempt's reason,
  // a missing network module), and what became of the file; null: silent.
  // A stop or a cancelled credentials question says nothing.
  std::function<void(const std::string& message)> failed;
  // The bytes free in `folder` for the file; null: what its file system says.
  std::function<int64_t(const std::string& folder)> freeSpace;
};

// The most one answer may write: the setting "DownloadLimitMB" (default 2048,
// held to 1..1048576) or the free space of the folder of `path` (`freeSpace`
// when given), whichever is smaller. A declared length above it is refused
// before anything is written; a body without a length stops when it gets there.
int64_t DownloadLimit(const std::string& path,
                      const std::function<int64_t(const std::string& folder)>& freeSpace = nullptr);

// One download; `Start` begins it, `onFinished` tells its end (called from
// the event loop). Deleting it aborts what runs.
class UrlDownload {
 public:
  UrlDownload(std::string address, std::string path, DownloadHooks hooks);
  ~UrlDownload();

  // Credentials for an Authorization header (never put into the address).
  void SetCredentials(std::string* user, std::string* password);
  // The user agreed that a file already at the path (one the program did not
  // write) is replaced once the download is whole; without it such a file
  // stays and the download is refused at once.
  void SetReplaceExisting(bool replace) { replaceExisting_ = replace; }
  void Start();
  // Stops the transfer; the partial file stays, so a later start resumes it.
  void Stop();
  bool running() const { return running_; }
  // 0 success, 1 failed or stopped.
  int result() const { return result_; }
  std::function<void()> onFinished;

 private:
  void StartAttempt();
  void OnHeaders();
  // Reads one bounded slice (`drain`: all Qt holds, at the end of a reply)
  // and comes back through the event loop for the rest.
  void OnData(bool drain = false);
  void OnFinished();
  // Gives up the download for `reason` (told through hooks_.failed) without
  // a further attempt: what it wrote goes.
  void GiveUp(const std::string& reason);
  // Gives up a file that cannot be written or placed (`why`: the door's word).
  void GiveUpWriting(const std::string& why);
  // Ends a failed download: takes back what it wrote (its own partial file
  // stays for a resume when `keepOwnPartial`) and tells why.
  void Fail(const std::string& told, bool keepOwnPartial);
  // Takes back what the download wrote: its partial file goes, unless it is
  // kept for a resume. The file at the path is never touched. Returns the
  // sentence that tells the user what became of the files.
  std::string TakeBackWritten(bool keepOwnPartial);
  // Aborts the transfer without a word and closes the partial file.
  void Drop();
  void EndAttempt(bool retry);
  void Finish(int result);

  std::string address_, path_;
  std::unique_ptr<platform::PartialDownload> partial_;
  bool writing_ = false;      // the partial file is open for this attempt's body
  bool restart_ = false;      // the partial's bytes are no use: the next attempt asks for the whole file
  bool targetExisted_ = false;  // a file was at the path when the download started
  bool replaceExisting_ = false;
  std::string lastFailure_;  // why the last attempt failed
  DownloadHooks hooks_;
  std::string* user_ = nullptr;
  std::string* password_ = nullptr;
  std::string ownUser_, ownPassword_;
  bool useAuthorization_ = false;
  std::unique_ptr<QObject> network_;  // the network access manager
  QPointer<QIODevice> reply_;
  int attempt_ = 0;
  int64_t existingSize_ = 0;
  int64_t expectedLength_ = -1;
  int64_t rangeComplete_ = -1;  // the whole size a 206 announced (-1 none or "*")
  int64_t received_ = 0;
  int64_t limit_ = 0;  // the bound of the answer (DownloadLimit)
  int lastPercent_ = -1;
  bool sliceQueued_ = false;
  bool oversize_ = false;
  bool headersSeen_ = false;
  bool bodyRefused_ = false;
  bool running_ = false;
  int result_ = 1;
};

// The start-up download: the wait dialog "Téléchargement" with its bar and
// "Arrêter", owned by `parent` (none at start-up). `replace`: the user agreed
// that a file at the path is replaced once the download is whole. Returns 0 on success, 1
// when it failed or the user stopped it.
int DownloadWithWaitDialog(QWidget* parent, const std::string& address, const std::string& path,
                           std::string& userName, std::string& password, bool replace = false);

// The download of the start-up names: each address waits in the wait dialog
// and leaves its result in state.downloadResult.
std::function<void(const std::string& address, const std::string& path, bool replace)> StartupDownload(FrameState& state);

// The save dialog that shows where a start-up download goes (nMenuext 2),
// preset with `path`; asks before replacing a file. False on Cancel.
bool ChooseDownloadSaveFile(std::string& path);
// The question before a web start replaces the user's own file of the
// download's name ("... existe déjà. Voulez-vous l'écraser ?"); true on Oui.
bool ConfirmDownloadReplace(const std::string& path);
// Tells the user why a start-up download is not made.
void TellDownloadProblem(const std::string& message);

// For the web entries of a slide-show list: downloads `address` into `path`
// while the caller's loop runs; `stopRequested` is polled every 50 ms (the
// player's Esc) and stops the transfer, keeping the partial file. Progress
// goes to the status bar's first part as a bar. Returns 0 on success, 1 when
// it failed or was stopped. Credentials are asked with the "Authentification"
// dialog and kept in `userName`/`password`.
int DownloadWebListEntry(const std::string& address, const std::string& path, std::string& userName,
                         std::string& password, const std::function<bool()>& stopRequested);

// The modal "Authentification" dialog; OK stores a non-empty user name in
// "UserName" and a non-empty password in the secret store (saying so when
// the keyring cannot keep it).
bool AskBasicAuth(QWidget* parent, std::string& userName, std::string& password);

}  // namespace lentiva
