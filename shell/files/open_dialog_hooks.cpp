/*
 * Runs the open dialog and its side panel with preview, load options and JPEG rotation.
 * RunHookedOpenDialog passes each new selection to Select, which skips repeats; LoadPreview then
 * chooses a decoder from the file's last three letters and fills the picture and text lines that
 * paintEvent and the labels show. The option boxes write straight into the shared frame, shell and
 * overlay state, so the load that follows finds them there. exifOrientation() carries the
 * orientation between the file readers, the buttons and the writer. Close must follow the dialog
 * on every way out, since it saves the settings and gives progress back to the status bar.
 */
#include "shell/files/open_dialog_hooks.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>

#include "core/bmp_file.h"
#include "core/crop_resize.h"
#include "core/dib_qimage.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "formats/das_file.h"
#include "formats/exif_reader.h"
#include "formats/file_bytes.h"
#include "formats/format_registry.h"
#include "formats/gif_reader.h"
#include "formats/jpeg_reader.h"
#include "formats/png_file.h"
#include "formats/susie_plugin.h"
#include "formats/tiff_file.h"
#include "platform/file_door.h"
#include "platform/safe_file.h"
#include "shell/files/file_dialog_host.h"
#include "shell/base/frame_settings.h"
#include "shell/base/frame_state.h"
#include "shell/state/codec_params.h"
#include "shell/state/edit_state.h"
#include "shell/state/geometry_params.h"
#include "shell/state/shell_state.h"
#include "shell/state/ui_progress.h"

namespace lentiva {
namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Fills "%d" and "%s" in order.
std::string Fill(std::string text, std::initializer_list<std::string> args) {
  size_t from = 0;
  for (const std::string& a : args) {
    // Takes "%" and the character after it as a placeholder without checking which letter it is.
    // "%d x %d" with 640 and 480 gives "640 x 480"; arguments without a placeholder are dropped.
    size_t at = text.find('%', from);
    if (at == std::string::npos || at + 1 >= text.size()) break;
    text.replace(at, 2, a);
    // Goes on behind the inserted text, so a "%" in a file name is not filled in turn.
    from = at + a.size();
  }
  return text;
}

// The left thumbnail of a DAS or IOS container, decoded from the bytes the
// container reader located, and the eyes' sizes from its header. None for a
// file that does not read as a container, has sizes no image can have, or
// whose thumbnail does not decode.
DibPtr LoadDasPreview(const std::string& path, DasHeader& header) {
  DasContents c;
  if (!ReadDasContents(path, true, c) || c.blocks.empty()) return nullptr;
  const DasHeader& h = c.header;
  // The header comes from the file, so its sizes are checked before they are shown as the
  // picture's sizes.
  for (int32_t side : {h.leftWidth, h.leftHeight, h.rightWidth, h.rightHeight})
    if (side < 1 || side > kMaxDibSide) return nullptr;
  const auto [offset, length] = c.blocks[0];
  // Offset and length of the first block point into c.bytes, so `c` must outlive the decoding.
  DibPtr thumbnail =
      LoadJpegMemoryAsDib(reinterpret_cast<const uint8_t*>(c.bytes.data()) + offset, length, nullptr, nullptr, 0, UiProgress());
  // The caller's header is filled only together with a picture, so it keeps its initial values on
  // failure.
  if (thumbnail) header = h;
  return thumbnail;
}

// The position in this array is the layout number and also the index into the texts: 2983 stands
// at 2 and sets layout 2. Reordering one array alone would give buttons the wrong meaning.
constexpr int kLayoutButtons[] = {2981, 2982, 2983, 2984, 2985, 2986, 2987, 2988, 2989};
// Button texts as Qt reads them: "&&" shows one "&".
constexpr const char* kLayoutTexts[] = {"Côte-à-Côte",       "Dessus-Dessous", "Entrelacé",      "Anaglyphe (N&&B)", "SIS",
                                        "Anaglyphe (Couleur)", "Tri-Delta (HH)", "Tri-Delta (BB)", "G-D-G"};

// Each template words its preview switch in its own way.
const char* PreviewBoxText(const std::string& templateName) {
  if (templateName == "OPNOPTIONW") return "Monter aperçu";
  if (templateName == "OPNOPTIONOL") return "Aperçu";
  return "Afficher aperçu";
}

}  // namespace

