/*
 * Shows a save dialog with an options panel and works out, while it is open, the size, thumbnail
 * and preview the chosen options give. Panel controls write into the shared saveState(), frame()
 * and shell(); the session then applies the format rules, encodes JPEG types to one scratch file
 * and caches the results, from which the panel redraws. The rules must run before an encode, since
 * they set the subsampling it uses. The animated GIF panel works on the same shared state without
 * a session. Either panel is destroyed before the dialog's result is returned.
 */
#include "shell/files/save_dialog_hooks.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "core/color_reduction.h"
#include "core/crop_resize.h"
#include "core/dib_qimage.h"
#include "core/filters.h"
#include "core/settings.h"
#include "formats/exif_templates.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_writer.h"
#include "formats/temp_files.h"
#include "platform/gui/qt_services.h"
#include "shell/files/file_dialog_host.h"
#include "shell/files/mpo_options_box.h"
#include "shell/files/save_commands.h"
#include "shell/files/web_page_options_box.h"
#include "shell/base/frame_state.h"
#include "shell/state/codec_params.h"
#include "shell/state/geometry_params.h"
#include "shell/state/metadata_params.h"
#include "shell/state/reduction_params.h"
#include "shell/state/shell_state.h"
#include "shell/state/ui_progress.h"
#include "shell/view/preview_window.h"
#include "stereo/display_mode.h"

