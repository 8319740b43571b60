// Keyboard routing of the whole application: one event filter decides, by the
// active window, whether a key is a frame accelerator (table LENTIVA), goes to
// the file browser's keys, goes to the frame's own key handling (from the
// clone-brush and grid dialogs, so that Shift works while they are in front),
// or is left to the window (the anti-ghost dialog, in-place renaming).
#pragma once

#include <QObject>
#include <QString>

namespace lentiva {

class MainFrame;

enum class KeyRoute {
  FrameAccelerators,    // LENTIVA table, then the window itself
  BrowserAccelerators,  // the file browser's own table
  NoAccelerators,       // the window gets the key as it is
  ToFrameKeys,          // key down/up re-addressed to the frame
};

// The route for the active window, by its object name ("dgaslist" the file
// browser, "ANALUX" the anti-ghost dialog, "CLONE" and "GLID" the clone-brush
// and grid dialogs; anything else is the frame's).
KeyRoute RouteForWindow(const QString& activeWindowName, bool browserLabelEditing);

// The command of a key of the LENTIVA table (Qt key and modifiers), or 0.
int AcceleratorCommand(int key, Qt::KeyboardModifiers modifiers);

// Installed on the application; routes every key event as above.
class KeyRouter : public QObject {
 public:
  explicit KeyRouter(MainFrame& frame);
  ~KeyRouter() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MainFrame& frame_;
};

}  // namespace lentiva
