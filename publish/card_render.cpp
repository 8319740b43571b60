// Plain prints, custom and fixed stereo cards, the print page bitmap and the
// card rendered as an image.
#include "publish/card_render.h"

#include <QPainter>

#include <algorithm>

#include "core/dib_qimage.h"
#include "core/out_of_memory.h"
#include "core/settings.h"
#include "core/text_band.h"
#include "shell/base/frame_state.h"
#include "shell/state/decoration_params.h"

namespace lentiva {
namespace {

// Red sits in the low byte and blue in the third, the reverse of QRgb: 0x0080FF gives red 255,
// green 128, blue 0.
QColor Colour(uint32_t colorref) { return QColor(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF); }

// Returns a null image for an empty or oversized request as well as for failed memory, but only
// the latter is noted as out of memory. `fill` has red in its low byte, as Colour expects.
QImage NewImage(int width, int height, uint32_t fill) {
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return {};
  QImage image(width, height, QImage::Format_RGB32);
  // A size it takes that Qt could not make is memory that ran out.
  if (image.isNull()) {
    NoteOutOfMemory();
    return {};
  }
  image.fill(Colour(fill));
  return image;
}

// The shared font is copied, so that a strip's height never reaches the next
// text band or the font dialog.
QFont StripFont(const CardLook& look, int height) {
  LogFont font = look.font;
  // Small strips can work out a font height of 0, so it is raised to 1. The width is cleared
  // because a width stored with the shared font would belong to that font's old height.
  font.lfHeight = std::max(1, height);
  font.lfWidth = 0;
  font.lfQuality |= kAntialiasedQuality;
  return FontFromLogFont(font);
}

void DrawLine(QPainter& p, const CardLook& look, int fontHeight, const QRect& rect, int flags, const std::string& text) {
  if (text.empty()) return;
  p.setFont(StripFont(look, fontHeight));
  p.setPen(Colour(look.textColor));
  p.drawText(rect, flags | Qt::TextSingleLine, QString::fromStdString(text));
}

// A size outside 1 to 5 counts as 5. The two-line strips add 5 and divide by ten, so size 1 gives
// 6/10 of the full letter height and size 5 gives all of it.
int TextSize(const CardLook& look) { return look.textSize >= 1 && look.textSize <= 5 ? look.textSize : 5; }

}  // namespace

// Takes the texts, colours, positions and font from the frame state and settings in one go. The
// drawing code below reads only the CardLook it is handed, so a later change in the frame does not
// reach a card being drawn.
CardLook CurrentCardLook() {
  const FrameState& f = frame();
  CardLook look;
  look.title = f.CardTitle;
  look.description = f.CardDescription;
  look.author = f.CardAuthor;
  look.textColor = static_cast<uint32_t>(f.dwTxtcol2);
  look.backgroundColor = static_cast<uint32_t>(f.dwBGcol);
  look.textSize = f.nFsize;
  look.classicPosition = f.nClassic_card_position;
  look.cabinetPosition = f.nCabinet_card_position;
  look.font = logFontSetting();
  return look;
}

QImage DibToRgb32(const PackedDib* dib) {
  QImage bgr = DibToBgrImage(dib);
  if (bgr.isNull()) return {};
  QImage rgb = bgr.convertToFormat(QImage::Format_RGB32);
  if (rgb.isNull()) NoteOutOfMemory();  // a copy that could not be made
  return rgb;
}

// Null for a null image, one too large, or a DIB that could not be created. The pixels go through
// BGR888 because the DIB is made with 24 bits per pixel.
DibPtr Rgb32ToDib(const QImage& image) {
  if (image.isNull() || image.width() > 65535 || image.height() > 65535) return nullptr;
  DibPtr dib = CreateDib(image.width(), image.height(), 24);
  if (!dib) return nullptr;
  CopyBgrImageToDib(image.convertToFormat(QImage::Format_BGR888), dib.get());
  return dib;
}

QImage MakeSepiaCopy(const QImage& source) {
  if (source.isNull()) return {};
  QImage image = source.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = row[x];
      // The weights add up to 1, so the grey stays within a byte. Red keeps the grey while green
      // and blue are scaled down: a grey of 200 becomes (200, 184, 160).
      const int grey = static_cast<int>(0.114 * qBlue(c) + 0.587 * qGreen(c) + 0.299 * qRed(c));
      row[x] = qRgb(grey, grey * 235 / 255, grey * 205 / 255);
    }
  }
  return image;
}

