/*
 * Renames files of one folder in one of four modes: insert a suffix, remove one, replace a
 * trailing one, or number the files. A session loads the mode and seven texts from the frame
 * state, takes edits through SetMode and SetText, and hands a selection or the whole folder to
 * Run. Run asks first, stores the choices, then builds and checks a name for one file after
 * another. A file that cannot be renamed is reported and the loop goes on.
 */
#include "batch/batch_rename.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "batch/batch_lists.h"
#include "batch/batch_start.h"
#include "core/numbered_name.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "platform/message_box.h"
#include "shell/base/frame_state.h"

namespace lentiva {
namespace fs = std::filesystem;
using platform::MessageBox;

namespace {

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool HasSlash(const std::string& text) { return text.find('/') != std::string::npos; }

}  // namespace

// The index k is shared by the defaults, limits, edit ids and stored texts: 0 serves mode 0, 1
// serves mode 1, 2 and 3 serve mode 2, and 4 to 6 are the prefix, suffix and start number of mode
// 3. Out-of-range values are clamped.
const std::string& RenameDefault(int k) {
  static const std::array<std::string, 7> kDefaults = {"_L", "_L", "_L.JPG", "_R.JPG", "Stereo", "_B.JPG", "0001"};
  return kDefaults[size_t(std::clamp(k, 0, 6))];
}

int RenameTextLimit(int k) {
  static const int kLimits[7] = {20, 20, 40, 40, 128, 128, 20};
  return kLimits[std::clamp(k, 0, 6)];
}

int RenameEditId(int k) {
  static const int kIds[7] = {kRenameText0, kRenameText1, kRenameText2, kRenameText3,
                              kRenamePrefix, kRenameSuffix, kRenameStart};
  return kIds[std::clamp(k, 0, 6)];
}

// An empty result means the name is refused, which Run reports. Texts that go into the new name
// may not hold a slash; the ones that are merely looked for, t[1] and t[2], are not tested on
// their own.
std::string RenamedFileName(const std::string& name, const RenameTexts& texts, int digits,
                            const std::string& number) {
  const auto& t = texts.text;
  std::string result = name;
  switch (texts.mode) {
    case 0:
      if (HasSlash(t[0])) return {};
      InsertSuffixBeforeExtension(result, t[0]);
      break;
    case 1:
      RemoveSuffixBeforeExtension(result, t[1]);
      break;
    case 2:
      if (HasSlash(t[3])) return {};
      ReplaceTrailingSuffix(result, t[2], t[3]);
      break;
    default:
      if (HasSlash(t[4]) || HasSlash(t[5])) return {};
      MakeNumberedName(result, t[4], digits, t[5], number);
      break;
  }
  // A name that would leave the folder or name the folder itself.
  if (result.empty() || result == "." || result == ".." || HasSlash(result)) return {};
  return result;
}

std::string RenameExampleText(const std::string& prefix, const std::string& start, const std::string& suffix) {
  const NumberingStart n = ParseNumberingStart(start);
  std::string name = "IMG_0123.JPG";
  MakeNumberedName(name, prefix, n.digits, suffix, n.number);
  return "IMG_0123.JPG --> " + name;
}

BatchRenameSession::BatchRenameSession(RenameHost host) : host_(std::move(host)) {
  if (!host_.move) host_.move = platform::MoveFileNoReplace;
  FrameState& f = frame();
  mode_ = std::clamp(f.nRename, 0, 3);
  for (int k = 0; k < 7; ++k) {
    // This is a reference, so an empty text is also filled in the frame state, not just in the
    // session.
    std::string& stored = f.szRename[size_t(k)];
    if (stored.empty()) stored = RenameDefault(k);
    texts_[size_t(k)] = stored;
  }
  example_ = RenameExampleText(texts_[4], texts_[6], texts_[5]);
}

void BatchRenameSession::SetMode(int mode) { mode_ = std::clamp(mode, 0, 3); }

void BatchRenameSession::SetText(int k, const std::string& text) {
  if (k < 0 || k > 6) return;
  texts_[size_t(k)] = text;
  if (k >= 4) example_ = RenameExampleText(texts_[4], texts_[6], texts_[5]);
}

void BatchRenameSession::RenameSelected() {
  const std::string folder = WithTrailingSlash(host_.currentFolder ? host_.currentFolder() : std::string());
  std::vector<std::string> names =
      BuildSelectionList(folder, host_.selectedNames ? host_.selectedNames() : std::vector<std::string>{});
  if (!names.empty()) Run(folder, std::move(names));
}

void BatchRenameSession::RenameAll() {
  const std::string folder = WithTrailingSlash(host_.currentFolder ? host_.currentFolder() : std::string());
  Run(folder, BuildWholeFolderList(folder));
}

int BatchRenameSession::Run(const std::string& folder, std::vector<std::string> names) {
  // Anything but Yes leaves before the mode and texts are stored, so a refused run changes no
  // settings.
  if (MessageBox(host_.owner, FormatText(LoadResString(2665).c_str(), int(names.size())), LoadResString(2617),
                 platform::MB_YESNO) != platform::IDYES)
    return 0;
  FrameState& f = frame();
  f.nRename = mode_;
  WriteSettingInt("nRename", mode_);
  for (int k = 0; k < 7; ++k) {
    f.szRename[size_t(k)] = texts_[size_t(k)];
    WriteSettingString("szRename" + std::to_string(k), texts_[size_t(k)]);
  }
  const RenameTexts texts{mode_, texts_};
  NumberingStart numbering = ParseNumberingStart(texts_[6]);
  // Numbers are handed out in list order, so the names are sorted first.
  if (mode_ == 3) SortNamesNoCase(names);
  int moved = 0;
  for (const std::string& name : names) {
    const std::string oldPath = folder + name;
    const std::string newName = RenamedFileName(name, texts, numbering.digits, numbering.number);
    // The number advances before the name is checked, so a skipped file leaves a gap: if 0007 is
    // refused, the next file gets 0008.
    if (mode_ == 3) IncrementDecimalText(numbering.number);
    if (newName.empty()) {
      MessageBox(host_.owner, LoadResString(2667), oldPath, platform::MB_ICONWARNING);
      continue;
    }
    const std::string newPath = folder + newName;
    // A name that differs only in case counts as unchanged and is skipped without a message.
    if (EqualNoCase(newPath, oldPath)) continue;
    std::error_code ec;
    // The link itself is examined, so a dangling link also counts as an existing target. A folder
    // of that name passes on to the move, whose failure gives the general message instead of this
    // one.
    if (fs::exists(fs::symlink_status(newPath, ec)) && !fs::is_directory(newPath, ec)) {
      MessageBox(host_.owner, LoadResString(2666), newPath, platform::MB_ICONWARNING);
      continue;
    }
    const platform::MoveResult result = host_.move(oldPath, newPath);
    if (result == platform::MoveResult::Moved) {
      ++moved;
    } else if (result == platform::MoveResult::TargetExists && !fs::is_directory(newPath, ec)) {
      // Made by someone else since the test above.
      MessageBox(host_.owner, LoadResString(2666), newPath, platform::MB_ICONWARNING);
    } else {
      MessageBox(host_.owner, LoadResString(2667), oldPath, platform::MB_ICONWARNING);
    }
  }
  return moved;
}

}  // namespace lentiva
