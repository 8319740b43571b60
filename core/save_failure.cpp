/*
 * Builds the warning a failed save reports, and reworks finished statuses as text. SaveOutOfMemory
 * and both SaveFailed overloads end in SaveFailedMessage, so its ids and flags are set in one
 * place.
 */
#include "core/save_failure.h"

#include <utility>

#include "platform/message_box.h"
#include "core/settings.h"

namespace lentiva {

StatusMessage SaveFailedMessage(std::string cause) {
  return {2509, std::move(cause), 2505, "", platform::MB_OK | platform::MB_ICONWARNING};
}

Status SaveFailed(const platform::FileStatus& why) { return SaveFailed(why.ok() ? std::string() : why.Text()); }

Status SaveFailed(std::string cause) { return Status::Message(SaveFailedMessage(std::move(cause))); }

Status SaveOutOfMemory() { return SaveFailed(std::string(kOutOfMemoryText)); }

std::string SideLimitText(const std::string& format, int limit, int width, int height) {
  return "Le " + format + " ne peut dépasser " + std::to_string(limit) + " pixels de côté (image de " +
         std::to_string(width) + " x " + std::to_string(height) + ").";
}

std::string JpegTooLargeText(int width, int height) { return SideLimitText("JPEG", kJpegMaxSide, width, height); }

std::string FileSizeLimitText(const std::string& format, const std::string& limit, int width, int height) {
  return "Le " + format + " ne peut dépasser " + limit + " (image de " + std::to_string(width) + " x " +
         std::to_string(height) + ").";
}

Status NamingShown(const Status& status, const std::string& written, const std::string& shown) {
  // Add changes neither outcome nor code, so both are copied first and the messages follow one by
  // one.
  Status named = status.ok() ? Status::Ok(status.code()) : Status::Failed(status.code());
  for (StatusMessage m : status.messages()) {
    // An empty `written` would match at every position and the loop would never end. Stepping past
    // `shown` keeps a replacement that contains `written`, such as "a" made "aa", from being
    // replaced again.
    if (!written.empty() && written != shown)
      for (std::string* text : {&m.text, &m.caption})
        for (size_t at = 0; (at = text->find(written, at)) != std::string::npos; at += shown.size())
          text->replace(at, written.size(), shown);
    named.Add(std::move(m));
  }
  return named;
}

std::string FailureText(const Status& status) {
  std::string text;
  for (const StatusMessage& m : status.messages()) {
    // Literal text wins over the id: a SaveFailedMessage carries both and gives its cause alone,
    // or string 2509 when the cause is empty.
    const std::string said = !m.text.empty() ? m.text : m.textId ? LoadResString(m.textId) : std::string();
    if (said.empty()) continue;
    if (!text.empty()) text += ' ';
    text += said;
  }
  return text;
}

}  // namespace lentiva
