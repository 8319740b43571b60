// The frame's small dialogs: the about box, the options of pictures handed
// over on the command line (COMSET), the free-crop ratio (FREETRIM), the
// period of the Alternate mode (INTERVAL) and the tilt of the Rirodazav mode
// (HOLO), with the rules they follow kept apart from the widgets.
#pragma once

#include <functional>
#include <string>

class QDialog;
class QWidget;

namespace lentiva {

struct FrameState;

// COMSET's working copies.
struct ComsetChoice {
  int layout = 0;
  int format = 0;
  int swap = 0;
  bool fullScreen = false;
  int kind = 0;  // full-screen kind - 1
  bool quit = false;
};
ComsetChoice ComsetOpen(const FrameState& f);
// OK: the frame's start options and the three settings "comset", "comsetful",
// "comsetswap".
void ComsetOk(const ComsetChoice& c, FrameState& f);

// FREETRIM: a card preset (3391..3394) sets the preset, keep and ratio.
void FreeTrimPreset(int id, FrameState& f, int& freeCropPreset);
// OK with the edits' values: a zero side gives 4 : 4; writes "nAspect" and
// the tens digit of the card style.
void FreeTrimOk(bool keep, int x, int y, int freeCropPreset, FrameState& f);

// INTERVAL: a stored period outside 10..600 becomes 10.
int OpenedInterval(int nAniint);
int HoloSetting(int noTilt, int angle);

void RunAboutDialog(QWidget* parent);
int RunComsetDialog(QWidget* parent);
// 0 after OK (the shared dialog result is then 1), 1 after Cancel.
int RunFreeTrimDialog(QWidget* parent, int& freeCropPreset);
// Modeless; `changed` after every change (HOLO sends 2236 with it).
QDialog* CreateIntervalDialog(QWidget* parent);
QDialog* CreateHoloDialog(QWidget* parent, std::function<void()> changed);

}  // namespace lentiva
