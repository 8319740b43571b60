/*
 * Steps through the pictures of a folder or of a slide show list and runs the commands around
 * that. The bus handler set up at the end passes an id to Run; Step settles unsaved changes, moves
 * the index, loads through LoadListEntry or LoadFromFolder and leaves menu, view and title to
 * Tail. Both loaders empty the slots first and end in FinishLoad, which applies the eye exchange.
 * The methods share their state through slideShow(), frame() and shell(), so a value of the shown
 * picture must be read before 2069 is sent. The timer sends that same 2069 and waits while the
 * busy flag is up.
 */
#include "shell/files/next_picture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <strings.h>
#include <QApplication>

#include "core/save_failure.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "formats/das_file.h"
#include "formats/file_lists.h"
#include "formats/image_comment.h"
#include "formats/pair_shift.h"
#include "formats/slide_show_list.h"
#include "formats/slot_loader.h"
#include "formats/stereo_layout.h"
#include "platform/file_door.h"
#include "platform/gui/qt_services.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/same_target.h"
#include "shell/files/open_commands.h"
#include "shell/state/pair_records.h"
#include "shell/files/slide_show_open_dialog.h"
#include "shell/base/download_names.h"
#include "shell/base/frame_state.h"
#include "shell/base/command_bus.h"
#include "shell/base/toolbar_sets.h"
#include "shell/base/ui_port.h"
#include "shell/state/codec_params.h"
#include "shell/state/compose_params.h"
#include "shell/state/geometry_params.h"
#include "shell/state/metadata_params.h"
#include "shell/state/shell_state.h"
#include "shell/state/view_params.h"
#include "shell/state/window_alignment.h"
#include "stereo/alignment_values.h"
#include "stereo/auto_alignment.h"
#include "stereo/display_mode.h"
#include "stereo/stereo_file_loader.h"
#include "stereo/view_builder.h"

namespace lentiva {
namespace {

using namespace platform;

constexpr int kSeparateFiles = int(StereoFileLayout::SeparateFiles);
// In this category a name in the folder list is one eye of a pair, so an ordinary step covers two
// names. In the other categories a name stands for a whole picture and a step covers one.
constexpr int kPairCategory = int(ExtensionCategory::SingleImage);

// The backward ids. Step also ends a running show for them; 2089 differs from 2070 in that Tail
// sends 2090 before the view is built.
bool IsBack(int command) { return command == 2070 || command == 2089; }

// Steps that wrap around and also accept an index outside the list. With n = 5, Forward gives 0
// for 4, for 5 and for -1, and Back gives 4 for 0 and for 5. PlayList and RemoveCurrent depend on
// this when they set the index to the count or to -1. For n = 0 Back gives -1, so the callers here
// test for an empty list first.
int Forward(int i, int n) { return i + 1 >= n || i + 1 < 0 ? 0 : i + 1; }
int Back(int i, int n) { return i - 1 < 0 || i - 1 >= n ? n - 1 : i - 1; }

// A directory part equal to the whole path counts as no folder and gives an empty string. The
// closing slash is dropped except for the root "/", which would otherwise become empty too.
std::string FolderOf(const std::string& path) {
  std::string folder = GetDirectoryPart(path);
  if (folder == path) return {};
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  // The error_code form answers false for a path that cannot be examined, where the other form
  // would throw.
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

bool SameNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Fills the first %s; a text without one comes back unchanged.
std::string WithArgument(std::string text, const std::string& arg) {
  if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, arg);
  return text;
}

// Text 2521 with its two numbers and the target.
std::string PositionWritten(int x, int y, const std::string& target) {
  // Each number takes the first %d still left, so x goes before y. The target goes in last, so
  // that a "%d" inside a file name is not taken for the place of a number.
  std::string text = LoadResString(2521);
  for (int v : {x, y})
    if (size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(v));
  return WithArgument(text, target);
}

// Both values of an alignment file in one replacement, so that a failed write
// leaves the file as it was rather than half changed.
platform::FileStatus WriteAlignmentValues(const std::string& alv, int positionH, int positionV) {
  platform::IniFile ini;
  // The file is read first so that its other lines go back together with the two new values. If it
  // cannot be read, nothing is written and the caller gets EIO to report.
  if (!ini.Load(alv)) return platform::FileStatus::SystemError(EIO, alv);
  ini.Set("Data", "Position_H", std::to_string(positionH));
  ini.Set("Data", "N_Position_V", std::to_string(positionV));
  std::string text;
  for (const std::string& line : ini.Lines()) text += line + "\r\n";
  // Changing this very file is the user's command.
  return platform::WriteWholeFile(alv, text, platform::Existing::Agreed);
}

// Every way out of a step clears the busy flag.
struct BusyGuard {
  // The flag is on or off, not a count: the end of an inner guard would clear it while an outer
  // one is still at work. The slide show timer reads it to hold back a step.
  BusyGuard() { slideShow().nextImageBusy = 1; }
  ~BusyGuard() { slideShow().nextImageBusy = 0; }
};

UrlDownloadFunction& Downloader() {
  // Empty until SetUrlDownloadFunction fills it; Download reports failure while it is empty.
  static UrlDownloadFunction download;
  return download;
}

// Exchanges the eyes by pointing left at slot B and right at slot A, without touching pixels. The
// offsets change sign with the order: (12, -3) becomes (-12, 3). It needs a pair in the normal
// order, because a second call would negate the offsets again and leave the order as it is.
void UseExchangedOrder() {
  PairRecords& pr = pairRecords();
  pr.stereoPair = {&pr.slotRecordB, &pr.slotRecordA};
  currentAlignment().alignOffsetX = -currentAlignment().alignOffsetX;
  currentAlignment().alignOffsetY = -currentAlignment().alignOffsetY;
}

// While a web entry downloads, keys and clicks are held back from the
// program; Esc raises the cancel flag.
class DownloadKeyFilter : public QObject {
 public:
  explicit DownloadKeyFilter(std::atomic<bool>& cancel) : cancel_(cancel) {}
  bool eventFilter(QObject*, QEvent* e) override {
    // A dialog the download opens (credentials) keeps its input.
    if (QApplication::activeModalWidget()) return false;
    // Returning true ends the event here, so that keys, clicks and a close request do not reach
    // the window in the middle of a step. Other events pass, timer events among them, which is why
    // the busy flag has to be up during a download.
    switch (e->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) cancel_ = true;
        return true;
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::Close:
        return true;
      default:
        return false;
    }
  }

