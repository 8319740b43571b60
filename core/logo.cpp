/*
 * Places a logo on a copy of an image. Both public entry points go through Compose, which loads
 * the logo as 24-bit, has the band and window made by ComposeBandWindow, asks LogoCorner for the
 * position and copies the pixels that fall inside the result and are not the transparent colour.
 * The built-in logo is painted with Qt once, reduced to sixteen colours and kept for the life of
 * the program; callers get duplicates of it.
 */
#include "core/logo.h"

#include <QFont>
#include <QPainter>
#include <mutex>

#include "core/any_file_loader.h"
#include "core/decoration_settings.h"
#include "core/dib_qimage.h"
#include "core/text_band.h"

namespace lentiva {
namespace {

// The sixteen colours of the built-in logo (the classic 16-colour set).
constexpr uint32_t kLogoPalette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                       0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// Picks the entry with the smallest squared distance over red, green and blue. The largest
// possible distance, 3 * 255 * 255 = 195075, is below the starting value, so an entry is found for
// any colour; on a tie the lower index stays.
int NearestLogoColour(QRgb c) {
  int best = 0;
  int bestDistance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    const int dr = qRed(c) - int(kLogoPalette[i] >> 16), dg = qGreen(c) - int((kLogoPalette[i] >> 8) & 0xFF),
              db = qBlue(c) - int(kLogoPalette[i] & 0xFF);
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) bestDistance = d, best = i;
  }
  return best;
}

// Drawn once: white ground, a dark band with the name in red and cyan
// slightly apart (a small anaglyph), reduced to the sixteen colours.
DibPtr DrawBuiltInLogo() {
  QImage art(kBuiltInLogoWidth, kBuiltInLogoHeight, QImage::Format_RGB32);
  art.fill(Qt::white);
  {
    // The painter lives in its own block so that it has finished with the picture before the
    // pixels are read below.
    QPainter p(&art);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(2, 2, kBuiltInLogoWidth - 4, kBuiltInLogoHeight - 4, QColor(0, 0, 128));
    QFont font("DejaVu Sans");
    font.setPixelSize(26);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    const QRect r(0, 0, kBuiltInLogoWidth, kBuiltInLogoHeight);
    p.setPen(QColor(255, 0, 0));
    p.drawText(r.translated(-2, 0), Qt::AlignCenter, "LENTIVA 3D");
    p.setPen(QColor(0, 255, 255));
    p.drawText(r.translated(2, 0), Qt::AlignCenter, "LENTIVA 3D");
    // White goes on last and covers the middle of both shifted copies, which leaves red showing at
    // the left edges of the letters and cyan at the right.
    p.setPen(QColor(255, 255, 255));
    p.drawText(r, Qt::AlignCenter, "LENTIVA 3D");
  }
  DibPtr logo = CreateDib(kBuiltInLogoWidth, kBuiltInLogoHeight, 4);
  if (!logo) return nullptr;
  RgbQuad* table = GetDibColorTable(logo.get());
  for (int i = 0; i < 16; ++i) {
    table[i].rgbRed = uint8_t(kLogoPalette[i] >> 16);
    table[i].rgbGreen = uint8_t(kLogoPalette[i] >> 8);
    table[i].rgbBlue = uint8_t(kLogoPalette[i]);
    table[i].rgbReserved = 0;
  }
  for (int y = 0; y < kBuiltInLogoHeight; ++y) {
    // The picture counts rows from the top and the DIB from the bottom, so picture row 0 goes to
    // DIB row 37.
    uint8_t* row = DibRow(logo.get(), kBuiltInLogoHeight - 1 - y);
    for (int x = 0; x < kBuiltInLogoWidth; ++x) {
      const int index = NearestLogoColour(art.pixel(x, y));
      // Two pixels share a byte, the even one in the high half: index 4 at x = 0 and 15 at x = 1
      // give 0x4F. The mask keeps the neighbour's half.
      row[x / 2] = uint8_t(x % 2 == 0 ? (row[x / 2] & 0x0F) | (index << 4) : (row[x / 2] & 0xF0) | index);
    }
  }
  return logo;
}

