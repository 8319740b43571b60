// The texts the full-screen viewers draw over the eyes (the information line
// or the last message, the image comment, the help lines) and their drawing:
// each text in black, then in white one pixel right and down.
#pragma once

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "display/viewer_input.h"

class QPainter;

namespace lentiva {

// printf-style filling of a string-table text; std::string arguments go in as %s.
template <typename... Args>
std::string FormatText(const std::string& format, const Args&... args) {
  auto pass = [](const auto& a) {
    if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::string>) return a.c_str();
    else return a;
  };
  int n = std::snprintf(nullptr, 0, format.c_str(), pass(args)...);
  if (n <= 0) return {};
  std::string out(size_t(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format.c_str(), pass(args)...);
  out.resize(size_t(n));
  return out;
}

// What the information line is made of.
struct OverlayFacts {
  std::string leftTitle, rightTitle;  // as the viewer names them (3D Vision: right first)
  int width = 0, height = 0;          // of the eye image shown
  int zoomPercent = 100;
  int alignOffsetX = 0, alignOffsetY = 0;
  int panoramaMode = 0;
  std::string comment;
  int hideComment = 0;
};
// The facts from the shared state for a viewer of that kind.
OverlayFacts CurrentOverlayFacts(ViewerKind kind);

struct OverlayTexts {
  std::string topLine;  // empty: nothing at (2, 2)
  std::vector<std::string> helpLines;
};
// The texts of the next drawing; a pending message is taken (cleared).
OverlayTexts BuildOverlayTexts(ViewerKind kind, const OverlayFacts& facts, ViewerFlags& flags);
// "     [DivU3Z]", "     [NVIDIA WinXP]", "     [NVIDIA 3D Vison]".
const char* ViewerTag(ViewerKind kind);

// Draws the texts with their top-left corner shifted by xOffset (the second
// half of a side-by-side picture).
void DrawOverlayTexts(QPainter& painter, const OverlayTexts& texts, int xOffset = 0);

}  // namespace lentiva
