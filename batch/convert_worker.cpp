#include "batch/convert_worker.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdint>
#include <ctime>
#include <exception>
#include <strings.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <numeric>
#include <new>
#include <optional>
#include <thread>
#include <unistd.h>

#include "batch/batch_chain.h"
#include "batch/batch_lists.h"
#include "batch/batch_output.h"
#include "batch/batch_runner.h"
#include "batch/batch_start.h"
#include "batch/job_outputs.h"
#include "batch/output_plan.h"
#include "core/block_recycling.h"
#include "core/out_of_memory.h"
#include "core/parallel_rows.h"
#include "core/path_utils.h"
#include "core/progress.h"
#include "core/save_failure.h"
#include "core/settings.h"
#include "core/worker_pool.h"
#include "formats/codec_state.h"
#include "formats/das_file.h"
#include "formats/file_lists.h"
#include "formats/format_registry.h"
#include "formats/jpeg_writer.h"
#include "formats/mpo_file.h"
#include "formats/slide_show_list.h"
#include "formats/slot_loader.h"
#include "formats/temp_files.h"
#include "platform/file_door.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "platform/safe_file.h"
#include "shell/state/codec_params.h"
#include "shell/state/compose_params.h"
#include "shell/state/geometry_params.h"
#include "shell/state/metadata_params.h"
#include "shell/state/run_flags.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "stereo/auto_alignment.h"
#include "stereo/stereo_file_loader.h"
#include "stereo/tone_color.h"

namespace lentiva {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

std::string CutAtLastDot(std::string name) {
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

// The list sorted without regard to case, each name with its right partner's rank.
void SortWithPartners(std::vector<std::string>& names, std::vector<int>& ranks) {
  std::vector<size_t> order(names.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return NameLessNoCase(names[a], names[b]); });
  std::vector<std::string> n;
  std::vector<int> r;
  for (size_t i : order) {
    n.push_back(names[i]);
    if (i < ranks.size()) r.push_back(ranks[i]);
  }
  names = std::move(n);
  if (!ranks.empty()) ranks = std::move(r);
}

}  // namespace

std::vector<std::string> ListRightFolder(const std::string& folder) {
  std::vector<std::string> names = BuildWholeFolderList(folder);
  SortNamesNoCase(names);
  return names;
}

void SetOutputNames(ConvertEntry& e, const BatchOptions& o, const std::string& baseName) {
  const std::string base = JoinPath(o.OutputFolder, o.FilePrefix + baseName);
  // A number no format has (never one a settings file gave) names no ending.
  const FormatRow* format = FormatOfBatchNumber(o.OutputFileExt);
  if (format && format->writer == FormatCodec::Mpo) {
    e.mpoName = base + WrittenExtension(*format);
    e.out1 = e.out2 = e.mpoName;
    return;
  }
  const std::string extension = format ? WrittenExtension(*format) : std::string();
  if (o.OutputFileType == 1) {
    e.out1 = base + "_l" + extension;
    e.out2 = base + "_r" + extension;
  } else {
    e.out1 = e.out2 = base + extension;
  }
}

