/*
 * Centres a window by its outer frame size, and does nothing without a window or screen.
 */
#include "core/dialogs/window_centring.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "core/window_placement.h"

namespace lentiva {

void CenterWindowOnScreen(QWidget* window) {
  if (!window) return;
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  const QSize size = window->frameGeometry().size();
  int x = 0, y = 0;
  CenteredWindowOrigin({0, 0, size.width(), size.height()}, area.width(), area.height(), x, y);
  // The computed origin is relative to the screen; on a second monitor the area's offset is not
  // zero.
  window->move(area.x() + x, area.y() + y);
}

}  // namespace lentiva