 private:
  // A reference, so the flag must outlive the filter. Download declares the flag first and
  // therefore destroys it last.
  std::atomic<bool>& cancel_;
};

// The OpenGL window takes both eyes of the shown pair (shrunk to the
// texture size); with `redraw` it draws them and the title and status follow.
void UploadToOpenGlWindow(bool redraw) {
  NextPictureHooks& hooks = nextPictureHooks();
  if (hooks.uploadOpenGlTextures) hooks.uploadOpenGlTextures();
  if (!redraw) return;
  if (hooks.sendOpenGlMessage) hooks.sendOpenGlMessage(1024);
  ShellState& s = shell();
  UpdateViewTitleAndStatus(WindowTexts(s.mainWindow), pairRecords().stereoPair,
                           ViewParamsOf(s, currentAlignment(), s.zoomPercent, s.displayMode), viewState());
}

}  // namespace

SlideShowState& slideShow() {
  static SlideShowState state;
  return state;
}

NextPictureHooks& nextPictureHooks() {
  static NextPictureHooks hooks;
  return hooks;
}

void SetUrlDownloadFunction(UrlDownloadFunction download) { Downloader() = std::move(download); }

// Command 2074 leaves the index alone in categories other than AllKnown. In the pair category
// StepFolderList then starts at the present right picture, so the pair moves on by one name
// instead of two.
int StepListIndex(int index, int count, int command, int category) {
  if (IsBack(command)) return Back(index, count);
  if (command == 2074 && category != int(ExtensionCategory::AllKnown)) return index;
  return Forward(index, count);
}

// The counterpart of StepListIndex for the second folder. The empty list is answered first because
// Back would give -1 for it.
int StepPartnerIndex(int index, int count, int command) {
  if (count <= 0) return 0;
  if (IsBack(command)) return Back(index, count);
  if (command == 2074) return index;
  return Forward(index, count);
}

// In the pair category the index stands on the right picture of the shown pair. With six names and
// index 1, a forward step shows 2 and 3 and leaves index 3, while 2074 shows 1 and 2 and leaves
// index 2. The 2074 case uses the index as it stands, so it must already lie within the names.
// Both ends wrap, so with an odd count a pair can join the last name to the first.
bool StepFolderList(const std::vector<std::string>& names, int index, int command, int category, FolderStep& out) {
  const int n = int(names.size());
  if (n == 0) return false;
  int i = StepListIndex(index, n, command, category);
  if (category != kPairCategory) {
    out = {"", names[size_t(i)], i};
    return true;
  }
  const bool back = IsBack(command);
  // Going back from index 3, the step above gave 2, the left picture of the shown pair. This one
  // gives 1, and the next gives 0. The names were thus met right picture first, so they are
  // swapped below and the index returns to 1, the right picture of the new pair 0 and 1.
  if (back) i = Back(i, n);
  out.left = names[size_t(i)];
  i = back ? Back(i, n) : Forward(i, n);
  out.right = names[size_t(i)];
  if (back) {
    i = Forward(i, n);
    std::swap(out.left, out.right);
  }
  out.index = i;
  return true;
}

// An entry ending in a slash, "." or ".." names a folder and cannot be stored as a file; Download
// refuses it before choosing a place.
bool WebEntryNamesAFile(const std::string& entry) {
  const std::string name = GetFileNamePart(entry);
  return !name.empty() && name != "." && name != "..";
}

std::string WebEntryFileName(const std::string& entry) { return SavedDownloadName(GetFileNamePart(entry)); }

// Only the extension of the entry is kept: with the stem "TMP", a saved name ending in ".jpg"
// gives "TMP.jpg". An empty saved name gives "TMP.URL".
std::string WebEntryOwnName(const std::string& entry, const std::string& stem) {
  const std::string name = WebEntryFileName(entry);
  return stem + "." + (name.empty() ? std::string("URL") : GetFileExtension(name));
}

// The slash stays as it is so that subfolders work: "a b/c#1.jpg" becomes "a%20b/c%231.jpg". A
// percent sign is encoded as well, so the entry must be a plain name, not one already encoded. The
// base is put in front unchanged and has to bring its own closing slash.
std::string WebEntryUrl(const std::string& baseUrl, const std::string& entry) {
  return baseUrl + QUrl::toPercentEncoding(QString::fromStdString(entry), "/").toStdString();
}

// Ids not listed here have no effect. The list builder's 2158 is taken out by the bus handler
// before it gets this far.
void NextPictureCommands::Run(int id) {
  switch (id) {
    case 2069: case 2070: case 2074: case 2088: case 2089: Step(id); break;
    case 2071: ToggleSlideShow(); break;
    case 2159: OpenList(); break;
    case 2160: PlayList(); break;
    case 2178: ChooseEditList(); break;
    case 2177: AppendShown(); break;
    case 2179: RemoveCurrent(); break;
    case 2126: WriteAlignment(); break;
    case 2233: WriteAlignmentToAll(); break;
    case 2012: ExchangeEyes(); break;
    case 2035: TogglePanorama(); break;
    case 2175: AutoScroll(false); break;
    case 2188: AutoScroll(true); break;
  }
}

// On false the callers give up their command and leave the shown pair in place.
bool NextPictureCommands::AskToSaveModified() {
  // The question ends the slide show.
  if (frame().imageModified == 1) shell().slideShowRunning = 0;
  return AskToSaveChangedPair(*host_.ui, [this](int id) { host_.services.Send(id); });
}

