// The outside alignment programs, reached only through their files: the
// command files of the keypoint tools (found in the folder of the setting
// "Autopano"), the TGA images and answers of cosima, its report, and the whole
// alignment by cosima. Each command line is started directly with an argument
// vector, never through a shell.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/camera_model.h"
#include "core/packed_dib.h"
#include "core/progress.h"
#include "core/status.h"
#include "platform/file_door.h"
#include "stereo/alignment_values.h"

namespace lentiva {

// What the keypoint tool of a matcher kind runs: each line's program name and
// arguments, as written into "start.bat" after the quote and the tool folder.
struct ToolLine {
  std::string program;            // e.g. "generatekeys.exe"
  std::vector<std::string> args;  // the tokens after the closing quote
};
std::vector<ToolLine> KeypointToolLines(int featureMatcherKind);

// The command files (Windows text, CRLF lines), the keypoint tools named in
// `toolFolder`. Failed (code 1, no message) when the file cannot be written.
Status WriteAutopanoSiftBatch(const std::string& path, const std::string& toolFolder);
Status WriteAutopanoBatch(const std::string& path, const std::string& toolFolder);
Status WriteSiftKeypointBatch(const std::string& path, const std::string& toolFolder);
Status WriteCosimaBatch(const std::string& path);
Status WriteCosimaAnswers(const std::string& path);

// One run of an outside program. The runner returns its exit code, or
// platform::kProgramNotStarted.
struct ToolRun {
  std::vector<std::string> argv;
  std::string workdir;
  std::string stdinPath;  // the answers file, or empty
  bool hideWindow = false;
};
using ToolRunner = std::function<int(const ToolRun&)>;
// Another runner (tests) can be installed here; none runs the program through
// platform::RunProgram with the answers file as its standard input. Returns the
// previous runner.
ToolRunner SetToolRunner(ToolRunner runner);
// Runs the program when it exists and may be executed, waiting in 50 ms slices
// with progress; kProgramNotStarted otherwise, or when the stop was asked (the
// program is ended; an installed runner's wait is abandoned).
int RunTool(const ToolRun& run, ProgressStop& progress);
// Runs every line of the kind's tool (found in `toolFolder`) in `folder`: ok
// when each started and ended, failed (code 1) otherwise.
Status RunKeypointTool(int featureMatcherKind, const std::string& folder, const std::string& toolFolder,
                       bool hideWindow, ProgressStop& progress);

// An outside program known by its Windows name ("cosima.exe") in a folder:
// looked for under the name without ".exe" first, then with it. `path` is the
// first that is a file (and may be executed, with `executable`), empty when
// none; `lookedFor` lists the paths tried.
struct ToolLookup {
  std::string path;
  std::vector<std::string> lookedFor;
};
ToolLookup FindOutsideTool(const std::string& folder, const std::string& windowsName, bool executable);
// What the calling thread's last keypoint-tool or cosima run looked for in
// vain ("Programme introuvable : /t/cosima ou /t/cosima.exe"), or the file it
// could not read or write ("path : reason"), or how cosima ended when it left
// no whole report (its exit code, or the signal that ended it), empty when
// none of these happened; taking it empties it. Callers add it to their failure message.
std::string TakeMissingToolText();

// 18-byte header, bottom row first, B, G, R. Failed (code 1) when not written:
// with message 2509 and the door's reason (the path as caption) when the file
// cannot be created or written, without a message for a picture that is not
// 24 bits.
Status WriteTga(const std::string& path, const PackedDib* dib);
// Types 2 and 10 without colour map, 24 or 32 bits; null for anything else or a short file.
DibPtr ReadTga(const std::string& path);

struct CosimaReport {
  int height = 0, size = 0, rotation = 0, vergence = 0, nearPoint1 = 0, nearPoint2 = 0;  // hundredths
};
// The value after the first "=" of a line, in hundredths.
int ParseCosimaValue(const std::string& line);
// A report is a few lines of text: a larger file is refused unread.
inline constexpr uint64_t kMaxCosimaReportBytes = uint64_t(1) << 20;
// Ok when all six values were found, failed (code 1) otherwise (also for a
// file that is no regular file or is larger than kMaxCosimaReportBytes,
// whose cause TakeMissingToolText then gives).
Status ReadCosimaReport(const std::string& path, CosimaReport& report);
// The report's rotation, size, offsets and vergence into the values; the
// camera's field of view becomes 272.
void ApplyCosimaReport(const CosimaReport& report, AlignmentValues& values, CameraModel& camera);

// The path without the file name's extension ("a/b.jpg" gives "a/b"; "a/b" stays).
std::string PathWithoutExtension(const std::string& path);

// A new working folder for one cosima run, of that run alone (inside this
// run's temporary folder, or the private base when it has none): `folder` ends
// with "/", empty on a failure. The run removes it when it ends.
platform::FileStatus MakeCosimaWorkingFolder(std::string& folder);
// Cosima and the outside keypoint tools run one at a time under this lock.
std::mutex& OutsideToolMutex();
// RunCosimaAlignment(const AlignInput&, ...) is declared in stereo/aligner_params.h.

}  // namespace lentiva
