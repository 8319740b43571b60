// The corrections the batch chain runs on a pair between loading and
// composing: orientation, alignment (automatic, cosima or by values), the
// geometric correction of each eye, cropping, colour matching, resizing,
// gamma, sharpening, text, logo and the exchange of the eyes. Each step is a
// function of its own, since the series jobs run subsets of them; each
// works on one thread's pair and reads only the job's settings.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "batch/batch_start.h"
#include "core/background_fill.h"
#include "core/camera_model.h"
#include "core/crop_resize.h"
#include "core/progress.h"
#include "core/warp_map.h"
#include "formats/codec_state.h"
#include "formats/image_slot.h"
#include "platform/window_ref.h"
#include "stereo/aligner_params.h"
#include "stereo/alignment_values.h"
#include "stereo/stereo_output.h"

namespace lentiva {

// What the chain reads of the window's settings, copied when the job starts,
// so that the job's compute threads never read the window's state.
struct BatchWindowCopies {
  CameraModel camera;  // of the geometric corrections without an alignment of their own
  WarpFill warpFill;
  ComposeParams compose;
  DecodeOptions decode;  // without progress: each read gives its own
  ResampleQuality resample = ResampleQuality::Fast;
  // The setting NoghostRGB, which the JPEG encoder reads.
  bool noGhostRgb = false;
  // The window's sampling, which cosima's rectified picture is encoded with.
  int windowJpegSampling = 0;
};
BatchWindowCopies CaptureWindowCopies();
// The copies' decode options reporting to `progress`.
DecodeOptions DecodeOptionsOf(const BatchWindowCopies& copies, ProgressStop& progress);
// The JPEG encoder's parameters of a batch thread: its own sampling and the copied setting.
JpegEncodeParams BatchJpegEncodeParams(const BatchWindowCopies& copies);

// One compute thread's pair: its two slots (without undo history), the pair
// the composition reads (exchanged by the swap step), each eye's valid
// rectangle (right and bottom exclusive) and the loader's alignment values.
struct BatchPair {
  BatchPair();
  BatchPair(const BatchPair&) = delete;
  BatchPair& operator=(const BatchPair&) = delete;
  // A new file: both slots empty, the pair {left, right} again.
  void Reset();
  // The valid rectangles become the eyes' whole images.
  void ResetValidRects();

