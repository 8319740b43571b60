#include "shell/files/save_commands.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "core/bmp_file.h"
#include "core/color_reduction.h"
#include "core/crop_resize.h"
#include "core/frames_borders.h"
#include "core/out_of_memory.h"
#include "core/path_utils.h"
#include "core/save_failure.h"
#include "core/settings.h"
#include "formats/exif_copy.h"
#include "formats/exif_templates.h"
#include "formats/file_lists.h"
#include "formats/format_registry.h"
#include "formats/gif_writer.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_writer.h"
#include "formats/mpo_file.h"
#include "formats/png_file.h"
#include "formats/save_by_type.h"
#include "formats/side_by_side.h"
#include "formats/temp_files.h"
#include "formats/tiff_file.h"
#include "platform/file_door.h"
#include "platform/message_box.h"
#include "platform/safe_file.h"
#include "platform/same_target.h"
#include "shell/state/pair_records.h"
#include "shell/base/command_bus.h"
#include "shell/base/frame_state.h"
#include "shell/base/ui_port.h"
#include "shell/state/codec_params.h"
#include "shell/state/compose_params.h"
#include "shell/state/decoration_params.h"
#include "shell/state/geometry_params.h"
#include "shell/state/metadata_params.h"
#include "shell/state/reduction_params.h"
#include "shell/state/run_flags.h"
#include "shell/state/shell_state.h"
#include "shell/state/status_boxes.h"
#include "shell/state/ui_progress.h"
#include "shell/state/window_alignment.h"
#include "stereo/alignment_values.h"
#include "stereo/display_mode.h"
#include "stereo/fixed_canvas.h"
#include "stereo/stereo_output.h"
#include "stereo/stereo_save.h"