// The unsaved changes are settled before an index or a slot is touched, so a refusal leaves the
// picture as it was. The index moves before the load, so an entry that fails is passed over by the
// next step instead of being tried again.
void NextPictureCommands::Step(int id) {
  BusyGuard busy;
  FrameState& f = frame();
  ShellState& s = shell();
  slideShow().alignmentComputed = 0;
  if (!AskToSaveModified()) return;
  const bool listOpen = f.slideShowListMode >= 1;
  // The folder refresh would overwrite the list's count and index.
  if (s.slideShowRunning == 0 && !f.rightFileName.empty() && !listOpen) RefreshFolder();
  // The default for this step; LoadListEntry replaces it when the entry brings an interval of its
  // own.
  f.slideShowEntryInterval = f.SlideTime;
  f.openedFromCommandLine = 0;
  if (IsBack(id)) s.slideShowRunning = 0;
  bool loaded = false;
  if (listOpen) {
    if (s.imageListCount <= 0) return;
    s.imageListIndex = StepListIndex(s.imageListIndex, s.imageListCount, id, f.imageListCategory);
    loaded = LoadListEntry();
  } else {
    loaded = LoadFromFolder(id);
  }
  if (loaded) Tail(id);
}

// Builds the lists anew from disk, so that files added or deleted since the last step are counted.
// Step leaves this out while a show runs; the show then goes on with the lists it has.
void NextPictureCommands::RefreshFolder() {
  FrameState& f = frame();
  FolderLists& lists = folderLists();
  ImageFileList& list = lists.imageList;
  if (list.count() == 0) return;
  // A copy, because the list it comes from is rebuilt below. The clamp keeps an index outside the
  // list from reading past its ends.
  const std::string current = list.names[size_t(std::clamp(list.index, 0, list.count() - 1))];
  if (f.imageListCategory == kPairCategory) {
    f.leftFileName = JoinPath(f.OpenFolder, current);
    ImageFileList& partner = lists.partnerImageList;
    if (partner.count() > 0)
      f.rightFileName =
          JoinPath(f.rightFileFolder, partner.names[size_t(std::clamp(partner.index, 0, partner.count() - 1))]);
    SetImageListPosition(shell(), BuildImageList(f.leftFileName, ExtensionCategory::SingleImage));
    BuildPartnerImageList(f.rightFileName, ExtensionCategory::SingleImage);
    if (list.count() > 0) {
      // The list was rebuilt around the left name. If the following name is the right picture of
      // the pair, the index moves onto it, since StepFolderList counts from the right picture;
      // otherwise the next step would show the right picture again as a left one.
      const int next = Forward(list.index, list.count());
      if (SameNoCase(JoinPath(f.OpenFolder, list.names[size_t(next)]), f.rightFileName)) list.index = next;
    }
  } else {
    f.rightFileName = JoinPath(f.OpenFolder, current);
    std::string ext = GetFileExtension(f.rightFileName);
    LowerCaseDbcs(ext);
    // The rebuilt list holds pictures of the kind now shown: an "mpo" or "das" extension narrows
    // it, whatever its case, because the extension was lowered first.
    SetImageListPosition(shell(), BuildImageList(f.rightFileName,
                   ext == "mpo"   ? ExtensionCategory::MpoOnly
                   : ext == "das" ? ExtensionCategory::DasOrIos
                                  : ExtensionCategory::AllKnown));
    f.imageListCategory = int(ExtensionCategory::AllKnown);
  }
  shell().imageListIndex = list.index;
  shell().imageListCount = list.count();
}

// The slots emptied for a new picture; the eye exchange stays as the user set it.
static void ClearPairForLoad(const NextPictureCommands::Host& host, int offsetX, int offsetY) {
  // The pair must be back in its normal order before a load. The loaders fill the slots through
  // stereoPair, and FinishLoad sets the exchanged order outright, so an exchange left from the
  // last picture would put the left image into slot B and then point left at it again.
  PairRecords& pr = pairRecords();
  ClearImageSlot(pr.slotRecordA);
  ClearImageSlot(pr.slotRecordB);
  host.services.UpdateUndoRedoButtons(false, false);
  pr.ResetPair();
  currentAlignment().alignOffsetX = offsetX;
  currentAlignment().alignOffsetY = offsetY;
  frame().leftLoaded = frame().rightLoaded = 0;
}

// The way out of a failed load: neither slot keeps half a pair, and the loaded flags say so.
static void ClearBoth() {
  PairRecords& pr = pairRecords();
  ClearImageSlot(pr.slotRecordA);
  ClearImageSlot(pr.slotRecordB);
  pr.ResetPair();
  frame().leftLoaded = frame().rightLoaded = 0;
}

// Decides by the loaded flags of the slots whether the load worked; the loaders' own results are
// not looked at. The exchange comes before the padding, so that the padding receives the pair in
// the order it will be shown. On failure both slots are emptied, and Step then skips Tail.
bool NextPictureCommands::FinishLoad(bool swapOdd) {
  FrameState& f = frame();
  PairRecords& pr = pairRecords();
  // In single image mode just the left slot is filled. The right one is marked as loaded so that
  // the test below accepts the picture.
  if (f.singleImageMode && pr.stereoPair.left->loaded) pr.stereoPair.right->loaded = 1;
  if (!pr.BothLoaded()) {
    ClearBoth();
    return false;
  }
  f.imageModified = 0;
  if (swapOdd) UseExchangedOrder();
  if (!f.singleImageMode) PadPairToCommonSize(Boxes(nullptr), pr.stereoPair);
  f.leftLoaded = f.rightLoaded = 1;
  return true;
}

// The result is true even when a file cannot be decoded; FinishLoad finds that out from the slots.
bool NextPictureCommands::LoadPairFiles(const std::string& left, const std::string& right) {
  PairRecords& pr = pairRecords();
  shell().inputStereoLayout = kSeparateFiles;
  host_.services.RepaintStatusBar();
  // Both eyes decode at once, as opening a pair does.
  LoadTwoImagesIntoSlots(left, *pr.stereoPair.left, right, *pr.stereoPair.right, DecodeOptionsOf(shell(), UiProgress()));
  return true;
}

