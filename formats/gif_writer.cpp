// GIF writer: file layout and the LZW encoder (8,192-slot hash of
// (prefix, pixel) keys, codes up to 4,094, then a clear code).
#include "formats/gif_writer.h"

#include <cstring>
#include <vector>

#include "core/palette_pixels.h"
#include "core/progress.h"
#include "core/save_failure.h"
#include "formats/codec_state.h"
#include "platform/message_box.h"
#include "platform/safe_file.h"

namespace lentiva {
namespace {

// Buffers the bytes of the file and hands them to the safe writer in large pieces.
class GifByteSink {
 public:
  explicit GifByteSink(platform::SafeFileWriter& out) : out_(out) { buffer_.reserve(kChunk); }
  void Put(uint8_t b) {
    buffer_.push_back(b);
    if (buffer_.size() >= kChunk) Flush();
  }
  // A block is appended whole before the size test, so the buffer may pass kChunk for a moment;
  // nothing is split or reordered.
  void Put(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    buffer_.insert(buffer_.end(), p, p + size);
    if (buffer_.size() >= kChunk) Flush();
  }
  // Once a write has failed, ok_ stays false and later bytes are dropped unwritten, so callers may
  // go on putting and test once afterwards. The buffer is emptied either way, which bounds its
  // size.
  bool Flush() {
    if (!buffer_.empty() && ok_) ok_ = out_.Write(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok_;
  }
  // Tells only of pieces already handed over; bytes still in the buffer have not been tried, so a
  // final Flush must come before the file is committed.
  bool ok() const { return ok_; }

 private:
  static constexpr size_t kChunk = 1 << 16;
  platform::SafeFileWriter& out_;
  std::vector<uint8_t> buffer_;
  bool ok_ = true;
};

// A power of two, because slots wrap by masking. At most 4,089 codes (6 to 4,094 at the smallest
// code size) are held between clears, so an empty slot remains and the probing loops end.
constexpr int kGifHashSize = 8192;
// No stored slot can equal this: codes stop at 4,094, so the low 12 bits are never all ones.
constexpr uint32_t kGifHashEmpty = 0xFFFFFFFFu;
// Not a code but a request to EmitGifCode to finish the data; it lies just above the largest
// 12-bit value.
constexpr int kGifFlushCode = 4096;

class GifLzwEncoder {
 public:
  explicit GifLzwEncoder(GifByteSink& sink) : sink_(sink), hash_(kGifHashSize) {}

  // Writes the minimum code size byte, resets the state and emits the clear code.
  void StartGifLzwEncoder(int bits, int64_t pixelCount) {
    // GIF allows no minimum code size below 2, so a 1-bit image is coded as if it had four
    // colours: clear is 4, end is 5, the first free code is 6 and codes start 3 bits wide. For 8
    // bits these are 256, 257, 258 and 9.
    minCodeSize_ = bits < 2 ? 2 : bits;
    clearCode_ = 1 << minCodeSize_;
    endCode_ = clearCode_ + 1;
    sink_.Put(uint8_t(minCodeSize_));
    nextCode_ = clearCode_ + 2;
    codeSize_ = minCodeSize_ + 1;
    bitBuffer_ = 0;
    bitCount_ = 0;
    blockLength_ = 0;
    // Counts down over the rows; EncodeGifRow closes the stream by itself when it reaches zero, so
    // the count must match the rows that follow.
    remaining_ = pixelCount;
    started_ = false;
    ClearGifHash();
    EmitGifCode(clearCode_);
  }

