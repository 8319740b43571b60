/*
 * Registers the frame's hooks and the handler that opens the file browser. The handler brings an
 * existing browser up or builds one whose host callbacks act on the frame through a plain pointer,
 * so the frame must outlive their use.
 */
#include "browser/browser_install.h"

#include "browser/browser_dialogs.h"
#include "browser/browser_hook.h"
#include "browser/browser_window.h"
#include "shell/frame/browser_hook.h"
#include "shell/frame/main_frame.h"

namespace lentiva {
namespace {

void OpenBrowser(MainFrame& mainFrame) {
  if (BrowserWindow* existing = FileBrowserWindow()) {
    existing->ShowSelectedItem();
    return;
  }
  BrowserHost host;
  MainFrame* f = &mainFrame;
  host.frameExists = [] { return true; };
  host.sendToFrame = [f](int id) { f->bus().Send(id); };
  host.showFrame = [f] {
    f->show();
    f->raise();
    f->activateWindow();
  };
  host.closeFrame = [f] { f->close(); };
  auto* browser = new BrowserWindow(std::move(host));
  // The window deletes itself on closing, so nothing here keeps or frees the pointer.
  browser->setAttribute(Qt::WA_DeleteOnClose, true);
  InstallBrowserDialogs(*browser);
  browser->show();
  mainFrame.state().openedFromBrowser = 1;
}

}  // namespace

void InstallFileBrowser() {
  InstallBrowserFrameHooks();
  SetFileBrowserHook([](MainFrame& mainFrame, int command) {
    OpenBrowser(mainFrame);
    // 2141 also sends 2136 to the browser, then closes the frame.
    if (command == 2141) {
      if (BrowserWindow* browser = FileBrowserWindow()) browser->Command(2136);
      mainFrame.close();
    }
  });
}

}  // namespace lentiva
