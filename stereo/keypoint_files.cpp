/*
 * Reads two keypoint text files, pairs their points by descriptor and writes the pairs that agree
 * on a vertical shift to a points file. MatchKeypointFiles drives it: both files are parsed into
 * lists, each left point looks for one clearly best right point within a window, and a histogram
 * of row differences then picks the dominant shift. If too few pairs support that shift, matching
 * runs once more with a wider row window. Parsing tolerates damaged files by keeping the keypoints
 * read before the damage.
 */
#include "stereo/keypoint_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/progress.h"
#include "core/stored_values.h"
#include "platform/file_door.h"

namespace lentiva {
namespace {

constexpr int kMaxMatches = 2000;

void Report(const char* text) { std::fprintf(stderr, "Error: %s\n", text); }

// Vertical disparity histogram of 20 bins of 20 pixels and its densest five bins.
struct Peak {
  // A centre of -1 means that no pair fell into the histogram.
  int centre = -1, count = 0;
};
// Truncation is toward zero, so bin 10 takes differences on both sides of 0: -15 and 15 both land
// there, while 45 gives 2.25 and bin 12.
int BinOf(const KeypointMatches& m, size_t i) { return 10 + int(std::trunc((m.leftRow[i] - m.rightRow[i]) * 0.05f)); }
// The list runs from the file's last entry to its first.
std::vector<Keypoint> Reversed(std::vector<Keypoint> keys) {
  std::reverse(keys.begin(), keys.end());
  return keys;
}

Peak FindPeak(const KeypointMatches& m) {
  int bins[20] = {};
  for (size_t i = 0; i < m.leftRow.size(); ++i) {
    const int b = BinOf(m, i);
    // A difference of 200 gives bin 20 and is not counted, though the wide search window admits
    // it.
    if (b >= 0 && b < 20) ++bins[b];
  }
  Peak p;
  // Centres stop two bins short of either end so that the five-bin sum stays inside the array.
  for (int c = 2; c <= 17; ++c) {
    const int sum = bins[c - 2] + bins[c - 1] + bins[c] + bins[c + 1] + bins[c + 2];
    // The first non-empty sum is taken, then only a larger one, so the lowest centre wins a tie.
    if (p.centre < 0 ? sum > 0 : sum > p.count) p.centre = c, p.count = sum;
  }
  return p;
}

}  // namespace

namespace {

// The whole file, or false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::FILE* f = platform::OpenForReading(path);
  if (!f) return false;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The blank-separated tokens of a keypoint file, read as numbers.
class KeypointTokens {
 public:
  explicit KeypointTokens(const std::string& text) : text_(text) {}
  enum Got { Number, End, NoNumber };
  Got Whole(int64_t& value) {
    const Got got = Token();
    if (got != Number) return got;
    char* end = nullptr;
    // strtoll reports overflow only through errno, which must be cleared first. A token such as
    // "12.5" stops at the point and is refused.
    errno = 0;
    value = std::strtoll(token_.c_str(), &end, 10);
    return *end == '\0' && errno == 0 ? Number : NoNumber;
  }
  // A real number; infinities and not-a-number are no coordinates.
  Got Real(double& value) {
    const Got got = Token();
    if (got != Number) return got;
    char* end = nullptr;
    value = std::strtod(token_.c_str(), &end);
    return *end == '\0' && std::isfinite(value) ? Number : NoNumber;
  }

 private:
  Got Token() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    if (pos_ >= text_.size()) return End;
    const size_t start = pos_;
    while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    token_.assign(text_, start, pos_ - start);
    return Number;
  }
  const std::string& text_;
  size_t pos_ = 0;
  std::string token_;
};

}  // namespace

std::vector<Keypoint> ReadKeypointFile(const std::string& path) {
  std::vector<Keypoint> keys;
  std::string text;
  if (!ReadWholeFile(path, text)) return keys;
  KeypointTokens tokens(text);
  int64_t count = 0, length = 0;
  if (tokens.Whole(count) != KeypointTokens::Number || tokens.Whole(length) != KeypointTokens::Number || count < 0 ||
      length < 0) {
    Report("Invalid keypoint file beginning.");
    return keys;
  }
  // Another length is only reported. Reading goes on by the stated length, and values past the
  // 128th are read to stay in step but dropped.
  if (length != 128) Report("Keypoint descriptor length invalid (should be 128).");
  // Each keypoint takes at least a digit and a blank for each of its numbers.
  const int64_t leastBytes = 2 * (4 + length);
  // With length 128 a keypoint needs at least 264 bytes, so 26400 bytes allow 100. This bounds the
  // loop by the file's real size, and dividing avoids a product with an unchecked count.
  if (count > int64_t(text.size()) / leastBytes) {
    Report("Keypoint count larger than the file.");
    return keys;
  }
  for (int64_t i = 0; i < count; ++i) {
    Keypoint k;
    double place[4];
    for (double& v : place) {
      const KeypointTokens::Got got = tokens.Real(v);
      if (got == KeypointTokens::NoNumber) Report("Invalid keypoint file format.");
      // A keypoint broken off within its four place values is dropped; the complete ones before it
      // are returned.
      if (got != KeypointTokens::Number) return Reversed(std::move(keys));
    }
    k.column = float(LimitStoredReal(place[0], -kMaxDibSide, kMaxDibSide));
    k.row = float(LimitStoredReal(place[1], -kMaxDibSide, kMaxDibSide));
    k.scale = float(LimitStoredReal(place[2], 0, kMaxDibSide));
    k.orientation = float(LimitStoredReal(place[3], -kMaxDibSide, kMaxDibSide));
    for (int64_t j = 0; j < length; ++j) {
      int64_t v = 0;
      const KeypointTokens::Got got = tokens.Whole(v);
      if (got == KeypointTokens::NoNumber) {
        Report("Invalid keypoint file format.");
        return Reversed(std::move(keys));
      }
      if (got == KeypointTokens::End) {
        // The file ends inside the descriptor: the keypoint counts with what it has.
        keys.push_back(k);
        return Reversed(std::move(keys));
      }
      // A value out of range does not end the reading; it is stored clamped, 300 as 255.
      if (v < 0 || v > 255) Report("Invalid keypoint file value.");
      if (j < 128) k.descriptor[size_t(j)] = uint8_t(LimitStoredValue(v, 0, 255));
    }
    keys.push_back(k);
  }
  return Reversed(std::move(keys));
}

