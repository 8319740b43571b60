// GPS positions written, removed and read, and all tags listed, by the
// outside exiftool program. exiftool runs from an argument vector, never
// through a command processor; the one-line command file is still written,
// because the error box shows it to the user. The files live in this run's
// private temporary folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/progress.h"
#include "core/status.h"
#include "platform/file_door.h"

namespace lentiva {

// Which exiftool runs and how it changes files.
struct ExiftoolParams {
  std::string Exiftool;     // the program's path; empty: "exiftool" on PATH
  int nExifToolBackup = 0;  // 1: exiftool keeps its "_original" copy of a changed file
};

// The command-file lines (the program named as the parameters give it); the
// door's status of the write (ok when written).
platform::FileStatus WriteExiftoolGpsCommand(const std::string& commandFile, const std::string& outputFile,
                                             const ExiftoolParams& tool, const std::string& image,
                                             const std::string& latitude, const std::string& longitude);
platform::FileStatus WriteExiftoolDeleteGpsCommand(const std::string& commandFile, const std::string& outputFile,
                                                   const ExiftoolParams& tool, const std::string& image);
platform::FileStatus WriteExiftoolDumpCommand(const std::string& commandFile, const std::string& outputFile,
                                              const std::string& exiftool, const std::string& image);

// The argument vectors that are run. An empty exiftool path means "exiftool"
// on PATH; the image path is made absolute so that it never reads as an option.
std::vector<std::string> ExiftoolGpsArguments(const ExiftoolParams& tool, const std::string& image,
                                              const std::string& latitude, const std::string& longitude);
std::vector<std::string> ExiftoolDeleteGpsArguments(const ExiftoolParams& tool, const std::string& image);

// True for a decimal number ("-33.8568", "151", "+0.5") within +-limit.
bool IsDecimalDegrees(const std::string& text, double limit);

// 1 when the result file starts with "Error" or a file is missing, with the
// box text (command line, line feed, result) in `text`; 0 otherwise.
int CheckExiftoolResult(const std::string& commandFile, const std::string& resultFile, std::string& text);
// Reads exiftool's "GPS Latitude" and "GPS Longitude" lines into the GPS
// position; 0, or 1 when the file cannot be opened.
int ParseExiftoolGps(const std::string& textFile);

// Ok (code 1) when exiftool wrote the position; failed (code 0) with
// "Invalid GPS position: ..." when the texts are no decimal degrees (latitude
// within 90, longitude within 180), with the door's cause when the job's
// command file cannot be written (nothing is run then), or with exiftool's
// error text (caption "error" for all). While exiftool runs, `progress`
// counts up.
Status WriteGpsWithExiftool(const ExiftoolParams& tool, const std::string& image, const std::string& latitude,
                            const std::string& longitude, ProgressStop& progress);
// Ok (code 1) removed, or failed (code 0) with the command file's cause or
// exiftool's error text, as WriteGpsWithExiftool.
Status DeleteGpsWithExiftool(const ExiftoolParams& tool, const std::string& image, ProgressStop& progress);
// Fills the GPS position from what exiftool prints, without progress; nothing
// happens when the image is no file, and a failing exiftool is not reported.
void ReadGpsWithExiftool(const ExiftoolParams& tool, const std::string& image);
// Lists every tag into "<name>.txt" in the temporary folder and opens it in
// the desktop's viewer; the file stays until the program ends. The path of
// the list, or empty when exiftool did not run. While exiftool runs,
// `progress` counts up.
std::string ShowTagsWithExiftool(const ExiftoolParams& tool, const std::string& image, ProgressStop& progress);
// Opens the tag list (the program's opener runs xdg-open); tests install their own.
using TagListOpener = std::function<bool(const std::string& path)>;
TagListOpener SetTagListOpener(TagListOpener opener);
// Called every 50 ms while exiftool runs, on the thread that waits for it, so
// that a window that waits can keep itself painted (the program's window
// installs one). Returns the previous hook.
using ExiftoolWaitHook = std::function<void()>;
ExiftoolWaitHook SetExiftoolWaitHook(ExiftoolWaitHook hook);

}  // namespace lentiva