namespace lentiva {
namespace {

constexpr int kThumbBox = 220;
// How long the options rest before an open preview is made again.
constexpr int kPreviewRemakeDelayMs = 250;

// A file that cannot be measured counts as 0 bytes, which the callers take as "no measurement" and
// not as a size.
int64_t FileSize(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : int64_t(size);
}

// Only the first "%d" is replaced, and a text without one comes back unchanged. Replacing it by
// hand lets a 64-bit value go into a text written for a plain int.
std::string WithNumber(int textId, int64_t value) {
  std::string text = LoadResString(textId);
  if (size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(value));
  return text;
}

// Scales the image to the thumbnail size and sharpens the result. When the sharpening gives
// nothing the plain scaled copy serves, so null means that the scaling itself failed.
DibPtr ThumbnailSource(const PackedDib* image, ThumbSize thumb) {
  DibPtr scaled = CropResizeDib(Boxes(nullptr), image, thumb.width, thumb.height, OverlapOrigins{}, 0, ViewResampleQualityOf(shell()));
  if (!scaled) return nullptr;
  DibPtr sharp = SharpenDib(scaled.get(), 10, UiProgress());
  return sharp ? std::move(sharp) : std::move(scaled);
}

}  // namespace

// Besides choosing the controls to show, this writes noCompressionGhostingActive and jpegSampling,
// which the encodes read. It therefore has to run again after a change of type, ghosting switch,
// subsampling or target mode, and before the next encode.
SavePanelVisibility ApplySaveFormatRules(int type, int displayMode, bool exactAvailable) {
  SaveState& s = saveState();
  SavePanelVisibility v;
  const bool ghostCase =
      type == SaveJpeg && (displayMode == GrayAnaglyph || displayMode == ColorAnaglyph || displayMode == SingleImage);
  v.noGhost = ghostCase;
  // The user's switch stays in NoCompressionGhosting while another type is chosen; only the active
  // copy drops to 0, so coming back to JPEG brings the choice back.
  s.noCompressionGhostingActive = ghostCase ? s.NoCompressionGhosting : 0;
  v.sampling = ghostCase && s.samplingOptionsShown == 1 && s.noCompressionGhostingActive == 0;
  // Choices 0 and 1 pass through as they are and choice 2 becomes 3. While the group is hidden the
  // encoder gets 0, whatever choice is still remembered.
  shell().jpegSampling = v.sampling ? (s.samplingChoice == 2 ? 3 : s.samplingChoice) : 0;
  const bool jpegLike = type == SaveJpeg || type == SaveJps || type == SaveStj || type == SaveWebPage;
  if (jpegLike) {
    // In target mode the byte count is the input and the quality follows from it, so the slider,
    // the size text and the exact button give way to the edit field.
    const bool target = frame().nTgtSize[0] == 1;
    v.targetBox = v.thumbnailBox = true;
    v.quality = v.sizeText = !target;
    v.exactButton = !target && exactAvailable;
    v.targetEdit = target;
  } else {
    v.colourList = true;
  }
  if (type == SaveStj) {
    v.phoneNote = true;
    v.thumbnailBox = false;
  }
  v.tiffButtons = type == SaveTiff;
  v.showInBrowser = type == SaveJpeg || type == SavePng || type == SaveGif || type == SaveWebPage;
  return v;
}

// Fits the size into the 220 box with its proportions kept and never enlarges. 1600 x 800 becomes
// 220 x 110; 600 x 1200 first gives 220 x 440, which is too high, and so becomes 110 x 220. The
// 64-bit products keep large sides from overflowing.
ThumbSize SaveThumbnailSize(int width, int height) {
  ThumbSize t{width, height};
  if (width > kThumbBox || height > kThumbBox) {
    t = {kThumbBox, int(int64_t(height) * kThumbBox / width)};
    if (t.height > kThumbBox) t = {int(int64_t(width) * kThumbBox / height), kThumbBox};
  }
  // A very flat image would round to nothing: 4000 x 10 gives a height of 2200 / 4000 = 0. At
  // least one pixel is kept, also because the estimate factor divides by both sides.
  t.width = std::max(t.width, 1);
  t.height = std::max(t.height, 1);
  return t;
}

// The first guess of how many times larger the whole JPEG is than the thumbnail's, used until a
// real measurement replaces it. The pixel ratio is raised to 0.85, so the bytes grow more slowly
// than the area: 1600 x 800 against 220 x 110 is a ratio of about 52.9 and a factor of about 29.
double InitialSaveEstimateFactor(int width, int height, ThumbSize thumb) {
  // Any thumbnail smaller than the image needs the factor, also one less than
  // twice as small (whose size alone would be shown as exact).
  if (width > thumb.width || height > thumb.height)
    return std::pow(double(width) / thumb.width * (double(height) / thumb.height), 0.85);
  return 1.0;
}

// An estimate is cut down to whole hundreds so that it does not look exact: 8150 bytes with a
// factor of 12.5 is 101875 and shows as 101800. When the thumbnail has the image's own size its
// byte count is shown in full, with 23 more for STJ.
std::string SaveSizeText(int64_t thumbnailBytes, double factor, bool thumbnailIsImage, bool stj) {
  if (!thumbnailIsImage) {
    const int64_t estimate = int64_t(double(thumbnailBytes) * factor) / 100 * 100;
    return WithNumber(2564, estimate);
  }
  return WithNumber(2565, thumbnailBytes + (stj ? 23 : 0));
}

// The two-file list has no JPS and STJ, so its entries from 2 on lie two places lower than in
// SaveFileType: index 2 is PNG, which is 4. The other lists match the enum directly.
int SaveTypeOfListIndex(int index, int dialogKind) { return dialogKind == 2 && index > 1 ? index + 2 : index; }

// The session keeps only the pointer, so the image must outlive it.
SaveHookSession::SaveHookSession(const PackedDib* saveImage, int dialogKind, bool mpoDialog)
    : saveImage_(saveImage), dialogKind_(dialogKind), mpoDialog_(mpoDialog) {
  width_ = GetDibWidth(saveImage);
  height_ = GetDibHeight(saveImage);
  Open();
}

// The source is not owned either; the panel holds a shared pointer to it for as long as the
// session lives.
SaveHookSession::SaveHookSession(const SaveSource* source, int dialogKind, bool mpoDialog)
    : source_(source), dialogKind_(dialogKind), mpoDialog_(mpoDialog) {
  if (source) width_ = source->width, height_ = source->height;
  Open();
}

// The order counts: the thumbnail size feeds the factor and exactAvailable_, and the scratch path
// and the format rules must be ready before the first encode. Progress stays silent from here
// until Close gives it back to the status bar.
void SaveHookSession::Open() {
  SetUiProgressTarget(UiProgressTarget::Silent);
  const int W = width_, H = height_;
  thumb_ = SaveThumbnailSize(W, H);
  // The thumbnail of a described output comes from its reduced copy.
  thumbSource_ = ThumbnailSource(saveImage_ ? saveImage_ : source_ ? source_->reduced.get() : nullptr, thumb_);
  factor_ = InitialSaveEstimateFactor(W, H, thumb_);
  // False when the thumbnail is as large as the image. Its encoded size is then already the exact
  // one, and the exact button would add nothing.
  exactAvailable_ = W > thumb_.width || H > thumb_.height;
  tempPath_ = UniqueTempFilePath("MT000.TMP");
  const int type = saveState().saveFileType;
  visibility_ = ApplySaveFormatRules(type, shell().displayMode, exactAvailable_);
  if (JpegLike()) {
    // Up to 1600 x 800 the whole image is encoded at once for an exact size. For a larger one only
    // the thumbnail is encoded, so that the dialog does not wait for a long encode before it
    // opens.
    if (W <= 1600 && H <= 800) MeasureExactSize();
    else Approximate();
  }
}

SaveHookSession::~SaveHookSession() { Close(); }

bool SaveHookSession::JpegLike() const {
  const int t = saveState().saveFileType;
  return t == SaveJpeg || t == SaveJps || t == SaveStj || t == SaveWebPage;
}

// The type must be stored before the rules run, as JpegLike and the encodes read it from the
// shared state. Unlike Open, this measures a JPEG type exactly at any image size. The cached
// preview belongs to the old type and is dropped.
SavePanelVisibility SaveHookSession::SelectListIndex(int index) {
  saveState().saveFileType = SaveTypeOfListIndex(index, dialogKind_);
  previewImage_.reset();
  visibility_ = ApplySaveFormatRules(saveState().saveFileType, shell().displayMode, exactAvailable_);
  if (JpegLike()) MeasureExactSize();
  return visibility_;
}

std::string SaveHookSession::FollowName(const std::string& typedName) const {
  return FollowSaveExtension(typedName, saveState().saveFileType, mpoDialog_);
}

// Encodes a picture held in memory into the scratch file, replacing what was there. False means
// that there is no path, no picture or no successful write.
bool SaveHookSession::EncodeToTemp(const PackedDib* image, bool fitTarget) {
  if (tempPath_.empty() || !image) return false;
  const JpegSaveKind kind =
      saveState().noCompressionGhostingActive == 1 ? JpegSaveKind::ColourNoSubsampling : JpegSaveKind::Colour;
  FrameState& f = frame();
  if (fitTarget) {
    if (!ShowWriteStatus(nullptr, SaveDibAsJpegWithinSize(tempPath_, image, kind, std::max(0, f.nTgtSize[1]), JpegEncodeParamsOf(shell()), UiProgress()))) return false;
    // The quality found for the target goes into the shared setting, so the thumbnail encoded next
    // uses the same quality as the whole image.
    if (lastFittedJpegQuality() > 0) f.nQuality = lastFittedJpegQuality();
    return true;
  }
  return ShowWriteStatus(nullptr, SaveDibAsJpeg(tempPath_, image, kind, f.nQuality, JpegEncodeParamsOf(shell()), UiProgress())) != 0;
}

// Chooses between the held image and the described output, which its own writer encodes without
// the whole picture being held here.
bool SaveHookSession::EncodeWholeToTemp(bool fitTarget) {
  if (saveImage_ || !source_) return EncodeToTemp(saveImage_, fitTarget);
  if (tempPath_.empty() || !source_->saveJpeg) return false;
  const JpegSaveKind kind =
      saveState().noCompressionGhostingActive == 1 ? JpegSaveKind::ColourNoSubsampling : JpegSaveKind::Colour;
  FrameState& f = frame();
  // A limit of -1 asks for the plain quality, while 0 or more is a byte limit. Clamping the target
  // at 0 keeps a negative number from being read as "no limit". No Exif maker is given.
  if (!ShowWriteStatus(shell().mainWindow,
                       source_->saveJpeg(tempPath_, kind, f.nQuality, fitTarget ? std::max(0, f.nTgtSize[1]) : -1, {})))
    return false;
  if (fitTarget && lastFittedJpegQuality() > 0) f.nQuality = lastFittedJpegQuality();
  return true;
}

// Encodes the whole image and then the thumbnail into the same scratch file, and keeps the ratio
// of the two sizes as the factor for later estimates. The whole image goes first because fitting a
// target may change the quality the thumbnail must share. Returns 1 when both were measured; on 0
// the old size, factor and text stay.
int SaveHookSession::MeasureExactSize(bool forPreview) {
  if (!EncodeWholeToTemp(frame().nTgtSize[0] == 1)) return 0;
  // Must be read back now, because the thumbnail's encode below overwrites the scratch file.
  // Decoding the real file is what lets the preview show the compression losses.
  if (forPreview) previewImage_ = LoadJpegAsDib(tempPath_, nullptr, nullptr, 0, UiProgress());
  const int type = saveState().saveFileType;
  // The Exif data is added before the size is taken, so its bytes are counted. It is skipped for
  // STJ and the web page.
  if (frame().nSamnail == 1 && (type == SaveJpeg || type == SaveJps))
    ShowStatus(nullptr, AddMinimalExif(ExifTemplateParamsOf(shell(), UiProgress()), tempPath_));
  // Taken here because the next encode replaces the file.
  const int64_t exact = FileSize(tempPath_);
  if (!EncodeToTemp(thumbSource_.get(), false)) return 0;
  const int64_t thumbBytes = FileSize(tempPath_);
  // An unreadable scratch file keeps the old factor and text.
  if (thumbBytes <= 0 || exact <= 0) return 0;
  exactSize_ = exact;
  // A whole file of 240000 bytes with a thumbnail of 8000 gives 30. Later quality changes then
  // encode only the thumbnail and multiply by 30.
  factor_ = double(exact) / double(thumbBytes);
  sizeText_ = WithNumber(2565, exact);
  encodedThumb_ = LoadJpegAsDib(tempPath_, nullptr, nullptr, 0, UiProgress());
  return 1;
}

// Encodes only the thumbnail and scales its size by the current factor, measured or guessed. A
// failed encode leaves the old text and picture, but the preview is dropped in any case, since it
// no longer matches the options.
void SaveHookSession::Approximate() {
  previewImage_.reset();
  if (!EncodeToTemp(thumbSource_.get(), false)) return;
  const int64_t s = FileSize(tempPath_);
  if (s <= 0) return;
  sizeText_ = SaveSizeText(s, factor_, !exactAvailable_, saveState().saveFileType == SaveStj);
  encodedThumb_ = LoadJpegAsDib(tempPath_, nullptr, nullptr, 0, UiProgress());
}

// Only estimates, because a slider drag calls this many times and a whole encode at each step
// would make it stall.
void SaveHookSession::SetQuality(int quality) {
  frame().nQuality = std::clamp(quality, kJpegQuality.low, kJpegQuality.high);
  Approximate();
}

// Switching the mode changes which controls show, so the rules run again before the measurement.
// The byte count is held in an int and is therefore clamped to 0..INT32_MAX.
void SaveHookSession::SetTargetSize(bool on, int64_t bytes) {
  frame().nTgtSize = {on ? 1 : 0, int(std::clamp<int64_t>(bytes, 0, INT32_MAX))};
  previewImage_.reset();
  visibility_ = ApplySaveFormatRules(saveState().saveFileType, shell().displayMode, exactAvailable_);
  if (JpegLike()) MeasureExactSize();
}

// Called at every change of the typed number, so it encodes nothing. It stores the limit and drops
// the preview; the next measurement or preview uses the new value.
void SaveHookSession::SetTargetBytes(int64_t bytes) {
  frame().nTgtSize[1] = int(std::clamp<int64_t>(bytes, 0, INT32_MAX));
  previewImage_.reset();
}

// Three pictures depend on the colour choice: the reduced thumbnail, the reduced full image in the
// shared save state, and the preview. All are dropped here and made again only when asked for.
void SaveHookSession::SetColourReduction(int nGensyoku) {
  shell().nGensyoku = nGensyoku;
  WriteSettingString("nGensyoku", std::to_string(nGensyoku));
  reducedThumb_.reset();
  saveState().reducedSaveImage.reset();
  previewImage_.reset();
}

// Hiding the group also sets the subsampling back to 0 through the rules, and showing it brings
// the remembered choice back. Either can change the file size, hence the new measurement.
void SaveHookSession::ToggleSamplingOptions() {
  SaveState& s = saveState();
  s.samplingOptionsShown = s.samplingOptionsShown == 1 ? 0 : 1;
  visibility_ = ApplySaveFormatRules(s.saveFileType, shell().displayMode, exactAvailable_);
  if (JpegLike()) MeasureExactSize();
}

void SaveHookSession::SetSamplingChoice(int choice) {
  saveState().samplingChoice = std::clamp(choice, 0, 2);
  previewImage_.reset();
  // The rules set jpegSampling from the choice (2 meaning none, 3).
  visibility_ = ApplySaveFormatRules(saveState().saveFileType, shell().displayMode, exactAvailable_);
  if (JpegLike()) MeasureExactSize();
}

// The returned picture belongs to the session and may be replaced by the next change of options,
// so callers should not keep the pointer. It can be null.
const PackedDib* SaveHookSession::ShownThumbnail() {
  const int t = saveState().saveFileType;
  // GIF always needs a reduced palette. The other lossless types are reduced only when a colour
  // choice above 0 is set; otherwise they show the plain thumbnail.
  const bool palette = t == SaveGif || ((t == SaveBmp || t == SavePng || t == SaveTiff) && shell().nGensyoku > 0);
  if (palette) {
    // Made on first use and kept until the colour choice changes, because a reduction is slow and
    // the panel asks for the thumbnail at every refresh.
    if (!reducedThumb_) reducedThumb_ = ReduceDibColors(thumbSource_.get(), ReductionParamsOf(shell()), TitleProgress(shell().progressTitleWindow));
    return reducedThumb_.get();
  }
  if (t == SaveBmp || t == SavePng || t == SaveTiff) return thumbSource_.get();
  // The decoded JPEG and not the source, so that the effect of the quality is visible in the small
  // picture too.
  return encodedThumb_.get();
}

// Returns the cached picture while no option has dropped it. Otherwise JPEG types come from a real
// encode and decode, palette types from a colour reduction, and the rest, the web page included,
// from the plain image. Null means that the picture could not be made.
std::shared_ptr<const PackedDib> SaveHookSession::MakePreviewImage() {
  if (previewImage_) return previewImage_;
  SaveState& s = saveState();
  const int t = s.saveFileType;
  if (JpegLike() && t != SaveWebPage) {
    MeasureExactSize(true);
  } else if (t == SaveGif || ((t == SaveBmp || t == SavePng || t == SaveTiff) && shell().nGensyoku > 0)) {
    if (!s.reducedSaveImage) {
      // A described output is composed for the reduction alone.
      DibPtr whole = saveImage_ || !source_ || !source_->compose ? nullptr : source_->compose();
      // The reduction is kept in the shared save state, so another preview with the same colours
      // need not repeat it.
      s.reducedSaveImage = ReduceDibColors(saveImage_ ? saveImage_ : whole.get(), ReductionParamsOf(shell()), TitleProgress(shell().progressTitleWindow));
    }
    // The preview gets its own copy because the reduced image stays with the save state, which may
    // drop it while a window still shows the picture.
    if (s.reducedSaveImage) previewImage_ = DuplicateDib(s.reducedSaveImage.get());
  } else if (saveImage_) {
    previewImage_ = DuplicateDib(saveImage_);
  } else if (source_ && source_->compose) {
    previewImage_ = source_->compose();
  }
  return previewImage_;
}

// The panel calls this and the destructor calls it again, so closed_ makes the second call do
// nothing. Quality and target are stored whether the dialog was accepted or cancelled, and the
// quality may be the one found for a target size.
void SaveHookSession::Close() {
  if (closed_) return;
  closed_ = true;
  thumbSource_.reset();
  encodedThumb_.reset();
  reducedThumb_.reset();
  previewImage_.reset();
  RemoveTempFile(tempPath_);
  SetUiProgressTarget(UiProgressTarget::StatusBar);
  FrameState& f = frame();
  WriteSettingString("nQuality", std::to_string(f.nQuality));
  WriteSettingString("nTgtSize", std::to_string(f.nTgtSize[0]) + "," + std::to_string(f.nTgtSize[1]));
}

// Makes the two small frames of the animation from a side-by-side image. The 220 box applies to
// one eye: 3000 x 1000 has eyes of 1500 x 1000, shown as 220 x 146. Both frames stay empty when
// the size or the reduction fails.
AnimatedThumbnails MakeAnimatedThumbnails(const PackedDib* sideBySide) {
  AnimatedThumbnails frames;
  const int W = GetDibWidth(sideBySide), H = GetDibHeight(sideBySide);
  int d = W / 2, e = H;
  if (d > kThumbBox || e > kThumbBox) {
    // With no width for an eye f becomes 0, which leads to a height of 0 and the empty return
    // below, instead of a division by zero.
    const int f = d > 0 ? int(int64_t(e) * kThumbBox / d) : 0;
    if (f <= kThumbBox) {
      d = kThumbBox;
      e = f;
    } else {
      d = int(int64_t(d) * kThumbBox / e);
      e = kThumbBox;
    }
  }
  if (d < 1 || e < 1) return frames;
  // Both eyes are scaled and reduced as one picture and cut apart afterwards, so that one colour
  // reduction covers them and the colours do not jump as the frames alternate.
  DibPtr source = ThumbnailSource(sideBySide, {2 * d, e});
  DibPtr reduced = source ? ReduceDibColors(source.get(), ReductionParamsOf(shell()), TitleProgress(shell().progressTitleWindow)) : nullptr;
  if (!reduced) return frames;
  const int w = GetDibWidth(reduced.get());
  frames.left = CropDib(Boxes(nullptr), reduced.get(), 0, 0, w / 2, e);
  frames.right = CropDib(Boxes(nullptr), reduced.get(), w / 2, 0, w / 2 + w / 2, e);
  return frames;
}

namespace {

// While a preview is made the dialog's caption shows its percentage, and a
// key or button press on the dialog offers to stop a colour reduction; the
// dialog's own caption comes back after.
class CaptionProgressScope {
 public:
  explicit CaptionProgressScope(QWidget* dialog)
      : dialog_(dialog),
        caption_(dialog->windowTitle()),
        savedWindow_(shell().progressTitleWindow),
        target_(UiProgressTarget::Caption) {
    // TitleProgress is given this window, so reductions made while the scope lives report to the
    // dialog. The earlier window was saved first and comes back at the end.
    shell().progressTitleWindow = platform::ToWindowRef(dialog);
  }
  ~CaptionProgressScope() {
    shell().progressTitleWindow = savedWindow_;
    // The QPointer turns null if the dialog was destroyed in the meantime, and the caption is then
    // left alone.
    if (dialog_) dialog_->setWindowTitle(caption_);
  }
  CaptionProgressScope(const CaptionProgressScope&) = delete;
  CaptionProgressScope& operator=(const CaptionProgressScope&) = delete;

