// Saving the open pair: the composed image of the current display mode as one
// JPEG, BMP, JPS, STJ, PNG, TIFF or GIF file, the left-right-left free-view
// image, the two eyes as two files, an MPO file, a two-frame animated GIF, and
// the composed image on the clipboard. Every command composes at full size,
// asks for the file through the hooked save dialog and hands the image to the
// writer of the chosen type; a failed write never touches the file it would
// have replaced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/packed_dib.h"
#include "core/status.h"
#include "formats/format_registry.h"
#include "formats/jpeg_writer.h"
#include "formats/save_by_type.h"
#include "platform/file_door.h"
#include "shell/base/save_dialog_request.h"
#include "shell/base/frame_services.h"
#include "shell/base/frame_settings.h"

namespace lentiva {
namespace platform {
class PendingFileSet;
}  // namespace platform

class UiPort;

// File types of the one-image save list, in list order (0-based).
enum SaveFileType : int {
  SaveJpeg = 0,
  SaveBmp = 1,
  SaveJps = 2,
  SaveStj = 3,
  SavePng = 4,
  SaveTiff = 5,
  SaveGif = 6,
  SaveWebPage = 100,
};

// An output a save dialog shows and measures without its whole image being
// held while the dialog is open: the whole size, a reduced copy for the
// thumbnail and the estimates, the whole image made when asked (a preview,
// a colour reduction) and its JPEG written in bands.
struct SaveSource {
  int width = 0, height = 0;
  DibPtr reduced;  // box-reduced, its longer side at least kSaveSourceSide
  std::function<DibPtr()> compose;
  // Given the output's reduced copy (ExifThumbnailSourceOf's, or one near
  // it) and its whole size before the encoding, the Exif segments the file is
  // to start with (null: none).
  using ExifMaker = std::function<const std::vector<uint8_t>*(const PackedDib* reduced, int width, int height)>;
  // Writes the JPEG at `quality`, or with maxBytes >= 0 at the best quality
  // within maxBytes (lastFittedJpegQuality() tells which), with the Exif
  // `exif` makes (when given) written by the encoder; the writer's status,
  // its messages not shown yet (a failed one says why when it can).
  std::function<Status(const std::string& path, JpegSaveKind kind, int quality, int64_t maxBytes, const ExifMaker& exif)>
      saveJpeg;
};
constexpr int kSaveSourceSide = 440;

// What the save commands and the save dialog hooks share.
struct SaveState {
  DibPtr saveImage;         // the image being saved, owned by the command
  std::shared_ptr<SaveSource> saveSource;  // when no saveImage: the output described
  DibPtr reducedSaveImage;  // a colour-reduced copy a dialog preview made
  int saveFileType = 0;     // the type last chosen (SaveFileType)
  int saveDialogKind = 1;   // 1 one image, 2 left and right, 3 MPO
  int mirrorLeftOnSave = 0;
  int NoCompressionGhosting = 0;
  int noCompressionGhostingActive = 0;
  int samplingChoice = 0;  // 0 standard, 1 vertical only, 2 none
  int samplingOptionsShown = 0;
};
SaveState& saveState();

// The three save lists.
std::vector<SaveFilter> OneImageSaveFilters();
std::vector<SaveFilter> TwoFileSaveFilters();
std::vector<SaveFilter> MpoSaveFilters();
std::vector<SaveFilter> AnimatedGifSaveFilters();

// The name typed into a save dialog with the extension of the file type
// (SaveFileType): the name is cut at a dot of its file-name part and the
// type's extension appended unless the name already ends in an extension of
// that kind; the MPO dialog always gets ".mpo".
std::string FollowSaveExtension(const std::string& name, int fileType, bool mpoDialog);
// The 1-based index of the five-entry list of the left-and-right save for a
// saveFileType: the stereo types and unknown values count as JPEG.
int TwoFileFilterIndex(int saveFileType);
// The file type of a 0-based index of the five-entry list (2, 3, 4 are PNG,
// TIFF, GIF).
int FileTypeOfTwoFileIndex(int index);
// The left and right file names of the left-and-right save.
std::pair<std::string, std::string> TwoFileNames(const std::string& chosen, const std::string& leftLetters,
                                                 const std::string& rightLetters);
// The refusal shown when the left and right letters give one name for both eyes.
std::string SameEyeNameText(const std::string& path);
// The refusal shown when the letters of an eye would not stay in the folder.
std::string EyeLettersOutsideFolderText(const std::string& letters);
// The border layout of the output of a display mode.
int BorderLayoutOfMode(int mode);
// A date of the MPO Exif with the year in 2000..2100, the month in 1..12
// and the day in 1..the month's length.
void ClampMpoDate(int& year, int& month, int& day);
// The file-name part of a path without its extension.
std::string SaveBaseName(const std::string& path);
// The question a one-image save asks about the file standing at its chosen
// name, in the words the save dialog itself used: "Le fichier NAME existe
// déjà\nVoulez-vous l'écraser ?" with the bare name.
std::string ReplaceExistingText(const std::string& path);

// What the save commands need of the frame around them.
struct SaveHost {
  FrameServices& services;
  UiPort* ui = nullptr;
  std::function<SaveDialogResult(const SaveDialogRequest&)> runSaveDialog;
  // Puts an image on the clipboard (the clipboard keeps its own copy).
  std::function<bool(const PackedDib&)> putOnClipboard;
  // Opens saved files in the web browser.
  std::function<void(const std::string&)> showImage;
  std::function<void(const std::string&, const std::string&)> showPair;
};

class SaveCommands {
 public:
  explicit SaveCommands(SaveHost host) : host_(std::move(host)) {}

