// Installs the Qt Widgets implementations of the platform services (message
// boxes, progress drawing). Call once on the user-interface thread, after the
// QApplication exists.
#pragma once

#include "platform/window_ref.h"

class QWidget;

namespace lentiva::platform {

void InstallQtServices();

inline QWidget* ToWidget(WindowRef window) { return reinterpret_cast<QWidget*>(window); }
inline WindowRef ToWindowRef(QWidget* widget) { return reinterpret_cast<WindowRef>(widget); }

}  // namespace lentiva::platform