bool NextPictureCommands::LoadFromFolder(int id) {
  FrameState& f = frame();
  ShellState& s = shell();
  FolderLists& lists = folderLists();
  ImageFileList& list = lists.imageList;
  FolderStep step;
  if (!StepFolderList(list.names, list.index, id, f.imageListCategory, step)) return false;
  ImageFileList& partner = lists.partnerImageList;
  // Worked out before list.index changes. It is one name further on, as two folders need it, while
  // step.index is normally two names on within the pair category.
  const int steppedIndex = StepListIndex(list.index, list.count(), id, f.imageListCategory);
  partner.index = StepPartnerIndex(partner.index, partner.count(), id);

  if (f.imageListCategory != kPairCategory) {
    list.index = step.index;
    s.imageListIndex = list.index;
    f.rightFileName = JoinPath(f.OpenFolder, step.right);
    ClearPairForLoad(host_, 0, 0);
    // A single file cannot have the layout of two separate files, which may be left from a pair
    // shown earlier. Single image mode overrides the layout for this load and keeps the user's
    // setting.
    if (s.inputStereoLayout == kSeparateFiles) s.inputStereoLayout = 0;
    const int layout = f.singleImageMode ? int(StereoFileLayout::LeftOnly) : s.inputStereoLayout;
    LoadStereoPairIntoSlots(Boxes(nullptr), f.rightFileName, pairRecords().stereoPair, StereoFileLayout(layout), 0, currentAlignment(), ComposeParamsOf(shell()), DecodeOptionsOf(shell(), UiProgress()));
    return FinishLoad(s.eyesSwapped == 1 && !f.singleImageMode);
  }

  f.pairInTwoFolders = 0;
  // With the eyes in two folders both lists advance by one: from index 3 in each, the new pair is
  // 4 and 4. If the right file is not there, the step falls back to two neighbouring names of the
  // open folder.
  if (!f.rightFileFolder.empty() && !SameNoCase(f.leftFileFolder, f.rightFileFolder) && partner.count() > 0) {
    const std::string left = JoinPath(f.OpenFolder, list.names[size_t(steppedIndex)]);
    const std::string right = JoinPath(f.rightFileFolder, partner.names[size_t(partner.index)]);
    if (IsFile(right)) {
      f.pairInTwoFolders = 1;
      list.index = steppedIndex;
      f.leftFileName = left;
      f.rightFileName = right;
    }
  }
  if (!f.pairInTwoFolders) {
    list.index = step.index;
    f.leftFileName = JoinPath(f.OpenFolder, step.left);
    f.rightFileName = JoinPath(f.OpenFolder, step.right);
  }
  s.imageListIndex = list.index;
  ClearPairForLoad(host_, 0, 0);
  LoadPairFiles(f.leftFileName, f.rightFileName);
  return FinishLoad(s.eyesSwapped == 1);
}

// Fetches one web entry and gives its place on disk in `local`. The setting picks the place: 0 the
// program's temporary folder, 1 the download folder, another value a file the user chooses.
// `taken` is the first file of the same entry, or empty. False means that nothing usable arrived.
bool NextPictureCommands::Download(const std::string& entry, const std::string& tempName, const std::string& taken,
                                   std::string& local) {
  FrameState& f = frame();
  if (!WebEntryNamesAFile(entry)) return false;
  const std::string name = WebEntryFileName(entry);
  // The list being played and the entry's other picture are never written
  // over by this download.
  auto clashes = [&](const std::string& path) {
    const std::string* others[] = {&f.slideShowListPath, &taken};
    for (const std::string* other : others)
      if (!other->empty() && (platform::SameTarget(path, *other) ||
                              SameNoCase(platform::ResolvedPath(path), platform::ResolvedPath(*other))))
        return true;
    return false;
  };
  // Where the bytes go; for a chosen file, our own file first, so that the
  // chosen one is replaced only by a whole download.
  std::string fetched;
  auto ownFile = [&]() {
    std::string folder;
    CreateTempFolder(folder);
    if (folder.empty()) return false;
    fetched = folder + WebEntryOwnName(entry, tempName);
    // The second name gets the extension ".URL" in place of the entry's own. What an earlier
    // download left under the name is removed before the transfer; if that fails, the step ends
    // with a message.
    if (clashes(fetched)) fetched = folder + tempName + ".URL";
    const platform::FileStatus removed = platform::RemoveOwnFile(fetched);
    if (!removed) host_.ui->MessageBox(removed.Text(), LoadResString(2505), MB_OK | MB_ICONWARNING);
    return removed.ok();
  };
  // An entry whose name is not a plain picture or list name is the program's
  // own file, whatever the setting, as the start's address would be.
  const int mode = name.empty() ? 0 : f.nMenuext;
  if (mode == 0) {
    if (!ownFile()) return false;
    local = fetched;
  } else if (mode == 1) {
    local = fetched = JoinPath(DownloadFolderOf(f), name);  // kept, so a partial file can be resumed
    if (clashes(local)) {
      if (!ownFile()) return false;
      local = fetched;
    }
  } else {
    shell().slideShowRunning = 0;
    std::string chosen = host_.chooseDownloadFile ? host_.chooseDownloadFile(name) : std::string();
    if (chosen.empty()) {
      local = name;  // no download: the load of the bare name decides
      return true;
    }
    if (!ownFile()) return false;
    // If the chosen file is the played list or the entry's other picture, the picture stays in the
    // program's own file and the choice is not written over.
    local = clashes(chosen) ? fetched : chosen;
  }
  // Counts as failed until the end of the method, so that the early return below leaves the right
  // value behind.
  f.downloadResult = 1;
  // A copy, so that setting another function while the event loop runs does not destroy the one at
  // work.
  const UrlDownloadFunction download = Downloader();
  if (!download) return false;
  const std::string url = WebEntryUrl(f.downloadBaseUrl, entry);
  // The download runs its own event loop on this thread; meanwhile only Esc
  // (and a dialog it opens, such as the credentials question) is seen.
  std::atomic<bool> cancel{false};
  DownloadKeyFilter filter(cancel);
  QCoreApplication::instance()->installEventFilter(&filter);
  // The flag is read once more after the call, so Esc counts even if the transfer had just
  // finished.
  bool ok = download(url, fetched, cancel) && !cancel;
  QCoreApplication::instance()->removeEventFilter(&filter);
  // The two paths differ just when the user chose a file that clashes with nothing. A failed or
  // cancelled transfer does not get here, so the file chosen keeps its old content.
  if (ok && fetched != local) {
    // The user chose this file in the save dialog, which asked before replacing it.
    const platform::FileStatus moved = platform::MoveFile(fetched, local, platform::Existing::Agreed);
    if (!moved) host_.ui->MessageBox(moved.Text(), LoadResString(2505), MB_OK | MB_ICONWARNING);
    ok = moved.ok();
  }
  host_.services.RepaintStatusBar();
  f.downloadResult = ok ? 0 : 1;
  return ok;
}