  // Commands 2001, 2055, 2105, 2106, 2107, 2108, 2109, 2118, 2166 and 2229.
  // `param` of 2106 is the string id of its dialog's title (0: the usual one).
  void Run(int id, intptr_t param = 0);

  // The file the last successful save of 2106/2118 chose (2107 writes to it,
  // replacing only the file the user agreed to when it was chosen).
  const std::string& chosenPath() const { return chosenPath_; }

 private:
  void SaveComposed(int id);
  bool AskOneImageFile(int titleId);
  void WriteChosen();
  void SaveTwoEyes(bool mpo);
  void SaveAnimatedGif();
  void CopyToClipboard();

  // Writes into `target`, the file a set reserved for `shown` (the chosen
  // name), with the writer of the format `row`; false when it said why not.
  bool WriteOneImage(const std::string& target, const std::string& shown, const FormatRow& row);
  bool WriteJpegLike(const std::string& target, const std::string& shown, const PackedDib* image, bool stj,
                     bool copyExif);
  // The output of a display mode as the save commands write it: with the
  // border of `borderLayout` (or the triple border) when ShowBorder is 1 and
  // the left half mirrored when mirrorLeft is set; with its reduced copy for
  // a dialog when `forDialog`. Null when nothing is composed.
  std::shared_ptr<SaveSource> OutputSource(int mode, int borderLayout, bool tripleBorder, bool mirrorLeft,
                                           bool forDialog);
  // Writes to `path`; messages name `shownPath` (the target a temporary file will replace).
  bool WriteJpegEye(const std::string& path, const std::string& shownPath, const PackedDib* image,
                    const std::string& source, int useRight, bool copyExif);

  // The steps of the two-eye saves (the pair and the MPO): the files chosen
  // and named, their temporaries reserved in one set, the eyes written (as
  // two files, or into the MPO), and the set landed. Each step that fails
  // has said why and returns false.
  struct EyeFiles;
  class SavedEyes;
  bool ChooseEyeFiles(EyeFiles& files);
  bool ReserveEyeFiles(EyeFiles& files);
  bool WriteEyeFiles(EyeFiles& files, SavedEyes& eyes, bool copyExif);
  bool WriteMpo(EyeFiles& files, SavedEyes& eyes);
  bool LandEyeFiles(EyeFiles& files);

  // The reduction of a save; reductionStopped_ says whether the user stopped the last one.
  DibPtr ReduceForSave(const PackedDib* image);
  // The options of a save by type whose pictures are `pictures` (BMP, PNG,
  // TIFF or GIF): the colour reduction and the TIFF compression asked for.
  SaveByTypeOptions PaletteSaveOptions(FormatCodec pictures);
  // The rules a save's files are replaced under: each existing file is
  // asked about (the one-image saves in the save dialog's words, with its
  // title as caption; the two-file and MPO saves with 2512 and the path), and
  // a Yes lets only that very file be replaced.
  platform::Existing AskInDialogWords(const std::string& caption);
  platform::Existing Ask2512();
  // Runs the save dialog until the user chose a name and agreed to replace
  // the file there, if any (a No opens the dialog again on that name, as the
  // dialog's own question did). Empty path when cancelled.
  SaveDialogResult ChooseFile(SaveDialogRequest request, platform::Existing& rule);
  int Error(int textId, const std::string& caption = {});
  // "Impossible d'enregistrer l'image" with `why` when there is one.
  void CannotSave(std::string why, const std::string& caption = {});
  // What a write into `temp` for `shown` returned: true when written (its
  // messages shown as they are); else false, and the command says why from
  // the writer's own status, its messages told about `shown`; when the
  // writer gave none, a lack of memory as one, else "Impossible d'enregistrer
  // l'image" alone. Nothing is probed after the fact.
  bool Written(const Status& written, const std::string& temp, const std::string& shown);
  void NotWritten(const Status& written, const std::string& temp, const std::string& shown);
  // The same for a save by type, which says nothing more of a reduction the user stopped.
  bool WrittenByType(const Status& written, const std::string& temp, const std::string& shown);
  // A picture the command could not make: "Mémoire insuffisante : la
  // commande n'a pas abouti." when memory ran out, else `textId`.
  void CannotMake(int textId, const std::string& caption = {});
  void NoMemory();
  void AfterSave(const std::string& leftPath, const std::string& rightPath);

  SaveHost host_;
  std::string chosenPath_;
  platform::Existing chosenRule_ = platform::Existing::IfWrittenHere;
  bool reductionStopped_ = false;
  // The set the running command's files land as: every box that says the
  // command failed removes its temporary files first (AbandonOutputs).
  platform::PendingFileSet* outputs_ = nullptr;
  void AbandonOutputs();
  class HoldOutputs;
  int chosenFilterIndex_ = 1;
};

}  // namespace lentiva