namespace lentiva {
namespace {

using namespace platform;

// Removes a scratch file when the command ends, however it ends.
class ScratchFile {
 public:
  explicit ScratchFile(std::string path = {}) : path_(std::move(path)) {}
  ~ScratchFile() { RemoveTempFile(path_); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool IsMirrorMode(int mode) { return DisplayModeTraitsOf(mode).mirrored != MirroredHalf::None; }
bool IsAboveBelowMirror(int mode) {
  return IsMirrorMode(mode) && DisplayModeTraitsOf(mode).layout == PaneLayout::AboveBelowPair;
}

WindowRef Frame() { return shell().mainWindow; }

// A text of a writer's message told about `shown`, the file the user chose,
// rather than `temp`, the file a set reserved for it.
std::string ToldAbout(std::string text, const std::string& temp, const std::string& shown) {
  if (temp.empty() || temp == shown) return text;
  for (size_t at = text.find(temp); at != std::string::npos; at = text.find(temp, at + shown.size()))
    text.replace(at, temp.size(), shown);
  return text;
}

}  // namespace

SaveState& saveState() {
  static SaveState state;
  return state;
}

namespace {

// The one-image save list by type number; the two-file list leaves out the
// stereo containers.
std::vector<SaveFilter> SaveFiltersOf(bool stereoContainers) {
  std::vector<SaveFilter> filters;
  for (int type = SaveJpeg; type <= SaveGif; ++type)
    if (const FormatRow* row = FormatOfSaveType(type); row && (stereoContainers || !IsStereoContainer(*row)))
      filters.push_back({std::string(row->saveName), "*." + std::string(row->extensions[0])});
  return filters;
}

}  // namespace

std::vector<SaveFilter> OneImageSaveFilters() { return SaveFiltersOf(true); }
std::vector<SaveFilter> TwoFileSaveFilters() { return SaveFiltersOf(false); }
std::vector<SaveFilter> MpoSaveFilters() { return {{"MPO file", "*.mpo"}}; }
std::vector<SaveFilter> AnimatedGifSaveFilters() { return {{"Animation GIF", "*.gif"}}; }

std::string FollowSaveExtension(const std::string& name, int fileType, bool mpoDialog) {
  // Only a dot of the file-name part starts an extension.
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.rfind('.');
  const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasDot ? name.substr(0, dot) : name;
  if (fileType == SaveJpeg) {
    if (mpoDialog) return stem + ".mpo";
    if (hasDot && GetExtensionKind(name) == ExtensionKind::Jpeg) return name;
    return stem + ".jpg";
  }
  const FormatRow* row = FormatOfSaveType(fileType);
  if (!row) return name;
  if (hasDot && GetExtensionKind(name) == row->kind) return name;
  return stem + WrittenExtension(*row);
}

int TwoFileFilterIndex(int saveFileType) {
  int index = saveFileType;
  if (index == SaveJps || index == SaveStj || index >= 7 || index < 0) index = 0;
  return index >= SavePng ? index - 1 : index + 1;
}

int FileTypeOfTwoFileIndex(int index) { return index > 1 ? index + 2 : index; }

std::string EyeLettersOutsideFolderText(const std::string& letters) {
  return "Les lettres « " + letters +
         " » ne peuvent pas différencier les images : un séparateur de dossier (« / » ou « \\ ») ou un caractère "
         "de contrôle enverrait l'image dans un autre dossier ou couperait son nom.\nRien n'a été enregistré ; "
         "choisissez d'autres lettres.";
}

std::pair<std::string, std::string> TwoFileNames(const std::string& chosen, const std::string& leftLetters,
                                                 const std::string& rightLetters) {
  std::string left = chosen, right = chosen;
  InsertSuffixBeforeExtension(left, leftLetters);
  InsertSuffixBeforeExtension(right, rightLetters);
  return {left, right};
}

std::string SameEyeNameText(const std::string& path) {
  return "Les lettres de l'image gauche et de l'image droite donnent le même nom de fichier :\n" + path +
         "\nL'image droite remplacerait l'image gauche. Rien n'a été enregistré ; choisissez des lettres différentes.";
}

int BorderLayoutOfMode(int mode) {
  // A one-image border is named by the mode itself, which AddBorder reads as one image.
  const int border = DisplayModeTraitsOf(mode).border;
  return border == BorderSingle ? mode : border;
}

void ClampMpoDate(int& year, int& month, int& day) {
  year = year < 2000 ? 2000 : year > 2100 ? 2100 : year;
  month = month < 1 ? 1 : month > 12 ? 12 : month;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int last = kDays[month - 1];
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) last = 29;
  day = day < 1 ? 1 : day > last ? last : day;
}

std::string SaveBaseName(const std::string& path) {
  std::string name = GetFileNamePart(path);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string ReplaceExistingText(const std::string& path) {
  return "Le fichier " + GetFileNamePart(path) + " existe déjà\nVoulez-vous l'écraser ?";
}

void SaveCommands::Run(int id, intptr_t param) {
  // A lack of memory is said as one only when this command ran out: an
  // earlier note goes (2106's sender may have left one about its image).
  if (id != 2106) TakeOutOfMemory();
  switch (id) {
    case 2001: case 2166: case 2109: SaveComposed(id); break;
    case 2106:
      if (!saveState().saveImage) {
        CannotMake(2506);
        return;
      }
      // A sender may name the dialog's title; else the stereo or the single image's.
      if (AskOneImageFile(param > 0 ? int(param) : frame().singleImageMode ? 2695 : 2508)) WriteChosen();
      break;
    case 2107: WriteChosen(); break;
    case 2118: {
      FrameState& f = frame();
      const StereoPair& pair = pairRecords().stereoPair;
      if (f.singleImageMode || !pair.left->loaded || !pair.right->loaded) return;
      SaveState& s = saveState();
      s.saveFileType = SaveStj;
      s.saveSource.reset();
      const AlignmentValues& a = currentAlignment();
      s.saveImage = ComposeStereoOutput(pair, shell().displayMode, a.alignOffsetX, a.alignOffsetY,
                                        shell().panoramaMode, ComposeParamsOf(shell()));
      if (!s.saveImage) {
        CannotMake(2506);
        return;
      }
      if (!AskOneImageFile(2507)) return;
      host_.services.Send(2107);
      break;
    }
    case 2105: SaveTwoEyes(false); break;
    case 2108: SaveTwoEyes(true); break;
    case 2229: SaveAnimatedGif(); break;
    case 2055: CopyToClipboard(); break;
    default: break;
  }
}

// Holds the command's output set for as long as it writes into it.
class SaveCommands::HoldOutputs {
 public:
  HoldOutputs(SaveCommands& commands, PendingFileSet& set) : slot_(commands.outputs_) { slot_ = &set; }
  ~HoldOutputs() { slot_ = nullptr; }
  HoldOutputs(const HoldOutputs&) = delete;
  HoldOutputs& operator=(const HoldOutputs&) = delete;

 private:
  PendingFileSet*& slot_;
};

void SaveCommands::AbandonOutputs() {
  // A failed save's temporaries go before the box opens: the user who looks
  // in the folder meanwhile finds only their own files there.
  if (outputs_) outputs_->Abandon();
}

int SaveCommands::Error(int textId, const std::string& caption) {
  AbandonOutputs();
  return host_.ui->MessageBox(LoadResString(textId), caption.empty() ? LoadResString(2505) : caption,
                              MB_OK | MB_ICONWARNING);
}

void SaveCommands::CannotSave(std::string why, const std::string& caption) {
  AbandonOutputs();
  host_.ui->MessageBox(why.empty() ? LoadResString(2509) : LoadResString(2509) + "\n" + why,
                       caption.empty() ? LoadResString(2505) : caption, MB_OK | MB_ICONWARNING);
}

void SaveCommands::NotWritten(const Status& written, const std::string& temp, const std::string& shown) {
  AbandonOutputs();
  // The writer's own words first; a lack of memory it could not say (a
  // reduction or a picture it was not given) from the note it left.
  if (written.messages().empty()) {
    if (TakeOutOfMemory()) NoMemory();
    else CannotSave(std::string());
    return;
  }
  for (const StatusMessage& m : written.messages()) {
    const std::string caption = MessageCaption(m);
    host_.ui->MessageBox(ToldAbout(MessageText(m), temp, shown),
                         caption.empty() ? LoadResString(2505) : ToldAbout(caption, temp, shown),
                         m.flags ? m.flags : MB_OK | MB_ICONWARNING);
  }
}

bool SaveCommands::Written(const Status& written, const std::string& temp, const std::string& shown) {
  if (written) {
    ShowStatus(Frame(), written);
    return true;
  }
  NotWritten(written, temp, shown);
  return false;
}

void SaveCommands::NoMemory() {
  AbandonOutputs();
  host_.ui->MessageBox(CommandFailureText(CommandFailure::OutOfMemory), LoadResString(2505), MB_OK | MB_ICONWARNING);
}

void SaveCommands::CannotMake(int textId, const std::string& caption) {
  if (TakeOutOfMemory()) NoMemory();
  else Error(textId, caption);
}

platform::Existing SaveCommands::AskInDialogWords(const std::string& caption) {
  UiPort* ui = host_.ui;
  // Any file there is asked about, one this run wrote as well: the dialog asked so.
  return Existing::Ask(
      [ui, caption](const std::string& target) {
        return ui && ui->MessageBox(ReplaceExistingText(target), caption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) ==
                         IDYES;
      },
      Existing::Refuse);
}

platform::Existing SaveCommands::Ask2512() {
  UiPort* ui = host_.ui;
  return Existing::Ask(
      [ui](const std::string& target) {
        return ui && ui->MessageBox(LoadResString(2512), target, MB_OKCANCEL | MB_ICONWARNING) == IDOK;
      },
      Existing::Refuse);
}

SaveDialogResult SaveCommands::ChooseFile(SaveDialogRequest request, platform::Existing& rule) {
  for (;;) {
    SaveDialogResult result = host_.runSaveDialog ? host_.runSaveDialog(request) : SaveDialogResult{};
    if (result.path.empty()) return result;
    // The question is the door's, about the very file there now: a Yes lets
    // only that file be replaced, and one put in its place meanwhile stays.
    // What no file may replace (a folder, a FIFO) is asked nothing; the write
    // says why.
    rule = AskInDialogWords(request.title);
    if (MayReplace(result.path, rule).refusal != Refusal::Kept) return result;
    request.folder = GetDirectoryPart(result.path);
    request.fileName = GetFileNamePart(result.path);
    request.filterIndex = result.filterIndex;
  }
}

std::shared_ptr<SaveSource> SaveCommands::OutputSource(int mode, int borderLayout, bool tripleBorder, bool mirrorLeft,
                                                       bool forDialog) {
  const StereoPair pair = pairRecords().stereoPair;
  const AlignmentValues a = currentAlignment();
  const int wrap = shell().panoramaMode;
  const bool bordered = shell().border.ShowBorder == 1;
  auto source = std::make_shared<SaveSource>();
  source->compose = [=] {
    DibPtr image = ComposeStereoOutput(pair, mode, a.alignOffsetX, a.alignOffsetY, wrap, ComposeParamsOf(shell()));
    if (image && bordered) {
      DibPtr withBorder = tripleBorder ? AddTripleBorder(Boxes(nullptr), image.get(), shell().border)
                                       : AddBorder(Boxes(nullptr), image.get(), borderLayout, shell().border);
      if (withBorder) image = std::move(withBorder);
    }
    if (image && mirrorLeft)
      if (DibPtr mirrored = MirrorLeftHalf(image.get())) image = std::move(mirrored);
    return image;
  };
  // Without a border or a mirror the rows go from the eyes to the encoder.
  const bool banded = !bordered && !mirrorLeft;
  source->saveJpeg = [=, compose = source->compose](const std::string& path, JpegSaveKind kind, int quality,
                                                    int64_t maxBytes, const SaveSource::ExifMaker& exif) {
    JpegEncodeParams jpeg = JpegEncodeParamsOf(shell());
    if (banded) {
      // The Exif thumbnail from the rows it reads, composed from the eyes: the
      // whole picture's thumbnail without the whole picture.
      if (exif) {
        const ReducedOutput reduced =
            ReduceStereoOutputForThumbnail(pair, mode, a.alignOffsetX, a.alignOffsetY, wrap, ComposeParamsOf(shell()));
        jpeg.leadingSegments = exif(reduced.image.get(), reduced.width, reduced.height);
      }
      return maxBytes >= 0 ? SaveStereoOutputAsJpegWithinSize(path, pair, mode, a.alignOffsetX, a.alignOffsetY, wrap, kind,
                                                              maxBytes, ComposeParamsOf(shell()), jpeg, UiProgress())
                           : SaveStereoOutputAsJpeg(path, pair, mode, a.alignOffsetX, a.alignOffsetY, wrap, kind, quality,
                                                    ComposeParamsOf(shell()), jpeg, UiProgress());
    }
    DibPtr image = compose();
    if (!image) return Status::Failed();
    if (exif) {
      const DibPtr reduced = ExifThumbnailSourceOf(image.get(), false);
      jpeg.leadingSegments = exif(reduced.get(), GetDibWidth(image.get()), GetDibHeight(image.get()));
    }
    return maxBytes >= 0 ? SaveDibAsJpegWithinSize(path, image.get(), kind, maxBytes, jpeg, UiProgress())
                         : SaveDibAsJpeg(path, image.get(), kind, quality, jpeg, UiProgress());
  };
  if (!forDialog) return source;
  ReducedOutput reduced;
  if (banded) {
    reduced = ReduceStereoOutput(pair, mode, a.alignOffsetX, a.alignOffsetY, wrap, kSaveSourceSide, ComposeParamsOf(shell()));
  } else {
    DibPtr whole = source->compose();
    reduced = ReduceImage(whole.get(), kSaveSourceSide);
  }
  if (!reduced.image) return nullptr;
  source->width = reduced.width;
  source->height = reduced.height;
  source->reduced = std::move(reduced.image);
  return source;
}

void SaveCommands::SaveComposed(int id) {
  shell().slideShowRunning = 0;
  const StereoPair& pair = pairRecords().stereoPair;
  if (!pair.left->loaded || !pair.right->loaded) return;
  SaveState& s = saveState();
  const int mode = id == 2109 ? int(FreeViewLeftRightLeft) : shell().displayMode;
  // The dialog shows a reduced copy; the file is written from the eyes.
  s.saveImage.reset();
  s.saveSource = OutputSource(mode, BorderLayoutOfMode(mode), id == 2109, false, true);
  if (!s.saveSource) {
    CannotMake(2506);
    return;
  }
  if (!AskOneImageFile(frame().singleImageMode ? 2695 : 2508)) return;
  const bool mirror = s.mirrorLeftOnSave == 1 && mode == SideBySide && !frame().singleImageMode;
  s.saveSource = OutputSource(mode, BorderLayoutOfMode(mode), id == 2109, mirror, false);
  WriteChosen();
}

bool SaveCommands::AskOneImageFile(int titleId) {
  SaveState& s = saveState();
  FrameState& f = frame();
  SaveDialogRequest request;
  request.title = LoadResString(titleId);
  request.folder = f.SaveFolder;
  request.fileName = SaveBaseName(f.pairBaseName);
  request.filters = OneImageSaveFilters();
  request.filterIndex = (s.saveFileType >= 0 && s.saveFileType <= SaveGif ? s.saveFileType : 0) + 1;
  request.templateName = "SAVHOPTION";
  request.defaultExtension = "bmp";
  s.saveDialogKind = 1;
  s.reducedSaveImage.reset();
  platform::Existing rule = Existing::Refuse;
  SaveDialogResult result = ChooseFile(request, rule);
  if (result.path.empty()) {
    s.saveImage.reset();
    s.saveSource.reset();
    s.reducedSaveImage.reset();
    return false;
  }
  chosenPath_ = result.path;
  chosenRule_ = rule;
  chosenFilterIndex_ = result.filterIndex;
  s.saveFileType = result.filterIndex - 1;
  return true;
}

void SaveCommands::WriteChosen() {
  SaveState& s = saveState();
  if ((!s.saveImage && !s.saveSource) || chosenPath_.empty()) return;
  // The file is written beside its name and lands there only when whole,
  // replacing only the file the user agreed to. A place the door refuses is
  // said before anything is encoded.
  PendingFileSet output;
  const HoldOutputs held(*this, output);
  const std::string temp = output.Add(chosenPath_, chosenRule_);
  if (temp.empty() && output.Status().refusal != Refusal::Kept) CannotSave(output.Status().Text());
  const FormatRow* row = FormatOfSaveType(chosenFilterIndex_ - 1);
  bool ok = !temp.empty() && WriteOneImage(temp, chosenPath_, row ? *row : *FormatOfSaveType(SaveJpeg));
  if (ok && !output.Commit()) {
    CannotSave(output.Status().Text());
    ok = false;
  }
  s.saveImage.reset();
  s.saveSource.reset();
  s.reducedSaveImage.reset();
  if (ok) AfterSave(chosenPath_, {});
}

DibPtr SaveCommands::ReduceForSave(const PackedDib* image) {
  // The reduction shows its progress in the frame's title.
  TitleProgress title(Frame());
  StopRecordingProgress progress(title);
  // The reduction names itself in the status bar: its text is put back after,
  // whether the reduction ended or was stopped.
  const std::string status = host_.ui ? host_.ui->StatusText(0) : std::string();
  DibPtr reduced = ReduceDibColors(image, ReductionParamsOf(shell()), progress);
  reductionStopped_ = progress.stopped();
  if (host_.ui) host_.ui->SetStatusText(0, status);
  host_.services.RepaintStatusBar();
  return reduced;
}

bool SaveCommands::WriteOneImage(const std::string& path, const std::string& shown, const FormatRow& row) {
  SaveState& s = saveState();
  if (row.pictures == FormatCodec::Jpeg) {
    s.reducedSaveImage.reset();
    return WriteJpegLike(path, shown, s.saveImage.get(), row.writer == FormatCodec::Stj,
                         frame().nSamnail == 1 && row.keepsExif);
  }
  // The palette writers take the whole image: it is composed now.
  if (!s.saveImage && s.saveSource) {
    s.saveImage = s.saveSource->compose();
    if (!s.saveImage) {
      CannotMake(2506);
      return false;
    }
  }
  SaveByTypeOptions o = PaletteSaveOptions(row.pictures);
  // The reduction the preview already made is used as it is.
  DibPtr early = std::move(s.reducedSaveImage);
  o.reduce = [&](const PackedDib* dib) { return early ? std::move(early) : ReduceForSave(dib); };
  return WrittenByType(SaveDibByType(path, s.saveImage.get(), o, JpegEncodeParamsOf(shell()),
                                     ExifCopyParamsOf(shell(), UiProgress()), UiProgress()),
                       path, shown);
}

bool SaveCommands::WrittenByType(const Status& written, const std::string& temp, const std::string& shown) {
  // A reduction the user stopped has said so already.
  if (SaveByTypeResult(written.code()) == SaveByTypeResult::ReductionFailed && reductionStopped_) return false;
  return Written(written, temp, shown);
}

SaveByTypeOptions SaveCommands::PaletteSaveOptions(FormatCodec pictures) {
  SaveByTypeOptions o;
  o.kind = pictures;
  o.nGensyoku = shell().nGensyoku;
  o.TiffComp = frame().TiffComp;
  o.reduce = [this](const PackedDib* dib) { return ReduceForSave(dib); };
  return o;
}

bool SaveCommands::WriteJpegLike(const std::string& path, const std::string& shown, const PackedDib* image, bool stj,
                                 bool copyExif) {
  const SaveSource* source = image ? nullptr : saveState().saveSource.get();
  if (!source && (!image || GetDibBitCount(image) != 24)) {
    Error(2510);
    return false;
  }
  ScratchFile stjJpeg(stj ? UniqueTempFilePath("TMP.STJ") : std::string());
  if (stj && stjJpeg.path().empty()) {
    Error(2509);
    return false;
  }
  const std::string& target = stj ? stjJpeg.path() : path;
  const JpegSaveKind kind =
      saveState().noCompressionGhostingActive == 1 ? JpegSaveKind::ColourNoSubsampling : JpegSaveKind::Colour;
  FrameState& f = frame();
  // The left source's Exif and its new thumbnail are made before the
  // encoding, which writes them: the file is written once. The source is read
  // before anything is written, so that a save over it still has its Exif.
  std::vector<uint8_t> exifSegments;
  Status exifMade;
  const SaveSource::ExifMaker exif = [&](const PackedDib* reduced, int width, int height) {
    ExifCopyParams params = ExifCopyParamsOf(shell(), UiProgress());
    params.templates.sampling = SamplingAfterEncoding(kind, JpegEncodeParamsOf(shell()));
    exifMade = MakeExifForOutput(params, pairRecords().stereoPair.left->path, shell().eyesSwapped, reduced, width,
                                 height, path, exifSegments);
    return &exifSegments;
  };
  JpegEncodeParams jpeg = JpegEncodeParamsOf(shell());
  if (copyExif && image) {
    const DibPtr reduced = ExifThumbnailSourceOf(image, false);
    jpeg.leadingSegments = exif(reduced.get(), GetDibWidth(image), GetDibHeight(image));
  }
  // Encoded from the image's own rows, or from the eyes in bands: no RGB
  // copy of the whole picture.
  const int64_t limit = f.nTgtSize[0] == 1 ? std::max(0, f.nTgtSize[1]) : -1;
  const Status encoded = source         ? source->saveJpeg(target, kind, f.nQuality, limit, copyExif ? exif : SaveSource::ExifMaker())
                         : limit >= 0   ? SaveDibAsJpegWithinSize(target, image, kind, limit, jpeg, UiProgress())
                                        : SaveDibAsJpeg(target, image, kind, f.nQuality, jpeg, UiProgress());
  if (!Written(encoded, path, shown)) return false;
  if (stj && !Written(Write3DpicJpeg(path, target), path, shown)) return false;
  if (copyExif) ShowStatus(Frame(), exifMade);
  return true;
}

bool SaveCommands::WriteJpegEye(const std::string& path, const std::string& shownPath, const PackedDib* image,
                                const std::string& source, int useRight, bool copyExif) {
  FrameState& f = frame();
  SaveByTypeOptions o;
  o.kind = FormatCodec::Jpeg;
  o.nQuality = f.nQuality;
  o.targetSizeOn = f.nTgtSize[0];
  o.targetSize = f.nTgtSize[1];
  if (copyExif) o.exifSource = source, o.exifUseRight = useRight;
  const Status written = SaveDibByType(path, image, o, JpegEncodeParamsOf(shell()), ExifCopyParamsOf(shell(), UiProgress()), UiProgress());
  if (!image || SaveByTypeResult(written.code()) == SaveByTypeResult::NotTrueColour) {
    Error(2510, shownPath);
    return false;
  }
  return Written(written, path, shownPath);
}

// The files of a two-eye save: the pair save's two eyes, landing together,
// or the MPO landing whole at its name, with the eye files it may be made
// from in the program's temporary folder.
struct SaveCommands::EyeFiles {
  bool mpo = false;
  int mode = SideBySide;       // the display mode the eyes are cut from
  std::string chosen;          // the name chosen in the dialog
  int fileType = SaveJpeg;     // the eyes' SaveFileType
  std::string shown[2];        // each eye's name, as messages give it (an MPO's: its eye files)
  std::string written[2];      // where each eye is written
  std::string mpoTemp;         // the MPO's temporary file, which lands at `chosen`
  std::unique_ptr<ScratchFile> scratch[2];  // an MPO's eye files
  PendingFileSet outputs;
};

// The eyes as they are written, each made when it is asked for: bordered,
// then fitted for the small screen. Side-by-side eyes are made one at a time
// from their own slot, so that neither the whole composed image nor both
// eyes are ever held at once; the above/below mirrors are cut from the whole.
// A JPEG encoder takes an eye that is its slot's image unchanged as it is.
class SaveCommands::SavedEyes {
 public:
  SavedEyes(SaveCommands& commands, const EyeFiles& files)
      : commands_(commands),
        mode_(files.mode),
        perEye_(SavedEyeComposable(files.mode)),
        fit_(files.mpo && frame().nSamnail == 0 && shell().nMpotype == 1 && frame().n3dsresize == 1),
        bordered_(shell().border.ShowBorder == 1),
        jpeg_(files.fileType == SaveJpeg) {}

  // Cuts the mirrors' eyes from the whole; false (said) when it cannot be made.
  bool CutFromWhole() {
    if (perEye_) return true;
    const StereoPair& pair = pairRecords().stereoPair;
    const AlignmentValues& a = currentAlignment();
    DibPtr whole = ComposeStereoOutput(pair, mode_, a.alignOffsetX, a.alignOffsetY, shell().panoramaMode, ComposeParamsOf(shell()));
    if (!whole) {
      commands_.CannotMake(2506);
      return false;
    }
    if (saveState().mirrorLeftOnSave == 1)
      if (DibPtr mirrored = MirrorLeftHalf(whole.get())) whole = std::move(mirrored);
    const int W = GetDibWidth(whole.get()), H = GetDibHeight(whole.get());
    if (IsAboveBelowMirror(mode_)) {
      eyes_[0] = CropDib(Boxes(Frame()), whole.get(), 0, 0, W, H / 2);
      eyes_[1] = CropDib(Boxes(Frame()), whole.get(), 0, H / 2, W, H / 2 * 2);
    } else {
      eyes_[0] = CropDib(Boxes(Frame()), whole.get(), 0, 0, W / 2, H);
      eyes_[1] = CropDib(Boxes(Frame()), whole.get(), W / 2, 0, W / 2 * 2, H);
    }
    if (!eyes_[0] || !eyes_[1]) {
      commands_.CannotMake(2506);
      return false;
    }
    return true;
  }

  // Eye i as it is written; null (said) when it cannot be made.
  const PackedDib* Eye(int i) {
    if (const PackedDib* asIs = jpeg_ ? AsIs(i) : nullptr) return asIs;
    const StereoPair& pair = pairRecords().stereoPair;
    const AlignmentValues& a = currentAlignment();
    if (perEye_)
      eyes_[i] = ComposeSavedEye(pair, mode_, a.alignOffsetX, a.alignOffsetY, shell().panoramaMode,
                                 saveState().mirrorLeftOnSave == 1, i, ComposeParamsOf(shell()));
    if (eyes_[i] && bordered_)
      if (DibPtr withBorder = AddBorder(Boxes(nullptr), eyes_[i].get(), BorderSingle, shell().border)) eyes_[i] = std::move(withBorder);
    if (eyes_[i] && fit_) eyes_[i] = FitDibTo640x480(std::move(eyes_[i]), ComposeParamsOf(shell()).n3dswaku, UiProgress());
    if (!eyes_[i]) commands_.CannotMake(2506);
    return eyes_[i].get();
  }
  // Frees eye i once it is written.
  void Drop(int i) { eyes_[i].reset(); }
  // Both eyes are their slots' images, which cost nothing to hold together.
  bool BothAsIs() const { return AsIs(0) && AsIs(1); }

 private:
  const PackedDib* AsIs(int i) const {
    if (!perEye_ || bordered_ || fit_) return nullptr;
    const AlignmentValues& a = currentAlignment();
    return SavedEyeAsIs(pairRecords().stereoPair, mode_, a.alignOffsetX, a.alignOffsetY,
                        saveState().mirrorLeftOnSave == 1, i, ComposeParamsOf(shell()));
  }

  SaveCommands& commands_;
  const int mode_;
  const bool perEye_, fit_, bordered_, jpeg_;
  DibPtr eyes_[2];
};

bool SaveCommands::ChooseEyeFiles(EyeFiles& files) {
  FrameState& f = frame();
  SaveState& s = saveState();
  const bool mpo = files.mpo;
  // The dialog shows a reduced copy; the eyes are made after it.
  s.saveImage.reset();
  s.saveSource = OutputSource(files.mode, BorderSingle, false, false, true);
  if (!s.saveSource) {
    CannotMake(2506);
    return false;
  }
  SaveDialogRequest request;
  request.folder = f.SaveFolder;
  request.fileName = SaveBaseName(f.pairBaseName);
  request.defaultExtension = mpo ? "mpo" : "bmp";
  if (mpo) {
    request.filters = MpoSaveFilters();
    request.title = LoadResString(2421);
    request.templateName = "SAVMPOPTION";
    s.saveDialogKind = 3;
  } else {
    request.filters = TwoFileSaveFilters();
    request.filterIndex = TwoFileFilterIndex(s.saveFileType);
    request.title = LoadResString(2511);
    request.templateName = "SAVWOPTION";
    s.saveDialogKind = 2;
  }
  s.reducedSaveImage.reset();
  // The letters as they were: the dialog writes the typed ones.
  const std::string lettersBefore[2] = {f.Leftname, f.Rightname};
  // The MPO dialog shows and names a JPEG whatever one-image type was last
  // chosen; that choice is kept for the next one-image save.
  const int oneImageType = s.saveFileType;
  if (mpo) s.saveFileType = SaveJpeg;
  SaveDialogResult result = host_.runSaveDialog ? host_.runSaveDialog(request) : SaveDialogResult{};
  if (mpo) s.saveFileType = oneImageType;
  s.saveSource.reset();
  s.reducedSaveImage.reset();
  // Letters that name both eyes alike, or that would send an eye into
  // another folder, are not kept, whether the dialog was left with OK or
  // Cancel: those before it come back, or the usual ones.
  auto usable = [](const std::string& l, const std::string& r) {
    return l != r && EyeLettersStayInFolder(l) && EyeLettersStayInFolder(r);
  };
  auto forgetBadLetters = [&](bool always) {
    if (!always && usable(f.Leftname, f.Rightname)) return;
    const bool keptUsable = usable(lettersBefore[0], lettersBefore[1]);
    f.Leftname = keptUsable ? lettersBefore[0] : "_l";
    f.Rightname = keptUsable ? lettersBefore[1] : "_r";
    WriteSettingString("Leftname", f.Leftname);
    WriteSettingString("Rightname", f.Rightname);
  };
  if (result.path.empty()) {
    if (!mpo) forgetBadLetters(false);
    return false;
  }
  files.chosen = result.path;
  files.fileType = mpo ? int(SaveJpeg) : FileTypeOfTwoFileIndex(result.filterIndex - 1);
  if (mpo) {
    // The MPO is made from eye files of the program's own.
    for (int i = 0; i < 2; ++i) {
      files.scratch[i] = std::make_unique<ScratchFile>(UniqueTempFilePath(i ? "MPOR.JPG" : "MPOL.JPG"));
      files.shown[i] = files.written[i] = files.scratch[i]->path();
    }
    return true;
  }
  s.saveFileType = files.fileType;
  for (const std::string* letters : {&f.Leftname, &f.Rightname})
    if (!EyeLettersStayInFolder(*letters)) {
      host_.ui->MessageBox(EyeLettersOutsideFolderText(*letters), LoadResString(2505), MB_OK | MB_ICONWARNING);
      forgetBadLetters(true);
      return false;
    }
  std::tie(files.shown[0], files.shown[1]) = TwoFileNames(result.path, f.Leftname, f.Rightname);
  // Equal letters would write the right eye over the left one: refused,
  // and not kept for the next save.
  if (SameTarget(files.shown[0], files.shown[1])) {
    host_.ui->MessageBox(SameEyeNameText(files.shown[0]), LoadResString(2505), MB_OK | MB_ICONWARNING);
    forgetBadLetters(true);
    return false;
  }
  return true;
}

bool SaveCommands::ReserveEyeFiles(EyeFiles& files) {
  // The files land as one set: an MPO whole at its name, two eyes together
  // or neither. Each existing file is asked about once, before anything is
  // made (2512, the path as caption), and a Yes lets only that very file be
  // replaced: one put at its name meanwhile stays. What no file may replace
  // (a folder, a FIFO) is asked nothing and said with the door's reason.
  const platform::Existing rule = Ask2512();
  auto reserve = [&](const std::string& target, std::string& temp) {
    temp = files.outputs.Add(target, rule);
    if (temp.empty() && files.outputs.Status().refusal != Refusal::Kept) {
      AbandonOutputs();
      host_.ui->MessageBox(LoadResString(2509) + "\n" + files.outputs.Status().Text(), target, MB_OK | MB_ICONWARNING);
    }
    return !temp.empty();
  };
  if (files.mpo) {
    if (files.written[0].empty() || files.written[1].empty()) {
      Error(2509);
      return false;
    }
    return reserve(files.chosen, files.mpoTemp);
  }
  // The set also refuses both eyes on one name, however spelled.
  return reserve(files.shown[0], files.written[0]) && reserve(files.shown[1], files.written[1]);
}

bool SaveCommands::WriteEyeFiles(EyeFiles& files, SavedEyes& eyes, bool copyExif) {
  const StereoPair& pair = pairRecords().stereoPair;
  const int swapped = shell().eyesSwapped;
  const SaveByTypeOptions palette =
      files.fileType == SaveJpeg ? SaveByTypeOptions() : PaletteSaveOptions(FormatOfSaveType(files.fileType)->pictures);
  for (int i = 0; i < 2; ++i) {
    const PackedDib* eye = eyes.Eye(i);
    if (!eye) return false;
    const bool written =
        files.fileType == SaveJpeg
            ? WriteJpegEye(files.written[i], files.shown[i], eye, i ? pair.right->path : pair.left->path,
                           i ? (swapped ? 0 : 1) : swapped, copyExif)
            : WrittenByType(SaveDibByType(files.written[i], eye, palette, JpegEncodeParamsOf(shell()),
                                          ExifCopyParamsOf(shell(), UiProgress()), UiProgress()),
                            files.written[i], files.shown[i]);
    eyes.Drop(i);
    if (!written) return false;
  }
  return true;
}

bool SaveCommands::WriteMpo(EyeFiles& files, SavedEyes& eyes) {
  FrameState& f = frame();
  const StereoPair& pair = pairRecords().stereoPair;
  const int swapped = shell().eyesSwapped;
  const bool copyExif = f.nSamnail == 1;
  // The eyes are dated now, or on the chosen day when a date is set.
  {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    auto& t = shell().mpoExifDateTime;
    if (shell().n3Dtime != 1) t[0] = local.tm_year + 1900, t[1] = local.tm_mon + 1, t[2] = local.tm_mday;
    ClampMpoDate(t[0], t[1], t[2]);
    t[3] = local.tm_hour, t[4] = local.tm_min, t[5] = local.tm_sec;
  }
  // An eye's Exif kept from its source, with the eye's thumbnail, made
  // before the eye is encoded (the eye template's when the source has none).
  auto eyeExif = [&](int i, const PackedDib* reduced, int width, int height) {
    ExifCopyParams params = ExifCopyParamsOf(shell(), UiProgress());
    params.templates.sampling = SamplingAfterEncoding(JpegSaveKind::Colour, JpegEncodeParamsOf(shell()));
    const std::string& shownEye = files.shown[i];
    std::vector<uint8_t> exif;
    ShowStatus(Frame(), MakeExifForOutput(params, i ? pair.right->path : pair.left->path, i ? (swapped ? 0 : 1) : swapped,
                                          reduced, width, height, shownEye, exif, true));
    if (exif.empty()) {
      std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      const std::array<int, 6> date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                       local.tm_hour,        local.tm_min,     local.tm_sec};
      exif = EyeExifSegment(params.templates, i == 0, reduced, width, height, date, shownEye, Boxes(Frame()));
    }
    return exif;
  };
  // An MPO without a size limit or a second encoding is encoded straight
  // into the file, each eye's thumbnail reduced from its pixels and its
  // Exif (its source's when kept) made before; otherwise it is made in
  // memory (a size limit) or from one file per eye.
  if (f.nTgtSize[0] != 1 && runFlags().mpoRecompress != 1) {
    int failure = 0;  // an eye that could not be given (2510: not 24 bits; -1: said already)
    // Eyes that are their slots' images cost nothing to hold together: the
    // second is then encoded beside the first.
    const Status written = WriteMpoFromPictures(files.mpoTemp, f.nQuality, JpegEncodeParamsOf(shell()), ExifTemplateParamsOf(shell(), UiProgress()), UiProgress(), Boxes(Frame()), UnownedBoxes(), [&](int i) -> const PackedDib* {
      if (i > 0) eyes.Drop(i - 1);
      const PackedDib* eye = eyes.Eye(i);
      if (!eye) failure = -1;
      else if (GetDibBitCount(eye) != 24) failure = 2510;
      return failure ? nullptr : eye;
    }, eyes.BothAsIs(), copyExif ? MpoEyeExif(eyeExif) : MpoEyeExif());
    if (failure == 2510) Error(2510, files.chosen);
    if (failure) return false;
    return Written(written, files.mpoTemp, files.chosen);
  }
  // Otherwise each eye is encoded in memory, at the quality or within the
  // size, and the MPO written once: keeping the sources' Exif, each eye with
  // its source's Exif and thumbnail made before its encoding; else with the
  // eye template's, encoded again first when the second encoding asks (which
  // keeps no source's Exif).
  const bool keepSources = copyExif && runFlags().mpoRecompress != 1;
  const JpegEncodeParams jpeg = JpegEncodeParamsOf(shell());
  MpoEye made[2];
  for (int i = 0; i < 2; ++i) {
    const PackedDib* eye = eyes.Eye(i);
    if (!eye) return false;
    if (GetDibBitCount(eye) != 24) {
      Error(2510, files.shown[i]);
      return false;
    }
    JpegEncodeParams params = jpeg;
    std::vector<uint8_t> exif;
    if (keepSources) {
      const DibPtr reduced = ExifThumbnailSourceOf(eye, false);
      exif = eyeExif(i, reduced.get(), GetDibWidth(eye), GetDibHeight(eye));
      params.leadingSegments = &exif;
    }
    // The encoder's cause is said when it gave one (the size limit, a lack
    // of memory); a reduced copy that cannot be made is said from the note.
    Status encoded =
        f.nTgtSize[0] == 1
            ? EncodeDibAsJpegWithinSize(made[i].jpeg, eye, JpegSaveKind::Colour, f.nTgtSize[1], params, UiProgress())
            : EncodeDibAsJpeg(made[i].jpeg, eye, JpegSaveKind::Colour, f.nQuality, params, UiProgress());
    if (encoded && !keepSources) {
      made[i].reduced = ReduceDibAsJpegThumbnail(eye);
      made[i].width = GetDibWidth(eye);
      made[i].height = GetDibHeight(eye);
      if (!made[i].reduced) encoded = Status::Failed();
    }
    eyes.Drop(i);
    if (encoded && !keepSources && runFlags().mpoRecompress == 1) encoded = RecompressMpoEye(made[i], jpeg, UiProgress());
    if (!encoded) {
      const std::string cause = FailureText(encoded);
      if (cause.empty()) CannotMake(2509, files.shown[i]);
      else CannotSave(cause, files.shown[i]);
      return false;
    }
  }
  if (keepSources)
    return Written(WriteMpoFromEncodedEyes(files.mpoTemp, made[0].jpeg, made[1].jpeg, UnownedBoxes()), files.mpoTemp,
                   files.chosen);
  return Written(WriteMpoFromEyes(files.mpoTemp, made[0], made[1], ExifTemplateParamsOf(shell(), UiProgress()),
                                  Boxes(Frame()), UnownedBoxes()),
                 files.mpoTemp, files.chosen);
}

bool SaveCommands::LandEyeFiles(EyeFiles& files) {
  if (files.outputs.Commit()) return true;
  // A refusal at the last moment (a file put at a name meanwhile) says why.
  // The caption names the file that could not land.
  const std::string& left = files.mpo ? files.chosen : files.shown[0];
  const std::string& right = files.mpo ? files.chosen : files.shown[1];
  const FileStatus& why = files.outputs.Status();
  AbandonOutputs();
  if (why.ok()) Error(2509, left);
  else
    host_.ui->MessageBox(LoadResString(2509) + "\n" + why.Text(), why.path == right ? right : left, MB_OK | MB_ICONWARNING);
  return false;
}

void SaveCommands::SaveTwoEyes(bool mpo) {
  FrameState& f = frame();
  const StereoPair& pair = pairRecords().stereoPair;
  if (f.singleImageMode || !pair.left->loaded || !pair.right->loaded) return;
  shell().slideShowRunning = 0;
  EyeFiles files;
  files.mpo = mpo;
  files.mode = IsMirrorMode(shell().displayMode) ? shell().displayMode : int(SideBySide);
  if (!ChooseEyeFiles(files)) return;
  const HoldOutputs held(*this, files.outputs);

  // The MPO eyes keep full chroma; whatever way the command ends, the
  // sampling of later saves is the one it had before.
  struct SamplingRestore {
    int saved;
    bool active;
    ~SamplingRestore() {
      if (active) shell().jpegSampling = saved;
    }
  } samplingRestore{shell().jpegSampling, mpo};
  if (mpo) shell().jpegSampling = 2;

  if (!ReserveEyeFiles(files)) return;
  SavedEyes eyes(*this, files);
  if (!eyes.CutFromWhole()) return;
  const bool written = mpo ? WriteMpo(files, eyes) : WriteEyeFiles(files, eyes, f.nSamnail == 1);
  if (!written || !LandEyeFiles(files)) return;
  if (mpo) {
    AfterSave(files.chosen, files.chosen);
    return;
  }
  AfterSave(files.shown[0], files.shown[1]);
  const int type = files.fileType;
  if (((type == SaveJpeg && f.showSavedJpeg) || (type == SavePng && f.showSavedPng) ||
       (type == SaveGif && f.showSavedGif)) && host_.showPair)
    host_.showPair(files.shown[0], files.shown[1]);
}

void SaveCommands::AfterSave(const std::string& leftPath, const std::string& rightPath) {
  FrameState& f = frame();
  f.imageModified = 0;
  host_.services.RepaintStatusBar();
  const bool one = rightPath.empty();
  const std::string& right = one ? leftPath : rightPath;
  f.SaveFolder = GetDirectoryPart(right);
  StereoPair& pair = pairRecords().stereoPair;
  if (one || leftPath == rightPath) {
    pair.left->title = GetFileNamePart(leftPath) + LoadResString(2636);
    pair.right->title = GetFileNamePart(leftPath) + LoadResString(2637);
  } else {
    pair.left->title = GetFileNamePart(leftPath);
    pair.right->title = GetFileNamePart(rightPath);
  }
  pair.left->path = leftPath;
  pair.right->path = right;
  host_.services.RecomposeView(shell().displayMode);
  if (one && host_.showImage) {
    const int type = saveState().saveFileType;
    if ((type == SaveJpeg && f.showSavedJpeg) || (type == SavePng && f.showSavedPng) ||
        (type == SaveGif && f.showSavedGif))
      host_.showImage(leftPath);
  }
}

void SaveCommands::SaveAnimatedGif() {
  FrameState& f = frame();
  const StereoPair& pair = pairRecords().stereoPair;
  if (f.singleImageMode || !pair.left->loaded || !pair.right->loaded) return;
  SaveState& s = saveState();
  const AlignmentValues& a = currentAlignment();
  s.saveImage =
      ComposeStereoOutput(pair, SideBySide, a.alignOffsetX, a.alignOffsetY, shell().panoramaMode, ComposeParamsOf(shell()));
  if (!s.saveImage) {
    CannotMake(2506);
    return;
  }
  SaveDialogRequest request;
  request.title = LoadResString(2833);
  request.folder = f.SaveFolder;
  request.fileName = SaveBaseName(f.pairBaseName) + ".gif";
  request.filters = AnimatedGifSaveFilters();
  request.templateName = "SAVANIOPTION";
  request.defaultExtension = "gif";
  s.saveDialogKind = 1;
  s.reducedSaveImage.reset();
  platform::Existing rule = Existing::Refuse;
  SaveDialogResult result = ChooseFile(request, rule);
  DibPtr image = std::move(s.saveImage);
  DibPtr reduced = std::move(s.reducedSaveImage);
  if (result.path.empty()) return;
  PendingFileSet output;
  const HoldOutputs held(*this, output);
  const std::string temp = output.Add(result.path, rule);
  if (temp.empty()) {
    if (output.Status().refusal != Refusal::Kept) CannotSave(output.Status().Text());
    return;
  }
  if (!reduced) reduced = ReduceForSave(image.get());
  image.reset();
  if (!reduced) {
    if (!reductionStopped_) CannotMake(2509);
    return;
  }
  const int W = GetDibWidth(reduced.get()), H = GetDibHeight(reduced.get());
  CollectingSink cut;
  DibPtr left = CropDib(cut, reduced.get(), 0, 0, W / 2, H);
  DibPtr right = left ? CropDib(cut, reduced.get(), W / 2, 0, W / 2 * 2, H) : nullptr;
  if (!left || !right) {
    if (TakeOutOfMemory()) NoMemory();
    else if (cut.messages.empty()) Error(2509);
    else {
      AbandonOutputs();
      ShowStatus(Frame(), cut.ToStatus());
    }
    return;
  }
  if (!Written(SaveDibPairAsAnimatedGif(temp, left.get(), right.get(), GifParamsOf(shell()), UiProgress()), temp,
               result.path))
    return;
  if (!output.Commit()) {
    CannotSave(output.Status().Text());
    return;
  }
  f.SaveFolder = GetDirectoryPart(result.path);
  f.imageModified = 0;
  host_.services.RecomposeView(shell().displayMode);
  if (f.showSavedAnimatedGif == 1 && host_.showImage) host_.showImage(result.path);
}

void SaveCommands::CopyToClipboard() {
  const StereoPair& pair = pairRecords().stereoPair;
  if (!pair.left->loaded || !pair.right->loaded) return;
  const AlignmentValues& a = currentAlignment();
  DibPtr image = ComposeStereoOutput(pair, shell().displayMode, a.alignOffsetX, a.alignOffsetY,
                                     shell().panoramaMode, ComposeParamsOf(shell()));
  if (!image || !host_.putOnClipboard || !host_.putOnClipboard(*image)) Error(2513);
}

}  // namespace lentiva
