// What the shell does with a status the formats return: each message as a
// box, in order, so that the scripted boxes of a test record them as they
// recorded the boxes the formats used to show themselves.
#pragma once

#include "core/settings.h"
#include "core/status.h"
#include "platform/message_box.h"

namespace lentiva::test {

inline Status Shown(Status status, platform::WindowRef owner = nullptr) {
  for (const StatusMessage& m : status.messages())
    platform::MessageBox(owner,
                         !m.textId       ? m.text
                         : m.text.empty() ? LoadResString(m.textId)
                                          : LoadResString(m.textId) + "\n" + m.text,
                         m.captionId ? LoadResString(m.captionId) : m.caption, m.flags);
  return status;
}

}  // namespace lentiva::test
