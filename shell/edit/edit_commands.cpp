/*
 * Carries out the edit, undo, paste and overlay commands on the open pair, each picked by its
 * command number. Run passes a number through Guard and on to a handler. Edits of the images go
 * through Apply, which moves the current images to the undo places, lets an operation build new
 * ones from them and puts the old state back on failure. While an operation runs, the slots
 * therefore hold no current image, and it must read the undo images. Dialogs leave their answers
 * in shared state, which the handlers read after the dialog closes. Finish then clears the offsets
 * where the new images already contain them and has the view redrawn.
 */
#include "shell/edit/edit_commands.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <strings.h>

#include "core/bmp_file.h"
#include "core/canvas.h"
#include "core/clone_brush.h"
#include "core/crop_resize.h"
#include "core/decoration_settings.h"
#include "core/disc_map.h"
#include "core/filters.h"
#include "core/format_canvas.h"
#include "core/frames_borders.h"
#include "core/fuzzy_border.h"
#include "core/keyed_overlay.h"
#include "core/logo.h"
#include "core/orientation.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "core/text_band.h"
#include "formats/gif_reader.h"
#include "formats/pair_shift.h"
#include "formats/png_file.h"
#include "formats/stereo_layout.h"
#include "platform/message_box.h"
#include "shell/edit/lenticular_result.h"
#include "shell/state/pair_records.h"
#include "shell/files/save_commands.h"
#include "shell/base/frame_state.h"
#include "shell/base/menu_layout.h"
#include "shell/base/toolbar_sets.h"
#include "shell/base/ui_port.h"
#include "shell/base/undo_push.h"
#include "shell/state/codec_params.h"
#include "shell/state/compose_params.h"
#include "shell/state/decoration_params.h"
#include "shell/state/edit_state.h"
#include "shell/state/geometry_params.h"
#include "shell/state/shell_state.h"
#include "shell/state/ui_progress.h"
#include "shell/state/view_params.h"
#include "shell/state/window_alignment.h"
#include "shell/view/view_state.h"
#include "stereo/alignment_values.h"
#include "stereo/display_mode.h"
#include "stereo/stereo_output.h"
#include "stereo/view_builder.h"