  ImageSlot leftSlot, rightSlot;
  StereoPair pair;
  WarpRect validLeft, validRight;
  AlignmentValues alignment;
  // Where the pair's work shows its progress: nowhere on the compute threads,
  // the progress dialog on the job's own thread.
  ProgressStop* progress = &NoProgress();
  // The job's copies of the window's settings; null on the job's own thread,
  // which reads the window's.
  const BatchWindowCopies* window = nullptr;
};

// The job's (or the window's) composition settings, the anaglyph's progress
// shown where the pair's work shows it.
ComposeParams PairComposeParams(const BatchPair& p);

// The job's settings as the chain reads them. The batch alignment values in
// `options.alignment` are those applied; alignment steps overwrite them.
struct BatchChainSettings {
  BatchOptions options;
  BatchAlignmentFlags flags;
  BatchAlignmentValues startValues;  // the job's own, used again when cosima fails
  int batchUseCosima = 0;
  int autoAlignRecompute = 1;
  BatchWindowCopies window;
  bool orientation = true;  // the list worker has no orientation step
  // The offsets of the common-area step; -Position_H, -Position_V unless a
  // list entry gives its own.
  bool ownPosition = false;
  int positionX = 0, positionY = 0;
  // The automatic alignment: the job's settings, the entry's state (what
  // the entries before it left in, what this one leaves out), and its progress.
  AlignerSettings aligner;
  AlignerState alignerState;
  ProgressStop* alignerProgress = &NoProgress();
  // The camera of the geometric corrections: the entry's own after its
  // automatic alignment, the job's copy (window.camera) when null.
  const CameraModel* camera = nullptr;
  // The state cosima works on: the window's when the job starts (its values,
  // camera, mode and recompute flag), carried from one entry to the next
  // (cosima runs one entry at a time, in order).
  AlignerState cosimaState;
};
// Takes the window's settings and states the chain reads; on the job's
// thread, before its compute threads start.
BatchChainSettings ChainSettingsFor(const BatchOptions& options);
// The window's aligner state as cosima reads it (its values, camera, mode
// and recompute flag; cosima keeps no fit).
AlignerState CaptureCosimaState();

// The log lines a step sent, and whether it ended the file.
struct ChainOutcome {
  std::vector<std::string> lines;
  bool ended = false;
  // Offsets to store in a DAS source (written in order by the sequencer).
  bool writeDasAlignment = false;
  std::string dasPath;
  int dasOffsetX = 0, dasOffsetY = 0;
  // The state a cosima alignment left, which the window keeps at the end of the job.
  std::optional<AlignerState> cosimaLeft;
};

// Replaces an eye's image when the operation gave one.
void ReplaceIfMade(ImageSlot& slot, DibPtr image);

// The automatic aligner the series jobs call: the window's (RunWindowAutoAlignment),
// unless a test installs its own (null puts the window's back).
using BatchAutoAligner = int (*)(platform::WindowRef window, const std::string& leftPath, const PackedDib* leftImage,
                                 const PackedDib* rightImage, int ignored, int seriesIndex);
void InstallBatchAutoAligner(BatchAutoAligner aligner);
int RunBatchAutoAlignment(const std::string& leftPath, const PackedDib* leftImage, const PackedDib* rightImage,
                          int seriesIndex);
// The aligner of the pair chain, on the entry's own state; tests install
// their own in the same way.
using BatchPairAligner = Status (*)(const AlignInput& input, const AlignerSettings& settings, AlignerState& state,
                                    ProgressStop& progress);
void InstallBatchPairAligner(BatchPairAligner aligner);

// Puts a camera where the window keeps its own (the last alignment's, at the end of a job).
void PutCameraInPlace(const CameraModel& camera);

// The alignment value file beside the source that the aligner could not
// write (a read-only folder): kept over the attempts of one pair by calling
// Keep after each, and reported in the log by the line of Line ("" for none)
// with the file door's reason.
struct UnwrittenValueFile {
  std::string path, reason;
  bool empty() const { return path.empty(); }
};
void KeepUnwrittenValueFile(UnwrittenValueFile& kept);
std::string UnwrittenValueFileLine(const UnwrittenValueFile& file);

void OrientEyes(BatchPair& p, int orientationLeft, int orientationRight);
// Automatic alignment of the pair on s.alignerState (readCarried is set when
// any attempt used state it did not make); false with the error line when
// fewer than 20 points matched.
bool AlignAutomatically(BatchPair& p, BatchChainSettings& s, ChainOutcome& out);
// Cosima on s.cosimaState, which it leaves in out.cosimaLeft too.
void AlignWithCosima(BatchPair& p, BatchChainSettings& s, ChainOutcome& out);
// The values that alignment found become the batch values; the camera's
// canvas and reverse perspective (the job's copy when null) go to 0.
void TakeAlignmentValues(BatchChainSettings& s, const AlignmentValues& found, bool fromCosima,
                         CameraModel* camera = nullptr);
// The coordinate-map correction of one eye (size, barrel, rotation, both
// perspectives). False with one of the lines below (the file ended) when the
// correction cannot be made: the eye is not written uncorrected.
inline constexpr char kCorrectionSizeRefusedLine[] =
    " -> Correction impossible : %d x %d pixels (1 à 65535 pixels par côté).\r\n\r\n";
inline constexpr char kCorrectionMemoryRefusedLine[] = " -> Correction impossible : mémoire insuffisante.\r\n\r\n";
inline constexpr char kCorrectionRefusedLine[] =
    " -> Correction impossible : %d x %d pixels dépassent la mémoire utilisable.\r\n\r\n";
bool CorrectEyeGeometry(BatchPair& p, const BatchChainSettings& s, bool rightEye, ChainOutcome& out);
void CropToValidArea(BatchPair& p, const BatchChainSettings& s);
void TrimToCommonArea(BatchPair& p, const BatchChainSettings& s);
void CropEyes(BatchPair& p, const BatchOptions& o);
void MatchEyeColors(BatchPair& p, int autoColorAdjustment);
// The target of the resize step for a W x H eye, and the rows or columns the
// box's shape keeps first ({0, 0, W, H} when nothing is cut).
struct ResizePlan {
  int width = 0, height = 0;
  bool crop = false;
  int cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;
  bool centreOnCanvas = false;
};
ResizePlan PlanResize(const BatchOptions& o, int W, int H);
// The memory the batch may use for the images of one entry: half the machine's.
int64_t BatchMemoryLimit();
// The bytes the eyes and the output take at the plan's size.
int64_t ResizeOutputBytes(const ResizePlan& plan, const BatchOptions& o);
// False with kResizeRefusedLine (the file ended) when the output would pass
// BatchMemoryLimit.
inline constexpr char kResizeRefusedLine[] =
    " -> Redimensionnement refusé : %d x %d pixels dépassent la mémoire utilisable.\r\n\r\n";
bool ResizeEyes(BatchPair& p, const BatchOptions& o, ChainOutcome& out);
// The size limit of MPO eyes (3648 x 2736), and the size an eye gets.
std::pair<int, int> MpoLimitedSize(int W, int H);
void LimitForMpo(BatchPair& p, const BatchOptions& o);
void ApplyGamma(BatchPair& p, const BatchOptions& o);
void SharpenEyes(BatchPair& p, const BatchOptions& o);
void AddTextToEyes(BatchPair& p, const BatchOptions& o);
// False with line 2691 when the logo cannot be added to an eye.
bool AddLogoToEyes(BatchPair& p, const BatchOptions& o, ChainOutcome& out);
void ExchangeEyes(BatchPair& p, const BatchOptions& o);

// Every step in order; false when a step ended the file.
bool RunPairCorrections(BatchPair& p, BatchChainSettings& s, ChainOutcome& out);

}  // namespace lentiva
