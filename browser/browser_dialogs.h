// The browser's dialogs: the destination folder TODIR / TODIR2 (also used by
// the frame's copy and move of the pair), the series rename FLRENAME and the
// toolbar customisation, and the Qt dialogs behind BrowserDialogs.
#pragma once

#include <vector>

class QWidget;

namespace lentiva {

class BrowserWindow;

// TODIR (one field) or, with `twoFolders`, TODIR2 (left and right). 4217 and
// 4227 move, the others copy. On OK the fields go to frame().ToDir/ToDir2.
bool RunToDirDialog(QWidget* parent, int command, bool twoFolders);

// FLRENAME over the browser's rename list; true when files were renamed.
bool RunRenameSeriesDialog(BrowserWindow& browser);

// The 44 buttons, each shown or not; edits the layout.
bool RunToolbarCustomiseDialog(QWidget* parent, std::vector<int>& layout);

// Installs the Qt dialogs into a browser.
void InstallBrowserDialogs(BrowserWindow& browser);

}  // namespace lentiva
