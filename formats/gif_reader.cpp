// GIF file walk and LZW decoder. Every field is read through a bounded cursor
// over the file's bytes; damaged image data leaves the remaining rows zero
// instead of failing the read.
#include "formats/gif_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/palette_pixels.h"
#include "core/progress.h"
#include "formats/codec_state.h"
#include "formats/file_bytes.h"

namespace lentiva {
namespace {

constexpr int kMaxGifImages = 100;
constexpr int kGifDictionarySize = 4096;

// The image data sub-blocks of one image, read byte by byte.
class GifDataReader {
 public:
  GifDataReader(const uint8_t* data, size_t size, size_t start) : data_(data), size_(size), pos_(start) {}

  // The next data byte, or -1 at the zero-length block or the end of the file.
  int ReadGifDataByte() {
    if (left_ == 0) {
      if (done_ || pos_ >= size_ || data_[pos_] == 0) {
        done_ = true;
        return -1;
      }
      left_ = data_[pos_++];
    }
    if (pos_ >= size_) {
      done_ = true;
      return -1;
    }
    --left_;
    return data_[pos_++];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_;
  int left_ = 0;
  bool done_ = false;
};

class GifLzwDecoder {
 public:
  GifLzwDecoder(GifDataReader& reader, int minCodeSize) : reader_(reader) { StartGifLzw(minCodeSize); }

  // Decodes up to `width` pixels into `row`; pixels that do not fit stay on
  // the stack for the next row. Pixels not decoded are left as they are.
  void DecodeGifRow(uint8_t* row, int width) {
    int x = 0;
    while (x < width && !stack_.empty()) {
      row[x++] = stack_.back();
      stack_.pop_back();
    }
    while (x < width && !ended_) {
      const int code = ReadGifCode();
      if (code < 0 || code == endCode_) {
        ended_ = true;
        break;
      }
      if (code == clearCode_) {
        ResetDictionary();
        continue;
      }
      if (previous_ < 0) {
        if (code > clearCode_) return Abandon();  // undefined right after a clear
        stack_.push_back(uint8_t(code));
        firstPixel_ = code;
        previous_ = code;
      } else {
        if (code > nextCode_ || (code == nextCode_ && nextCode_ >= kGifDictionarySize)) return Abandon();
        if (code == nextCode_) {
          stack_.push_back(uint8_t(firstPixel_));
          if (!PushString(previous_)) return Abandon();
        } else if (!PushString(code)) {
          return Abandon();
        }
        firstPixel_ = stack_.back();
        if (nextCode_ < kGifDictionarySize) {
          prefix_[nextCode_] = int16_t(previous_);
          suffix_[nextCode_] = uint8_t(firstPixel_);
          ++nextCode_;
          if (nextCode_ == (1 << codeSize_) && codeSize_ < 12) ++codeSize_;
        }
        previous_ = code;
      }
      while (x < width && !stack_.empty()) {
        row[x++] = stack_.back();
        stack_.pop_back();
      }
    }
  }

 private:
  // A damaged code ends the row early; the next row goes on with the next code.
  void Abandon() { stack_.clear(); }

  void StartGifLzw(int minCodeSize) {
    minCodeSize_ = minCodeSize;
    clearCode_ = 1 << minCodeSize;
    endCode_ = clearCode_ + 1;
    for (int i = 0; i < kGifDictionarySize; ++i) {
      prefix_[i] = -1;
      suffix_[i] = uint8_t(i < clearCode_ ? i : 0);
    }
    ResetDictionary();
  }

  void ResetDictionary() {
    for (int i = clearCode_; i < kGifDictionarySize; ++i) prefix_[i] = -1;
    nextCode_ = clearCode_ + 2;
    codeSize_ = minCodeSize_ + 1;
    previous_ = -1;
  }

  // Expands a defined code onto the stack, last pixel first.
  bool PushString(int code) {
    int steps = 0;
    while (code >= clearCode_) {
      if (code < clearCode_ + 2 || ++steps >= kGifDictionarySize || prefix_[code] < 0) return false;
      stack_.push_back(suffix_[code]);
      code = prefix_[code];
    }
    stack_.push_back(uint8_t(code));
    return true;
  }

  // The next code of the current size, least significant bit first; -1 at the end of the data.
  int ReadGifCode() {
    while (bitCount_ < codeSize_) {
      const int byte = reader_.ReadGifDataByte();
      if (byte < 0) return -1;
      bitBuffer_ |= uint32_t(byte) << bitCount_;
      bitCount_ += 8;
    }
    const int code = int(bitBuffer_ & ((1u << codeSize_) - 1));
    bitBuffer_ >>= codeSize_;
    bitCount_ -= codeSize_;
    return code;
  }

