// What the library's tests hand the codecs: the encoder's parameters with a
// sampling of the tests' own, the readers' and the GIF writer's defaults, and the showing of a writer's status as the shell shows
// it (each message a box without an owner, in order), so that a test's
// scripted boxes see what the user would.
#pragma once

#include "core/progress.h"
#include "core/settings.h"
#include "core/status.h"
#include "formats/codec_state.h"
#include "formats/gif_writer.h"
#include "formats/jpeg_writer.h"
#include "formats/mpo_file.h"
#include "platform/message_box.h"

namespace lentiva::test {

// The sampling the tests' encodes read and leave (0 at the start).
inline int& TestSampling() {
  static int sampling = 0;
  return sampling;
}
inline JpegEncodeParams TestJpegParams() { return {&TestSampling(), ReadSettingInt("NoghostRGB") != 0}; }
inline DecodeOptions TestDecodeOptions() { return {DecodeOptions{}.overlayKeyColour, DecodeOptions{}.lzwReadSwitch, &NoProgress()}; }
inline GifParams TestGifParams() { return GifParams{}; }

inline void ShowMessageBox(const StatusMessage& m) {
  const std::string text = !m.textId ? m.text : m.text.empty() ? LoadResString(m.textId) : LoadResString(m.textId) + "\n" + m.text;
  platform::MessageBox(nullptr, text,
                       m.captionId ? LoadResString(m.captionId) : m.caption, m.flags);
}

// 1 when the status is ok, else 0 (the writers' old result).
inline int ShowStatusBoxes(const Status& status) {
  for (const StatusMessage& m : status.messages()) ShowMessageBox(m);
  return status.ok() ? 1 : 0;
}

// Shows each message at once.
inline StatusSink& TestBoxes() {
  struct Boxes : StatusSink {
    void Add(const StatusMessage& m) override { ShowMessageBox(m); }
  };
  static Boxes boxes;
  return boxes;
}

// The eye templates the tests write with (a test sets what it needs and puts
// them back), with the tests' sampling and their warnings shown at once.
inline ExifTemplateParams& TestTemplates() {
  static ExifTemplateParams templates;
  return templates;
}
inline ExifTemplateParams TestTemplateParams() {
  ExifTemplateParams t = TestTemplates();
  t.sampling = TestSampling(), t.progress = nullptr, t.unowned = &TestBoxes();
  return t;
}
inline MpoWriteParams TestMpoParams() { return {0, TestJpegParams(), TestTemplateParams()}; }

}  // namespace lentiva::test