  // Encodes one row of `width` pixels packed at `bits` per pixel.
  void EncodeGifRow(const uint8_t* row, int width, int bits) {
    for (int x = 0; x < width; ++x) {
      const int pixel = GetPaletteIndex(row, x, bits);
      // The very first pixel has no string before it. Later rows continue the string of the row
      // above, since prefix_ is kept between calls.
      if (!started_) {
        prefix_ = pixel;
        started_ = true;
        continue;
      }
      // Prefix codes stay below 4,095 and pixels below 256, so a key fits 20 bits and leaves 12
      // bits of the slot for the code.
      const uint32_t key = uint32_t(prefix_) * 256 + uint32_t(pixel);
      const int code = FindGifCode(key);
      if (code >= 0) {
        prefix_ = code;
        continue;
      }
      // The string known so far is emitted before the longer one is inserted. The width test in
      // EmitGifCode relies on this order, because a decoder adds its matching entry one code
      // later.
      EmitGifCode(prefix_);
      if (nextCode_ < 4095) {
        InsertGifCode(key, nextCode_++);
      } else {
        // The table is full: the clear code must still go out at the old width, as the decoder
        // narrows its codes only after reading it. The pending pixel then starts a new string.
        EmitGifCode(clearCode_);
        nextCode_ = clearCode_ + 2;
        codeSize_ = minCodeSize_ + 1;
        ClearGifHash();
      }
      prefix_ = pixel;
    }
    remaining_ -= width;
    // After the last row the pending string, the end code and the partly filled byte are still
    // owed.
    if (remaining_ <= 0) {
      if (started_) EmitGifCode(prefix_);
      EmitGifCode(endCode_);
      EmitGifCode(kGifFlushCode);
    }
  }

 private:
  // Folds the high prefix bits into the low 13. For prefix 258 and pixel 3 the key is 0x10203, and
  // 0x10203 ^ 0x10 masked gives slot 0x213.
  static int HashGifKey(uint32_t key) { return int(((key >> 12) ^ key) & (kGifHashSize - 1)); }

  void ClearGifHash() { std::fill(hash_.begin(), hash_.end(), kGifHashEmpty); }

  void InsertGifCode(uint32_t key, int code) {
    int slot = HashGifKey(key);
    while (hash_[slot] != kGifHashEmpty) slot = (slot + 1) & (kGifHashSize - 1);
    hash_[slot] = (key << 12) | uint32_t(code);
  }

  // Probes from the hashed slot as InsertGifCode does; an empty slot proves the key absent, which
  // holds because entries are only removed all at once.
  int FindGifCode(uint32_t key) const {
    int slot = HashGifKey(key);
    while (hash_[slot] != kGifHashEmpty) {
      if ((hash_[slot] >> 12) == key) return int(hash_[slot] & 0x0FFF);
      slot = (slot + 1) & (kGifHashSize - 1);
    }
    return -1;
  }

  void EmitGifCode(int code) {
    if (code == kGifFlushCode) {
      // The unused high bits of the last byte are zero. PutGifDataByte(-1) then ends the
      // sub-blocks.
      if (bitCount_ > 0) PutGifDataByte(int(bitBuffer_ & 0xFF));
      bitBuffer_ = 0;
      bitCount_ = 0;
      PutGifDataByte(-1);
      return;
    }
    // Codes are packed from the least significant bit. At most 7 bits wait here, so with a 12-bit
    // code the buffer never holds more than 19.
    bitBuffer_ |= uint32_t(code) << bitCount_;
    bitCount_ += codeSize_;
    while (bitCount_ >= 8) {
      PutGifDataByte(int(bitBuffer_ & 0xFF));
      bitBuffer_ >>= 8;
      bitCount_ -= 8;
    }
    // Widens after the code is out, not before: with 9-bit codes and nextCode_ at 512, this code
    // still takes 9 bits and the next takes 10.
    if (nextCode_ >= (1 << codeSize_) && code <= 4095 && codeSize_ < 12) ++codeSize_;
  }

  // A byte of the sub-block being filled; -1 writes the pending block and the terminator.
  void PutGifDataByte(int byte) {
    if (byte >= 0) {
      block_[blockLength_++] = uint8_t(byte);
      if (blockLength_ < 255) return;
    }
    // Skipped when the data ended exactly on a 255-byte block, as a zero length byte would itself
    // be the terminator.
    if (blockLength_ > 0) {
      sink_.Put(uint8_t(blockLength_));
      sink_.Put(block_, size_t(blockLength_));
      blockLength_ = 0;
    }
    if (byte < 0) sink_.Put(uint8_t(0));
  }