  GifDataReader& reader_;
  int minCodeSize_ = 0, clearCode_ = 0, endCode_ = 0, nextCode_ = 0, codeSize_ = 0;
  int previous_ = -1, firstPixel_ = 0;
  bool ended_ = false;
  uint32_t bitBuffer_ = 0;
  int bitCount_ = 0;
  int16_t prefix_[kGifDictionarySize];
  uint8_t suffix_[kGifDictionarySize];
  std::vector<uint8_t> stack_;
};

int DepthForTableField(int n) { return n <= 1 ? 1 : (n <= 4 ? 4 : 8); }

class GifFileWalker {
 public:
  GifFileWalker(std::vector<uint8_t> data, const DecodeOptions& options) : d_(std::move(data)), options_(options) {}

  // Reads the header; false when the file is not a GIF.
  bool Start() {
    if (d_.size() < 13 || std::memcmp(d_.data(), "GIF8", 4) != 0) return false;
    const uint8_t packed = d_[10];
    globalField_ = (packed & 7) + 1;
    pos_ = 13;
    if (packed & 0x80) {
      globalEntries_ = 1 << globalField_;
      globalTable_ = pos_;
      pos_ += size_t(3) * globalEntries_;
      if (pos_ > d_.size()) return false;
    }
    CodecState& s = codecState();
    s.transparentIndex = kNoTransparentIndex;
    s.gifPngTransparent = 0;
    s.lastImageInterlaced = 0;
    return true;
  }

  // Walks the blocks to the next image separator, taking the extensions on
  // the way; false when the file ends first.
  bool FindNextImage() {
    bool skipSeparators = false;
    while (pos_ + 10 <= d_.size()) {
      const uint8_t b = d_[pos_];
      if (b == 0x21 && pos_ + 1 < d_.size()) {
        ReadExtension();
        skipSeparators = false;
      } else if (b == 0x2C && !skipSeparators) {
        return true;
      } else {
        ++pos_;
        skipSeparators = true;
      }
    }
    return false;
  }

  // After the last image wanted: one more extension when it follows.
  void ReadTrailingExtension() {
    if (pos_ + 1 < d_.size() && d_[pos_] == 0x21) ReadExtension();
  }

  // Decodes the image at the separator; null when it cannot be made.
  // `rowProgress` reports each picture row (for the frame pair).
  DibPtr DecodeImage(bool rowProgress) {
    if (pos_ + 10 > d_.size()) return nullptr;
    const uint8_t* id = d_.data() + pos_;
    const int width = ReadLe16(id + 5), height = ReadLe16(id + 7);
    const uint8_t packed = id[9];
    const bool interlaced = (packed & 0x40) != 0;
    pos_ += 10;
    int localField = 0;
    size_t localTable = 0;
    if (packed & 0x80) {
      localField = (packed & 7) + 1;
      localTable = pos_;
      pos_ += size_t(3) << localField;
      if (pos_ > d_.size()) return nullptr;
    }
    if (pos_ >= d_.size()) return nullptr;
    const int minCodeSize = d_[pos_++];
    const size_t dataStart = pos_;
    SkipSubBlocks();
    const size_t dataBytes = pos_ - dataStart;

    CodecState& s = codecState();
    s.lastImageInterlaced = interlaced ? 64 : 0;

    // A 12-bit code stands for at most 4,095 pixels: refuse huge images whose
    // data could never fill them instead of allocating for them.
    const int64_t pixels = int64_t(width) * height;
    if (pixels > (int64_t(1) << 24) && pixels > int64_t(dataBytes + 1) * 4096) return nullptr;

    // The depth must hold the larger of the two tables, or local indices would not fit.
    const int depth = DepthForTableField(std::max(globalField_, localField));
    DibPtr dib = CreateDib(width, height, depth);
    if (!dib) return nullptr;
    RgbQuad* table = GetDibColorTable(dib.get());
    const int tableEntries = 1 << depth;
    const std::array<int, 3> key = options_.overlayKeyColour;
    auto copyTable = [&](size_t at, int entries) {
      entries = std::min(entries, tableEntries);
      for (int i = 0; i < entries; ++i) {
        table[i].rgbRed = d_[at + 3 * i];
        table[i].rgbGreen = d_[at + 3 * i + 1];
        table[i].rgbBlue = d_[at + 3 * i + 2];
      }
      if (s.gifPngTransparent && s.transparentIndex < entries) {
        RgbQuad& e = table[s.transparentIndex];
        e.rgbRed = uint8_t(key[0]), e.rgbGreen = uint8_t(key[1]), e.rgbBlue = uint8_t(key[2]);
        s.transparentColour = key;
      }
    };
    if (globalEntries_) copyTable(globalTable_, globalEntries_);
    if (localField) copyTable(localTable, 1 << localField);

    if (minCodeSize >= 1 && minCodeSize <= 11) {
      GifDataReader reader(d_.data(), d_.size(), dataStart);
      auto decoder = std::make_unique<GifLzwDecoder>(reader, minCodeSize);
      std::vector<uint8_t> indices(size_t(width), 0);
      const int32_t rowBytes = GetDibRowBytes(width, depth);
      uint8_t* bits = GetDibBits(dib.get());
      const uint8_t mask = uint8_t(tableEntries - 1);
      auto storeRow = [&](int r) {
        std::fill(indices.begin(), indices.end(), 0);
        decoder->DecodeGifRow(indices.data(), width);
        uint8_t* row = bits + int64_t(height - 1 - r) * rowBytes;
        for (int x = 0; x < width; ++x) OrPaletteIndex(row, x, depth, indices[x] & mask);
      };
      int lastPercent = -1;
      auto progress = [&](int percent) {
        if (rowProgress && percent != lastPercent)
          ProgressOf(options_).Progress(percent, ProgressPhase::Writing), lastPercent = percent;
      };
      if (!interlaced) {
        for (int r = 0; r < height; ++r) {
          progress(int(int64_t(r) * 100 / height));
          storeRow(r);
        }
      } else {
        static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
          for (int r = kStart[pass]; r < height; r += kStep[pass]) {
            progress(25 * pass + int(25 * int64_t(r) / height));
            storeRow(r);
          }
      }
    }
    return dib;
  }

