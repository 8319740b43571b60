/*
 * Resolves the text and caption of each message, from the string table when it has an id, and
 * gives both to a message box.
 */
#include "shell/state/status_boxes.h"

#include "core/settings.h"
#include "platform/message_box.h"

namespace lentiva {

std::string MessageText(const StatusMessage& m) {
  if (!m.textId) return m.text;
  // A literal beside a string-table text is its reason, on the next line.
  return m.text.empty() ? LoadResString(m.textId) : LoadResString(m.textId) + "\n" + m.text;
}
// Unlike the text, a literal caption is dropped when there is also a string-table id.
std::string MessageCaption(const StatusMessage& m) { return m.captionId ? LoadResString(m.captionId) : m.caption; }

int ShowMessage(platform::WindowRef owner, const StatusMessage& m) {
  return platform::MessageBox(owner, MessageText(m), MessageCaption(m), m.flags);
}

int ShowStatus(platform::WindowRef owner, const Status& status) {
  int answer = 0;
  for (const StatusMessage& m : status.messages()) answer = ShowMessage(owner, m);
  return answer;
}

}  // namespace lentiva
