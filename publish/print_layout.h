// The page layout of the print and stereo-card dialogs: the printer's page in
// hundredths of a millimetre, the image's place on it, the card options, the
// images collected on one page, and every clamp, hit test and drag the dialogs
// apply. Plain integer arithmetic; the dialogs only show and edit it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/packed_dib.h"

namespace lentiva {

// The printer's page as the device reports it (millimetres and dots).
struct PrinterPageMetrics {
  int32_t horzSize = 0, vertSize = 0;  // printable area, mm
  int32_t horzRes = 0, vertRes = 0;    // printable area, dots
  int32_t dotsPerInch = 0;
  int32_t physicalWidth = 0, physicalHeight = 0;    // the paper, dots
  int32_t physicalOffsetX = 0, physicalOffsetY = 0;  // unprintable left and top, dots
};

// Where the image goes on the paper (mm100, from the paper's edge).
struct PrintLayout {
  int32_t left = 0, top = 0, width = 0, height = 0;
  int centred = 0, fullSize = 0;
};

enum CardStyle : int { kCustomCard = 0, kClassicCard = 1, kHolmesCard = 2, kFormat6x13Card = 3, kCabinetCard = 4 };

struct CardDrawOptions {
  int sepia = 0, style = 0, showRectangle = 0, fullPageBackground = 0;
  int arch = 0, rounded = 0, cornerRadius = 0;
  int cornerWidth = 0, cornerHeight = 0;  // per mille of the card width
  int textOnTop = 0, textsAllowed = 0, dotForDot = 0;
};

// nFrmStyle = arch + 5 x rounded + 10 x radius; nCrdStyle = sepia + 10 x style
// + 100 x rectangle + 1000 x full-page background. A frame style's parts are
// held as their controls take them: arch and rounded 0 or 1, the radius (per
// mille of the card's width) kMinCardCornerRadius to kMaxCardCornerRadius.
inline constexpr int kMinCardCornerRadius = 1, kMaxCardCornerRadius = 100;
void DecodeFrameStyle(int nFrmStyle, CardDrawOptions& options);
int PackFrameStyle(const CardDrawOptions& options);
void DecodeCardStyle(int nCrdStyle, CardDrawOptions& options);
int PackCardStyle(const CardDrawOptions& options);

// "%d.%02dmm" with the sign kept for values above -1 mm ("-0.50mm").
std::string FormatMm100(int32_t value);
// "%d.%02d" (no unit), the same sign rule.
std::string FormatHundredths(int32_t value);

// One image added to the page ("Ajouter Image").
struct PrintPageItem {
  int32_t left = 0, top = 0, width = 0, height = 0;
  int style = 0, isCard = 0, dotForDot = 0;
  std::string title, description, author;
  DibPtr previewDib, fullDib;
};

inline constexpr int kMaxPrintPageItems = 20;

// The print state the commands and the dialogs share while the program runs.
struct PrintState {
  int printCardMode = 0;
  PrinterPageMetrics printerPage;
  int printerPageUnread = 123;
  PrintLayout printLayout;
  CardDrawOptions cardDrawOptions;
  int printImageWidth = 0, printImageHeight = 0;
  std::array<PrintPageItem, kMaxPrintPageItems> printPageItems;  // slots 1..20 as 0..19
  int printPageItemCount = 0;
  int32_t cardPageWidth = 0, cardPageHeight = 0;
  int dialogResult = 0;
  int stackNextImage = 0;  // the last closing added an image
};
PrintState& printState();

// What the mouse is over in the preview.
enum class HoverKind { None, Move, Resize };
struct HoverTarget {
  HoverKind kind = HoverKind::None;
  int item = -1;  // -1 the current image, else the item's index
};

// A rectangle in client pixels.
struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The working values of one opening of the print dialog.
class PrintLayoutModel {
 public:
  // Values the model reads at opening (from the settings of the frame).
  struct Inputs {
    int printCardMode = 0;
    int imageWidth = 0, imageHeight = 0;
    int nMulprmgn = 10;
  };
  PrintLayoutModel(PrintState& state, Inputs inputs);

