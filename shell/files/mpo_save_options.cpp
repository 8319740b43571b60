/*
 * Keeps the MPO options in the frame and shell state and decides which controls they call for. The
 * switches go to the settings as soon as they change, while the border and date arrive together at
 * closing. The border is then written as well, but the date stays in memory only.
 */
#include "shell/files/mpo_save_options.h"

#include "core/settings.h"
#include "shell/files/save_commands.h"
#include "shell/base/frame_state.h"
#include "shell/state/shell_state.h"
#include "stereo/fixed_canvas.h"

namespace lentiva {

MpoPanelVisibility MpoPanelControls(int nSamnail, int nMpotype, int n3dsresize, int n3Dtime) {
  MpoPanelVisibility v;
  // The tests run from outer to inner, and each early return leaves the rest hidden. Arguments 0,
  // 1, 1, 0 show the kind buttons, both check boxes and the border, but no date edits.
  if (nSamnail == 1) return v;
  v.typeButtons = true;
  if (nMpotype != 1) return v;
  v.resizeBox = v.exifTime = true;
  v.border = n3dsresize == 1;
  v.dateEdits = n3Dtime == 1;
  return v;
}

MpoPanelVisibility CurrentMpoPanelControls() {
  return MpoPanelControls(frame().nSamnail, shell().nMpotype, frame().n3dsresize, shell().n3Dtime);
}

MpoSaveOptions CurrentMpoSaveOptions() {
  MpoSaveOptions o;
  // Anything other than 1 counts as 0, as in the visibility rules.
  o.type = shell().nMpotype == 1 ? 1 : 0;
  o.resize = frame().n3dsresize == 1 ? 1 : 0;
  o.border = shell().n3dswaku;
  o.exifTime = shell().n3Dtime == 1 ? 1 : 0;
  const auto& t = shell().mpoExifDateTime;
  o.year = t[0], o.month = t[1], o.day = t[2];
  // Limits only the copy; the shared date stays as it is until closing.
  ClampMpoDate(o.year, o.month, o.day);
  return o;
}

void SetMpoType(int type) {
  shell().nMpotype = type == 1 ? 1 : 0;
  WriteSettingString("nMpotype", std::to_string(shell().nMpotype));
}

void SetMpoResize(bool on) {
  frame().n3dsresize = on ? 1 : 0;
  WriteSettingString("n3dsresize", std::to_string(frame().n3dsresize));
}

void SetMpoExifTime(bool on) {
  shell().n3Dtime = on ? 1 : 0;
  WriteSettingString("n3Dtime", std::to_string(shell().n3Dtime));
}

void StoreMpoClosingValues(const std::string& border, const std::string& year, const std::string& month,
                           const std::string& day) {
  // Held as the canvas takes it: a negative border would enlarge the frame past
  // 640 x 480, one of 240 or more would leave nothing to scale to.
  const int b = ParseInt(border);
  shell().n3dswaku = kFixedCanvasBorder.Hold(b);
  WriteSettingString("n3dswaku", std::to_string(shell().n3dswaku));
  // A reference, so the limits below apply to the shared date itself.
  auto& t = shell().mpoExifDateTime;
  t[0] = ParseInt(year), t[1] = ParseInt(month), t[2] = ParseInt(day);
  ClampMpoDate(t[0], t[1], t[2]);
}

}  // namespace lentiva