  GifByteSink& sink_;
  std::vector<uint32_t> hash_;
  int minCodeSize_ = 0, clearCode_ = 0, endCode_ = 0, nextCode_ = 0, codeSize_ = 0;
  int prefix_ = 0;
  bool started_ = false;
  int64_t remaining_ = 0;
  uint32_t bitBuffer_ = 0;
  int bitCount_ = 0;
  uint8_t block_[255];
  int blockLength_ = 0;
};

// The last test refuses an image whose computed size exceeds its memory block, before the row and
// table reads depend on it.
bool IsGifWritable(const PackedDib* dib) {
  if (!dib) return false;
  const int bits = GetDibBitCount(dib);
  return (bits == 1 || bits == 4 || bits == 8) && GetDibWidth(dib) > 0 && GetDibHeight(dib) > 0 &&
         GetDibTotalSize(dib) <= int64_t(dib->BlockSize());
}

void PutLe16(GifByteSink& sink, int v) {
  sink.Put(uint8_t(v & 0xFF));
  sink.Put(uint8_t((v >> 8) & 0xFF));
}

// Screen descriptor and global table: the image's table, black past its real
// length, the transparent entry of the last file read in white.
void PutScreenAndTable(GifByteSink& sink, const PackedDib* dib) {
  const int bits = GetDibBitCount(dib);
  PutLe16(sink, GetDibWidth(dib));
  PutLe16(sink, GetDibHeight(dib));
  // Multiplying by 17 puts bits - 1 into both the colour resolution and the table size fields, and
  // 0x80 announces the global table: 8 bits give 0xF7, 4 bits give 0xB3.
  sink.Put(uint8_t(0x80 + 17 * (bits - 1)));
  sink.Put(uint8_t(0));
  sink.Put(uint8_t(0));
  // The descriptor has promised 2^bits entries, so exactly that many are written: a 4-bit image
  // with 10 colours still gets 16, or 48 bytes.
  const int entries = 1 << bits;
  const int present = int(std::min<uint32_t>(GetDibColorCount(dib), uint32_t(entries)));
  const RgbQuad* table = GetDibColorTable(dib);
  const CodecState& s = codecState();
  for (int i = 0; i < entries; ++i) {
    uint8_t rgb[3] = {0, 0, 0};
    if (s.gifPngTransparent == 1 && i == s.transparentIndex) {
      rgb[0] = rgb[1] = rgb[2] = 255;
    } else if (i < present) {
      rgb[0] = table[i].rgbRed, rgb[1] = table[i].rgbGreen, rgb[2] = table[i].rgbBlue;
    }
    sink.Put(rgb, 3);
  }
}

void PutImageDescriptor(GifByteSink& sink, const PackedDib* dib) {
  sink.Put(uint8_t(0x2C));
  PutLe16(sink, 0);
  PutLe16(sink, 0);
  PutLe16(sink, GetDibWidth(dib));
  PutLe16(sink, GetDibHeight(dib));
  // No local table and no interlacing, so the pixels refer to the global table and the rows run in
  // order.
  sink.Put(uint8_t(0));
}

void PutGraphicControl(GifByteSink& sink, int delay) {
  // 0x08 asks for the frame's area to be restored to the background before the next one, with the
  // transparency flag clear; the index byte after the delay is therefore unused.
  const uint8_t gce[4] = {0x21, 0xF9, 0x04, 0x08};
  sink.Put(gce, 4);
  PutLe16(sink, delay);
  sink.Put(uint8_t(0));
  sink.Put(uint8_t(0));
}

// The rows from the top of the picture down, encoded at `bits` per pixel.
bool PutImageData(GifByteSink& sink, GifLzwEncoder& encoder, const PackedDib* dib, int bits, ProgressStop& progress) {
  const int width = GetDibWidth(dib), height = GetDibHeight(dib);
  const int32_t rowBytes = GetDibRowBytes(width, bits);
  const uint8_t* pixels = GetDibBits(dib);
  encoder.StartGifLzwEncoder(bits, int64_t(width) * height);
  for (int r = 0; r < height; ++r) {
    progress.Progress(int(int64_t(r) * 100 / height), ProgressPhase::Writing);
    // The bitmap stores its bottom row first while GIF starts at the top, hence the reversed row
    // number.
    encoder.EncodeGifRow(pixels + int64_t(height - 1 - r) * rowBytes, width, bits);
    if (!sink.ok()) return false;
  }
  return sink.ok();
}

// The comment extension, then the trailer. An empty comment writes no
// extension: a comment block without sub-blocks makes giflib's whole-file
// reader fail, so such files would not open in programs built on it.
void PutCommentAndTrailer(GifByteSink& sink) {
  const std::string& comment = codecState().imageComment;
  const size_t length = std::min(comment.size(), kMaxImageCommentLength);
  if (length > 0) {
    sink.Put(uint8_t(0x21));
    sink.Put(uint8_t(0xFE));
    sink.Put(uint8_t(length));
    sink.Put(comment.data(), length);
    sink.Put(uint8_t(0));
  }
  sink.Put(uint8_t(0x3B));
}

Status OpenOrWarn(platform::SafeFileWriter& out) {
  if (out.Open()) return Status::Ok();
  // The door's reason on the next line.
  return Status::Message(
      {0, "ファイルがオープンできません。\n" + out.Status().Text(), 0, out.TargetPath(), platform::MB_ICONWARNING});
}

// A write or the landing that failed, with its cause.
Status WriteFailed(const platform::SafeFileWriter& out) {
  // Without a cause in the writer the failure is returned bare; otherwise the cause goes into the
  // message.
  return out.Status().ok() ? Status::Failed() : SaveFailed(out.Status());
}

}  // namespace

Status SaveDibAsGif(const std::string& path, const PackedDib* dib, ProgressStop& progress) {
  if (!IsGifWritable(dib)) return Status::Failed();
  platform::SafeFileWriter out(path, platform::Existing::IfWrittenHere);
  if (Status opened = OpenOrWarn(out); !opened) return opened;
  GifByteSink sink(out);
  GifLzwEncoder encoder(sink);
  sink.Put("GIF89a", 6);
  PutScreenAndTable(sink, dib);
  PutImageDescriptor(sink, dib);
  if (!sink.Flush()) return WriteFailed(out);
  if (!PutImageData(sink, encoder, dib, GetDibBitCount(dib), progress)) return WriteFailed(out);
  PutCommentAndTrailer(sink);
  // The tail of the file is still buffered here, and Commit without this flush would land a
  // truncated file.
  if (!sink.Flush()) return WriteFailed(out);
  return out.Commit() ? Status::Ok() : WriteFailed(out);
}

Status SaveDibPairAsAnimatedGif(const std::string& path, const PackedDib* first, const PackedDib* second,
                                const GifParams& params, ProgressStop& progress) {
  if (!IsGifWritable(first) || !IsGifWritable(second)) return Status::Failed();
  const int bits = GetDibBitCount(first);
  // Both frames share the first image's table and depth.
  if (GetDibBitCount(second) != bits) return Status::Failed();
  platform::SafeFileWriter out(path, platform::Existing::IfWrittenHere);
  if (Status opened = OpenOrWarn(out); !opened) return opened;
  GifByteSink sink(out);
  GifLzwEncoder encoder(sink);
  const int delay = params.nAniint;
  sink.Put("GIF89a", 6);
  PutScreenAndTable(sink, first);
  // The application extension for looping: an 11-byte identifier, then a 3-byte sub-block whose
  // 16-bit repeat count of 0 means without end.
  static const uint8_t kLoopForever[19] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                           'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
  sink.Put(kLoopForever, sizeof kLoopForever);
  PutGraphicControl(sink, delay);
  PutImageDescriptor(sink, first);
  if (!sink.Flush()) return WriteFailed(out);
  if (!PutImageData(sink, encoder, first, bits, progress)) return WriteFailed(out);
  // A graphic control block governs only the next image, so the second frame needs its own.
  PutGraphicControl(sink, delay);
  PutImageDescriptor(sink, second);
  // The encoder can be used again because StartGifLzwEncoder resets its codes, hash and bit
  // buffer.
  if (!PutImageData(sink, encoder, second, bits, progress)) return WriteFailed(out);
  PutCommentAndTrailer(sink);
  if (!sink.Flush()) return WriteFailed(out);
  return out.Commit() ? Status::Ok() : WriteFailed(out);
}

}  // namespace lentiva
