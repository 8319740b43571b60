#include "batch/container_workers.h"

#include <filesystem>
#include <functional>

#include "batch/batch_lists.h"
#include "batch/job_outputs.h"
#include "batch/output_plan.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "formats/das_file.h"
#include "formats/file_lists.h"
#include "formats/lossless_jpeg.h"
#include "formats/mpo_file.h"
#include "formats/temp_files.h"
#include "platform/file_door.h"
#include "platform/message_box.h"
#include "platform/safe_file.h"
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
    // Every file the jobs read: no output lands on another job's picture.
    for (int i = 0, step = 1; i < count; i += step) {
      inputs_.Add(job_.processFolder + files_[size_t(i)], i);
      step = 1;
      if (pairJobs) inputs_.Add(Partner(i, step), i);
    }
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
      entry_ = i;
      collision_.clear();
      asked_.clear();
      temps_.clear();
      plan_ = std::make_unique<EntryPlan>([this](const std::string& target) { return AskReplace(target); }, false);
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

  // The job's question about a file that stands at an output's name.
  bool AskReplace(const std::string& target) {
    return context_.MessageBox(LoadResString(2623), target, platform::MB_YESNO) == platform::IDYES;
  }
  platform::Existing RuleFor(const std::string& target) const { return plan_->Rule(target); }

  // Plans an output of the current job: Write when it may be written (under
  // Rule), else why not. An output an earlier job wrote or that lands on a
  // picture another job reads is not asked about; a yes is about the very
  // file asked about.
  EntryPlan::Verdict Plan(const std::string& path) { return Plan(*plan_, path); }
  EntryPlan::Verdict Plan(EntryPlan& plan, const std::string& path) {
    const EntryPlan::Verdict v = plan.Plan(path, written_, inputs_, entry_);
    if ((v == EntryPlan::Verdict::EarlierOutput || v == EntryPlan::Verdict::Input) && collision_.empty())
      collision_ = plan.line();
    if (v == EntryPlan::Verdict::Write) asked_.emplace_back(path, platform::WrittenHere(path));
    return v;
  }
  // What a job whose plan refused an output comes to: not processed, or,
  // when the door refused the name, a failure in the worker's own words.
  Outcome Refusal(const std::function<std::string(const std::string& why)>& failureLine) {
    if (plan_->verdict() != EntryPlan::Verdict::Door) return Outcome::Refused;
    log_.Append(failureLine(plan_->why().Text()));
    return Outcome::Failure;
  }
  // The temporary file of `set` that the writer fills for `target`, under
  // the plan's rule ("" when the door refuses: the set says why).
  std::string Reserve(platform::PendingFileSet& set, const std::string& target) {
    return Reserve(set, target, plan_->Rule(target));
  }
  std::string Reserve(platform::PendingFileSet& set, const std::string& target, const platform::Existing& rule) {
    std::string temp = set.Add(target, rule);
    temps_.emplace_back(target, temp);
    return temp;
  }
  // A writer's words with each temporary file named as its target.
  std::string Named(std::string text) const { return NamedOutputs(std::move(text), temps_); }
  const std::vector<std::pair<std::string, std::string>>& temps() const { return temps_; }
  // Notes a file the current entry wrote (one its writer chose the name of).
  void Wrote(const std::string& path) { written_.Wrote(path, input_); }

 private:
  // True (and the entry's line is kept) when an earlier entry wrote `path`
  // or another entry reads the file there.
  bool Collides(const std::string& path) {
    const std::string* earlier = written_.WrittenFor(path);
    if (earlier && collision_.empty()) collision_ = EarlierOutputLine(path, *earlier);
    if (earlier) return true;
    const std::string* input = inputs_.Hit(path, entry_);
    if (input && collision_.empty()) collision_ = InputOutputLine(path, *input);
    return input != nullptr;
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
  JobInputs inputs_;
  int entry_ = 0;
  std::unique_ptr<EntryPlan> plan_;  // the current entry's outputs
  std::vector<std::pair<std::string, std::string>> temps_;  // its targets and their temporary files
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
  const auto doorLine = [](const std::string& why) { return LosslessErrorLine(why, ""); };
  run.ForEach(pairs, !pairs, [&](const std::string& input, const std::string& partner, const std::string& base) {
    BatchLog& log = run.log();
    std::string failure;
    // The outputs are written into a set of the job's own, landed under the
    // answers of its questions once every file of it is whole.
    platform::PendingFileSet set;
    auto landed = [&](int ok) {
      if (ok && set.Commit()) return true;
      if (ok || (failure.empty() && !set.Status().ok())) failure = set.Status().Text();
      failure = run.Named(failure);
      return false;
    };
    if (pairs) {
      const std::string output = run.out() + base + ".jpg";
      if (run.Plan(output) != EntryPlan::Verdict::Write) return run.Refusal(doorLine);
      const std::string temp = run.Reserve(set, output);
      int ok = 0;
      if (temp.empty()) {
      } else if (op == 0) {
        ok = JoinSideBySideJpegLossless(temp, input, partner, job.Swap, ThreadLosslessParams(job.copyAllMarkers, BatchDialogDrawing()), &failure);
      } else {
        const std::string middle = UniqueTempFilePath("MTTMP0.JPG");
        const std::string& third = job.Swap == 1 ? partner : input;
        ok = !middle.empty() && JoinSideBySideJpegLossless(middle, input, partner, job.Swap, ThreadLosslessParams(job.copyAllMarkers, BatchDialogDrawing()), &failure) &&
             JoinSideBySideJpegLosslessOwnWidths(temp, middle, third, ThreadLosslessParams(job.copyAllMarkers, BatchDialogDrawing()), &failure);
        RemoveTempFile(middle);
      }
      if (landed(ok)) return Outcome::Success;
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
      if (run.Plan(first) != EntryPlan::Verdict::Write || run.Plan(second) != EntryPlan::Verdict::Write)
        return run.Refusal(doorLine);
      const std::string leftTemp = run.Reserve(set, first);
      const std::string rightTemp = leftTemp.empty() ? std::string() : run.Reserve(set, second);
      const int ok = !rightTemp.empty() && SplitSideBySideJpegLossless(input, leftTemp, rightTemp, job.Swap, ThreadLosslessParams(job.copyAllMarkers, BatchDialogDrawing()), &failure);
      if (landed(ok)) return Outcome::Success;
      log.Append(LosslessErrorLine(failure, jpegHeaderProgressive() == 1 ? kProgressiveText : "Error!\r\n\r\n"));
      return Outcome::Failure;
    }
    const std::string output = run.out() + name;
    if (run.Plan(output) != EntryPlan::Verdict::Write) return run.Refusal(doorLine);
    const std::string temp = run.Reserve(set, output);
    const int ok = !temp.empty() && RotateJpegLossless(input, temp, op - 2, ThreadLosslessParams(job.copyAllMarkers, BatchDialogDrawing()), &failure);
    if (landed(ok)) return Outcome::Success;
    log.Append(LosslessErrorLine(failure, "Error!\r\n\r\n"));
    return Outcome::Failure;
  });
}