// The ellipse is twice the mask's size, so only its top left quarter lands in the image: white
// inside the curve, black or the card colour outside. DrawCorner needs one mask of each kind,
// equal in size.
QImage MakeCornerMask(int width, int height, bool useBackground, const CardLook& look) {
  QImage mask = NewImage(width, height, useBackground ? look.backgroundColor : 0);
  if (mask.isNull()) return mask;
  QPainter p(&mask);
  p.setPen(Qt::white);
  p.setBrush(Qt::white);
  p.drawEllipse(QRect(0, 0, 2 * width, 2 * height));
  return mask;
}

QImage MakeCentredTextStrip(int width, int height, const std::string& first, const std::string& second,
                            uint32_t background, const CardLook& look) {
  QImage strip = NewImage(width, height, background);
  if (strip.isNull()) return strip;
  QPainter p(&strip);
  // n runs from 6 to 10. In a strip 100 high, size 5 gives letters of 50 and 33, size 1 letters of
  // 30 and 19. The first line stands on the bottom of the upper three fifths, the second is
  // centred in the lower half.
  const int n = TextSize(look) + 5;
  DrawLine(p, look, n * (height / 2) / 10, QRect(0, 0, width, height * 3 / 5), Qt::AlignHCenter | Qt::AlignBottom,
           first);
  DrawLine(p, look, n * (height / 3) / 10, QRect(0, height / 2, width, height - height / 2), Qt::AlignCenter, second);
  return strip;
}

QImage MakeRightAlignedTextLine(int width, int height, const std::string& text, uint32_t background,
                                const CardLook& look) {
  QImage strip = NewImage(width, height, background);
  if (strip.isNull()) return strip;
  QPainter p(&strip);
  // The letters take the whole height of the strip; the look's text size has no effect here.
  DrawLine(p, look, height, QRect(0, 0, width, height), Qt::AlignRight | Qt::AlignTop, text);
  return strip;
}

QImage MakeLeftAlignedTextStrip(int width, int height, const std::string& first, const std::string& second,
                                uint32_t background, const CardLook& look) {
  QImage strip = NewImage(width, height, background);
  if (strip.isNull()) return strip;
  QPainter p(&strip);
  const int n = TextSize(look) + 5;
  DrawLine(p, look, n * (height * 3 / 5) / 10, QRect(0, 0, width, height), Qt::AlignLeft | Qt::AlignTop, first);
  // Repeats the first line's letter height, so the second line starts right below it at every text
  // size. In a strip 60 high, size 5 gives letters of 36 and y = 36; size 1 gives 21 for both.
  const int y = (height * 3 / 5) * n / 10;
  DrawLine(p, look, n * (height / 3) / 10, QRect(0, y, width, std::max(1, height - y)), Qt::AlignLeft | Qt::AlignTop,
           second);
  return strip;
}