// This is the number the file states, which can exceed the keypoints actually read. Here it only
// scales the progress display.
int ReadKeypointCount(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) return 0;
  KeypointTokens tokens(text);
  int64_t count = 0;
  return tokens.Whole(count) == KeypointTokens::Number ? LimitStoredValue(count, 0, INT_MAX) : 0;
}

// The squared Euclidean distance. Its maximum, 128 * 255 * 255 = 8323200, fits an int.
int KeypointDistance(const Keypoint& a, const Keypoint& b) {
  int sum = 0;
  for (int i = 0; i < 128; ++i) {
    const int d = int(a.descriptor[i]) - int(b.descriptor[i]);
    sum += d * d;
  }
  return sum;
}

// The window limits rows, while columns may differ by up to 200. The result points into `right`,
// so that list must stay unchanged while it is used.
const Keypoint* FindKeypointMatch(const Keypoint& key, const std::vector<Keypoint>& right, int window) {
  int64_t best = 100000000, second = 100000000;
  const Keypoint* match = nullptr;
  for (const Keypoint& r : right) {
    if (std::abs(int(std::trunc(r.row - key.row))) > window || std::abs(int(std::trunc(r.column - key.column))) > 200)
      continue;
    const int d = KeypointDistance(key, r);
    if (d < best) {
      second = best, best = d, match = &r;
    } else if (d < second) {
      second = d;
    }
  }
  // The distances are squared, so 36 per cent means 0.6 of the plain distance. With second at
  // 9000, a best of 3000 passes (300000 < 324000); with second at 8000 it fails. A lone candidate
  // passes, because second is still at its start value, and two equally good ones cancel each
  // other.
  return match && best * 100 < second * 36 ? match : nullptr;
}

// Starts from an empty `m`, so a second call replaces the first result. Repeats are recognised
// only against the last pair kept, which relies on keypoints of one place being neighbours in the
// list.
int CollectKeypointMatches(int leftCount, const std::vector<Keypoint>& left, const std::vector<Keypoint>& right,
                           int window, KeypointMatches& m, ProgressStop& progress) {
  m = {};
  const int divisor = leftCount > 0 ? leftCount : 1;
  int k = 0;
  for (const Keypoint& key : left) {
    progress.Progress(int(std::min<int64_t>(100, int64_t(100) * k++ / divisor)));
    const Keypoint* r = FindKeypointMatch(key, right, window);
    if (!r) continue;
    // Several orientations at one place count once.
    if (!m.leftColumn.empty() && m.leftColumn.back() == key.column && m.leftRow.back() == key.row) continue;
    m.leftColumn.push_back(key.column), m.leftRow.push_back(key.row);
    m.rightColumn.push_back(r->column), m.rightRow.push_back(r->row);
    if (int(m.leftColumn.size()) >= kMaxMatches) break;
  }
  return int(m.leftColumn.size());
}

void MatchKeypointFiles(const std::string& outputPath, const std::string& leftKeyPath, const std::string& rightKeyPath,
                        float scale, ProgressStop& progress) {
  const std::vector<Keypoint> left = ReadKeypointFile(leftKeyPath);
  const int leftCount = ReadKeypointCount(leftKeyPath);
  const std::vector<Keypoint> right = ReadKeypointFile(rightKeyPath);
  // When either list is empty the output file is not written at all.
  if (left.empty() || right.empty()) return;
  KeypointMatches m;
  const int n = CollectKeypointMatches(leftCount, left, right, 100, m, progress);
  Peak peak = FindPeak(m);
  // Of 100 pairs, at least 85 must lie in the five densest bins, or the search is repeated with
  // rows up to 200 apart. The repeat is kept even if its peak is no better. With no pairs, 0 > 0
  // is false and nothing is repeated.
  if (0.85 * n > peak.count) {
    CollectKeypointMatches(leftCount, left, right, 200, m, progress);
    peak = FindPeak(m);
  }
  std::string text;
  char line[160];
  int written = 0;
  for (size_t i = 0; i < m.leftRow.size(); ++i) {
    // Keeps exactly the five bins the peak counted, so pairs with a stray vertical shift are left
    // out.
    if (peak.centre < 0 || std::abs(BinOf(m, i) - peak.centre) > 2) continue;
    std::snprintf(line, sizeof line, "c x%f y%f X%f Y%f\n", double(scale * m.leftColumn[i]), double(scale * m.leftRow[i]),
                  double(scale * m.rightColumn[i]), double(scale * m.rightRow[i]));
    text += line;
    ++written;
  }
  std::snprintf(line, sizeof line, "Found %d matches.\n", written);
  text += line;
  // The points file is the matcher's own, in the call's private folder; one
  // that cannot be written leaves no points, which the alignment says.
  platform::WriteWholeFile(outputPath, text, platform::Existing::IfWrittenHere);
}

}  // namespace lentiva