std::vector<ConvertEntry> ScheduleConvertEntries(const BatchJob& job, const std::vector<std::string>& rightList,
                                                 const std::function<bool(const std::string&)>& isFile) {
  const BatchOptions& o = job.options;
  std::vector<std::string> names = job.files;
  std::vector<int> ranks = job.rightPairIndex;
  SortWithPartners(names, ranks);
  const int count = int(names.size());
  const int last = std::min(job.last, count);
  const bool das = OutputFormatRow(o.OutputFileExt).writer == FormatCodec::Das;
  const bool separate = o.InputFileType == 4 || das;
  auto byOrder = [&](int i) -> std::string {
    // Without a rank table the lists pair by position.
    const int rank = ranks.empty() ? i : i < int(ranks.size()) ? ranks[size_t(i)] : -1;
    if (rank < 0 || rank >= int(rightList.size())) return {};
    return JoinPath(o.RightImageFolder, rightList[size_t(rank)]);
  };
  std::vector<ConvertEntry> entries;
  for (int i = std::max(0, job.first); i < last; ++i) {
    ConvertEntry e;
    e.index = i;
    e.leftPath = job.processFolder + names[size_t(i)];
    e.caption = e.leftPath;
    e.separateFiles = separate;
    std::string baseName = o.InputFileType == 4 ? StripLeftRightMarker(e.leftPath) : names[size_t(i)];
    baseName = CutAtLastDot(baseName);
    if (separate) {
      if (o.RightImageFolderOn == 1) {
        if (das && job.wholeFolder == 1) {
          e.rightPath = byOrder(i);
        } else {
          const std::string same = JoinPath(o.RightImageFolder, names[size_t(i)]);
          std::string swapped;
          if (isFile(same))
            e.rightPath = same;
          else if (SwapLeftRightLetter(same, swapped) && isFile(swapped))
            e.rightPath = swapped;
          else
            e.rightPath = byOrder(i);
        }
      } else if (i + 1 < last) {
        e.rightPath = job.processFolder + names[size_t(i + 1)];
        ++i;  // the partner is used up
      }
    }
    SetOutputNames(e, o, baseName);
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<ConvertEntry> ScheduleListEntries(const BatchJob& job,
                                              const std::function<bool(int, SlideShowEntry&)>& readEntry,
                                              const std::function<bool()>& stopped) {
  const BatchOptions& o = job.options;
  const int count = int(job.files.size());
  const int last = std::min(job.last, count);
  const std::string listFolder = GetDirectoryPart(job.processFolder);
  auto inListFolder = [&](const std::string& path) { return IsAbsolutePath(path) ? path : listFolder + path; };
  bool positionOn = false;
  std::vector<ConvertEntry> entries;
  entries.reserve(size_t(std::max(0, last - std::max(0, job.first))));
  for (int i = std::max(0, job.first); i < last; ++i) {
    if (stopped && stopped()) return {};
    SlideShowEntry s;
    readEntry(i, s);
    // An entry that cannot be read is passed over without a line.
    if (s.firstFile.empty()) continue;
    ConvertEntry e;
    e.index = i;
    e.listType = s.type;
    int x = s.offsetX, y = s.offsetY;
    if (x != 0 || y != 0) {
      x -= o.alignment.Position_H;
      y -= o.alignment.Position_V;
      positionOn = true;
    }
    std::string first = s.firstFile, second = s.secondFile;
    if (s.swap == 1) {
      std::swap(first, second);
      x = -x, y = -y;
    }
    e.leftPath = inListFolder(first);
    if (s.type == 11) e.rightPath = inListFolder(second);
    e.separateFiles = s.type == 11;
    e.caption = e.leftPath;
    e.offsetX = x, e.offsetY = y;
    e.positionOn = positionOn;
    e.comment = s.comment;
    SetOutputNames(e, o, CutAtLastDot(GetFileNamePart(e.leftPath)));
    entries.push_back(std::move(e));
  }
  return entries;
}

namespace {

// What a compute thread made of one entry, for the sequencer to show and commit.
struct EntryResult {
  enum Kind { NotWanted, LoadFailed, ChainEnded, SaveFailed, Written, DasWritten, DasFailed, DasRefused } kind = NotWanted;
  bool outOfMemory = false;  // a LoadFailed that ran out of memory reading
  ChainOutcome chain;
  BatchSaveFailure failure;
  std::unique_ptr<platform::PendingFileSet> files;
  // Each target with the temporary file reserved for it in `files`.
  std::vector<std::pair<std::string, std::string>> temps;
  std::string mpoLeft, mpoRight;  // the MPO eyes, removed with the result
  int64_t bytes = 0;              // the pair's pixels, for the look-ahead
  Clock::time_point started, computed;  // the compute thread's work on the entry
  // The automatic alignment: the state the entry started from, what it left,
  // and the entry's alignment value file as it was before (kept when the
  // entry was computed ahead of its turn, so that a redo finds it again).
  bool aligned = false;
  std::shared_ptr<const AlignerState> from;
  AlignerState alignerOut;
  bool keepValueFile = false, valueFileSaved = false;
  std::string valueFilePath;
  std::optional<std::string> valueFileBefore;
  ~EntryResult() {
    RemoveTempFile(mpoLeft);
    RemoveTempFile(mpoRight);
  }
};

enum class ChainKind { Convert, List, OtherJobs };

struct JobShared {
  ChainKind kind = ChainKind::Convert;
  bool aligning = false;  // the chain runs the automatic alignment
  BatchChainSettings settings;  // each compute thread works on its own copy
  BatchOutputSettings output;
  AlignmentValues loaderStart;
};

// Why the image of an entry could not be made for its save, when its size is
// the reason: a side past what a JPEG holds, or a picture composed of two that
// would pass the side limit (nothing when the size is not the reason).
StatusMessage SizeRefusal(const BatchPair& p, const BatchOptions& o) {
  const PackedDib* eye = p.pair.right ? p.pair.right->image.get() : nullptr;
  if (!eye) return {};
  const int w = GetDibWidth(eye), h = GetDibHeight(eye);
  const FormatCodec writer = OutputFormatRow(o.OutputFileExt).pictures;
  if (writer == FormatCodec::Jpeg && (w > kJpegMaxSide || h > kJpegMaxSide))
    return SaveFailedMessage(JpegTooLargeText(w, h));
  if (2 * int64_t(w) > kMaxDibSide) return SaveFailedMessage(SideLimitText("côte à côte", kMaxDibSide, 2 * w, h));
  return {};
}

// The whole chain of one entry on a compute thread.
void ComputeEntryChain(const ConvertEntry& e, const JobShared& job, BatchChainSettings& s, BatchPair& p,
                       EntryResult& r) {
  const BatchOptions& o = s.options;
  const bool list = job.kind == ChainKind::List;
  p.window = &s.window;
  if (job.kind != ChainKind::OtherJobs && OutputFormatRow(o.OutputFileExt).writer == FormatCodec::Das) {
    // A list entry of one stereo file has no two files to put in a container.
    if (list && e.listType != 11) {
      r.kind = EntryResult::DasRefused;
      return;
    }
    r.files = std::make_unique<platform::PendingFileSet>();
    const std::string temp = r.files->Add(e.out1, platform::Existing::IfWrittenHere);
    r.temps = {{e.out1, temp}};
    r.kind = !temp.empty() && !e.rightPath.empty() &&
                     CreateDasFile(Boxes(nullptr), s.window.resample, temp, e.leftPath, e.rightPath, list ? -e.offsetX : 0, list ? e.offsetY : 0, BatchJpegEncodeParams(s.window), *p.progress)
                 ? EntryResult::DasWritten
                 : EntryResult::DasFailed;
    return;
  }
  p.Reset();
  p.alignment = job.loaderStart;
  TakeOutOfMemory();  // only what this entry's reading runs out of
  if (list) {
    // The entry's own offsets take the place of the batch position.
    s.ownPosition = true;
    s.positionX = e.offsetX, s.positionY = e.offsetY;
    if (e.positionOn) s.flags.batchPositionOn = 1;
  }
  if (list ? e.listType == 11 : job.kind == ChainKind::OtherJobs || o.InputFileType == 4) {
    LoadImageIntoSlot(e.leftPath, p.leftSlot, DecodeOptionsOf(s.window, *p.progress));
    if (!e.rightPath.empty()) LoadImageIntoSlot(e.rightPath, p.rightSlot, DecodeOptionsOf(s.window, *p.progress));
  } else {
    const StereoFileLayout layout = list ? StereoFileLayout(e.listType - 1)
                                    : o.InputFileType == 5 ? StereoFileLayout::LeftRightLeft
                                                           : StereoFileLayout(std::clamp(o.InputFileType, 0, 3));
    // A list type outside 1-4 names no layout: nothing is loaded.
    if (!list || (e.listType >= 1 && e.listType <= 4))
      LoadStereoPairIntoSlots(Boxes(nullptr), e.leftPath, p.pair, layout, o.AutoAlignment == 1 ? 0 : 1, p.alignment, s.window.compose, DecodeOptionsOf(s.window, *p.progress));
  }
  if (!p.leftSlot.loaded || !p.rightSlot.loaded || !p.leftSlot.image || !p.rightSlot.image) {
    p.Reset();
    r.kind = EntryResult::LoadFailed;
    r.outOfMemory = TakeOutOfMemory();
    return;
  }
  r.bytes = int64_t(GetDibWidth(p.leftSlot.image.get())) * GetDibHeight(p.leftSlot.image.get()) * 6;
  // As when the list is shown: the entry's comment over the file's.
  if (!e.comment.empty()) SetImageComment(e.comment.data(), e.comment.size());

  BatchOptions out = o;
  if (job.kind != ChainKind::OtherJobs) {
    if (r.keepValueFile) {
      r.valueFilePath = AlignmentValueFilePathFor(p.leftSlot.path);
      // A file that cannot be kept (unreadable, or over the size of any value
      // file) is left to the aligner, which does not read it either.
      r.valueFileSaved = true;
      if (IsRegularFile(r.valueFilePath)) {
        std::string bytes;
        if (ReadSignedFile(r.valueFilePath, {}, platform::kMaxIniFileBytes, bytes)) r.valueFileBefore = std::move(bytes);
        else r.valueFileSaved = false;
      }
    }
    r.aligned = o.AutoAlignment == 1;
    const bool corrected = RunPairCorrections(p, s, r.chain);
    if (r.aligned) r.alignerOut = s.alignerState;
    if (!corrected) {
      r.kind = EntryResult::ChainEnded;
      return;
    }
  } else {
    // Each image is edited against the first; no alignment of any kind.
    p.ResetValidRects();
    OrientEyes(p, o.InputOrientation_L, o.InputOrientation_R);
    CropEyes(p, o);
    if (o.AutoColorAdjustment > 0) MatchEyeColors(p, 1);
    if (!ResizeEyes(p, o, r.chain)) {
      r.kind = EntryResult::ChainEnded;
      return;
    }
    LimitForMpo(p, o);
    ApplyGamma(p, o);
    SharpenEyes(p, o);
    AddTextToEyes(p, o);
    if (!AddLogoToEyes(p, o, r.chain)) {
      r.kind = EntryResult::ChainEnded;
      return;
    }
  }

  std::string write1, write2;
  if (OutputFormatRow(o.OutputFileExt).writer == FormatCodec::Mpo && job.kind != ChainKind::OtherJobs) {
    r.mpoLeft = UniqueTempFilePath("MPOMLTIL.JPG");
    r.mpoRight = UniqueTempFilePath("MPOMLTIR.JPG");
    write1 = r.mpoLeft, write2 = r.mpoRight;
  } else {
    // Reserved under the run's own rule: the entry's question may not have
    // been asked yet. The sequencer lands them under the answer.
    r.files = std::make_unique<platform::PendingFileSet>();
    write1 = r.files->Add(e.out1, platform::Existing::IfWrittenHere);
    write2 = e.out2 == e.out1 ? write1 : r.files->Add(e.out2, platform::Existing::IfWrittenHere);
    r.temps = {{e.out1, write1}};
    if (e.out2 != e.out1) r.temps.emplace_back(e.out2, write2);
  }
  if (write1.empty() || write2.empty()) {
    r.failure.caption = write1.empty() ? e.out1 : e.out2;
    r.kind = EntryResult::SaveFailed;
    return;
  }
  BatchSaveResult saved;
  if (job.kind != ChainKind::OtherJobs) {
    saved = ComposeAndSave(p, out, job.output, write1, write2, e.out1, e.out2, r.failure);
  } else {
    // The image being processed is the output, whatever Swap says.
    ImageSaveRequest q;
    q.progress = p.progress;
    q.exif = &job.output.exif;
    q.window = p.window;
    q.path = write1;
    q.shown = e.out1;
    CollectingSink said;
    q.said = &said;
    if (o.nSamnail == 1) q.exifSource = p.rightSlot.path, q.exifUseRight = o.Swap == 1 ? 0 : 1;
    const int mode = ComposedModeOfOutputType(o.OutputFileType);
    DibPtr image = ComposeBatchOutput(p, o, 1);
    if (!image)
      if (const StatusMessage why = SizeRefusal(p, o); why.textId) said.Add(why);
    saved = image && SaveBatchImage(std::move(image), o, BorderKindOfMode(mode, o.OutputFileType == 1), q)
                ? BatchSaveResult::Written
                : BatchSaveResult::Failed;
    r.failure.said = std::move(said.messages);
    if (saved == BatchSaveResult::Failed) r.failure.caption = e.out1;
  }
  r.kind = saved == BatchSaveResult::Written ? EntryResult::Written : EntryResult::SaveFailed;
  p.Reset();
}

// One entry's chain; memory that runs out (or any other failure of the
// library under it) fails this entry alone, as a save that failed, and leaves nothing of it behind (no output, no alignment
// state taken from it).
void ComputeEntry(const ConvertEntry& e, const JobShared& job, BatchChainSettings& s, BatchPair& p,
                  EntryResult& r) {
  bool outOfMemory = false;
  try {
    ComputeEntryChain(e, job, s, p, r);
    return;
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  } catch (const std::exception&) {
  }
  {
    p.Reset();
    r.files.reset();
    r.aligned = false;
    const bool das = job.kind != ChainKind::OtherJobs && OutputFormatRow(s.options.OutputFileExt).writer == FormatCodec::Das;
    r.kind = das ? EntryResult::DasFailed : EntryResult::SaveFailed;
    r.failure = BatchSaveFailure{};
    r.failure.caption = e.out1;
    // The cause goes with the entry's failure: a lack of memory is said as one.
    if (outOfMemory) r.failure.said.push_back(SaveFailedMessage(kOutOfMemoryText));
  }
}

// What a thread keeps from the files it read: the comment and transparency
// of the last GIF or PNG, the last DAS header, the fit of the last alignment.
// Work on a thread that outlives it (a pool thread, the sequencer) starts from
// a thread as fresh as one made for it, and leaves the thread as it was.
class ScopedFreshReaderState {
 public:
  ScopedFreshReaderState()
      : codec_(codecState()), das_(dasHeader()), dasOffsets_(dasImageOffsets()), quality_(lastFittedJpegQuality()),
        luminance_(hslMeanLuminance()), fit_(std::move(threadAlignerFit())) {
    codecState() = CodecState{};
    dasHeader() = DasHeader{};
    dasImageOffsets() = {0, 0};
    lastFittedJpegQuality() = -1;
    hslMeanLuminance() = 0;
    threadAlignerFit() = ControlPointFitState{};
    // The Exif, JPEG segment and lossless header state of the readers have no
    // reset of their own yet: the formats' reader reset belongs here.
  }
  ~ScopedFreshReaderState() {
    codecState() = std::move(codec_);
    dasHeader() = das_;
    dasImageOffsets() = dasOffsets_;
    lastFittedJpegQuality() = quality_;
    hslMeanLuminance() = luminance_;
    threadAlignerFit() = std::move(fit_);
  }
  ScopedFreshReaderState(const ScopedFreshReaderState&) = delete;
  ScopedFreshReaderState& operator=(const ScopedFreshReaderState&) = delete;

 private:
  CodecState codec_;
  DasHeader das_;
  std::array<int32_t, 2> dasOffsets_;
  int quality_, luminance_;
  ControlPointFitState fit_;
};

// The thread state of an entry's computation: its own reader state, its
// pairs in recycled memory, no progress drawn, the batch's JPEG sampling.
struct ComputeScope {
  ScopedFreshReaderState fresh;
  ScopedBlockRecycling recycling;
  ThreadSamplingScope sampling{0};
};

bool SameFit(const ControlPointFitState& a, const ControlPointFitState& b) {
  auto samePoints = [](const std::vector<ControlPoint>& x, const std::vector<ControlPoint>& y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const ControlPoint& p, const ControlPoint& q) {
      return p.rejected == q.rejected && p.x == q.x && p.y == q.y && p.X == q.X && p.Y == q.Y;
    });
  };
  return samePoints(a.controlPoints, b.controlPoints) && a.controlPointCount == b.controlPointCount &&
         a.alignImageWidth == b.alignImageWidth && a.alignImageHeight == b.alignImageHeight &&
         a.alignMeanError == b.alignMeanError && a.nearFarDistance == b.nearFarDistance &&
         a.autoAlignMatchCount == b.autoAlignMatchCount && samePoints(a.filePoints, b.filePoints) &&
         a.sumRotation == b.sumRotation && a.sumSize == b.sumSize && a.sumVL == b.sumVL && a.sumVR == b.sumVR &&
         a.sumHL == b.sumHL && a.sumHR == b.sumHR && a.sumShift == b.sumShift &&
         a.horizontalOffset == b.horizontalOffset && a.seriesPointTable == b.seriesPointTable &&
         a.seriesRowCount == b.seriesRowCount && a.seriesRowWidth == b.seriesRowWidth &&
         a.unwrittenValueFile == b.unwrittenValueFile;
}

// Whether an alignment started from either state does the same.
bool SameAlignerState(const AlignerState& a, const AlignerState& b) {
  const AlignmentValues &u = a.values, &v = b.values;
  const bool values = u.alignRotationL == v.alignRotationL && u.alignRotationR == v.alignRotationR &&
                      u.alignSizeL == v.alignSizeL && u.alignSizeR == v.alignSizeR &&
                      u.alignOffsetX == v.alignOffsetX && u.alignOffsetY == v.alignOffsetY &&
                      u.alignPerspectiveVL == v.alignPerspectiveVL && u.alignPerspectiveVR == v.alignPerspectiveVR &&
                      u.alignPerspectiveHL == v.alignPerspectiveHL && u.alignPerspectiveHR == v.alignPerspectiveHR &&
                      u.alignPersShiftL == v.alignPersShiftL && u.alignPersShiftR == v.alignPersShiftR &&
                      u.alignBarrelL == v.alignBarrelL && u.alignBarrelR == v.alignBarrelR;
  const CameraModel &c = a.camera, &d = b.camera;
  return values && c.focalLength == d.focalLength && c.fieldOfView == d.fieldOfView &&
         c.canvasHeight == d.canvasHeight && c.reversePerspective == d.reversePerspective &&
         a.autoAlignMode == b.autoAlignMode && a.recompute == b.recompute && SameFit(a.fit, b.fit);
}

// Puts an entry's alignment value file back as it was before the entry was
// computed: the file its computation wrote, and no one else's, is removed or
// given back its bytes.
platform::FileStatus RestoreValueFile(const EntryResult& r) {
  if (!r.valueFileSaved) return platform::FileStatus::Ok();
  if (!r.valueFileBefore) return platform::RemoveWrittenHere(r.valueFilePath);
  // An entry that only read the file left it as it was: there is nothing to give back.
  std::string now;
  if (platform::ReadWholeFile(r.valueFilePath, now, platform::kMaxIniFileBytes) && now == *r.valueFileBefore)
    return platform::FileStatus::Ok();
  return platform::WriteWholeFile(r.valueFilePath, *r.valueFileBefore, platform::Existing::IfWrittenHere);
}

// The progress of the entries under computation: each entry's last report is
// kept, and only the entry the sequencer waits for (the one whose lines the
// log shows) is drawn on the job's dialog, whose sink the user-interface
// thread reads at its own pace.
class EntryProgressBoard {
 public:
  explicit EntryProgressBoard(size_t entries) : last_(new std::atomic<int>[entries]) {
    for (size_t k = 0; k < entries; ++k) last_[k] = -1;
  }
  void Report(size_t k, int percent, ProgressPhase phase) {
    const int packed = int(phase) << 8 | std::clamp(percent, 0, 100);
    if (last_[k].exchange(packed) != packed && shown_.load() == k) Draw(packed);
  }
  // The sequencer now waits for entry k: what it reported so far is drawn.
  void Show(size_t k) {
    shown_ = k;
    const int packed = last_[k].load();
    if (packed >= 0) Draw(packed);
  }

 private:
  static void Draw(int packed) { BatchDialogDrawing().Progress(packed & 255, ProgressPhase(packed >> 8)); }
  std::unique_ptr<std::atomic<int>[]> last_;
  std::atomic<size_t> shown_{SIZE_MAX};
};

// A compute task's progress: reported for the entry it works on, and asking
// to stop once the pool closes (an entry computed ahead that will never be
// written need not be finished).
class EntryProgress : public ProgressStop {
 public:
  EntryProgress(EntryProgressBoard& board, const std::atomic<bool>& cancel) : board_(board), cancel_(cancel) {}
  void Begin(size_t k) { k_ = k; }
  void Progress(int percent, ProgressPhase phase = ProgressPhase::Reading) override { board_.Report(k_, percent, phase); }
  bool StopRequested() override { return cancel_.load(); }

 private:
  EntryProgressBoard& board_;
  const std::atomic<bool>& cancel_;
  size_t k_ = 0;
};

// The ordered pool: compute tasks take entries in order, at most `ahead`
// past the last one the sequencer released; the sequencer consumes the
// results in order. The tasks run on the program's worker pool, where their
// own row work stays on their thread. A single task has a thread of its own
// instead, so that its rows still spread over the cores.
class OrderedPool {
 public:
  OrderedPool(const std::vector<ConvertEntry>& entries, const JobShared& job, int threads, int ahead,
              std::shared_ptr<const AlignerState> start)
      : entries_(entries), job_(job), results_(entries.size()), wanted_(entries.size(), 1),
        done_(entries.size(), 0), board_(entries.size()), ahead_(ahead), maxAhead_(ahead), tasks_(threads),
        serial_(std::move(start)) {
    for (auto& r : results_) r = std::make_unique<EntryResult>();
    if (threads == 1) {
      single_ = std::jthread([this] { RunTask(); });
      return;
    }
    for (int t = 0; t < threads; ++t) WorkerPool::Shared().Post([this] { RunTask(); });
  }
  ~OrderedPool() {
    std::unique_lock lock(m_);
    cancel_ = true;
    cv_.notify_all();
    // A task the pool has not started yet still holds this pool: each one ends here.
    finishedCv_.wait(lock, [&] { return finished_ == tasks_; });
    lock.unlock();
    if (single_.joinable()) single_.join();
  }

  // Entry k may now be computed (its question was answered); `wanted` false drops it.
  void Release(size_t k, bool wanted) {
    {
      std::lock_guard lock(m_);
      wanted_[k] = wanted ? 1 : 0;
      released_ = std::max(released_, k + 1);
    }
    cv_.notify_all();
  }
  std::unique_ptr<EntryResult> Take(size_t k) {
    board_.Show(k);
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return done_[k] != 0; });
    return std::move(results_[k]);
  }
  // The alignment state the first `count` entries left: where entries
  // started from now begin.
  void Publish(size_t count, std::shared_ptr<const AlignerState> state) {
    std::lock_guard lock(m_);
    serialCount_ = count;
    serial_ = std::move(state);
  }

 private:
  void RunTask() {
    Work();
    std::lock_guard lock(m_);
    ++finished_;
    finishedCv_.notify_all();
  }

  void Work() {
    // Each pair takes the memory of the last one's images.
    ComputeScope scope;
    BatchChainSettings settings = job_.settings;
    // The entry's progress, the alignment's too; an entry that will never be
    // committed need not finish.
    EntryProgress progress(board_, cancel_);
    settings.alignerProgress = &progress;
    BatchPair pair;
    pair.progress = &progress;
    for (;;) {
      size_t k;
      bool wanted;
      std::shared_ptr<const AlignerState> from;
      size_t fromCount;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return cancel_ || (next_ < entries_.size() && next_ < released_ + ahead_); });
        if (cancel_) return;
        k = next_++;
        wanted = wanted_[k] != 0;
        from = serial_;
        fromCount = serialCount_;
      }
      EntryResult* r = results_[k].get();
      progress.Begin(k);
      r->started = Clock::now();
      if (job_.aligning) {
        settings.alignerState = *from;
        r->from = std::move(from);
        // Computed before the entries ahead of it are through: it may be done again.
        r->keepValueFile = fromCount != k;
      }
      if (wanted) ComputeEntry(entries_[k], job_, settings, pair, *r);
      r->computed = Clock::now();
      {
        std::lock_guard lock(m_);
        done_[k] = 1;
        // Fewer entries ahead when their pixels would pass half the memory.
        if (r->bytes > 0 && maxAhead_ > 1) {
          const int64_t fit = BatchMemoryLimit() / (r->bytes * 4);
          ahead_ = size_t(std::clamp<int64_t>(fit, 1, int64_t(maxAhead_)));
        }
      }
      cv_.notify_all();
    }
  }

  const std::vector<ConvertEntry>& entries_;
  const JobShared& job_;
  std::vector<std::unique_ptr<EntryResult>> results_;
  std::vector<char> wanted_, done_;
  EntryProgressBoard board_;
  std::mutex m_;
  std::condition_variable cv_, finishedCv_;
  size_t next_ = 0, released_ = 0, ahead_, maxAhead_;
  std::atomic<bool> cancel_{false};
  int tasks_, finished_ = 0;
  std::shared_ptr<const AlignerState> serial_;
  size_t serialCount_ = 0;
  std::jthread single_;
};