// Reads the entry at imageListIndex, finds its files and loads them. Type 11 has two files; for
// another type the layout is the type less one, so type 1 is layout 0. For a web list the files
// are downloaded first, otherwise names without a folder are looked up beside the list.
bool NextPictureCommands::LoadListEntry() {
  FrameState& f = frame();
  ShellState& s = shell();
  SlideShowState& st = slideShow();
  SlideShowEntry e;
  if (!ShowMetadataStatus(nullptr, ReadSlideShowEntry(f.slideShowListPath, s.imageListIndex, e)) || e.firstFile.empty())
    return false;
  // Kept beyond this step: the timer takes the next wait from the interval, and ExchangeEyes needs
  // the entry's swap.
  st.listEntryInterval = e.interval;
  st.listEntrySwap = e.swap;
  st.listEntryComment = e.comment;
  std::string first = e.firstFile, second = e.secondFile;
  if (f.commandLineSource == 1) {
    // A failed download ends the step as a failed load does.
    std::string local;
    if (!Download(e.firstFile, "TMP", std::string(), local)) {
      ClearBoth();
      return false;
    }
    first = local;
    if (e.type == 11) {
      // The first file is passed as taken, so the second download cannot replace it.
      if (!Download(e.secondFile, "TMP1", first, local)) {
        ClearBoth();
        return false;
      }
      second = local;
    }
  } else {
    const std::string listFolder = GetDirectoryPart(f.slideShowListPath);
    const bool hasFolder = listFolder != f.slideShowListPath;
    // The folder still ends in its slash, so "/show/" and "1.jpg" join to "/show/1.jpg".
    if (hasFolder && !IsAbsolutePath(first)) first = listFolder + first;
    if (hasFolder && e.type == 11 && !IsAbsolutePath(second)) second = listFolder + second;
  }
  // The first file goes to rightFileName because Tail and WriteAlignment read the name there, and
  // for types other than 11 it is the one file loaded.
  f.rightFileName = first;
  f.leftFileName = second;
  f.slideShowEntryInterval = e.interval > 0 ? e.interval : f.SlideTime;
  // The entry's offsets are set before FinishLoad, which negates them if the eyes end up
  // exchanged.
  ClearPairForLoad(host_, e.offsetX, e.offsetY);
  if (e.type == 11) {
    LoadPairFiles(first, second);
  } else {
    const int layout = e.type - 1;
    // A type outside the known range would give a layout the loader has no case for here, so the
    // step ends with empty slots.
    if (layout < 0 || layout >= kSeparateFiles) {
      ClearBoth();
      return false;
    }
    s.inputStereoLayout = layout;
    LoadStereoPairIntoSlots(Boxes(nullptr), first, pairRecords().stereoPair, StereoFileLayout(layout), 0, currentAlignment(), ComposeParamsOf(shell()), DecodeOptionsOf(shell(), UiProgress()));
  }
  // Two exchanges cancel out: with the user's swap 1 and the entry's swap 1 the sum is 2 and the
  // order stays normal; with 1 and 0 the eyes are exchanged.
  if (!FinishLoad((s.eyesSwapped + st.listEntrySwap) % 2 != 0)) return false;
  if (!e.comment.empty()) imageComment() = e.comment;
  return true;
}

// Called after the view has been brought up to date, so that the comment is the title that
// remains. A comment shorter than two bytes leaves the title alone.
void NextPictureCommands::ShowCommentTitle() {
  const FrameState& f = frame();
  const std::string& comment = imageComment();
  if (f.slideShowListMode >= 1 && f.slideShowHideComment == 0 && comment.size() >= 2) host_.ui->SetTitle(comment);
}

// Runs after a successful load. The menu comes first, then the offsets, then the view, since the
// view is built from the offsets and the title and status follow the view.
void NextPictureCommands::Tail(int id) {
  FrameState& f = frame();
  ShellState& s = shell();
  NextPictureHooks& hooks = nextPictureHooks();
  // A failed open left the nothing-open menu and toolbar: the pair shown now gets its own.
  if (host_.services.menuName() == MenuName::Syoki) {
    const bool single = f.singleImageMode != 0;
    host_.services.SetMenu(single ? MenuName::LentivaSgl : MenuName::Lentiva);
    host_.services.SetToolbarSet(single ? kSingleSet : kStereoSet);
    f.menuSwitchPending = 2;
  }
  s.currentSlideInterval = f.slideShowEntryInterval;  // shown in the title while the show runs
  // Only the offsets change; the view is built below.
  if (id == 2088 || id == 2089) host_.services.Send(2090);
  if (f.openGlWindowOpen) {
    // A fit command redraws the window itself.
    const int fit = f.viewFitMode == 1 ? 2003 : f.viewFitMode == 2 ? 2174 : f.viewFitMode == 3 ? 2186 : 0;
    UploadToOpenGlWindow(fit == 0);
    if (fit != 0) host_.services.Send(fit);
  } else if (f.viewFitMode == 2) {
    host_.services.Send(2174);
    // The mode is read again because the command just sent may have changed it; mode 3 then still
    // gets its own fit.
    if (f.viewFitMode == 3) host_.services.Send(2186);
  } else if (f.viewFitMode == 3) {
    host_.services.Send(2186);
  } else {
    host_.services.RebuildView(s.zoomPercent, s.displayMode);
    if (f.viewFitMode == 1) host_.services.Send(2003);
    else host_.services.RelayoutView();
  }
  ShowCommentTitle();
  f.pairBaseName = StripLeftRightMarker(f.rightFileName);
  // Cleared ahead of the guard in Step, so the geotag command and its hook already run with the
  // flag down.
  slideShow().nextImageBusy = 0;
  if (slideShow().geotagEditOpen) {
    host_.services.Send(2248);
    if (hooks.showGeotag) hooks.showGeotag();
  }
}