 private:
  QPointer<QWidget> dialog_;
  QString caption_;
  platform::WindowRef savedWindow_;
  ScopedUiProgressTarget target_;
};

// The 220 x 220 area that shows one image centred.
class ThumbnailArea : public QWidget {
 public:
  explicit ThumbnailArea(QWidget* parent) : QWidget(parent) { setFixedSize(kThumbBox, kThumbBox); }
  void Show(const PackedDib* dib) {
    image_ = DibToQImage(dib);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (image_.isNull()) return;
    // Centres the picture: one of 220 x 110 is drawn at 0, 55.
    p.drawImage((kThumbBox - image_.width()) / 2, (kThumbBox - image_.height()) / 2, image_);
  }

 private:
  QImage image_;
};

// The show-after-saving switch of a file type, or null.
int* ShowAfterSaving(int fileType) {
  FrameState& f = frame();
  switch (fileType) {
    case SaveJpeg: return &f.showSavedJpeg;
    case SavePng: return &f.showSavedPng;
    case SaveGif: return &f.showSavedGif;
    case SaveWebPage: return &f.showSavedHtml;
    default: return nullptr;
  }
}

// The nine entries stand in the order of nGensyoku, so the list index is the stored value itself.
// A stored number outside 0..8 is shown as the nearest end.
QComboBox* ColourList(QWidget* parent) {
  auto* list = new QComboBox(parent);
  for (int id = 2824; id <= 2832; ++id) list->addItem(QString::fromStdString(LoadResString(id)));
  list->setCurrentIndex(std::clamp(shell().nGensyoku, 0, 8));
  return list;
}

// The panel of SAVHOPTION, SAVWOPTION and SAVMPOPTION.
class SaveOptionsPanel : public QWidget {
 public:
  // The session is built in the initialiser list, so the type's rules and the first encode have
  // already run when the controls are made. The conditional constructs session_ in place; no
  // temporary session exists whose destructor would remove the scratch file.
  SaveOptionsPanel(FileDialogHost* host, const SaveDialogRequest& request, bool mpo)
      : QWidget(host),
        host_(host),
        mpo_(mpo),
        source_(saveState().saveImage ? nullptr : saveState().saveSource),
        session_(source_ ? SaveHookSession(source_.get(), saveState().saveDialogKind, mpo)
                         : SaveHookSession(saveState().saveImage.get(), saveState().saveDialogKind, mpo)) {
    auto* grid = new QGridLayout(this);
    // The loaded text carries printf marks, which are replaced as one piece with the output's
    // size.
    auto* group = new QLabel(QString::fromStdString(LoadResString(2643))
                                 .replace("%d x %d", QString("%1 x %2").arg(session_.width()).arg(session_.height())),
                             this);
    grid->addWidget(group, 0, 0, 1, 3);
    thumbnail_ = new ThumbnailArea(this);
    grid->addWidget(thumbnail_, 1, 0, 8, 1);
    qualityLabel_ = new QLabel("Qualité image :", this);
    quality_ = new QSlider(Qt::Horizontal, this);
    quality_->setRange(kJpegQuality.low, kJpegQuality.high);
    quality_->setValue(frame().nQuality);
    qualityNumber_ = new QLabel(QString::number(frame().nQuality), this);
    grid->addWidget(qualityLabel_, 1, 1);
    grid->addWidget(quality_, 1, 2);
    grid->addWidget(qualityNumber_, 1, 3);
    target_ = new QCheckBox("Taille cible", this);
    target_->setChecked(frame().nTgtSize[0] == 1);
    targetEdit_ = new QLineEdit(QString::number(frame().nTgtSize[1]), this);
    octets_ = new QLabel("octets", this);
    grid->addWidget(target_, 2, 1);
    grid->addWidget(targetEdit_, 2, 2);
    grid->addWidget(octets_, 2, 3);
    exact_ = new QPushButton("Taille exacte", this);
    sizeText_ = new QLabel(this);
    grid->addWidget(exact_, 3, 1);
    grid->addWidget(sizeText_, 3, 2, 1, 2);
    // The stored label of the MPO dialog was mis-encoded; it is shown as meant.
    thumbBox_ = new QCheckBox(mpo ? "Garder les données Exif" : "Ajouter miniature au fichier", this);
    thumbBox_->setChecked(frame().nSamnail == 1);
    grid->addWidget(thumbBox_, 4, 1, 1, 3);
    colours_ = ColourList(this);
    grid->addWidget(colours_, 5, 1, 1, 3);
    auto* tiffRow = new QWidget(this);
    auto* tiffLayout = new QHBoxLayout(tiffRow);
    auto* tiffGroup = new QButtonGroup(this);
    const char* tiffTexts[] = {"Pas de compression", "Compression PackBits", "Compression ZIP", "Compression LZW"};
    for (int i = 0; i < 4; ++i) {
      auto* b = new QRadioButton(tiffTexts[i], tiffRow);
      b->setChecked(frame().TiffComp == i);
      tiffGroup->addButton(b, i);
      tiffLayout->addWidget(b);
    }
    tiff_ = tiffRow;
    grid->addWidget(tiffRow, 6, 1, 1, 3);
    noGhost_ = new QCheckBox("Pas de fantômes de compression", this);
    noGhost_->setChecked(saveState().NoCompressionGhosting == 1);
    grid->addWidget(noGhost_, 7, 1, 1, 3);
    sampling_ = new QGroupBox(QString::fromUtf8("S/s-échantillonnage couleur YCbCr"), this);
    sampling_->setObjectName("3273");
    auto* samplingLayout = new QVBoxLayout(sampling_);
    auto* samplingGroup = new QButtonGroup(this);
    const char* samplingTexts[] = {"Standard (s/s-échant. Couleur)", "S/s-échant. vertical seulement",
                                   "Pas de sous-échantillonnage"};
    for (int i = 0; i < 3; ++i) {
      auto* b = new QRadioButton(QString::fromUtf8(samplingTexts[i]), sampling_);
      b->setObjectName(QString::number(3275 + i));
      b->setChecked(saveState().samplingChoice == i);
      samplingGroup->addButton(b, i);
      samplingLayout->addWidget(b);
    }
    grid->addWidget(sampling_, 12, 1, 1, 3);
    webPage_ = request.templateName == "SAVJOPTION";
    showSaved_ = new QCheckBox(webPage_ ? "Afficher la page Web générée" : "Montrer image dans navigateur", this);
    grid->addWidget(showSaved_, 8, 1, 1, 3);
    phoneNote_ = new QLabel(
        "La taille maximale admissible par un téléphone portable est de 10240 octets. Vérifiez la taille du fichier "
        "avant de l'enregistrer.",
        this);
    phoneNote_->setWordWrap(true);
    grid->addWidget(phoneNote_, 9, 0, 1, 4);
    if (request.templateName == "SAVWOPTION") {
      grid->addWidget(new QLabel("Lettres supplémentaires (différencier)", this), 10, 0);
      grid->addWidget(new QLabel("Image gauche :", this), 10, 1);
      leftName_ = new QLineEdit(QString::fromStdString(frame().Leftname), this);
      leftName_->setMaxLength(19);
      grid->addWidget(leftName_, 10, 2);
      grid->addWidget(new QLabel("Image droite :", this), 11, 1);
      rightName_ = new QLineEdit(QString::fromStdString(frame().Rightname), this);
      rightName_->setMaxLength(19);
      grid->addWidget(rightName_, 11, 2);
    }
    if (mpo) {
      mpoBox_ = new MpoOptionsBox(this);
      grid->addWidget(mpoBox_, 10, 0, 1, 4);
    }
    if (webPage_) grid->addWidget(new WebPageOptionsBox(this), 10, 0, 1, 4);
    auto* preview = new QPushButton("Aperçu", this);
    grid->addWidget(preview, 12, 0);

    // The handlers are connected after the controls got their starting values, so filling the
    // panel does not run them.
    connect(quality_, &QSlider::valueChanged, this, [this](int q) {
      session_.SetQuality(q);
      qualityNumber_->setText(QString::number(frame().nQuality));
      Refresh();
    });
    connect(target_, &QCheckBox::toggled, this, [this](bool on) {
      session_.SetTargetSize(on, targetEdit_->text().toLongLong());
      Refresh();
    });
    // Text that is no number counts as 0. There is no Refresh here, only a check whether an open
    // preview has to be made again.
    connect(targetEdit_, &QLineEdit::textChanged, this, [this](const QString& t) {
      session_.SetTargetBytes(t.toLongLong());
      FollowOptions();
    });
    connect(exact_, &QPushButton::clicked, this, [this] {
      session_.MeasureExactSize();
      Refresh();
    });
    // One flag serves both labels: the thumbnail of a single image and the kept Exif data of an
    // MPO, whose box has to follow it.
    connect(thumbBox_, &QCheckBox::toggled, this, [this](bool on) {
      frame().nSamnail = on ? 1 : 0;
      if (mpoBox_) mpoBox_->Refresh();
    });
    connect(colours_, &QComboBox::currentIndexChanged, this, [this](int i) {
      session_.SetColourReduction(i);
      Refresh();
    });
    connect(tiffGroup, &QButtonGroup::idClicked, this, [](int id) {
      frame().TiffComp = id;
      WriteSettingString("TiffComp", std::to_string(id));
    });
    connect(noGhost_, &QCheckBox::toggled, this, [this](bool on) {
      saveState().NoCompressionGhosting = on ? 1 : 0;
      // Choosing the same entry again runs the rules, which carry the new switch into the active
      // copy the encoder reads, and then measures the size.
      session_.SelectListIndex(listIndex_);
      Refresh();
    });
    connect(samplingGroup, &QButtonGroup::idClicked, this, [this](int choice) {
      session_.SetSamplingChoice(choice);
      Refresh();
    });
    connect(showSaved_, &QCheckBox::toggled, this, [](bool on) {
      // The box is shared by several types, so the switch is looked up at the moment of the click
      // for the type then chosen.
      if (int* shown = ShowAfterSaving(saveState().saveFileType)) *shown = on ? 1 : 0;
    });
    connect(preview, &QPushButton::clicked, this, [this] {
      CaptionProgressScope caption(host_);
      previewWindow_.reset();
      if (SharedDib image = session_.MakePreviewImage()) {
        previewWindow_ = std::make_unique<PreviewWindow>(std::move(image), nullptr, host_);
        previewWindow_->show();
      }
    });
    // A change of the options made while the preview is open shows the new
    // output there, once the changes pause (a slider drag makes many).
    remakePreview_ = new QTimer(this);
    remakePreview_->setSingleShot(true);
    remakePreview_->setInterval(kPreviewRemakeDelayMs);
    connect(remakePreview_, &QTimer::timeout, this, [this] {
      // The user may close the preview during the delay or while the picture is being made, so it
      // is checked before the work and again before the picture is handed over.
      if (!PreviewShown()) return;
      CaptionProgressScope caption(host_);
      SharedDib image = session_.MakePreviewImage();
      if (PreviewShown()) previewWindow_->SetImages(std::move(image), nullptr);
    });
    connect(host, &QFileDialog::filterSelected, this, [this](const QString& filter) {
      if (webPage_) return;  // one entry, and the type is the page's
      listIndex_ = int(host_->nameFilters().indexOf(filter));
      // A filter that is not in the list gives -1, which is taken as the first entry.
      session_.SelectListIndex(std::max(listIndex_, 0));
      // The name as it stood before the filter change is used, so that the extension is worked out
      // from what the user typed.
      FollowName(host_->TypedNameBeforeFilter(filter).toStdString());
      Refresh();
    });
    // Requests count filters from 1, the panel from 0.
    listIndex_ = request.filterIndex - 1;
    Refresh();
    // The panel is built while the dialog is still being set up, so the name is adjusted only once
    // its event loop runs. With the panel as context, the call is dropped if the panel is gone by
    // then.
    if (!webPage_) QTimer::singleShot(0, this, [this] { FollowName(); });
  }
  // Runs after an accepted and after a cancelled dialog alike. The letters reach the frame state
  // in both cases, since the save reads them there, but the stored settings change only when both
  // eyes' letters pass the check.
  ~SaveOptionsPanel() override {
    if (leftName_) {
      frame().Leftname = leftName_->text().left(19).toStdString();
      frame().Rightname = rightName_->text().left(19).toStdString();
      // Letters that would send an eye into another folder are never stored:
      // the save refuses them with a word and puts the earlier ones back.
      if (EyeLettersStayInFolder(frame().Leftname) && EyeLettersStayInFolder(frame().Rightname)) {
        WriteSettingString("Leftname", frame().Leftname);
        WriteSettingString("Rightname", frame().Rightname);
      }
    }
    if (mpoBox_) mpoBox_->StoreClosingValues();
    previewWindow_.reset();
    session_.Close();
  }