// Returns the kind that LoadPreview switches on: 10 for no preview, 9 for a plug-in format,
// otherwise the kind of the built-in format row.
int PreviewKindOf(const std::string& path, const std::vector<std::string>& pluginExtensions) {
  if (path.size() < 3) return 10;
  const std::string tail = Upper(path.substr(path.size() - 3));
  int kind = 10;
  for (const std::string& patterns : pluginExtensions) {
    size_t start = 0;
    // "<=" lets the last piece through, even an empty one; start then becomes size + 1 and ends
    // the loop.
    while (start <= patterns.size()) {
      size_t end = patterns.find(';', start);
      if (end == std::string::npos) end = patterns.size();
      std::string ext = Upper(patterns.substr(start, end - start));
      // Compares the last three letters, so "*.mag" and "mag" both match "X.MAG". Shorter
      // extensions do not match.
      if (ext.size() >= 3 && ext.substr(ext.size() - 3) == tail) kind = 9;
      start = end + 1;
    }
  }
  // The program's own formats go before the plug-ins, by the last three
  // letters ("x.mpeg" is a JPEG).
  if (const FormatRow* row = FormatOfLastThreeLetters(path); row && row->previewKind) kind = row->previewKind;
  return kind;
}

std::string PreviewTypeName(int kind, const std::string& path) {
  // The first row of a preview kind names it; a format that another loader
  // shows under another name (MPO) keeps its own name.
  auto firstOfKind = [](int k) -> const FormatRow* {
    // Rows with kind 0 have no preview, so a kind of 0 finds no name.
    for (const FormatRow& row : Formats())
      if (k > 0 && row.previewKind == k) return &row;
    return nullptr;
  };
  for (const FormatRow& row : Formats())
    for (std::string_view e : row.extensions)
      if (!e.empty() && path.size() > e.size() && path[path.size() - e.size() - 1] == '.' && EndsWithNoCase(path, e))
        if (const FormatRow* first = firstOfKind(row.previewKind); first && first->previewName != row.previewName)
          return std::string(row.previewName);
  const FormatRow* named = firstOfKind(kind);
  return named ? std::string(named->previewName) : std::string("Susie plug-in File");
}

std::string ColourDepthText(int bitCount) {
  switch (bitCount) {
    case 24: return LoadResString(2556);
    case 16: return LoadResString(2557);
    case 8: return LoadResString(2558);
    case 4: return LoadResString(2559);
    case 1: return LoadResString(2560);
    // An unlisted depth gives an empty text, which leaves the size line's placeholder blank.
    default: return {};
  }
}

std::string PreviewSizeLine(int reportedWidth, int reportedHeight, int previewWidth, int previewHeight,
                            int bitCount) {
  const std::string colours = ColourDepthText(bitCount);
  // Negative reported sizes mean the real size is unknown, so a text with the colours alone is
  // used.
  if (reportedWidth < 0 || reportedHeight < 0) return Fill(LoadResString(2561), {colours});
  // Zero means the loader reported nothing, and the decoded size is shown: 0 x 0 with a 640 x 480
  // preview reads 640 and 480. A reported size goes first because the decoded picture may be a
  // reduced one.
  const bool reported = reportedWidth > 0 && reportedHeight > 0;
  return Fill(LoadResString(2562), {std::to_string(reported ? reportedWidth : previewWidth),
                                    std::to_string(reported ? reportedHeight : previewHeight), colours});
}

