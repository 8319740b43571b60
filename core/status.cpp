/*
 * Builds statuses and gathers messages in order. Append can turn ok into failed but never back,
 * and only the factories set the code.
 */
#include "core/status.h"

#include <utility>

namespace lentiva {

Status Status::Ok(int code) {
  Status s;
  s.code_ = code;
  return s;
}

Status Status::Failed(int code) {
  Status s;
  s.ok_ = false;
  s.code_ = code;
  return s;
}

Status Status::Message(StatusMessage message, int code) {
  Status s = Failed(code);
  s.messages_.push_back(std::move(message));
  return s;
}

Status& Status::Add(StatusMessage message) {
  messages_.push_back(std::move(message));
  return *this;
}

Status& Status::Append(const Status& inner) {
  messages_.insert(messages_.end(), inner.messages_.begin(), inner.messages_.end());
  // The code of `inner` is not taken over.
  if (!inner.ok_) ok_ = false;
  return *this;
}

Status CollectingSink::ToStatus() const {
  Status s;
  for (const StatusMessage& m : messages) s.Add(m);
  // Add leaves the status ok, so appending an empty failed one marks the failure.
  if (!messages.empty()) s.Append(Status::Failed());
  return s;
}

StatusSink& NoStatusSink() {
  class Drop : public StatusSink {
   public:
    void Add(const StatusMessage&) override {}
  };
  // Drop holds no state, so one object serves every caller.
  static Drop drop;
  return drop;
}

}  // namespace lentiva
