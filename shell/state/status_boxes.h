// Shows what the image library reports: each message of a status as a box,
// with the owner the caller gives, in order.
#pragma once

#include "core/status.h"
#include "platform/window_ref.h"

namespace lentiva {

// The text of a message (its string-table text, or its literal one; with
// both, the literal one, a reason, follows on the next line) and its caption.
std::string MessageText(const StatusMessage& message);
std::string MessageCaption(const StatusMessage& message);

// Shows each message; returns the answer to the last box (0 when none was shown).
int ShowMessage(platform::WindowRef owner, const StatusMessage& message);
int ShowStatus(platform::WindowRef owner, const Status& status);

// A sink that shows each message as it arrives.
class BoxSink : public StatusSink {
 public:
  explicit BoxSink(platform::WindowRef owner) : owner_(owner) {}
  void Add(const StatusMessage& message) override { ShowMessage(owner_, message); }

 private:
  platform::WindowRef owner_;
};

}  // namespace lentiva
