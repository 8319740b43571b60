#include "stereo/outside_tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

#include "core/path_utils.h"
#include "core/progress.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "formats/file_bytes.h"
#include "formats/jpeg_writer.h"
#include "platform/file_door.h"
#include "platform/message_box.h"
#include "platform/own_folders.h"
#include "platform/private_dir.h"
#include "platform/process.h"
#include "platform/safe_file.h"
#include "stereo/aligner_params.h"
#include "stereo/alignment_values.h"
#include "stereo/control_point_fit.h"

namespace lentiva {
namespace {

namespace fs = std::filesystem;

std::mutex runnerLock;
ToolRunner& runnerSlot() {
  static ToolRunner runner;
  return runner;
}

// Runs on the calling thread: the answers file is the program's standard
// input, progress shows every 50 ms, and a stop ends the program.
int RunWithOptions(const ToolRun& run, ProgressStop& progress) {
  platform::RunOptions options;
  options.workdir = run.workdir;
  options.stdinPath = run.stdinPath;
  int counter = 0;
  bool stopped = false;
  options.poll = [&](int) {
    if (progress.StopRequested()) {
      stopped = true;
      return false;
    }
    if (++counter > 100) counter = 0;
    progress.Progress(counter);
    return true;
  };
  const int code = platform::RunProgram(run.argv, options);
  return stopped ? platform::kProgramNotStarted : code;
}

std::string& MissingTool() {
  thread_local std::string text;
  return text;
}

// A file the run could not read or write, said with the run's failure.
bool NoteFileFailure(const platform::FileStatus& status) {
  if (!status) MissingTool() = status.Text();
  return status.ok();
}

// Writes the lines as a Windows text file does (CRLF). The command files are
// the program's own, in its private folders.
Status WriteTextLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return NoteFileFailure(platform::WriteWholeFile(path, text, platform::Existing::IfWrittenHere)) ? Status::Ok()
                                                                                                  : Status::Failed(1);
}

void NoteMissingTool(const ToolLookup& lookup) { MissingTool() = platform::MissingProgramText(lookup.lookedFor); }

Status WriteToolBatch(const std::string& path, const std::string& toolFolder, int kind) {
  std::vector<std::string> lines;
  for (const ToolLine& t : KeypointToolLines(kind)) {
    std::string line = "\"" + toolFolder + t.program + "\"";
    for (const std::string& a : t.args) line += " " + a;
    lines.push_back(line);
  }
  return WriteTextLines(path, lines);
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool IsRegularFile(const std::string& path) { return platform::IsRegularFile(path); }

// Only a regular file is read: what a tool left under the name may be a
// folder or a FIFO.
bool ReadRegularFile(const std::string& path, std::string& bytes) {
  return platform::ReadWholeFile(path, bytes, kMaxWholeFileBytes).ok();
}

// Halves away from zero.
int Tenths(int v) { return v >= 0 ? (v + 5) / 10 : (v - 5) / 10; }
int Units(int v) { return v >= 0 ? (v + 50) / 100 : (v - 50) / 100; }

// "Impossible d'enregistrer l'image" with the door's reason, the path as
// caption: what a file this module writes says when it is not written.
StatusMessage CannotWriteMessage(const std::string& path, const std::string& reason) {
  return {2509, reason, 0, path, platform::MB_OK | platform::MB_ICONWARNING};
}

// The JPEG writer says "cannot open the image" when the file it writes
// cannot be created: said for a picture written, it is the "cannot write"
// text with the same reason.
Status AsWriteFailure(const Status& saved) {
  Status out = saved.ok() ? Status::Ok(saved.code()) : Status::Failed(saved.code());
  for (StatusMessage m : saved.messages()) {
    if (m.textId == 2503) m.textId = 2509;
    out.Add(m);
  }
  return out;
}

// Removes the cosima working folder however the run ends.
struct WorkingFolderCleanup {
  std::string folder;
  ~WorkingFolderCleanup() {
    if (!folder.empty()) platform::RemoveOwnTree(folder);
  }
};

}  // namespace

std::string PathWithoutExtension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) return path;
  return path.substr(0, dot);
}

