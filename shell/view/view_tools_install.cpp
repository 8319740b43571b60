/*
 * Wires the view's callbacks to the bus and the host, and the bus back to the view; the navigator
 * toggle is handled right here.
 */
#include "shell/view/view_tools_install.h"

#include "shell/base/command_bus.h"
#include "shell/base/frame_state.h"
#include "shell/view/navigator.h"
#include "shell/view/view_container.h"

namespace lentiva {

void InstallViewTools(const ViewToolsHost& host) {
  ViewContainer* view = host.view;
  CommandBus* bus = host.bus;
  view->onCommand = [bus](int id) { bus->Send(id); };
  view->onStatus = host.setStatus;
  view->onActivateFrame = host.activateMainWindow;
  bus->SetPaneForwarder([view](int id, intptr_t) { view->ForwardedCommand(id); });

  // The handler keeps its own copy of host, but services is still a reference and the pointers are
  // borrowed, so their targets must outlive it.
  bus->SetOwnerHandler(CommandOwner::Navigator, [host, view](int id, intptr_t) {
    if (id != 2028) return;
    FrameState& f = *host.state;
    f.navigatorShown = f.navigatorShown == 1 ? 0 : 1;
    host.services.CheckToolbarButton(2028, f.navigatorShown == 1);
    Navigator* navigator = view->navigator();
    if (f.navigatorShown == 0) {
      navigator->hide();
      return;
    }
    navigator->show();
    navigator->Rebuild();
    host.activateMainWindow();
  });
}

}  // namespace lentiva
