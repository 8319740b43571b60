/*
 * Passes a message to the handler installed at the time of the call, or else to stderr with the
 * default answer. One mutex guards the shared handler pointer.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace lentiva::platform {
namespace {

std::mutex handlerMutex;
std::shared_ptr<MessageBoxHandler> installedHandler;

int DefaultHandler(WindowRef, const std::string& text, const std::string& caption, unsigned flags) {
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  return DefaultMessageBoxAnswer(flags);
}

}  // namespace

int DefaultMessageBoxAnswer(unsigned flags) {
  // Rows follow the button set, columns the default button: MB_YESNO with MB_DEFBUTTON2 gives row
  // 4, column 1, so IDNO. Shorter sets repeat their last answer.
  static const int buttons[][3] = {
      {IDOK, IDOK, IDOK},          {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL},     {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
  };
  unsigned kind = flags & MB_BUTTONMASK;
  if (kind > 5) kind = 0;
  unsigned def = (flags & MB_DEFMASK) >> 8;
  if (def > 2) def = 0;
  return buttons[kind][def];
}

int MessageBox(WindowRef owner, const std::string& text, const std::string& caption, unsigned flags) {
  std::shared_ptr<MessageBoxHandler> handler;
  {
    std::lock_guard lock(handlerMutex);
    handler = installedHandler;
  }
  // Called outside the lock, so a handler may show another box without deadlock; the local pointer
  // keeps it alive if it is replaced meanwhile.
  if (handler && *handler) return (*handler)(owner, text, caption, flags);
  return DefaultHandler(owner, text, caption, flags);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(handlerMutex);
  MessageBoxHandler previous = installedHandler ? *installedHandler : MessageBoxHandler();
  installedHandler = handler ? std::make_shared<MessageBoxHandler>(std::move(handler)) : nullptr;
  return previous;
}

}  // namespace lentiva::platform
