/*
 * Turns the values kept in one process-wide state into one or two mosaic builds and their output
 * files. RunMosaic reads overlap, crop, barrel and output path from that state and not from its
 * arguments, so they must be stored there before the call. Control goes from the questions to the
 * main pass, then, with symmetric and crop both on, to the mirrored pass, and ends by handing what
 * was written to host.open. The functions before it make pieces from a list, resolve relative
 * names and propose a crop box from the list's first picture.
 */
#include "batch/mosaic_session.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "batch/batch_lists.h"
#include "batch/batch_start.h"
#include "core/decimal_text.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "formats/slide_show_list.h"
#include "platform/file_door.h"
#include "platform/message_box.h"
#include "shell/base/frame_state.h"
#include "shell/state/metadata_params.h"

namespace lentiva {
namespace fs = std::filesystem;
using platform::MessageBox;

MosaicState& mosaicState() {
  static MosaicState state;
  return state;
}

// The sign is written by the format because -5 / 10 is 0 and would lose it: -5 gives "-0.5", 123
// gives "12.3".
std::string MosaicBarrelText(int tenths) {
  const int a = tenths < 0 ? -tenths : tenths;
  return FormatText(tenths < 0 ? "-%d.%d" : "%d.%d", a / 10, a % 10);
}

// An empty path stays empty and does not turn into the folder itself; only a leading '/' counts as
// absolute.
std::string ResolveInFolder(const std::string& path, const std::string& folder) {
  if (path.empty() || path.front() == '/' || folder.empty()) return path;
  return WithTrailingSlash(folder) + path;
}

std::vector<MosaicPiece> ListMosaicPieces(const std::string& listPath) {
  std::vector<MosaicPiece> pieces;
  SlideShowList list;
  ShowStatus(nullptr, list.Load(listPath));
  const std::string folder = fs::path(listPath).parent_path().string();
  for (int k = 0; k < list.Count(); ++k) {
    SlideShowEntry entry;
    MosaicPiece piece;
    if (list.Entry(k, entry) && !entry.firstFile.empty()) {
      piece.path = ResolveInFolder(entry.firstFile, folder);
      piece.xOffset = entry.offsetX;
    }
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

MosaicCropBox ProposeMosaicCrop(int width, int height, int xOffset, int overlap) {
  // Widened before the sign is turned, since the lowest int has no positive counterpart. With
  // width 1000, offset -100 and overlap 10 the strip is 100 wide, left is 450 and right 560. A
  // strip wider than the picture gives a negative left.
  const int64_t a = xOffset < 0 ? -int64_t(xOffset) : xOffset;
  MosaicCropBox box;
  box.left = int((width - a) / 2);
  box.top = 0;
  box.right = int(std::clamp<int64_t>(box.left + a + overlap, INT32_MIN, INT32_MAX));
  box.bottom = height;
  return box;
}

bool ProposeCropForList(const std::string& listPath, const std::function<DibPtr(const std::string&)>& load,
                        MosaicCropBox& box) {
  MosaicState& s = mosaicState();
  std::error_code ec;
  if (listPath.empty() || listPath == s.proposedFor || !fs::is_regular_file(listPath, ec)) return false;
  // Opened only to learn whether it can be read; a list that cannot is not remembered and may be
  // tried again.
  if (std::FILE* f = platform::OpenForReading(listPath)) std::fclose(f);
  else return false;
  // Remembered before the entry and its picture are read, so a list that yields no proposal is not
  // loaded again on the next call.
  s.proposedFor = listPath;
  SlideShowEntry entry;
  if (!ShowMetadataStatus(nullptr, ReadSlideShowEntry(listPath, 0, entry)) || entry.firstFile.empty()) return false;
  DibPtr picture = load ? load(ResolveInFolder(entry.firstFile, fs::path(listPath).parent_path().string())) : nullptr;
  // A picture that cannot be read gives no size to propose from.
  if (!picture) return false;
  box = ProposeMosaicCrop(GetDibWidth(picture.get()), GetDibHeight(picture.get()), entry.offsetX, s.overlap);
  return true;
}

namespace {

bool ExistsNotFolder(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !fs::is_directory(path, ec);
}

bool MayReplace(platform::WindowRef owner, const std::string& path) {
  return !ExistsNotFolder(path) ||
         MessageBox(owner, LoadResString(2623), path, platform::MB_YESNO) == platform::IDYES;
}

bool Write(platform::WindowRef owner, const std::string& path, const PackedDib* canvas, int quality) {
  if (SaveMosaic(owner, path, canvas, quality)) return true;
  MessageBox(owner, LoadResString(2509), LoadResString(2505), platform::MB_ICONWARNING);
  return false;
}

}  // namespace

MosaicRunResult RunMosaic(std::vector<MosaicPiece> pieces, const std::string& folder, const std::string& qualityText,
                          const MosaicRunHost& host, bool listMode) {
  MosaicState& s = mosaicState();
  FrameState& f = frame();
  // Stored before the first question, so the quality is kept even when the run is then declined. A
  // typed 150 becomes 70.
  const int quality = MosaicQuality(ParseInt(qualityText));
  f.nQuality = quality;
  WriteSettingInt("nQuality", quality);
  if (MessageBox(host.owner, FormatText(LoadResString(2697).c_str(), int(pieces.size())), LoadResString(2617),
                 platform::MB_YESNO) != platform::IDYES)
    return MosaicRunResult::Declined;
  std::string right = ResolveInFolder(s.outputPath, folder);
  if (s.symmetric == 1) InsertSuffixBeforeExtension(right, "_r");
  // Asked before any picture is loaded, so a refusal costs no work.
  if (!MayReplace(host.owner, right)) return MosaicRunResult::Declined;
  // Chosen files are joined in name order, whatever their case; a list keeps its own order, which
  // is the order of its strips.
  if (!listMode)
    std::sort(pieces.begin(), pieces.end(),
              [](const MosaicPiece& a, const MosaicPiece& b) { return NameLessNoCase(a.path, b.path); });

  MosaicOptions o;
  o.listMode = listMode;
  o.overlap = s.overlap;
  o.crop = s.crop == 1;
  o.cropLeft = s.cropLeft, o.cropTop = s.cropTop, o.cropRight = s.cropRight, o.cropBottom = s.cropBottom;
  o.barrel = s.barrelOn == 1;
  o.barrelL = s.barrelL;
  o.autoColor = s.autoColor;
  MosaicHost passHost{host.owner, host.load, host.escapePressed, host.title};
  const std::string caption = LoadResString(2696);
  // Called on each way out once a pass has begun, as the pass was given the same title function
  // and may have changed the caption.
  auto endTitle = [&] {
    if (host.title) host.title(caption);
  };

  DibPtr canvas;
  const MosaicPassResult main = BuildMosaic(pieces, o, false, {}, passHost, canvas);
  if (main == MosaicPassResult::Abandoned) {
    endTitle();
    return MosaicRunResult::Abandoned;
  }
  // Without a canvas the && skips the write, and mainWritten stays false.
  const bool mainWritten = main == MosaicPassResult::Built && Write(host.owner, right, canvas.get(), quality);
  // Frees the main canvas before the first picture is loaded again and the second canvas is built,
  // so the two are not held together.
  canvas.reset();

  bool mirroredWritten = false;
  std::string second;
  if (s.symmetric == 1 && o.crop && !pieces.empty()) {
    second = ResolveInFolder(s.outputPath, folder);
    InsertSuffixBeforeExtension(second, "_l");
    int64_t firstWidth = 0;
    // Loaded for its width alone and released when this if ends. A picture that cannot be loaded
    // leaves the width 0, which rules out the mirrored pass below.
    if (DibPtr first = host.load ? host.load(pieces[0].path) : DibPtr()) firstWidth = GetDibWidth(first.get());
    const MirroredStrip strip = MirroredMosaicStrip(pieces, o, firstWidth);
    // A strip starting left of the picture has no mirror image.
    if (firstWidth > 0 && strip.left >= 0 && MayReplace(host.owner, second)) {
      const MosaicPassResult pass = BuildMosaic(pieces, o, true, strip, passHost, canvas);
      // The main file is already written by now and stays on disk, but is not opened.
      if (pass == MosaicPassResult::Abandoned) {
        endTitle();
        return MosaicRunResult::Abandoned;
      }
      mirroredWritten = pass == MosaicPassResult::Built && Write(host.owner, second, canvas.get(), quality);
    }
  }
  endTitle();
  f.rightFileName = right;
  // Only what was written is opened.
  if (mirroredWritten && mainWritten) {
    f.secondFileName = second;
    // Tested before singleImageMode is overwritten: menuSwitchPending is touched only when the
    // mode really changes, here from one picture to a pair, below the other way round.
    if (f.singleImageMode == 1) f.menuSwitchPending = 0;
    f.singleImageMode = 0;
    if (host.open) host.open(second, right);
  } else if (mainWritten) {
    if (f.singleImageMode == 0) f.menuSwitchPending = 1;
    f.singleImageMode = 1;
    if (host.open) host.open({}, right);
  }
  // Also reached when a pass gave no canvas or a write failed; the warning has been shown by then.
  return MosaicRunResult::Finished;
}

}  // namespace lentiva