// Switching on needs pictures to step through and the consent of the save question; otherwise the
// show stays off.
void NextPictureCommands::ToggleSlideShow() {
  ShellState& s = shell();
  s.slideShowRunning = s.slideShowRunning ? 0 : 1;
  if (s.imageListCount == 0 || s.slideShowRunning == 0) {
    s.slideShowRunning = 0;
    return;
  }
  if (!AskToSaveModified()) {
    s.slideShowRunning = 0;
    return;
  }
  // Set again because AskToSaveModified clears it when the picture had been changed, even if the
  // user agreed to go on.
  s.slideShowRunning = 1;
  s.currentSlideInterval = frame().slideShowEntryInterval > 0 ? frame().slideShowEntryInterval : frame().SlideTime;
  // Intervals are in tenths of a second and the timer wants milliseconds: 30 becomes 3000.
  host_.armSlideTimer(frame().SlideTime * 100);
  UpdateViewTitle(WindowTexts(s.mainWindow), pairRecords().stereoPair, ViewParamsOf(shell(), currentAlignment(), shell().zoomPercent, shell().displayMode), viewState());
}

void NextPictureCommands::OpenList() {
  shell().slideShowRunning = 0;
  // Entries of a list opened here are files on disk, so LoadListEntry must not try to download
  // them.
  frame().commandLineSource = 0;
  if (!host_.runOpenListDialog) return;
  const std::string chosen = host_.runOpenListDialog();
  if (chosen.empty()) return;
  frame().slideShowListPath = chosen;
  host_.services.Send(2160);
}

void NextPictureCommands::PlayList() {
  FrameState& f = frame();
  ShellState& s = shell();
  SlideShowState& st = slideShow();
  // The code of this status is the number of entries. Zero or less means that there is nothing to
  // play, and the method leaves before menu, toolbar and modes are changed.
  s.imageListCount = ShowMetadataStatus(nullptr, CountSlideShowEntries(f.slideShowListPath)).code();
  s.imageListIndex = 0;
  st.editSlideShowListPath = f.slideShowListPath;
  f.OpenFolder = FolderOf(f.slideShowListPath);
  if (s.imageListCount <= 0) return;
  if (host_.services.menuName() != MenuName::Lentiva) {
    host_.services.SetMenu(MenuName::Lentiva);
    host_.services.SetToolbarSet(kStereoSet);
    s.displayMode = SideBySide;
  }
  f.menuSwitchPending = 2;
  f.singleImageMode = 0;
  f.slideShowListMode = 1;
  f.viewFitMode = 1;
  PlayListSounds();
  switch (f.nSSType) {
    case 0: s.displayMode = SideBySide; break;
    case 1: s.displayMode = AboveBelow; break;
    case 2: s.displayMode = InterlacedRows; break;
    case 3: s.displayMode = GrayAnaglyph; break;
    case 4: s.displayMode = ColorAnaglyph; break;
    default: break;
  }
  // Set before the first step, because LoadListEntry adds the entry's own swap to it.
  s.eyesSwapped = f.slideShowSwap == 1 ? 1 : 0;
  s.imageListIndex = s.imageListCount;  // the first step wraps to entry 0
  host_.services.Send(2069);
  if (f.nSSType == 5) {
    f.slideShowListMode = 2;
    host_.services.Send(2017);
    return;
  }
  // With setting 2 a web entry asks for a file, and Download ends the show when it asks, so the
  // show is not started by itself.
  if (f.slideShowAutoStart == 1 && f.nMenuext != 2) {
    s.slideShowRunning = 1;
    // The step sent above has read entry 0, so its interval counts already: 50 gives a first wait
    // of 5000 ms, and 0 falls back to SlideTime.
    host_.armSlideTimer((st.listEntryInterval ? st.listEntryInterval : f.SlideTime) * 100);
  }
  ShowCommentTitle();
}

void NextPictureCommands::PlayListSounds() {
  // The list names the sound, never what plays it: the user's player, or none.
  // A list that came from the web plays nothing.
  const FrameState& f = frame();
  if (f.SlideSoundPlayer.empty() || f.commandLineSource == 1) return;
  const auto& start = nextPictureHooks().startProgram;
  for (const std::string& sound : SlideShowSoundFiles(f.slideShowListPath)) {
    const std::vector<std::string> argv{f.SlideSoundPlayer, sound};
    // Player and sound are separate elements, so a path with spaces stays one argument. The hook,
    // when set, replaces the real start. The first failure ends the loop, so a missing player
    // gives one message and not one for each sound.
    if (start ? start(argv) : platform::StartProgram(argv)) continue;
    host_.ui->MessageBox("Impossible de démarrer le lecteur des sons du diaporama.", f.SlideSoundPlayer,
                         MB_OK | MB_ICONWARNING);
    return;
  }
}

void NextPictureCommands::ChooseEditList() {
  FrameState& f = frame();
  if (f.singleImageMode) return;
  shell().slideShowRunning = 0;
  SlideShowState& st = slideShow();
  const std::string chosen = host_.chooseListToEdit ? host_.chooseListToEdit(st.editSlideShowListPath) : "";
  if (chosen.empty()) return;
  std::error_code ec;
  if (!std::filesystem::exists(chosen, ec)) {
    // A new, empty list: a name that must be new (one that appeared meanwhile is kept).
    const platform::FileStatus made = platform::WriteWholeFile(chosen, std::string(), platform::Existing::Refuse);
    if (!made) {
      host_.ui->MessageBox(LoadResString(2679) + "\n" + made.Text(), LoadResString(2505), MB_OK | MB_ICONWARNING);
      return;
    }
  }
  st.editSlideShowListPath = chosen;
  st.newEntryInterval = f.SlideTime;
}