std::string HeaderLine(const BatchOptions& o) {
  static const char* kInputs[6] = {"Côte-à-Côte", "Dessus-Dessous", "Entrelacé", "Anaglyphe", "Indépendant (G/D)",
                                   "GDG"};
  const int in = o.InputFileType;
  const std::string input = in >= 0 && in < 6 ? kInputs[in] : "";
  const std::string format = OutputFormatName(o);
  return "Input:" + input + "-> Output:" + format + " [" + OutputFileExtText(o.OutputFileExt) + "]\r\n\r\n";
}

std::string ListHeaderLine(const BatchOptions& o) {
  const std::string format = OutputFormatName(o);
  return "Input:Slide Show List -> Output:" + format + " [" + OutputFileExtText(o.OutputFileExt) + "]\r\n\r\n";
}

std::string FirstFileEnding(const std::string& folder, const char* ending) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;  // a folder of that name is no report
    const std::string name = it->path().filename().string();
    if (name.size() > strlen(ending) && strcasecmp(name.c_str() + name.size() - strlen(ending), ending) == 0)
      return name;
  }
  return {};
}

// Whether two entries would read or write the same alignment value file.
bool SharedValueFiles(const std::vector<ConvertEntry>& entries) {
  std::vector<std::string> paths;
  paths.reserve(entries.size());
  for (const ConvertEntry& e : entries) paths.push_back(AlignmentValueFilePathFor(e.leftPath));
  std::sort(paths.begin(), paths.end());
  return std::adjacent_find(paths.begin(), paths.end()) != paths.end();
}

