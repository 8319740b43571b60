// The text band: one line of text written onto a copy of an image, optionally
// inside a coloured band added above or below it (or painted over its top or
// bottom rows), with an optional drop shadow, in the font its caller hands in.
// Drawing goes through QPainter on a QImage, so it runs on any thread.
#pragma once

#include <string>

#include <QFont>

#include "core/packed_dib.h"
#include "core/status.h"
#include "core/stored_values.h"
#include "platform/win_layout.h"

namespace lentiva {

// The Qt font of a LOGFONT: lfHeight > 0 is the cell height (ascent plus
// descent), < 0 the character height; weight, italic and the anti-aliasing
// bit of lfQuality carry over.
QFont FontFromLogFont(const LogFont& font);
// The LOGFONT of a Qt font (character height as a negative lfHeight).
LogFont LogFontFromFont(const QFont& font, const LogFont& base);
inline constexpr uint8_t kAntialiasedQuality = 4;
// The font with the anti-aliasing bit of lfQuality set (antialias not 0) or
// cleared (0).
LogFont WithAntialiasing(const LogFont& font, int antialias);

// The look of the text band: the colours, the shadow, the band and the font.
// DecorationSettings holds it for the window ("textset" and the font) and the
// batch options for a job; the fields are named as their stored values.
struct TextBandStyle {
  uint32_t TextColor = 0xE6E6E6;
  int FontAntialiase = 0;
  int UseShadow = 1;
  int UseShadowX = 1;
  int UseShadowY = 1;
  uint32_t ShadowColor = 0x202020;
  int UseTextZone = 1;
  int ZoneHeight = 0;
  uint32_t ZoneColor = 0;
  int textZoneOnImage = 0;
  LogFont font{};
};

// The look's stored values in their order in the "textset" record; the batch
// settings file stores them under these keys (all but textZoneOnImage, which
// is the window's). The band's switch is 0/1 and its height pixels, so that
// the band's height (switch times height) stays a side.
inline constexpr StoredField<TextBandStyle> kTextBandFields[] = {
    {{"TextColor", 0xE6E6E6}, nullptr, &TextBandStyle::TextColor},
    {{"FontAntialiase", 0, 0, 1}, &TextBandStyle::FontAntialiase},
    // The shadow is drawn when 1, any other value none.
    {{"UseShadow", 1, 0, 1, 0}, &TextBandStyle::UseShadow},
    {{"UseShadowX", 1, -kMaxDibSide, kMaxDibSide}, &TextBandStyle::UseShadowX},
    {{"UseShadowY", 1, -kMaxDibSide, kMaxDibSide}, &TextBandStyle::UseShadowY},
    {{"ShadowColor", 0x202020}, nullptr, &TextBandStyle::ShadowColor},
    {{"UseTextZone", 1, 0, 1}, &TextBandStyle::UseTextZone},
    {{"ZoneHeight", 0, 0, kMaxDibSide}, &TextBandStyle::ZoneHeight},
    {{"ZoneColor", 0}, nullptr, &TextBandStyle::ZoneColor},
    // A value past 1 is off; below 0 it is held to a side as the record's
    // other numbers are.
    {{"textZoneOnImage", 0, -kMaxDibSide, 1, 0}, &TextBandStyle::textZoneOnImage},
};

// The font's stored numbers under the batch settings file's keys; the font
// setting holds them to the same rules. Sizes are pixels, angles tenths of a
// degree.
inline constexpr StoredField<LogFont> kFontFields[] = {
    {{"FontHeight", 0, -kMaxDibSide, kMaxDibSide}, &LogFont::lfHeight},
    {{"FontWidth", 0, -kMaxDibSide, kMaxDibSide}, &LogFont::lfWidth},
    {{"FontEscapement", 0, -3600, 3600}, &LogFont::lfEscapement},
    {{"FontOrientation", 0, -3600, 3600}, &LogFont::lfOrientation},
    {{"FontWeight", 0, 0, 1000}, &LogFont::lfWeight},
};
// A band added to or painted on an image, and the window of the full result
// that a caller wants (the whole result, or a preview window of at most
// maxWidth x maxHeight anchored as the position says).
struct BandLayout {
  int zone = 0;            // band height
  int onImage = 0;         // 1: the band covers the image's rows
  uint32_t zoneColor = 0;  // COLORREF
  int position = 0;        // BandPosition
};
// The height of a band from its switch and its height as stored: the product
// in 64 bits, held to 0 .. kMaxDibSide + 1 (a band past the largest side is
// refused when the result is made, never wrapped round).
int BandZoneHeight(int use, int height);

// The 24-bit canvas of the full result (width W, height R) or of its window,
// with the image and the band drawn. `windowLeft`/`windowTop` receive where
// the window starts in the full result. Null when it cannot be made.
DibPtr ComposeBandWindow(const PackedDib* image, const BandLayout& band, int maxWidth, int maxHeight,
                         int* windowLeft = nullptr, int* windowTop = nullptr);

// A new 24-bit image with the text band in the style given. The image may have
// any depth. The font is drawn with its anti-aliasing bit taken from
// FontAntialiase (on a copy: the style is the caller's). When the drawing
// surface cannot be made, "Impossible de créer un BMP." goes into the sink.
DibPtr AddTextBand(StatusSink& sink, const PackedDib* image, const TextBandStyle& style, int position, int xOffset,
                   int yOffset, int depth, const std::string& text);
// The window of at most maxWidth x maxHeight of that result that holds the
// text, drawn 1:1.
DibPtr RenderTextBandPreview(StatusSink& sink, const PackedDib* image, const TextBandStyle& style, int maxWidth,
                             int maxHeight, int position, int xOffset, int yOffset, int depth,
                             const std::string& text);

// The top-left corner of a w x h item anchored in a width x height area as the
// band position says (text: x left/right/centre, y top/bottom of the cell).
struct TextAnchor {
  int x = 0;
  int y = 0;
  int alignX = 0;  // 0 left, 1 right, 2 centre
  int alignY = 0;  // 0 top, 1 bottom
};
TextAnchor TextAnchorOf(int position, int width, int height, int xOffset, int yOffset, int depth, int f);

// How a rendered w x h image fits a cw x ch area keeping its aspect; the scale
// in percent of the shown width (at least 1).
struct DecorationPreviewFit {
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
  int scalePercent = 1;
};
DecorationPreviewFit FitDecorationPreview(int w, int h, int cw, int ch);

// The change of the offsets for a drag of (dx, dy) screen pixels at the
// preview's scale (integer division per move), signed by the position.
void DragOffsets(int position, int dx, int dy, int scalePercent, int& xOffset, int& yOffset);

}  // namespace lentiva