void RunMakeDasWorker(const ContainerJob& job, BatchWorkerContext& context) {
  ContainerRun run(job, context, "Make DAS File\r\n\r\n");
  const bool restore = job.batchFileJobMode == 1;
  run.ForEach(!restore, restore, [&](const std::string& input, const std::string& partner, const std::string& base) {
    DasRestoreReport report;
    if (!restore) {
      // A container of the user's of the same name is replaced only when the user says so.
      const std::string output = run.out() + base + ".das";
      if (run.Plan(output) != EntryPlan::Verdict::Write)
        return run.Refusal([](const std::string& why) { return "Error  " + why + "\r\n\r\n"; });
      platform::PendingFileSet set;
      const std::string temp = run.Reserve(set, output);
      Boxes owned(job.owner);
      OutputNamingSink said(owned, run.temps());
      const int ok = !temp.empty() && CreateDasFile(said, ViewResampleQualityOf(shell()), temp, input, partner, 0, 0, ThreadJpegEncodeParams(), BatchDialogDrawing());
      if (ok && set.Commit()) return Outcome::Success;
      run.log().Append("Error  " + (set.Status().ok() ? std::string() : set.Status().Text()) + "\r\n\r\n");
      return Outcome::Failure;
    }
    const int ok = ExtractDasOriginals(input, run.out(), run.rightOut(), 1, run.ReplaceQuestion(), &report);
    for (size_t eye = 0; eye < 2; ++eye)
      if (report.written[eye]) run.Wrote(report.targets[eye]);
    if (ok) return Outcome::Success;
    if (report.sameTarget) {
      run.log().Append("Error  " + SameNameLine(report.targets[0]) + "\r\n");
      return Outcome::Failure;
    }
    if (report.written[0]) {
      // The left eye is restored; the right one the user kept is said.
      run.log().Append(WrittenLine(report.targets[0]) + KeptLine(report.targets[1]) + "\r\n");
      return Outcome::Partial;
    }
    if (report.refused[0]) return Outcome::Refused;
    run.log().Append("Error  " + report.failure + "\r\n\r\n");
    return Outcome::Failure;
  });
}

