// What the last GIF or PNG read leaves for the writers: its transparent colour,
// whether it was interlaced, and the image comment. A PNG or GIF written later
// takes over that transparency and interlacing, and the comment becomes the
// written file's title or comment.
//
// The state belongs to the reading thread, so that a thumbnail or preview
// decoded on another thread never changes what the user's own save writes.
// Readers that only look at a file for a moment (previews, wall, logo,
// overlay, thumbnails) hold a ScopedCodecState so that the state of the image
// the user loaded survives them.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace lentiva {

class ProgressStop;

// What the readers take from their caller: the colour that transparent
// colour-table entries and alpha are shown in, whether TIFF LZW strips may
// be read (only when lzwReadSwitch is 123), and where progress goes (none
// when null).
struct DecodeOptions {
  std::array<int, 3> overlayKeyColour{0, 0, 0};
  int lzwReadSwitch = 123;
  ProgressStop* progress = nullptr;
};

// The options' progress, or NoProgress() when they have none.
ProgressStop& ProgressOf(const DecodeOptions& options);

inline constexpr int kNoTransparentIndex = 1000;
inline constexpr size_t kMaxImageCommentLength = 255;

struct CodecState {
  int gifPngTransparent = 0;                           // 1: the last file read has a transparent colour
  int transparentIndex = kNoTransparentIndex;          // its colour-table index
  std::array<int, 3> transparentColour{255, 255, 255};  // its red, green, blue
  int lastImageInterlaced = 0;                         // PNG 1, GIF 64
  std::string imageComment;                            // at most 255 characters
};

// The calling thread's state.
CodecState& codecState();

// Sets imageComment from raw bytes: cut at a zero byte and at 255 characters.
void SetImageComment(const char* text, size_t length);

// Puts every reader's and writer's per-thread state of the calling thread
// back to what a new thread starts with: this state, the segment buffer and
// the prepared segment, the MPO lengths, the Exif reader's, the DAS header
// and offsets, the lossless header, the last fitted quality. A task run on a
// thread that ran others first then sees what it would see on a thread of
// its own.
void ResetReaderState();

// Keeps the calling thread's state for a scope and puts it back afterwards.
class ScopedCodecState {
 public:
  ScopedCodecState() : saved_(codecState()) {}
  ~ScopedCodecState() { codecState() = saved_; }
  ScopedCodecState(const ScopedCodecState&) = delete;
  ScopedCodecState& operator=(const ScopedCodecState&) = delete;

 private:
  CodecState saved_;
};

}  // namespace lentiva