std::vector<ToolLine> KeypointToolLines(int kind) {
  switch (kind) {
    case 2: return {{"autopano.exe", {".\\", "/validation:0", "/name:output"}}};
    case 3:
      return {{"sift_keypoint.exe", {"/quiet", "image_l.tif", "image_l.key"}},
              {"sift_keypoint.exe", {"/quiet", "image_r.tif", "image_r.key"}}};
    default:
      return {{"generatekeys.exe", {"image_l.tif", "image_l.tif.gz", "700"}},
              {"generatekeys.exe", {"image_r.tif", "image_r.tif.gz", "700"}},
              {"autopano", {"--maxmatches", "0", "--ransac", "off", "output.oto", "image_l.tif.gz", "image_r.tif.gz"}}};
  }
}

Status WriteAutopanoSiftBatch(const std::string& path, const std::string& toolFolder) {
  return WriteToolBatch(path, toolFolder, 1);
}
Status WriteAutopanoBatch(const std::string& path, const std::string& toolFolder) {
  return WriteToolBatch(path, toolFolder, 2);
}
Status WriteSiftKeypointBatch(const std::string& path, const std::string& toolFolder) {
  return WriteToolBatch(path, toolFolder, 3);
}
Status WriteCosimaBatch(const std::string& path) {
  return WriteTextLines(path, {"cosima.exe /LR=0 /SO=1 /AO=0 <file.txt"});
}
Status WriteCosimaAnswers(const std::string& path) { return WriteTextLines(path, {"", "n"}); }

ToolRunner SetToolRunner(ToolRunner runner) {
  std::lock_guard<std::mutex> lock(runnerLock);
  ToolRunner old = std::move(runnerSlot());
  runnerSlot() = std::move(runner);
  return old;
}

int RunTool(const ToolRun& run, ProgressStop& progress) {
  // A missing program would come back as exit 127 from the spawn: look first.
  if (run.argv.empty() || !IsExecutableFile(run.argv[0])) return platform::kProgramNotStarted;
  ToolRunner runner;
  {
    std::lock_guard<std::mutex> lock(runnerLock);
    runner = runnerSlot();
  }
  if (!runner) return RunWithOptions(run, progress);
  // The wait runs beside the caller, which shows progress every 50 ms and
  // can stop waiting; the waiting thread owns its copies.
  auto task = std::make_shared<std::packaged_task<int()>>([runner, run] { return runner(run); });
  std::future<int> result = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  int counter = 0;
  while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (progress.StopRequested()) return platform::kProgramNotStarted;
    if (++counter > 100) counter = 0;
    progress.Progress(counter);
  }
  return result.get();
}

std::vector<std::string> ToolCandidates(const std::string& folder, const std::string& windowsName) {
  constexpr std::string_view kExe = ".exe";
  const std::string bare = windowsName.ends_with(kExe) ? windowsName.substr(0, windowsName.size() - kExe.size())
                                                       : windowsName;
  return {JoinPath(folder, bare), JoinPath(folder, bare + std::string(kExe))};
}

ToolLookup FindOutsideTool(const std::string& folder, const std::string& windowsName, bool executable) {
  ToolLookup lookup;
  lookup.lookedFor = ToolCandidates(folder, windowsName);
  for (const std::string& candidate : lookup.lookedFor)
    if (executable ? IsExecutableFile(candidate) : IsRegularFile(candidate)) {
      lookup.path = candidate;
      break;
    }
  return lookup;
}

std::string TakeMissingToolText() { return std::exchange(MissingTool(), std::string()); }

Status RunKeypointTool(int kind, const std::string& folder, const std::string& toolFolder, bool hideWindow,
                       ProgressStop& progress) {
  MissingTool().clear();
  for (const ToolLine& t : KeypointToolLines(kind)) {
    const ToolLookup tool = FindOutsideTool(toolFolder, t.program, true);
    if (tool.path.empty()) {
      NoteMissingTool(tool);
      return Status::Failed(1);
    }
    ToolRun run;
    run.argv.push_back(tool.path);
    run.argv.insert(run.argv.end(), t.args.begin(), t.args.end());
    run.workdir = folder;
    run.hideWindow = hideWindow;
    if (RunTool(run, progress) == platform::kProgramNotStarted) return Status::Failed(1);
  }
  return Status::Ok();
}

