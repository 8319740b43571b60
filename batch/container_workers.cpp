#include "batch/container_workers.h"

#include <filesystem>
#include <functional>

#include "batch/batch_lists.h"
#include "batch/job_outputs.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "formats/das_file.h"
#include "formats/file_lists.h"
#include "formats/lossless_jpeg.h"
#include "formats/mpo_file.h"
#include "formats/temp_files.h"
#include "platform/file_door.h"
#include "platform/message_box.h"
#include "platform/same_target.h"
#include "shell/state/codec_params.h"
#include "shell/state/geometry_params.h"
#include "shell/state/metadata_params.h"
#include "shell/state/run_flags.h"
#include "shell/state/shell_state.h"

namespace lentiva {
namespace fs = std::filesystem;

namespace {

// Partial: the job wrote some of its files and has logged each.
enum class Outcome { Success, Failure, Refused, Partial };

bool IsFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool ExistsNotFolder(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !fs::is_directory(path, ec);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return !NameLessNoCase(a, b) && !NameLessNoCase(b, a);
}

// The log's lines for a job that wrote only part of what it would.
std::string SameNameLine(const std::string& path) {
  return "Les deux images porteraient le même nom : " + path +
         " (rien n'est écrit ; choisissez un autre dossier pour l'image droite)\r\n";
}
std::string WrittenLine(const std::string& path) { return "Écrit : " + path + "\r\n"; }
std::string KeptLine(const std::string& path) { return "Non écrit (fichier existant gardé) : " + path + "\r\n"; }
std::string NotWrittenLine(const std::string& what) { return "Non écrit : " + what + "\r\n"; }

// The common frame of the three workers: sorted list, right-folder list,
// log lines, partners and the stop request.
class ContainerRun {
 public:
  ContainerRun(const ContainerJob& job, BatchWorkerContext& context, const char* startText)
      : job_(job), context_(context), log_(context.log()) {
    files_ = job.files;
    SortNamesNoCase(files_);
    out_ = WithTrailingSlash(job.outputFolder);
    rightOut_ = WithTrailingSlash(job.rightOutputFolder);
    log_.Clear();
    log_.Append(startText);
    if (job.RightImageFolderOn == 1) {
      const ExtensionCategory category = job.kind == ContainerWizardKind::Lossless
                                             ? ExtensionCategory::JpegOnly
                                             : ExtensionCategory(job.openDialogFilterIndex + 4);
      ImageFileList list;
      BuildFileList(WithTrailingSlash(job.RightImageFolder), category, list);
      rightFolderList_ = std::move(list.names);
    }
  }

  const ContainerJob& job() const { return job_; }
  const std::string& out() const { return out_; }
  const std::string& rightOut() const { return rightOut_; }
  BatchLog& log() { return log_; }

  // Runs `work` for each job; pairJobs take a partner.
  void ForEach(bool pairJobs, bool oneFileName,
               const std::function<Outcome(const std::string& input, const std::string& partner,
                                           const std::string& baseName)>& work) {
    const int count = int(files_.size());
    for (int i = 0; i < count;) {
      const std::string input = job_.processFolder + files_[size_t(i)];
      std::string base = oneFileName ? files_[size_t(i)] : StripLeftRightMarker(input);
      if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);
      if (i % 100 == 99) log_.Clear();
      log_.Append(BatchEntryLine(i + 1, count, input));
      std::string partner;
      int step = 1;
      if (pairJobs) {
        partner = Partner(i, step);
        if (partner.empty()) {
          // The last file of an odd list, or a right folder with fewer files.
          log_.Append(BatchReadErrorLine());
          i += step;
          if (context_.StopRequested()) break;
          continue;
        }
      }
      input_ = input;
      collision_.clear();
      asked_.clear();
      const Outcome outcome = work(input, partner, base);
      if (outcome == Outcome::Refused) log_.Append(collision_.empty() ? BatchSkippedLine() : collision_);
      else if (!collision_.empty()) log_.Append(collision_);
      if (outcome == Outcome::Success) log_.Append(LoadResString(2627));
      // What landed is this job's from now on; a file of an earlier job this
      // entry failed to replace is not.
      if (outcome == Outcome::Success || outcome == Outcome::Partial)
        for (const auto& [path, oursBefore] : asked_)
          if (outcome == Outcome::Success || (!oursBefore && platform::WrittenHere(path))) Wrote(path);
      i += step;
      if (context_.StopRequested()) break;
    }
  }

