// The options and preview panels of the save dialogs: which controls each
// file type shows, the 220 x 220 thumbnail of the output as it will be
// encoded, the exact or estimated file size, the target size, the extension
// of the typed name kept in step with the chosen type, and the animated-GIF
// panel. The arithmetic and the session are headless; the Qt panels call them.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "core/packed_dib.h"
#include "shell/files/save_commands.h"

namespace lentiva {

// The controls a file type shows.
struct SavePanelVisibility {
  bool quality = false;      // label, scroll bar and number
  bool sizeText = false;
  bool exactButton = false;  // "Taille exacte"
  bool targetBox = false;    // "Taille cible"
  bool targetEdit = false;   // the byte edit and "octets"
  bool thumbnailBox = false; // 3142 "Ajouter miniature au fichier"
  bool colourList = false;
  bool tiffButtons = false;
  bool phoneNote = false;
  bool showInBrowser = false;
  bool noGhost = false;
  bool sampling = false;
};

// The format rules: the visible controls of a type in a display mode; also
// sets noCompressionGhostingActive and shell().jpegSampling as they say.
SavePanelVisibility ApplySaveFormatRules(int fileType, int displayMode, bool exactAvailable);

// The thumbnail size: the image fitted into 220 x 220 (integer division).
struct ThumbSize {
  int width = 0, height = 0;
};
ThumbSize SaveThumbnailSize(int width, int height);
// The first estimate factor: the area ratio to the power 0.85, 1 when the
// thumbnail is the image itself.
double InitialSaveEstimateFactor(int width, int height, ThumbSize thumb);
// The size text of a thumbnail size s: the estimate (a multiple of 100) for
// a thumbnail smaller than the image, else s exactly (23 more for STJ).
std::string SaveSizeText(int64_t thumbnailBytes, double factor, bool thumbnailIsImage, bool stj);
// The file type of a list index of a dialog kind (the left-and-right list
// lacks the two stereo entries).
int SaveTypeOfListIndex(int index, int dialogKind);

// The working state of one save dialog.
class SaveHookSession {
 public:
  // Opening: thumbnail source, estimate factor, first size; of an image held
  // whole, or of an output described by its source (kept by the caller).
  SaveHookSession(const PackedDib* saveImage, int dialogKind, bool mpoDialog = false);
  SaveHookSession(const SaveSource* source, int dialogKind, bool mpoDialog = false);
  ~SaveHookSession();

  // The file type changed to the list index; returns the visible controls.
  SavePanelVisibility SelectListIndex(int index);
  SavePanelVisibility visibility() const { return visibility_; }
  // The typed name with the type's extension.
  std::string FollowName(const std::string& typedName) const;

  void SetQuality(int quality);
  void SetTargetSize(bool on, int64_t bytes);
  // A change of the target edit alone: stored, and the preview made again.
  void SetTargetBytes(int64_t bytes);
  void SetColourReduction(int nGensyoku);
  // The right double-click: the subsampling group shown or hidden.
  void ToggleSamplingOptions();
  // A subsampling button: 0 standard, 1 vertical only, 2 none.
  void SetSamplingChoice(int choice);
  // Measures the exact size (1 done, 0 failed: the text stays).
  int MeasureExactSize(bool forPreview = false);
  // The estimate from the thumbnail alone.
  void Approximate();

  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& sizeText() const { return sizeText_; }
  double estimateFactor() const { return factor_; }
  int64_t exactSize() const { return exactSize_; }
  // The image the thumbnail area shows (may be null).
  const PackedDib* ShownThumbnail();
  // The image the preview window shows; made on demand. The window shares
  // it: an option change drops the session's hold, not the window's.
  std::shared_ptr<const PackedDib> MakePreviewImage();
  const PackedDib* previewImage() const { return previewImage_.get(); }
  // Closing: writes the settings the dialog owns and removes the scratch file.
  void Close();

 private:
  void Open();
  bool EncodeToTemp(const PackedDib* image, bool fitTarget);
  // The whole output into the scratch file.
  bool EncodeWholeToTemp(bool fitTarget);
  bool JpegLike() const;

  const PackedDib* saveImage_ = nullptr;
  const SaveSource* source_ = nullptr;
  int width_ = 0, height_ = 0;
  int dialogKind_;
  bool mpoDialog_;
  ThumbSize thumb_;
  DibPtr thumbSource_, encodedThumb_, reducedThumb_;
  std::shared_ptr<const PackedDib> previewImage_;
  std::string tempPath_;
  double factor_ = 1.0;
  bool exactAvailable_ = false;  // the thumbnail is smaller than the image
  int64_t exactSize_ = 0;
  std::string sizeText_;
  SavePanelVisibility visibility_;
  bool closed_ = false;
};

// The thumbnail frames of the animated-GIF panel: each eye of the
// side-by-side image fitted into 220 x 220, reduced; empty on failure.
struct AnimatedThumbnails {
  DibPtr left, right;
};
AnimatedThumbnails MakeAnimatedThumbnails(const PackedDib* sideBySide);

// The Qt save dialog: the dialog host with the panel of the request's
// template. The chosen path ("" for Cancel) and the list index.
SaveDialogResult RunHookedSaveDialog(QWidget* parent, const SaveDialogRequest& request);

}  // namespace lentiva