std::string PreviewPairSizeLine(int leftWidth, int leftHeight, int rightWidth, int rightHeight, int bitCount) {
  return Fill(LoadResString(2563), {std::to_string(leftWidth), std::to_string(leftHeight), std::to_string(rightWidth),
                                    std::to_string(rightHeight), ColourDepthText(bitCount)});
}

// Limits the longer side to 160 and keeps the proportions: 800 x 600 gives 160 x 120, and 100 x 50
// stays as it is. The product is formed in 64 bits so that large sides do not overflow.
ShownSize PreviewShownSize(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  if (width > height) {
    int w = std::min(width, 160);
    return {w, int(int64_t(height) * w / width)};
  }
  int h = std::min(height, 160);
  return {int(int64_t(width) * h / height), h};
}

int OrientationOfButton(int button, bool mirrored) {
  // Gives the Exif orientation of a rotation button: 8, 6 and 3 for the turned ones, 1 for the
  // initial one. With the mirror box on, these become 5, 7, 4 and 2, so 1262 mirrored gives 7.
  // RotationButtonOf and IsMirroredOrientation are the inverse, and the three must change
  // together.
  int o = button == 1260 ? 8 : button == 1262 ? 6 : button == 1263 ? 3 : 1;
  if (!mirrored) return o;
  return o == 8 ? 5 : o == 1 ? 2 : o == 6 ? 7 : 4;
}

int RotationButtonOf(int orientation) {
  switch (orientation) {
    case 3: case 4: return 1263;
    case 5: case 8: return 1260;
    case 6: case 7: return 1262;
    // Covers 1 and 2, the unturned orientations, and also values outside the range.
    default: return 1261;
  }
}

bool IsMirroredOrientation(int o) { return o == 2 || o == 4 || o == 5 || o == 7; }

// Splits at the quotes, so names sit in the odd pieces. /p/"a.jpg" "b.jpg" gives the pieces /p/,
// a.jpg, a blank, b.jpg and an empty one, hence /p/a.jpg and /p/b.jpg.
PairSelection SplitPairSelection(const std::string& text) {
  std::vector<std::string> pieces(1);
  int quotes = 0;
  for (char c : text) {
    if (c == '"') {
      ++quotes;
      // Two names are enough; a fifth quote ends the scan, and further files are ignored.
      if (pieces.size() == 5) break;
      pieces.emplace_back();
      continue;
    }
    pieces.back() += c;
  }
  PairSelection pair;
  // Fewer than four quotes mean no complete second name, and the caller then treats the text as a
  // plain path.
  if (quotes >= 4 && pieces.size() >= 4) {
    pair.chosen = true;
    pair.left = pieces[0] + pieces[1];
    pair.right = pieces[0] + pieces[3];
  }
  return pair;
}

// Changes a temporary copy and puts it in place of the file once the orientation was written, so a
// failure on the way leaves the original untouched.
int WriteJpegOrientationSafely(const std::string& path, int orientation) {
  struct stat st{};
  // A link stays a link, and the file it names is not changed through it.
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return ExifCannotUpdate;
  // This second call also fills `st` with the times that are put back at the end.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ExifCannotOpen;
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes, kMaxWholeFileBytes)) return ExifCannotOpen;
  platform::SafeFileWriter out(path, platform::Existing::Agreed);
  // The flush is needed because ReadJpegExif works on the temporary file by its path and would
  // miss bytes still in the stream's buffer.
  if (!out.Open() || !out.Write(bytes.data(), bytes.size()) || std::fflush(out.Stream()) != 0) return ExifCannotUpdate;
  std::string folder;
  CreateTempFolder(folder);
  const std::string thumbnail = folder.empty() ? std::string() : JoinPath(folder, "MT000.TMP");
  // The new value travels through this shared variable; ReadJpegExif takes no orientation
  // argument, so it must be set before the call.
  exifOrientation() = orientation;
  int result = ReadJpegExif(out.TempPath(), thumbnail, nullptr, nullptr, ExifAccessMode::WriteOrientation);
  if (!thumbnail.empty()) (void)platform::RemoveOwnFile(thumbnail);  // scratch of the private folder
  if (result != ExifThumbnailWritten && result != ExifPresent) return result;  // the original stays as it was
  if (!out.Commit()) return ExifCannotUpdate;
  // Puts back access and modification time, so that a rotation does not change the order of a
  // folder sorted by date.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
  return result;
}

