/*
 * Keeps one process-wide sink pointer, which is never deleted here, and forwards window titles and
 * status texts to it. Each setter loads the atomic once, so the pointer it tests is the one it
 * calls.
 */
#include "platform/title_status.h"

#include <atomic>

namespace lentiva::platform {
namespace {
std::atomic<TitleStatusSink*> installedSink{nullptr};
}

TitleStatusSink* SetTitleStatusSink(TitleStatusSink* sink) { return installedSink.exchange(sink); }
TitleStatusSink* GetTitleStatusSink() { return installedSink.load(); }

void SetWindowTitle(WindowRef window, const std::string& title) {
  if (TitleStatusSink* sink = installedSink.load()) sink->SetWindowTitle(window, title);
}

void SetStatusText(WindowRef statusWindow, int part, const std::string& text) {
  if (TitleStatusSink* sink = installedSink.load()) sink->SetStatusText(statusWindow, part, text);
}

}  // namespace lentiva::platform
