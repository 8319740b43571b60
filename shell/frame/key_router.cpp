/*
 * An application-wide event filter turns key events into frame commands. The first use of the
 * accelerator table parses the key texts of the command table into a map, and later lookups only
 * search it. For each key event the filter finds the active window, steps aside for another modal
 * dialog or an open popup, and asks for the window's route. Only then is the key looked up, sent
 * to the bus, passed to FrameKey or left to Qt.
 */
#include "shell/frame/key_router.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <map>

#include "shell/base/command_table.h"
#include "shell/frame/main_frame.h"
#include "shell/view/view_container.h"

namespace lentiva {
namespace {

const Qt::KeyboardModifiers kRelevant = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;

int KeyByName(const std::string& name) {
  static const std::map<std::string, int> kNames = {
      {"Up", Qt::Key_Up},         {"Down", Qt::Key_Down},       {"Left", Qt::Key_Left},
      {"Right", Qt::Key_Right},   {"Home", Qt::Key_Home},       {"Enter", Qt::Key_Return},
      {"Esc", Qt::Key_Escape},    {"Space", Qt::Key_Space},     {"Backspace", Qt::Key_Backspace},
      {"Delete", Qt::Key_Delete},
  };
  if (auto it = kNames.find(name); it != kNames.end()) return it->second;
  // Only the digits count here: "F12" gives Key_F1 + 12 - 1, which is Key_F12.
  if (name.size() >= 2 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1])))
    return Qt::Key_F1 + std::stoi(name.substr(1)) - 1;
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
    return std::toupper(static_cast<unsigned char>(name[0]));  // Qt::Key_A.. and Key_0.. are ASCII
  return 0;
}

// key | modifiers -> command, built once from the command table.
const std::map<int, int>& AcceleratorMap() {
  // Key codes and modifier flags use separate bits, so one int holds both. "Ctrl+Shift+F5" loses
  // its two prefixes and is stored as Key_F5 with both flags. A key that KeyByName does not know
  // gives 0 and is left out, and if two commands name the same key, the later one wins.
  static const std::map<int, int> map = [] {
    std::map<int, int> m;
    for (const CommandInfo& c : AllCommands()) {
      for (const std::string& spec : CommandKeys(c)) {
        int mods = 0;
        std::string rest = spec;
        for (;;) {
          size_t plus = rest.find('+');
          if (plus == std::string::npos || plus == 0) break;
          std::string part = rest.substr(0, plus);
          if (part == "Ctrl") mods |= Qt::ControlModifier;
          else if (part == "Alt") mods |= Qt::AltModifier;
          else if (part == "Shift") mods |= Qt::ShiftModifier;
          else break;
          rest = rest.substr(plus + 1);
        }
        int key = KeyByName(rest);
        if (key) m[key | mods] = c.id;
      }
    }
    return m;
  }();
  return map;
}

}  // namespace

KeyRoute RouteForWindow(const QString& name, bool browserLabelEditing) {
  if (name == "dgaslist") return browserLabelEditing ? KeyRoute::NoAccelerators : KeyRoute::BrowserAccelerators;
  if (name == "ANALUX") return KeyRoute::NoAccelerators;
  if (name == "CLONE" || name == "GLID") return KeyRoute::ToFrameKeys;
  return KeyRoute::FrameAccelerators;
}

// Modifiers outside kRelevant are masked off, so a keypad digit finds the same command as the
// digit in the main row.
int AcceleratorCommand(int key, Qt::KeyboardModifiers modifiers) {
  if (key == Qt::Key_Enter) key = Qt::Key_Return;  // the keypad's Enter is Enter too
  int combined = key | static_cast<int>(modifiers & kRelevant);
  auto it = AcceleratorMap().find(combined);
  return it == AcceleratorMap().end() ? 0 : it->second;
}

KeyRouter::KeyRouter(MainFrame& frame) : frame_(frame) { qApp->installEventFilter(this); }

KeyRouter::~KeyRouter() { qApp->removeEventFilter(this); }

bool KeyRouter::eventFilter(QObject* watched, QEvent* event) {
  QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
  // Qt shows a key to the native window object before the widget, so taking widgets only avoids
  // handling it twice.
  if (!watched->isWidgetType()) return false;
  QWidget* active = QApplication::activeWindow();
  if (!active) active = static_cast<QWidget*>(watched)->window();
  // A modal dialog handles its own keys, as its own loop would.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal != &frame_) return false;
  // An open menu takes its letters for its own items, as a menu's own loop would.
  if (QApplication::activePopupWidget()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  switch (RouteForWindow(active->objectName(), frame_.state().browserLabelEditing != 0)) {
    case KeyRoute::NoAccelerators:
    case KeyRoute::BrowserAccelerators:
      return false;
    case KeyRoute::ToFrameKeys:
      // Without this test an override would reach FrameKey as a key up, because its type is not
      // KeyPress.
      if (type == QEvent::ShortcutOverride) return false;
      frame_.FrameKey(type == QEvent::KeyPress, key->key());
      return true;
    case KeyRoute::FrameAccelerators:
      break;
  }
  // The view container as a full-screen window keeps the frame's keys.
  if (active != &frame_ && active != frame_.viewContainer()) return false;
  int id = AcceleratorCommand(key->key(), key->modifiers());
  if (type == QEvent::ShortcutOverride) {
    // Our table wins over menu mnemonics, as accelerators are translated first.
    if (id) event->accept();
    // Accepting the override makes Qt deliver the key as an ordinary KeyPress, and that press
    // sends the command below.
    return id != 0;
  }
  if (type == QEvent::KeyRelease) {
    frame_.FrameKey(false, key->key());
    return false;
  }
  if (id) {
    frame_.bus().Send(id);
    return true;
  }
  frame_.FrameKey(true, key->key());
  return false;
}

}  // namespace lentiva