namespace {

// Rounds the corners of one picture window: outside the quarter ellipse the
// card colour shows, inside the picture stays.
struct CornerMasks {
  QImage black, background;
};

CornerMasks Masks(int w, int h, const CardLook& look) {
  return {MakeCornerMask(w, h, false, look), MakeCornerMask(w, h, true, look)};
}

// x, y is the window's corner point, and mirroring makes the mask extend left or up from it. The
// first operation turns what lies outside the curve white, since the inverted black mask is all
// ones; the second ANDs the card colour into that white. Inside the curve both leave the picture
// alone. In the other order the outside would end up white.
void DrawCorner(QPainter& p, const CornerMasks& m, int x, int y, bool mirrorX, bool mirrorY) {
  const QImage black = m.black.mirrored(mirrorX, mirrorY);
  const QImage background = m.background.mirrored(mirrorX, mirrorY);
  const int left = mirrorX ? x - black.width() : x;
  const int top = mirrorY ? y - black.height() : y;
  p.setCompositionMode(QPainter::RasterOp_NotSourceOrDestination);
  p.drawImage(left, top, black);
  p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
  p.drawImage(left, top, background);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Corners of the windows and the outline; nothing when the top masks have no pixels.
void FinishWindows(QPainter& p, const QRect* windows, int count, int x, int y, int w, int cardHeight, int penWidth,
                   const CardDrawOptions& o, const CardLook& look) {
  // Corner sizes are thousandths of the card's width, the heights too: at w = 2000 a corner width
  // of 50 is 100 pixels. If either comes to 0 the masks are null, and the outline is left out
  // along with the corners.
  const CornerMasks top = Masks(w * o.cornerWidth / 1000, w * o.cornerHeight / 1000, look);
  if (top.black.isNull() || top.background.isNull()) return;
  const int side = w * o.cornerRadius / 1000;
  // The bottom corners are square and exist only for rounded windows; an arch alone rounds just
  // the top. A radius that comes to 0 pixels skips the bottom corners but keeps the top ones and
  // the outline.
  const CornerMasks bottom = o.rounded == 1 ? Masks(side, side, look) : CornerMasks{};
  for (int i = 0; i < count; ++i) {
    const QRect& r = windows[i];
    const int right = r.x() + r.width(), lower = r.y() + r.height();
    if (o.arch == 1 || o.rounded == 1) {
      DrawCorner(p, top, r.x(), r.y(), false, false);
      DrawCorner(p, top, right, r.y(), true, false);
    }
    if (o.rounded == 1 && !bottom.black.isNull()) {
      DrawCorner(p, bottom, r.x(), lower, false, true);
      DrawCorner(p, bottom, right, lower, true, true);
    }
  }
  if (o.showRectangle == 1) {
    p.setPen(QPen(Qt::black, penWidth));
    p.setBrush(Qt::NoBrush);
    // QPainter runs the right and bottom lines at x + width and y + height, so one is taken off to
    // put them on the card's last column and row.
    p.drawRect(QRect(x, y, w - 1, cardHeight - 1));
  }
}

// Takes edges instead of sizes, with x1 and y1 just outside the rectangle, so parts given the same
// edge meet without gap or overlap. Crossed edges give an empty rectangle, not a negative size.
QRect Span(int x0, int y0, int x1, int y1) { return QRect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)); }

