// What the main frame does for the command families: its bus, menu bar,
// toolbar, status bar, view and OpenGL window. The frame implements it once;
// each family's Host holds it beside what is the family's own, and tests
// hand the families a fake.
#pragma once

#include <cstdint>

namespace lentiva {

enum class MenuName;

class FrameServices {
 public:
  virtual ~FrameServices() = default;

  // A command run at once through the frame's bus (2106 takes the string id
  // of its dialog's title in `param`), or queued after the current one.
  virtual void Send(int id, intptr_t param = 0) = 0;
  virtual void Post(int id) = 0;

  // The menu bar (SYOKI, LENTIVA or LENTIVASGL) and the toolbar's button set.
  virtual void SetMenu(MenuName name) = 0;
  virtual MenuName menuName() const = 0;
  virtual void SetToolbarSet(int set) = 0;
  virtual void UpdateUndoRedoButtons(bool hasUndo, bool hasRedo) = 0;
  virtual void CheckToolbarButton(int id, bool checked) = 0;
  // The status bar drawn now, before a long step.
  virtual void RepaintStatusBar() = 0;

  // The view images built at the zoom for the mode; the view keeps its
  // layout (the page-flip viewer shows them, not the view).
  virtual void BuildViewImages(int zoom, int mode) = 0;
  // The view's panes placed again for the images it has.
  virtual void RelayoutView() = 0;
  // BuildViewImages, then RelayoutView.
  virtual void RebuildView(int zoom, int mode) = 0;
  // The view composed again at the current zoom in `mode` (only the offsets
  // changed), and laid out.
  virtual void RecomposeView(int mode) = 0;

  // Closes the OpenGL window when it is open.
  virtual void CloseOpenGlWindow() = 0;
};

}  // namespace lentiva