DibPtr Compose(const PackedDib* image, const LogoStyle& s, int maxWidth, int maxHeight, int position, int X, int Y,
               int D, const std::string& logoFile) {
  if (!image) return nullptr;
  DibPtr logo = LoadLogoImage(logoFile);
  if (!logo) return nullptr;
  const BandLayout band{BandZoneHeight(s.UseLogoZone, s.LogoZoneHeight), s.logoZoneOnImage, s.LogoZoneColor, position};
  DibPtr result = ComposeBandWindow(image, band, maxWidth, maxHeight);
  if (!result) return nullptr;
  const int W = GetDibWidth(result.get()), R = GetDibHeight(result.get());
  const int w = GetDibWidth(logo.get()), h = GetDibHeight(logo.get());
  // Centres the logo in the band: a zone of 60 and a logo 38 high give 11. A zone of 20 gives -9,
  // so the logo sticks out of the band on both sides.
  const int l = band.zone <= 0 ? 0 : (band.zone - h) / 2;
  int x0 = 0, y0 = 0;
  LogoCorner(position, W, R, w, h, X, Y, D, l, x0, y0);
  const bool keyed = s.UseLogoTransparencyColor != 0;
  // The low byte is red here, so 0x0000FF means red, the reverse of the order in kLogoPalette.
  const uint8_t kr = uint8_t(s.LogoTransparencyColor), kg = uint8_t(s.LogoTransparencyColor >> 8),
                kb = uint8_t(s.LogoTransparencyColor >> 16);
  for (int j = 0; j < h; ++j) {
    const int64_t ty = int64_t(y0) + j;
    // Offsets may push the logo partly or wholly off the image; rows and columns outside are
    // skipped, and the 64-bit sums cannot overflow.
    if (ty < 0 || ty >= R) continue;
    const uint8_t* src = DibRow(logo.get(), h - 1 - j);
    uint8_t* dst = DibRow(result.get(), int(R - 1 - ty));
    for (int i = 0; i < w; ++i) {
      const int64_t tx = int64_t(x0) + i;
      if (tx < 0 || tx >= W) continue;
      const uint8_t* p = src + 3 * i;
      if (keyed && p[0] == kb && p[1] == kg && p[2] == kr) continue;
      std::copy(p, p + 3, dst + 3 * tx);
    }
  }
  return result;
}

}  // namespace

DibPtr BuiltInLogo() {
  static DibPtr logo;
  static std::once_flag once;
  std::call_once(once, [] { logo = DrawBuiltInLogo(); });
  // Each caller owns its copy and may change it without touching the shared one.
  return DuplicateDib(logo.get());
}

DibPtr LoadLogoImage(const std::string& logoFile) {
  DibPtr logo = logoFile.empty() ? BuiltInLogo() : LoadAnyImageAsDib24(logoFile);
  // ConvertDibTo24Bit returns null for an image that already has 24 bits, so without the depth
  // test such a logo would be lost.
  if (logo && GetDibBitCount(logo.get()) != 24) logo = ConvertDibTo24Bit(logo.get());
  return logo;
}

// X and Y count inwards from the chosen edge, while D moves the logo left in every position. With
// W = 1000, w = 302, X = 10 and D = 4, x0 is 6 at the left, 355 in the centre and 684 at the
// right. A position not listed is placed at the bottom right.
void LogoCorner(int position, int W, int R, int w, int h, int X, int Y, int D, int l, int& x0, int& y0) {
  const bool top = position == TopLeft || position == TopRight || position == TopCenter;
  y0 = top ? l + Y : R - h - l - Y;
  switch (position) {
    case TopLeft: case BottomLeft: x0 = X - D; break;
    case TopCenter: case BottomCenter: x0 = (W - w) / 2 + X - D; break;
    default: x0 = W - w - X - D; break;
  }
}

DibPtr AddLogo(const PackedDib* image, const LogoStyle& style, int position, int xOffset, int yOffset, int depth,
               const std::string& logoFile) {
  // kMaxDibSide is the largest side CreateDib accepts, so the full result takes the same path as
  // the preview with the widest limits.
  return Compose(image, style, kMaxDibSide, kMaxDibSide, position, xOffset, yOffset, depth, logoFile);
}

DibPtr RenderLogoPreview(const PackedDib* image, const LogoStyle& style, int maxWidth, int maxHeight, int position,
                         int xOffset, int yOffset, int depth, const std::string& logoFile) {
  return Compose(image, style, maxWidth, maxHeight, position, xOffset, yOffset, depth, logoFile);
}

}  // namespace lentiva