Status WriteTga(const std::string& path, const PackedDib* dib) {
  if (!dib || GetDibBitCount(dib) != 24) return Status::Failed(1);
  const int w = GetDibWidth(dib), h = GetDibHeight(dib);
  platform::SafeFileWriter writer(path, platform::Existing::IfWrittenHere);
  if (!writer.Open()) return Status::Message(CannotWriteMessage(path, writer.Status().Text()), 1);
  uint8_t header[18] = {0, 0, 2};
  header[12] = uint8_t(w), header[13] = uint8_t(w >> 8), header[14] = uint8_t(h), header[15] = uint8_t(h >> 8);
  header[16] = 24;
  bool ok = writer.Write(header, sizeof header);
  for (int y = 0; y < h && ok; ++y) ok = writer.Write(DibRow(dib, y), size_t(w) * 3);
  if (ok && writer.Commit()) return Status::Ok();
  return Status::Message(CannotWriteMessage(path, writer.Status().Text()), 1);
}

DibPtr ReadTga(const std::string& path) {
  std::string bytes;
  if (!ReadRegularFile(path, bytes) || bytes.size() < 18) return {};
  const std::span<const uint8_t> b(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const int idLength = b[0], mapType = b[1], type = b[2];
  const int w = b[12] | b[13] << 8, h = b[14] | b[15] << 8, bits = b[16];
  const bool topDown = b[17] & 0x20;
  if (mapType != 0 || (type != 2 && type != 10) || (bits != 24 && bits != 32) || w == 0 || h == 0) return {};
  const size_t bpp = bits / 8;
  size_t pos = 18 + size_t(idLength);
  const size_t available = b.size() > pos ? b.size() - pos : 0;
  const uint64_t pixels = uint64_t(w) * h;
  // A packet of 1 + bpp bytes gives at most 128 pixels: bound the size by the file before allocating.
  if (type == 2 ? pixels * bpp > available : pixels > uint64_t(available / (1 + bpp) + 1) * 128) return {};
  DibPtr dib = CreateDib(w, h, 24);
  if (!dib) return {};
  for (int r = 0; r < h; ++r) {
    uint8_t* row = DibRow(dib.get(), topDown ? h - 1 - r : r);
    if (type == 2) {
      for (int x = 0; x < w; ++x, pos += bpp) std::memcpy(row + 3 * x, &b[pos], 3);
      continue;
    }
    for (int x = 0; x < w;) {
      if (pos >= b.size()) return {};
      const int head = b[pos++];
      const int count = (head & 0x7F) + 1;
      const int used = std::min(count, w - x);  // packets are clipped at the row's end
      if (head & 0x80) {
        if (pos + bpp > b.size()) return {};
        for (int k = 0; k < used; ++k) std::memcpy(row + 3 * (x + k), &b[pos], 3);
        pos += bpp;
      } else {
        if (pos + count * bpp > b.size()) return {};
        for (int k = 0; k < used; ++k) std::memcpy(row + 3 * (x + k), &b[pos + k * bpp], 3);
        pos += count * bpp;
      }
      x += used;
    }
  }
  return dib;
}

int ParseCosimaValue(const std::string& line) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return 0;
  size_t i = eq + 1;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  size_t end = i;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '\n') ++end;
  std::string token = line.substr(i, end - i);
  bool negative = false;
  if (!token.empty() && (token[0] == '-' || token[0] == '+')) negative = token[0] == '-', token.erase(0, 1);
  const size_t dot = token.find('.');
  const std::string whole = token.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : token.substr(dot + 1);
  fraction = (fraction + "00").substr(0, 2);
  long value = 0;
  for (char c : whole + fraction) {
    if (c < '0' || c > '9') break;
    value = std::min(value * 10 + (c - '0'), 100000000L);
  }
  return int(negative ? -value : value);
}

