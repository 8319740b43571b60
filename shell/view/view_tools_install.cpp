#include "shell/view/view_tools_install.h"

#include <QAction>
#include <QToolBar>

#include "shell/frame/main_frame.h"
#include "shell/view/navigator.h"
#include "shell/view/view_container.h"

namespace lentiva {

void InstallViewTools(MainFrame& frame) {
  ViewContainer* view = frame.viewContainer();
  view->onCommand = [&frame](int id) { frame.bus().Send(id); };
  view->onStatus = [&frame](const std::string& text) { frame.ui().SetStatusText(0, text); };
  view->onActivateFrame = [&frame] { frame.ActivateMainWindow(); };
  frame.bus().SetPaneForwarder([view](int id, intptr_t) { view->ForwardedCommand(id); });

  frame.bus().SetHandler(2028, [&frame, view](int, intptr_t) {
    FrameState& f = frame.state();
    f.navigatorShown = f.navigatorShown == 1 ? 0 : 1;
    for (QAction* a : frame.toolbar()->actions())
      if (a->data().toInt() == 2028) a->setChecked(f.navigatorShown == 1);
    Navigator* navigator = view->navigator();
    if (f.navigatorShown == 0) {
      navigator->hide();
      return;
    }
    navigator->show();
    navigator->Rebuild();
    frame.ActivateMainWindow();
  });
}

}  // namespace lentiva
