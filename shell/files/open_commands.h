// Opening files and pairs: the open commands with their dialogs and the
// partner-file question, the two load commands every way of opening ends in
// (2072 a pair of files, 2058 one file), the recent-file history, dropped
// files, and the menu switch between pair and single-image work.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/stored_values.h"
#include "formats/image_slot.h"
#include "formats/stereo_layout.h"
#include "shell/base/frame_services.h"
#include "shell/base/frame_settings.h"
#include "shell/base/menu_layout.h"

namespace lentiva {

class UiPort;

// Before the shown pair is replaced: when it was changed, asks whether to save
// it (Yes sends `send` 2001). False when the pair stays: Cancel, or a save that
// was cancelled or failed and so kept the changes.
bool AskToSaveChangedPair(UiPort& ui, const std::function<void(int id)>& send);

// What the open commands need of the frame around them.
struct OpenHost {
  FrameServices& services;
  UiPort* ui = nullptr;
  // Shows the frame as with nothing open (after a failed load).
  std::function<void()> showEmpty;
  // Asks the stereo layout of a single file (FILETYPE); the chosen layout.
  std::function<int()> askFileType;
};

// The picture and stereo filters of the open dialogs: the built-in entry, one
// entry per format of the import plug-ins loaded at start-up ("type name
// (pattern)"), then all files.
std::string PictureFilter();
std::string StereoFilter();

class OpenCommands {
 public:
  explicit OpenCommands(OpenHost host) : host_(std::move(host)) {}

  // Commands 2000, 2019, 2182, 2058, 2072, 1600, 2144, 2149 and 2151-2155.
  void Run(int id);

  // Dropped files (the first one is the main name).
  void OpenDroppedFiles(const std::vector<std::string>& files);

  // The question before modified pictures are replaced: false ends the command.
  bool AskToSaveModified();

 private:
  void OpenLeftAndRight();
  void OpenOneFile(int id);
  void LoadPair();
  void LoadOne();
  void OpenRecent(int index);
  void ClearHistory();
  void ResetSlotsForLoad();
  void ShowNothingOpen();
  void SwapEyes();
  void SwitchMenu();
  void PostDisplayCommand(bool send);
  void RecordHistory(const std::string& left, const std::string& right, int layout);
  void WriteHistory(bool names);
  bool Ask(int textId, const std::string& arg, int captionId, unsigned flags, int yes);

  OpenHost host_;
};

}  // namespace lentiva