  size_t Position() const { return pos_; }
  size_t Size() const { return d_.size(); }

 private:
  void SkipSubBlocks() {
    while (pos_ < d_.size() && d_[pos_] != 0) pos_ += size_t(d_[pos_]) + 1;
    pos_ = std::min(pos_ + 1, d_.size());
  }

  void ReadExtension() {
    const uint8_t label = d_[pos_ + 1];
    pos_ += 2;
    CodecState& s = codecState();
    if (label == 0xF9 && pos_ + 5 <= d_.size() && d_[pos_] >= 4) {
      s.gifPngTransparent = d_[pos_ + 1] & 1;
      s.transparentIndex = d_[pos_ + 4];
    } else if (label == 0xFE && pos_ < d_.size()) {
      const size_t length = std::min<size_t>(d_[pos_], d_.size() - pos_ - 1);
      SetImageComment(reinterpret_cast<const char*>(d_.data() + pos_ + 1), length);
    }
    SkipSubBlocks();
  }

  std::vector<uint8_t> d_;
  const DecodeOptions& options_;
  size_t pos_ = 0;
  int globalField_ = 1;
  int globalEntries_ = 0;
  size_t globalTable_ = 0;
};

}  // namespace

DibPtr LoadGifAsDib(const std::string& path, const DecodeOptions& options) {
  std::vector<uint8_t> data;
  if (!ReadWholeFile(path, data, 13, {"GIF8"})) return nullptr;
  GifFileWalker walker(std::move(data), options);
  if (!walker.Start()) return nullptr;
  DibPtr last;
  int decoded = 0;
  while (decoded < kMaxGifImages && walker.FindNextImage()) {
    DibPtr image = walker.DecodeImage(false);
    if (!image) return nullptr;
    last = std::move(image);
    ++decoded;
  }
  if (decoded == kMaxGifImages) walker.ReadTrailingExtension();
  return last;
}

int LoadGifFramePair(const std::string& path, std::array<DibPtr, 2>& gifFrames, const DecodeOptions& options) {
  gifFrames[0].reset();
  gifFrames[1].reset();
  std::vector<uint8_t> data;
  if (!ReadWholeFile(path, data, 13, {"GIF8"})) return 0;
  GifFileWalker walker(std::move(data), options);
  if (!walker.Start()) return 0;
  int decoded = 0;
  while (decoded < 2 && walker.FindNextImage()) {
    DibPtr image = walker.DecodeImage(decoded == 0);
    if (!image) break;
    gifFrames[decoded++] = std::move(image);
  }
  if (decoded == 2) {
    const int64_t after = int64_t(walker.Size()) - 6;
    ProgressOf(options).Progress(after > 0 ? int(int64_t(walker.Position()) * 100 / after) : 100,
                                 ProgressPhase::Writing);
    walker.ReadTrailingExtension();
  }
  return decoded;
}

}  // namespace lentiva