void NextPictureCommands::AppendShown() {
  FrameState& f = frame();
  if (f.singleImageMode) return;
  SlideShowState& st = slideShow();
  // Without a list to write to, the user is asked for one first. The second test ends the command
  // if the question was cancelled.
  if (!IsFile(st.editSlideShowListPath)) host_.services.Send(2178);
  if (!IsFile(st.editSlideShowListPath)) return;
  const StereoPair& pair = pairRecords().stereoPair;
  const AlignmentValues& a = currentAlignment();
  if (ShowMetadataStatus(shell().mainWindow, AppendSlideShowEntry(st.editSlideShowListPath, pair.left->path, pair.right->path,
                           shell().inputStereoLayout, st.newEntryInterval, shell().eyesSwapped, a.alignOffsetX,
                           a.alignOffsetY, imageComment())).code() != 0)
    return;
  // The next picture comes up for the next append; the title says where this one went.
  host_.services.Send(2069);
  // Set after the step, which writes a title of its own.
  host_.ui->SetTitle(WithArgument("File info. was writen in script file (%s)", st.editSlideShowListPath));
}

// The paths are compared as text, so the same file spelled differently counts as another list.
bool NextPictureCommands::EditingPlayedList() const {
  // The current index belongs to the played list: another list's entry of
  // that number is not the one shown.
  return frame().slideShowListMode >= 1 && slideShow().editSlideShowListPath == frame().slideShowListPath;
}

void NextPictureCommands::RemoveCurrent() {
  FrameState& f = frame();
  ShellState& s = shell();
  // The last remaining entry is not removed, so the played list does not become empty.
  if (f.singleImageMode || f.slideShowListMode == 0 || s.imageListCount <= 1 || !EditingPlayedList()) return;
  SlideShowState& st = slideShow();
  std::string comment;
  const AlignmentValues& a = currentAlignment();
  if (ShowMetadataStatus(s.mainWindow, RewriteSlideShowEntry(st.editSlideShowListPath, s.imageListIndex, s.inputStereoLayout,
                            s.eyesSwapped, a.alignOffsetX, a.alignOffsetY, comment, true)).code() != 0)
    return;
  const int removed = s.imageListIndex;
  s.imageListCount = ShowMetadataStatus(nullptr, CountSlideShowEntries(st.editSlideShowListPath)).code();
  if (s.imageListCount <= 0) return;
  // One back, so that the step lands on the entry that moved up: after removing 3 the index is 2
  // and the step shows the new 3. Removing 0 gives -1, which Forward turns into 0; removing the
  // last entry wraps to 0.
  s.imageListIndex = removed - 1;
  host_.services.Send(2069);
}

// Saves the shown offsets in the first place that fits: the alignment file beside the left picture
// if the alignment was computed for it, the entry of the played list if that list is being edited,
// or else a DAS record for the right file. The last two then go on to the next picture.
void NextPictureCommands::WriteAlignment() {
  FrameState& f = frame();
  ShellState& s = shell();
  if (f.singleImageMode) return;
  SlideShowState& st = slideShow();
  // Copied now, because the step sent further down replaces them with the next picture's offsets.
  const int x = currentAlignment().alignOffsetX, y = currentAlignment().alignOffsetY;
  const std::string alv = AlignmentValueFilePathFor(pairRecords().stereoPair.left->path);
  if (st.alignmentComputed == 1 && IsFile(alv)) {
    if (const platform::FileStatus written = WriteAlignmentValues(alv, -x, y); !written) {
      host_.ui->MessageBox("Impossible d'écrire les informations de position.\n" + written.Text(), LoadResString(2505),
                           MB_OK | MB_ICONWARNING);
      return;
    }
    host_.ui->SetTitle(PositionWritten(-x, -y, alv));
    return;
  }
  if (f.slideShowListMode >= 1 && EditingPlayedList()) {
    std::string comment;
    if (ShowMetadataStatus(s.mainWindow, RewriteSlideShowEntry(st.editSlideShowListPath, s.imageListIndex, s.inputStereoLayout,
                              s.eyesSwapped, x, y, comment, false)).code() != 0)
      return;
    host_.services.Send(2069);
    host_.services.RebuildView(s.zoomPercent, s.displayMode);
    host_.services.RelayoutView();
    host_.ui->SetTitle(PositionWritten(-x, -y, st.editSlideShowListPath));
    return;
  }
  // An exchange negates the shown offsets, and the signs here undo that, so the stored values do
  // not depend on it. Offsets (8, 3) without exchange give -8 and 3; exchanged, the same alignment
  // is (-8, -3) and again gives -8 and 3.
  const int dasX = s.eyesSwapped ? x : -x, dasY = s.eyesSwapped ? -y : y;
  if (const Status written = WriteDasAlignment(f.rightFileName, dasX, dasY); !written) {
    // The cause the write gave, after the command's words.
    const std::string cause = FailureText(written);
    host_.ui->MessageBox(cause.empty() ? LoadResString(2520) : LoadResString(2520) + "\n" + cause, LoadResString(2505),
                         MB_OK | MB_ICONWARNING);
    return;
  }
  // The step changes rightFileName, so the name for the title is kept first.
  const std::string written = f.rightFileName;
  host_.services.Send(2069);
  host_.ui->SetTitle(PositionWritten(-x, -y, written));
}

// Gives the layout, exchange and offsets of the shown picture to the whole edit list in one
// rewrite. Nothing moves on if the write fails.
void NextPictureCommands::WriteAlignmentToAll() {
  FrameState& f = frame();
  ShellState& s = shell();
  if (f.singleImageMode || f.slideShowListMode == 0) return;
  SlideShowState& st = slideShow();
  const int x = currentAlignment().alignOffsetX, y = currentAlignment().alignOffsetY;
  std::string comment;
  if (ShowMetadataStatus(s.mainWindow, RewriteAllSlideShowEntries(st.editSlideShowListPath, s.inputStereoLayout, s.eyesSwapped, x, y,
                                 comment)).code() != 0)
    return;
  host_.services.Send(2069);
  host_.services.RebuildView(s.zoomPercent, s.displayMode);
  host_.services.RelayoutView();
  host_.ui->SetTitle(PositionWritten(-x, -y, st.editSlideShowListPath));
}