 protected:
  // A right double-click on the panel shows or hides the subsampling group.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() != Qt::RightButton) return QWidget::mouseDoubleClickEvent(event);
    session_.ToggleSamplingOptions();
    Refresh();
  }

 private:
  void FollowName() { FollowName(host_->TypedName().toStdString()); }
  // `typed` is the name as the user left it.
  void FollowName(const std::string& typed) {
    const std::string followed = session_.FollowName(typed);
    // A name that is already right is not set again, except in the MPO dialog, which always sets
    // it.
    if (followed != host_->TypedName().toStdString() || mpo_) host_->SetTypedName(QString::fromStdString(followed));
  }
  // Brings every control in line with the session after a change. It does not encode, but asking
  // for the thumbnail may start a colour reduction.
  void Refresh() {
    const SavePanelVisibility v = session_.visibility();
    for (QWidget* w : {static_cast<QWidget*>(qualityLabel_), static_cast<QWidget*>(quality_),
                       static_cast<QWidget*>(qualityNumber_)})
      w->setVisible(v.quality);
    // Fitting a target may have changed the quality, so the slider follows it. Without the block,
    // setValue would call SetQuality, which would replace an exact size by an estimate and drop
    // the preview.
    quality_->blockSignals(true);
    quality_->setValue(frame().nQuality);
    quality_->blockSignals(false);
    qualityNumber_->setText(QString::number(frame().nQuality));
    sizeText_->setVisible(v.sizeText);
    exact_->setVisible(v.exactButton);
    target_->setVisible(v.targetBox);
    targetEdit_->setVisible(v.targetEdit);
    octets_->setVisible(v.targetEdit);
    // In the MPO dialog this box means keeping the Exif data, so it shows whatever the format
    // rules say.
    thumbBox_->setVisible(v.thumbnailBox || mpo_);
    colours_->setVisible(v.colourList && !mpo_);
    tiff_->setVisible(v.tiffButtons);
    noGhost_->setVisible(v.noGhost);
    sampling_->setVisible(v.sampling);
    phoneNote_->setVisible(v.phoneNote);
    showSaved_->setVisible(v.showInBrowser && !mpo_);
    if (const int* shown = ShowAfterSaving(saveState().saveFileType)) {
      // Blocked so that showing the new type's switch does not count as a click and write it back.
      showSaved_->blockSignals(true);
      showSaved_->setChecked(*shown == 1);
      showSaved_->blockSignals(false);
    }
    sizeText_->setText(QString::fromStdString(session_.sizeText()));
    thumbnail_->Show(session_.ShownThumbnail());
    FollowOptions();
  }
  bool PreviewShown() const { return previewWindow_ && previewWindow_->isVisible(); }
  // The open preview is made again when the options dropped its picture.
  void FollowOptions() {
    // The session clears its preview picture when an option makes it stale, so a shown window
    // without a picture behind it means remaking. Starting the running timer again restarts the
    // delay.
    if (PreviewShown() && !session_.previewImage()) remakePreview_->start();
  }

