// What a library operation tells its caller: whether it worked, a result code
// of its own and the messages the user is to see, in order. The library shows
// nothing itself; the shell and the batch show the messages as boxes, with the
// owner and at the moment they choose.
#pragma once

#include <string>
#include <vector>

namespace lentiva {

// One box: a text and a caption, each a string-table id or, when the id is 0,
// a literal text (often a path), and the platform's box flags.
struct StatusMessage {
  int textId = 0;
  std::string text;
  int captionId = 0;
  std::string caption;
  unsigned flags = 0;
};

class Status {
 public:
  Status() = default;  // ok, code 0
  static Status Ok(int code = 0);
  // Failed without a message.
  static Status Failed(int code = 0);
  // Failed with one message.
  static Status Message(StatusMessage message, int code = 0);

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  int code() const { return code_; }
  const std::vector<StatusMessage>& messages() const { return messages_; }

  // Adds a message after those already held; the status stays as it is.
  Status& Add(StatusMessage message);
  // Takes inner's messages after this one's; a failed inner fails this one.
  Status& Append(const Status& inner);

 private:
  bool ok_ = true;
  int code_ = 0;
  std::vector<StatusMessage> messages_;
};

// Where operations that return an image put their messages, as they arise.
class StatusSink {
 public:
  virtual ~StatusSink() = default;
  virtual void Add(const StatusMessage& message) = 0;
};

// Keeps the messages (tests, and callers that return a Status themselves).
class CollectingSink : public StatusSink {
 public:
  void Add(const StatusMessage& message) override { messages.push_back(message); }
  // The messages as a failed status (ok when there are none).
  Status ToStatus() const;
  std::vector<StatusMessage> messages;
};

// Drops every message.
StatusSink& NoStatusSink();

}  // namespace lentiva
