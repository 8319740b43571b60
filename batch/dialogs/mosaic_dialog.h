// "Images mosaïque": the program's file dialog with the mosaic panel.
#pragma once

class QWidget;

namespace lentiva {

class FileDialogHost;

void RunMosaicDialog(QWidget* parent);

// Test seam: called with the open dialog just before it runs.
void SetMosaicObserver(void (*observer)(FileDialogHost& dialog));

}  // namespace lentiva
