// The workers of the DAS, MPO and lossless JPEG wizards: they choose the
// inputs and output names of each job, ask before replacing a file, and
// leave the file work to the container writers and the lossless operations.
#pragma once

#include <string>
#include <vector>

#include "batch/batch_runner.h"
#include "platform/window_ref.h"

namespace lentiva {

enum class ContainerWizardKind { Das, Mpo, Lossless };

// What a container worker gets from its wizard, by value.
struct ContainerJob {
  ContainerWizardKind kind = ContainerWizardKind::Das;
  platform::WindowRef owner = nullptr;  // the wizard, the window of the file operations
  std::vector<std::string> files;       // names without folder
  std::string processFolder;            // with "/"
  std::string outputFolder;             // browseFolder
  std::string rightOutputFolder;
  int RightImageFolderOn = 0;
  std::string RightImageFolder;
  int Swap = 0;
  int losslessJpegJob = 0;   // 0 join, 1 split, 2-5 rotations, 6 join L-R-L
  int batchFileJobMode = 0;  // 0 pairs, 1 one file each, 2 MPO restore
  int mpoInputKind = 0;      // 0 separate files, 1 parallel, 2 crossed side by side
  int openDialogFilterIndex = 1;
  int copyAllMarkers = 0;
};

void RunLosslessJpegWorker(const ContainerJob& job, BatchWorkerContext& context);
void RunMakeDasWorker(const ContainerJob& job, BatchWorkerContext& context);
void RunMakeMpoWorker(const ContainerJob& job, BatchWorkerContext& context);
// The worker of the job's kind.
void RunContainerWorker(const ContainerJob& job, BatchWorkerContext& context);

}  // namespace lentiva
