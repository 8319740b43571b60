// The start-up command line: `lentiva [left [right]]`, a web address of a
// picture (downloaded with its left/right partner) or of a slide-show list, a
// "file:" address, the file browser start "IDM_FLVIEW", a slide-show list
// (.txt) or the second half of a split batch (.2nd, the program's own only);
// and the action the frame takes on the names.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/base/download_names.h"
#include "shell/base/frame_state.h"

namespace lentiva {

// Turns the L or R just before an extension of up to three letters into its
// partner letter, in place: 1 when an L became R, 2 when an R became L, 0 when
// nothing changed (no dot among the last four characters, or no L/R before it).
int ToggleLeftRightSuffix(std::string& text);

// "http://" or "https://" (any case), longer than 8 characters.
bool IsWebAddress(const std::string& line);
// "file:" (any case).
bool IsFileAddress(const std::string& line);
// The local path of a "file:" address, percent-decoded; "" when it names none.
std::string FileAddressToPath(const std::string& address);

// The name form: one or two names, double quotes allowed; a blank outside
// quotes moves to the second name, so further names leave the last one second.
// Names are taken whole, whatever their length.
std::vector<std::string> SplitCommandLineNames(const std::string& line);

// The file name an address gives its download: the last segment of its path
// (never its query or fragment), when that is a plain file name (no folder
// step, not hidden, no control character, at most 255 bytes) of a picture or
// a slide-show list; "" otherwise, and the file then takes a name of the
// program's own.
std::string AddressFileName(const std::string& address);


// The fixed local name of a download into the temporary folder: `stem` and
// the extension of the address's file name (AddressFileName), else "URL", so
// that the file is read as the same file from disk would be.
std::string FixedDownloadName(const std::string& address, const std::string& stem);

// The extension that the first bytes of the file at `path` show ("jpg",
// "mpo", "png", "gif", "bmp", "tif", "jp2", "j2k"); "" when they show none of
// these (or the file is not a regular file).
std::string PictureExtensionOfBytes(const std::string& path);

// The partner address of a web start: the address without its fragment (which
// the server never sees) with its L or R toggled; the result of
// ToggleLeftRightSuffix (1: the address names the left picture, 2: the right).
int PartnerAddress(const std::string& address, std::string& partner);

// True when `path` is a job file of the program's own, as the first half of a
// split batch writes it into its run's temporary folder: a regular file (not
// a link) of this user inside the private temporary base. Only such a file
// starts a job at once.
bool IsOwnJobFile(const std::string& path);
// What the user reads when any other job file is given.
std::string NotOwnJobFileText(const std::string& path);

// A local start name made absolute against the working folder ("." steps
// dropped), so that it names the same file later from anywhere. Empty names,
// "IDM_FLVIEW" and a list named without a folder (looked for beside the
// program) stay as they are.
std::string AbsoluteStartName(const std::string& name);

// Downloads `address` to `path` (the picture download); `replace`: a file
// already there is replaced once the download succeeds, never resumed. May
// be left empty.
using DownloadFunction = std::function<void(const std::string& address, const std::string& path, bool replace)>;
// The save dialog that shows the path of a download first (nMenuext 2):
// `path` holds the proposal and takes the choice; false on Cancel. The dialog
// asks before it names a file that is there, so a choice is the user's
// agreement to replace it.
using ChooseDownloadFunction = std::function<bool(std::string& path)>;

// What the web start asks and tells the user.
struct StartQuestions {
  // A file of the user's stands where a download goes (the download folder,
  // nMenuext 1): true when the user agrees that the download replaces it once
  // it is whole; false keeps it, and it is opened as it is. Null: kept.
  std::function<bool(const std::string& path)> confirmReplace;
  // Why a picture is not fetched (a folder or a FIFO in its place, no
  // temporary folder). Null: silent.
  std::function<void(const std::string& message)> tell;
};

// Reads the download settings and resolves the start names into
// state.rightFileName and state.secondFileName, setting commandLineSource.
void ResolveStartNames(FrameState& state, const std::string& line, const DownloadFunction& download,
                       const ChooseDownloadFunction& choose = nullptr, const StartQuestions& questions = {});
// The same from the program's arguments: one address as the line, else the
// names as they were given (a name may hold any character, quotes too); of
// further names the last one is second, as on the line.
void ResolveStartArguments(FrameState& state, const std::vector<std::string>& args, const DownloadFunction& download,
                           const ChooseDownloadFunction& choose = nullptr, const StartQuestions& questions = {});

// What the frame does with the start names once it exists.
struct StartupAction {
  int command = 0;       // 0: nothing to open
  bool post = false;     // queue (run from the event loop) instead of running at once
  bool askLayout = false;  // ask for the layout of the single file first
  std::string refusal;   // with command 0: why nothing opens, for the user ("" says nothing)
};

// Decides the start-up action and sets the state it needs (paths, layout,
// swap, single-image mode). A missing file gives no action; a name that is
// not a regular file (a folder, a FIFO, a device) gives none and says why.
// After a web or a "file:" start only pictures and slide-show lists are
// opened, and the pair keeps the sides the address names.
StartupAction PlanStartupAction(FrameState& state);

// Takes the layout of a single start file (asked or from the start options);
// the single-image layout switches the frame to single-image work.
void ApplyStartLayout(FrameState& state, int layout);

}  // namespace lentiva
