#include "shell/align/auto_align_commands.h"
#include "shell/align/progress_box.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <exception>
#include <new>
#include <sys/stat.h>
#include <thread>

#include "core/crop_resize.h"
#include "core/progress.h"
#include "core/settings.h"
#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "shell/state/pair_records.h"
#include "shell/base/command_bus.h"
#include "shell/base/command_table.h"
#include "shell/base/ui_port.h"
#include "shell/base/undo_push.h"
#include "shell/state/aligner_state.h"
#include "shell/state/compose_params.h"
#include "shell/state/geometry_params.h"
#include "shell/state/codec_params.h"
#include "shell/state/run_flags.h"
#include "shell/state/status_boxes.h"
#include "shell/state/shell_state.h"
#include "shell/state/ui_progress.h"
#include "shell/view/view_state.h"
#include "stereo/aligner_params.h"
#include "stereo/alignment_values.h"
#include "stereo/auto_alignment.h"
#include "stereo/control_point_fit.h"
#include "stereo/depth_map.h"
#include "stereo/dialogs/align_result_dialog.h"
#include "stereo/outside_tools.h"
#include "stereo/stereo_output.h"
#include "stereo/vision_library.h"

namespace lentiva {
namespace {

constexpr int kAutomaticAlignment = 2234;
constexpr int kDepthMap = 2266;
constexpr int kApplyAlignment = 2200;

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

AutoAlignCommands::AutoAlignCommands(AutoAlignHost host) : host_(std::move(host)) {
  if (!host_.runWithProgress)
    host_.runWithProgress = [parent = host_.parent](const std::function<int(ProgressStop&)>& work) {
      return RunAlignmentWithProgress(parent, work);
    };
}

void AutoAlignCommands::Run(int id) {
  if (id == kAutomaticAlignment) RunAutomaticAlignment();
  if (id == kDepthMap) RunDepthMap();
}

void AutoAlignCommands::RunAutomaticAlignment() {
  StereoPair& pair = pairRecords().stereoPair;
  if (!pairRecords().BothLoaded() || !pair.left->image || !pair.right->image) return;
  ShellState& sh = shell();
  AlignmentValues& a = currentAlignment();
  const int oldX = a.alignOffsetX, oldY = a.alignOffsetY;
  const std::string leftPath = pair.left->path;
  const std::string alv = AlignmentValueFilePathFor(leftPath);
  sh.autoAlignRecompute = 1;
  if (FileExists(alv) && runFlags().multiImageJobRunning != 1 &&
      host_.ui->MessageBox(LoadResString(2817), alv, platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES)
    sh.autoAlignRecompute = 0;

  // The worker aligns copies of the eyes with a state of its own: the pair and
  // the window's values are touched here only, once it is done, and only when
  // the pair is still the one it was handed.
  const PackedDib* shownLeft = pair.left->image.get();
  const PackedDib* shownRight = pair.right->image.get();
  const DibPtr left = DuplicateDib(shownLeft);
  const DibPtr right = DuplicateDib(shownRight);
  if (!left || !right) throw std::bad_alloc();
  AlignerState state = WindowAlignerState();
  state.fit = ControlPointFitState{};  // the worker's fit starts empty, as on any new thread
  const AlignerSettings settings = AlignerSettingsOf(sh, runFlags());
  const JpegEncodeParams jpeg = JpegEncodeParamsOf(sh);
  const int matcherKind = sh.aligner.featureMatcherKind;
  // Attempts with larger images and looser matching until enough points match.
  // What the aligner says is collected on the worker and shown here once the
  // box is gone; its status keeps its cause (a lack of memory above all).
  constexpr int kCancelled = 2;
  std::string missing;  // read on the thread that ran the tools
  CollectingSink said;
  Status status;
  const int result = host_.runWithProgress([&](ProgressStop& progress) {
    for (int mode = 1; mode <= 4; ++mode) {
      state.autoAlignMode = mode;
      const AlignInput input{leftPath, left.get(), right.get(), 0, &said, jpeg};
      status = RunNotingMemory([&] { return RunAutoAlignment(input, settings, state, progress); });
      missing = matcherKind > 0 ? TakeMissingToolText() : std::string();
      if (progress.StopRequested()) return kCancelled;
      if (status.code() == kAlignmentOutOfMemory) break;
      if (state.fit.autoAlignMatchCount > 50 || matcherKind > 0 || state.recompute == 0) break;
    }
    return status.ok() ? 0 : 1;
  });
  ShowCollectedMessages(host_.ui, said.messages);
  if (result == kCancelled) return;  // the alignment left everything as it was
  // Memory that ran out leaves the window's values as they were.
  if (status.code() == kAlignmentOutOfMemory) {
    host_.ui->MessageBox(CommandFailureText(CommandFailure::OutOfMemory), LoadResString(2505),
                         platform::MB_OK | platform::MB_ICONWARNING);
    return;
  }
  // Replaced meanwhile (not through the bus, which held its commands): the
  // result belongs to pictures no longer shown.
  if (!pairRecords().BothLoaded() || pair.left->image.get() != shownLeft || pair.right->image.get() != shownRight ||
      pair.left->path != leftPath)
    return;
  WriteWindowAlignerState(state);
  sh.autoAlignMode = 1;
  if ((result != 0 || threadAlignerFit().autoAlignMatchCount < 20) && sh.autoAlignRecompute == 1) {
    host_.ui->MessageBox(missing.empty() ? "Auto adjustment error!" : "Auto adjustment error!\n" + missing,
                         LoadResString(2505), platform::MB_OK);
    a.alignOffsetX = oldX, a.alignOffsetY = oldY;
    return;
  }
  // The values are found and applied all the same; only their file is missing.
  if (!state.fit.unwrittenValueFile.empty())
    host_.ui->MessageBox(LoadResString(2645) + "\n" + state.fit.unwrittenValueReason, LoadResString(2505),
                         platform::MB_OK | platform::MB_ICONWARNING);
  if (AlignResultDialog* open = alignResultDialog()) delete open;
  if (host_.showResults && sh.aligner.nNotuserot != 1) ShowAlignResultDialog(host_.parent, currentAlignment(), threadAlignerFit(), sh.aligner.stereoWindowMode);
  // Y writes these offsets into the pair's alignment file.
  if (host_.alignmentComputed) host_.alignmentComputed();
  // Bakes rotation, size and perspective into the images; the offsets are the view's.
  const PackedDib* before = pair.left->image.get();
  host_.services.Send(kApplyAlignment);
  // Undo returns to the offsets from before the command, but only through the
  // step 2200 took: without a correction it took none, and the newest step is
  // an earlier edit's, whose offsets stay its own.
  if (before && pair.left->undoImage.get() == before) {
    pair.left->undoOffsetX = oldX, pair.left->undoOffsetY = oldY;
    pair.right->undoOffsetX = -oldX, pair.right->undoOffsetY = -oldY;
  }
  host_.services.RebuildView(shell().zoomPercent, shell().displayMode);
}

void AutoAlignCommands::RunDepthMap() {
  StereoPair& pair = pairRecords().stereoPair;
  if (!pairRecords().BothLoaded() || !pair.left->image || !pair.right->image) return;
  WindowRef window = platform::ToWindowRef(host_.parent);
  const AlignmentValues& a = currentAlignment();
  // Said with the pair as it was.
  auto fails = [this](DepthMapFailure why) {
    host_.ui->MessageBox(DepthMapFailureText(why), LoadResString(2505), platform::MB_OK | platform::MB_ICONWARNING);
  };
  // Without the module nothing below can give a map: said before any work.
  if (!Vision())
    return fails(VisionModuleInstalled() ? DepthMapFailure::FeatureNotLoaded : DepthMapFailure::MissingFeature);
  // An image missing here is memory that could not be had.
  DibPtr both = ComposeStereoOutput(pair, 0, a.alignOffsetX, a.alignOffsetY, 0, ComposeParamsOf(shell()));
  if (!both) return fails(DepthMapFailure::OutOfMemory);
  const int w = GetDibWidth(both.get()) / 2, h = GetDibHeight(both.get());
  DibPtr leftHalf = CropDib(Boxes(window), both.get(), 0, 0, w, h);
  DibPtr rightHalf = CropDib(Boxes(window), both.get(), w, 0, 2 * w, h);
  if (!leftHalf || !rightHalf) return fails(DepthMapFailure::OutOfMemory);
  both.reset();  // the halves are all the map needs
  DepthMapResult made = MakeDepthMap(leftHalf.get(), rightHalf.get(), UiProgress());
  if (!made.map) return fails(made.failure);
  DibPtr depth = std::move(made.map);
  host_.pushUndo();
  pair.left->image = std::move(leftHalf);
  pair.right->image = std::move(depth);
  // The new eyes are the common area already: cropping them by the old
  // offsets again would cut them and move the map off the left eye.
  currentAlignment().alignOffsetX = currentAlignment().alignOffsetY = 0;
  host_.services.RebuildView(shell().zoomPercent, shell().displayMode);
}

std::string DepthMapFailureText(DepthMapFailure why) {
  switch (why) {
    case DepthMapFailure::MissingFeature:
      return "La carte de profondeur n'est pas disponible : le module de vision du programme (lentiva-vision.so) "
             "est absent.";
    case DepthMapFailure::FeatureNotLoaded:
      return "La carte de profondeur n'est pas disponible : le module de vision du programme (lentiva-vision.so) "
             "n'a pas pu être chargé (mémoire insuffisante, ou module refusé).";
    case DepthMapFailure::NotTwoEyes:
      return "La carte de profondeur demande deux images en couleurs 24 bits de même taille : la commande n'a pas "
             "abouti.";
    case DepthMapFailure::OutOfMemory: return CommandFailureText(CommandFailure::OutOfMemory);
    case DepthMapFailure::None:
    case DepthMapFailure::Failed: break;
  }
  return CommandFailureText(CommandFailure::Error);
}

void InstallAutoAlignCommands(CommandBus& bus, AutoAlignHost host) {
  auto commands = std::make_shared<AutoAlignCommands>(std::move(host));
  bus.SetOwnerHandler(CommandOwner::AutoAlign, [commands](int id, intptr_t) { commands->Run(id); });
}

}  // namespace lentiva
