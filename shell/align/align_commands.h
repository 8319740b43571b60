// The frame's alignment and colour commands: offset nudges, the alignment
// mode and the alignment from picked points, the easy adjustment dialogs,
// applying the alignment values to both images (2200), the quick automatic
// offset and the cosima rectification, colour adjustment and matching, the
// anaglyph settings, and the viewer sheet and 960 x 640 outputs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/geometric_correction.h"
#include "core/packed_dib.h"
#include "core/progress.h"
#include "core/status.h"
#include "shell/base/frame_services.h"

class QWidget;

namespace lentiva {

class CommandBus;
class UiPort;
struct AlignPickState;

// What the view pane leaves for 2212 besides the first points, which are in
// cropState() (CropLeft/CropTop left, CropRight/CropBottom right): the pane's
// own picks (the view tools' alignPicks()), so that the command reads what
// the clicks recorded.
using AlignDragState = AlignPickState;
AlignDragState& alignDragState();

struct AlignHost {
  FrameServices& services;
  QWidget* parent = nullptr;
  UiPort* ui = nullptr;
  // PushUndoState with the view values; RestorePushedUndoState.
  std::function<void()> pushUndo;
  std::function<void()> restoreUndo;
  // Runs a modal dialog of the stereo dialogs by template name; its result.
  std::function<int(const std::string& name)> runDialog;
  // The matchers; tests script them.
  std::function<int(const std::string& leftPath, const PackedDib* left, const PackedDib* right)> autoAlign;
  // Cosima runs on a worker: what it says goes into `messages` (shown when
  // the run is over); its status's code tells a lack of memory
  // (kAlignmentOutOfMemory) from another failure.
  std::function<Status(const std::string& leftPath, const PackedDib* left, const PackedDib* right, ProgressStop& progress,
                       StatusSink& messages)>
      cosima;
  // Runs cosima; the default runs it beside a modal progress box whose
  // Annuler stops it. Tests run it in place.
  std::function<int(const std::function<int(ProgressStop&)>& work)> runWithProgress;
  // Shows the OK button of an open results dialog.
  std::function<void()> showResultClose;
};

class AlignCommands {
 public:
  explicit AlignCommands(AlignHost host);
  // The commands of CommandOwner::Align.
  void Run(int id, intptr_t lParam = 0);

  // 2200: bakes the alignment values into both eyes as one undo step.
  void ApplyAlignment();

  // The first panel of the viewer sheet, waiting for the second pair.
  DibPtr viewerPanelFirst;

 private:
  bool PairReady() const;
  void Nudge(int id);
  void AlignmentMode();
  void AlignFromDrag();
  void EasyAdjustment(int id);
  void QuickOffset();
  void Cosima();
  void ColourAdjustment();
  void ColourPreview(intptr_t eyes);
  void MatchColours(int id);
  void AnaglyphSettings(int id);
  void OptimizedAnaglyphSettings();
  void ViewerSheet();
  void Pair960x640();
  // An image of those two that could not be made: "Mémoire insuffisante : la
  // commande n'a pas abouti." when memory ran out, else what `made` holds
  // (nothing said when nothing was: the pair itself was missing).
  void CannotMakeImage(const CollectingSink& made);
  void AfterOffsetChange();
  // Both new eyes take the pair's place; short of either, the pair's undo
  // step is put back (when `restoreOnFailure`: the command took it) and the
  // failure said. The toolbar's Undo and Redo follow.
  // `memory`: the inputs were such that only a lack of memory leaves an eye
  // missing (said as one); 2506 otherwise.
  void TakeNewEyes(DibPtr left, DibPtr right, bool restoreOnFailure, bool memory);
  int Message(const std::string& text, const std::string& caption, unsigned flags);
  void Send(int id, intptr_t param = 0);
  // The view at the current zoom and mode; the toolbar's Undo and Redo from the left eye.
  void RebuildView();
  void UpdateUndoRedoButtons();

  AlignHost host_;
};

// Sets the handlers of the alignment commands on `bus`.
void InstallAlignCommands(CommandBus& bus, AlignHost host);

}  // namespace lentiva
