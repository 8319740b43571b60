// Slide-show list files: one picture per line ("type,interval,swap,x,y,file,
// [second file,]comment,"), "sound" lines naming a sound for a played list,
// and comment lines. Counting, reading, appending and rewriting one or
// every entry. Lines are read whole (LF or CR LF), new lines end in CR LF, and
// every change of a list goes through a temporary file renamed over it, so a
// failed write leaves the list as it was.
#pragma once

#include <string>
#include <vector>

#include "core/status.h"

namespace lentiva {

// What a read gives for one entry (the reader leaves fields it cannot fill as
// the caller preset them).
struct SlideShowEntry {
  int type = -1;  // the stereo layout + 1; 11 for two separate files
  int interval = 0;  // tenths of a second, 0 = the player's default
  int swap = 0;
  int offsetX = 0, offsetY = 0;
  std::string firstFile;
  std::string secondFile;
  std::string comment;
};

// The number of entry lines (first field made of digits and blanks, a number
// from 1 to 29; a malformed entry counts, so that every reader numbers the
// entries alike). Counting reads only: it starts nothing. The count is the
// code; an unreadable list fails with 2681 and counts 0.
Status CountSlideShowEntries(const std::string& listPath);

// The sound files that the list's "sound,program,file," lines name, for the
// player the user chose: the program field is never used, since a list does
// not choose what runs. A file is taken only when, every link resolved, it is
// a regular file with an audio extension inside the list's folder (or a folder
// below it); the resolved absolute paths, in the order of the lines. Reading
// only; an unreadable list gives none.
std::vector<std::string> SlideShowSoundFiles(const std::string& listPath);
// True for a name with an audio extension (wav, mp3, ogg, flac, ...).
bool IsSoundFileName(const std::string& path);

// A list read once, in time linear in its size: the entry lines in order,
// numbered as CountSlideShowEntries numbers them (sound lines are not started).
class SlideShowList {
 public:
  // Failed with 2681 when the file cannot be read.
  Status Load(const std::string& listPath);
  int Count() const { return int(entries_.size()); }
  // As ReadSlideShowEntry for entry k of the list.
  bool Entry(int k, SlideShowEntry& entry) const;

 private:
  std::vector<std::string> entries_;
};

// Fills `entry` from entry k (from 0). Offsets become 0 first; a missing or
// malformed entry leaves the other fields as they were. Names written on
// Windows come back with "/". Ok when the entry was read; failed with 2681
// when the list cannot be read. Each call reads the file as it is now
// (SlideShowList reads every entry at once).
Status ReadSlideShowEntry(const std::string& listPath, int k, SlideShowEntry& entry);

// Adds one entry of type layout + 11 at the end of an existing list (on a new
// line also when the last line had no line end). With `swap` set the names
// change places and the offsets are negated. Ok (code 0), or failed (code 1)
// with 2679 when the list cannot be read or written, or with a word naming
// the file when its name cannot be read back (a comma, a backslash or a line
// end in it).
Status AppendSlideShowEntry(const std::string& listPath, const std::string& leftFile, const std::string& rightFile,
                            int layout, int interval, int swap, int offsetX, int offsetY, const std::string& comment);

// Rewrites entry `index` with type layout + 11, the new swap and offsets
// (negated when swap is set), keeping its interval, files and comment (read
// into `comment`), or removes it when `drop`. Every other line stays byte for
// byte. Ok (code 0), or failed (code 1) with 2679 (the list unchanged).
Status RewriteSlideShowEntry(const std::string& listPath, int index, int layout, int swap, int offsetX, int offsetY,
                             std::string& comment, bool drop);

// The same for every entry; `comment` ends with the last entry's comment.
Status RewriteAllSlideShowEntries(const std::string& listPath, int layout, int swap, int offsetX, int offsetY,
                                  std::string& comment);

// The builder's input types (radio buttons "Côte-à-Côte" ... "Pour Panorama").
struct SlideListBuild {
  std::string listPath;
  int inputType = 0;         // 0-3 one stereo file per entry, 4 separate files, 5 panorama ring
  std::string folder;        // the chosen files' folder, with a final "/"
  std::vector<std::string> names;
  int interval = 0;
  int swap = 0;
  int fullPath = 0;
  int lowerCase = 0;
  int rightFolderOn = 0;     // type 4: the right files are in rightFolder
  std::string rightFolder;
  std::string comment;
};

// Appends the entries of the chosen files to the list (creating it), as the
// builder dialog does. The code is the number of files written (the message
// 2680 is the caller's); failed with code -1 and its message (2677, 2678,
// 2679). A missing right partner adds "Not find pair image file!" (caption:
// the left file) and is left out. A name that would not read back as itself
// (a comma, a backslash or a line end in the written name) is left out with
// its pair, and one word names them all; the ring of type 5 is made of the
// other names.
Status BuildSlideShowList(SlideListBuild build);

}  // namespace lentiva