// Builds the controls that the template calls for and fills them from the current state. The
// object names are the control numbers, by which Rotate's callers and LoadPreview identify the
// buttons.
OpenDialogPanel::OpenDialogPanel(const std::string& templateName, QWidget* parent)
    : QWidget(parent), template_(templateName) {
  setObjectName(QString::fromStdString(templateName));
  FrameState& f = frame();
  ShellState& s = shell();
  SetUiProgressTarget(UiProgressTarget::Silent);  // silent while the dialog is open
  if (s.inputStereoLayout > 9) s.inputStereoLayout = 0;
  f.openPreviewOn = ReadStoredInt(kOpenPreview);
  f.nFitSize = ReadSettingInt("nFitSize") == 1 ? 1 : 0;  // a check box: on only as 1

  auto* outer = new QHBoxLayout(this);
  auto* options = new QVBoxLayout;
  outer->addLayout(options, 1);
  if (templateName == "OPNOPTIONW")
    options->addWidget(new QLabel(QString::fromUtf8("Vous pouvez sélectionner plusieurs couples G/D en une seule fois. "), this));
  previewBox_ = new QCheckBox(QString::fromUtf8(PreviewBoxText(templateName)), this);
  previewBox_->setObjectName("1231");
  previewBox_->setChecked(f.openPreviewOn == 1);
  // Connected after setChecked, so the initial state does not fire the handler; the labels it
  // clears are created further down.
  connect(previewBox_, &QCheckBox::toggled, this, [this](bool on) {
    frame().openPreviewOn = on ? 1 : 0;
    if (on) {
      std::string path = previewPath_;
      // Without this, Select would see the same path as before and return without loading. The
      // path is copied first because Select writes previewPath_ itself.
      lastPath_.clear();
      Select(path);
    } else {
      typeLine_->clear();
      sizeLine_->clear();
      ShowRotation(false);
      preview_.reset();
    }
    update();
  });
  options->addWidget(previewBox_);
  if (templateName == "OPNOPTIONOL") {
    const std::pair<int, const char*> boxes[] = {{3265, "Image superposition côte-à-côte"},
                                                 {3294, "Conserver rapport d'aspect L/H"}};
    for (auto [id, text] : boxes) {
      // The reference leads to the lasting overlay state and not to a loop variable, so the
      // handler below may keep using it after the loop.
      int& value = id == 3265 ? overlayState().overlaySideBySide : overlayState().overlayKeepAspect;
      auto* box = new QCheckBox(QString::fromUtf8(text), this);
      box->setObjectName(QString::number(id));
      box->setChecked(value == 1);
      connect(box, &QCheckBox::toggled, this, [&value](bool on) { value = on ? 1 : 0; });
      options->addWidget(box);
    }
  } else {
    auto* fit = new QCheckBox(QString::fromUtf8("Ouvrir en taille normale"), this);
    fit->setObjectName("2980");
    fit->setChecked(f.nFitSize == 1);
    connect(fit, &QCheckBox::toggled, this, [](bool on) { frame().nFitSize = on ? 1 : 0; });
    options->addWidget(fit);
    auto* swap = new QCheckBox(QString::fromUtf8(templateName == "OPNOPTIONW" ? "Échanger G/D" : "Échanger Gauche/Droite"), this);
    swap->setObjectName("3141");
    swap->setChecked(f.swapOnLoad == 1);
    connect(swap, &QCheckBox::toggled, this, [](bool on) { frame().swapOnLoad = on ? 1 : 0; });
    options->addWidget(swap);
  }
  if (templateName == "OPNOPTIONS") {
    auto* group = new QGroupBox(QString::fromUtf8("Format Stéréo"), this);
    auto* grid = new QGridLayout(group);
    for (int i = 0; i < 9; ++i) {
      auto* radio = new QRadioButton(QString::fromUtf8(kLayoutTexts[i]), group);
      radio->setObjectName(QString::number(kLayoutButtons[i]));
      radio->setChecked(s.inputStereoLayout == i);
      const int layout = i;
      connect(radio, &QRadioButton::toggled, this, [layout](bool on) {
        // Choosing another button fires toggled twice, off for the old one and on for the new one;
        // only the second may store its layout.
        if (on) shell().inputStereoLayout = layout;
      });
      grid->addWidget(radio, i / 3, i % 3);
    }
    options->addWidget(group);
  }
  auto* rotation = new QHBoxLayout;
  auto* rotationGroup = new QButtonGroup(this);
  const std::pair<int, const char*> buttons[] = {
      {1260, "Rotation G"}, {1261, "Initiale"}, {1262, "Rotation D"}, {1263, "Inverser"}};
  for (const auto& [buttonId, text] : buttons) {
    // A plain copy, since structured bindings cannot be captured by a lambda before C++20.
    const int id = buttonId;
    auto* radio = new QRadioButton(QString::fromUtf8(text), this);
    radio->setObjectName(QString::number(id));
    rotationGroup->addButton(radio, id);
    rotation_.push_back(radio);
    rotation->addWidget(radio);
    // clicked reports the user's action only. With toggled, the setChecked calls in LoadPreview
    // would call Rotate and rewrite the file just for showing it.
    connect(radio, &QRadioButton::clicked, this, [this, id] { Rotate(id); });
  }
  mirrorBox_ = new QCheckBox(QString::fromUtf8("Retournement horizontal après la rotation"), this);
  mirrorBox_->setObjectName("1264");
  connect(mirrorBox_, &QCheckBox::clicked, this, [this] {
    // The mirror has no orientation of its own: the checked rotation is applied again with the new
    // mirror state.
    for (QRadioButton* r : rotation_)
      if (r->isChecked()) Rotate(r->objectName().toInt());
  });
  rotation->addWidget(mirrorBox_);
  options->addLayout(rotation);
  rotation_[1]->setChecked(true);
  // Needs both the buttons and the mirror box to exist. They stay hidden until a file with an
  // orientation is previewed.
  ShowRotation(false);

  auto* previewColumn = new QVBoxLayout;
  previewArea_ = new QWidget(this);
  previewArea_->setObjectName("1232");
  // Matches the limit of 160 in PreviewShownSize. The widget merely keeps the place free;
  // paintEvent of the panel draws there.
  previewArea_->setFixedSize(160, 160);
  previewColumn->addWidget(previewArea_);
  typeLine_ = new QLabel(this);
  typeLine_->setObjectName("1234");
  sizeLine_ = new QLabel(this);
  sizeLine_->setObjectName("1238");
  previewColumn->addWidget(typeLine_);
  previewColumn->addWidget(sizeLine_);
  outer->addLayout(previewColumn);
}