namespace {

enum class ReportRead { Complete, Incomplete, Unreadable };

// The size is looked at before anything is read or copied: a report is a few
// lines of text, and anything larger is refused with a word.
ReportRead ReadReport(const std::string& path, CosimaReport& report) {
  std::string text;
  const platform::FileStatus read = platform::ReadWholeFile(path, text, kMaxCosimaReportBytes);
  if (!read) {
    MissingTool() = read.error == EFBIG ? "Le rapport de cosima « " + path + " » dépasse " +
                                              std::to_string(kMaxCosimaReportBytes >> 20) + " Mo : il n'est pas lu."
                                        : read.Text();
    return ReportRead::Unreadable;
  }
  static const char* const kLines[6] = {"Mean error of height", "Mean error of size", "Mean error of rotation",
                                        "Mean error of vergence", "Near point deviation", "Near point deviation"};
  int* const ordered[6] = {&report.height, &report.size, &report.rotation, &report.vergence, &report.nearPoint1,
                     &report.nearPoint2};
  int found = 0;
  for (size_t start = 0; found < 6 && start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    std::string line = text.substr(start, std::min<size_t>(end - start, 511));
    start = end + 1;
    if (line.compare(0, std::strlen(kLines[found]), kLines[found]) != 0) continue;
    *ordered[found++] = ParseCosimaValue(line);
  }
  return found == 6 ? ReportRead::Complete : ReportRead::Incomplete;
}

}  // namespace

Status ReadCosimaReport(const std::string& path, CosimaReport& report) {
  return ReadReport(path, report) == ReportRead::Complete ? Status::Ok() : Status::Failed(1);
}

void ApplyCosimaReport(const CosimaReport& r, AlignmentValues& a, CameraModel& camera) {
  const int rot = Tenths(r.rotation), size = Tenths(r.size);
  a.alignRotationL = -(rot / 2), a.alignRotationR = rot - rot / 2;
  a.alignSizeL = size / 2, a.alignSizeR = size / 2 - size;
  a.alignOffsetX = Units(r.nearPoint1 - r.nearPoint2);
  a.alignOffsetY = Units(r.height);
  a.alignPerspectiveVL = Tenths(r.vergence), a.alignPerspectiveVR = -Tenths(r.vergence);
  camera.fieldOfView = 272;
}

platform::FileStatus MakeCosimaWorkingFolder(std::string& folder) {
  // Inside the run's own temporary folder, whose leftovers a later start
  // empties; the private base when the run has none.
  std::string parent;
  CreateTempFolder(parent);
  if (parent.empty()) parent = platform::PrivateTempBase();
  if (parent.empty()) {
    folder.clear();
    return platform::FileStatus::SystemError(EACCES, "lentiva-" + std::to_string(::getuid()));
  }
  return platform::MakeFreshPrivateFolder(parent, "cosima-", folder);
}

std::mutex& OutsideToolMutex() {
  static std::mutex m;
  return m;
}

