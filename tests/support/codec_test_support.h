// What the tests hand the codecs: the program's encoder parameters as the
// encoder read them, and the showing of a writer's status as the shell shows
// it (each message a box without an owner, in order), so that a test's
// scripted boxes see what the user would.
#pragma once

#include "core/program_state.h"
#include "core/progress.h"
#include "core/settings.h"
#include "core/status.h"
#include "formats/codec_state.h"
#include "formats/gif_writer.h"
#include "formats/jpeg_writer.h"
#include "formats/mpo_file.h"
#include "platform/message_box.h"

namespace lentiva::test {

inline JpegEncodeParams TestJpegParams() { return {&shell().jpegSampling, ReadSettingInt("NoghostRGB") != 0}; }
inline DecodeOptions TestDecodeOptions() { return {shell().overlayKeyColour, shell().lzwReadSwitch, &NoProgress()}; }
inline GifParams TestGifParams() { return {shell().nAniint}; }

inline void ShowMessageBox(const StatusMessage& m) {
  platform::MessageBox(nullptr, m.textId ? LoadResString(m.textId) : m.text,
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

// The eye templates as the program state holds them, their warnings shown at once.
inline ExifTemplateParams TestTemplateParams() {
  return {shell().nMpotype, shell().n3Dtime, shell().mpoExifDateTime, shell().jpegSampling, nullptr, &TestBoxes()};
}
inline MpoWriteParams TestMpoParams() { return {batch().mpoRecompress, TestJpegParams(), TestTemplateParams()}; }

}  // namespace lentiva::test
