// The two registration pages of the preferences sheet: "Lancer" (Send To,
// file associations, the start options) and "Menu contextuel de IE" (the
// browser menu, where downloads go and with which credentials), and the
// stand-alone dialog "MENUEXT" (command 2076).
#pragma once

#include <string>

class QWidget;

namespace lentiva::platform {
struct FileStatus;
}

namespace lentiva {

class PreferencesPage;
class UiPort;

PreferencesPage* MakeLaunchPage(UiPort& ui);
PreferencesPage* MakeBrowserMenuPage(UiPort& ui);
// "MENUEXT": the browser page in a dialog of its own.
void RunMenuExtDialog(QWidget* parent, UiPort& ui);

// The browser page's OK on the download folder: the text stored, or "" and
// false when the page must stay open (message 2613, 2614 answered No, 2615).
bool CheckDownloadFolder(UiPort& ui, const std::string& typed, int mode, std::string& folder);

// The browser page's texts: where the installed extension is and how the
// browser loads it; the message when it could not be installed.
std::string BrowserMenuNoteText();
std::string BrowserMenuFailureText();

// The Send To link could not be made (`made`) or removed, and why.
std::string SendToFailureText(bool made, const platform::FileStatus& why);

// The native-messaging host next to the program.
std::string BrowserHostPath();

}  // namespace lentiva
