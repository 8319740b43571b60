#include "batch/batch_output.h"

#include "core/crop_resize.h"
#include "core/frames_borders.h"
#include "formats/exif_copy.h"
#include "shell/frame/frame_state.h"
#include "shell/state/codec_params.h"
#include "shell/state/compose_params.h"
#include "shell/state/decoration_params.h"
#include "shell/state/geometry_params.h"
#include "shell/state/metadata_params.h"
#include "shell/state/shell_state.h"
#include "stereo/display_mode.h"
#include "stereo/fixed_canvas.h"
#include "stereo/stereo_output.h"
#include "stereo/stereo_save.h"

namespace lentiva {

// Format 27 is composed side by side before its 960 x 640 layout.
int ComposedModeOfOutputType(int t) { return DisplayModeOfBatchOutputType(t); }

int BorderKindOfMode(int mode, bool separateFiles) {
  if (separateFiles) return BorderSingle;
  const DisplayModeTraits& traits = DisplayModeTraitsOf(mode);
  return traits.tripleBorder ? 3 : traits.border;
}

BatchOutputSettings CaptureOutputSettings() {
  BatchOutputSettings s;
  s.nMpotype = shell().nMpotype;
  s.n3dsresize = frame().n3dsresize;
  s.exif = ExifCopyParamsWithoutClockOf(shell(), NoProgress());
  s.exif.templates.progress = nullptr;
  return s;
}

ExifCopyParams ExifCopyParamsFor(const ExifCopyParams* copy, ProgressStop& progress) {
  if (!copy) return ExifCopyParamsWithoutClockOf(shell(), progress);
  ExifCopyParams params = *copy;
  params.templates.sampling = ThreadJpegSampling();
  params.templates.progress = &progress;
  return params;
}

namespace {

DibPtr WithBorders(DibPtr image, const BatchOptions& o, int borderKind) {
  if (o.SaveBorders != 1 || !image) return image;
  DibPtr bordered =
      borderKind == 3 ? AddTripleBorder(Boxes(nullptr), image.get(), o.borders) : AddBorder(Boxes(nullptr), image.get(), borderKind, o.borders);
  return bordered ? std::move(bordered) : std::move(image);
}

SaveFileKind KindOfExt(int ext) {
  switch (ext) {
    case 0: return SaveFileKind::Bmp;
    case 3: return SaveFileKind::Png;
    case 4: return SaveFileKind::Tiff;
    case 5: return SaveFileKind::Gif;
    default: return SaveFileKind::Jpeg;  // JPG, JPS and the MPO eyes
  }
}

}  // namespace

bool SaveBatchImage(DibPtr image, const BatchOptions& o, int borderKind, const ImageSaveRequest& r) {
  image = WithBorders(std::move(image), o, borderKind);
  if (!image) return false;
  SaveByTypeOptions s;
  s.kind = KindOfExt(o.OutputFileExt);
  if (r.fitFor3ds) {
    image = FitDibTo640x480(std::move(image), r.n3dswaku, *r.progress);
    if (!image) return false;
  }
  s.nGensyoku = o.nGensyoku;
  s.TiffComp = o.TiffComp;
  s.jpegKind = r.jpegFullChroma ? JpegSaveKind::ColourNoSubsampling : JpegSaveKind::Colour;
  s.nQuality = o.nQuality;
  s.targetSizeOn = o.TargetSizeOn;
  s.targetSize = o.TargetSize;
  s.exifSource = r.exifSource;
  s.exifUseRight = r.exifUseRight;
  // The job's colour count, its progress shown where the job's work shows it.
  const JpegEncodeParams jpeg = r.window ? BatchJpegEncodeParams(*r.window) : ThreadJpegEncodeParams();
  return ShowSaveByTypeStatus(nullptr, SaveDibByType(r.path, image.get(), s, jpeg, ExifCopyParamsFor(r.exif, *r.progress), *r.progress)) == SaveByTypeResult::Written;
}

DibPtr ComposeBatchOutput(const BatchPair& p, const BatchOptions& o, int half) {
  // Each half of the side-by-side composition, made from its own eye.
  if (half >= 0) return ComposeSavedEye(p.pair, SideBySide, 0, 0, 0, false, half, PairComposeParams(p));
  DibPtr out = ComposeStereoOutput(p.pair, ComposedModeOfOutputType(o.OutputFileType), 0, 0, 0, PairComposeParams(p));
  return out;
}

BatchSaveResult ComposeAndSave(const BatchPair& p, const BatchOptions& o, const BatchOutputSettings& shared,
                               const std::string& write1, const std::string& write2, const std::string& shown1,
                               const std::string& shown2, BatchSaveFailure& failure) {
  const bool separate = o.OutputFileType == 1;
  const bool jpeg = o.OutputFileExt == 1 || o.OutputFileExt == 2 || o.OutputFileExt == 6;
  ImageSaveRequest r;
  r.progress = p.progress;
  r.exif = &shared.exif;
  r.window = p.window;
  r.jpegFullChroma = o.NoCompressionGhosting == 1 && DisplayModeTraitsOf(ComposedModeOfOutputType(o.OutputFileType)).anaglyph;
  r.fitFor3ds = o.OutputFileExt == 6 && o.nSamnail == 0 && shared.nMpotype == 1 && shared.n3dsresize == 1;
  r.n3dswaku = PairComposeParams(p).n3dswaku;
  const int mode = ComposedModeOfOutputType(o.OutputFileType);
  const int borderKind = BorderKindOfMode(mode, separate);

  r.path = write1;
  if (jpeg && o.nSamnail == 1) r.exifSource = p.leftSlot.path, r.exifUseRight = o.Swap;
  // A JPEG of the composition alone is encoded from the eyes band by band:
  // the same bytes without ever holding the whole composed image.
  if (!separate && (o.OutputFileExt == 1 || o.OutputFileExt == 2) && o.OutputFileType != 27 &&
      o.SaveBorders != 1 && o.TargetSizeOn != 1 && !r.fitFor3ds) {
    SourceCopyAside exif(r.exifSource);
    const JpegSaveKind kind = r.jpegFullChroma ? JpegSaveKind::ColourNoSubsampling : JpegSaveKind::Colour;
    if (ShowStatusCode(nullptr, SaveStereoOutputAsJpeg(write1, p.pair, mode, 0, 0, 0, kind, o.nQuality, PairComposeParams(p), p.window ? BatchJpegEncodeParams(*p.window) : ThreadJpegEncodeParams(), *p.progress)) != 1) {
      failure.caption = shown1;
      return BatchSaveResult::Failed;
    }
    if (!r.exifSource.empty())
      ShowStatus(nullptr, CopyExifFromFile(ExifCopyParamsFor(r.exif, *p.progress), write1, exif.path(), r.exifUseRight));
    return BatchSaveResult::Written;
  }
  DibPtr first = ComposeBatchOutput(p, o, separate ? 0 : -1);
  if (first && !separate && o.OutputFileType == 27) {
    first = WithBorders(std::move(first), o, borderKind);
    if (DibPtr fixed = ComposePairOn960x640(Boxes(nullptr), first.get(), *p.progress)) first = std::move(fixed);
    // The borders are on already.
    BatchOptions noBorders = o;
    noBorders.SaveBorders = 0;
    if (!SaveBatchImage(std::move(first), noBorders, borderKind, r)) return failure.caption = shown1, BatchSaveResult::Failed;
    return BatchSaveResult::Written;
  }
  // A pair that cannot be composed has nothing to write: a failed save.
  if (!first || !SaveBatchImage(std::move(first), o, borderKind, r)) {
    failure.caption = shown1;
    return BatchSaveResult::Failed;
  }
  if (!separate) return BatchSaveResult::Written;
  r.path = write2;
  if (jpeg && o.nSamnail == 1) r.exifSource = p.rightSlot.path, r.exifUseRight = o.Swap == 1 ? 0 : 1;
  DibPtr second = ComposeBatchOutput(p, o, 1);
  if (!second || !SaveBatchImage(std::move(second), o, borderKind, r)) {
    failure.caption = shown2;
    return BatchSaveResult::Failed;
  }
  return BatchSaveResult::Written;
}

}  // namespace lentiva
