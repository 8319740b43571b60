#include "stereo/keypoint_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/progress.h"

namespace lentiva {
namespace {

constexpr int kMaxMatches = 2000;

void Report(const char* text) { std::fprintf(stderr, "Error: %s\n", text); }

// Vertical disparity histogram of 20 bins of 20 pixels and its densest five bins.
struct Peak {
  int centre = -1, count = 0;
};
int BinOf(const KeypointMatches& m, size_t i) { return 10 + int(std::trunc((m.leftRow[i] - m.rightRow[i]) * 0.05f)); }
Peak FindPeak(const KeypointMatches& m) {
  int bins[20] = {};
  for (size_t i = 0; i < m.leftRow.size(); ++i) {
    const int b = BinOf(m, i);
    if (b >= 0 && b < 20) ++bins[b];
  }
  Peak p;
  for (int c = 2; c <= 17; ++c) {
    const int sum = bins[c - 2] + bins[c - 1] + bins[c] + bins[c + 1] + bins[c + 2];
    if (p.centre < 0 ? sum > 0 : sum > p.count) p.centre = c, p.count = sum;
  }
  return p;
}

}  // namespace

std::vector<Keypoint> ReadKeypointFile(const std::string& path) {
  std::vector<Keypoint> keys;
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return keys;
  int count = 0, length = 0;
  if (std::fscanf(f, "%d %d", &count, &length) != 2) {
    Report("Invalid keypoint file beginning.");
    std::fclose(f);
    return keys;
  }
  if (length != 128) Report("Keypoint descriptor length invalid (should be 128).");
  for (int i = 0; i < count && !std::feof(f); ++i) {
    Keypoint k;
    if (std::fscanf(f, "%f %f %f %f", &k.column, &k.row, &k.scale, &k.orientation) != 4) {
      Report("Invalid keypoint file format.");
      if (std::feof(f)) break;
    }
    bool ended = false;
    for (int j = 0; j < length; ++j) {
      int v = 0;
      const int got = std::fscanf(f, "%d", &v);
      if (got == EOF) {
        ended = true;
        break;
      }
      if (got != 1 || v < 0 || v > 255) {
        Report("Invalid keypoint file value.");
        if (got != 1) {
          // Skip the unreadable token so that reading goes on.
          if (std::fscanf(f, "%*s") == EOF) {
            ended = true;
            break;
          }
          continue;
        }
      }
      if (j < 128) k.descriptor[j] = uint8_t(std::clamp(v, 0, 255));
    }
    keys.push_back(k);
    if (ended) break;
  }
  std::fclose(f);
  // The list runs from the file's last entry to its first.
  std::reverse(keys.begin(), keys.end());
  return keys;
}

int ReadKeypointCount(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return 0;
  int count = 0;
  if (std::fscanf(f, "%d", &count) != 1) count = 0;
  std::fclose(f);
  return count;
}

int KeypointDistance(const Keypoint& a, const Keypoint& b) {
  int sum = 0;
  for (int i = 0; i < 128; ++i) {
    const int d = int(a.descriptor[i]) - int(b.descriptor[i]);
    sum += d * d;
  }
  return sum;
}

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
  return match && best * 100 < second * 36 ? match : nullptr;
}

int CollectKeypointMatches(int leftCount, const std::vector<Keypoint>& left, const std::vector<Keypoint>& right,
                           int window, KeypointMatches& m) {
  m = {};
  const int divisor = leftCount > 0 ? leftCount : 1;
  int k = 0;
  for (const Keypoint& key : left) {
    ShowProgress(0, int(std::min<int64_t>(100, int64_t(100) * k++ / divisor)));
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
                        float scale) {
  const std::vector<Keypoint> left = ReadKeypointFile(leftKeyPath);
  const int leftCount = ReadKeypointCount(leftKeyPath);
  const std::vector<Keypoint> right = ReadKeypointFile(rightKeyPath);
  if (left.empty() || right.empty()) return;
  KeypointMatches m;
  const int n = CollectKeypointMatches(leftCount, left, right, 100, m);
  Peak peak = FindPeak(m);
  if (0.85 * n > peak.count) {
    CollectKeypointMatches(leftCount, left, right, 200, m);
    peak = FindPeak(m);
  }
  std::FILE* f = std::fopen(outputPath.c_str(), "w");
  if (!f) return;
  int written = 0;
  for (size_t i = 0; i < m.leftRow.size(); ++i) {
    if (peak.centre < 0 || std::abs(BinOf(m, i) - peak.centre) > 2) continue;
    std::fprintf(f, "c x%f y%f X%f Y%f\n", double(scale * m.leftColumn[i]), double(scale * m.leftRow[i]),
                 double(scale * m.rightColumn[i]), double(scale * m.rightRow[i]));
    ++written;
  }
  std::fprintf(f, "Found %d matches.\n", written);
  std::fclose(f);
}

}  // namespace lentiva
