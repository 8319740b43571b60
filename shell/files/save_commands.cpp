#include "shell/files/save_commands.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <filesystem>
#include <strings.h>

#include "core/bmp_file.h"
#include "core/color_reduction.h"
#include "core/crop_resize.h"
#include "core/frames_borders.h"
#include "core/path_utils.h"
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

bool IsStjName(const std::string& path) { return strcasecmp(GetFileExtension(path).c_str(), "stj") == 0; }

// Why the door would not let a picture be written beside `temp` (the file a
// set reserved for `shown`): a folder that is gone or may not be written;
// told about `shown`, empty when it would. The probe's temporary file goes
// with it.
std::string DoorRefusalBeside(const std::string& temp, const std::string& shown) {
  FileStatus why = MayReplace(temp, Existing::IfWrittenHere);
  if (why) {
    SafeFileWriter probe(temp, Existing::IfWrittenHere);
    if (probe.Open()) return {};
    why = probe.Status();
  }
  why.path = shown;
  return why.Text();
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
  switch (id) {
    case 2001: case 2166: case 2109: SaveComposed(id); break;
    case 2106:
      if (!saveState().saveImage) {
        Error(2506);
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
        Error(2506);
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

int SaveCommands::Error(int textId, const std::string& caption) {
  return host_.ui->MessageBox(LoadResString(textId), caption.empty() ? LoadResString(2505) : caption,
                              MB_OK | MB_ICONWARNING);
}

void SaveCommands::CannotSave(std::string why) {
  host_.ui->MessageBox(why.empty() ? LoadResString(2509) : LoadResString(2509) + "\n" + why, LoadResString(2505),
                       MB_OK | MB_ICONWARNING);
}

void SaveCommands::CannotSave(const std::string& temp, const std::string& shown) {
  CannotSave(DoorRefusalBeside(temp, shown));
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
      // The Exif thumbnail from a reduced copy made from the eyes, never the whole picture.
      if (exif) {
        const ReducedOutput reduced = ReduceStereoOutput(pair, mode, a.alignOffsetX, a.alignOffsetY, wrap,
                                                         kJpegThumbnailSide, ComposeParamsOf(shell()));
        jpeg.leadingSegments = exif(reduced.image.get(), reduced.width, reduced.height);
      }
      return (maxBytes >= 0 ? ShowStatusCode(Frame(), SaveStereoOutputAsJpegWithinSize(path, pair, mode, a.alignOffsetX,
                                                               a.alignOffsetY, wrap, kind, maxBytes, ComposeParamsOf(shell()), jpeg, UiProgress()))
                            : ShowStatusCode(Frame(), SaveStereoOutputAsJpeg(path, pair, mode, a.alignOffsetX, a.alignOffsetY,
                                                     wrap, kind, quality, ComposeParamsOf(shell()), jpeg, UiProgress()))) == 1
                 ? 1
                 : 0;
    }
    DibPtr image = compose();
    if (!image) return 0;
    if (exif) {
      const DibPtr reduced = ExifThumbnailSourceOf(image.get(), false);
      jpeg.leadingSegments = exif(reduced.get(), GetDibWidth(image.get()), GetDibHeight(image.get()));
    }
    return maxBytes >= 0 ? ShowWriteStatus(Frame(), SaveDibAsJpegWithinSize(path, image.get(), kind, maxBytes, jpeg, UiProgress()))
                         : ShowWriteStatus(Frame(), SaveDibAsJpeg(path, image.get(), kind, quality, jpeg, UiProgress()));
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
    Error(2506);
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
  const std::string temp = output.Add(chosenPath_, chosenRule_);
  if (temp.empty() && output.Status().refusal != Refusal::Kept) CannotSave(output.Status().Text());
  bool ok = !temp.empty() && WriteOneImage(temp, chosenPath_, chosenFilterIndex_);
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

bool SaveCommands::WriteOneImage(const std::string& path, const std::string& shown, int filterIndex) {
  SaveState& s = saveState();
  if (filterIndex != 2 && filterIndex != 5 && filterIndex != 6 && filterIndex != 7) {
    s.reducedSaveImage.reset();
    const bool stj = IsStjName(shown);
    return WriteJpegLike(path, shown, s.saveImage.get(), stj, frame().nSamnail == 1 && !stj);
  }
  // The palette writers take the whole image: it is composed now.
  if (!s.saveImage && s.saveSource) {
    s.saveImage = s.saveSource->compose();
    if (!s.saveImage) {
      Error(2506);
      return false;
    }
  }
  const PackedDib* image = s.saveImage.get();
  SaveByTypeOptions o = PaletteSaveOptions(filterIndex == 2   ? SaveFileKind::Bmp
                                           : filterIndex == 5 ? SaveFileKind::Png
                                           : filterIndex == 6 ? SaveFileKind::Tiff
                                                              : SaveFileKind::Gif);
  // The reduction the preview already made is used as it is.
  DibPtr early = std::move(s.reducedSaveImage);
  o.reduce = [&](const PackedDib* dib) { return early ? std::move(early) : ReduceForSave(dib); };
  const SaveByTypeResult result = ShowSaveByTypeStatus(Frame(), SaveDibByType(path, image, o, JpegEncodeParamsOf(shell()), ExifCopyParamsOf(shell(), UiProgress()), UiProgress()));
  // A reduction the user stopped has said so already.
  if (result == SaveByTypeResult::ReductionFailed && reductionStopped_) return false;
  if (result != SaveByTypeResult::Written) CannotSave(path, shown);
  return result == SaveByTypeResult::Written;
}

SaveByTypeOptions SaveCommands::PaletteSaveOptions(SaveFileKind kind) {
  SaveByTypeOptions o;
  o.kind = kind;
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
  const int ok = source            ? source->saveJpeg(target, kind, f.nQuality, limit, copyExif ? exif : SaveSource::ExifMaker())
                 : limit >= 0      ? ShowWriteStatus(Frame(), SaveDibAsJpegWithinSize(target, image, kind, limit, jpeg, UiProgress()))
                                   : ShowWriteStatus(Frame(), SaveDibAsJpeg(target, image, kind, f.nQuality, jpeg, UiProgress()));
  if (!ok) {
    CannotSave(path, shown);
    return false;
  }
  if (stj && !Write3DpicJpeg(path, target)) {
    CannotSave(path, shown);
    return false;
  }
  if (copyExif) ShowStatus(Frame(), exifMade);
  return true;
}

bool SaveCommands::WriteJpegEye(const std::string& path, const std::string& shownPath, const PackedDib* image,
                                const std::string& source, int useRight, bool copyExif) {
  FrameState& f = frame();
  SaveByTypeOptions o;
  o.kind = SaveFileKind::Jpeg;
  o.nQuality = f.nQuality;
  o.targetSizeOn = f.nTgtSize[0];
  o.targetSize = f.nTgtSize[1];
  if (copyExif) o.exifSource = source, o.exifUseRight = useRight;
  const SaveByTypeResult result = ShowSaveByTypeStatus(Frame(), SaveDibByType(path, image, o, JpegEncodeParamsOf(shell()), ExifCopyParamsOf(shell(), UiProgress()), UiProgress()));
  if (result == SaveByTypeResult::Written) return true;
  Error(result == SaveByTypeResult::NotTrueColour || !image ? 2510 : 2509, shownPath);
  return false;
}

void SaveCommands::SaveTwoEyes(bool mpo) {
  FrameState& f = frame();
  const StereoPair& pair = pairRecords().stereoPair;
  if (f.singleImageMode || !pair.left->loaded || !pair.right->loaded) return;
  shell().slideShowRunning = 0;
  SaveState& s = saveState();

  const int mode = IsMirrorMode(shell().displayMode) ? shell().displayMode : int(SideBySide);
  const AlignmentValues& a = currentAlignment();
  auto compose = [&] {
    return ComposeStereoOutput(pair, mode, a.alignOffsetX, a.alignOffsetY, shell().panoramaMode, ComposeParamsOf(shell()));
  };
  // The dialog shows a reduced copy; the eyes are made after it.
  s.saveImage.reset();
  s.saveSource = OutputSource(mode, BorderSingle, false, false, true);
  if (!s.saveSource) {
    Error(2506);
    return;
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
    return;
  }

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

  const int fileType = mpo ? int(SaveJpeg) : FileTypeOfTwoFileIndex(result.filterIndex - 1);
  if (!mpo) s.saveFileType = fileType;
  std::string leftPath, rightPath;
  ScratchFile mpoLeft(mpo ? UniqueTempFilePath("MPOL.JPG") : std::string());
  ScratchFile mpoRight(mpo ? UniqueTempFilePath("MPOR.JPG") : std::string());
  // The files land as one set: an MPO whole at its name, two eyes together
  // or neither. Each existing file is asked about once, before anything is
  // made (2512, the path as caption), and a Yes lets only that very file be
  // replaced: one put at its name meanwhile stays. What no file may replace
  // (a folder, a FIFO) is asked nothing and said with the door's reason.
  platform::PendingFileSet outputs;
  const platform::Existing rule = Ask2512();
  auto reserve = [&](const std::string& target) {
    std::string temp = outputs.Add(target, rule);
    if (temp.empty() && outputs.Status().refusal != Refusal::Kept)
      host_.ui->MessageBox(LoadResString(2509) + "\n" + outputs.Status().Text(), target, MB_OK | MB_ICONWARNING);
    return temp;
  };
  std::string written[2];
  std::string mpoTemp;
  if (mpo) {
    if (mpoLeft.path().empty() || mpoRight.path().empty()) {
      Error(2509);
      return;
    }
    mpoTemp = reserve(result.path);
    if (mpoTemp.empty()) return;
    leftPath = mpoLeft.path();
    rightPath = mpoRight.path();
  } else {
    for (const std::string* letters : {&f.Leftname, &f.Rightname})
      if (!EyeLettersStayInFolder(*letters)) {
        host_.ui->MessageBox(EyeLettersOutsideFolderText(*letters), LoadResString(2505), MB_OK | MB_ICONWARNING);
        forgetBadLetters(true);
        return;
      }
    std::tie(leftPath, rightPath) = TwoFileNames(result.path, f.Leftname, f.Rightname);
    // Equal letters would write the right eye over the left one: refused,
    // and not kept for the next save.
    if (SameTarget(leftPath, rightPath)) {
      host_.ui->MessageBox(SameEyeNameText(leftPath), LoadResString(2505), MB_OK | MB_ICONWARNING);
      forgetBadLetters(true);
      return;
    }
    // The set also refuses both eyes on one name, however spelled.
    written[0] = reserve(leftPath);
    if (written[0].empty()) return;
    written[1] = reserve(rightPath);
    if (written[1].empty()) return;
  }

  // Side-by-side eyes are made one at a time from their own slot, so that
  // neither the whole composed image nor both eyes are ever held at once;
  // the above/below mirrors are cut from the whole.
  const bool perEye = SavedEyeComposable(mode);
  DibPtr eyes[2];
  if (!perEye) {
    DibPtr whole = compose();
    if (!whole) {
      Error(2506);
      return;
    }
    if (s.mirrorLeftOnSave == 1)
      if (DibPtr mirrored = MirrorLeftHalf(whole.get())) whole = std::move(mirrored);
    const int W = GetDibWidth(whole.get()), H = GetDibHeight(whole.get());
    if (IsAboveBelowMirror(mode)) {
      eyes[0] = CropDib(Boxes(Frame()), whole.get(), 0, 0, W, H / 2);
      eyes[1] = CropDib(Boxes(Frame()), whole.get(), 0, H / 2, W, H / 2 * 2);
    } else {
      eyes[0] = CropDib(Boxes(Frame()), whole.get(), 0, 0, W / 2, H);
      eyes[1] = CropDib(Boxes(Frame()), whole.get(), W / 2, 0, W / 2 * 2, H);
    }
    if (!eyes[0] || !eyes[1]) {
      Error(2506);
      return;
    }
  }
  const bool fit = mpo && f.nSamnail == 0 && shell().nMpotype == 1 && f.n3dsresize == 1;
  const bool bordered = shell().border.ShowBorder == 1;
  // The eye as it is written: bordered, then fitted for the small screen. A
  // JPEG encoder takes an eye that is its slot's image unchanged as it is.
  const PackedDib* eyeImage[2] = {nullptr, nullptr};
  auto prepareEye = [&](int i) {
    eyeImage[i] = nullptr;
    if (perEye && fileType == SaveJpeg && !bordered && !fit)
      eyeImage[i] = SavedEyeAsIs(pair, mode, a.alignOffsetX, a.alignOffsetY, s.mirrorLeftOnSave == 1, i, ComposeParamsOf(shell()));
    if (eyeImage[i]) return true;
    if (perEye)
      eyes[i] = ComposeSavedEye(pair, mode, a.alignOffsetX, a.alignOffsetY, shell().panoramaMode,
                                s.mirrorLeftOnSave == 1, i, ComposeParamsOf(shell()));
    if (eyes[i] && bordered)
      if (DibPtr withBorder = AddBorder(Boxes(nullptr), eyes[i].get(), BorderSingle, shell().border)) eyes[i] = std::move(withBorder);
    if (eyes[i] && fit) eyes[i] = FitDibTo640x480(std::move(eyes[i]), ComposeParamsOf(shell()).n3dswaku, UiProgress());
    if (!eyes[i]) Error(2506);
    eyeImage[i] = eyes[i].get();
    return bool(eyes[i]);
  };

  if (mpo) written[0] = leftPath, written[1] = rightPath;
  if (fileType == SaveJpeg) {
    const int swapped = shell().eyesSwapped;
    const bool copyExif = f.nSamnail == 1;
    if (mpo) {
      // The eyes are dated now, or on the chosen day when a date is set.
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
      const std::string& shownEye = i ? rightPath : leftPath;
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
    if (mpo && f.nTgtSize[0] != 1 && runFlags().mpoRecompress != 1) {
      int failure = 2509;
      // Eyes that are their slots' images cost nothing to hold together: the
      // second is then encoded beside the first.
      bool asIs = perEye && !bordered && !fit;
      for (int i = 0; i < 2 && asIs; ++i)
        asIs = SavedEyeAsIs(pair, mode, a.alignOffsetX, a.alignOffsetY, s.mirrorLeftOnSave == 1, i, ComposeParamsOf(shell())) != nullptr;
      const Status streamed = WriteMpoFromPictures(mpoTemp, f.nQuality, JpegEncodeParamsOf(shell()), ExifTemplateParamsOf(shell(), UiProgress()), UiProgress(), Boxes(Frame()), UnownedBoxes(), [&](int i) -> const PackedDib* {
        if (i > 0) eyes[i - 1].reset();
        if (!prepareEye(i)) {
          failure = 0;  // said already
          return nullptr;
        }
        if (GetDibBitCount(eyeImage[i]) != 24) {
          failure = 2510;
          return nullptr;
        }
        return eyeImage[i];
      }, asIs, copyExif ? MpoEyeExif(eyeExif) : MpoEyeExif());
      if (!streamed) {
        if (!streamed.messages().empty()) ShowStatus(Frame(), streamed);
        else if (failure) Error(failure, result.path);
        return;
      }
    } else if (mpo && copyExif && runFlags().mpoRecompress != 1) {
      // Each eye is encoded in memory with its source's Exif and the eye's
      // thumbnail, both made before the encoding, and the MPO written once.
      std::vector<uint8_t> encoded[2];
      for (int i = 0; i < 2; ++i) {
        if (!prepareEye(i)) return;
        if (GetDibBitCount(eyeImage[i]) != 24) {
          Error(2510, i ? rightPath : leftPath);
          return;
        }
        JpegEncodeParams jpeg = JpegEncodeParamsOf(shell());
        const DibPtr reduced = ExifThumbnailSourceOf(eyeImage[i], false);
        std::vector<uint8_t> exif = eyeExif(i, reduced.get(), GetDibWidth(eyeImage[i]), GetDibHeight(eyeImage[i]));
        jpeg.leadingSegments = &exif;
        const bool ok = f.nTgtSize[0] == 1
                            ? EncodeDibAsJpegWithinSize(encoded[i], eyeImage[i], JpegSaveKind::Colour, f.nTgtSize[1], jpeg, UiProgress())
                            : EncodeDibAsJpeg(encoded[i], eyeImage[i], JpegSaveKind::Colour, f.nQuality, jpeg, UiProgress());
        eyes[i].reset();
        eyeImage[i] = nullptr;
        if (!ok) {
          Error(2509, i ? rightPath : leftPath);
          return;
        }
      }
      if (!WriteMpoFromEncodedEyes(mpoTemp, encoded[0], encoded[1], UnownedBoxes())) {
        Error(2509, result.path);
        return;
      }
    } else {
      for (int i = 0; i < 2; ++i) {
        if (!prepareEye(i)) return;
        if (!WriteJpegEye(written[i], i ? rightPath : leftPath, eyeImage[i], i ? pair.right->path : pair.left->path,
                          i ? (swapped ? 0 : 1) : swapped, copyExif))
          return;
        eyes[i].reset();
        eyeImage[i] = nullptr;
      }
      if (mpo && !ShowWriteStatus(Frame(), WriteMpoFile(mpoTemp, leftPath, rightPath, MpoWriteParamsOf(shell(), UiProgress()), UiProgress(), Boxes(Frame()), UnownedBoxes()))) {
        Error(2509, result.path);
        return;
      }
    }
  } else {
    const SaveByTypeOptions o = PaletteSaveOptions(fileType == SaveBmp   ? SaveFileKind::Bmp
                                                   : fileType == SavePng ? SaveFileKind::Png
                                                   : fileType == SaveTiff ? SaveFileKind::Tiff
                                                                          : SaveFileKind::Gif);
    for (int i = 0; i < 2; ++i) {
      if (!prepareEye(i)) return;
      const SaveByTypeResult result = ShowSaveByTypeStatus(Frame(), SaveDibByType(written[i], eyeImage[i], o, JpegEncodeParamsOf(shell()), ExifCopyParamsOf(shell(), UiProgress()), UiProgress()));
      eyes[i].reset();
      if (result == SaveByTypeResult::ReductionFailed && reductionStopped_) return;
      if (result != SaveByTypeResult::Written) {
        Error(2509);
        return;
      }
    }
  }
  if (mpo) leftPath = rightPath = result.path;
  if (!outputs.Commit()) {
    // A refusal at the last moment (a file put at a name meanwhile) says why.
    // The caption names the file that could not land.
    if (outputs.Status().ok()) Error(2509, leftPath);
    else
      host_.ui->MessageBox(LoadResString(2509) + "\n" + outputs.Status().Text(),
                           outputs.Status().path == rightPath ? rightPath : leftPath, MB_OK | MB_ICONWARNING);
    return;
  }
  AfterSave(leftPath, rightPath);
  if (!mpo) {
    const int type = fileType;
    if (((type == SaveJpeg && f.showSavedJpeg) || (type == SavePng && f.showSavedPng) ||
         (type == SaveGif && f.showSavedGif)) && host_.showPair)
      host_.showPair(leftPath, rightPath);
  }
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
    Error(2506);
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
  const std::string temp = output.Add(result.path, rule);
  if (temp.empty()) {
    if (output.Status().refusal != Refusal::Kept) CannotSave(output.Status().Text());
    return;
  }
  if (!reduced) reduced = ReduceForSave(image.get());
  image.reset();
  if (!reduced) {
    if (!reductionStopped_) Error(2509);
    return;
  }
  const int W = GetDibWidth(reduced.get()), H = GetDibHeight(reduced.get());
  DibPtr left = CropDib(Boxes(Frame()), reduced.get(), 0, 0, W / 2, H);
  DibPtr right = CropDib(Boxes(Frame()), reduced.get(), W / 2, 0, W / 2 * 2, H);
  if (!left || !right || !ShowWriteStatus(Frame(), SaveDibPairAsAnimatedGif(temp, left.get(), right.get(), GifParamsOf(shell()), UiProgress()))) {
    CannotSave(temp, result.path);
    return;
  }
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
