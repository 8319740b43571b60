// Why a picture could not be opened at all: the codecs open their file
// through the door, and when the door refuses (a FIFO, a folder, a file that
// may not be read, a name that is gone) its reason is noted on the calling
// thread. The caller that says a picture could not be opened takes the note
// before the load, to drop what an earlier one left, and after it, to say
// why; a file that opened and did not decode leaves no note.
#pragma once

#include <cstdio>
#include <string>

namespace lentiva {

// platform::OpenForReading and OpenDescriptorForReading, noting a refusal.
std::FILE* OpenPictureForReading(const std::string& path);
int OpenPictureDescriptorForReading(const std::string& path);

// Adds a reason ("path : reason") unless it is noted already; a thread's
// note keeps only the last few.
void NoteOpenRefusal(const std::string& text);
// The noted reasons, one a line, and an empty note; empty when none.
std::string TakeOpenRefusalText();

}  // namespace lentiva