  FileDialogHost* host_;
  bool mpo_;
  bool webPage_ = false;
  std::shared_ptr<SaveSource> source_;  // kept for the session while the dialog is open
  // Declared after source_, which its initialiser reads, and therefore also destroyed before the
  // source it points to.
  SaveHookSession session_;
  // The 0-based place in the dialog's filter list, which is not always a SaveFileType;
  // SelectListIndex does the conversion.
  int listIndex_ = 0;
  ThumbnailArea* thumbnail_;
  QLabel *qualityLabel_, *qualityNumber_, *octets_, *sizeText_, *phoneNote_;
  QSlider* quality_;
  QCheckBox *target_, *thumbBox_, *noGhost_, *showSaved_;
  QGroupBox* sampling_;
  QLineEdit* targetEdit_;
  QPushButton* exact_;
  QComboBox* colours_;
  QWidget* tiff_;
  // Both stay null unless the template is SAVWOPTION, and the destructor tests the left one for
  // the pair.
  QLineEdit *leftName_ = nullptr, *rightName_ = nullptr;
  MpoOptionsBox* mpoBox_ = nullptr;
  std::unique_ptr<PreviewWindow> previewWindow_;
  QTimer* remakePreview_ = nullptr;
};

// The panel of SAVANIOPTION: the two eyes alternating, the interval, the colours.
class AnimatedGifPanel : public QWidget {
 public:
  explicit AnimatedGifPanel(QWidget* parent) : QWidget(parent) {
    SetUiProgressTarget(UiProgressTarget::Silent);
    ShellState& sh = shell();
    // A stored interval outside 10..600 goes back to 10 and not to the nearer end: 700 becomes 10,
    // which is 100 ms.
    if (sh.nAniint < 10 || sh.nAniint > 600) sh.nAniint = 10;
    auto* grid = new QGridLayout(this);
    const PackedDib* image = saveState().saveImage.get();
    // The saved image holds both eyes side by side, so one frame is half its width.
    grid->addWidget(new QLabel(QString::fromStdString(LoadResString(2643))
                                   .replace("%d x %d", QString("%1 x %2")
                                                           .arg(GetDibWidth(image) / 2)
                                                           .arg(GetDibHeight(image))),
                               this),
                    0, 0, 1, 3);
    thumbnail_ = new ThumbnailArea(this);
    grid->addWidget(thumbnail_, 1, 0, 4, 1);
    grid->addWidget(new QLabel("Alterné :", this), 1, 1);
    interval_ = new QSpinBox(this);
    interval_->setRange(10, 600);
    interval_->setValue(sh.nAniint);
    grid->addWidget(interval_, 1, 2);
    grid->addWidget(new QLabel("x 10 ms", this), 1, 3);
    colours_ = ColourList(this);
    grid->addWidget(colours_, 2, 1, 1, 3);
    showSaved_ = new QCheckBox("Montrer image dans navigateur", this);
    showSaved_->setChecked(frame().showSavedAnimatedGif == 1);
    grid->addWidget(showSaved_, 3, 1, 1, 3);
    auto* preview = new QPushButton("Aperçu", this);
    grid->addWidget(preview, 4, 1);
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] {
      // The interval is read anew at each flip, so a changed value takes effect from the next
      // frame without a restart: 25 gives 250 ms.
      timer_->start(ClampedAnimationInterval(shell().nAniint) * 10);
      phase_ = !phase_;
      thumbnail_->Show(phase_ ? frames_.right.get() : frames_.left.get());
    });
    connect(interval_, &QSpinBox::valueChanged, this, [](int v) {
      shell().nAniint = v;
      WriteSettingString("nAniint", std::to_string(v));
    });
    connect(colours_, &QComboBox::currentIndexChanged, this, [this](int i) {
      // The timer stands still while the frames are replaced; Rebuild starts it again. The full
      // reduced image was made with the old colours and is dropped as well.
      timer_->stop();
      saveState().reducedSaveImage.reset();
      shell().nGensyoku = i;
      WriteSettingString("nGensyoku", std::to_string(i));
      Rebuild();
    });
    connect(preview, &QPushButton::clicked, this, [this] {
      CaptionProgressScope caption(window());
      previewWindow_.reset();
      SaveState& s = saveState();
      // Reduced once and left in the save state, so opening the preview again with the same
      // colours is quick.
      if (!s.reducedSaveImage) s.reducedSaveImage = ReduceDibColors(s.saveImage.get(), ReductionParamsOf(shell()), TitleProgress(shell().progressTitleWindow));
      if (!s.reducedSaveImage) return;
      const int W = GetDibWidth(s.reducedSaveImage.get()), H = GetDibHeight(s.reducedSaveImage.get());
      SharedDib left = CropDib(Boxes(nullptr), s.reducedSaveImage.get(), 0, 0, W / 2, H);
      // W / 2 * 2 drops the odd last column: with a width of 1001 the eyes are 0..500 and
      // 500..1000, both 500 wide.
      SharedDib right = CropDib(Boxes(nullptr), s.reducedSaveImage.get(), W / 2, 0, W / 2 * 2, H);
      previewWindow_ = std::make_unique<PreviewWindow>(std::move(left), std::move(right), window());
      previewWindow_->show();
    });
    Rebuild();
  }
  // Deleting the panel is what stores the browser choice, so the caller must do it before reading
  // that choice.
  ~AnimatedGifPanel() override {
    frame().showSavedAnimatedGif = showSaved_->isChecked() ? 1 : 0;
    previewWindow_.reset();
    SetUiProgressTarget(UiProgressTarget::StatusBar);
  }

 private:
  // Starts with the left eye again, so phase_ and the shown frame agree.
  void Rebuild() {
    frames_ = MakeAnimatedThumbnails(saveState().saveImage.get());
    phase_ = false;
    thumbnail_->Show(frames_.left.get());
    timer_->start(ClampedAnimationInterval(shell().nAniint) * 10);
  }

  ThumbnailArea* thumbnail_;
  QSpinBox* interval_;
  QComboBox* colours_;
  QCheckBox* showSaved_;
  QTimer* timer_;
  AnimatedThumbnails frames_;
  bool phase_ = false;
  std::unique_ptr<PreviewWindow> previewWindow_;
};

