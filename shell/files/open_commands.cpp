/*
 * Turns a dialog choice, a recent entry or dropped files into a loaded stereo pair or single
 * picture. The entry points fill names, layout and work mode in frame() and shell(), then send or
 * post 2072 or 2058, so LoadPair and LoadOne take their input from that shared state and not from
 * parameters. Both loads ask about unsaved edits, reset the slots and decode; then they either
 * empty the frame and show a message, or go on to menu, folder list, history and display command.
 * Flags such as openedFromCommandLine must therefore be set before the load command goes out.
 */
#include "shell/files/open_commands.h"

#include <filesystem>
#include <strings.h>

#include "core/path_utils.h"
#include "core/settings.h"
#include "formats/file_lists.h"
#include "formats/format_registry.h"
#include "formats/open_refusal.h"
#include "formats/pair_shift.h"
#include "formats/slot_loader.h"
#include "formats/stereo_layout.h"
#include "formats/susie_plugin.h"
#include "platform/message_box.h"
#include "shell/state/pair_records.h"
#include "shell/base/frame_state.h"
#include "shell/base/toolbar_sets.h"
#include "shell/base/ui_port.h"
#include "shell/state/codec_params.h"
#include "shell/state/compose_params.h"
#include "shell/state/geometry_params.h"
#include "shell/state/metadata_params.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "stereo/alignment_values.h"
#include "stereo/display_mode.h"
#include "stereo/stereo_file_loader.h"

