#include "browser/browser_hook.h"

#include "browser/browser_dialogs.h"
#include "browser/browser_window.h"
#include "shell/frame/browser_hook.h"
#include "shell/frame/frame_shutdown.h"

namespace lentiva {

void InstallBrowserFrameHooks() {
  SetToDirDialogHook([](QWidget* parent, int command, bool twoFolders) {
    return RunToDirDialog(parent, command, twoFolders);
  });
  ShutdownHooks& hooks = shutdownHooks();
  hooks.returnToBrowser = [] {
    if (BrowserWindow* browser = FileBrowserWindow()) browser->ShowSelectedItem();
  };
  // The thumbnail thread reads files the frame may still be freeing: it ends
  // and is joined before the frame lets go of anything.
  hooks.stopWorkers = [] {
    if (BrowserWindow* browser = FileBrowserWindow()) browser->thumbnailThread().Stop();
  };
  hooks.closeBrowser = [] {
    if (BrowserWindow* browser = FileBrowserWindow()) browser->close();
  };
}

}  // namespace lentiva