// Lays the card out in thousandths of its width, fits the two picture windows to the image, then
// paints background, texts, pictures and corners in that order. `h` only sets the length of the
// rotated text strips; the card's height follows from `w` and the style.
void DrawFixedCard(QPainter& p, const QImage& image, int x, int y, int w, int h, const CardTexts& texts, int style,
                   int penWidth, const CardDrawOptions& o, const CardLook& look) {
  const int64_t W = image.width(), H = image.height();
  const int pos = style == kCabinetCard ? look.cabinetPosition : look.classicPosition;
  auto px = [&](int64_t k) { return static_cast<int>(x + w * k / 1000); };
  // Heights are scaled by the card's width as well, so one unit is the same length both ways: at w
  // = 2000, 78 is 156 pixels across or down.
  auto py = [&](int64_t k) { return static_cast<int>(y + w * k / 1000); };
  int cardHeight = 500, a0 = 0, a1 = 0, b0 = 0, b1 = 0, top = 0, bottom = 0;
  bool wide = false;
  switch (style) {
    case kClassicCard:
    case kCabinetCard: {
      const bool cabinet = style == kCabinetCard;
      cardHeight = cabinet ? 607 : 500;
      // Tests whether half the image is at least as wide in proportion as the largest window, 420
      // by 525 (4/5) or 420 by 460 (21/23). If so the window keeps its full width and loses
      // height, otherwise the reverse.
      wide = cabinet ? W >= 2 * (4 * H / 5) : W >= 2 * (21 * H / 23);
      if (wide) {
        // The two windows are 840 wide together, so this height keeps the image's proportions. A
        // classic card with an image of 2000 x 1000 gets hh = 420, from pos + 20 to pos + 440,
        // centred in the 460 available.
        const int hh = static_cast<int>(840 * H / std::max<int64_t>(W, 1));
        a0 = 78, a1 = 498, b0 = 502, b1 = 922;
        top = pos + (cabinet ? 262 : 230) - hh / 2;
        bottom = top + hh;
      } else {
        // The height is fixed and the width f follows from half the image: 1600 x 1000 on a
        // classic card gives f = 368, so the windows span 104 to 472 and 528 to 896. The centres
        // 288 and 712 are those of the full-width windows.
        const int f = static_cast<int>(cabinet ? 525 * W / std::max<int64_t>(2 * H, 1) : 230 * W / std::max<int64_t>(H, 1));
        const int half = f / 2;
        a0 = 288 - half, a1 = 288 + (f - half), b0 = 712 - half, b1 = 712 + (f - half);
        top = pos;
        bottom = pos + (cabinet ? 525 : 460);
      }
      break;
    }
    case kHolmesCard:
    case kFormat6x13Card: {
      const bool holmes = style == kHolmesCard;
      cardHeight = 667;
      // The same two-way fit with other window sizes. At the limit both ways agree: a 2000 x 1000
      // image in kFormat6x13Card gives windows of 104 to 437 and 563 to 896, from 271 to 604, by
      // either branch.
      wide = holmes ? W >= 2 * (86 * H / 100) : W >= 2 * H;
      if (wide) {
        const int hh = static_cast<int>((holmes ? 896 : 666) * H / std::max<int64_t>(W, 1));
        if (holmes)
          a0 = 42, a1 = 490, b0 = 510, b1 = 958;
        else
          a0 = 104, a1 = 437, b0 = 563, b1 = 896;
        top = (holmes ? 375 : 437) - hh / 2;
        bottom = top + hh;
      } else {
        const int f = static_cast<int>(holmes ? 261 * W / std::max<int64_t>(H, 1) : 333 * W / std::max<int64_t>(2 * H, 1));
        const int half = f / 2;
        const int c0 = holmes ? 266 : 270, c1 = holmes ? 734 : 729;
        a0 = c0 - half, a1 = c0 - half + f, b0 = c1 - half, b1 = c1 - half + f;
        top = holmes ? 114 : 271;
        bottom = holmes ? 636 : 604;
      }
      break;
    }
  }
  const int cardPixels = static_cast<int>(int64_t(w) * cardHeight / 1000);
  p.fillRect(QRect(x, y, w, cardPixels), Colour(look.backgroundColor));
  const uint32_t bg = look.backgroundColor;
  if (style == kClassicCard || style == kCabinetCard) {
    // The strip is made lying down and turned, so the left text reads upwards and the right one
    // downwards. Each fills a margin of 78 thousandths, which the windows leave free, and is
    // stretched if `h` differs from the card's height.
    const QImage strip = MakeCentredTextStrip(h, w * 78 / 1000, texts.title, texts.description, bg, look);
    if (!strip.isNull()) {
      const int thickness = w * 78 / 1000;
      p.drawImage(QRect(x, y, thickness, cardPixels), strip.transformed(QTransform().rotate(-90)));
      p.drawImage(QRect(px(922), y, thickness, cardPixels), strip.transformed(QTransform().rotate(90)));
    }
    // The author line is 20 thousandths high and goes directly below the pictures, so it is drawn
    // only where that fits. At pos = 19 a full-height classic window ends at 479 and the line at
    // 499, within the card's 500.
    if (pos < (style == kClassicCard ? 20 : 60)) {
      const QImage author = MakeRightAlignedTextLine(w * 422 / 1000, w * 20 / 1000, texts.author, bg, look);
      if (!author.isNull()) p.drawImage(px(500), py(bottom), author);
    }
  } else {
    const QImage strip = MakeLeftAlignedTextStrip(w * 500 / 1000, w * 60 / 1000, texts.title, texts.description, bg, look);
    if (!strip.isNull()) p.drawImage(px(42), py(28), strip);
    // Drawn after the title strip on purpose: the two overlap between 500 and 542 across and 68
    // and 88 down, and the opaque author line has to end up on top.
    const QImage author = MakeRightAlignedTextLine(w * 458 / 1000, w * 20 / 1000, texts.author, bg, look);
    if (!author.isNull()) p.drawImage(px(500), py(68), author);
  }
  const QImage source = o.sepia == 1 ? MakeSepiaCopy(image) : image;
  // With an odd width the middle column belongs to neither half: a width of 1001 gives columns 0
  // to 499 and 501 to 1000, so both windows show the same number of columns.
  const int half = static_cast<int>(W / 2);
  const QRect windows[2] = {Span(px(a0), py(top), px(a1), py(bottom)), Span(px(b0), py(top), px(b1), py(bottom))};
  p.drawImage(windows[0], source, QRect(0, 0, half, static_cast<int>(H)));
  p.drawImage(windows[1], source, QRect(static_cast<int>(W) - half, 0, half, static_cast<int>(H)));
  FinishWindows(p, windows, 2, x, y, w, cardPixels, penWidth, o, look);
}

