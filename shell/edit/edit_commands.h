// The Edit menu on the open pair: undo and redo, paste, the crops, resize and
// format, turns and flips, sharpen, edges, disc, soft border, text band, logo,
// floating window, borders and the overlay. Every edit runs the same frame:
// guards, parameter dialog, the undo step, the operation on the images that
// just moved to the undo places, then the view rebuild; a failed operation
// puts the pair back and takes no undo step.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/packed_dib.h"
#include "shell/base/frame_services.h"

namespace lentiva {

class UiPort;

// A latitude and a longitude found in a text: "(lat,lon)" with two decimal
// numbers inside -90..90 and -180..180; anything else is no geotag.
std::optional<std::pair<std::string, std::string>> ParseClipboardGeotag(const std::string& text);

struct EditHost {
  FrameServices& services;
  UiPort* ui = nullptr;
  // The clipboard: an image (null when none) and its text.
  std::function<DibPtr()> clipboardImage;
  std::function<std::string()> clipboardText;
  // Writes a position into a file's Exif (the geotag tools connect it).
  std::function<bool(const std::string& path, const std::string& lat, const std::string& lon)> writeGps;
  // Opens a modeless dialog ("CLONE", "GLID") unless it is open.
  std::function<void(const std::string& name)> openModeless;
  // Sends a command to the view pane 0 (WM_USER of the crop tools).
  std::function<void(int id)> sendToPane;
  // Repaints the view after a margin change.
  std::function<void()> repaintView;
  // Brings the frame to the front (a pair pasted from the map window).
  std::function<void()> raiseFrame;
};

// The view rebuilt at the current zoom and mode, when a picture is shown.
void RebuildShownView(FrameServices& services);

class EditCommands {
 public:
  explicit EditCommands(EditHost host) : host_(std::move(host)) {}
  void Run(int id);

 private:
  bool Guard(int id);
  int RunDialog(const char* name);
  void Message(int textId, int captionId, unsigned flags);

  // Pushes the undo step, hands the undo images to `op`, installs the new
  // images (the right one may stay empty in single-image mode) or restores
  // the pair and shows `failText`.
  bool Apply(const std::function<bool(const PackedDib* left, const PackedDib* right, DibPtr& newLeft,
                                      DibPtr& newRight)>& op,
             int failText = 2506);
  void Finish(bool zeroOffsets, bool fit);
  void UpdateButtons();

  void Undo();
  void Redo();
  void ClearHistories();
  void Paste();
  // Before a picture taken whole (pasted or the lenticular result): the pair is
  // emptied, its offsets and swap are reset, and both eyes take the picture's
  // source size.
  void EmptyPairFor(const PackedDib* image);
  // A picture that did not go into the pair: both eyes stay empty (message 2514).
  void PastedPictureFailed();
  void ApplyCloneStroke();
  void ShowLenticular();
  void StartFreeCrop();
  void FixedCrop(int width, int height, bool fixedPosition);
  void ApplyCrop(int id);
  void Resize();
  void Format();
  void TurnOrFlip(int id);
  void Filter(int id);
  void Decorate(int id);
  void FloatingWindow();
  void Borders(bool toggle);
  void ChooseOverlay();
  void ApplyOverlay();
  void MoveOverlay(int id);

  EditHost host_;
};

}  // namespace lentiva
