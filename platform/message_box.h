// Message boxes callable from any thread. The application installs a handler
// that shows a QMessageBox on the user-interface thread (blocking the caller
// until the user answers); tests install a scripted one.
#pragma once

#include <functional>
#include <string>

#include "platform/window_ref.h"

namespace lentiva::platform {

// Button and icon flags, with the values of the Windows flags they stand for.
enum MessageBoxFlag : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_BUTTONMASK = 0xF,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_ICONMASK = 0xF0,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_DEFMASK = 0xF00,
};

enum MessageBoxAnswer : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7,
};

using MessageBoxHandler =
    std::function<int(WindowRef owner, const std::string& text, const std::string& caption, unsigned flags)>;

// Shows the message through the installed handler and returns the answer.
int MessageBox(WindowRef owner, const std::string& text, const std::string& caption, unsigned flags);

// Installs a handler (an empty one restores the default) and returns the previous one.
// The default handler writes the message to stderr and answers with the default button.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The answer of the default button of a message box with these flags.
int DefaultMessageBoxAnswer(unsigned flags);

}  // namespace lentiva::platform
