// What the viewers' window (the program) and its drawing process say to each
// other over their socket pair (SOCK_SEQPACKET: one record per message): a
// header of the message's kind and its payload's length, the payload of
// 32-bit integers and doubles, and at most one descriptor beside it. Pixels
// never go through the socket: they lie in a sealed shared memory file
// (memfd) whose descriptor comes with the message. Each side takes what the
// other sends as hostile: a record of the wrong length, an unknown kind, a
// number out of its range or a file smaller than its pixels is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lentiva::glview {

enum class Kind : uint32_t {
  // To the drawing process.
  Size = 1,       // width, height: the window's size in its own pixels
  Texture = 2,    // slot, width, height; file: RGB32 rows, width * 4 bytes each
  BgrRows = 3,    // slot, side, width, height; file: bottom-up BGR rows padded to 4 bytes
  Eyes = 4,       // per eye: texture, quad count, per quad 8 doubles
  Overlay = 5,    // which (0 both eyes, 1 left), width, height (0: none); file: premultiplied ARGB32
  ReadBack = 6,   // on
  Ping = 7,       // serial
  // To the program.
  Initialized = 101,  // stereo, largest texture
  Presented = 102,    // frames presented, the next eye, messages handled before the frame
  EyeRead = 103,      // eye, width, height; file: RGBA8888 rows
  Pong = 104,         // serial
  NoContext = 105,
};

inline constexpr size_t kHeaderBytes = 8;
inline constexpr size_t kMaxPayload = 4096;
inline constexpr int kMaxQuads = 16;
inline constexpr int kMaxSide = 65536;            // pixels on a side of a texture or read-back
inline constexpr int64_t kMaxPixelBytes = 1ll << 30;  // bytes of one file of pixels
// The descriptor the drawing process has its socket as.
inline constexpr int kChildSocket = 3;

struct Message {
  Kind kind{};
  std::vector<uint8_t> payload;
  int fd = -1;  // owned by the receiver
};

// Builds a payload.
class Writer {
 public:
  Writer& Int(int32_t v);
  Writer& Double(double v);
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads a payload; every read is held to its range, and a failed read fails
// all that follow.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  int32_t Int(int32_t low, int32_t high);
  double Double(double low, double high);
  // Every read so far held.
  bool good() const { return ok_; }
  // Every read held, and the payload read whole.
  bool ok() const { return ok_ && at_ == bytes_.size(); }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

// One message out: 0, or errno (EAGAIN when a non-blocking socket is full).
int Send(int socket, Kind kind, const std::vector<uint8_t>& payload, int fd, bool block);
// One message in: 1 with `message`, 0 at the end of the stream, -EAGAIN with
// nothing waiting, -EPROTO for a record that breaks the protocol, -errno.
int Receive(int socket, Message& message);

// A sealed shared memory file holding `size` bytes: -1 with `error` set.
int SharedBytes(const void* data, size_t size, int* error);
// Tests: while not 0, every SharedBytes fails with this errno.
void FailSharedBytes(int error);
// Whether `fd` is a file sealed against shrinking with at least `size` bytes.
bool HoldsBytes(int fd, int64_t size);
// Reads `size` bytes from the start of the file into `out`.
bool ReadBytes(int fd, void* out, size_t size);

}  // namespace lentiva::glview
