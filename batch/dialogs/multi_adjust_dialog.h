// MULTIADJ, "Images Multiples": marking one point per image and one crop for
// the series before the X/Y adjustment job starts.
#pragma once

#include <string>

#include "core/packed_dib.h"

class QWidget;

namespace lentiva {

class BatchWizardSession;

// The image of an entry as 24 bits: a JPEG upright by its Exif orientation,
// else the first decoder that reads it.
DibPtr LoadImageForAdjust(const std::string& path);

// 0 after OK (points and crop stored in the session), 1 after Cancel.
int RunMultiAdjustDialog(QWidget* parent, BatchWizardSession& session);

}  // namespace lentiva