// Unlike the fixed cards this one fills the whole of w by h. Its windows follow the card's size,
// and the image is cropped to make room for the text.
void DrawCustomCard(QPainter& p, const QImage& image, int x, int y, int w, int h, const CardTexts& texts, int penWidth,
                    const CardDrawOptions& o, const CardLook& look) {
  const int64_t H = image.height();
  const int border = w / 250;
  const QColor bg = Colour(look.backgroundColor);
  p.fillRect(QRect(x, y, w, h), bg);
  int bandTop, bandBottom, stripTop, stripHeight;
  if (o.textOnTop == 1) {
    bandTop = y + h * 100 / 1000;
    bandBottom = y + h * 990 / 1000;
    stripTop = y;
    stripHeight = h * 100 / 1000;
  } else {
    bandTop = y + h * 10 / 1000;
    bandBottom = y + h * 900 / 1000;
    stripTop = bandBottom;
    // Takes whatever is left below the pictures instead of a tenth of `h`, so rounding leaves no
    // uncovered row at the bottom.
    stripHeight = y + h - bandBottom;
  }
  const int stripWidth = x + w * 498 / 1000 - (x + border);
  const QImage strip =
      MakeCentredTextStrip(stripWidth, stripHeight, texts.title, texts.description, look.backgroundColor, look);
  if (!strip.isNull()) {
    p.drawImage(x + border, stripTop, strip);
    p.drawImage(x + w * 502 / 1000, stripTop, strip);
  }
  const QImage source = o.sepia == 1 ? MakeSepiaCopy(image) : image;
  const int sourceHeight = static_cast<int>(H * 89 / 100);
  // Of 1000 rows, 890 are used, starting at row 10. They fill 89 hundredths of the card, so a card
  // as high as the image shows them unscaled; text on top moves the same rows down instead of
  // choosing others.
  const int sourceTop = static_cast<int>(H - H / 10 - sourceHeight);
  p.drawImage(Span(x, bandTop, x + w, bandBottom), source, QRect(0, sourceTop, image.width(), sourceHeight));
  // The picture was painted across the full width in one piece, so the side borders and the middle
  // gap are laid over it afterwards. The windows below describe what stays visible, which is where
  // the corners belong.
  p.fillRect(Span(x, y, x + border, y + h), bg);
  p.fillRect(Span(x + w * 498 / 1000, y, x + w * 502 / 1000, y + h), bg);
  p.fillRect(Span(x + w - border, y, x + w, y + h), bg);
  const QRect windows[2] = {Span(x + border, bandTop, x + w * 498 / 1000, bandBottom),
                            Span(x + w * 502 / 1000, bandTop, x + w - border, bandBottom)};
  FinishWindows(p, windows, 2, x, y, w, h, penWidth, o, look);
}

}  // namespace

