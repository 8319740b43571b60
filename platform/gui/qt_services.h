// Installs the Qt Widgets implementations of the platform services (message
// boxes, progress drawing). Call once on the user-interface thread, after the
// QApplication exists.
#pragma once

#include "platform/window_ref.h"

class QWidget;

namespace lentiva::platform {

void InstallQtServices();

// Takes the waiting key and mouse input out of the queue (delivering the
// other waiting events, timers aside) and says whether a key press or a left
// or right button press for `window` or one of its children was among it.
// Input for other windows waiting meanwhile is dropped as well: no command
// runs in the middle of the operation that asks. On the user-interface thread
// only; elsewhere, or without a window, false.
bool TakeWaitingPress(WindowRef window);

// Takes away the progress bar drawn over a part of the status bar, as a new
// text in that part paints over it.
void EraseStatusBarProgress(QWidget* statusPart);

inline QWidget* ToWidget(WindowRef window) { return reinterpret_cast<QWidget*>(window); }
inline WindowRef ToWindowRef(QWidget* widget) { return reinterpret_cast<WindowRef>(widget); }

}  // namespace lentiva::platform