// The extension of a type's first pattern ("*.JPG" gives "jpg"); empty for
// a pattern that names none.
QString TypeSuffix(const std::string& pattern) {
  // Only the first of several patterns counts: "*.JPG *.JPEG" gives "jpg". "*.*" and a bare "*."
  // give nothing, and the caller then uses the request's default extension.
  const std::string first = pattern.substr(0, pattern.find(' '));
  if (first.size() < 3 || first.compare(0, 2, "*.") != 0 || first.find_first_of("*?", 2) != std::string::npos) return {};
  return QString::fromStdString(first.substr(2)).toLower();
}

}  // namespace

// Runs the dialog with the panel its template name asks for. A cancelled dialog returns an empty
// path, and filterIndex counts from 1 as in the request. At least one filter is needed.
SaveDialogResult RunHookedSaveDialog(QWidget* parent, const SaveDialogRequest& request) {
  QStringList filters;
  for (const SaveFilter& f : request.filters)
    filters << QString::fromStdString(f.name + " (" + f.pattern + ")");
  FileDialogHost dialog(parent, QString::fromStdString(request.title), QString::fromStdString(request.folder),
                        filters.join(";;"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The dialog asks nothing about an existing file: the command asks through
  // the file door about the very file there, so that a Yes replaces only it.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  // A name typed without an extension takes the chosen type's.
  auto followType = [&dialog, &request](int index) {
    const QString suffix = index >= 0 && size_t(index) < request.filters.size()
                               ? TypeSuffix(request.filters[size_t(index)].pattern)
                               : QString();
    dialog.setDefaultSuffix(suffix.isEmpty() ? QString::fromStdString(request.defaultExtension) : suffix);
  };
  const int index = std::clamp(request.filterIndex - 1, 0, int(filters.size()) - 1);
  dialog.selectNameFilter(filters.value(index));
  // Called by hand for the first filter, since the signal is connected only below.
  followType(index);
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog, followType](const QString& filter) { followType(int(dialog.nameFilters().indexOf(filter))); });
  dialog.selectFile(QString::fromStdString(request.fileName));
  if (request.templateName == "SAVANIOPTION") dialog.SetPanel(new AnimatedGifPanel(&dialog));
  else dialog.SetPanel(new SaveOptionsPanel(&dialog, request, request.templateName == "SAVMPOPTION"));
  SaveDialogResult result;
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    result.path = dialog.selectedFiles().first().toStdString();
    // A filter that is not found gives -1 + 1 = 0, which the next line turns into the first entry.
    result.filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (result.filterIndex < 1) result.filterIndex = 1;
  }
  delete dialog.panel();  // the panel writes its settings before the command reads them
  return result;
}

}  // namespace lentiva