  // The question of the DAS reader before it replaces a file: like the
  // job's other boxes, owned by the progress log, which comes back on top.
  // A refusal is remembered until the next question, so that the job is
  // logged as not processed rather than as an error.
  ConfirmReplace ReplaceQuestion() {
    refused_ = false;
    return [this](const std::string& target) {
      if (Collides(target)) {
        refused_ = true;
        return false;
      }
      refused_ = context_.MessageBox(LoadResString(2512), target, platform::MB_OKCANCEL | platform::MB_ICONQUESTION) !=
                 platform::IDOK;
      return !refused_;
    };
  }
  bool Refused() const { return refused_; }

  // False when the user refuses to replace the existing file, or when an
  // earlier entry of this job wrote it (then nothing is asked).
  // A yes lets the job's writer replace that very file.
  bool MayWrite(const std::string& path) {
    if (Collides(path)) return false;
    asked_.emplace_back(path, platform::WrittenHere(path));
    if (!ExistsNotFolder(path)) return true;
    if (context_.MessageBox(LoadResString(2623), path, platform::MB_YESNO) != platform::IDYES) return false;
    platform::AgreeToReplace(path);
    return true;
  }
  // Notes a file the current entry wrote (one its writer chose the name of).
  void Wrote(const std::string& path) { written_.Wrote(path, input_); }

 private:
  // True (and the entry's line is kept) when an earlier entry wrote `path`.
  bool Collides(const std::string& path) {
    const std::string* earlier = written_.WrittenFor(path);
    if (earlier && collision_.empty()) collision_ = EarlierOutputLine(path, *earlier);
    return earlier != nullptr;
  }

  std::string Partner(int i, int& step) {
    if (job_.RightImageFolderOn == 1) {
      step = 1;
      std::string path = WithTrailingSlash(job_.RightImageFolder) + GetFileNamePart(files_[size_t(i)]);
      if (IsFile(path)) return path;
      std::string swapped;
      if (SwapLeftRightLetter(path, swapped) && IsFile(swapped)) return swapped;
      if (size_t(i) < rightFolderList_.size())
        return WithTrailingSlash(job_.RightImageFolder) + rightFolderList_[size_t(i)];
      return {};
    }
    step = 2;
    if (size_t(i) + 1 >= files_.size()) return {};
    return job_.processFolder + files_[size_t(i) + 1];
  }

  const ContainerJob& job_;
  BatchWorkerContext& context_;
  BatchLog& log_;
  std::vector<std::string> files_;
  std::vector<std::string> rightFolderList_;
  std::string out_, rightOut_;
  bool refused_ = false;
  JobOutputs written_;
  std::string input_;      // the current entry's input
  std::string collision_;  // its line when an output was an earlier entry's
  std::vector<std::pair<std::string, bool>> asked_;  // its outputs, and whether the file there was this run's already
};

// Puts a global back when the job ends.
template <typename T>
class Restore {
 public:
  Restore(T& holder, T value) : holder_(holder), saved_(holder) { holder_ = value; }
  ~Restore() { holder_ = saved_; }

 private:
  T& holder_;
  T saved_;
};

const char kProgressiveText[] = "\r\nError! Don't support progressive_mode!\r\n\r\n";

// A failure whose cause is no fault of the picture (a file the door refused,
// jpegtran missing) is said with that cause.
std::string LosslessErrorLine(const std::string& failure, const char* otherwise) {
  return failure.empty() ? otherwise : "\r\nError! " + failure + "\r\n\r\n";
}

constexpr const char kNoTemporaryFolderText[] = "le dossier temporaire n'est pas disponible.";

// Why the side-by-side picture could not be cut in two: the cause outside the
// picture, or the picture itself.
std::string SplitFailureReason(const std::string& failure, const std::string& input) {
  if (!failure.empty()) return failure;
  return input + " : image JPEG illisible ou impossible à couper sans perte.";
}

}  // namespace