namespace {

// An MPO taken apart: its pictures are first written into a folder of this
// run's temporary folder, then every picture the user lets be written lands
// at its name as one set (the two eyes and the further pictures together, or
// none of them).
Outcome RestoreMpo(ContainerRun& run, const std::string& input, const std::string& first, const std::string& second) {
  BatchLog& log = run.log();
  const std::string stage = UniqueTempFilePath("MPOSPLIT");
  const std::string stageFirst = stage + "/1/", stageSecond = stage + "/2/";
  // The staged pictures' words name the folders they go to.
  const std::vector<std::pair<std::string, std::string>> folders = {{GetDirectoryPart(first), stageFirst},
                                                                    {GetDirectoryPart(second), stageSecond}};
  MpoSplitReport staged;
  int split = 0;
  if (stage.empty() || !platform::MakeFolder(stageFirst) || !platform::MakeFolder(stageSecond)) {
    staged.failed.push_back(kNoTemporaryFolderText);
  } else {
    split = SplitMpoFile(input, stageFirst + GetFileNamePart(first), stageSecond + GetFileNamePart(second),
                         [](const std::string&) { return true; }, &staged);
  }
  struct File {
    std::string target, staged;
    std::unique_ptr<EntryPlan> plan;  // a further picture's own
  };
  std::vector<File> files;
  std::vector<std::string> kept, failed;
  for (const std::string& path : staged.written) {
    const bool eye = files.size() < 2;
    File f{eye ? (files.empty() ? first : second) : GetDirectoryPart(second) + GetFileNamePart(path), path, nullptr};
    if (!eye) {
      // A further picture is asked about on its own; one not wanted takes nothing from the others.
      f.plan = std::make_unique<EntryPlan>(
          [&run](const std::string& target) { return run.AskReplace(target); }, false);
      const EntryPlan::Verdict v = run.Plan(*f.plan, f.target);
      if (v == EntryPlan::Verdict::Door) {
        failed.push_back(f.plan->why().Text());
        continue;
      }
      if (v != EntryPlan::Verdict::Write) {
        kept.push_back(f.target);
        continue;
      }
    }
    files.push_back(std::move(f));
  }
  for (const std::string& what : staged.failed) failed.push_back(NamedOutputs(what, folders));
  std::vector<std::string> written;
  if (files.size() >= 2) {
    platform::PendingFileSet set;
    platform::FileStatus why;
    for (const File& f : files) {
      const std::string into = run.Reserve(set, f.target, f.plan ? f.plan->Rule(f.target) : run.RuleFor(f.target));
      if (into.empty()) {
        why = set.Status();
        break;
      }
      if (platform::FileStatus moved = platform::MoveFile(f.staged, into, platform::Existing::IfWrittenHere); !moved) {
        moved.path = f.target;
        why = moved;
        break;
      }
    }
    if (why.ok() && !set.Commit()) why = set.Status();
    if (why.ok()) {
      for (const File& f : files) written.push_back(f.target);
    } else {
      failed.insert(failed.begin(), why.Text());
    }
  }
  platform::RemoveOwnTree(stage);
  if (written.empty()) {
    for (const std::string& what : failed) log.Append(NotWrittenLine(what));
    log.Append("   Error!!!\r\n\r\n");
    return Outcome::Failure;
  }
  for (const std::string& path : written) run.Wrote(path);
  if (split && kept.empty() && failed.empty()) return Outcome::Success;
  // Some pictures are in place: each file is said, written or not.
  for (const std::string& path : written) log.Append(WrittenLine(path));
  for (const std::string& path : kept) log.Append(KeptLine(path));
  for (const std::string& what : failed) log.Append(NotWrittenLine(what));
  if (!failed.empty()) {
    log.Append("   Error!!!\r\n\r\n");
    return Outcome::Failure;
  }
  log.Append("\r\n");
  return Outcome::Partial;
}

}  // namespace

void RunMakeMpoWorker(const ContainerJob& job, BatchWorkerContext& context) {
  ContainerRun run(job, context, "Make MPO File\r\n\r\n");
  const bool restore = job.batchFileJobMode == 2;
  const bool sideBySide = !restore && job.mpoInputKind != 0;
  const auto doorLine = [](const std::string& why) { return "   Error!!! " + why + "\r\n\r\n"; };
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
                  if (run.Plan(first) != EntryPlan::Verdict::Write || run.Plan(second) != EntryPlan::Verdict::Write)
                    return run.Refusal(doorLine);
                  return RestoreMpo(run, input, first, second);
                }
                const std::string output = run.out() + base + ".mpo";
                if (run.Plan(output) != EntryPlan::Verdict::Write) return run.Refusal(doorLine);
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
                platform::PendingFileSet set;
                const std::string temp = run.Reserve(set, output);
                int written = 0;
                if (!temp.empty()) {
                  Restore<int> sampling(shell().jpegSampling, 2);
                  Boxes owned(job.owner);
                  OutputNamingSink ownedNamed(owned, run.temps()), unownedNamed(UnownedBoxes(), run.temps());
                  written = ShowWriteStatus(job.owner, WithOutputNames(WriteMpoFile(temp, left, right, ThreadMpoWriteParams(BatchDialogDrawing()), BatchDialogDrawing(), ownedNamed, unownedNamed), run.temps()));
                }
                if (sideBySide) {
                  RemoveTempFile(left);
                  RemoveTempFile(right);
                }
                if (written && set.Commit()) return Outcome::Success;
                log.Append(set.Status().ok() ? std::string("   Error!!!\r\n\r\n") : doorLine(set.Status().Text()));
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