int Milliseconds(Clock::time_point from, Clock::time_point to = Clock::now()) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

void RunPooled(const BatchJob& job, BatchWorkerContext& context, int threads, ChainKind kind,
               std::vector<ConvertEntry> entries) {
  BatchLog& log = context.log();
  JobShared shared;
  shared.kind = kind;
  shared.settings = ChainSettingsFor(job.options);
  BatchOptions& o = shared.settings.options;
  const FormatRow& format = OutputFormatRow(o.OutputFileExt);
  // An MPO holds two eyes: it is written as separate files whatever format
  // an older settings file names.
  if (kind != ChainKind::OtherJobs && format.writer == FormatCodec::Mpo) o.OutputFileType = 1;
  shared.output = CaptureOutputSettings();
  if (kind == ChainKind::OtherJobs) shared.settings.batchUseCosima = 0;
  // The list's entries are not turned.
  if (kind == ChainKind::List) shared.settings.orientation = false;

  AlignmentValues& program = currentAlignment();
  const int savedX = program.alignOffsetX, savedY = program.alignOffsetY;
  program.alignOffsetX = program.alignOffsetY = 0;
  shared.loaderStart = program;

  if (kind != ChainKind::OtherJobs && format.writer == FormatCodec::Mpo) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    auto& t = shell().mpoExifDateTime;
    t[3] = local.tm_hour, t[4] = local.tm_min, t[5] = local.tm_sec;
  }
  log.Clear();
  if (kind == ChainKind::Convert) log.Append(HeaderLine(o));
  if (kind == ChainKind::List) log.Append(ListHeaderLine(o));

  // Report files of an earlier run may be used again; a list always uses them.
  int recompute = kind == ChainKind::List ? 0 : 1;
  if (kind == ChainKind::Convert) {
    std::string found;
    if (o.batchUseCosima == 1 && runFlags().multiImageJobRunning == 0) found = FirstFileEnding(job.processFolder, ".adj");
    else if (o.AutoAlignment == 1) found = FirstFileEnding(JoinPath(job.processFolder, "alignment"), ".alv");
    if (!found.empty() &&
        context.MessageBox(LoadResString(2817), found, platform::MB_YESNO | platform::MB_ICONQUESTION) ==
            platform::IDYES)
      recompute = 0;
  }
  shell().autoAlignRecompute = recompute;
  shared.settings.autoAlignRecompute = recompute;

  const auto start = Clock::now();
  // The automatic alignment starts from the program's state; each entry
  // leaves its state to the next one, in the order of the entries.
  shared.aligning = kind != ChainKind::OtherJobs && o.AutoAlignment == 1;
  auto serialState = std::make_shared<AlignerState>();
  serialState->values = program;
  serialState->camera = {shell().alignFocalLength, shell().alignFieldOfView, shell().alignCanvasHeight,
                         shell().alignReversePerspective};
  serialState->autoAlignMode = shell().autoAlignMode;
  serialState->recompute = recompute;
  std::shared_ptr<const AlignerState> serial = serialState;
  bool anyAligned = false;
  // Cosima starts from the same state, on its one compute thread.
  shared.settings.cosimaState = *serialState;
  std::optional<AlignerState> cosimaLeft;
  // Cosima and the outside keypoint tools share their files: one file at a
  // time, none ahead. So is a job in which two entries share a value file.
  const bool oneAtATime = shared.settings.batchUseCosima == 1 ||
                          (shared.aligning && (shared.settings.aligner.featureMatcherKind > 0 || SharedValueFiles(entries)));
  if (threads <= 0) threads = WorkerPool::Shared().Size();
  if (oneAtATime) threads = 1;
  const int ahead = oneAtATime ? 0 : 2 * threads;
  const int count = int(job.files.size());
  JobOutputs written;
  // Every file the entries read: no output lands on another entry's picture.
  JobInputs inputs;
  for (size_t k = 0; k < entries.size(); ++k) {
    inputs.Add(entries[k].leftPath, int(k));
    inputs.Add(entries[k].rightPath, int(k));
  }
  // The pictures of the list's other half, which another run converts.
  if (kind != ChainKind::List)
    for (const std::string& name : job.files) inputs.AddOther(job.processFolder + name);
  const auto question = [&](const std::string& target) {
    return context.MessageBox(LoadResString(2623), target, platform::MB_YESNO | platform::MB_ICONQUESTION) ==
           platform::IDYES;
  };
  {
    OrderedPool pool(entries, shared, threads, ahead, serial);
    for (size_t k = 0; k < entries.size(); ++k) {
      const ConvertEntry& e = entries[k];
      if (e.index % 100 == 99) log.Clear();
      const std::string& input = kind == ChainKind::OtherJobs ? e.rightPath : e.leftPath;
      log.Append(BatchEntryLine(e.index + 1, count, input));
      const std::vector<std::string> outs =
          format.writer == FormatCodec::Mpo ? std::vector<std::string>{e.mpoName} : std::vector<std::string>{e.out1, e.out2};
      // Either eye's file may be there already: one question for the entry,
      // about the first that is; the answer holds the files asked about.
      EntryPlan plan(question, true);
      for (const std::string& out : outs) plan.Plan(out, written, inputs, int(k));
      const bool wanted = plan.verdict() == EntryPlan::Verdict::Write;
      pool.Release(k, wanted);
      std::unique_ptr<EntryResult> r = pool.Take(k);
      // An entry computed from a state other than the one the entries before
      // it left, that used what it was handed, is computed again from theirs.
      const bool fromOtherState = r->aligned && r->from != serial && !SameAlignerState(*r->from, *serial);
      if (fromOtherState && !r->alignerOut.readCarried) {
        // It used nothing it was handed, but what it leaves as it found it
        // (the focal length) and the sticky recompute come from the state in order.
        if (r->alignerOut.camera.focalLength == r->from->camera.focalLength)
          r->alignerOut.camera.focalLength = serial->camera.focalLength;
        r->alignerOut.recompute = std::max(r->alignerOut.recompute, serial->recompute);
      }
      if (fromOtherState && r->alignerOut.readCarried) {
        if (const platform::FileStatus restored = RestoreValueFile(*r); !restored)
          log.Append("\r\n" + restored.Text() + "\r\n");
        r = std::make_unique<EntryResult>();
        ComputeScope scope;
        BatchChainSettings settings = shared.settings;
        settings.alignerState = *serial;
        BatchPair pair;
        // Its turn has come: drawn as it goes, and finished whatever happens.
        pair.progress = &BatchDialogDrawing();
        r->started = Clock::now();
        ComputeEntry(e, shared, settings, pair, *r);
        r->computed = Clock::now();
        context.CountRecomputedEntry();
      }
      if (r->chain.cosimaLeft) cosimaLeft = std::move(r->chain.cosimaLeft);
      if (r->aligned) {
        serial = std::make_shared<const AlignerState>(std::move(r->alignerOut));
        anyAligned = true;
        pool.Publish(k + 1, serial);
      }
      // The file's own time: its work on a compute thread, then the writing
      // of its output here, without the time its result waited for its turn.
      const auto committing = Clock::now();
      // The list's success line has no time.
      auto success = [&] {
        const int ms = Milliseconds(r->started, r->computed) + Milliseconds(committing);
        log.Append(kind == ChainKind::List ? LoadResString(2627) : FormatText(LoadResString(2859).c_str(), ms));
        for (const std::string& out : outs) written.Wrote(out, input);
      };
      // Why the door kept the old file (a refusal, a full disk), after a failed save.
      platform::FileStatus why = r->files ? r->files->Status() : platform::FileStatus::Ok();
      auto sayWhyKept = [&] {
        if (!why.ok()) log.Append("\r\n" + why.Text() + "\r\n");
      };
      if (!wanted && plan.verdict() == EntryPlan::Verdict::Door) {
        // The name cannot take the output, or the file there is not the one
        // asked about: a failed save, said as the entry's kind says it.
        const std::string& out = plan.why().path.empty() ? outs.front() : plan.why().path;
        if (kind != ChainKind::OtherJobs && format.writer == FormatCodec::Das) {
          log.Append("Error  ");
        } else {
          context.MessageBox(BatchSaveFailureText(plan.why().Text()), out, platform::MB_OK | platform::MB_ICONWARNING);
          log.Append(LoadResString(2626));
        }
        why = plan.why();
        sayWhyKept();
      } else if (!wanted) {
        log.Append(plan.line());
      } else if (r->kind == EntryResult::DasRefused) {
        log.Append("Can not convert!  ");
      } else if (r->kind == EntryResult::DasWritten || r->kind == EntryResult::DasFailed) {
        if (r->kind == EntryResult::DasWritten && LandPlanned(*r->files, r->temps, plan, why)) {
          success();
        } else {
          log.Append("Error  ");
          sayWhyKept();
        }
      } else if (r->kind == EntryResult::LoadFailed) {
        context.MessageBox(BatchLoadFailureText(r->outOfMemory), e.caption, platform::MB_OK | platform::MB_ICONWARNING);
        log.Append(BatchLoadFailureLine(r->outOfMemory));
      } else {
        // The entry's DAS file takes its offsets; a failure is logged with its cause.
        if (r->chain.writeDasAlignment)
          if (const Status written = WriteDasAlignment(r->chain.dasPath, r->chain.dasOffsetX, r->chain.dasOffsetY);
              !written)
            log.Append("\r\n" + FailureText(written) + "\r\n");
        for (const std::string& line : r->chain.lines) log.Append(line);
        if (r->kind != EntryResult::ChainEnded) {
          log.Append(FormatText(LoadResString(2620).c_str(), (format.writer == FormatCodec::Mpo ? e.mpoName : e.out1).c_str()));
          bool ok = r->kind == EntryResult::Written;
          std::string caption = r->failure.caption;
          if (ok && kind != ChainKind::OtherJobs && format.writer == FormatCodec::Mpo) {
            ThreadSamplingScope sampling(2);
            StepExifClock(shell().mpoExifDateTime);
            // The container goes to a temporary file of its own, landed under the entry's answer.
            platform::PendingFileSet mpo;
            const std::string temp = mpo.Add(e.mpoName, plan.Rule(e.mpoName));
            const std::vector<std::pair<std::string, std::string>> named = {{e.mpoName, temp}};
            OutputNamingSink boxes(UnownedBoxes(), named);
            const Status container = temp.empty() ? Status::Failed() : WithOutputNames(WriteMpoFile(temp, r->mpoLeft, r->mpoRight, ThreadMpoWriteParams(BatchDialogDrawing()), BatchDialogDrawing(), boxes, boxes), named);
            ok = !temp.empty() && ShowWriteStatus(nullptr, container) != 0 && mpo.Commit();
            // Its failure's cause goes into the job's box as the eyes' would.
            if (!container.ok())
              for (const StatusMessage& m : container.messages()) r->failure.said.push_back(m);
            why = mpo.Status();
            caption = e.mpoName;
          } else if (ok) {
            ok = LandPlanned(*r->files, r->temps, plan, why);
            caption = e.out1;
          }
          if (!ok) {
            // The box names the cause; the line's cause follows it (the writers' words, the door's reason).
            context.MessageBox(BatchSaveFailureText(BatchSaveCause(r->failure.said, why)), caption,
                               platform::MB_OK | platform::MB_ICONWARNING);
            log.Append(LoadResString(2626));
          } else {
            success();
          }
          // What the writers said, after the result it explains.
          for (const StatusMessage& m : r->failure.said) log.Append(BatchMessageLine(m));
          if (!ok) sayWhyKept();
        }
      }
      r.reset();
      if (context.StopRequested()) break;
    }
  }
  if (kind != ChainKind::List) log.Append(FormatText(LoadResString(2860).c_str(), Milliseconds(start)));
  // The window keeps what the last alignment left, as after one file at a time.
  if (anyAligned) {
    program = serial->values;
    PutCameraInPlace(serial->camera);
    shell().autoAlignMode = serial->autoAlignMode;
    shell().autoAlignRecompute = serial->recompute;
  }
  // And what the last cosima run left (which leaves the mode and the recompute flag as they were).
  if (cosimaLeft) {
    program = cosimaLeft->values;
    PutCameraInPlace(cosimaLeft->camera);
  }
  program.alignOffsetX = savedX;
  program.alignOffsetY = savedY;
}

}  // namespace