OpenDialogPanel::~OpenDialogPanel() = default;

// Called after the dialog has ended, accepted or not, so the preview switch and the size option
// are remembered even after Cancel.
void OpenDialogPanel::Close() {
  preview_.reset();
  WriteSettingString(kOpenPreview.key, std::to_string(frame().openPreviewOn));
  WriteSettingString("nFitSize", std::to_string(frame().nFitSize));
  SetUiProgressTarget(UiProgressTarget::StatusBar);
}

QString OpenDialogPanel::typeLine() const { return typeLine_->text(); }
QString OpenDialogPanel::sizeLine() const { return sizeLine_->text(); }
// isHidden tells whether the buttons were hidden on purpose; isVisible would also be false while
// the panel's window is not shown.
bool OpenDialogPanel::rotationShown() const { return !rotation_[0]->isHidden(); }

void OpenDialogPanel::ShowRotation(bool shown) {
  for (QRadioButton* r : rotation_) r->setVisible(shown);
  mirrorBox_->setVisible(shown);
}

void OpenDialogPanel::Select(const std::string& pathText) {
  // The dialog may report the same file again, and decoding it twice would be wasted work.
  if (pathText == lastPath_) return;
  lastPath_ = pathText;
  pair_ = SplitPairSelection(pathText);
  // Of two marked files the right one is previewed.
  const std::string path = pair_.chosen ? pair_.right : pathText;
  // Remembered even with the preview switched off, so that switching it on can load the file at
  // once.
  previewPath_ = path;
  if (frame().openPreviewOn != 1) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  LoadPreview(path);
}

