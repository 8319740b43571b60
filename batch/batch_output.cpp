/*
 * Composes the pair of a batch entry as its output type asks and writes it to one file or, for
 * separate files, two. ComposeAndSave runs ComposeAndSaveTo with a sink that gathers the messages,
 * then turns temporary paths in them into output names. A plain JPEG is encoded straight from the
 * eyes; the other outputs are composed as whole images and go through SaveBatchImage, which adds
 * the borders, fits the picture to 640 x 480 where asked and writes it. The shared settings are
 * captured beforehand, and a save fills in its own progress and sampling.
 */
#include "batch/batch_output.h"

#include "core/crop_resize.h"
#include "core/frames_borders.h"
#include "formats/exif_copy.h"
#include "formats/jpeg_reader.h"
#include "platform/file_door.h"
#include "shell/base/frame_state.h"
#include "shell/state/codec_params.h"
#include "shell/state/compose_params.h"
#include "shell/state/decoration_params.h"
#include "shell/state/geometry_params.h"
#include "shell/state/metadata_params.h"
#include "shell/state/shell_state.h"
#include "shell/state/status_boxes.h"
#include "stereo/display_mode.h"
#include "stereo/fixed_canvas.h"
#include "stereo/stereo_output.h"
#include "stereo/stereo_save.h"

namespace lentiva {

// Format 27 is composed side by side before its 960 x 640 layout.
int ComposedModeOfOutputType(int t) { return DisplayModeOfBatchOutputType(t); }

// Separate files are tested first: they are composed side by side, but an eye cut out of that is a
// picture of its own and takes the single border. Kind 3 makes WithBorders call AddTripleBorder;
// other kinds go to AddBorder.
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
  // The copy outlives this call and may serve several saves, so it holds no progress;
  // ExifCopyParamsFor fills the pointer in, with the sampling of the thread that calls it.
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

DibPtr WithBorders(DibPtr image, const BatchOptions& o, int borderKind, StatusSink& sink) {
  if (o.SaveBorders != 1 || !image) return image;
  DibPtr bordered =
      borderKind == 3 ? AddTripleBorder(sink, image.get(), o.borders) : AddBorder(sink, image.get(), borderKind, o.borders);
  // A border that could not be drawn does not stop the save: the picture goes on without one.
  return bordered ? std::move(bordered) : std::move(image);
}

void Say(StatusSink& sink, const Status& status) {
  for (const StatusMessage& m : status.messages()) sink.Add(m);
}

// The writers name the temporary file they wrote; the job names the output.
void NameOutput(std::vector<StatusMessage>& messages, const std::string& written, const std::string& shown) {
  // An empty name must not reach the search: it matches everywhere, and the loop would not end.
  // After a replacement the search resumes behind the new text, so an output name that contains
  // the temporary one is not replaced again.
  if (written.empty() || written == shown) return;
  for (StatusMessage& m : messages)
    for (std::string* text : {&m.text, &m.caption})
      for (size_t at = 0; (at = text->find(written, at)) != std::string::npos; at += shown.size())
        text->replace(at, written.size(), shown);
}

}  // namespace

std::string BatchMessageLine(const StatusMessage& m) {
  const std::string text = MessageText(m);
  // A caption is appended only when it is literal text: "Cannot write" with caption "a.jpg"
  // becomes "Cannot write (a.jpg)" between line breaks, while a caption given by id is left out.
  return "\r\n" + (m.captionId == 0 && !m.caption.empty() ? text + " (" + m.caption + ")" : text) + "\r\n";
}

namespace {

bool SaveImage(DibPtr image, const BatchOptions& o, int borderKind, const ImageSaveRequest& r, StatusSink& said) {
  // Borders come before the 640 x 480 fitting, so the fitted size includes them.
  image = WithBorders(std::move(image), o, borderKind, said);
  if (!image) return false;
  SaveByTypeOptions s;
  // The format's pictures' writer: JPEG for JPG, JPS and the MPO eyes.
  s.kind = OutputFormatRow(o.OutputFileExt).pictures;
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
  const Status saved = SaveDibByType(r.path, image.get(), s, jpeg, ExifCopyParamsFor(r.exif, *r.progress), *r.progress);
  Say(said, saved);
  return SaveByTypeResult(saved.code()) == SaveByTypeResult::Written;
}

}  // namespace

bool SaveBatchImage(DibPtr image, const BatchOptions& o, int borderKind, const ImageSaveRequest& r) {
  if (!r.said) {
    Boxes boxes(nullptr);
    return SaveImage(std::move(image), o, borderKind, r, boxes);
  }
  CollectingSink said;
  const bool saved = SaveImage(std::move(image), o, borderKind, r, said);
  // The messages are gathered first and passed on afterwards because the path in them has to be
  // replaced; without a shown name the path stays as it is.
  NameOutput(said.messages, r.path, r.shown.empty() ? r.path : r.shown);
  for (const StatusMessage& m : said.messages) r.said->Add(m);
  return saved;
}

// This only composes: borders and the 960 x 640 layout are added by the callers. A negative half
// means the whole output in its own mode, while 0 or 1 composes side by side whatever the output
// type.
DibPtr ComposeBatchOutput(const BatchPair& p, const BatchOptions& o, int half) {
  // Each half of the side-by-side composition, made from its own eye.
  if (half >= 0) return ComposeSavedEye(p.pair, SideBySide, 0, 0, 0, false, half, PairComposeParams(p));
  DibPtr out = ComposeStereoOutput(p.pair, ComposedModeOfOutputType(o.OutputFileType), 0, 0, 0, PairComposeParams(p));
  return out;
}

