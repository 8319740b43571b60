// Drawing what the print dialogs lay out: a plain print image with its text
// strip, a custom stereo card or one of the four fixed card formats; the page
// bitmap a print job sends to the printer; a card rendered into a new image.
// Everything paints unsmoothed on QImages, so it runs headless.
#pragma once

#include <string>

#include <QImage>
#include <QRect>

#include "core/packed_dib.h"
#include "platform/win_layout.h"
#include "publish/print_layout.h"

class QPainter;

namespace lentiva {

// The card texts, colours and positions (the frame's settings at call time).
struct CardLook {
  std::string title, description, author;
  uint32_t textColor = 0;               // COLORREF, red in the low byte
  uint32_t backgroundColor = 0xFFFF80;  // COLORREF
  int textSize = 5;                     // nFsize 1..5
  int classicPosition = 4, cabinetPosition = 10;
  LogFont font{};
};
// The look from the frame's settings and the shared font.
CardLook CurrentCardLook();

struct CardTexts {
  std::string title, description, author;
};

// The helpers; each returns a new RGB32 image (null when a side is 0 or less).
QImage MakeSepiaCopy(const QImage& image);
QImage MakeCornerMask(int width, int height, bool useBackground, const CardLook& look);
QImage MakeCentredTextStrip(int width, int height, const std::string& first, const std::string& second,
                            uint32_t background, const CardLook& look);
QImage MakeRightAlignedTextLine(int width, int height, const std::string& text, uint32_t background,
                                const CardLook& look);
QImage MakeLeftAlignedTextStrip(int width, int height, const std::string& first, const std::string& second,
                                uint32_t background, const CardLook& look);

// Draws the image (RGB32, its left half the left eye for cards) into
// (x, y, w, h) of the painter's device as a plain print (isCard 0), a custom
// card (style 0) or a fixed card (styles 1 to 4).
void DrawStereoCard(QPainter& painter, const QImage& image, int x, int y, int w, int h, const CardTexts& texts,
                    int style, int isCard, int penWidth, const CardDrawOptions& options, const CardLook& look);

// The card canvas in image pixels (t x u) of a W x H image for the style.
void CardCanvasSize(int style, int imageWidth, int imageHeight, int& t, int& u);

// The one bitmap of a print job and where it goes in printer dots (relative to
// the printable area). Null bitmap when it cannot be made.
struct PrintPagePlan {
  QImage bitmap;
  QRect destination;
  bool pageMode = false;
};
// x, y, w, h: the current image's place in printer dots.
PrintPagePlan ComposePrintPage(const PackedDib* image, int x, int y, int w, int h, PrintState& state,
                               const CardLook& look);

// The current card alone, or on its whole page with the full-page background;
// sizes in mm100 from the layout. Null when it cannot be made.
DibPtr RenderStereoCardToDib(const PackedDib* image, int32_t printWidth, int32_t left, int32_t top,
                             const PrintState& state, const CardLook& look);

// The layout converted to printer dots relative to the printable area.
QRect LayoutInPrinterDots(const PrintLayout& layout, const PrinterPageMetrics& page);

// Where a print job puts the current image of imageWidth x imageHeight on the
// state's printer page, in printer dots: the layout's box, a missing width
// the rest of the page and a missing height three quarters of the width
// (both stored back into the layout). Outside card mode the image keeps its
// proportions inside that box, from its top left corner.
QRect PrintJobPlace(PrintState& state, int imageWidth, int imageHeight);

// RGB32 copies between the 24-bit images and QImage.
QImage DibToRgb32(const PackedDib* dib);
DibPtr Rgb32ToDib(const QImage& image);

}  // namespace lentiva
