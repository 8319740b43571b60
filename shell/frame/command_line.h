// The start-up command line: `lentiva [left [right]]`, a web address of a
// picture (downloaded with its left/right partner), a "file:" address, the
// file browser start "IDM_FLVIEW", a slide-show list (.txt) or the second half
// of a split batch (.2nd); and the action the frame takes on the names.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/frame/frame_state.h"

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
// Names are cut at 259 characters.
std::vector<std::string> SplitCommandLineNames(const std::string& line);

// The fixed local name of a download into the temporary folder: `stem` and
// the address's own extension (letters and digits, at most eight; else
// "URL"), so that the file is read as the same file from disk would be.
std::string FixedDownloadName(const std::string& address, const std::string& stem);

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
// `path` holds the proposal and takes the choice; false on Cancel.
using ChooseDownloadFunction = std::function<bool(std::string& path)>;

// Reads the download settings and resolves the start names into
// state.rightFileName and state.secondFileName, setting commandLineSource.
void ResolveStartNames(FrameState& state, const std::string& line, const DownloadFunction& download,
                       const ChooseDownloadFunction& choose = nullptr);
// The same from the program's arguments: one address as the line, else the
// names as they were given (a name may hold any character, quotes too); of
// further names the last one is second, as on the line.
void ResolveStartArguments(FrameState& state, const std::vector<std::string>& args, const DownloadFunction& download,
                           const ChooseDownloadFunction& choose = nullptr);

// What the frame does with the start names once it exists.
struct StartupAction {
  int command = 0;       // 0: nothing to open
  bool post = false;     // queue (run from the event loop) instead of running at once
  bool askLayout = false;  // ask for the layout of the single file first
};

// Decides the start-up action and sets the state it needs (paths, layout,
// swap, single-image mode). Files that cannot be read give no action; after a
// web start only pictures and slide-show lists are accepted.
StartupAction PlanStartupAction(FrameState& state);

// Takes the layout of a single start file (asked or from the start options);
// the single-image layout switches the frame to single-image work.
void ApplyStartLayout(FrameState& state, int layout);

// 1 for the extensions of the picture and stereo files the program opens.
bool HasPictureExtension(const std::string& path);

}  // namespace lentiva
