/*
 * Moves the settings a batch job shares with the window between the window's state and the job's
 * options, in both directions, and derives an output name prefix and format row from a job's
 * values. Capture and apply mirror each other: a setting added to one needs its line in the other,
 * or it is lost on the way back.
 */
#include "batch/batch_options.h"

#include "core/decoration_settings.h"
#include "core/settings.h"
#include "shell/base/frame_state.h"
#include "shell/state/decoration_params.h"
#include "shell/state/shell_state.h"

namespace lentiva {
namespace {

// The text's and the logo's values between the window's holders and a job's.
template <typename From, typename To>
void CopyTextValues(const From& from, To& to) {
  // One template serves both directions because the two sides use the same member names. The style
  // is named differently on each side, so the callers copy it themselves.
  to.TextPosition = from.TextPosition;
  to.TextPositionXoffset = from.TextPositionXoffset;
  to.TextPositionYoffset = from.TextPositionYoffset;
  to.TextPositionDepth = from.TextPositionDepth;
  to.InputText = from.InputText;
}
template <typename From, typename To>
void CopyLogoValues(const From& from, To& to) {
  to.LogoPosition = from.LogoPosition;
  to.LogoPositionXoffset = from.LogoPositionXoffset;
  to.LogoPositionYoffset = from.LogoPositionYoffset;
  to.LogoPositionDepth = from.LogoPositionDepth;
  to.LogoFile = from.LogoFile;
}

}  // namespace

// Works on its own copy of the options, so fields without a counterpart in the window come back as
// they were given.
BatchOptions CaptureSharedHolders(BatchOptions o) {
  const FrameState& f = frame();
  const ShellState& s = shell();
  o.nAutoCrop = f.nAutoCrop;
  o.TargetSizeOn = f.nTgtSize[0];
  o.TargetSize = f.nTgtSize[1];
  o.nQuality = f.nQuality;
  o.nSamnail = f.nSamnail;
  o.nRethum = s.nRethum;
  o.nGensyoku = s.nGensyoku;
  o.TiffComp = f.TiffComp;
  o.nAutopara = s.aligner.nAutopara;
  o.nBarrel = s.aligner.nBarrel;
  o.nReport = s.aligner.nReport;
  // Packs two settings into one number, the mode in the last digit: mode 2 with deviation 3 gives
  // 32, which ApplySharedHolders splits again by % 10 and / 10. This needs a mode from 0 to 9 and
  // a deviation that is not negative.
  o.nDeviation = s.aligner.stereoWindowMode + 10 * s.aligner.stereoWindowDeviation;
  o.borders = s.border;
  const DecorationSettings& d = decorations();
  CopyTextValues(d, o.text);
  o.text.style = d.text;
  CopyLogoValues(d, o.logo);
  o.logo.style = d.logo;
  return o;
}

void ApplySharedHolders(const BatchOptions& o) {
  FrameState& f = frame();
  ShellState& s = shell();
  f.nAutoCrop = o.nAutoCrop;
  f.nTgtSize = {o.TargetSizeOn, o.TargetSize};
  f.nQuality = o.nQuality;
  f.nSamnail = o.nSamnail;
  s.nRethum = o.nRethum;
  s.nGensyoku = o.nGensyoku;
  f.TiffComp = o.TiffComp;
  s.aligner.nAutopara = o.nAutopara;
  s.aligner.nBarrel = o.nBarrel;
  s.aligner.nReport = o.nReport;
  s.aligner.stereoWindowMode = o.nDeviation % 10;
  s.aligner.stereoWindowDeviation = o.nDeviation / 10;
  s.border = o.borders;
  DecorationSettings& d = decorations();
  CopyTextValues(o.text, d);
  d.text = o.text.style;
  CopyLogoValues(o.logo, d);
  d.logo = o.logo.style;
}

std::string CleanFilePrefix(const std::string& prefix) {
  std::string out;
  int characters = 0;
  for (size_t i = 0; i < prefix.size();) {
    const unsigned char c = static_cast<unsigned char>(prefix[i]);
    // The lead byte gives the length of a UTF-8 character, so the limit of 49 counts characters
    // and never cuts one in half. A byte that cannot lead counts as one character. Slashes are
    // skipped before the limit is tested: "a/é" keeps two characters in three bytes.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + len > prefix.size()) len = prefix.size() - i;
    if (c == '/' || c == '\\') {
      i += len;
      continue;
    }
    if (characters == 49) break;
    out.append(prefix, i, len);
    ++characters;
    i += len;
  }
  return out;
}

const FormatRow& OutputFormatRow(int outputFileExt) {
  const StoredInt& rule = StoredRuleOf(kBatchOptionFields, &BatchOptions::OutputFileExt);
  // Every number of the range has its row (the registry's tests hold it).
  const FormatRow* row = FormatOfBatchNumber(rule.Hold(outputFileExt));
  // The fallback is dereferenced untested, so its number must always have a row.
  return row ? *row : *FormatOfBatchNumber(rule.fallback);
}

}  // namespace lentiva