// Draws one item, plain or as a card, at x, y in the painter's pixels; a null image or empty size
// draws nothing. The painter's state is saved and restored, so callers find their own pen, font
// and hints unchanged.
void DrawStereoCard(QPainter& p, const QImage& image, int x, int y, int w, int h, const CardTexts& texts, int style,
                    int isCard, int penWidth, const CardDrawOptions& o, const CardLook& look) {
  if (image.isNull() || w <= 0 || h <= 0) return;
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.setRenderHint(QPainter::Antialiasing, false);
  if (isCard == 0) {
    if (!texts.title.empty() || !texts.description.empty()) {
      // The text of a plain print lies below the picture, outside the given rectangle. The bitmap
      // needs another tenth of `h` there, or the text is cut off.
      const QImage strip = MakeCentredTextStrip(w, h * 100 / 1000, texts.title, texts.description, 0xFFFFFF, look);
      if (!strip.isNull()) p.drawImage(x, y + h, strip);
    }
    p.drawImage(QRect(x, y, w, h), image);
  } else if (style >= kClassicCard && style <= kCabinetCard) {
    DrawFixedCard(p, image, x, y, w, h, texts, style, penWidth, o, look);
  } else {
    DrawCustomCard(p, image, x, y, w, h, texts, penWidth, o, look);
  }
  p.restore();
}

// Finds the card size at which the image is shown at about its own resolution. W and H are the
// image's size, t and u receive the card's width and height; for other styles the canvas is the
// image itself.
void CardCanvasSize(int style, int W, int H, int& t, int& u) {
  const int64_t w = W, h = H;
  switch (style) {
    case kClassicCard:
      t = static_cast<int>(w * 1000 / 840);
      u = t / 2;
      // The pictures take 840 of 1000 across and at most 460 of 500 down, and the smaller card
      // wins. An image of 1680 x 1000 gives 2000 x 1000; at 1680 x 800 the height limits it to 869
      // and the width becomes 1738.
      if (u > h * 500 / 460) u = static_cast<int>(h * 500 / 460), t = 2 * u;
      return;
    case kCabinetCard:
      t = static_cast<int>(w * 1000 / 840);
      u = static_cast<int>(int64_t(t) * 607 / 1000);
      if (u > h * 607 / 525) u = static_cast<int>(h * 607 / 525), t = static_cast<int>(int64_t(u) * 1000 / 607);
      return;
    case kHolmesCard:
    case kFormat6x13Card:
      t = static_cast<int>(w * 1000 / 812);
      u = 4 * t / 6;
      if (u > h * 500 / 378) u = static_cast<int>(h * 500 / 378), t = 6 * u / 4;
      return;
    default:
      t = W;
      u = H;
  }
}

QRect LayoutInPrinterDots(const PrintLayout& l, const PrinterPageMetrics& p) {
  // A layout unit is a hundredth of the unit of horzSize and vertSize. With horzSize 200 and
  // horzRes 4000, a left of 1000 is dot 200, less the physical offset. The offset applies to
  // positions only, not to sizes.
  const int64_t sx = int64_t(p.horzSize) * 100, sy = int64_t(p.vertSize) * 100;
  const int x = MulDiv(l.left, p.horzRes, sx) - p.physicalOffsetX;
  const int y = MulDiv(l.top, p.vertRes, sy) - p.physicalOffsetY;
  return QRect(x, y, MulDiv(l.width, p.horzRes, sx), MulDiv(l.height, p.vertRes, sy));
}

