// Renaming a series of files: add or remove characters before the extension,
// replace the end of the name, or number the files. A file is never replaced:
// an existing name is skipped with a message, and every move is a no-replace
// move, so each file always keeps one of its names.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_move.h"
#include "platform/window_ref.h"

namespace lentiva {

enum RenameControlId : int {
  kRenameAdd = 3143, kRenameRemove = 3144, kRenameReplace = 3145, kRenameNumber = 3146,
  kRenameText0 = 3150, kRenameText1 = 3151, kRenameText2 = 3152, kRenameText3 = 3153,
  kRenamePrefix = 3154, kRenameStart = 3155, kRenameSuffix = 3156, kRenameExample = 3158,
  kRenameSelected = 1367, kRenameAll = 1368,
};

// The start value and the longest text (in characters) of szRename0..6.
const std::string& RenameDefault(int k);
int RenameTextLimit(int k);
// The edit of szRename k.
int RenameEditId(int k);

// The texts and mode of a run.
struct RenameTexts {
  int mode = 0;  // nRename
  std::array<std::string, 7> text;
};

// The new file name of `name` (no folder) in `mode`, with `number` for the
// numbering mode; empty when the result is no usable file name (a typed
// "/", or "", "." or "..").
std::string RenamedFileName(const std::string& name, const RenameTexts& texts, int digits,
                            const std::string& number);

// The example line 3158: "IMG_0123.JPG --> " and its numbered name.
std::string RenameExampleText(const std::string& prefix, const std::string& start, const std::string& suffix);

struct RenameHost {
  platform::WindowRef owner = nullptr;
  std::function<std::string()> currentFolder;  // with "/"
  std::function<std::vector<std::string>()> selectedNames;
  // The move; the platform's no-replace move unless a test puts another.
  std::function<platform::MoveResult(const std::string&, const std::string&)> move;
};

// The dialog's state: the mode, the seven texts as typed, the example.
class BatchRenameSession {
 public:
  explicit BatchRenameSession(RenameHost host);

  int mode() const { return mode_; }
  const std::string& text(int k) const { return texts_[size_t(k)]; }
  const std::string& example() const { return example_; }

  void SetMode(int mode);
  // The edit of szRename k changed.
  void SetText(int k, const std::string& text);
  // 1367 and 1368: list the files and rename them after the question 2665.
  void RenameSelected();
  void RenameAll();
  // The renaming itself (3071) over names of `folder`; the number of files moved.
  int Run(const std::string& folder, std::vector<std::string> names);

 private:
  RenameHost host_;
  int mode_ = 0;
  std::array<std::string, 7> texts_;
  std::string example_;
};

}  // namespace lentiva
