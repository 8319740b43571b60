// The modal progress box that an alignment runs beside.
#pragma once

#include <functional>

#include "core/progress.h"

class QWidget;

namespace lentiva {

// Runs `work` on a worker thread while the modal box "Alignement
// automatique..." with "Annuler" shows; Annuler asks the progress object
// `work` is handed to stop. Returns what `work` returned; an exception it
// throws is raised again on the caller's thread.
int RunAlignmentWithProgress(QWidget* parent, const std::function<int(ProgressStop&)>& work);

}  // namespace lentiva