QRect PrintJobPlace(PrintState& s, int imageWidth, int imageHeight) {
  const PrinterPageMetrics& p = s.printerPage;
  QRect place = LayoutInPrinterDots(s.printLayout, p);
  if (place.width() <= 0) {
    place.setWidth(p.horzRes - place.x());
    // The size chosen for an empty box is written back in layout units, so `s` is changed for
    // later calls. The fit to the image further down is not written back and affects only the
    // returned rectangle.
    s.printLayout.width = MulDiv(place.width(), p.horzSize * 100, p.horzRes);
  }
  if (place.height() <= 0) {
    place.setHeight(std::min(p.vertRes - place.y(), place.width() * 3 / 4));
    s.printLayout.height = MulDiv(place.height(), p.vertSize * 100, p.vertRes);
  }
  // The box may be another picture's (a card's, after printing one): the
  // image keeps its own proportions inside it, from the box's corner.
  if (s.printCardMode != 1 && imageWidth > 0 && imageHeight > 0 && place.width() > 0 && place.height() > 0) {
    // A box within a dot of the image's proportions is the image's own.
    const int fittedHeight = MulDiv(place.width(), imageHeight, imageWidth);
    // In a 400 x 300 box an image of 1000 x 500 gets the height 200, while one of 500 x 500 would
    // need a height of 400 and gets the width 300 instead.
    const int fittedWidth = MulDiv(place.height(), imageWidth, imageHeight);
    if (fittedHeight < place.height() - 1)
      place.setHeight(std::max(1, fittedHeight));
    else if (fittedWidth < place.width() - 1)
      place.setWidth(std::max(1, fittedWidth));
  }
  return place;
}