// Drops the old preview first, so that an unknown or unreadable file does not keep the former
// picture and texts on view.
void OpenDialogPanel::LoadPreview(const std::string& path) {
  preview_.reset();
  typeLine_->clear();
  sizeLine_->clear();
  const int kind = PreviewKindOf(path, susiePlugins().susieFormatExtensions);
  if (kind == 10) {
    update();
    return;
  }
  // 100 lies outside 1 to 8 and stands for no orientation. It must be set before decoding, or the
  // value of the file shown before would seem to belong to this one.
  exifOrientation() = 100;
  int fullWidth = 0, fullHeight = 0;
  DasHeader das;
  switch (kind) {
    case 4: case 5: preview_ = LoadBmpAsDib(path, UiProgress()); break;
    case 6:
      preview_ = LoadTiffAsDib(path, DecodeOptionsOf(shell(), UiProgress()));
      // Second attempt for TIFF files that the first reader does not take.
      if (!preview_) preview_ = LoadTiffRgbaAsDib(path, DecodeOptionsOf(shell(), UiProgress()));
      break;
    // Only this loader reports the full size; for the other kinds both values stay 0 and the
    // decoded size is shown.
    case 1: case 3: preview_ = LoadOrientedJpegAsDib(path, &fullWidth, &fullHeight, 1, UiProgress()); break;
    case 7: preview_ = LoadGifAsDib(path, DecodeOptionsOf(shell(), UiProgress())); break;
    case 8: preview_ = LoadPngAsDib(path, DecodeOptionsOf(shell(), UiProgress())); break;
    case 9:
      // Asks the plug-ins in turn and stops at the first that returns a picture.
      for (int i = 0; i < susiePlugins().susiePluginCount() && !preview_; ++i) preview_ = LoadImageWithSusiePlugin(path, i);
      break;
    case 2: preview_ = LoadDasPreview(path, das); break;
    default: break;
  }
  const int orientation = exifOrientation();
  // Orientation 7, for example, checks the mirror box and button 1262. This comes before the test
  // for a picture, so the buttons follow the file's tag even when decoding failed.
  if (orientation >= 1 && orientation <= 8) {
    ShowRotation(true);
    mirrorBox_->setChecked(IsMirroredOrientation(orientation));
    for (QRadioButton* r : rotation_) r->setChecked(r->objectName().toInt() == RotationButtonOf(orientation));
  } else {
    ShowRotation(false);
  }
  if (!preview_) {
    update();
    return;
  }
  // Size and depth are taken before the reduction below, so the text lines describe the picture as
  // it was decoded.
  const int w = GetDibWidth(preview_.get()), h = GetDibHeight(preview_.get());
  const int bits = GetDibBitCount(preview_.get());
  shown_ = PreviewShownSize(w, h);
  typeLine_->setText(QString::fromStdString(Fill(LoadResString(2555), {PreviewTypeName(kind, path)})));
  sizeLine_->setText(QString::fromStdString(
      kind == 2 ? PreviewPairSizeLine(das.leftWidth, das.leftHeight, das.rightWidth, das.rightHeight, bits)
                : PreviewSizeLine(fullWidth, fullHeight, w, h, bits)));
  // Keep only four times the shown size of a large picture.
  if (w > 1024 || h > 1024) {
    // A 4000 x 3000 picture is shown at 160 x 120 and kept at 640 x 480. If the reduction fails,
    // the large picture stays and is still drawn at the shown size.
    DibPtr small = CropResizeDib(Boxes(nullptr), preview_.get(), shown_.width * 4, shown_.height * 4, OverlapOrigins{}, 0, ViewResampleQualityOf(shell()));
    if (small) preview_ = std::move(small);
  }
  update();
}

