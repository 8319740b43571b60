// The MPO options of the MPO save dialog: the camera kind (FUJIFILM 3D or
// Nintendo 3DS), the 3DS resize to 640 x 480 with its border, and the Exif
// date written into the 3DS files. Headless; the Qt panel calls these.
#pragma once

#include <string>

namespace lentiva {

// The MPO controls the panel shows.
struct MpoPanelVisibility {
  bool typeButtons = false;  // "For Fuji 3D Camera", "For Nintendo 3DS"
  bool resizeBox = false;    // "Resize to 640x480"
  bool border = false;       // "Border(pixels) :" and its edit
  bool exifTime = false;     // "EXIF Time :"
  bool dateEdits = false;    // year, month, day
};

// With the Exif data kept (nSamnail 1) every MPO control is hidden; with the
// FUJIFILM kind only the kind buttons show; with the 3DS kind the border
// shows while resizing and the date edits while the Exif time is set.
MpoPanelVisibility MpoPanelControls(int nSamnail, int nMpotype, int n3dsresize, int n3Dtime);
// The visibility of the current state.
MpoPanelVisibility CurrentMpoPanelControls();

// The values the panel opens with.
struct MpoSaveOptions {
  int type = 0;      // nMpotype
  int resize = 0;    // n3dsresize
  int border = 0;    // n3dswaku
  int exifTime = 0;  // n3Dtime
  int year = 2000, month = 1, day = 1;
};
MpoSaveOptions CurrentMpoSaveOptions();

// A kind button (0 FUJIFILM, 1 Nintendo 3DS): stored and written at once.
void SetMpoType(int type);
// "Resize to 640x480": stored and written at once.
void SetMpoResize(bool on);
// "EXIF Time :": stored and written at once.
void SetMpoExifTime(bool on);
// Closing: the border edit into n3dswaku (written), and the date edits into
// the Exif date, each limited to its range (0 or less gives the lower limit).
void StoreMpoClosingValues(const std::string& border, const std::string& year, const std::string& month,
                           const std::string& day);

}  // namespace lentiva