// Builds the bitmap to print and the rectangle of printer dots it goes to. Failure shows as a null
// plan.bitmap, which the caller has to test. In page mode the bitmap covers the whole page,
// otherwise only this picture or card.
PrintPagePlan ComposePrintPage(const PackedDib* dib, int x, int y, int w, int h, PrintState& state,
                               const CardLook& look) {
  PrintPagePlan plan;
  const QImage image = DibToRgb32(dib);
  if (image.isNull()) return plan;
  const CardDrawOptions& o = state.cardDrawOptions;
  const PrinterPageMetrics& page = state.printerPage;
  const bool cardMode = state.printCardMode == 1;
  const int W = image.width(), H = image.height();
  if (o.dotForDot == 1 && !cardMode) w = W, h = H;
  int t = W, u = H;
  if (cardMode) CardCanvasSize(o.style, W, H, t, u);
  if (t <= 0 || u <= 0) return plan;
  const bool fullPage = cardMode && o.fullPageBackground == 1;
  plan.pageMode = fullPage || state.printPageItemCount > 0;
  int originX = 0, originY = 0, v = 100;
  if (plan.pageMode) {
    // A destination narrower than a hundredth of the canvas still gets a scale.
    v = std::max(1, MulDiv(w, 100, t));
    // RenderStereoCardToDib reads this page size from the state when it renders a card with a
    // full-page background.
    state.cardPageWidth = page.horzRes;
    state.cardPageHeight = page.vertRes;
    plan.bitmap = NewImage(MulDiv(page.horzRes, 100, v), MulDiv(page.vertRes, 100, v),
                           fullPage ? look.backgroundColor : 0xFFFFFF);
    originX = MulDiv(x, 100, v);
    originY = MulDiv(y, 100, v);
    plan.destination = QRect(0, 0, page.horzRes, page.vertRes);
  } else {
    int bitmapHeight = u;
    if (!cardMode && o.textsAllowed == 1) {
      // Makes room for the text DrawStereoCard puts below a plain picture. Bitmap and destination
      // grow by the same tenth, so the picture keeps its scale: 1000 rows become 1100.
      bitmapHeight = static_cast<int>(int64_t(u) * 1100 / 1000);
      h = static_cast<int>(int64_t(h) * 1100 / 1000);
    }
    plan.bitmap = NewImage(t, bitmapHeight, 0xFFFFFF);
    plan.destination = QRect(x, y, w, h);
  }
  if (plan.bitmap.isNull()) return plan;
  QPainter p(&plan.bitmap);
  const int64_t sx = int64_t(page.horzSize) * 100, sy = int64_t(page.vertSize) * 100;
  for (int i = 0; i < state.printPageItemCount; ++i) {
    const PrintPageItem& item = state.printPageItems[i];
    if (!item.fullDib) continue;
    const QImage full = DibToRgb32(item.fullDib.get());
    // Goes from layout units to printer dots and then to bitmap pixels. Collected items force page
    // mode, so v is always the page's scale here, not the initial 100.
    int xi = MulDiv(MulDiv(item.left, page.horzRes, sx) - page.physicalOffsetX, 100, v);
    int yi = MulDiv(MulDiv(item.top, page.vertRes, sy) - page.physicalOffsetY, 100, v);
    int wi = MulDiv(MulDiv(item.width, page.horzRes, sx), 100, v);
    int hi = MulDiv(MulDiv(item.height, page.vertRes, sy), 100, v);
    if (item.dotForDot == 1 && item.isCard == 0) wi = full.width(), hi = full.height();
    // Texts, style and card mode are the item's own, but corners, sepia, colours and font come
    // from the current options and look. A picture that failed to convert is null and is skipped
    // inside.
    DrawStereoCard(p, full, xi, yi, wi, hi, {item.title, item.description, item.author}, item.style, item.isCard, 2, o,
                   look);
  }
  CardTexts texts;
  if (cardMode || o.textsAllowed == 1) texts = {look.title, look.description, look.author};
  // Drawn last, so the current picture covers any collected item it overlaps. Its size is the
  // canvas size t by u, because scaling to printer dots is left to plan.destination.
  DrawStereoCard(p, image, originX, originY, t, u, texts, o.style, state.printCardMode, 2, o, look);
  return plan;
}

// Renders the current card alone, without the collected page items, and changes nothing in the
// state. Null when the image, the canvas or the bitmap cannot be made.
DibPtr RenderStereoCardToDib(const PackedDib* dib, int32_t printWidth, int32_t left, int32_t top,
                             const PrintState& state, const CardLook& look) {
  const QImage image = DibToRgb32(dib);
  if (image.isNull()) return nullptr;
  const CardDrawOptions& o = state.cardDrawOptions;
  int d = 0, g = 0;
  CardCanvasSize(o.style, image.width(), image.height(), d, g);
  if (d <= 0 || g <= 0) return nullptr;
  QImage bitmap;
  int originX = 0, originY = 0;
  if (o.fullPageBackground == 1) {
    const int a = std::max(1, MulDiv(printWidth, 100, d));
    // The page size is the one ComposePrintPage stored in the state. While it is still 0, NewImage
    // returns a null image and the function gives up.
    bitmap = NewImage(MulDiv(state.cardPageWidth, 100, a), MulDiv(state.cardPageHeight, 100, a), look.backgroundColor);
    originX = MulDiv(left, 100, a);
    originY = MulDiv(top, 100, a);
  } else {
    bitmap = NewImage(d, g, 0xFFFFFF);
  }
  if (bitmap.isNull()) return nullptr;
  {
    // The painter lives in its own block so that it has finished with the bitmap before Rgb32ToDib
    // reads it.
    QPainter p(&bitmap);
    DrawStereoCard(p, image, originX, originY, d, g, {look.title, look.description, look.author}, o.style,
                   state.printCardMode, 2, o, look);
  }
  return Rgb32ToDib(bitmap);
}

}  // namespace lentiva