  // The opening steps (geometry, stacking, sizes, margins).
  void Open();
  // After a printer or page change (fromStyle false) or a style change (true).
  void Recompute(bool fromStyle);

  // The edits; values in mm100.
  void EditLeft(int32_t value);
  void EditTop(int32_t value);
  void EditWidth(int32_t value);
  void EditHeight(int32_t value);
  void SetCentred(bool on);
  void SetFullSize(bool on);
  void SetDotForDot(bool on);
  void SetStyle(int style);
  void Centre();

  // The gap edit: nMulprmgn and the stacking of the page's images.
  void SetGap(int millimetres);
  // "Enlever Image": false when there was none.
  bool RemoveLastItem();
  // "Ajouter Image": copies the layout into the next slot; false with 20 items.
  bool AddItem(const std::string& title, const std::string& description, const std::string& author);
  // Copies the working layout into printLayout (and the paper size to the card page).
  void StoreLayout();

  // The preview: the paper drawn in `area` (client pixels).
  void LayOutPaper(const PixelRect& area);
  PixelRect PaperRect() const;
  PixelRect ImageRect() const;
  PixelRect ItemRect(int item) const;
  // The hover target at a point; none before the paper has been laid out.
  HoverTarget HitTest(int x, int y) const;
  // Applies a drag offset (client pixels) to the target.
  void Drag(const HoverTarget& target, int dx, int dy);

  // The size in printer dots shown beside the edits.
  int32_t WidthDots() const;
  int32_t HeightDots() const;

  // Unchecked accessors for the dialogs and tests.
  int32_t paperWidth = 0, paperHeight = 0;
  int32_t minLeft = 0, minTop = 0, minRight = 0, minBottom = 0;
  int32_t maxWidth = 0, maxHeight = 0;
  int32_t left = 0, top = 0, width = 0, height = 0, right = 0, bottom = 0;

  int32_t TextAllowance() const;
  int32_t ItemTextAllowance(int item) const;
  bool SizeChangeable() const;
  bool CardMode() const { return inputs_.printCardMode == 1; }
  PrintState& state() { return state_; }
  const Inputs& inputs() const { return inputs_; }

 private:
  void Geometry();
  void Fit();
  void DotForDotSize();
  bool CardSize(int32_t& w, int32_t& h) const;
  int32_t HeightOf(int32_t w, bool rounded) const;
  int32_t WidthOf(int32_t h, bool rounded) const;
  void MarginsFromPosition();
  bool PaperLaidOut() const { return previewWidth_ > 0 && previewHeight_ > 0 && paperWidth > 0 && paperHeight > 0; }
  void DragItem(PrintPageItem& item, int itemIndex, HoverKind kind, int32_t dx, int32_t dy);

  PrintState& state_;
  Inputs inputs_;
  int paperLeft_ = 0, paperTop_ = 0, previewWidth_ = 0, previewHeight_ = 0;
};

// The page typed in inches (CABSIZE), in hundredths of an inch and mm100.
struct CardPaperSize {
  int32_t inchX = 0, inchY = 0;  // hundredths of an inch
  int32_t mmX = 0, mmY = 0;      // mm100
};
CardPaperSize OpenCardPaperSize(const PrinterPageMetrics& page);
// Millimetres (mm100) of a typed size in hundredths of an inch.
int32_t InchesToMm100(int32_t hundredthsOfInch);
// Replaces the page by the typed size; false (nothing changed) for sizes of 0 or less.
bool ApplyCardPaperSize(const CardPaperSize& size, PrinterPageMetrics& page);

// Integer helpers shared with the card renderer: a * b / c in 64 bits, 0 for c == 0.
int32_t MulDiv(int64_t a, int64_t b, int64_t c);

}  // namespace lentiva