void RunLosslessJpegWorker(const ContainerJob& job, BatchWorkerContext& context) {
  ContainerRun run(job, context, "Lossless Jpeg Multi Conversion\r\n\r\n");
  const int op = job.losslessJpegJob;
  const bool pairs = op == 0 || op == 6;
  run.ForEach(pairs, !pairs, [&](const std::string& input, const std::string& partner, const std::string& base) {
    BatchLog& log = run.log();
    std::string failure;
    if (pairs) {
      const std::string output = run.out() + base + ".jpg";
      if (!run.MayWrite(output)) return Outcome::Refused;
      int ok = 0;
      if (op == 0) {
        ok = JoinSideBySideJpegLossless(output, input, partner, job.Swap, ThreadLosslessParams(job.copyAllMarkers, BatchDialogDrawing()), &failure);
      } else {
        const std::string middle = UniqueTempFilePath("MTTMP0.JPG");
        const std::string& third = job.Swap == 1 ? partner : input;
        ok = !middle.empty() && JoinSideBySideJpegLossless(middle, input, partner, job.Swap, ThreadLosslessParams(job.copyAllMarkers, BatchDialogDrawing()), &failure) &&
             JoinSideBySideJpegLosslessOwnWidths(output, middle, third, ThreadLosslessParams(job.copyAllMarkers, BatchDialogDrawing()), &failure);
        RemoveTempFile(middle);
      }
      if (ok) return Outcome::Success;
      log.Append(LosslessErrorLine(failure, jpegHeaderProgressive() == 1 ? kProgressiveText : "\r\nError! Left/Right Jpeg format are different!\r\n\r\n"));
      return Outcome::Failure;
    }
    const std::string name = GetFileNamePart(input);
    if (op == 1) {
      std::string first = name, second = name;
      InsertSuffixBeforeExtension(first, "_l");
      InsertSuffixBeforeExtension(second, "_r");
      first = run.out() + first;
      second = run.rightOut() + second;
      // Each half is a file of its own: either one there is asked about.
      if (!run.MayWrite(first) || !run.MayWrite(second)) return Outcome::Refused;
      if (SplitSideBySideJpegLossless(input, first, second, job.Swap, ThreadLosslessParams(job.copyAllMarkers, BatchDialogDrawing()), &failure)) return Outcome::Success;
      log.Append(LosslessErrorLine(failure, jpegHeaderProgressive() == 1 ? kProgressiveText : "Error!\r\n\r\n"));
      return Outcome::Failure;
    }
    const std::string output = run.out() + name;
    if (!run.MayWrite(output)) return Outcome::Refused;
    if (RotateJpegLossless(input, output, op - 2, ThreadLosslessParams(job.copyAllMarkers, BatchDialogDrawing()), &failure)) return Outcome::Success;
    log.Append(LosslessErrorLine(failure, "Error!\r\n\r\n"));
    return Outcome::Failure;
  });
}

void RunMakeDasWorker(const ContainerJob& job, BatchWorkerContext& context) {
  ContainerRun run(job, context, "Make DAS File\r\n\r\n");
  const bool restore = job.batchFileJobMode == 1;
  run.ForEach(!restore, restore, [&](const std::string& input, const std::string& partner, const std::string& base) {
    DasRestoreReport report;
    // A container of the user's of the same name is replaced only when the user says so.
    const std::string output = run.out() + base + ".das";
    if (!restore && !run.MayWrite(output)) return Outcome::Refused;
    const int ok = restore ? ExtractDasOriginals(input, run.out(), run.rightOut(), 1, run.ReplaceQuestion(), &report)
                           : CreateDasFile(Boxes(job.owner), ViewResampleQualityOf(shell()), output, input, partner, 0, 0, ThreadJpegEncodeParams(), BatchDialogDrawing());
    if (restore)
      for (size_t eye = 0; eye < 2; ++eye)
        if (report.written[eye]) run.Wrote(report.targets[eye]);
    if (ok) return Outcome::Success;
    if (restore && report.sameTarget) {
      run.log().Append("Error  " + SameNameLine(report.targets[0]) + "\r\n");
      return Outcome::Failure;
    }
    if (restore && report.written[0]) {
      // The left eye is restored; the right one the user kept is said.
      run.log().Append(WrittenLine(report.targets[0]) + KeptLine(report.targets[1]) + "\r\n");
      return Outcome::Partial;
    }
    if (restore && report.refused[0]) return Outcome::Refused;
    run.log().Append("Error  " + report.failure + "\r\n\r\n");
    return Outcome::Failure;
  });
}