// Changes which slot is left and which is right, so nothing is decoded again. The offsets change
// sign together with the order, as in UseExchangedOrder.
void NextPictureCommands::ExchangeEyes() {
  FrameState& f = frame();
  ShellState& s = shell();
  SlideShowState& st = slideShow();
  if (f.singleImageMode || !pairRecords().BothLoaded()) return;
  s.eyesSwapped = s.eyesSwapped ? 0 : 1;
  // Outside a list, a swap left over from an earlier entry would upset the sum below.
  if (f.slideShowListMode == 0) st.listEntrySwap = 0;
  PairRecords& pr = pairRecords();
  // The same rule as in LoadListEntry: an odd sum means exchanged. If the entry is swapped and the
  // user swaps too, the sum is 2 and the slots return to their normal order.
  if ((s.eyesSwapped + st.listEntrySwap) % 2 != 0)
    pr.stereoPair = {&pr.slotRecordB, &pr.slotRecordA};
  else
    pr.ResetPair();
  currentAlignment().alignOffsetX = -currentAlignment().alignOffsetX;
  currentAlignment().alignOffsetY = -currentAlignment().alignOffsetY;
  if (f.openGlWindowOpen) {
    // Both kinds of window take the exchanged textures at once.
    UploadToOpenGlWindow(true);
    return;
  }
  // While the page flip viewer is active the view is built side by side, whatever display mode is
  // set.
  host_.services.RebuildView(s.zoomPercent, f.pageFlipViewerActive ? int(SideBySide) : s.displayMode);
  host_.services.RelayoutView();
}

void NextPictureCommands::TogglePanorama() {
  FrameState& f = frame();
  ShellState& s = shell();
  s.panoramaMode = s.panoramaMode ? 0 : 1;
  host_.services.CheckToolbarButton(2035, s.panoramaMode != 0);
  // The OpenGL window needs just a new title and status here; the pane view is not rebuilt.
  if (f.openGlWindowOpen) {
    UpdateViewTitleAndStatus(WindowTexts(s.mainWindow), pairRecords().stereoPair, ViewParamsOf(shell(), currentAlignment(), s.zoomPercent, shell().displayMode), viewState());
    return;
  }
  if (!pairRecords().BothLoaded()) return;
  host_.services.RebuildView(s.zoomPercent, f.pageFlipViewerActive ? int(SideBySide) : s.displayMode);
  host_.services.RelayoutView();
}

void NextPictureCommands::AutoScroll(bool vertical) {
  NextPictureHooks& hooks = nextPictureHooks();
  if (frame().openGlWindowOpen) {
    if (hooks.sendOpenGlMessage) hooks.sendOpenGlMessage(vertical ? 1035 : 1034);
  } else if (host_.startPaneAutoScroll) {
    host_.startPaneAutoScroll(vertical);
  }
}

// Connects the commands to the bus and the timer to the show. The window owns the timer, and the
// bus handler holds the shared commands object, so both live on after this function returns.
void InstallNextPictureCommands(QWidget& window, CommandBus& bus, NextPictureCommands::Host host) {
  QWidget* fw = &window;
  CommandBus* commandBus = &bus;
  auto* timer = new QTimer(fw);
  timer->setObjectName("slideShowTimer");
  // The show's own period; an entry's interval or a retry sets the next tick only.
  auto period = std::make_shared<int>(3000);
  host.armSlideTimer = [timer, period](int ms) {
    *period = std::max(ms, 100);
    timer->start(*period);
  };
  host.runOpenListDialog = [fw] { return RunSlideShowOpenDialog(fw); };
  // The ui pointer is captured on its own, since host is moved into the commands object below.
  host.chooseDownloadFile = [ui = host.ui](const std::string& name) {
    return ui->SaveFileName(LoadResString(2695), JoinPath(frame().downloadFolder, name), "All Files (*)");
  };
  auto commands = std::make_shared<NextPictureCommands>(std::move(host));
  bus.SetOwnerHandler(CommandOwner::Navigate, [commands, fw](int id, intptr_t) {
    // The list builder comes with the batch tools.
    if (id != 2158)
      commands->Run(id);
    else if (nextPictureHooks().runListBuilder)
      nextPictureHooks().runListBuilder(fw);
  });

  QObject::connect(timer, &QTimer::timeout, fw, [commandBus, timer, period] {
    ShellState& s = shell();
    SlideShowState& st = slideShow();
    // The show is ended elsewhere by clearing slideShowRunning; the timer notices at its next
    // tick, stops itself and restores the title without the show's interval.
    if (s.slideShowRunning != 1) {
      timer->stop();
      UpdateViewTitle(WindowTexts(s.mainWindow), pairRecords().stereoPair, ViewParamsOf(shell(), currentAlignment(), shell().zoomPercent, shell().displayMode), viewState());
      return;
    }
    // No step while a command works on the pictures (a dialog's or a
    // worker's wait runs the event loop): tried again shortly.
    if (st.nextImageBusy == 1 || commandBus->Running()) {
      // This makes 100 ms the timer's lasting interval, not a single wait; the comparison at the
      // end puts the proper one back after the next step.
      timer->start(100);
      return;
    }
    commandBus->Send(2069);
    if (s.slideShowRunning != 1) return;  // the next tick ends the timer
    // An entry's interval counts just while a list is open: 50 gives 5000 ms, and an entry with 0
    // uses the period. The timer repeats by itself, so it is restarted just when the interval has
    // to change.
    const int next = st.listEntryInterval > 0 && frame().slideShowListMode > 0 ? st.listEntryInterval * 100 : *period;
    if (timer->interval() != next) timer->start(next);
  });
}

}  // namespace lentiva
