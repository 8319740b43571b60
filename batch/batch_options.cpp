#include "batch/batch_options.h"

#include "core/decoration_settings.h"
#include "core/settings.h"
#include "shell/frame/frame_state.h"
#include "shell/state/decoration_params.h"
#include "shell/state/shell_state.h"

namespace lentiva {
// The numbers of "textset" and "logoset" in their stored order.
template <typename F>
void ForEachTextField(DecorationSettings& d, F f) {
  size_t i = 0;
  for (auto* v : {&d.TextPosition, &d.TextPositionXoffset, &d.TextPositionYoffset, &d.TextPositionDepth}) f(i++, *v);
  f(i++, d.TextColor);
  for (auto* v : {&d.FontAntialiase, &d.UseShadow, &d.UseShadowX, &d.UseShadowY}) f(i++, *v);
  f(i++, d.ShadowColor);
  for (auto* v : {&d.UseTextZone, &d.ZoneHeight}) f(i++, *v);
  f(i++, d.ZoneColor);
}

template <typename F>
void ForEachLogoField(DecorationSettings& d, F f) {
  size_t i = 0;
  for (auto* v : {&d.LogoPosition, &d.LogoPositionXoffset, &d.LogoPositionYoffset, &d.LogoPositionDepth,
                  &d.UseLogoZone, &d.LogoZoneHeight})
    f(i++, *v);
  f(i++, d.LogoZoneColor);
  f(i++, d.UseLogoTransparencyColor);
  f(i++, d.LogoTransparencyColor);
}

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
  o.nDeviation = s.aligner.stereoWindowMode + 10 * s.aligner.stereoWindowDeviation;
  o.borders = s.border;
  DecorationSettings& d = decorations();
  ForEachTextField(d, [&](size_t i, auto& v) { o.text.values[i] = int(v); });
  o.text.InputText = d.InputText;
  ForEachLogoField(d, [&](size_t i, auto& v) { o.logo.values[i] = int(v); });
  o.logo.LogoFile = d.LogoFile;
  o.text.font = logFontSetting();
  o.text.textZoneOnImage = d.textZoneOnImage;
  o.logo.logoZoneOnImage = d.logoZoneOnImage;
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
  ForEachTextField(d, [&](size_t i, auto& v) { v = static_cast<std::remove_reference_t<decltype(v)>>(o.text.values[i]); });
  d.InputText = o.text.InputText;
  ForEachLogoField(d, [&](size_t i, auto& v) { v = static_cast<std::remove_reference_t<decltype(v)>>(o.logo.values[i]); });
  d.LogoFile = o.logo.LogoFile;
  logFontSetting() = o.text.font;
}

TextBandStyle BatchTextStyle(const BatchOptions& o) {
  DecorationSettings d;
  ForEachTextField(d, [&](size_t i, auto& v) { v = static_cast<std::remove_reference_t<decltype(v)>>(o.text.values[i]); });
  d.textZoneOnImage = o.text.textZoneOnImage;
  return TextBandStyleOf(d, o.text.font);
}

LogoStyle BatchLogoStyle(const BatchOptions& o) {
  DecorationSettings d;
  ForEachLogoField(d, [&](size_t i, auto& v) { v = static_cast<std::remove_reference_t<decltype(v)>>(o.logo.values[i]); });
  d.logoZoneOnImage = o.logo.logoZoneOnImage;
  return LogoStyleOf(d);
}

std::string CleanFilePrefix(const std::string& prefix) {
  std::string out;
  int characters = 0;
  for (size_t i = 0; i < prefix.size();) {
    const unsigned char c = static_cast<unsigned char>(prefix[i]);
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

}  // namespace lentiva
