/*
 * Carries out the alignment and colour commands on the loaded stereo pair. InstallAlignCommands
 * hands the command bus one AlignCommands object, whose Run turns a command id into a method call.
 * The methods share the pair, the current alignment values and the frame and shell state. Picked
 * points, the adjustment dialog and Cosima only supply alignment values; ApplyAlignment, reached
 * directly or by sending command 2200, turns them into new pixels. Warps and colour changes read
 * the undo images, so the undo step has to be pushed before the new pictures are put in place.
 */
#include "shell/align/align_commands.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

#include "core/crop_resize.h"
#include "core/out_of_memory.h"
#include "core/filters.h"
#include "core/settings.h"
#include "core/warp_map.h"
#include "formats/pair_shift.h"
#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "shell/align/progress_box.h"
#include "shell/state/pair_records.h"
#include "shell/files/save_commands.h"
#include "shell/base/command_bus.h"
#include "shell/base/command_table.h"
#include "shell/base/ui_port.h"
#include "shell/state/aligner_state.h"
#include "shell/state/compose_params.h"
#include "shell/state/edit_state.h"
#include "shell/state/geometry_params.h"
#include "shell/state/run_flags.h"
#include "shell/state/shell_state.h"
#include "shell/state/status_boxes.h"
#include "shell/state/ui_progress.h"
#include "shell/view/view_tools.h"
#include "stereo/alignment_values.h"
#include "stereo/auto_alignment.h"
#include "stereo/colour_adjustment.h"
#include "stereo/control_point_fit.h"
#include "stereo/display_mode.h"
#include "stereo/fixed_canvas.h"
#include "stereo/outside_tools.h"
#include "stereo/stereo_output.h"
#include "stereo/tone_color.h"
#include "stereo/view_builder.h"

