// The modal progress box that an alignment runs beside.
#pragma once

#include <functional>
#include <vector>

#include "core/progress.h"
#include "core/status.h"

class QWidget;

namespace lentiva {

// Runs `work` on a worker thread while the modal box "Alignement
// automatique..." with "Annuler" shows; Annuler asks the progress object
// `work` is handed to stop. Returns what `work` returned; an exception it
// throws is raised again on the caller's thread.
// The work must not show a box itself: one from its thread would open under
// the modal box, out of the user's reach. It collects what it has to say,
// which the caller shows once this returns (ShowCollectedMessages).
int RunAlignmentWithProgress(QWidget* parent, const std::function<int(ProgressStop&)>& work);

class UiPort;
// Shows the messages a worker collected, in order, as the window's boxes.
void ShowCollectedMessages(UiPort* ui, const std::vector<StatusMessage>& messages);

}  // namespace lentiva
