// The frame's print commands: print setup and card printing (2059, 2202), the
// print job (2020, 2203), and the hook that also carries the web exports.
#include <QPrinter>

#include "core/crop_resize.h"
#include "core/out_of_memory.h"
#include "core/frames_borders.h"
#include "core/settings.h"
#include "formats/image_slot.h"
#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "publish/dialogs/print_dialogs.h"
#include "publish/dialogs/web_export_dialogs.h"
#include "shell/state/pair_records.h"
#include "shell/files/save_commands.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/publish_hook.h"
#include "shell/base/command_bus.h"
#include "shell/base/undo_push.h"
#include "shell/state/compose_params.h"
#include "shell/state/decoration_params.h"
#include "shell/state/ui_progress.h"
#include "shell/state/geometry_params.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "shell/view/view_state.h"
#include "stereo/alignment_values.h"
#include "stereo/display_mode.h"
#include "stereo/stereo_output.h"

namespace lentiva {
using namespace platform;
namespace {

// Needs the flag and the image on both sides. ShowCard leaves the right side flagged as loaded
// with no image, so the flags alone would let a print command go on with nothing to compose.
bool BothLoaded() {
  const StereoPair& p = pairRecords().stereoPair;
  return p.left->loaded && p.right->loaded && p.left->image && p.right->image;
}

void Warn(MainFrame& f, int text, int caption, unsigned icon) {
  f.ui().MessageBox(LoadResString(text), LoadResString(caption), icon);
}

// The print data that could not be made: a lack of memory said as one.
void CannotMakePrintData(MainFrame& f) {
  // The note of a lack of memory is used up by this call. ComposeForPrint makes the same call
  // before composing and drops the result, so an older failure is not reported here.
  if (TakeOutOfMemory()) f.ui().MessageBox(CommandFailureText(CommandFailure::OutOfMemory), LoadResString(2505), MB_ICONERROR);
  else Warn(f, 2517, 2505, MB_ICONERROR);
}

// The default printer's page, read once; false when there is no usable page.
bool ReadDefaultPrinter(MainFrame& f) {
  PrintState& s = printState();
  // 123 marks a page not read yet. The mark is cleared below even when the page proves unusable,
  // so later calls go by the stored metrics.
  if (s.printerPageUnread == 123) {
    s.printerPage = MetricsOfPrinter(SharedPrinter());
    const PrinterPageMetrics& p = s.printerPage;
    // Dots become hundredths of a millimetre: with a printable width of 200 mm and 4800 dots, an
    // offset of 120 dots gives 120 * 20000 / 4800 = 500, that is 5 mm.
    s.printLayout.left = MulDiv(p.physicalOffsetX, p.horzSize * 100, p.horzRes);
    s.printLayout.top = MulDiv(p.physicalOffsetY, p.vertSize * 100, p.vertRes);
    s.printLayout.width = p.horzSize * 100;
    s.printLayout.height = p.vertSize * 100;
  }
  s.printerPageUnread = 0;
  if (s.printerPage.physicalWidth == 0 && s.printerPage.physicalHeight == 0) {
    Warn(f, 2516, 2515, MB_ICONWARNING);
    return false;
  }
  return true;
}

// Cards need the pair side by side whatever the display mode, since the card drawing takes the
// left half as the left eye. On null the message has already been shown, so callers just return.
DibPtr ComposeForPrint(MainFrame& f, bool cards) {
  const AlignmentValues& a = currentAlignment();
  const int mode = cards ? int(SideBySide) : shell().displayMode;
  TakeOutOfMemory();
  DibPtr image = ComposeStereoOutput(pairRecords().stereoPair, mode, a.alignOffsetX,
                                     a.alignOffsetY, shell().panoramaMode, ComposeParamsOf(shell()));
  if (image && !cards && shell().border.ShowBorder == 1)
    if (DibPtr bordered = AddBorder(Boxes(nullptr), image.get(), BorderLayoutOfMode(mode), shell().border))
      image = std::move(bordered);
  if (!image) CannotMakePrintData(f);
  return image;
}

DibPtr PreviewOf(const PackedDib* image) {
  const int w = GetDibWidth(image), h = GetDibHeight(image);
  if (w <= 0 || h <= 0) return nullptr;
  // The longer side becomes 600 and the other follows: 3000 x 2000 gives 600 x 400. The product is
  // taken in 64 bits, and a very thin image keeps at least one pixel: 10000 x 5 would otherwise
  // get a height of 0.
  const int pw = w > h ? 600 : std::max(1, static_cast<int>(int64_t(w) * 600 / h));
  const int ph = w > h ? std::max(1, static_cast<int>(int64_t(h) * 600 / w)) : 600;
  return ResizeDib(image, pw, ph, UiProgress());
}

// The card becomes the shown single image.
void ShowCard(MainFrame& f, DibPtr card) {
  FrameState& fs = frame();
  StereoPair& pair = pairRecords().stereoPair;
  UndoViewValues values{currentAlignment().alignOffsetX, currentAlignment().alignOffsetY, view().viewScrollX,
                        view().viewScrollY, shell().zoomPercent};
  // The undo step must be taken before the offsets, the mode and the images change below, as it
  // records the pair being replaced.
  PushUndoState(pair, undoHistories(), fs.nUndoBC, values, fs.imageModified);
  currentAlignment().alignOffsetX = currentAlignment().alignOffsetY = 0;
  shell().eyesSwapped = 0;
  fs.singleImageMode = 1;
  pair.left->image = std::move(card);
  pair.right->image.reset();
  pair.left->loaded = pair.right->loaded = 1;
  f.SetMenu(MenuName::LentivaSgl);
  f.SetToolbarSet(1);
  f.UpdateUndoRedoButtons(true, false);
  fs.menuSwitchPending = 2;
  shell().displayMode = SingleImage;
  f.bus().Send(2003);
}

void RunPrintSetup(MainFrame& f, int id) {
  shell().slideShowRunning = 0;
  if (!BothLoaded()) return;
  if (!ReadDefaultPrinter(f)) return;
  PrintState& s = printState();
  s.printCardMode = id == 2202 ? 1 : 0;
  DibPtr image = ComposeForPrint(f, s.printCardMode == 1);
  if (!image) return;
  s.printImageWidth = GetDibWidth(image.get());
  s.printImageHeight = GetDibHeight(image.get());
  DibPtr preview = PreviewOf(image.get());
  const int result = RunPrintSetupDialog(&f, preview.get());
  if (result == 4) {
    // The item takes ownership of both images and the count moves past it. Its texts were handed
    // to the model by the dialog's Finish.
    if (s.printPageItemCount < kMaxPrintPageItems) {
      PrintPageItem& item = s.printPageItems[s.printPageItemCount++];
      item.previewDib = std::move(preview);
      item.fullDib = std::move(image);
    }
    return;
  }
  // RunPrint and the card branch below each compose afresh, so these images are freed first
  // instead of taking memory beside the new ones.
  image.reset();
  preview.reset();
  if (result == 1) {
    // 2203 and not 2020, because RunPrint sets the card mode to 0 for 2020 and a card would print
    // as a plain image.
    f.bus().Send(2203);
  } else if (result == 2 || result == 3) {
    DibPtr sideBySide = ComposeForPrint(f, true);
    if (!sideBySide) return;
    TakeOutOfMemory();
    DibPtr card = RenderStereoCardToDib(sideBySide.get(), s.printLayout.width, s.printLayout.left, s.printLayout.top, s,
                                        CurrentCardLook());
    if (!card) {
      CannotMakePrintData(f);
      return;
    }
    if (result == 2) {
      saveState().saveImage = std::move(card);
      f.bus().Send(2106);
    } else {
      ShowCard(f, std::move(card));
    }
  }
}

void RunPrint(MainFrame& f, int id) {
  PrintState& s = printState();
  if (id == 2020) s.printCardMode = 0;
  shell().slideShowRunning = 0;
  if (!BothLoaded()) return;
  if (!ReadDefaultPrinter(f)) return;
  // Composed before the printer dialog, so the user is not asked for a printer when there is
  // nothing to print.
  DibPtr image = ComposeForPrint(f, s.printCardMode == 1);
  if (!image) return;
  s.printImageWidth = GetDibWidth(image.get());
  s.printImageHeight = GetDibHeight(image.get());
  QPrinter& printer = SharedPrinter();
  if (!RunPrinterDialog(printer, &f)) return;
  // The dialog may have changed printer or paper, so the page is read again before PrintJobPlace
  // works out the dots from it.
  s.printerPage = MetricsOfPrinter(printer);
  RunPrintJob(&f, printer, image.get(), PrintJobPlace(s, s.printImageWidth, s.printImageHeight));
}

}  // namespace

void InstallPublishCommands() {
  SetPublishHook([](MainFrame& f, int id) {
    switch (id) {
      case 2059:
      case 2202:
        RunPrintSetup(f, id);
        break;
      case 2020:
      case 2203:
        RunPrint(f, id);
        break;
      default:
        RunWebExportCommand(f, id);
    }
  });
}

}  // namespace lentiva