Status RunCosimaAlignment(const AlignInput& input, const AlignerSettings& settings, AlignerState& state,
                          ProgressStop& progress) {
  std::lock_guard<std::mutex> oneAtATime(OutsideToolMutex());
  state.readCarried = false;
  const std::string& leftPath = input.leftPath;
  StatusSink* const messages = input.messages;
  Status status;
  // Messages go to the caller's sink as they arise, else into the status.
  auto tell = [&](const Status& s) {
    for (const StatusMessage& m : s.messages())
      if (messages) messages->Add(m);
      else status.Add(m);
  };
  auto result = [&](bool ok) {
    Status out = ok ? Status::Ok() : Status::Failed(1);
    for (const StatusMessage& m : status.messages()) out.Add(m);
    return out;
  };
  MissingTool().clear();
  AlignmentValues& a = state.values;
  a.alignRotationL = a.alignRotationR = a.alignSizeL = a.alignSizeR = 0;
  a.alignOffsetX = a.alignOffsetY = a.alignPerspectiveVL = a.alignPerspectiveVR = 0;
  std::string reportPath;
  // A report computed again replaces the one there only when cosima gave a
  // new one: a run that fails leaves the user's report as it was.
  bool replaceReport = false;
  if (IsRegularFile(leftPath)) {
    reportPath = PathWithoutExtension(leftPath) + ".adj";
    if (IsRegularFile(reportPath)) {
      if (state.recompute != 1) {
        CosimaReport r;
        if (ReadReport(reportPath, r) != ReportRead::Complete) return result(false);
        ApplyCosimaReport(r, a, state.camera);
        return result(true);
      }
      // A recompute an earlier pair may have asked for.
      state.readCarried = true;
      replaceReport = true;
    }
  }
  // The program file is copied and made executable there: a plain file will do.
  const std::string& configured = settings.cosimaProgramPath;
  const size_t slash = configured.rfind('/');
  const ToolLookup cosima = slash == std::string::npos
                                ? FindOutsideTool("", configured, false)
                                : FindOutsideTool(configured.substr(0, slash + 1), configured.substr(slash + 1), false);
  if (cosima.path.empty()) {
    NoteMissingTool(cosima);
    return result(false);
  }
  // A folder of this run's own, made new: nothing an earlier run, a killed
  // one or another instance left can be taken for this run's result.
  std::string folder;
  if (!NoteFileFailure(MakeCosimaWorkingFolder(folder))) return result(false);
  // Whatever cosima leaves, and however the run ends, the folder goes with it.
  const WorkingFolderCleanup cleanup{folder};
  if (!WriteCosimaAnswers(folder + "file.txt").ok() || !WriteCosimaBatch(folder + "start.bat").ok())
    return result(false);
  const std::string program = folder + "cosima.exe";
  if (!NoteFileFailure(platform::CopyFile(cosima.path, program, platform::Existing::Refuse))) return result(false);
  std::error_code ec;
  fs::permissions(program, fs::perms::owner_all, fs::perm_options::replace, ec);
  // Cosima does not run on pictures it would not find.
  for (const auto& [name, eye] : {std::pair{"image_l.tga", input.left}, std::pair{"image_r.tga", input.right}}) {
    const Status written = WriteTga(folder + name, eye);
    if (!written.ok()) {
      tell(written);
      return result(false);
    }
  }
  ToolRun run{{program, "/LR=0", "/SO=1", "/AO=0"}, folder, folder + "file.txt", false};
  const int exitCode = RunTool(run, progress);
  if (exitCode == platform::kProgramNotStarted) {
    // A stop the user asked for says nothing.
    if (!progress.StopRequested()) MissingTool() = "cosima n'a pas pu être lancé (« " + cosima.path + " »).";
    return result(false);
  }
  // What cosima left under the report's name is read first: a folder, a
  // FIFO or a file past the bound fails the run before anything is copied,
  // and only a report that gives the six values goes beside the picture.
  const std::string reportInFolder = folder + "cosima_report.txt";
  CosimaReport r;
  const ReportRead read = ReadReport(reportInFolder, r);
  if (read != ReportRead::Complete) {
    // No whole report: the tool failed, and its end says how.
    const std::string ended = "cosima s'est terminé avec le code " + std::to_string(exitCode) +
                              (exitCode > 128 ? " (arrêté par le signal " + std::to_string(exitCode - 128) + ")" : "");
    const std::string why = MissingTool();
    MissingTool() = read == ReportRead::Incomplete
                        ? ended + " ; son rapport « " + reportInFolder + " » ne donne pas les six valeurs."
                        : ended + " sans rapport lisible : " + why;
    return result(false);
  }
  if (reportPath.empty()) return result(false);
  if (!NoteFileFailure(platform::CopyFile(reportInFolder, reportPath,
                                          replaceReport ? platform::Existing::Agreed
                                                        : platform::Existing::IfWrittenHere)))
    return result(false);
  if (DibPtr rectified = ReadTga(folder + "image_cs.tga")) {
    const std::string outFolder = GetDirectoryPart(leftPath) + "cosima_output/";
    NoteFileFailure(platform::MakeFolder(outFolder));
    const int w = GetDibWidth(rectified.get()), h = GetDibHeight(rectified.get());
    if (RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(rectified.get()), w, h))
      tell(AsWriteFailure(SaveRgbAsJpeg(outFolder + GetFileNamePart(PathWithoutExtension(leftPath)) + "_cs.jpg",
                                        rgb.get(), w, h, JpegSaveKind::Colour, 90, input.jpeg, progress)));
  }
  ApplyCosimaReport(r, a, state.camera);
  return result(true);
}

}  // namespace lentiva