namespace lentiva {
namespace {

using namespace platform;

// This is 1800 / pi, so a quarter turn of 1.5708 radians becomes 900 tenths of a degree.
constexpr double kTenthsPerRadian = 572.9577951308238;
// The viewer sheet and the 960 x 640 pair are saved as one plain image.
constexpr intptr_t kSaveImageTitle = 2695;

StereoPair& Pair() { return pairRecords().stereoPair; }
WindowRef MainRef() { return shell().mainWindow; }

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Offsets do not count here: with nothing but offsets set, ApplyAlignment pushes no undo step and
// warps nothing, it just rebuilds the view.
bool HasCorrection(const AlignmentValues& a) {
  return a.alignBarrelL || a.alignBarrelR || a.alignRotationL || a.alignRotationR || a.alignPerspectiveVL ||
         a.alignPerspectiveVR || a.alignPerspectiveHL || a.alignPerspectiveHR || a.alignSizeL || a.alignSizeR;
}

// The enlarged or shrunk side: floor((1000 + s) x side / 1000), 64-bit.
int64_t ScaledSide(int side, int s) {
  const int64_t v = (1000 + int64_t(s)) * side;
  // Integer division cuts towards zero, so a negative product needs its own rounding: s = -1001 on
  // a side of 500 gives -500, which becomes -1 here and not 0. Either way BadScaledSize refuses
  // it.
  return v >= 0 ? v / 1000 : -((-v + 999) / 1000);
}

// An empty image means that the eye could not be made. In valid, right and bottom name the last
// usable pixel, not the one after it, which is why ApplyAlignment adds 1 when it crops.
struct WarpedEye {
  DibPtr image;
  WarpRect valid;
};

// One eye through its map, as the apply command does it: enlargement is cut
// back to the eye's size at the centre, a reduction is padded back to it.
WarpedEye WarpEye(const PackedDib* source, const AlignmentValues& a, bool right) {
  WarpedEye out;
  const int w = GetDibWidth(source), h = GetDibHeight(source);
  const int s = right ? a.alignSizeR : a.alignSizeL;
  const int w2 = int(ScaledSide(w, s)), h2 = int(ScaledSide(h, s));
  // The first step reads the identity map's points without the map being made.
  const EyeCorrection c = EyeCorrectionOf(a, right);
  auto correctIdentity = [&] {
    return CorrectIdentityWarpMapGeometry(w, h, c.barrel, c.rotation, c.perspectiveH, c.perspectiveV, c.forceV, 0, 0,
                                          c.shift, CameraModelOf(shell()), UiProgress());
  };
  WarpMapPtr map;
  // The order of the steps depends on the sign of s. An enlargement corrects the map at the eye's
  // own size and stretches it afterwards; a reduction shrinks and pads first, so that the
  // correction again works on a map of w x h.
  if (s > 0) {
    WarpMapPtr corrected = correctIdentity();
    if (!corrected) return out;
    map = ResampleWarpMap(corrected.get(), w2, h2, UiProgress());
  } else if (s < 0) {
    WarpMapPtr small = ResampleIdentityWarpMap(w, h, w2, h2, UiProgress());
    if (!small) return out;
    WarpMapPtr padded = PadWarpMap(small.get(), w, h);
    if (!padded) return out;
    map = CorrectWarpMapForEye(padded.get(), a, CameraModelOf(shell()), right, UiProgress(), w, h);
  } else {
    map = correctIdentity();
  }
  if (!map) return out;
  // The rectangle is in the map's coordinates, and after an enlargement the map is larger than the
  // eye. That is why the s > 0 branch has to shift it.
  FindValidWarpRect(&out.valid, map.get(), source);
  if (s > 0) {
    // Only the part kept after the enlargement is sampled.
    const int x0 = (w2 - w) / 2, y0 = (h2 - h) / 2;
    out.image = ApplyWarpMapPart(Boxes(MainRef()), map.get(), source, x0, y0, w, h, WarpFillOf(shell(), runFlags()));
    if (!out.image) return out;
    // The valid rectangle in the cut image.
    out.valid.left = std::clamp(out.valid.left - x0, 0, w - 1);
    out.valid.right = std::clamp(out.valid.right - x0, 0, w - 1);
    out.valid.top = std::clamp(out.valid.top - y0, 0, h - 1);
    out.valid.bottom = std::clamp(out.valid.bottom - y0, 0, h - 1);
  } else {
    out.image = ApplyWarpMap(map.get(), source, WarpFillOf(shell(), runFlags()));
  }
  return out;
}

// A side the enlarged or shrunk map cannot have.
bool BadScaledSize(const PackedDib* image, int s) {
  // WarpEye narrows these same sides to int, so they are compared here while still 64 bits wide. A
  // size of -1000 gives a side of 0 and is refused.
  const int64_t w2 = ScaledSide(GetDibWidth(image), s), h2 = ScaledSide(GetDibHeight(image), s);
  return w2 < 1 || h2 < 1 || w2 > kMaxDibSide || h2 > kMaxDibSide;
}

bool TrueColour(const PackedDib* image) { return image && GetDibBitCount(image) == 24; }

// An eye that could not be made: for inputs the operation takes, only memory
// that could not be had leaves it missing.
std::string EyeFailureText(bool memory) {
  return memory ? CommandFailureText(CommandFailure::OutOfMemory) : LoadResString(2506);
}

// The angle is in tenths of a degree from -1800 to 1800, cut towards zero: dx = 100 and dy = 1
// give 5.7, stored as 5.
int SegmentAngle(double dx, double dy) { return int(std::atan2(dy, dx) * kTenthsPerRadian); }

}  // namespace

AlignDragState& alignDragState() { return alignPicks(); }

// Just the three hooks that run the matching get a default, so a host can put its own in their
// place. The dialog, undo and result-window hooks may stay empty and are tested before each call.
AlignCommands::AlignCommands(AlignHost host) : host_(std::move(host)) {
  if (!host_.autoAlign)
    host_.autoAlign = [](const std::string& path, const PackedDib* l, const PackedDib* r) {
      return RunWindowAutoAlignment(MainRef(), path, l, r);
    };
  if (!host_.cosima)
    host_.cosima = [](const std::string& path, const PackedDib* l, const PackedDib* r, ProgressStop& progress,
                      StatusSink& messages) { return RunWindowCosimaAlignment(path, l, r, progress, messages); };
  if (!host_.runWithProgress)
    host_.runWithProgress = [parent = host_.parent](const std::function<int(ProgressStop&)>& work) {
      return RunAlignmentWithProgress(parent, work);
    };
}

// Run asks this before the picture commands. Their methods dereference both slots and both images
// without testing them again, so a new way into them must ask it too.
bool AlignCommands::PairReady() const {
  const StereoPair& p = pairRecords().stereoPair;
  return pairRecords().BothLoaded() && p.left->image && p.right->image;
}

void AlignCommands::Send(int id, intptr_t param) {
  host_.services.Send(id, param);
}

void AlignCommands::RebuildView() { host_.services.RebuildView(shell().zoomPercent, shell().displayMode); }

void AlignCommands::UpdateUndoRedoButtons() {
  const ImageSlot& l = *Pair().left;
  // The left eye's undo and redo images stand for the whole pair here.
  host_.services.UpdateUndoRedoButtons(l.undoImage != nullptr, l.redoImage != nullptr);
}

int AlignCommands::Message(const std::string& text, const std::string& caption, unsigned flags) {
  // Without a user interface the answer is IDOK. A yes/no question then counts as not refused,
  // because Cosima compares the answer with IDNO.
  return host_.ui ? host_.ui->MessageBox(text, caption, flags) : IDOK;
}

// An id without a case is ignored, and so is a picture command while an eye is missing. lParam
// matters to the colour preview alone, where it selects the eyes.
void AlignCommands::Run(int id, intptr_t lParam) {
  // The optimised-anaglyph weights need no picture.
  if (id == 1530) return OptimizedAnaglyphSettings();
  if (!PairReady()) return;
  switch (id) {
    case 2013: case 2014: case 2015: case 2016: case 2033: case 2079: case 2080: case 2081: case 2082:
      Nudge(id);
      break;
    case 2211: AlignmentMode(); break;
    case 2212: AlignFromDrag(); break;
    case 2021: case 2221: EasyAdjustment(id); break;
    case 2200: ApplyAlignment(); break;
    case 2090: QuickOffset(); break;
    case 2227: Cosima(); break;
    case 2127: ColourAdjustment(); break;
    case 2216: ColourPreview(lParam); break;
    case 2215: case 2255: case 2256: MatchColours(id); break;
    case 2161: case 2162: AnaglyphSettings(id); break;
    case 1530: OptimizedAnaglyphSettings(); break;
    case 2267: ViewerSheet(); break;
    case 2268: Pair960x640(); break;
    default: break;
  }
}

void AlignCommands::AfterOffsetChange() {
  // While the page-flip viewer is active the view is composed side by side, whatever display mode
  // is set.
  host_.services.RecomposeView(frame().pageFlipViewerActive ? int(SideBySide) : shell().displayMode);
}

// Takes over both new pictures or neither, so the eyes never come from different steps.
// restoreOnFailure is true when the caller pushed the undo step for this very change, which a
// failure must then take back; memory selects the text of the message.
void AlignCommands::TakeNewEyes(DibPtr left, DibPtr right, bool restoreOnFailure, bool memory) {
  StereoPair& p = Pair();
  if (!left || !right) {
    if (restoreOnFailure && host_.restoreUndo) host_.restoreUndo();
    Message(EyeFailureText(memory), LoadResString(2505), MB_OK | MB_ICONWARNING);
  } else {
    p.left->image = std::move(left);
    p.right->image = std::move(right);
  }
  UpdateUndoRedoButtons();
}

void AlignCommands::Nudge(int id) {
  if (frame().singleImageMode) return;
  AlignmentValues& a = currentAlignment();
  // The ids 2013 to 2016 move by this step and 2079 to 2082 by exactly 1, while 2033 clears both
  // axes.
  const int step = frame().alignStep;
  switch (id) {
    case 2015: a.alignOffsetX += step; break;
    case 2016: a.alignOffsetX -= step; break;
    case 2013: a.alignOffsetY -= step; break;
    case 2014: a.alignOffsetY += step; break;
    case 2081: a.alignOffsetX += 1; break;
    case 2082: a.alignOffsetX -= 1; break;
    case 2079: a.alignOffsetY -= 1; break;
    case 2080: a.alignOffsetY += 1; break;
    case 2033: a.alignOffsetX = a.alignOffsetY = 0; break;
    default: return;
  }
  // Offsets are kept within what an image can use, so that negating them stays defined.
  a.alignOffsetX = LimitStoredOffset(a.alignOffsetX), a.alignOffsetY = LimitStoredOffset(a.alignOffsetY);
  AfterOffsetChange();
}

void AlignCommands::AlignmentMode() {
  const int mode = shell().displayMode;
  if (mode != SideBySide && mode != AboveBelow && mode != AdjustmentView) Send(2010);
  FrameState& f = frame();
  f.viewToolState = 31;
  AlignDragState& d = alignDragState();
  // Second points left from an earlier use are moved outside the picture before new ones are
  // picked.
  d.alignLeftSecondPoint = {-1, -1};
  d.alignRightSecondPoint = {-1, -1};
  f.viewToolJustStarted = 1;
}

void AlignCommands::AlignFromDrag() {
  if (frame().singleImageMode) return;
  AlignmentValues& a = currentAlignment();
  const CropState& c = cropState();
  const AlignDragState& d = alignDragState();
  // The crop fields hold the first pair of picks: left and top are the point in the left eye,
  // right and bottom the matching point in the right eye. They are not the corners of a rectangle
  // here.
  const DibPoint p1{c.CropLeft, c.CropTop}, q1{c.CropRight, c.CropBottom};
  if (d.alignDragKind == 0) {
    // The two axes have opposite signs. For a left pick of (100, 80) and a right pick of (112,
    // 75), X grows by 12 and Y by 5. The sum is made in 64 bits and limited before it is stored.
    a.alignOffsetX = LimitStoredOffset(int64_t(a.alignOffsetX) + q1.x - p1.x);
    a.alignOffsetY = LimitStoredOffset(int64_t(a.alignOffsetY) + p1.y - q1.y);
    AfterOffsetChange();
    return;
  }
  const DibPoint p2{d.alignLeftSecondPoint.x, d.alignLeftSecondPoint.y};
  const DibPoint q2{d.alignRightSecondPoint.x, d.alignRightSecondPoint.y};
  const double ldx = double(p2.x) - p1.x, ldy = double(p2.y) - p1.y;
  const double rdx = double(q2.x) - q1.x, rdy = double(q2.y) - q1.y;
  const double lengthL = std::sqrt(ldx * ldx + ldy * ldy), lengthR = std::sqrt(rdx * rdx + rdy * rdy);
  // A segment without length gives no angle and would divide the sizes.
  if (lengthL < 1 || lengthR < 1) return;
  // Rotation and size are worked out from the picks alone, so older corrections are cleared. The
  // offsets are kept, and the new shift is added to them.
  a.alignBarrelL = a.alignBarrelR = a.alignRotationL = a.alignRotationR = 0;
  a.alignPerspectiveVL = a.alignPerspectiveVR = a.alignPerspectiveHL = a.alignPerspectiveHR = 0;
  a.alignSizeL = a.alignSizeR = 0;
  const int angleL = SegmentAngle(ldx, ldy), angleR = SegmentAngle(rdx, rdy);
  bool left = false, right = false;
  // Kind 1 fits the right eye to the left one, kind 2 the left to the right, and the other kinds
  // share the change between both.
  if (d.alignDragKind == 1) {
    right = true;
    a.alignRotationR = angleL - angleR;
    // Sizes are thousandths of change: a left segment of 150 against a right one of 100 gives
    // -1000 + 1500 = 500, which makes the right eye half as large again.
    a.alignSizeR = -1000 - int(lengthL / lengthR * -1000);
  } else if (d.alignDragKind == 2) {
    left = true;
    a.alignRotationL = angleR - angleL;
    a.alignSizeL = -1000 - int(lengthR / lengthL * -1000);
  } else {
    left = right = true;
    a.alignRotationL = (angleR - angleL) / 2;
    a.alignRotationR = (angleL - angleR) / 2;
    // Both segments are brought to the mean length. For lengths of 100 and 300 the mean is 200, so
    // the left size is 1000 (doubled) and the right one -334, from -1000 + 666.
    const double m = (lengthL + lengthR) / 2;
    a.alignSizeL = -1000 - int(m * -1000 / lengthL);
    a.alignSizeR = -1000 - int(m * -1000 / lengthR);
  }
  StereoPair& p = Pair();
  // Turning and scaling an eye moves its picked point. The offset must therefore be taken between
  // the places where the points land; an eye that is not corrected keeps its pick.
  DibPoint pl = p1, qr = q1;
  if (left) pl = RotatePointAboutDibCenter(p.left->image.get(), a.alignRotationL, p1.x, p1.y, a.alignSizeL);
  if (right)
    qr = RotatePointAboutDibCenter(p.right->image.get(), a.alignRotationR, q1.x, q1.y, a.alignSizeR);
  a.alignOffsetX = LimitStoredOffset(int64_t(a.alignOffsetX) + qr.x - pl.x);
  a.alignOffsetY = LimitStoredOffset(int64_t(a.alignOffsetY) + pl.y - qr.y);
  Send(2200);
}

void AlignCommands::EasyAdjustment(int id) {
  if (frame().singleImageMode) return;
  ShellState& sh = shell();
  shell().slideShowRunning = 0;
  // The result is cleared first, so a dialog that is cancelled or never runs leaves 0 and nothing
  // is applied.
  sh.dialogResult = 0;
  sh.dialogPreviewLeft = Pair().left->image.get();
  sh.dialogPreviewRight = Pair().right->image.get();
  sh.popOutVariant = id == 2221 ? 1 : 0;
  if (host_.runDialog) host_.runDialog(id == 2221 ? "ANGLESP" : "ANGLES");
  // The previews are plain pointers to images the slots own. They must be dropped before
  // ApplyAlignment replaces those images, or they would point to freed memory.
  sh.dialogPreviewLeft = sh.dialogPreviewRight = nullptr;
  if (sh.dialogResult == 0) return;
  ApplyAlignment();
}

void AlignCommands::ApplyAlignment() {
  StereoPair& p = Pair();
  const AlignmentValues& a = currentAlignment();
  FrameState& f = frame();
  const bool batchJob = runFlags().multiImageJobRunning == 1;
  if (HasCorrection(a)) {
    // A size no image can have is refused before anything changes.
    if (BadScaledSize(p.left->image.get(), a.alignSizeL) || BadScaledSize(p.right->image.get(), a.alignSizeR)) {
      Message("La taille corrigée de l'image est impossible (1 à 65535 pixels).", LoadResString(2505),
              MB_OK | MB_ICONWARNING);
      return;
    }
    // The flag is saved before the undo step is pushed, so that a failed warp can put it back
    // along with the pictures.
    const int modifiedBefore = f.imageModified;
    if (host_.pushUndo) host_.pushUndo();
    WarpedEye left, right;
    {
      WarpMapRecycling recycling;  // the right eye's maps reuse the left eye's memory
      // Both eyes are read from the undo step just pushed, and the current images are replaced
      // only after both warps have succeeded. If the left one fails, the right one is not tried.
      left = WarpEye(p.left->undoImage.get(), a, false);
      if (left.image) right = WarpEye(p.right->undoImage.get(), a, true);
    }
    if (!left.image || !right.image) {
      // The sizes were checked: with 24-bit eyes only memory is missing.
      const bool memory = TrueColour(p.left->undoImage.get()) && TrueColour(p.right->undoImage.get());
      if (host_.restoreUndo) host_.restoreUndo();
      f.imageModified = modifiedBefore;
      Message(EyeFailureText(memory), LoadResString(2505), MB_OK | MB_ICONWARNING);
      UpdateUndoRedoButtons();
      return;
    }
    p.left->image = std::move(left.image);
    p.right->image = std::move(right.image);
    if (!batchJob) {
      PadPairToCommonSize(Boxes(MainRef()), p);
    } else {
      // A batch job puts the vertical offset into the pixels and passes 0 for the horizontal
      // shift. Both offsets are then cleared, so the vertical one cannot take effect a second
      // time.
      ShiftRightImageIntoLeftFrame(Boxes(MainRef()), p, 0, a.alignOffsetY);
      currentAlignment().alignOffsetX = currentAlignment().alignOffsetY = 0;
    }
    if (f.nAutoCrop == 1 && shell().alignReversePerspective != 1 && !batchJob) {
      // The crop keeps what is valid in both eyes. Valid columns 12 to 1980 on the left and 5 to
      // 1990 on the right give l = 12 and r = 1980, and the crop runs to 1981 as its end.
      const int l = std::max(left.valid.left, right.valid.left), t = std::max(left.valid.top, right.valid.top);
      const int r = std::min(left.valid.right, right.valid.right), b = std::min(left.valid.bottom, right.valid.bottom);
      // An empty intersection would leave no picture: no crop then.
      if (r > l && b > t) {
        DibPtr cl = CropDib(Boxes(MainRef()), p.left->image.get(), l, t, r + 1, b + 1);
        DibPtr cr = CropDib(Boxes(MainRef()), p.right->image.get(), l, t, r + 1, b + 1);
        // Both eyes are cropped or neither, since one crop alone would leave them with different
        // sizes.
        if (cl && cr) {
          p.left->image = std::move(cl);
          p.right->image = std::move(cr);
          CropState& c = cropState();
          c.CropLeft = l, c.CropTop = t, c.CropRight = r, c.CropBottom = b;
        }
      }
    }
    // The hundreds digit of nSharpness switches sharpening on and the last two digits are its
    // strength: 125 sharpens with 25, while 25 does nothing.
    if (f.nSharpness / 100 % 10 == 1) {
      for (ImageSlot* slot : {p.left, p.right})
        if (DibPtr sharp = SharpenDib(slot->image.get(), f.nSharpness % 100, UiProgress())) slot->image = std::move(sharp);
    }
    UpdateUndoRedoButtons();
  }
  if (host_.showResultClose) host_.showResultClose();
  RebuildView();
}

void AlignCommands::QuickOffset() {
  if (frame().singleImageMode) return;
  ShellState& sh = shell();
  StereoPair& p = Pair();
  sh.autoAlignMode = 0;
  sh.autoAlignRecompute = 1;
  sh.aligner.quickAlignSize = 0;
  currentAlignment().alignOffsetX = GetDibWidth(p.left->image.get());
  // Up to three passes run, with quickAlignSize 0, 1 and 2, and the loop ends early once more than
  // 20 points match. If none gets that far, what the last pass left stands.
  for (int pass = 0; pass < 3; ++pass) {
    host_.autoAlign(p.left->path, p.left->image.get(), p.right->image.get());
    if (threadAlignerFit().autoAlignMatchCount > 20) break;
    ++sh.aligner.quickAlignSize;
  }
  // These fields are shared shell state, so they are set back before other alignment runs can read
  // them.
  sh.aligner.quickAlignSize = 0;
  sh.autoAlignMode = 1;
  sh.autoAlignRecompute = 0;
  RebuildView();
}

void AlignCommands::Cosima() {
  ShellState& sh = shell();
  if (sh.cosimaAvailable != 1) return;
  StereoPair& p = Pair();
  const std::string report = PathWithoutExtension(p.left->path) + ".adj";
  sh.autoAlignRecompute = 0;
  // Answering No to the question about an existing .adj report sets the recompute flag. Without a
  // report nothing is asked and the flag stays 0.
  if (FileExists(report) && Message(LoadResString(2817), report, MB_YESNO | MB_ICONQUESTION) == IDNO)
    sh.autoAlignRecompute = 1;
  // Cosima may never end: it runs beside a box whose Annuler ends it, and
  // what it left unfound or unread is taken on the thread that ran it. What
  // it says is collected there and shown here once the box is gone.
  constexpr int kCancelled = 2;
  const AlignmentValues before = currentAlignment();
  std::string missing;
  CollectingSink said;
  Status status;
  // The fit is the thread's own: the worker starts from this thread's and hands its result back.
  ControlPointFitState fit = threadAlignerFit();
  // The work captures local variables by reference, so runWithProgress must not return before the
  // work has ended.
  const int result = host_.runWithProgress([&](ProgressStop& progress) {
    threadAlignerFit() = fit;
    status = host_.cosima(p.left->path, p.left->image.get(), p.right->image.get(), progress, said);
    fit = threadAlignerFit();
    missing = TakeMissingToolText();
    // A requested stop outranks the status: a run that finished just as the user stopped it still
    // counts as cancelled, and its values are dropped.
    return progress.StopRequested() ? kCancelled : status.ok() ? 0 : 1;
  });
  ShowCollectedMessages(host_.ui, said.messages);
  if (result == kCancelled) {
    currentAlignment() = before;  // stopped by the user: the pair stays as it was
    return;
  }
  // The fit is handed back after a failure too, but not after a cancel, which has already
  // returned.
  threadAlignerFit() = fit;
  if (result != 0) {
    if (status.code() == kAlignmentOutOfMemory) {
      currentAlignment() = before;
      Message(CommandFailureText(CommandFailure::OutOfMemory), LoadResString(2505), MB_OK | MB_ICONWARNING);
      return;
    }
    Message(missing.empty() ? "Cosima error!" : "Cosima error!\n" + missing, LoadResString(2505), MB_OK | MB_ICONWARNING);
    return;
  }
  Send(2200);
}

void AlignCommands::ColourAdjustment() {
  if (frame().singleImageMode) return;
  ShellState& sh = shell();
  ColourAdjustmentState& c = colourAdjustment();
  StereoPair& p = Pair();
  sh.dialogPreviewLeft = p.left->image.get();
  sh.dialogPreviewRight = p.right->image.get();
  // A result of 2 means that the dialog is to be opened, so this starts the loop. A dialog that
  // ends with 2 is opened again, in the layout colorDialogVariant then selects.
  sh.dialogResult = 2;
  const int neutral[5] = {100, 0, 0, 0, 0};
  std::copy(neutral, neutral + 5, c.colorAdjustLeft);
  std::copy(neutral, neutral + 5, c.colorAdjustRight);
  c.colorPreviewApplied = 0;
  while (sh.dialogResult == 2) {
    // The live layout changes the current images: the previews follow them.
    sh.dialogPreviewLeft = c.colorPreviewApplied ? p.left->undoImage.get() : p.left->image.get();
    sh.dialogPreviewRight = c.colorPreviewApplied ? p.right->undoImage.get() : p.right->image.get();
    if (!host_.runDialog) break;
    sh.dialogResult = 0;  // as the dialog's opening does; a dialog that never opens ends the loop
    host_.runDialog(c.colorDialogVariant == 0 ? "COLOR" : "COLORS");
  }
  sh.dialogPreviewLeft = sh.dialogPreviewRight = nullptr;
  if (sh.dialogResult == 0) return;
  if (c.colorDialogVariant == 0) {
    // If a preview was applied, its undo step already holds the unadjusted pictures. A second push
    // would make the adjusted ones the base, and the values would be applied twice.
    if (c.colorPreviewApplied == 0) {
      if (host_.pushUndo) host_.pushUndo();
    }
    const int* L = c.colorAdjustLeft;
    const int* R = c.colorAdjustRight;
    DibPtr left = AdjustDibHsl(p.left->undoImage.get(), L[0], L[1], L[2], L[3], L[4], 0, UiProgress());
    host_.services.RepaintStatusBar();
    DibPtr right = AdjustDibHsl(p.right->undoImage.get(), R[0], R[1], R[2], R[3], R[4], 0, UiProgress());
    TakeNewEyes(std::move(left), std::move(right), c.colorPreviewApplied == 0,
                TrueColour(p.left->undoImage.get()) && TrueColour(p.right->undoImage.get()));
  }
  RebuildView();
}

void AlignCommands::ColourPreview(intptr_t eyes) {
  ColourAdjustmentState& c = colourAdjustment();
  StereoPair& p = Pair();
  // The first call works from the current images, which its undo step then
  // keeps; later calls from the undo images.
  const bool first = c.colorPreviewApplied == 0;
  // Both new pictures are made before either eye is replaced: short of
  // memory the pair stays as it is and the preview says so.
  auto make = [first](const PackedDib* base, const int* v, bool named, DibPtr& out) {
    // The eyes argument is 0 for the left eye, 1 for the right and 2 for both; named says whether
    // this eye is among them.
    if (named && GetDibBitCount(base) == 24) out = AdjustDibHsl(base, v[0], v[1], v[2], v[3], v[4], 0, UiProgress());
    else if (first) out = DuplicateDib(base);  // shown unadjusted: the change needs 24 bits
    else return true;                          // this eye keeps its picture
    return out != nullptr;
  };
  DibPtr left, right;
  const bool made = make(first ? p.left->image.get() : p.left->undoImage.get(), c.colorAdjustLeft, eyes == 0 || eyes == 2, left) &&
                    make(first ? p.right->image.get() : p.right->undoImage.get(), c.colorAdjustRight, eyes == 1 || eyes == 2, right);
  if (!made) {
    Message(CommandFailureText(CommandFailure::OutOfMemory), LoadResString(2505), MB_OK | MB_ICONWARNING);
    return;
  }
  if (first) {
    // The push has to come before the slots are replaced, so that the undo step holds the
    // unadjusted pictures from which later previews start.
    if (host_.pushUndo) host_.pushUndo();
    c.colorPreviewApplied = 1;
    UpdateUndoRedoButtons();
  }
  if (left) p.left->image = std::move(left);
  if (right) p.right->image = std::move(right);
  RebuildView();
}

void AlignCommands::MatchColours(int id) {
  if (frame().singleImageMode) return;
  FrameState& f = frame();
  if (id == 2255 || id == 2256) {
    // The choice is stored as a setting, and command 2215 repeats the matching in the direction
    // chosen last.
    f.nAutocolorswap = id == 2256 ? 1 : 0;
    WriteSettingString("nAutocolorswap", std::to_string(f.nAutocolorswap));
  }
  StereoPair& p = Pair();
  const AlignmentValues& a = currentAlignment();
  if (host_.pushUndo) host_.pushUndo();
  const PackedDib* ul = p.left->undoImage.get();
  const PackedDib* ur = p.right->undoImage.get();
  DibPtr left, right;
  // With 0 the left eye is the model and the right one is changed; with 1 it is the other way
  // round. The offsets run from one eye to the other, so swapping the roles negates them.
  if (f.nAutocolorswap == 0) {
    left = DuplicateDib(ul);
    right = MatchDibColors(ul, ur, a.alignOffsetX, a.alignOffsetY, UiProgress());
  } else {
    right = DuplicateDib(ur);
    left = MatchDibColors(ur, ul, -a.alignOffsetX, -a.alignOffsetY, UiProgress());
  }
  // A failure is put down to memory only when both eyes have 24 bits and equal sizes; otherwise
  // the general text is shown.
  const bool memory = TrueColour(ul) && TrueColour(ur) && GetDibWidth(ul) == GetDibWidth(ur) &&
                      GetDibHeight(ul) == GetDibHeight(ur);
  TakeNewEyes(std::move(left), std::move(right), true, memory);
  RebuildView();
}

void AlignCommands::AnaglyphSettings(int id) {
  if (frame().singleImageMode) return;
  ShellState& sh = shell();
  // The value 10 tells the dialog that it was opened by command 2162. If it is still there
  // afterwards, neither command below is sent.
  sh.dialogResult = id == 2162 ? 10 : 0;
  sh.dialogPreviewLeft = Pair().left->image.get();
  sh.dialogPreviewRight = Pair().right->image.get();
  if (host_.runDialog) host_.runDialog("ANAGSET");
  sh.dialogPreviewLeft = sh.dialogPreviewRight = nullptr;
  if (sh.dialogResult == 1) Send(2008);
  if (sh.dialogResult == 2) Send(2009);
}

void AlignCommands::OptimizedAnaglyphSettings() {
  if (host_.runDialog && host_.runDialog("APTANG") == IDOK) Send(1525);
}

void AlignCommands::CannotMakeImage(const CollectingSink& made) {
  if (TakeOutOfMemory()) Message(CommandFailureText(CommandFailure::OutOfMemory), LoadResString(2505), MB_OK | MB_ICONWARNING);
  else ShowStatus(MainRef(), made.ToStatus());
}

void AlignCommands::ViewerSheet() {
  const AlignmentValues& a = currentAlignment();
  // A lack of memory is said as one: the operations below leave a note of it.
  TakeOutOfMemory();
  CollectingSink made;
  DibPtr both = ComposeStereoOutput(Pair(), SideBySide, a.alignOffsetX, a.alignOffsetY, 0, ComposeParamsOf(shell()));
  DibPtr panel = both ? ComposeViewerPanel(made, both.get(), UiProgress()) : nullptr;
  if (!panel) {
    CannotMakeImage(made);
    return;
  }
  ShowStatus(MainRef(), made.ToStatus());
  // The sheet takes two runs of the command. The first keeps its panel and tells the user so; the
  // second, usually with another pair loaded, joins its own panel to it.
  if (!viewerPanelFirst) {
    viewerPanelFirst = std::move(panel);
    Message(LoadResString(2874), LoadResString(2875), MB_OK | MB_ICONINFORMATION);
    return;
  }
  DibPtr sheet = ComposeViewerSheet(viewerPanelFirst.get(), panel.get());
  // The kept panel is dropped before the result is tested, so after a failure the next run starts
  // a new sheet.
  viewerPanelFirst.reset();
  if (!sheet) {
    CannotMakeImage({});
    return;
  }
  // The image must be in saveImage before command 2106 is sent, because the command carries only
  // the title's id.
  saveState().saveImage = std::move(sheet);
  Send(2106, kSaveImageTitle);
}

void AlignCommands::Pair960x640() {
  const AlignmentValues& a = currentAlignment();
  TakeOutOfMemory();
  CollectingSink made;
  DibPtr both = ComposeStereoOutput(Pair(), SideBySide, a.alignOffsetX, a.alignOffsetY, 0, ComposeParamsOf(shell()));
  DibPtr image = both ? ComposePairOn960x640(made, both.get(), UiProgress()) : nullptr;
  if (!image) {
    CannotMakeImage(made);
    return;
  }
  ShowStatus(MainRef(), made.ToStatus());
  saveState().saveImage = std::move(image);
  Send(2106, kSaveImageTitle);
}

void InstallAlignCommands(CommandBus& bus, AlignHost host) {
  // The handler shares ownership of the object, which keeps it alive between commands. The first
  // viewer panel depends on that, as it has to last until the second run.
  auto commands = std::make_shared<AlignCommands>(std::move(host));
  bus.SetOwnerHandler(CommandOwner::Align, [commands](int id, intptr_t lParam) { commands->Run(id, lParam); });
}

}  // namespace lentiva