void RunMakeMpoWorker(const ContainerJob& job, BatchWorkerContext& context) {
  ContainerRun run(job, context, "Make MPO File\r\n\r\n");
  const bool restore = job.batchFileJobMode == 2;
  const bool sideBySide = !restore && job.mpoInputKind != 0;
  run.ForEach(!restore && !sideBySide, restore || sideBySide,
              [&](const std::string& input, const std::string& partner, const std::string& base) {
                BatchLog& log = run.log();
                if (restore) {
                  std::string folder, baseName, extension;
                  SplitFilePath(input, folder, baseName, extension);
                  // One folder named two ways is one folder.
                  const bool same = EqualNoCase(run.out(), run.rightOut()) || platform::SameFolder(run.out(), run.rightOut());
                  const std::string first = run.out() + baseName + (same ? "_l.jpg" : ".jpg");
                  const std::string second = run.rightOut() + baseName + (same ? "_r.jpg" : ".jpg");
                  if (!run.MayWrite(first) || !run.MayWrite(second)) return Outcome::Refused;
                  MpoSplitReport report;
                  const auto further = [&run](const std::string& target) { return run.MayWrite(target); };
                  if (SplitMpoFile(input, first, second, further, &report)) return Outcome::Success;
                  if (report.written.empty()) {
                    for (const std::string& what : report.failed) log.Append(NotWrittenLine(what));
                    log.Append("   Error!!!\r\n\r\n");
                    return Outcome::Failure;
                  }
                  // Some pictures are in place: each file is said, written or not.
                  for (const std::string& path : report.written) log.Append(WrittenLine(path));
                  for (const std::string& path : report.kept) log.Append(KeptLine(path));
                  for (const std::string& what : report.failed) log.Append(NotWrittenLine(what));
                  if (!report.failed.empty()) {
                    log.Append("   Error!!!\r\n\r\n");
                    return Outcome::Failure;
                  }
                  log.Append("\r\n");
                  return Outcome::Partial;
                }
                const std::string output = run.out() + base + ".mpo";
                if (!run.MayWrite(output)) return Outcome::Refused;
                std::string left = input, right = partner;
                if (sideBySide) {
                  left = UniqueTempFilePath("MPOL.JPG");
                  right = UniqueTempFilePath("MPOR.JPG");
                  int cut = 0;
                  std::string failure;
                  if (!left.empty() && !right.empty()) {
                    cut = SplitSideBySideJpegLossless(input, left, right, job.mpoInputKind - 1, ThreadLosslessParams(1, BatchDialogDrawing()), &failure);
                  } else {
                    failure = kNoTemporaryFolderText;
                  }
                  if (!cut) {
                    RemoveTempFile(left);
                    RemoveTempFile(right);
                    log.Append("   Error!!! " + SplitFailureReason(failure, input) + "\r\n\r\n");
                    return Outcome::Failure;
                  }
                }
                int written = 0;
                {
                  Restore<int> sampling(shell().jpegSampling, 2);
                  written = ShowWriteStatus(job.owner, WriteMpoFile(output, left, right, ThreadMpoWriteParams(BatchDialogDrawing()), BatchDialogDrawing(), Boxes(job.owner), UnownedBoxes()));
                }
                if (sideBySide) {
                  RemoveTempFile(left);
                  RemoveTempFile(right);
                }
                if (written) return Outcome::Success;
                log.Append("   Error!!!\r\n\r\n");
                return Outcome::Failure;
              });
  runFlags().mpoRecompress = 0;
}

void RunContainerWorker(const ContainerJob& job, BatchWorkerContext& context) {
  switch (job.kind) {
    case ContainerWizardKind::Das: RunMakeDasWorker(job, context); break;
    case ContainerWizardKind::Mpo: RunMakeMpoWorker(job, context); break;
    case ContainerWizardKind::Lossless: RunLosslessJpegWorker(job, context); break;
  }
}

}  // namespace lentiva