namespace lentiva {
namespace {

using namespace platform;

constexpr int kSeparateFiles = int(StereoFileLayout::SeparateFiles);
constexpr int kSingleImageLayout = int(StereoFileLayout::SingleImage);
constexpr int kLeftOnlyLayout = int(StereoFileLayout::LeftOnly);

std::string WithArgument(std::string text, const std::string& arg) {
  // Replaces the first "%s" and no other, so a "%s" inside the inserted file name stays as text. A
  // text without a placeholder comes back unchanged.
  if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, arg);
  return text;
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  // The error_code overload turns an unreadable path into false instead of an exception.
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  // The lengths must match first: strncasecmp over a.size() characters alone would take "/pics"
  // and "/pics2" as equal.
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// "Name (*.A *.a ...)" with both cases, since file names here are case-sensitive.
std::string BuiltInFilterEntry(const char* name, const char* patterns) {
  std::string list, p = patterns;
  size_t start = 0;
  while (start < p.size()) {
    size_t end = p.find(';', start);
    if (end == std::string::npos) end = p.size();
    // The pattern as handed in serves as the upper-case form and only the lower-case one is
    // derived: "*.JPS;*.DAS" becomes "*.JPS *.jps *.DAS *.das".
    std::string upper = p.substr(start, end - start), lower = upper;
    LowerCaseDbcs(lower);
    list += (list.empty() ? "" : " ") + upper + " " + lower;
    start = end + 1;
  }
  return std::string(name) + " (" + list + ")";
}

// The entry of one plug-in format: its type name, a blank and its pattern in
// parentheses. The dialog separates patterns by blanks, not ";", and entries
// by ";;": the plug-in's texts are kept from breaking either.
std::string PluginFilterEntry(std::string typeName, std::string pattern) {
  for (char& c : typeName) {
    // A ";;" inside a type name would split the entry in two, so each ";" becomes a comma.
    if (c == ';')
      c = ',';
    else if (static_cast<unsigned char>(c) < 0x20)
      c = ' ';
  }
  // A ")" would close the pattern list early. Blanks also turn "*.abc;*.xyz" into the two patterns
  // "*.abc *.xyz".
  for (char& c : pattern)
    if (static_cast<unsigned char>(c) < 0x20 || c == ';' || c == '(' || c == ')') c = ' ';
  return typeName + " (" + pattern + ")";
}

std::string OpenFilter(const char* name, const char* patterns) {
  std::string filter = BuiltInFilterEntry(name, patterns);
  const SusiePluginTable& plugins = susiePlugins();
  // Names and patterns are parallel lists; the double bound drops an entry that lacks its
  // counterpart.
  for (size_t i = 0; i < plugins.susieFormatTypeNames.size() && i < plugins.susieFormatPatterns.size(); ++i)
    filter += ";;" + PluginFilterEntry(plugins.susieFormatTypeNames[i], plugins.susieFormatPatterns[i]);
  return filter + ";;All Files (*)";
}

// "*.JPS;*.DAS;..." of the formats that pass, in the formats' order.
template <typename Pass>
std::string OpenPatterns(Pass pass) {
  std::string patterns;
  for (std::string_view e : ExtensionsOf(pass)) patterns += (patterns.empty() ? "*." : ";*.") + std::string(e);
  return patterns;
}

// The folder part without its final "/".
std::string FolderOf(const std::string& path) {
  std::string folder = GetDirectoryPart(path);
  // A directory part equal to the whole path counts as no folder. Otherwise "/a/x.jpg" gives "/a",
  // while "/x.jpg" keeps "/" because the root is nothing but its slash.
  if (folder == path) return {};
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Switches between single-image and stereo work; the menu follows at the next
// successful load when the work really changed.
void SetSingleImageWork(bool single) {
  FrameState& f = frame();
  // menuSwitchPending holds 1 when the single-image menu is due, 0 when the stereo menu is due and
  // 2 when SwitchMenu has installed one. Asking for the work already in force leaves it alone.
  if (single && f.singleImageMode == 0) f.menuSwitchPending = 1;
  if (!single && f.singleImageMode == 1) f.menuSwitchPending = 0;
  f.singleImageMode = single ? 1 : 0;
}

// Clears the flag on every way out of a load.
struct HistoryFlagReset {
  ~HistoryFlagReset() { frame().suppressHistoryUpdate = 0; }
};

// "Impossible d'ouvrir l'image", with the door's reason when it would not
// open the file at all.
std::string CannotOpenText() {
  const std::string why = TakeOpenRefusalText();
  return why.empty() ? LoadResString(2503) : LoadResString(2503) + "\n" + why;
}

}  // namespace

std::string PictureFilter() {
  // Stereo containers are left out because this dialog picks one eye's picture at a time. The
  // temporary string behind c_str() lives until the whole expression is done.
  return OpenFilter("JPG/BMP/TIF/GIF/PNG/JP2 File",
                    OpenPatterns([](const FormatRow& row) { return !IsStereoContainer(row); }).c_str());
}

std::string StereoFilter() {
  return OpenFilter("JPS/DAS/JPG/STJ/BMP/TIF/GIF/PNG/JP2 File", OpenPatterns([](const FormatRow&) { return true; }).c_str());
}

void OpenCommands::Run(int id) {
  FrameState& f = frame();
  switch (id) {
    case 2000: OpenLeftAndRight(); break;
    case 2019:
    case 2182: OpenOneFile(id); break;
    case 2058: LoadOne(); break;
    case 2072: LoadPair(); break;
    case 1600:
      // Only the left name is replaced; the right file of the current pair is loaded again beside
      // it.
      f.leftFileName = f.secondFileName;
      host_.services.Send(2072);
      break;
    case 2144:
      ReadSettingString("Lopen", f.leftFileName);
      ReadSettingString("Ropen", f.rightFileName);
      host_.services.Send(2072);
      break;
    case 2149: ClearHistory(); break;
    default:
      // Maps 2151 to entry 0 and 2155 to entry 4; other unknown ids are ignored.
      if (id >= 2151 && id <= 2155) OpenRecent(id - 2151);
  }
}

bool OpenCommands::Ask(int textId, const std::string& arg, int captionId, unsigned flags, int yes) {
  // An answer other than `yes`, including a closed box, counts as a refusal.
  return host_.ui->MessageBox(WithArgument(LoadResString(textId), arg), LoadResString(captionId), flags) == yes;
}

bool AskToSaveChangedPair(UiPort& ui, const std::function<void(int id)>& send) {
  FrameState& f = frame();
  if (f.imageModified != 1) return true;
  const int answer =
      ui.MessageBox(WithArgument(LoadResString(2638), f.pairBaseName), f.pairBaseName, MB_YESNOCANCEL | MB_ICONWARNING);
  if (answer == IDCANCEL) return false;
  if (answer == IDYES) {
    // The test below reads imageModified right after this call, so `send` must run the save to its
    // end before it returns. A queued save would look like a failed one.
    send(2001);
    // A cancelled or failed save keeps the edits: the command ends as for Cancel.
    if (f.imageModified == 1) return false;
  }
  // Clearing the flag after No keeps the load command, which asks again through this function,
  // from putting the same question twice.
  f.imageModified = 0;
  return true;
}

bool OpenCommands::AskToSaveModified() { return AskToSaveChangedPair(*host_.ui, [this](int id) { host_.services.Send(id); }); }

// Looks for the right file in steps: two files marked in the dialog, the left name with its side
// letter swapped, the same or swapped name in the right folder of the last pair, and at last a
// second dialog. The first step that succeeds sends 2072 and ends the method.
void OpenCommands::OpenLeftAndRight() {
  FrameState& f = frame();
  if (!AskToSaveModified()) return;
  // Stopped before the dialog runs, so that the slide timer does not step to another picture
  // behind it.
  shell().slideShowRunning = 0;
  // Cleared so that PostDisplayCommand picks the normal display command and not 1531, and SwapEyes
  // keeps the swap option.
  f.openedFromCommandLine = 0;
  f.rightFileName = GetFileNamePart(f.rightFileName);
  OpenDialogRequest request{LoadResString(2684), f.OpenFolder, f.rightFileName, PictureFilter(), "OPNOPTIONW", true};
  OpenDialogResult chosen = host_.ui->RunOpenDialog(request);
  if (chosen.path.empty() && !chosen.pairChosen) return;
  // Reset only once something was chosen, so a cancelled dialog leaves the current pair's value.
  f.pairInTwoFolders = 0;
  if (chosen.pairChosen) {
    f.leftFileName = chosen.leftName;
    f.rightFileName = chosen.rightName;
    host_.services.Send(2072);
    return;
  }
  f.leftFileName = chosen.path;
  const unsigned question = MB_YESNO | MB_ICONQUESTION;
  std::string partner;
  if (SwapLeftRightLetter(f.leftFileName, partner) && IsFile(partner) &&
      Ask(2688, partner, 2689, question, IDYES)) {
    f.rightFileName = partner;
    host_.services.Send(2072);
    return;
  }
  const std::string leftFolder = FolderOf(f.leftFileName);
  // rightFileFolder still holds the folder of the last pair load. If it equals the left folder,
  // the same name there would be the left file itself, so the search is skipped.
  if (!f.rightFileFolder.empty() && !SameTextIgnoringCase(f.rightFileFolder, leftFolder)) {
    std::string same = JoinPath(f.rightFileFolder, GetFileNamePart(f.leftFileName));
    std::string candidate;
    // An equal name goes before a swapped one, for folders that hold the left and right pictures
    // under the same names.
    if (IsFile(same))
      candidate = same;
    else if (std::string swapped; SwapLeftRightLetter(same, swapped) && IsFile(swapped))
      candidate = swapped;
    if (!candidate.empty() && Ask(2688, candidate, 2689, question, IDYES)) {
      f.pairInTwoFolders = 1;
      f.rightFileName = candidate;
      host_.services.Send(2072);
      return;
    }
  }
  f.rightFileName = GetFileNamePart(f.leftFileName);
  // The title names the left file already chosen while the second dialog is open.
  host_.ui->SetTitle(WithArgument(LoadResString(2685), f.rightFileName));
  request.title = LoadResString(2686);
  // The request is reused with its filter and template; it starts in the left file's folder with
  // the left name filled in.
  request.folder = leftFolder;
  request.fileName = f.rightFileName;
  OpenDialogResult right = host_.ui->RunOpenDialog(request);
  if (right.path.empty()) return;
  f.rightFileName = right.path;
  host_.services.Send(2072);
}

void OpenCommands::OpenOneFile(int id) {
  FrameState& f = frame();
  if (!AskToSaveModified()) return;
  shell().slideShowRunning = 0;
  f.openedFromCommandLine = 0;
  f.rightFileName = GetFileNamePart(f.rightFileName);
  // 2182 passes no template name, and the dialog then opens without the options panel. With 2019
  // the panel's layout buttons write inputStereoLayout, which LoadOne reads.
  OpenDialogRequest request{LoadResString(id == 2019 ? 2502 : 2693), f.OpenFolder, f.rightFileName, StereoFilter(),
                            id == 2019 ? "OPNOPTIONS" : "", false};
  OpenDialogResult chosen = host_.ui->RunOpenDialog(request);
  if (chosen.path.empty()) return;
  f.rightFileName = chosen.path;
  // The OpenGL viewer closes with single-image work.
  if (id == 2182) host_.services.CloseOpenGlWindow();
  // Must come before 2058, because LoadOne chooses layout, padding and history code by
  // singleImageMode.
  SetSingleImageWork(id == 2182);
  host_.services.Send(2058);
}

// Prepares for a new pair; it must run after the save question, which still needs the old
// pictures, and before decoding, which writes through pr.stereoPair. Offsets and eyesSwapped are
// reset so that a former SwapEyes does not carry over.
void OpenCommands::ResetSlotsForLoad() {
  PairRecords& pr = pairRecords();
  ClearImageSlot(pr.slotRecordA);
  ClearImageSlot(pr.slotRecordB);
  host_.services.UpdateUndoRedoButtons(false, false);
  pr.ResetPair();
  currentAlignment().alignOffsetX = currentAlignment().alignOffsetY = 0;
  shell().eyesSwapped = 0;
  frame().leftLoaded = frame().rightLoaded = 0;
}

void OpenCommands::ShowNothingOpen() {
  PairRecords& pr = pairRecords();
  ClearImageSlot(pr.slotRecordA);
  ClearImageSlot(pr.slotRecordB);
  // The old pair is gone: the view, title, status, menu and toolbar show
  // nothing open, and the next load installs its menu again.
  FrameState& f = frame();
  // Either value makes SwitchMenu install a menu; the 2 it left after the last load would make it
  // do nothing.
  f.menuSwitchPending = f.singleImageMode ? 1 : 0;
  if (host_.showEmpty) host_.showEmpty();
}

void OpenCommands::SwapEyes() {
  PairRecords& pr = pairRecords();
  // Swaps the slot pointers and leaves the pixels where they are. The offsets change sign with the
  // eyes, after being limited, so the negation works on a bounded value.
  pr.stereoPair = {&pr.slotRecordB, &pr.slotRecordA};
  currentAlignment().alignOffsetX = -LimitStoredOffset(currentAlignment().alignOffsetX);
  currentAlignment().alignOffsetY = -LimitStoredOffset(currentAlignment().alignOffsetY);
  shell().eyesSwapped = 1;
  // The swap asked for on the command line holds for that one open; the option set in a dialog
  // stays for later loads.
  if (frame().openedFromCommandLine == 1) frame().swapOnLoad = 0;
}

// Runs after a successful load and installs a menu and toolbar just when a switch is pending.
// Stereo work also returns to side-by-side display here, while LoadOne sets the display mode of
// single work itself.
void OpenCommands::SwitchMenu() {
  FrameState& f = frame();
  if (f.menuSwitchPending == 0) {
    host_.services.SetMenu(MenuName::Lentiva);
    host_.services.SetToolbarSet(kStereoSet);
    f.menuSwitchPending = 2;
    shell().displayMode = SideBySide;
  } else if (f.menuSwitchPending == 1) {
    host_.services.SetMenu(MenuName::LentivaSgl);
    host_.services.SetToolbarSet(kSingleSet);
    f.menuSwitchPending = 2;
  }
}

void OpenCommands::PostDisplayCommand(bool send) {
  FrameState& f = frame();
  // A command-line open is shown once the view exists: the start options are
  // always queued.
  if (f.openedFromCommandLine == 1) {
    host_.services.Post(1531);
    return;
  }
  const int id = DisplayCommandAfterLoad(f);
  if (send)
    host_.services.Send(id);
  else
    host_.services.Post(id);
}

// Loads leftFileName and rightFileName as two eyes. Names and folders are recorded before
// decoding, and the rest of the state follows once both files are in, so that a failure leaves
// neither history nor a new folder list.
void OpenCommands::LoadPair() {
  HistoryFlagReset resetFlag;
  FrameState& f = frame();
  if (!AskToSaveModified()) return;
  f.slideShowEntryInterval = f.SlideTime;
  f.leftFileFolder = FolderOf(f.leftFileName);
  f.rightFileFolder = FolderOf(f.rightFileName);
  f.pairBaseName = StripLeftRightMarker(f.leftFileName);
  ResetSlotsForLoad();
  shell().inputStereoLayout = kSeparateFiles;

  PairRecords& pr = pairRecords();
  // The result is dropped on purpose: a reason left by an earlier open must not appear in this
  // load's error message.
  TakeOpenRefusalText();
  LoadTwoImagesIntoSlots(f.leftFileName, *pr.stereoPair.left, f.rightFileName, *pr.stereoPair.right, DecodeOptionsOf(shell(), UiProgress()));
  host_.services.RepaintStatusBar();
  // One readable file is not enough; the eye that did load is cleared as well.
  if (!pr.BothLoaded()) {
    ShowNothingOpen();
    host_.ui->MessageBox(CannotOpenText(), LoadResString(2505), MB_OK | MB_ICONWARNING);
    return;
  }
  f.imageModified = 0;
  PadPairToCommonSize(Boxes(nullptr), pr.stereoPair);
  f.leftLoaded = f.rightLoaded = 1;

  SetSingleImageWork(false);
  SwitchMenu();
  if (!f.suppressHistoryUpdate) RecordHistory(f.leftFileName, f.rightFileName, shell().inputStereoLayout);

  f.OpenFolder = FolderOf(f.leftFileName);
  f.imageListCategory = int(ExtensionCategory::SingleImage);
  f.slideShowListMode = 0;
  // The list follows the left file's folder, and the right file's folder gets its own partner
  // list.
  SetImageListPosition(shell(), BuildImageList(f.leftFileName, ExtensionCategory::SingleImage));
  BuildPartnerImageList(f.rightFileName, ExtensionCategory::SingleImage);
  // Stepping forward from the pair skips its own right file.
  ImageFileList& list = folderLists().imageList;
  if (list.count() > 0) {
    // With a_L.jpg at index 0 and a_R.jpg at 1, the index moves to 1 and the next step starts at
    // 2. The modulo lets the last entry look at the first.
    int next = (list.index + 1) % list.count();
    if (SameTextIgnoringCase(GetDirectoryPart(f.leftFileName) + list.names[size_t(next)], f.rightFileName)) {
      list.index = next;
      // The shell keeps a copy of the index, and both must agree.
      shell().imageListIndex = next;
    }
  }
  if (f.swapOnLoad == 1) SwapEyes();
  PostDisplayCommand(false);
}

// Loads the one file named in rightFileName; leftFileName plays no part. The layout decides how
// the file is split into two eyes.
void OpenCommands::LoadOne() {
  HistoryFlagReset resetFlag;
  FrameState& f = frame();
  ShellState& s = shell();
  if (!AskToSaveModified()) return;
  f.slideShowEntryInterval = f.SlideTime;
  f.pairBaseName = StripLeftRightMarker(f.rightFileName);
  ResetSlotsForLoad();
  // Separate files cannot describe a single file, so that setting, left by a pair load, falls back
  // to 0.
  if (s.inputStereoLayout == kSeparateFiles) s.inputStereoLayout = 0;

  PairRecords& pr = pairRecords();
  // Single work forces the left-only layout without touching inputStereoLayout, so the stereo
  // choice survives.
  const int layout = f.singleImageMode ? kLeftOnlyLayout : s.inputStereoLayout;
  TakeOpenRefusalText();
  LoadStereoPairIntoSlots(Boxes(nullptr), f.rightFileName, pr.stereoPair, StereoFileLayout(layout), 0, currentAlignment(), ComposeParamsOf(shell()), DecodeOptionsOf(shell(), UiProgress()));
  // A single picture fills the left eye; both count as loaded.
  if (f.singleImageMode && pr.stereoPair.left->loaded) pr.stereoPair.right->loaded = 1;
  if (!pr.BothLoaded()) {
    ShowNothingOpen();
    // Cleared so that the next open is not taken for the one from the command line.
    f.openedFromCommandLine = 0;
    host_.ui->MessageBox(CannotOpenText(), f.rightFileName, MB_OK | MB_ICONWARNING);
    return;
  }
  f.imageModified = 0;
  // In single work the right slot is merely marked as loaded and got no picture of its own, so
  // there is nothing to pad.
  if (!f.singleImageMode) PadPairToCommonSize(Boxes(nullptr), pr.stereoPair);
  f.leftLoaded = f.rightLoaded = 1;
  if (f.swapOnLoad == 1 && !f.singleImageMode) SwapEyes();

  f.OpenFolder = FolderOf(f.rightFileName);
  f.slideShowListMode = 0;
  std::string ext = GetFileExtension(f.rightFileName);
  LowerCaseDbcs(ext);
  // Walking on from an MPO or DAS file stays within its own category; other files step through all
  // known formats.
  ExtensionCategory category = ext == "mpo"   ? ExtensionCategory::MpoOnly
                               : ext == "das" ? ExtensionCategory::DasOrIos
                                              : ExtensionCategory::AllKnown;
  f.imageListCategory = int(category);
  SetImageListPosition(shell(), BuildImageList(f.rightFileName, category));
  // The narrower category applies while the list is built and positioned; afterwards the frame
  // records the general one.
  f.imageListCategory = int(ExtensionCategory::AllKnown);

  SwitchMenu();
  if (!f.suppressHistoryUpdate)
    RecordHistory(f.rightFileName, "", f.singleImageMode ? kSingleImageHistoryCode : s.inputStereoLayout);
  if (f.singleImageMode) {
    s.displayMode = SingleImage;
    host_.services.Post(DisplayCommandAfterLoad(f));
  } else {
    PostDisplayCommand(true);
  }
}

// A known pair keeps its place and just gets the new layout, so the names need no rewriting. A new
// one goes to the front and pushes the last entry out.
void OpenCommands::RecordHistory(const std::string& left, const std::string& right, int layout) {
  FrameState& f = frame();
  for (size_t i = 0; i < f.recentFiles.size(); ++i) {
    if (f.recentFiles[i].left == left && f.recentFiles[i].right == right) {
      f.recentFileLayouts[i] = layout;
      WriteHistory(false);
      return;
    }
  }
  // Runs from the end so that each entry is copied before it is overwritten.
  for (size_t i = f.recentFiles.size() - 1; i > 0; --i) {
    f.recentFiles[i] = f.recentFiles[i - 1];
    f.recentFileLayouts[i] = f.recentFileLayouts[i - 1];
  }
  f.recentFiles[0] = {left, right};
  f.recentFileLayouts[0] = layout;
  WriteHistory(true);
}

void OpenCommands::WriteHistory(bool names) {
  FrameState& f = frame();
  std::string codes;
  // Layouts share one setting with a comma after each: 2, 0, 1 is stored as "2,0,1,".
  for (int code : f.recentFileLayouts) codes += std::to_string(code) + ",";
  WriteSettingString("FileTypeHistory", codes);
  if (!names) return;
  for (size_t i = 0; i < f.recentFiles.size(); ++i) {
    // Entry 0 uses the keys FileHistory0 and FileHistory1, entry 1 uses 2 and 3, and so on.
    WriteSettingString("FileHistory" + std::to_string(2 * i), f.recentFiles[i].left);
    WriteSettingString("FileHistory" + std::to_string(2 * i + 1), f.recentFiles[i].right);
  }
}

void OpenCommands::OpenRecent(int index) {
  FrameState& f = frame();
  ShellState& s = shell();
  s.slideShowRunning = 0;
  f.openedFromCommandLine = 0;
  // Set before the load command, so that reopening an entry does not write the history.
  f.suppressHistoryUpdate = 1;
  const RecentFile entry = f.recentFiles[size_t(index)];
  const int code = f.recentFileLayouts[size_t(index)];
  f.rightFileName = entry.right;
  s.inputStereoLayout = code % 100;
  // An empty right name marks an entry made by LoadOne, whose file is stored as the left name.
  if (!entry.right.empty()) {
    f.leftFileName = entry.left;
    host_.services.Send(2072);
  } else {
    f.rightFileName = entry.left;
    // The single-image code is a marker and not a layout, so its remainder from the line above
    // must not stay.
    if (code == kSingleImageHistoryCode) s.inputStereoLayout = 0;
    SetSingleImageWork(code == kSingleImageHistoryCode);
    host_.services.Send(2058);
  }
  f.suppressHistoryUpdate = 0;  // also when the load ended early
}

void OpenCommands::ClearHistory() {
  if (!Ask(2790, "", 2689, MB_YESNO | MB_ICONQUESTION, IDYES)) return;
  FrameState& f = frame();
  for (RecentFile& r : f.recentFiles) r = {};
  f.recentFileLayouts.fill(0);
  // Writes the emptied names too; otherwise the old ones would be back at the next read of the
  // settings.
  WriteHistory(true);
}

void OpenCommands::OpenDroppedFiles(const std::vector<std::string>& files) {
  if (files.empty()) return;
  FrameState& f = frame();
  ShellState& s = shell();
  f.openedFromCommandLine = 0;
  f.rightFileName = files[0];
  std::string ext = GetFileExtension(files[0]);
  LowerCaseDbcs(ext);
  // A text file is taken as a slide-show list and handed to 2160; other files dropped with it are
  // ignored.
  if (ext == "txt") {
    f.slideShowListPath = files[0];
    host_.services.Post(2160);
    return;
  }
  if (files.size() >= 2) {
    s.inputStereoLayout = f.startLayout;
    f.leftFileName = files[1];
    // Puts the smaller name on the left, whatever the drop order. Dropping a_L.jpg and a_R.jpg
    // first gives right a_L.jpg and left a_R.jpg; a_L sorts first, so the two are exchanged.
    if (strcasecmp(f.rightFileName.c_str(), f.leftFileName.c_str()) < 0) std::swap(f.rightFileName, f.leftFileName);
    host_.services.Post(2072);
    return;
  }
  // A start layout of separate files says nothing about a single file, so the user is asked;
  // without the question 0 is used.
  if (f.startLayout == kSeparateFiles)
    s.inputStereoLayout = host_.askFileType ? host_.askFileType() : 0;
  else
    s.inputStereoLayout = f.startLayout;
  SetSingleImageWork(s.inputStereoLayout == kSingleImageLayout);
  // Posted, not sent, so the drop is finished before the load can open a message box.
  host_.services.Post(2058);
}

}  // namespace lentiva
