/*
 * Writes one line of text onto a 24-bit copy of an image, with an optional coloured band, and does
 * the arithmetic for fitting the result into a preview and dragging the text. The full result and
 * the preview share one drawing routine and differ only in their size limits. It composes image
 * and band first, then places the text by its anchor, and passes just the rectangle around the
 * text through a QImage and back. The preview window keeps the edges its position is anchored to,
 * so the offsets count from the same edges in both.
 */
#include "core/text_band.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "core/canvas.h"
#include "core/decoration_settings.h"
#include "core/dib_qimage.h"
#include "core/frames_borders.h"
#include "core/resample_support.h"

namespace lentiva {
namespace {

// At a bottom position the added band lies below the image, so the image keeps the top rows.
bool ImageAtTop(int position) { return position == BottomLeft || position == BottomRight || position == BottomCenter; }

// A COLORREF holds red in its lowest byte: 0x0000FF is red, 0xFF0000 is blue.
QColor FromColorRef(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

DibPtr DrawText(StatusSink& sink, const PackedDib* image, const TextBandStyle& s, int maxWidth, int maxHeight,
                int position, int xOffset, int yOffset, int depth, const std::string& text) {
  if (!image) return nullptr;
  const LogFont fontCopy = WithAntialiasing(s.font, s.FontAntialiase);

  BandLayout band{BandZoneHeight(s.UseTextZone, s.ZoneHeight), s.textZoneOnImage, s.ZoneColor, position};
  DibPtr result = ComposeBandWindow(image, band, maxWidth, maxHeight);
  if (!result) return nullptr;
  const int w = GetDibWidth(result.get()), h = GetDibHeight(result.get());
  const QString qtext = QString::fromUtf8(text.data(), qsizetype(text.size()));
  if (qtext.isEmpty()) return result;
  const QFont font = FontFromLogFont(fontCopy);
  const QFontMetrics metrics(font);
  const int textHeight = metrics.height();
  // Centres the text in the band: a band of 40 with text 20 high gives 10. Text taller than the
  // band gives a negative inset and sticks out on both sides.
  const int f = band.zone == 0 ? 0 : (band.zone - textHeight) / 2;
  const TextAnchor a = TextAnchorOf(position, w, h, xOffset, yOffset, depth, f);
  const int advance = metrics.horizontalAdvance(qtext);
  const int left = a.alignX == 0 ? a.x : a.alignX == 1 ? a.x - advance : a.x - advance / 2;
  const int top = a.alignY == 0 ? a.y : a.y - textHeight;
  const bool shadow = s.UseShadow == 1;
  // Only the rows and columns the glyphs can reach are drawn through QPainter
  // (italics and bearings may reach a little past the advance).
  const int slack = textHeight;
  QRect area(left - slack, top - slack, advance + 2 * slack, textHeight + 2 * slack);
  // The shadow is the same text moved, so the moved rectangle has to be copied too or the shadow
  // would be cut off.
  if (shadow) area = area.united(area.translated(s.UseShadowX, s.UseShadowY));
  area = area.intersected(QRect(0, 0, w, h));
  // Text that lies wholly outside the window is no failure: the image and its band are returned.
  if (area.isEmpty()) return result;
  QImage surface(area.size(), QImage::Format_RGB32);
  if (surface.isNull()) {
    ReportCannotCreateBitmap(sink);
    return nullptr;
  }
  for (int y = 0; y < area.height(); ++y) {
    // DIB rows run from the bottom and hold blue, green, red; QImage rows run from the top, hence
    // the flipped row and the swapped bytes.
    const uint8_t* src = DibRow(result.get(), h - 1 - (area.top() + y)) + 3 * area.left();
    QRgb* dst = reinterpret_cast<QRgb*>(surface.scanLine(y));
    for (int x = 0; x < area.width(); ++x) dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
  }
  {
    // The inner scope ends the painter before the surface is read back.
    QPainter painter(&surface);
    painter.translate(-area.left(), -area.top());
    painter.setFont(font);
    if (shadow) {
      painter.setPen(FromColorRef(s.ShadowColor));
      // drawText takes the baseline, so the ascent is added to the top of the cell. The shadow
      // goes first so that the text covers it.
      painter.drawText(QPoint(left + s.UseShadowX, top + s.UseShadowY + metrics.ascent()), qtext);
    }
    painter.setPen(FromColorRef(s.TextColor));
    painter.drawText(QPoint(left, top + metrics.ascent()), qtext);
  }
  for (int y = 0; y < area.height(); ++y) {
    uint8_t* dst = DibRow(result.get(), h - 1 - (area.top() + y)) + 3 * area.left();
    const QRgb* src = reinterpret_cast<const QRgb*>(surface.constScanLine(y));
    for (int x = 0; x < area.width(); ++x)
      dst[3 * x] = uint8_t(qBlue(src[x])), dst[3 * x + 1] = uint8_t(qGreen(src[x])), dst[3 * x + 2] = uint8_t(qRed(src[x]));
  }
  return result;
}

}  // namespace

LogFont WithAntialiasing(const LogFont& font, int antialias) {
  LogFont lf = font;
  if (antialias) lf.lfQuality |= kAntialiasedQuality;
  else lf.lfQuality &= uint8_t(~kAntialiasedQuality);
  return lf;
}

int BandZoneHeight(int use, int height) {
  return int(std::clamp<int64_t>(int64_t(use) * height, 0, int64_t(kMaxDibSide) + 1));
}

QFont FontFromLogFont(const LogFont& lf) {
  // strnlen stops at the array's end, since a stored name may fill it without a terminator.
  QFont font(QString::fromLatin1(lf.lfFaceName, qsizetype(strnlen(lf.lfFaceName, sizeof(lf.lfFaceName)))));
  // In 64 bits: a stored height may be any number, a pixel size is at most a side.
  const int64_t height = lf.lfHeight == 0 ? 16 : std::clamp<int64_t>(lf.lfHeight, -kMaxDibSide, kMaxDibSide);
  if (height < 0) {
    font.setPixelSize(int(-height));
  } else {
    font.setPixelSize(int(height));
    const int cell = QFontMetrics(font).height();
    // A positive height means the whole cell, so the size shrinks in proportion: for height 20 and
    // a measured cell of 24, 20 * 20 / 24 gives 16 pixels.
    if (cell > height) font.setPixelSize(int(std::max<int64_t>(1, height * height / cell)));
  }
  if (lf.lfWeight > 0) font.setWeight(QFont::Weight(std::clamp<int>(lf.lfWeight, 1, 1000)));
  font.setItalic(lf.lfItalic != 0);
  font.setUnderline(lf.lfUnderline != 0);
  font.setStrikeOut(lf.lfStrikeOut != 0);
  font.setStyleStrategy((lf.lfQuality & kAntialiasedQuality) ? QFont::PreferAntialias : QFont::NoAntialias);
  return font;
}

// Fields not set here, such as lfQuality, keep the values of `base`.
LogFont LogFontFromFont(const QFont& font, const LogFont& base) {
  LogFont lf = base;
  std::memset(lf.lfFaceName, 0, sizeof(lf.lfFaceName));
  const QByteArray face = font.family().toLatin1();
  std::memcpy(lf.lfFaceName, face.constData(), std::min<size_t>(face.size(), sizeof(lf.lfFaceName) - 1));
  // A font sized in points has no pixel size; it is converted at 96 dots per inch, so 12 points
  // become 16 pixels.
  const int pixels = font.pixelSize() > 0 ? font.pixelSize() : int(font.pointSizeF() * 96 / 72 + 0.5);
  lf.lfHeight = -std::max(1, pixels);
  lf.lfWidth = 0;
  lf.lfWeight = font.weight();
  lf.lfItalic = font.italic() ? 1 : 0;
  lf.lfUnderline = font.underline() ? 1 : 0;
  lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
  return lf;
}

DibPtr ComposeBandWindow(const PackedDib* image, const BandLayout& band, int maxWidth, int maxHeight, int* windowLeft,
                         int* windowTop) {
  if (!image) return nullptr;
  const int W = GetDibWidth(image), H = GetDibHeight(image);
  const int zone = std::max(0, band.zone);
  const int64_t R64 = band.onImage ? H : int64_t(H) + zone;
  if (R64 > kMaxDibSide || W == 0 || R64 == 0) return nullptr;
  const int R = int(R64);
  const int w = std::min(maxWidth, W), h = std::min(maxHeight, R);
  if (w <= 0 || h <= 0) return nullptr;
  const int p = band.position;
  const int ox = (p == TopLeft || p == BottomLeft) ? 0 : (p == TopRight || p == BottomRight) ? W - w : (W - w) / 2;
  const int oy = (p == TopLeft || p == TopRight || p == TopCenter) ? 0 : R - h;
  if (windowLeft) *windowLeft = ox;
  if (windowTop) *windowTop = oy;
  DibPtr result = CreateDib(w, h, 24);
  if (!result) return nullptr;
  const bool top = ImageAtTop(p);
  // Positions in the full result become window positions by subtracting the window's start. At
  // BottomLeft with H 1000, zone 100 and maxHeight 400, oy is 700: the image is drawn at -700 and
  // the band fills rows 300 to 400.
  if (!DrawDibAt(result.get(), image, -ox, (top ? 0 : R - H) - oy)) return nullptr;
  if (zone > 0) {
    const int bandTop = top ? R - zone : 0;
    FillDibRect(result.get(), 0, bandTop - oy, w, bandTop + zone - oy, band.zoneColor);
  }
  return result;
}

// Offsets count inwards from the anchored edge, while D moves x to the left at each position.
// BottomRight with W 800, R 600, X 10, Y 5, D 0 and f 4 puts the text's right edge at 790 and its
// bottom at 591.
TextAnchor TextAnchorOf(int position, int W, int R, int X, int Y, int D, int f) {
  switch (position) {
    case TopLeft: return {X - D, Y + f, 0, 0};
    case TopRight: return {W - X - D, Y + f, 1, 0};
    case BottomLeft: return {X - D, R - f - Y, 0, 1};
    case TopCenter: return {W / 2 + X - D, Y + f, 2, 0};
    case BottomCenter: return {W / 2 + X - D, R - f - Y, 2, 1};
    case BottomRight:
    default: return {W - X - D, R - f - Y, 1, 1};
  }
}

DibPtr AddTextBand(StatusSink& sink, const PackedDib* image, const TextBandStyle& style, int position, int xOffset,
                   int yOffset, int depth, const std::string& text) {
  return DrawText(sink, image, style, kMaxDibSide, kMaxDibSide, position, xOffset, yOffset, depth, text);
}

DibPtr RenderTextBandPreview(StatusSink& sink, const PackedDib* image, const TextBandStyle& style, int maxWidth,
                             int maxHeight, int position, int xOffset, int yOffset, int depth,
                             const std::string& text) {
  return DrawText(sink, image, style, maxWidth, maxHeight, position, xOffset, yOffset, depth, text);
}

DecorationPreviewFit FitDecorationPreview(int w, int h, int cw, int ch) {
  DecorationPreviewFit fit;
  if (w <= 0 || h <= 0 || cw <= 0 || ch <= 0) return fit;
  // Compares cw / w with ch / h without dividing; the smaller ratio limits the fit. For 4000 x
  // 3000 in 800 x 800 the width limits: 800 x 600, top 100, scale 20.
  if (int64_t(cw) * h < int64_t(ch) * w) {
    fit.width = cw;
    fit.height = int(int64_t(cw) * h / w);
  } else {
    fit.height = ch;
    fit.width = int(int64_t(ch) * w / h);
  }
  fit.left = (cw - fit.width) / 2;
  fit.top = (ch - fit.height) / 2;
  fit.scalePercent = std::max(1, int(int64_t(fit.width) * 100 / w));
  return fit;
}

void DragOffsets(int position, int dx, int dy, int scalePercent, int& xOffset, int& yOffset) {
  const int scale = std::max(1, scalePercent);
  // At scale 20 a drag of 10 screen pixels is 50 image pixels. The sign turns at right and bottom
  // positions because TextAnchorOf subtracts the offset there.
  const int mx = dx * 100 / scale, my = dy * 100 / scale;
  const bool flipX = position == TopRight || position == BottomRight;
  const bool flipY = position == BottomLeft || position == BottomCenter || position == BottomRight;
  xOffset += flipX ? -mx : mx;
  yOffset += flipY ? -my : my;
}

}  // namespace lentiva