void RunConvertWorker(const BatchJob& job, BatchWorkerContext& context, int threads) {
  // A slide-show list has a worker of its own.
  if (job.nIAll == 2) return RunListConvertWorker(job, context, threads);
  const BatchOptions& o = job.options;
  std::vector<std::string> rightList;
  if (o.RightImageFolderOn == 1) rightList = ListRightFolder(o.RightImageFolder);
  RunPooled(job, context, threads, ChainKind::Convert, ScheduleConvertEntries(job, rightList, IsRegularFile));
}

void RunListConvertWorker(const BatchJob& job, BatchWorkerContext& context, int threads) {
  // The list is read once; its entries are scheduled from memory.
  SlideShowList list;
  ShowStatus(nullptr, list.Load(job.processFolder));
  std::vector<ConvertEntry> entries =
      ScheduleListEntries(job, [&](int k, SlideShowEntry& e) { return list.Entry(k, e); },
                          [&] { return context.StopRequested(); });
  RunPooled(job, context, threads, ChainKind::List, std::move(entries));
}

void RunOtherJobsWorker(const BatchJob& job, BatchWorkerContext& context, int threads) {
  std::vector<std::string> names = job.files;
  SortNamesNoCase(names);
  std::vector<ConvertEntry> entries;
  runFlags().multiImageJobRunning = 1;
  if (!names.empty()) {
    const std::string first = job.processFolder + names.front();
    for (int i = 0; i < int(names.size()); ++i) {
      ConvertEntry e;
      e.index = i;
      e.leftPath = first;
      e.caption = first;
      e.rightPath = job.processFolder + names[size_t(i)];
      BatchOptions o = job.options;
      o.OutputFileType = 0;  // one image per name
      SetOutputNames(e, o, CutAtLastDot(names[size_t(i)]));
      entries.push_back(std::move(e));
    }
  }
  RunPooled(job, context, threads, ChainKind::OtherJobs, std::move(entries));
  runFlags().multiImageJobRunning = 0;
}

}  // namespace lentiva
