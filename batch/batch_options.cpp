#include "batch/batch_options.h"

#include "core/program_state.h"
#include "core/settings.h"
#include "shell/frame/frame_state.h"

namespace lentiva {
namespace {

// The shared border fields in the order of the settings file.
template <typename Holders, typename Borders>
void ForEachBorder(Holders& h, Borders& s, auto&& f) {
  f(h.ShowBorder, s.ShowBorder);
  f(h.BorderOuterDisplay, s.BorderOuterDisplay);
  f(h.BorderOuterSave, s.BorderOuterSave);
  f(h.BorderOuterColor, s.BorderOuterColor);
  f(h.BorderMiddleRoundCorners, s.BorderMiddleRoundCorners);
  f(h.BorderMiddleDisplay, s.BorderMiddleDisplay);
  f(h.BorderMiddleSave, s.BorderMiddleSave);
  f(h.BorderMiddleColor, s.BorderMiddleColor);
  f(h.BorderInnerDisplay, s.BorderInnerDisplay);
  f(h.BorderInnerSave, s.BorderInnerSave);
  f(h.BorderInnerColor, s.BorderInnerColor);
  f(h.BorderBackground, s.BorderBackground);
  f(h.BorderLRSpace, s.BorderLRSpace);
  f(h.BorderLRSpaceColor, s.BorderLRSpaceColor);
}

}  // namespace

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
  o.nAutopara = s.nAutopara;
  o.nBarrel = s.nBarrel;
  o.nReport = s.nReport;
  o.nDeviation = s.stereoWindowMode + 10 * s.stereoWindowDeviation;
  ForEachBorder(o.borders, s, [](int& h, const auto& v) { h = int(v); });
  for (size_t i = 0; i < o.logo.values.size(); ++i) o.logo.values[i] = f.logoset[i];
  o.logo.LogoFile = f.LogoFile;
  for (size_t i = 0; i < o.text.values.size(); ++i) o.text.values[i] = f.textset[i];
  o.text.InputText = f.InputText;
  o.text.font = logFontSetting();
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
  s.nAutopara = o.nAutopara;
  s.nBarrel = o.nBarrel;
  s.nReport = o.nReport;
  s.stereoWindowMode = o.nDeviation % 10;
  s.stereoWindowDeviation = o.nDeviation / 10;
  BatchBorderHolders b = o.borders;
  ForEachBorder(b, s, [](int& h, auto& v) { v = static_cast<std::remove_reference_t<decltype(v)>>(h); });
  for (size_t i = 0; i < o.logo.values.size(); ++i) f.logoset[i] = o.logo.values[i];
  f.LogoFile = o.logo.LogoFile;
  for (size_t i = 0; i < o.text.values.size(); ++i) f.textset[i] = o.text.values[i];
  f.InputText = o.text.InputText;
  logFontSetting() = o.text.font;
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