namespace {

BatchSaveResult ComposeAndSaveTo(const BatchPair& p, const BatchOptions& o, const BatchOutputSettings& shared,
                                 const std::string& write1, const std::string& write2, const std::string& shown1,
                                 const std::string& shown2, BatchSaveFailure& failure, StatusSink& said) {
  const bool separate = o.OutputFileType == 1;
  const FormatRow& format = OutputFormatRow(o.OutputFileExt);
  const bool jpeg = format.keepsExif;  // a JPEG whose pictures may take the source's Exif
  ImageSaveRequest r;
  r.progress = p.progress;
  r.exif = &shared.exif;
  r.window = p.window;
  // Chroma subsampling shares colour between neighbouring pixels, which in an anaglyph mixes the
  // two eyes, so the option takes effect for anaglyph modes only.
  r.jpegFullChroma = o.NoCompressionGhosting == 1 && DisplayModeTraitsOf(ComposedModeOfOutputType(o.OutputFileType)).anaglyph;
  r.fitFor3ds = format.writer == FormatCodec::Mpo && o.nSamnail == 0 && shared.nMpotype == 1 && shared.n3dsresize == 1;
  r.n3dswaku = PairComposeParams(p).n3dswaku;
  r.said = &said;
  const int mode = ComposedModeOfOutputType(o.OutputFileType);
  const int borderKind = BorderKindOfMode(mode, separate);

  r.path = write1;
  r.shown = shown1;
  if (jpeg && o.nSamnail == 1) r.exifSource = p.leftSlot.path, r.exifUseRight = o.Swap;
  // A JPEG of the composition alone is encoded from the eyes band by band:
  // the same bytes without ever holding the whole composed image.
  if (!separate && format.writer == FormatCodec::Jpeg && o.OutputFileType != 27 &&
      o.SaveBorders != 1 && o.TargetSizeOn != 1 && !r.fitFor3ds) {
    const JpegSaveKind kind = r.jpegFullChroma ? JpegSaveKind::ColourNoSubsampling : JpegSaveKind::Colour;
    JpegEncodeParams jpegParams = p.window ? BatchJpegEncodeParams(*p.window) : ThreadJpegEncodeParams();
    // The source's Exif and its new thumbnail (from a reduced copy made from
    // the eyes) are made first, and the encoder writes them: one write.
    std::vector<uint8_t> exifSegments;
    Status exifMade;
    if (!r.exifSource.empty()) {
      ExifCopyParams params = ExifCopyParamsFor(r.exif, *p.progress);
      // The Exif is built before the picture is encoded here, so its sampling is worked out from
      // the kind and the encoder's parameters instead of being read from the thread.
      params.templates.sampling = SamplingAfterEncoding(kind, jpegParams);
      const ReducedOutput reduced = ReduceStereoOutputForThumbnail(p.pair, mode, 0, 0, 0, PairComposeParams(p));
      exifMade = MakeExifForOutput(params, r.exifSource, r.exifUseRight, reduced.image.get(), reduced.width,
                                   reduced.height, write1, exifSegments);
      // The encoder gets a pointer, not a copy, so exifSegments is declared outside this block to
      // live until the write below is done.
      jpegParams.leadingSegments = &exifSegments;
    }
    const Status saved = SaveStereoOutputAsJpeg(write1, p.pair, mode, 0, 0, 0, kind, o.nQuality, PairComposeParams(p), jpegParams, *p.progress);
    Say(said, saved);
    if (saved.code() != 1) {
      failure.caption = shown1;
      return BatchSaveResult::Failed;
    }
    Say(said, exifMade);
    return BatchSaveResult::Written;
  }
  DibPtr first = ComposeBatchOutput(p, o, separate ? 0 : -1);
  if (first && !separate && o.OutputFileType == 27) {
    first = WithBorders(std::move(first), o, borderKind, said);
    if (DibPtr fixed = ComposePairOn960x640(said, first.get(), *p.progress)) first = std::move(fixed);
    // The borders are on already.
    BatchOptions noBorders = o;
    // Without this, SaveBatchImage would draw a second border round the finished layout.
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
  r.shown = shown2;
  // The right file takes the opposite eye of the left one: Swap 0 gives 0 and then 1, Swap 1 gives
  // 1 and then 0.
  if (jpeg && o.nSamnail == 1) r.exifSource = p.rightSlot.path, r.exifUseRight = o.Swap == 1 ? 0 : 1;
  DibPtr second = ComposeBatchOutput(p, o, 1);
  if (!second || !SaveBatchImage(std::move(second), o, borderKind, r)) {
    // The first file is already written when the second fails, and nothing here removes it.
    failure.caption = shown2;
    return BatchSaveResult::Failed;
  }
  return BatchSaveResult::Written;
}

}  // namespace

BatchSaveResult ComposeAndSave(const BatchPair& p, const BatchOptions& o, const BatchOutputSettings& shared,
                               const std::string& write1, const std::string& write2, const std::string& shown1,
                               const std::string& shown2, BatchSaveFailure& failure) {
  CollectingSink said;
  const BatchSaveResult result = ComposeAndSaveTo(p, o, shared, write1, write2, shown1, shown2, failure, said);
  if (result == BatchSaveResult::Failed) {
    // Not every writer says why the door refused its file: the door does.
    const std::string& written = failure.caption == shown2 ? write2 : write1;
    if (const platform::FileStatus may = platform::MayReplace(written, platform::Existing::IfWrittenHere); !may)
      said.Add({0, may.Text(), 0, "", 0});
  }
  failure.said = std::move(said.messages);
  // Renaming comes last so that the door's text, added above, is covered too. An empty write2
  // changes nothing.
  NameOutput(failure.said, write1, shown1);
  NameOutput(failure.said, write2, shown2);
  return result;
}

}  // namespace lentiva
