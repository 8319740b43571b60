// The wizard's modal dialogs: output file options (MSAVEBMP, MSAVETIF,
// MSAVEJPG, MSAVEANA, MSAVEMPO), AUTOPANO, SETVALUE and MULTIADJ.
#pragma once

#include <string>

class QWidget;

namespace lentiva {

class BatchWizardSession;

// 0 after OK, 1 after Cancel (MULTIADJ) or for a dialog that does not exist.
int RunBatchOptionDialog(QWidget* parent, const std::string& name, BatchWizardSession& session);

}  // namespace lentiva
