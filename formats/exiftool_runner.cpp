// The exiftool jobs: argument vectors for the run, the command-file line for
// the error box, exiftool's printed GPS lines parsed back as decimals.
#include "formats/exiftool_runner.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <sstream>
#include <mutex>
#include <sys/stat.h>

#include "core/progress.h"
#include "core/temp_folder.h"
#include "formats/gps_position.h"
#include "platform/file_door.h"
#include "platform/message_box.h"
#include "platform/process.h"

namespace lentiva {
namespace {

constexpr char kNoAnswerText[] = "exiftool n'a rien répondu.";

// An empty path becomes the bare name, which is then looked up on PATH.
std::string Program(const std::string& exiftool) { return exiftool.empty() ? std::string("exiftool") : exiftool; }

// The parameters with the program as it is run.
ExiftoolParams Named(const ExiftoolParams& tool) { return {Program(tool.Exiftool), tool.nExifToolBackup}; }

// The error_code overload keeps this from throwing on a filesystem error; the path then goes on as
// it was given. The normalising works on the text alone: "/pics/a/../-x.jpg" becomes
// "/pics/-x.jpg", and symbolic links are not resolved.
std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// A path between the line's double quotes: every percent sign doubled.
std::string Quoted(const std::string& path) {
  // In a batch line a single percent sign would start a variable, so "50%.jpg" is written as
  // "50%%.jpg". Only the command file needs this; the argument vectors take the path unchanged.
  std::string text;
  for (char c : path) {
    text += c;
    if (c == '%') text += '%';
  }
  return text;
}

// The trailing blank parts the option from the redirection that the callers append. The argument
// vectors add the same option on their own, so the two have to change together.
std::string Keep(const ExiftoolParams& tool) { return tool.nExifToolBackup == 0 ? "-overwrite_original " : ""; }

// A leading '-' becomes '+' and the reference the negative one.
std::string SignedText(const std::string& text, bool* negative) {
  *negative = !text.empty() && text[0] == '-';
  // "-33.8568" gives "+33.8568" with `negative` true, which the callers turn into South or West;
  // "151.2" passes unchanged as North or East.
  return *negative ? "+" + text.substr(1) : text;
}

platform::FileStatus WriteLine(const std::string& path, const std::string& line) {
  // The command file is ours, in the private folder: a stale one is replaced.
  return platform::WriteWholeFile(path, line, platform::Existing::IfWrittenHere);
}

// A job's own file in the private folder; one left behind goes with that
// folder when the program ends.
void RemoveJobFile(const std::string& path) { (void)platform::RemoveOwnFile(path); }

// exiftool's answer to a read job: all of a picture's tags fit many times over.
constexpr uint64_t kMaxExiftoolAnswerBytes = uint64_t(16) << 20;

// The first `limit` bytes of a file; false when it is missing or no regular file.
bool ReadStart(const std::string& path, size_t limit, std::string& out) {
  out.clear();
  std::FILE* file = platform::OpenForReading(path);
  if (!file) return false;
  // Room for the whole limit first, then cut to what fread delivered, so a shorter file gives a
  // shorter string and an empty one an empty string.
  out.resize(limit);
  out.resize(std::fread(out.data(), 1, limit, file));
  std::fclose(file);
  return true;
}

// Paths only: the struct owns no file, and each job removes what it wrote.
struct JobFiles {
  std::string folder, command, result;
};

bool MakeJobFiles(const char* resultName, JobFiles& files) {
  CreateTempFolder(files.folder);
  if (files.folder.empty()) return false;
  // The names are appended without a separator, so the folder's text has to end with one.
  files.command = files.folder + "start.bat";
  files.result = files.folder + resultName;
  return true;
}

// Guards the hook below, which one thread may replace while another waits for exiftool.
std::mutex& waitHookMutex() {
  static std::mutex mutex;
  return mutex;
}

ExiftoolWaitHook& waitHook() {
  static ExiftoolWaitHook hook;
  return hook;
}

// The hook is copied under the lock and called after its release, so a hook may itself call
// SetExiftoolWaitHook without a deadlock, and a slow one does not block other threads.
void CallWaitHook() {
  ExiftoolWaitHook hook;
  {
    std::lock_guard<std::mutex> lock(waitHookMutex());
    hook = waitHook();
  }
  if (hook) hook();
}

// Runs exiftool, its output (and with `errors` its error output) into the
// result file, counting the progress (when there is one) up by one every
// 50 ms poll; each poll also calls the wait hook.
int RunExiftool(const std::vector<std::string>& argv, const std::string& output, bool errors, ProgressStop* progress) {
  platform::RunOptions options;
  options.stdoutPath = output;
  // A reading job drops the error output, so that warnings do not mix with the tag lines that are
  // parsed or shown.
  options.stderrPath = errors ? output : std::string("/dev/null");
  options.poll = [progress](int polls) {
    // How long exiftool takes is not known beforehand, so the value runs from 0 to 99 and starts
    // again, at 50 ms a poll about every five seconds.
    if (progress) progress->Progress(polls % 100, ProgressPhase::Reading);
    CallWaitHook();
    return true;
  };
  return platform::RunProgram(argv, options);
}

// "  35 deg 39' 26.40\" N" after the colon -> magnitude and sign.
bool ParseGpsValue(const char* text, int32_t* magnitude, int32_t* sign) {
  // Each mark is searched from the one before, so they have to come in the order d, ', ". When one
  // is missing, the outputs stay untouched.
  const char* deg = std::strchr(text, 'd');
  if (!deg) return false;
  const char* minutesEnd = std::strchr(deg, '\'');
  if (!minutesEnd) return false;
  const char* secondsEnd = std::strchr(minutesEnd, '"');
  if (!secondsEnd) return false;
  // from_chars skips no blanks, hence the loop. It stops at the first character that is no part of
  // a number, reads a point as the decimal sign in every locale, and leaves 0 when there is no
  // number.
  auto number = [](const char* from, const char* to) {
    while (from < to && *from == ' ') ++from;
    double value = 0;
    std::from_chars(from, to, value);
    return value;
  };
  const double degrees = std::trunc(number(text, deg));
  // Steps over the three letters of "deg", but not past the minute mark when that comes sooner.
  const double minutes = number(deg + 3 <= minutesEnd ? deg + 3 : minutesEnd, minutesEnd);
  const double seconds = number(minutesEnd + 1, secondsEnd);
  // The unit is a ten-millionth of a degree: a minute is 10000000 / 60 and a second 10000000 /
  // 3600 of them. 35 deg 39' 26.40" gives 350000000 + 6500000.013 + 73333.333, cut to 356573333.
  // Even 180 degrees, 1800000000, fits an int32_t.
  const double value = degrees * 10000000.0 + minutes * 166666.667 + seconds * 2777.777777778;
  *magnitude = static_cast<int32_t>(value);
  // The letter stands two places after the seconds mark, behind a blank. Both earlier characters
  // are tested first, so that the read does not pass the end of the text.
  const char ref = (secondsEnd[0] && secondsEnd[1]) ? secondsEnd[2] : '\0';
  *sign = (ref == 'N' || ref == 'E') ? 1 : -1;
  return true;
}

// stat follows symbolic links, so a link to a file counts as one; a broken link does not.
bool IsFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

TagListOpener& tagListOpener() {
  static TagListOpener opener = [](const std::string& path) { return platform::StartProgram({"xdg-open", path}); };
  return opener;
}

}  // namespace

// One position per thread: what ReadGpsWithExiftool finds is seen only by code on the thread that
// called it.
GpsPosition& gpsPosition() {
  thread_local GpsPosition position;
  return position;
}

// The line mirrors ExiftoolGpsArguments for the reader of the error box, so a changed option
// belongs in both. The program and the image are written as given; the callers pass them already
// named and absolute.
platform::FileStatus WriteExiftoolGpsCommand(const std::string& commandFile, const std::string& outputFile,
                                             const ExiftoolParams& tool, const std::string& image, const std::string& latitude, const std::string& longitude) {
  bool south = false, west = false;
  const std::string lat = SignedText(latitude, &south), lon = SignedText(longitude, &west);
  std::string line = "\"" + Quoted(tool.Exiftool);
  line += south ? "\" -GPSLatitudeRef=\"South\"" : "\" -GPSLatitudeRef=\"North\"";
  line += west ? " -GPSLongitudeRef=\"West\"" : " -GPSLongitudeRef=\"East\"";
  line += " -GPSLatitude=\"" + lat + "\" -GPSLongitude=\"" + lon + "\" -m \"" + Quoted(image) + "\" ";
  line += Keep(tool) + ">\"" + Quoted(outputFile) + "\" 2>&1\n";
  return WriteLine(commandFile, line);
}

platform::FileStatus WriteExiftoolDeleteGpsCommand(const std::string& commandFile, const std::string& outputFile,
                                  const ExiftoolParams& tool, const std::string& image) {
  // An assignment with nothing after the equals sign makes exiftool delete that tag.
  std::string line = "\"" + Quoted(tool.Exiftool) +
                     "\" -GPSLatitudeRef= -GPSLongitudeRef= -GPSLatitude= -GPSLongitude= -m  \"" + Quoted(image) +
                     "\" " + Keep(tool) + ">\"" + Quoted(outputFile) + "\" 2>&1\n";
  return WriteLine(commandFile, line);
}

platform::FileStatus WriteExiftoolDumpCommand(const std::string& commandFile, const std::string& outputFile,
                             const std::string& exiftool, const std::string& image) {
  // No "2>&1" here, as the reading jobs run without the error output.
  return WriteLine(commandFile, "\"" + Quoted(exiftool) + "\" \"" + Quoted(image) + "\" >\"" + Quoted(outputFile) + "\"\n");
}

std::vector<std::string> ExiftoolGpsArguments(const ExiftoolParams& tool, const std::string& image,
                                              const std::string& latitude, const std::string& longitude) {
  bool south = false, west = false;
  const std::string lat = SignedText(latitude, &south), lon = SignedText(longitude, &west);
  // Each element reaches exiftool as one argument, blanks included, so nothing is quoted or
  // doubled here.
  std::vector<std::string> argv{Program(tool.Exiftool),
                                south ? "-GPSLatitudeRef=South" : "-GPSLatitudeRef=North",
                                west ? "-GPSLongitudeRef=West" : "-GPSLongitudeRef=East",
                                "-GPSLatitude=" + lat,
                                "-GPSLongitude=" + lon,
                                "-m",
                                AbsolutePath(image)};
  if (tool.nExifToolBackup == 0) argv.push_back("-overwrite_original");
  return argv;
}

std::vector<std::string> ExiftoolDeleteGpsArguments(const ExiftoolParams& tool, const std::string& image) {
  std::vector<std::string> argv{Program(tool.Exiftool), "-GPSLatitudeRef=", "-GPSLongitudeRef=", "-GPSLatitude=",
                                "-GPSLongitude=",  "-m",               AbsolutePath(image)};
  if (tool.nExifToolBackup == 0) argv.push_back("-overwrite_original");
  return argv;
}

bool IsDecimalDegrees(const std::string& text, double limit) {
  // The sign is stepped over, so `limit` bounds the magnitude: "-33.8568" is compared as 33.8568.
  // from_chars would also refuse a leading '+'.
  size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  size_t digits = 0, points = 0;
  for (size_t k = i; k < text.size(); ++k) {
    if (text[k] >= '0' && text[k] <= '9')
      ++digits;
    else if (text[k] == '.' && points == 0)
      ++points;
    else
      return false;
  }
  // Refuses the empty text, a lone sign and a lone point, which all pass the loop.
  if (digits == 0) return false;
  double value = 0;
  std::from_chars(text.data() + i, text.data() + text.size(), value);
  return value <= limit;
}

int CheckExiftoolResult(const std::string& commandFile, const std::string& resultFile, std::string& text) {
  text = "Internal error!";
  std::string line;
  if (!ReadStart(commandFile, 2000, line)) return 1;
  // `text` holds the command line even when 0 is returned; RunChangingJob builds on that when the
  // exit code still tells of a failure.
  text = line + "\n";
  std::string output;
  // Line and answer share 2000 characters: a line of 150 leaves 1850 for the answer.
  if (!ReadStart(resultFile, 2000 - line.size(), output)) return 1;
  // exiftool always says what it did: no answer at all is no success.
  if (output.empty()) {
    text += kNoAnswerText;
    return 1;
  }
  // Only the very start counts: an answer that opens with a warning passes here and is left to the
  // exit code.
  if (output.compare(0, 5, "Error") != 0) return 0;
  text += output;
  return 1;
}

// Nothing clears the position first: a file without usable GPS lines leaves the earlier values
// standing and still gives 0. When a tag is listed twice, the later line wins.
int ParseExiftoolGps(const std::string& textFile) {
  std::string text;
  if (!platform::ReadWholeFile(textFile, text, kMaxExiftoolAnswerBytes)) return 1;
  std::istringstream file(text);
  std::string line;
  while (std::getline(file, line)) {
    if (line.size() > 511) line.resize(511);
    // The four blanks of the padding are part of the match, which keeps "GPS Latitude Ref" lines
    // out.
    const bool latitude = strncasecmp(line.c_str(), "GPS Latitude    ", 16) == 0;
    const bool longitude = strncasecmp(line.c_str(), "GPS Longitude    ", 17) == 0;
    if (!latitude && !longitude) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    int32_t magnitude = 0, sign = 0;
    if (!ParseGpsValue(line.c_str() + colon + 1, &magnitude, &sign)) continue;
    GpsPosition& gps = gpsPosition();
    (latitude ? gps.gpsLatitude : gps.gpsLongitude) = magnitude;
    (latitude ? gps.gpsLatitudeSign : gps.gpsLongitudeSign) = sign;
  }
  return 0;
}

namespace {

// The write and delete jobs: command line for the box, run, check, clean up.
std::string NotStartedText(const std::string& program) { return "exiftool n'a pas pu être lancé : " + program; }
std::string ExitCodeText(int rc) { return "exiftool a échoué (code de sortie " + std::to_string(rc) + ")."; }

StatusMessage ErrorMessage(const std::string& text) { return {0, text, 0, "error", platform::MB_OK}; }

// Expects the command file to be written already, since the box text is read back from it. Success
// takes both an answer that does not start with "Error" and exit code 0.
Status RunChangingJob(const std::vector<std::string>& argv, const JobFiles& files, ProgressStop& progress) {
  const int rc = RunExiftool(argv, files.result, true, &progress);
  std::string text;
  int error = CheckExiftoolResult(files.command, files.result, text);
  // A program that could not start, or that says it failed, changed nothing
  // that can be counted on, whatever it printed.
  if (rc == platform::kProgramNotStarted) {
    error = 1;
    std::string line;
    ReadStart(files.command, 2000, line);
    text = line + "\n" + NotStartedText(argv[0]);
  } else if (rc != 0) {
    std::string output;
    // On an error CheckExiftoolResult has already put the answer into `text`; reading it again
    // would show it twice.
    if (!error) ReadStart(files.result, 2000, output);
    text += output + (output.empty() || output.back() == '\n' ? "" : "\n") + ExitCodeText(rc);
    error = 1;
  }
  // Only now, after the last read, and on success and failure alike.
  for (const std::string* file : {&files.result, &files.command}) RemoveJobFile(*file);
  return error ? Status::Message(ErrorMessage(text), 0) : Status::Ok(1);
}

}  // namespace

Status WriteGpsWithExiftool(const ExiftoolParams& tool, const std::string& image, const std::string& latitude,
                            const std::string& longitude, ProgressStop& progress) {
  if (!IsDecimalDegrees(latitude, 90) || !IsDecimalDegrees(longitude, 180))
    return Status::Message(ErrorMessage("Invalid GPS position: " + latitude + " " + longitude), 0);
  JobFiles files;
  if (!MakeJobFiles("result.txt", files)) return Status::Failed(0);
  // The command file is the job's record of what runs: without it nothing runs, and the door's cause is said.
  if (const platform::FileStatus written =
          WriteExiftoolGpsCommand(files.command, files.result, Named(tool), AbsolutePath(image), latitude, longitude);
      !written)
    return Status::Message(ErrorMessage(written.Text()), 0);
  // The raw parameters suffice here, as the argument builder names the program and makes the path
  // absolute itself.
  return RunChangingJob(ExiftoolGpsArguments(tool, image, latitude, longitude), files, progress);
}

Status DeleteGpsWithExiftool(const ExiftoolParams& tool, const std::string& image, ProgressStop& progress) {
  JobFiles files;
  if (!MakeJobFiles("result.txt", files)) return Status::Failed(0);
  if (const platform::FileStatus written =
          WriteExiftoolDeleteGpsCommand(files.command, files.result, Named(tool), AbsolutePath(image));
      !written)
    return Status::Message(ErrorMessage(written.Text()), 0);
  return RunChangingJob(ExiftoolDeleteGpsArguments(tool, image), files, progress);
}

void ReadGpsWithExiftool(const ExiftoolParams& tool, const std::string& image) {
  const std::string& exiftool = tool.Exiftool;
  // A path that is set must lead to a file; an empty one is left to the search on PATH.
  if (!IsFile(image) || (!exiftool.empty() && !IsFile(exiftool))) return;
  JobFiles files;
  if (!MakeJobFiles("geodata.txt", files)) return;
  const std::string path = AbsolutePath(image);
  WriteExiftoolDumpCommand(files.command, files.result, Program(exiftool), path);
  RunExiftool({Program(exiftool), path}, files.result, false, nullptr);
  // The exit code is not looked at: whatever was printed is parsed, and without GPS lines the
  // position stays as it was.
  ParseExiftoolGps(files.result);
  for (const std::string* file : {&files.result, &files.command}) RemoveJobFile(*file);
}

std::string ShowTagsWithExiftool(const ExiftoolParams& tool, const std::string& image, ProgressStop& progress) {
  const std::string& exiftool = tool.Exiftool;
  JobFiles files;
  // "/pics/IMG_1.jpg" gives the list "IMG_1.txt". The output goes there, so the job's own result
  // path stays unused.
  const std::string stem = std::filesystem::path(image).stem().string();
  if (stem.empty() || !MakeJobFiles("result.txt", files)) return {};
  const std::string list = files.folder + stem + ".txt";
  const std::string path = AbsolutePath(image);
  WriteExiftoolDumpCommand(files.command, list, Program(exiftool), path);
  const int rc = RunExiftool({Program(exiftool), path}, list, false, &progress);
  RemoveJobFile(files.command);
  // Only a failed start counts: with a nonzero exit code the list is still opened.
  if (rc == platform::kProgramNotStarted) return {};
  // The viewer reads the list after we return: it stays until the
  // temporary folder goes at exit.
  tagListOpener()(list);
  return list;
}

// The previous hook is handed back so that the caller can restore it; an empty hook means none is
// called.
ExiftoolWaitHook SetExiftoolWaitHook(ExiftoolWaitHook hook) {
  std::lock_guard<std::mutex> lock(waitHookMutex());
  ExiftoolWaitHook previous = std::move(waitHook());
  waitHook() = std::move(hook);
  return previous;
}

// The opener must not be empty: ShowTagsWithExiftool calls it unchecked, and an empty
// std::function throws when called.
TagListOpener SetTagListOpener(TagListOpener opener) {
  TagListOpener previous = std::move(tagListOpener());
  tagListOpener() = std::move(opener);
  return previous;
}

}  // namespace lentiva