// Writes the chosen orientation into the file itself and then reads the file again. The result of
// the write is not needed: the reload sets the buttons by what the file now holds, so a failed
// write shows the old orientation.
void OpenDialogPanel::Rotate(int button) {
  if (previewPath_.empty()) return;
  const int orientation = OrientationOfButton(button, mirrorBox_->isChecked());
  preview_.reset();
  WriteJpegOrientationSafely(previewPath_, orientation);
  LoadPreview(previewPath_);
  // The keys go back to the file list, as before the click.
  if (QWidget* dialog = window())
    for (const char* name : {"listView", "treeView"})
      if (auto* list = dialog->findChild<QWidget*>(name); list && list->isVisible()) {
        list->setFocus(Qt::OtherFocusReason);
        break;
      }
}

void OpenDialogPanel::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!preview_ || shown_.width <= 0) return;
  QImage image = DibToQImage(preview_.get());
  QPainter painter(this);
  // Drawn on the panel at the position of the empty preview area; the painter scales the picture
  // to the shown size.
  painter.drawImage(QRect(previewArea_->pos(), QSize(shown_.width, shown_.height)), image);
}

OpenDialogResult RunHookedOpenDialog(QWidget* parent, const OpenDialogRequest& request) {
  FileDialogHost dialog(parent, QString::fromStdString(request.title), QString::fromStdString(request.folder),
                        QString::fromStdString(request.filter));
  dialog.setFileMode(request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix("jpg");
  if (!request.fileName.empty()) dialog.selectFile(QString::fromStdString(request.fileName));
  // Stays null without a template name; the dialog then runs with no preview and no options.
  OpenDialogPanel* panel = nullptr;
  if (!request.templateName.empty()) {
    panel = new OpenDialogPanel(request.templateName);
    dialog.SetPanel(panel);
    dialog.KeepSizeIn("nOpendlgsize");
    // The dialog updates its selection and typed name after telling of the
    // new current file: they are read once it has.
    auto select = [&dialog, panel] {
      std::string folder = dialog.directory().absolutePath().toStdString();
      std::string typed = dialog.TypedName().toStdString();
      // A quote in the typed name means several files are marked. The folder is put before the
      // quoted names, the form SplitPairSelection takes apart.
      std::string text = typed.find('"') != std::string::npos ? JoinPath(folder, typed)
                         : dialog.selectedFiles().isEmpty() ? std::string()
                                                             : dialog.selectedFiles().front().toStdString();
      panel->Select(text);
    };
    QObject::connect(&dialog, &QFileDialog::currentChanged, panel, select, Qt::QueuedConnection);
  }
  OpenDialogResult result;
  const bool accepted = dialog.exec() == QDialog::Accepted;
  const QStringList files = dialog.selectedFiles();
  // Runs before the early return below, so that a cancelled dialog also restores the progress
  // display.
  if (panel) panel->Close();
  if (!accepted || files.isEmpty()) return result;
  result.path = files.front().toStdString();
  // Takes the first two files as left and right in the dialog's order and ignores further ones;
  // path holds the first file here too.
  if (request.multiSelect && files.size() >= 2) {
    result.pairChosen = true;
    result.leftName = files[0].toStdString();
    result.rightName = files[1].toStdString();
  }
  return result;
}

}  // namespace lentiva