namespace lentiva {
namespace {

using namespace platform;

WindowRef Frame() { return shell().mainWindow; }
StereoPair& Pair() { return pairRecords().stereoPair; }
UndoHistories& Histories() { return undoHistories(); }
// Returned by reference, so that OffsetX() = 0 writes the shared alignment itself.
int& OffsetX() { return currentAlignment().alignOffsetX; }
int& OffsetY() { return currentAlignment().alignOffsetY; }

UndoViewValues ViewValues() {
  // The values are matched by position: offsets, scroll, zoom, in the order UndoViewValues
  // declares them.
  return {OffsetX(), OffsetY(), view().viewScrollX, view().viewScrollY, shell().zoomPercent};
}

// The common area of the pair at the current offsets.
OverlapOrigins Origins(const PackedDib* left) {
  return ComputeOverlapOrigins(GetDibWidth(left), GetDibHeight(left), OffsetX(), OffsetY(), ComposeParamsOf(shell()).panoramaMode);
}
void OverlapSize(const PackedDib* left, int& w, int& h) {
  const OverlapOrigins o = Origins(left);
  // An image 1000 wide with origins 40 and 0 has a common width of 960. Origins that add up to
  // more than the image give 0, never a negative size.
  w = std::max(0, GetDibWidth(left) - o.rightX - o.leftX);
  h = std::max(0, GetDibHeight(left) - o.rightY - o.leftY);
}

// One eye's operation: its undo image, the common area at the offsets from
// before the edit, its index (0 left, 1 right) and the new image to make;
// false when it failed.
using EyeOperation = std::function<bool(const PackedDib* eye, const OverlapOrigins& o, int index, DibPtr& out)>;

// An operation of Apply that runs `op` on each eye there is, left first.
auto EachEye(EyeOperation op) {
  // The offsets are copied when EachEye is called, before Apply runs, so the operation works with
  // the values of the old images.
  return [op = std::move(op), ox = OffsetX(), oy = OffsetY()](const PackedDib* l, const PackedDib* r, DibPtr& nl,
                                                                DibPtr& nr) {
    // The left image's size serves for both eyes.
    const OverlapOrigins o = ComputeOverlapOrigins(GetDibWidth(l), GetDibHeight(l), ox, oy, ComposeParamsOf(shell()).panoramaMode);
    int eye = 0;
    // The index advances for a missing eye too, so the right eye is always 1. A missing right eye
    // is not a failure here; Apply decides whether the mode needs one.
    for (const PackedDib* src : {l, r}) {
      if (src && !op(src, o, eye, eye == 0 ? nl : nr)) return false;
      ++eye;
    }
    return true;
  };
}

// Composes from the images that moved to the undo places.
DibPtr ComposeUndo(int mode, int offsetX, int offsetY, int wrap) {
  // ComposeStereoOutput takes the pair, whose current images Apply has just moved away. The images
  // are swapped in for the call and swapped back after it, because Apply hands out pointers to the
  // undo images and a failed edit restores from there.
  StereoPair& p = Pair();
  std::swap(p.left->image, p.left->undoImage);
  std::swap(p.right->image, p.right->undoImage);
  DibPtr out = ComposeStereoOutput(p, mode, offsetX, offsetY, wrap, ComposeParamsOf(shell()));
  std::swap(p.left->image, p.left->undoImage);
  std::swap(p.right->image, p.right->undoImage);
  return out;
}

bool SplitHalves(const PackedDib* sbs, DibPtr& left, DibPtr& right) {
  if (!sbs) return false;
  // An odd width loses its last column: 801 gives halves of 400, columns 0 to 399 and 400 to 799.
  // Both eyes thus get the same size.
  const int w = GetDibWidth(sbs) / 2, h = GetDibHeight(sbs);
  left = CropDib(Boxes(Frame()), sbs, 0, 0, w, h);
  right = CropDib(Boxes(Frame()), sbs, w, 0, 2 * w, h);
  return left && right;
}

// One history place in, the others down (at most `depth` kept).
void HistoryIn(std::array<UndoHistoryEntry, kUndoHistorySize>& h, int count, DibPtr image, const int32_t v[5]) {
  // The five values in v are offset x, offset y, scroll x, scroll y and zoom. The count is held to
  // the last index, so a full list loses its oldest entry instead of writing past the end.
  count = std::min(count, kUndoHistorySize - 1);
  h[count].image.reset();
  for (int k = count - 1; k >= 0; --k) h[k + 1] = std::move(h[k]);
  h[0] = UndoHistoryEntry{std::move(image), v[0], v[1], v[2], v[3], v[4]};
}
// Takes entry 0 out and closes the gap: of three entries, 1 and 2 move to 0 and 1, and place 2 is
// cleared. The caller lowers the count once both eyes are done, and asks only when the count is
// above 0.
UndoHistoryEntry HistoryOut(std::array<UndoHistoryEntry, kUndoHistorySize>& h, int count) {
  UndoHistoryEntry e = std::move(h[0]);
  for (int k = 0; k + 1 < count && k + 1 < kUndoHistorySize; ++k) h[k] = std::move(h[k + 1]);
  if (count > 0) h[std::min(count, kUndoHistorySize) - 1] = UndoHistoryEntry{};
  return e;
}
void CapHistory(std::array<UndoHistoryEntry, kUndoHistorySize>& l, std::array<UndoHistoryEntry, kUndoHistorySize>& r,
                int& count) {
  // With a depth of 3 and a count of 4, the images from entry 3 on are freed and the count becomes
  // 3. A depth of 0 keeps just the step in the slot.
  const int depth = std::clamp(frame().nUndoBC, 0, kUndoHistorySize - 1);
  if (count > depth) {
    for (int k = depth; k < kUndoHistorySize; ++k) l[k].image.reset(), r[k].image.reset();
    count = depth;
  }
}

// One side of the undo machinery: the image and view values a slot keeps for
// undo (or redo), and the history lists behind them. Undo and redo are the
// same step with the two sides exchanged.
struct StepSide {
  // Pointers to members, so one StepSide fits either eye's slot and StepHistory needs a single
  // body for both directions.
  DibPtr ImageSlot::*image;
  int32_t ImageSlot::*offsetX;
  int32_t ImageSlot::*offsetY;
  int32_t ImageSlot::*scrollX;
  int32_t ImageSlot::*scrollY;
  int32_t ImageSlot::*zoom;
  std::array<UndoHistoryEntry, kUndoHistorySize> UndoHistories::*left;
  std::array<UndoHistoryEntry, kUndoHistorySize> UndoHistories::*right;
  int UndoHistories::*count;
};
// Filled by position. The offset, scroll and zoom members share one type, so two of them exchanged
// would still compile and mix up the saved values.
constexpr StepSide kUndoSide{&ImageSlot::undoImage,   &ImageSlot::undoOffsetX,     &ImageSlot::undoOffsetY,
                             &ImageSlot::undoScrollX, &ImageSlot::undoScrollY,     &ImageSlot::undoZoom,
                             &UndoHistories::undoHistoryLeft, &UndoHistories::undoHistoryRight,
                             &UndoHistories::undoHistoryCount};
constexpr StepSide kRedoSide{&ImageSlot::redoImage,   &ImageSlot::redoOffsetX,     &ImageSlot::redoOffsetY,
                             &ImageSlot::redoScrollX, &ImageSlot::redoScrollY,     &ImageSlot::redoZoom,
                             &UndoHistories::redoHistoryLeft, &UndoHistories::redoHistoryRight,
                             &UndoHistories::redoHistoryCount};

// Copies the view values alone; the image of the entry is moved separately by the caller.
void SetSideValues(ImageSlot& s, const StepSide& side, const UndoHistoryEntry& e) {
  s.*side.offsetX = e.offsetX, s.*side.offsetY = e.offsetY, s.*side.scrollX = e.scrollX,
  s.*side.scrollY = e.scrollY, s.*side.zoom = e.zoom;
}

void ApplyGlobals(int ox, int oy, int sx, int sy, int zoom) {
  OffsetX() = ox, OffsetY() = oy;
  view().viewScrollX = sx, view().viewScrollY = sy;
  shell().zoomPercent = zoom;
}

bool IsDecimal(const QString& s) {
  static const QRegularExpression re("^\\s*[-+]?(\\d+(\\.\\d*)?|\\.\\d+)\\s*$");
  return re.match(s).hasMatch();
}

// Brings back the images `from` keeps and keeps the current ones on `to`'s
// side, the older `to` images going into its history. False when `from` has
// nothing. `negateRightTo` keeps the right eye's offsets negated on `to`, as
// an undo step stores them.
bool StepHistory(const StepSide& from, const StepSide& to, bool negateRightTo) {
  // Say edits 1, 2 and 3 were made from state 0: state 3 is shown, the undo place holds 2 and the
  // history 1 and 0. One undo puts 3 in the redo place, shows 2, moves 1 to the undo place and
  // leaves 0 in the history with a count of 1.
  StereoPair& p = Pair();
  UndoHistories& h = Histories();
  ImageSlot& L = *p.left;
  ImageSlot& R = *p.right;
  // One eye is enough to go on, since a single picture has no right image.
  if (!(L.*from.image) && !(R.*from.image)) return false;
  // An occupied place must be emptied into its history first, or the moves below would overwrite
  // that step. Both eyes go in under the same count, which rises once.
  if (L.*to.image || R.*to.image) {
    const int32_t rv[5] = {R.*to.offsetX, R.*to.offsetY, R.*to.scrollX, R.*to.scrollY, R.*to.zoom};
    const int32_t lv[5] = {L.*to.offsetX, L.*to.offsetY, L.*to.scrollX, L.*to.scrollY, L.*to.zoom};
    HistoryIn(h.*to.right, h.*to.count, std::move(R.*to.image), rv);
    HistoryIn(h.*to.left, h.*to.count, std::move(L.*to.image), lv);
    ++(h.*to.count);
    CapHistory(h.*to.left, h.*to.right, h.*to.count);
  }
  // Taken before ApplyGlobals replaces these values; it carries the view alone, with no image.
  const UndoHistoryEntry now{nullptr, OffsetX(), OffsetY(), view().viewScrollX, view().viewScrollY,
                             shell().zoomPercent};
  // The order matters: the current image must leave before the kept one takes its place. An eye
  // that had nothing kept ends up without a current image, and Undo and Redo read the right eye's
  // state afterwards to tell a pair from a single picture.
  for (ImageSlot* s : {&L, &R}) {
    s->*to.image = std::move(s->image);
    s->image = std::move(s->*from.image);
    SetSideValues(*s, to, now);
  }
  if (negateRightTo) R.*to.offsetX = -now.offsetX, R.*to.offsetY = -now.offsetY;
  // The left eye's values are used because the right eye's offsets may be stored negated.
  ApplyGlobals(L.*from.offsetX, L.*from.offsetY, L.*from.scrollX, L.*from.scrollY, L.*from.zoom);
  // Refills the emptied place from the history, after its old values were applied above, since
  // SetSideValues overwrites them. With no history the place stays empty, and the next step in
  // this direction is refused.
  if (h.*from.count > 0) {
    UndoHistoryEntry le = HistoryOut(h.*from.left, h.*from.count);
    UndoHistoryEntry re = HistoryOut(h.*from.right, h.*from.count);
    L.*from.image = std::move(le.image), SetSideValues(L, from, le);
    R.*from.image = std::move(re.image), SetSideValues(R, from, re);
    --(h.*from.count);
  }
  frame().imageModified = 1;
  return true;
}

}  // namespace

// Finds a position in copied text: "Harbour (35.5, 139.7)" gives 35.5 and 139.7 as the text they
// were written in, without rounding. Just the first opening bracket is tried, so "Harbour (old)
// (35.5, 139.7)" gives nothing.
std::optional<std::pair<std::string, std::string>> ParseClipboardGeotag(const std::string& text) {
  const QString t = QString::fromUtf8(text.data(), qsizetype(text.size()));
  const qsizetype open = t.indexOf('(');
  // The search starts at the opening bracket, so a closing one before it does no harm.
  const qsizetype close = open < 0 ? -1 : t.indexOf(')', open);
  if (open < 0 || close < 0) return std::nullopt;
  const QStringList parts = t.mid(open + 1, close - open - 1).split(',');
  if (parts.size() != 2 || !IsDecimal(parts[0]) || !IsDecimal(parts[1])) return std::nullopt;
  bool ok1 = false, ok2 = false;
  const double lat = parts[0].trimmed().toDouble(&ok1), lon = parts[1].trimmed().toDouble(&ok2);
  // The limits themselves are allowed: 90 and -180 pass, 90.1 does not.
  if (!ok1 || !ok2 || lat < -90 || lat > 90 || lon < -180 || lon > 180) return std::nullopt;
  return std::make_pair(parts[0].trimmed().toStdString(), parts[1].trimmed().toStdString());
}

void EditCommands::Message(int textId, int captionId, unsigned flags) {
  host_.ui->MessageBox(LoadResString(textId), LoadResString(captionId), flags);
}

int EditCommands::RunDialog(const char* name) {
  // Cleared first, so that a Cancel left by an earlier dialog does not count for this one. The
  // size of the common area is handed over for the dialog to read; without a left image the old
  // size stays.
  shell().dialogResult = 0;
  if (const PackedDib* left = Pair().left->image.get())
    OverlapSize(left, decorations().overlapWidth, decorations().overlapHeight);
  const int answer = host_.ui->RunDialog(name);
  // A dialog that set Cancel itself, or a port that answers Cancel.
  return shell().dialogResult == 1 || answer == 1 ? 1 : 0;
}

// The numbers listed return before the slide show flag is touched. Any other number clears it,
// even when the command is then refused for want of a picture.
bool EditCommands::Guard(int id) {
  switch (id) {
    case 2038: case 2039: case 2087: case 2165: case 2181: case 2204: case 2241: case 2242: case 2091:
      return true;  // settings, histories and a new lenticular image need no pair
    default:
      break;
  }
  shell().slideShowRunning = 0;
  // Single-image mode needs the left eye alone, but both its flag and its image.
  return pairRecords().BothLoaded() || (frame().singleImageMode && Pair().left->loaded && Pair().left->image);
}

void EditCommands::Run(int id) {
  if (!Guard(id)) return;
  FrameState& f = frame();
  DecorationSettings& d = decorations();
  switch (id) {
    case 2031: Undo(); return;
    case 2032: Redo(); return;
    case 2038:
      // Any answer but Yes keeps the histories; 2039 below clears them without asking.
      if (host_.ui->MessageBox(LoadResString(2410), LoadResString(2689), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
      ClearHistories();
      return;
    case 2039: ClearHistories(); return;
    case 2056: Paste(); return;
    case 2022: case 2037: StartFreeCrop(); return;
    case 2181:
      // The ratio dialog answers 0 after OK; the free crop starts then.
      shell().dialogResult = 0;
      if (host_.ui->RunDialog("FREETRIM") == 0) host_.services.Send(2022);
      return;
    case 2029:
      if (f.singleImageMode || f.openGlWindowOpen) return;
      f.viewToolState = 3;
      return;
    case 2060:
      // The order of the test keeps the dialog from opening while the OpenGL window is open.
      if (f.openGlWindowOpen || RunDialog("TRIMSIZE") == 1) return;
      FixedCrop(d.trimWidth, d.trimHeight, d.trimResizeAfterFreeCrop == 0);
      return;
    case 2061: case 2062: case 2063: case 2064: case 2065: {
      if (f.openGlWindowOpen) return;
      // The sizes lie as width and height pairs: 2063 gives k = 2 and so entries 4 and 5.
      const int k = id - 2061;
      FixedCrop(f.TrimingSize[size_t(2 * k)], f.TrimingSize[size_t(2 * k + 1)], f.nTrimress == 0);
      return;
    }
    case 2066: case 2128: case 2104: ApplyCrop(id); return;
    case 2023: Resize(); return;
    case 4237: Format(); return;
    case 2122: case 2123: case 2219: case 2220: case 2252: case 2253: case 2257: case 2258: TurnOrFlip(id); return;
    case 2124: case 2167: case 2225: case 2218: Filter(id); return;
    case 2129: case 2131: Decorate(id); return;
    case 2086: FloatingWindow(); return;
    case 2087:
      // The setting is written only when the dialog answers 0, so other answers leave the stored
      // one alone.
      if (host_.ui->RunDialog("FLOATWIN") == 0) WriteSettingString("Flwin", FloatWindowSettingOf(shell()));
      return;
    case 2034: Borders(true); return;
    case 2165:
      if (RunDialog("BORDER") == 1) return;
      // Saved here because Borders(false) applies the style without writing it or changing whether
      // it is shown.
      WriteSettingString("border", BorderSettingOf(shell()));
      Borders(false);
      return;
    case 2204: ChooseOverlay(); return;
    case 2205: ApplyOverlay(); return;
    case 2206: case 2207: case 2208: case 2209: MoveOverlay(id); return;
    // Hooks of the host may be unset, so they are tested before use here and in the handlers.
    case 2241: if (host_.openModeless) host_.openModeless("CLONE"); return;
    case 2242: if (host_.openModeless) host_.openModeless("GLID"); return;
    case 2240: ApplyCloneStroke(); return;
    case 2091: ShowLenticular(); return;
    default: return;
  }
}

bool EditCommands::Apply(
    const std::function<bool(const PackedDib*, const PackedDib*, DibPtr&, DibPtr&)>& op, int failText) {
  // The contract for op: it receives the old images, right one null when there is none, must leave
  // them unchanged and puts new ones in nl and nr. An eye it does not alter still needs a copy,
  // because a missing new image counts as failure.
  StereoPair& p = Pair();
  FrameState& f = frame();
  // Read before the push, which sets the flag to 1; a failed edit must not mark the picture as
  // changed.
  const int modifiedBefore = f.imageModified;
  PushUndoState(p, Histories(), f.nUndoBC, ViewValues(), f.imageModified);
  DibPtr newLeft, newRight;
  const bool ok = op(p.left->undoImage.get(), p.right->undoImage.get(), newLeft, newRight);
  // A result of true is not enough: the left image must exist, and outside single-image mode the
  // right one too. This also catches operations that do not check their own last step.
  if (!ok || !newLeft || (!f.singleImageMode && !newRight)) {
    RestorePushedUndoState(p, Histories());
    f.imageModified = modifiedBefore;
    // With a text id of 0 the edit fails without a message.
    if (failText) Message(failText, 2505, MB_OK | MB_ICONWARNING);
    UpdateButtons();
    return false;
  }
  p.left->image = std::move(newLeft);
  p.right->image = std::move(newRight);
  // Every successful edit ends the chance to move an overlay; ApplyOverlay sets the flag again
  // after Apply has returned.
  overlayState().lastStepWasOverlay = 0;
  UpdateButtons();
  return true;
}

void RebuildShownView(FrameServices& services) {
  // Without a left image there is nothing to build, so the call is harmless on an empty pair.
  if (pairRecords().stereoPair.left->image) services.RebuildView(shell().zoomPercent, shell().displayMode);
}

void EditCommands::UpdateButtons() {
  // The left eye speaks for both, since pushes and steps handle the two eyes together.
  const ImageSlot& l = *Pair().left;
  host_.services.UpdateUndoRedoButtons(l.undoImage != nullptr, l.redoImage != nullptr);
}

// Set zeroOffsets when the new images were already cut or composed at the old offsets; keeping
// them would shift the eyes a second time. With fit, command 2003 is sent in place of a rebuild at
// the current zoom.
void EditCommands::Finish(bool zeroOffsets, bool fit) {
  if (zeroOffsets) OffsetX() = OffsetY() = 0;
  if (fit) host_.services.Send(2003);
  else RebuildShownView(host_.services);
}

void EditCommands::Undo() {
  // Nothing is negated here: the redo place keeps the same offsets for both eyes, while Redo asks
  // for the negated form that PushUndoState also writes.
  if (!StepHistory(kUndoSide, kRedoSide, false)) return;
  FrameState& f = frame();
  overlayState().lastStepWasOverlay = 0;
  // Tested after the step, because it looks at the right image just restored.
  if (f.singleImageMode && Pair().right->image) {
    // An undone conversion to one picture brings the pair back.
    host_.services.SetMenu(MenuName::Lentiva);
    host_.services.SetToolbarSet(2);
    shell().displayMode = SideBySide;
    f.singleImageMode = 0;
    f.menuSwitchPending = 2;
  }
  UpdateButtons();
  RebuildShownView(host_.services);
}

void EditCommands::Redo() {
  if (!StepHistory(kRedoSide, kUndoSide, true)) return;
  FrameState& f = frame();
  // The mirror case of Undo: the redone state has no right image, so the frame goes over to the
  // single picture. Mode and flag are set before the view is rebuilt with them.
  if (!f.singleImageMode && !Pair().right->image) {
    host_.services.SetMenu(MenuName::LentivaSgl);
    host_.services.SetToolbarSet(1);
    shell().displayMode = SingleImage;
    f.singleImageMode = 1;
  }
  UpdateButtons();
  RebuildShownView(host_.services);
}

void EditCommands::ClearHistories() {
  StereoPair& p = Pair();
  UndoHistories& h = Histories();
  // Frees the undo and redo images of both eyes; the current images stay as they are.
  for (ImageSlot* s : {p.left, p.right}) s->redoImage.reset(), s->undoImage.reset();
  // Goes over the whole arrays, not just the counted entries, so that no image stays in memory
  // beyond the count.
  for (auto* list : {&h.undoHistoryLeft, &h.undoHistoryRight, &h.redoHistoryLeft, &h.redoHistoryRight})
    for (UndoHistoryEntry& e : *list) e = UndoHistoryEntry{};
  h.undoHistoryCount = h.redoHistoryCount = 0;
  overlayState().lastStepWasOverlay = 0;
  host_.services.UpdateUndoRedoButtons(false, false);
}

// Text with a position takes precedence over an image: once one is found, the command ends there
// whatever the answer. Otherwise a clipboard image replaces the open pair.
void EditCommands::Paste() {
  FrameState& f = frame();
  StereoPair& p = Pair();
  const std::string text = host_.clipboardText ? host_.clipboardText() : std::string();
  if (auto geo = ParseClipboardGeotag(text)) {
    std::string question = LoadResString(2498);
    const size_t a = question.find("%s");
    if (a != std::string::npos) question.replace(a, 2, geo->first);
    // The second search finds the second placeholder, because the first is gone and a decimal
    // number cannot contain "%s".
    const size_t b = question.find("%s");
    if (b != std::string::npos) question.replace(b, 2, geo->second);
    const int answer = host_.ui->MessageBox(question, p.left->path, MB_YESNOCANCEL | MB_ICONWARNING);
    // Only Yes writes the position.
    if (answer == IDYES && host_.writeGps) {
      // A pair from one file has the same path on both sides, and that file is written once. An
      // empty right path is skipped.
      host_.writeGps(p.left->path, geo->first, geo->second);
      if (p.right->path != p.left->path && !p.right->path.empty())
        host_.writeGps(p.right->path, geo->first, geo->second);
    }
    return;
  }
  DibPtr image = host_.clipboardImage ? host_.clipboardImage() : nullptr;
  if (!image) return;
  // Checked before the pair is emptied, so an unusable image leaves the open pair alone.
  if (GetDibWidth(image.get()) == 0 || GetDibHeight(image.get()) == 0) return;
  // Called before the conversion below, so that the recorded depth is that of the clipboard image:
  // an 8-bit picture is noted as 8, not 24.
  EmptyPairFor(image.get());
  if (GetDibBitCount(image.get()) < 24)
    if (DibPtr c = ConvertDibTo24Bit(image.get())) image = std::move(c);
  int layout = f.startLayout;
  // Layout 10 asks the user, and the dialog leaves its choice in inputStereoLayout. Layout 9 is
  // the single picture.
  if (layout == 10) {
    host_.ui->RunDialog("FILETYPE");
    layout = shell().inputStereoLayout;
  }
  shell().inputStereoLayout = layout;
  const bool single = layout == 9;
  if (single != (f.singleImageMode != 0)) f.menuSwitchPending = single ? 1 : 0;
  f.singleImageMode = single ? 1 : 0;
  // A paste that reports success can still lack an eye, so the images are tested as well. The
  // former pair is already gone here and is not brought back.
  if (!PasteStereoImageIntoSlots(Boxes(Frame()), image.get(), Pair(), f.singleImageMode, InputStereoLayoutOf(shell())) || !Pair().left->image ||
      (!single && !Pair().right->image)) {
    PastedPictureFailed();
    return;
  }
  f.leftLoaded = f.rightLoaded = 1;
  // Text that was not a position becomes the left image's comment, cut to 254 bytes.
  if (!text.empty()) Pair().left->comment = text.substr(0, 254);
  if (single) {
    host_.services.SetMenu(MenuName::LentivaSgl);
    host_.services.SetToolbarSet(1);
    shell().displayMode = SingleImage;
  } else {
    host_.services.SetMenu(MenuName::Lentiva);
    host_.services.SetToolbarSet(2);
    static const int kStartModes[] = {SideBySide, AboveBelow, InterlacedRows, GrayAnaglyph, ColorAnaglyph};
    const int start = f.startFormat;
    // A start format of 3 gives GrayAnaglyph; a value outside 0 to 4 falls back to SideBySide.
    shell().displayMode = start >= 0 && start < 5 ? kStartModes[start] : SideBySide;
    f.imageModified = 1;
    // A pair captured by the map window is aligned at once.
    if (shell().autoAlignMode == 20) {
      // Setting the mode to 1 afterwards makes this a one-time alignment; the next paste is not
      // aligned by it.
      if (host_.raiseFrame) host_.raiseFrame();
      host_.services.Send(2090);
      shell().autoAlignMode = 1;
    }
  }
  host_.services.Post(DisplayCommandAfterLoad(f));
}

// Discards the open pair and records the source of the new one, so the caller must be sure of its
// image beforehand. Offsets, eye swap and loaded flags return to 0.
void EditCommands::EmptyPairFor(const PackedDib* image) {
  StereoPair& p = Pair();
  ClearImageSlot(*p.left);
  ClearImageSlot(*p.right);
  pairRecords().ResetPair();
  UpdateButtons();
  OffsetX() = OffsetY() = 0;
  shell().eyesSwapped = 0;
  frame().leftLoaded = frame().rightLoaded = 0;
  // Both eyes record the whole picture: a side-by-side image 2000 wide is noted as 2000 for each,
  // not 1000.
  for (ImageSlot* s : {p.left, p.right}) {
    s->sourceBitCount = GetDibBitCount(image);
    s->sourceWidth = GetDibWidth(image);
    s->sourceHeight = GetDibHeight(image);
  }
}

void EditCommands::PastedPictureFailed() {
  // Both slots are cleared because the paste may have filled one eye before it failed.
  ClearImageSlot(*Pair().left);
  ClearImageSlot(*Pair().right);
  Message(2514, 2505, MB_OK | MB_ICONWARNING);
}

void EditCommands::ApplyCloneStroke() {
  FrameState& f = frame();
  ShellState& sh = shell();
  // A stroke that cannot be applied is dropped, so that it does not turn up in a later one.
  if (f.openGlWindowOpen || f.singleImageMode || sh.cloneStrokeCount <= 0) {
    sh.cloneStrokeCount = 0;
    return;
  }
  if (!cloneBrush().cloneBrushMask) RebuildCloneBrush(f.cloneBrushShape, f.cloneBrushSize, f.cloneBrushBorder, shell().zoomPercent);
  // The stroke is read from the shared state inside the operation, so its count may be cleared
  // only after Apply has returned.
  const bool ok = Apply([](const PackedDib* l, const PackedDib* r, DibPtr& nl, DibPtr& nr) {
    // The brush draws into the image it is given, so it gets a 24-bit copy and the undo image
    // stays as it was.
    nl = GetDibBitCount(l) == 24 ? DuplicateDib(l) : ConvertDibTo24Bit(l);
    nr = GetDibBitCount(r) == 24 ? DuplicateDib(r) : ConvertDibTo24Bit(r);
    // A result of 0 counts as failure, which takes the recorded step back.
    return nl && nr && ApplyCloneBrushStroke(nl.get(), nr.get(), Origins(l), CloneStrokeOf(shell()), UiProgress()) > 0;
  });
  // The stroke is used up, applied or not.
  sh.cloneStrokeCount = 0;
  // The copies have the size of the old images, so the offsets stay valid.
  if (ok) Finish(false, false);
}

void EditCommands::ShowLenticular() {
  // The image is moved out of the shared place, so a second call without a new result does
  // nothing.
  DibPtr image = std::move(lenticularImage());
  if (!image) return;
  FrameState& f = frame();
  EmptyPairFor(image.get());
  if (!f.singleImageMode) f.menuSwitchPending = 1;
  f.singleImageMode = 1;
  // The mode is passed as 1 because the result is one picture, whatever was open before.
  if (!PasteStereoImageIntoSlots(Boxes(Frame()), image.get(), Pair(), 1, InputStereoLayoutOf(shell())) || !Pair().left->image) {
    PastedPictureFailed();
    return;
  }
  Pair().left->path = Pair().left->title = LoadResString(2437);
  // A single picture fills the left eye; both count as loaded, as after opening one.
  Pair().right->loaded = 1;
  f.leftLoaded = f.rightLoaded = 1;
  f.imageModified = 1;
  host_.services.SetMenu(MenuName::LentivaSgl);
  host_.services.SetToolbarSet(1);
  shell().displayMode = SingleImage;
  host_.services.Post(DisplayCommandAfterLoad(f));
}

void EditCommands::StartFreeCrop() {
  FrameState& f = frame();
  if (f.openGlWindowOpen) return;
  if (shell().panoramaMode) {
    Message(2837, 2515, MB_OK | MB_ICONWARNING);
    return;
  }
  // Only the tool is started here. The cut comes later through ApplyCrop, from the rectangle in
  // the crop state.
  f.viewToolState = 1;
  f.viewToolJustStarted = 1;
}

void EditCommands::FixedCrop(int width, int height, bool fixedPosition) {
  FrameState& f = frame();
  CropState& c = cropState();
  int ow = 0, oh = 0;
  OverlapSize(Pair().left->image.get(), ow, oh);
  // Each side is limited on its own: 1920 x 1080 on a common area of 1600 x 1200 becomes 1600 x
  // 1080, so the proportions can change.
  width = std::clamp(width, 0, ow);
  height = std::clamp(height, 0, oh);
  c.CropLeft = 0, c.CropTop = 0, c.CropRight = width, c.CropBottom = height;
  // With a fixed position the pane is sent 2066 at once. Otherwise the size is also kept as the
  // box, which ApplyCrop uses as the target size for 2128.
  if (fixedPosition) {
    f.viewToolState = 10;
    if (host_.sendToPane) host_.sendToPane(2066);
  } else {
    c.cropBoxWidth = width, c.cropBoxHeight = height;
    f.viewToolState = 2;
    f.viewToolJustStarted = 1;
  }
}

// Serves three commands: 2066 cuts only, 2128 also scales to the crop box, and 2104 scales to the
// phone size and sharpens. For a pair the rectangle is measured in the left half of the
// side-by-side picture.
void EditCommands::ApplyCrop(int id) {
  FrameState& f = frame();
  CropState& c = cropState();
  if (id == 2104 && (f.singleImageMode || f.openGlWindowOpen)) return;
  if (c.CropRight <= c.CropLeft || c.CropBottom <= c.CropTop) return;  // an empty rectangle takes no step
  int targetW = 0, targetH = 0;
  if (id == 2128) targetW = c.cropBoxWidth, targetH = c.cropBoxHeight;
  if (id == 2104) targetW = f.phoneImageWidth, targetH = f.phoneImageHeight;
  // A plain cut needs no target size, so it alone passes with zeros.
  if (id != 2066 && (targetW <= 0 || targetH <= 0)) return;
  const int ox = OffsetX(), oy = OffsetY();
  const bool single = f.singleImageMode != 0;
  const bool ok = Apply([&](const PackedDib* l, const PackedDib* r, DibPtr& nl, DibPtr& nr) {
    if (single) {
      nl = CropDib(Boxes(Frame()), l, c.CropLeft, c.CropTop, c.CropRight, c.CropBottom);
    } else {
      DibPtr sbs = ComposeSideBySide(l, r, ComputeOverlapOrigins(GetDibWidth(l), GetDibHeight(l), ox, oy, ComposeParamsOf(shell()).panoramaMode));
      if (!sbs) return false;
      // With halves of 1000, a rectangle from 100 to 600 takes 100 to 600 for the left eye and
      // 1100 to 1600 for the right. A right edge of 1200 is pulled back to 1000, or the left eye
      // would take columns of the right one.
      const int half = GetDibWidth(sbs.get()) / 2;
      nl = CropDib(Boxes(Frame()), sbs.get(), c.CropLeft, c.CropTop, std::min(c.CropRight, half), c.CropBottom);
      nr = CropDib(Boxes(Frame()), sbs.get(), c.CropLeft + half, c.CropTop, std::min(c.CropRight, half) + half, c.CropBottom);
    }
    if (id == 2066) return true;
    for (DibPtr* e : {&nl, &nr}) {
      // In single-image mode there is no right image to scale. A left cut that failed is passed
      // over too, and Apply then refuses the missing image.
      if (!*e) continue;
      DibPtr scaled = ResizeDib(e->get(), targetW, targetH, UiProgress());
      if (!scaled) return false;
      if (id == 2104) scaled = SharpenDib(scaled.get(), 10, UiProgress());
      *e = std::move(scaled);
    }
    return true;
  });
  if (!ok) return;
  // The size is remembered as the next proposal of the resize dialog.
  if (id != 2066) decorations().resizeTargetWidth = targetW, decorations().resizeTargetHeight = targetH;
  OffsetX() = OffsetY() = 0;
  if (id == 2066) {
    Finish(true, false);
  } else if (id == 2128) {
    Finish(true, true);
  } else {
    // Set before Finish, which rebuilds the view at this zoom.
    shell().zoomPercent = 100;
    Finish(true, false);
    host_.services.Send(2118);
  }
}

void EditCommands::Resize() {
  DecorationSettings& d = decorations();
  int ow = 0, oh = 0;
  OverlapSize(Pair().left->image.get(), ow, oh);
  if (ow <= 0 || oh <= 0) return;  // no common area: nothing to scale
  // Zero means no size chosen yet and takes the common area; a size from an earlier use is kept.
  if (d.resizeTargetWidth == 0) d.resizeTargetWidth = ow;
  if (d.resizeTargetHeight == 0) d.resizeTargetHeight = oh;
  if (RunDialog("RESIZE") == 1) return;
  int w = std::clamp(d.resizeTargetWidth, 1, kMaxDibSide), h = std::clamp(d.resizeTargetHeight, 1, kMaxDibSide);
  // The full target is kept as the canvas, since w or h may shrink below.
  const int canvasW = w, canvasH = h;
  if (d.resizeAspectMode == AspectKeepWithBorders) {
    // For an area of 1600 x 1200 and a target of 800 x 800, fh is 600 and the picture becomes 800
    // x 600 on the 800 x 800 canvas. For 800 x 400, fh is too high, so the width becomes 533
    // instead. The products are taken in 64 bits so that large sides do not overflow.
    const int64_t fh = int64_t(w) * oh / ow;
    if (fh > h) w = std::max<int64_t>(1, int64_t(h) * ow / oh);
    else h = int(std::max<int64_t>(1, fh));
  }
  const bool ok = Apply(EachEye([&](const PackedDib* src, const OverlapOrigins& o, int eye, DibPtr& out) {
    DibPtr crop = CropDibMargins(Boxes(Frame()), src, o, eye);
    if (!crop) return false;
    // The eye was already cut to the common area, so the second scaler gets empty origins; the
    // real ones would cut it again.
    out = d.resizeResample == 1 ? ResizeDib(crop.get(), w, h, UiProgress())
                                : CropResizeDib(Boxes(Frame()), crop.get(), w, h, OverlapOrigins{}, 0, ViewResampleQualityOf(shell()));
    if (out && d.resizeAspectMode == AspectKeepWithBorders)
      out = CenterDibOnCanvas(out.get(), canvasW, canvasH, 0, CanvasBackgroundOf(shell()), *JpegEncodeParamsOf(shell()).sampling);
    return out != nullptr;
  }));
  // The offsets are contained in the cut images and go back to 0.
  if (ok) Finish(true, true);
}

void EditCommands::Format() {
  DecorationSettings& d = decorations();
  StereoPair& p = Pair();
  const bool single = frame().singleImageMode != 0;
  int ow = 0, oh = 0;
  OverlapSize(p.left->image.get(), ow, oh);
  if (d.formatCanvasWidth == 0) d.formatCanvasWidth = ow;
  if (d.formatCanvasHeight == 0) d.formatCanvasHeight = oh;
  const OverlapOrigins o = Origins(p.left->image.get());
  DibPtr previewLeft = CropDibMargins(Boxes(Frame()), p.left->image.get(), o, 0);
  DibPtr previewRight = single ? nullptr : CropDibMargins(Boxes(Frame()), p.right->image.get(), o, 1);
  // The dialog gets bare pointers to images owned here. They are cleared before the images are
  // freed, on Cancel as well, so that none is left pointing to freed memory.
  shell().dialogPreviewLeft = previewLeft.get();
  shell().dialogPreviewRight = previewRight.get();
  const int cancelled = RunDialog("FORMAT");
  shell().dialogPreviewLeft = shell().dialogPreviewRight = nullptr;
  previewLeft.reset();
  previewRight.reset();
  if (cancelled) return;
  const int ox = OffsetX(), oy = OffsetY();
  const bool ok = Apply([&](const PackedDib* l, const PackedDib* r, DibPtr& nl, DibPtr& nr) {
    const OverlapOrigins oo = ComputeOverlapOrigins(GetDibWidth(l), GetDibHeight(l), ox, oy, ComposeParamsOf(shell()).panoramaMode);
    DibPtr cl = CropDibMargins(Boxes(Frame()), l, oo, 0);
    // The eyes get opposite shifts: a window shift of 5 becomes 5 on the left and -5 on the right.
    // A single picture gets none.
    nl = FormatEye(cl.get(), d, single ? 0 : d.formatWindowShift, UiProgress());
    if (!single) {
      DibPtr cr = CropDibMargins(Boxes(Frame()), r, oo, 1);
      nr = FormatEye(cr.get(), d, -d.formatWindowShift, UiProgress());
    }
    return nl && (single || nr);
  });
  if (!ok) return;
  Finish(true, true);
  // The text is a command of its own, sent after Finish, so it starts from the formatted images.
  if (d.formatAddText) host_.services.Send(2129);
}

void EditCommands::TurnOrFlip(int id) {
  if (frame().singleImageMode && (id == 2219 || id == 2220)) return;
  const bool ok = Apply([&](const PackedDib* l, const PackedDib* r, DibPtr& nl, DibPtr& nr) {
    // Turns or flips the eyes there are with the same function; a missing right eye is no failure.
    auto each = [&](auto fn) {
      nl = fn(l);
      if (r) nr = fn(r);
      return nl && (!r || nr);
    };
    switch (id) {
      case 2122: return each([](const PackedDib* e) { return RotateDib90(e, 1); });
      case 2123: return each([](const PackedDib* e) { return RotateDib90(e, 0); });
      // One eye turns and the other is copied, because Apply needs a new image for both.
      case 2219: nl = DuplicateDib(l), nr = RotateDib90(r, 1); break;
      case 2220: nl = RotateDib90(l, 0), nr = DuplicateDib(r); break;
      case 2252: nl = FlipDibHorizontally(l), nr = r ? DuplicateDib(r) : nullptr; break;
      case 2253: nl = DuplicateDib(l), nr = r ? FlipDibHorizontally(r) : nullptr; break;
      case 2257: nl = FlipDibVertically(l), nr = r ? DuplicateDib(r) : nullptr; break;
      case 2258: nl = DuplicateDib(l), nr = r ? FlipDibVertically(r) : nullptr; break;
      default: return false;
    }
    return nl && (!r || nr);
  });
  if (!ok) return;
  // A quarter turn makes 1600 x 1200 into 1200 x 1600, so the eyes no longer match. They are
  // padded to one size before the view is rebuilt.
  if (id == 2219 || id == 2220) PadPairToCommonSize(Boxes(Frame()), Pair());
  Finish(true, false);
}

void EditCommands::Filter(int id) {
  DecorationSettings& d = decorations();
  StereoPair& p = Pair();
  if (id == 2124 && RunDialog("SHAPEN") == 1) return;
  if (id == 2167 && RunDialog("EDGEDT") == 1) return;
  if (id == 2218) {
    // Lent to the dialog and withdrawn straight after it, before the edit replaces the image.
    shell().dialogPreviewLeft = p.left->image.get();
    const int cancelled = RunDialog("FUZZYB");
    shell().dialogPreviewLeft = nullptr;
    if (cancelled) return;
  }
  const bool ok = Apply(EachEye([&](const PackedDib* src, const OverlapOrigins& o, int eye, DibPtr& out) {
    switch (id) {
      case 2124: out = SharpenDib(src, d.nSharpen, UiProgress()); break;
      case 2167: out = DetectDibEdges(src, d.nEdgedtc, UiProgress()); break;
      case 2225: {
        // The disc is made from the common area, whereas sharpening and edge detection take the
        // whole eye.
        DibPtr crop = CropDibMargins(Boxes(Frame()), src, o, eye);
        out = MapDibToDisc(crop.get(), UiProgress());
        break;
      }
      default: out = AddFuzzyBorder(src, o, eye, shell().fuzzyBorder); break;
    }
    if (!out) return false;
    if (eye == 0) host_.services.RepaintStatusBar();
    return true;
  }));
  if (!ok) return;
  // These two filters get the overlap origins, so their results no longer need the offsets. After
  // the other two the offsets must stay.
  const bool crops = id == 2225 || id == 2218;
  Finish(crops, id == 2225);
}

void EditCommands::Decorate(int id) {
  DecorationSettings& d = decorations();
  StereoPair& p = Pair();
  const bool text = id == 2129;
  // The dialog sees the current images themselves, so the pointers are withdrawn before Apply
  // moves those images.
  shell().dialogPreviewLeft = p.left->image.get();
  shell().dialogPreviewRight = p.right->image.get();
  const int cancelled = RunDialog(text ? "ADDTEXT" : "ADDLOGO");
  shell().dialogPreviewLeft = shell().dialogPreviewRight = nullptr;
  saveState().saveImage.reset();
  if (cancelled) return;
  const bool single = frame().singleImageMode != 0;
  // Swapped eyes turn the depth round: a depth of 6 gives -6 left and 6 right, and when swapped 6
  // left and -6 right.
  const int sign = shell().eyesSwapped ? -1 : 1;
  const int depth = text ? d.TextPositionDepth : d.LogoPositionDepth;
  // The right eye uses the same logo unless a file exists whose name has the left or right letter
  // exchanged. The error code form of the test keeps a bad path from throwing.
  std::string rightLogo = d.LogoFile;
  if (!text && !d.LogoFile.empty()) {
    std::string partner;
    std::error_code ec;
    if (SwapLeftRightLetter(d.LogoFile, partner) && std::filesystem::is_regular_file(partner, ec)) rightLogo = partner;
  }
  // The drawn anti-aliasing stays in the window's font, which the next stored font carries.
  if (text) d.text.font = WithAntialiasing(d.text.font, d.text.FontAntialiase);
  const TextBandStyle& textStyle = d.text;
  const LogoStyle& logoStyle = d.logo;
  auto decorate = [&](const PackedDib* image, int eyeDepth, const std::string& logo) {
    return text ? AddTextBand(Boxes(Frame()), image, textStyle, d.TextPosition, d.TextPositionXoffset,
                              d.TextPositionYoffset, eyeDepth, d.InputText)
                : AddLogo(image, logoStyle, d.LogoPosition, d.LogoPositionXoffset, d.LogoPositionYoffset,
                          eyeDepth, logo);
  };
  const int ox = OffsetX(), oy = OffsetY(), mode = shell().displayMode, wrap = shell().panoramaMode;
  const bool ok = Apply(
      [&](const PackedDib*, const PackedDib*, DibPtr& nl, DibPtr& nr) {
        if (single) {
          // A single picture is decorated as composed in the current display mode, with depth 0.
          DibPtr out = ComposeUndo(mode, ox, oy, wrap);
          nl = decorate(out.get(), 0, d.LogoFile);
          return nl != nullptr;
        }
        // A pair is composed side by side whatever mode is shown, so that it can be split and each
        // eye decorated at its own depth.
        DibPtr sbs = ComposeUndo(SideBySide, ox, oy, wrap);
        DibPtr hl, hr;
        if (!SplitHalves(sbs.get(), hl, hr)) return false;
        nl = decorate(hl.get(), -sign * depth, d.LogoFile);
        nr = decorate(hr.get(), sign * depth, rightLogo);
        return nl && nr;
      },
      text ? 2506 : 2503);
  // The composed picture already contains the offsets, so they are cleared.
  if (ok) Finish(true, false);
}

void EditCommands::FloatingWindow() {
  const int ox = OffsetX(), oy = OffsetY();
  int shift = 0;
  const bool ok = Apply([&](const PackedDib*, const PackedDib*, DibPtr& nl, DibPtr& nr) {
    DibPtr sbs = ComposeUndo(SideBySide, ox, oy, 0);
    DibPtr hl, hr;
    if (!SplitHalves(sbs.get(), hl, hr)) return false;
    // An eighth of the double width is a quarter of one eye: 2000 gives a shift of 250 for eyes of
    // 1000.
    shift = GetDibWidth(sbs.get()) / 8;
    nl = AddFloatingWindowFrame(hl.get(), shift, shell().floatWindow, &shell().floatWindowOffsetPixels);
    nr = AddFloatingWindowFrame(hr.get(), -shift, shell().floatWindow, &shell().floatWindowOffsetPixels);
    return nl && nr;
  });
  if (!ok) return;
  // Finish is not used, because the horizontal offset must not become 0. With 260 offset pixels
  // and a shift of 250 it is 10. The pixels are read after Apply, since both frame calls receive
  // their address.
  OffsetY() = 0;
  OffsetX() = shell().floatWindowOffsetPixels - shift;
  CropState& c = cropState();
  const PackedDib* l = Pair().left->image.get();
  // The rectangle starts where the new left image ends and is as wide as that image, so it spans
  // the right half of a side-by-side picture.
  c.CropLeft = GetDibWidth(l), c.CropTop = 0, c.CropRight = 2 * GetDibWidth(l), c.CropBottom = GetDibHeight(l);
  host_.services.Send(2003);
}

void EditCommands::Borders(bool toggle) {
  BorderStyle& b = shell().border;
  FrameState& f = frame();
  if (toggle) b.ShowBorder = b.ShowBorder ? 0 : 1;
  // Shown borders of 10, 5 and 2 make a margin of 17; hidden ones give the margin back to nWaku.
  f.paneMargin = b.ShowBorder ? b.BorderOuterDisplay + b.BorderMiddleDisplay + b.BorderInnerDisplay : f.nWaku;
  if (!b.ShowBorder && host_.repaintView) host_.repaintView();
  host_.services.CheckToolbarButton(2034, b.ShowBorder != 0);
  if (toggle) WriteSettingString("border", BorderSettingOf(shell()));
  // The border dialog may run with no pair open, and then there is no view to rebuild.
  if (pairRecords().BothLoaded()) RebuildShownView(host_.services);
}

void EditCommands::ChooseOverlay() {
  FrameState& f = frame();
  OverlayState& o = overlayState();
  const std::string ext = GetFileExtension(f.rightFileName);
  // The last name is offered again only if it ends in png or gif, in upper or lower case.
  if (strcasecmp(ext.c_str(), "png") != 0 && strcasecmp(ext.c_str(), "gif") != 0) f.rightFileName.clear();
  OpenDialogRequest request;
  request.title = LoadResString(2789).empty() ? "Ouvrir une image à superposer" : LoadResString(2789);
  request.folder = o.overlayFolder;
  request.fileName = f.rightFileName;
  request.filter = "GIF/PNG File (*.gif *.png *.GIF *.PNG);;BMP File (*.bmp *.BMP)";
  // Its panel holds the side-by-side and aspect choices the overlay reads.
  request.templateName = "OPNOPTIONOL";
  const std::string path = host_.ui->RunOpenDialog(request).path;
  // Cancel leaves the former overlay in place. Once a file is chosen the former one is dropped, so
  // a file that cannot be read leaves none.
  if (path.empty()) return;
  o.overlayFolder = GetDirectoryPart(path);
  o.overlayImage.reset();
  ShellState& s = shell();
  // The loaders are tried in turn, BMP, GIF, then PNG, whatever the extension says. The key colour
  // goes with the loader: 0, 0, 0 for a BMP and 1, 3, 2 for the others, set before their decode
  // options are built.
  s.overlayKeyColour = {0, 0, 0};
  DibPtr image = LoadBmpAsDib(path, UiProgress());
  if (!image) {
    s.overlayKeyColour = {1, 3, 2};
    image = LoadGifAsDib(path, DecodeOptionsOf(shell(), UiProgress()));
    if (!image) image = LoadPngAsDib(path, DecodeOptionsOf(shell(), UiProgress()));
  }
  if (!image) {
    Message(2503, 2505, MB_OK | MB_ICONWARNING);
    return;
  }
  if (GetDibBitCount(image.get()) < 24)
    if (DibPtr c = ConvertDibTo24Bit(image.get())) image = std::move(c);
  o.overlayImage = std::move(image);
  host_.services.Send(2205);
}

void EditCommands::ApplyOverlay() {
  OverlayState& o = overlayState();
  // The overlay image stays in the shared state after use, so that MoveOverlay can lay it on
  // again.
  if (!o.overlayImage) return;
  const bool single = frame().singleImageMode != 0;
  const int ox = OffsetX(), oy = OffsetY(), mode = shell().displayMode, wrap = shell().panoramaMode;
  const PackedDib* ov = o.overlayImage.get();
  const bool ok = Apply([&](const PackedDib*, const PackedDib*, DibPtr& nl, DibPtr& nr) {
    if (single) {
      DibPtr out = ComposeUndo(mode, ox, oy, wrap);
      nl = OverlayDibKeyed(out.get(), ov, o.overlayKeepAspect, shell().overlayKeyColour);
      return nl != nullptr;
    }
    DibPtr sbs = ComposeUndo(SideBySide, ox, oy, wrap);
    if (!sbs) return false;
    // With this option the overlay holds both eyes itself and goes over the whole double picture
    // before the split. Otherwise the same overlay is laid on each half.
    if (o.overlaySideBySide == 1) {
      DibPtr all = OverlayDibKeyed(sbs.get(), ov, o.overlayKeepAspect, shell().overlayKeyColour);
      return SplitHalves(all.get(), nl, nr);
    }
    DibPtr hl, hr;
    if (!SplitHalves(sbs.get(), hl, hr)) return false;
    nl = OverlayDibKeyed(hl.get(), ov, o.overlayKeepAspect, shell().overlayKeyColour);
    nr = OverlayDibKeyed(hr.get(), ov, o.overlayKeepAspect, shell().overlayKeyColour);
    return nl && nr;
  });
  if (!ok) return;
  // Must follow Apply, which clears the flag on success; MoveOverlay refuses to work without it.
  o.lastStepWasOverlay = 1;
  Finish(true, false);
}

// Moves the pair under the overlay: the overlay step is undone, the offsets are changed and the
// overlay is laid on afresh.
void EditCommands::MoveOverlay(int id) {
  OverlayState& o = overlayState();
  StereoPair& p = Pair();
  if (frame().singleImageMode || !o.overlayImage) return;
  // Only the overlay's own step is taken back, by a real undo.
  if (!o.lastStepWasOverlay || (!p.left->undoImage && !p.right->undoImage)) return;
  Undo();
  ImageSlot& L = *p.left;
  ImageSlot& R = *p.right;
  // Undo has put the overlaid images in the redo place. They are dropped together with older redo
  // steps, so that Redo cannot bring back the old position.
  L.redoImage.reset();
  R.redoImage.reset();
  UndoHistories& h = Histories();
  for (int k = 0; k < h.redoHistoryCount && k < kUndoHistorySize; ++k)
    h.redoHistoryLeft[size_t(k)].image.reset(), h.redoHistoryRight[size_t(k)].image.reset();
  h.redoHistoryCount = 0;
  const int step = frame().alignStep;
  // The step saved by ApplyOverlay contains the new offsets, so moves add up. With a step of 4 and
  // an offset of 10, 2208 gives 14; the next one undoes to 14 and gives 18.
  switch (id) {
    case 2206: OffsetY() -= step; break;
    case 2207: OffsetY() += step; break;
    case 2208: OffsetX() += step; break;
    default: OffsetX() -= step; break;
  }
  ApplyOverlay();
}

}  // namespace lentiva
