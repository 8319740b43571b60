// Every batch worker's replace question is about a file: a yes replaces only
// the file that stood at the name when it was asked. A file another program
// puts there while the question is open, or while the job runs, stays, and
// the entry says why instead of a success. No output lands on a picture that
// another entry of the job reads, and the files of one entry land together.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>

#include "batch/align_series_worker.h"
#include "batch/batch_runner.h"
#include "batch/container_workers.h"
#include "batch/convert_worker.h"
#include "batch/series_workers.h"
#include "core/settings.h"
#include "formats/lossless_jpeg.h"
#include "platform/message_box.h"
#include "tests/formats/container_fixtures.h"
#include "tests/support/landing_seam.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {
namespace fs = std::filesystem;

// Gathers everything a worker reports in one string. Clear does nothing on purpose of the searches
// below: text from before a clear must still be found.
class Log : public BatchLog {
 public:
  void Clear() override {}
  void Append(const std::string& text) override { all += text; }
  void Finished() override {}
  std::string all;
};

// ASSERT_TRUE needs a function returning void, and on failure it leaves this helper only; the
// calling test goes on without the file. Different seeds give pictures with different contents.
void Jpeg(const std::string& path, int width, int height, int seed) {
  DibPtr dib = test::MakeGradientDib(width, height, seed);
  ASSERT_TRUE(test::WriteJpegFile(path, dib.get()));
}

// Compares spelling alone, after removing "." and ".." and doubled slashes: "out/./a.jpg" equals
// "out/a.jpg". The disk is not consulted, so two names joined by a link count as different.
bool SameName(const std::string& a, const std::string& b) {
  return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

// Another program putting its file at `path` (a new file, not the one there).
void PutTheirs(const std::string& path) {
  // Rewriting the file in place would keep its identity, and a check of that identity would see no
  // swap. Removing a file that does not exist is no error, so this also serves when the name is
  // still free.
  fs::remove(path);
  test::WriteFileBytes(path, "another program's");
}

// Answers every question with `answer`, running `before` first.
class Answerer {
 public:
  // Takes over the message box handler for the life of the object and puts the previous one back
  // at the end. The handler points to this object, so it has to stay where it was built.
  Answerer(int answer, std::function<void(const std::string& caption)> before = {}) {
    previous_ = platform::SetMessageBoxHandler(
        [this, answer, before](platform::WindowRef, const std::string& text, const std::string& caption, unsigned flags) {
          // Plain notices get their default answer and are not recorded, so the list holds yes/no
          // questions only and its size can be compared exactly.
          if ((flags & platform::MB_BUTTONMASK) != platform::MB_YESNO) return platform::DefaultMessageBoxAnswer(flags);
          questions.push_back(caption);
          (void)text;
          // Runs while the question is still open from the worker's point of view: whatever it
          // does to the file happens after the worker looked and before it learns the answer.
          if (before) before(caption);
          return answer;
        });
  }
  ~Answerer() { platform::SetMessageBoxHandler(previous_); }
  std::vector<std::string> questions;

 private:
  platform::MessageBoxHandler previous_;
};

// One worker on a fresh folder: what it writes, and the file the test plays with.
struct WorkerSetup {
  std::string in, out;
  std::string target;                          // an output of the first entry
  // The workers' lambdas hold their own copy of the job, so a setup stays usable after the
  // function that made it has returned.
  std::function<void(BatchWorkerContext&)> run;
};

// Builds a job over the whole list. Both folders are given with a trailing slash; the options want
// the output folder without it, hence the shortened copy: "x/out/" becomes "x/out".
BatchJob SeriesJob(const std::string& in, const std::string& out, std::vector<std::string> files) {
  BatchJob job;
  job.processFolder = in;
  job.files = std::move(files);
  // Counted on job.files because the parameter has just been moved from. A smaller value limits
  // the run to the first entries while the others stay in the list.
  job.last = int(job.files.size());
  job.options.OutputFolder = out.substr(0, out.size() - 1);
  job.options.OutputFileExt = 1;
  job.options.nQuality = 80;
  // One point per file, in step with the list; it must be sized after the files are in place.
  job.adjustPoints.assign(job.files.size(), {-1, -1});
  return job;
}

ContainerJob Container(ContainerWizardKind kind, const std::string& in, const std::string& out,
                       std::vector<std::string> files) {
  ContainerJob job;
  job.kind = kind;
  job.files = std::move(files);
  job.processFolder = in;
  job.outputFolder = out;
  job.rightOutputFolder = out + "right/";
  // Creates the missing parents as well, so the output folder itself comes into being here when it
  // is new, as "made/" and "eyes/" are below.
  fs::create_directories(job.rightOutputFolder);
  return job;
}

using MakeSetup = std::function<WorkerSetup(const std::string& in, const std::string& out)>;

struct Worker {
  const char* name;
  MakeSetup make;
};

// One row per worker. A row writes its input pictures, fills in the job and names one output as
// the target; the test then treats every worker alike. A new worker is covered by adding a row
// whose target name matches what it writes.
std::vector<Worker> Workers() {
  return {
      {"convert",
       [](const std::string& in, const std::string& out) {
         Jpeg(in + "a.jpg", 64, 16, 1);
         BatchJob job = SeriesJob(in, out, {"a.jpg"});
         job.options.InputFileType = 0;
         return WorkerSetup{in, out, out + "a.jpg", [job](BatchWorkerContext& c) { RunConvertWorker(job, c, 2); }};
       }},
      {"separate eyes",
       [](const std::string& in, const std::string& out) {
         Jpeg(in + "a.jpg", 64, 16, 1);
         BatchJob job = SeriesJob(in, out, {"a.jpg"});
         job.options.InputFileType = 0;
         job.options.OutputFileType = 1;
         job.options.OutputFileExt = 3;
         // Two files come out of this entry; the question is followed on the right eye's.
         return WorkerSetup{in, out, out + "a_r.png", [job](BatchWorkerContext& c) { RunConvertWorker(job, c, 1); }};
       }},
      {"convert to MPO",
       [](const std::string& in, const std::string& out) {
         Jpeg(in + "a.jpg", 64, 16, 1);
         BatchJob job = SeriesJob(in, out, {"a.jpg"});
         job.options.InputFileType = 0;
         job.options.OutputFileExt = 6;
         return WorkerSetup{in, out, out + "a.mpo", [job](BatchWorkerContext& c) { RunConvertWorker(job, c, 1); }};
       }},
      {"convert to DAS",
       [](const std::string& in, const std::string& out) {
         Jpeg(in + "a_L.jpg", 32, 16, 1);
         Jpeg(in + "a_R.jpg", 32, 16, 2);
         BatchJob job = SeriesJob(in, out, {"a_L.jpg", "a_R.jpg"});
         job.options.InputFileType = 4;
         job.options.OutputFileExt = 7;
         // The pair a_L and a_R gives one output, named without the suffix.
         return WorkerSetup{in, out, out + "a.das", [job](BatchWorkerContext& c) { RunConvertWorker(job, c, 2); }};
       }},
      {"other jobs",
       [](const std::string& in, const std::string& out) {
         Jpeg(in + "a.jpg", 32, 16, 1);
         BatchJob job = SeriesJob(in, out, {"a.jpg"});
         return WorkerSetup{in, out, out + "a.jpg", [job](BatchWorkerContext& c) { RunOtherJobsWorker(job, c, 2); }};
       }},
      {"adjust and crop",
       [](const std::string& in, const std::string& out) {
         Jpeg(in + "a.jpg", 32, 16, 1);
         BatchJob job = SeriesJob(in, out, {"a.jpg"});
         return WorkerSetup{in, out, out + "a.jpg", [job](BatchWorkerContext& c) { RunAdjustXYCropWorker(job, c); }};
       }},
      {"automatic rotation",
       [](const std::string& in, const std::string& out) {
         Jpeg(in + "a.jpg", 32, 16, 1);
         BatchJob job = SeriesJob(in, out, {"a.jpg"});
         return WorkerSetup{in, out, out + "a.jpg", [job](BatchWorkerContext& c) { RunAutoRotateWorker(job, c); }};
       }},
      {"align to the first",
       [](const std::string& in, const std::string& out) {
         Jpeg(in + "a.jpg", 32, 16, 1);
         Jpeg(in + "b.jpg", 32, 16, 2);
         BatchJob job = SeriesJob(in, out, {"a.jpg", "b.jpg"});
         // The followed output is that of the second picture, the one that is aligned to a.jpg.
         return WorkerSetup{in, out, out + "b.jpg", [job](BatchWorkerContext& c) { RunAlignToFirstWorker(job, c); }};
       }},
      {"lossless turn",
       [](const std::string& in, const std::string& out) {
         Jpeg(in + "a.jpg", 32, 16, 1);
         ContainerJob job = Container(ContainerWizardKind::Lossless, in, out, {"a.jpg"});
         job.batchFileJobMode = 1;
         job.losslessJpegJob = 3;
         return WorkerSetup{in, out, out + "a.jpg", [job](BatchWorkerContext& c) { RunContainerWorker(job, c); }};
       }},
      {"lossless split",
       [](const std::string& in, const std::string& out) {
         Jpeg(in + "a.jpg", 64, 16, 1);
         ContainerJob job = Container(ContainerWizardKind::Lossless, in, out, {"a.jpg"});
         job.batchFileJobMode = 1;
         job.losslessJpegJob = 1;
         // The right half goes to the right folder and also gets the suffix _r.
         return WorkerSetup{in, out, out + "right/a_r.jpg", [job](BatchWorkerContext& c) { RunContainerWorker(job, c); }};
       }},
      {"lossless join",
       [](const std::string& in, const std::string& out) {
         Jpeg(in + "a_L.jpg", 32, 16, 1);
         Jpeg(in + "a_R.jpg", 32, 16, 2);
         ContainerJob job = Container(ContainerWizardKind::Lossless, in, out, {"a_L.jpg", "a_R.jpg"});
         return WorkerSetup{in, out, out + "a.jpg", [job](BatchWorkerContext& c) { RunContainerWorker(job, c); }};
       }},
      {"DAS",
       [](const std::string& in, const std::string& out) {
         Jpeg(in + "a_L.jpg", 32, 16, 1);
         Jpeg(in + "a_R.jpg", 32, 16, 2);
         ContainerJob job = Container(ContainerWizardKind::Das, in, out, {"a_L.jpg", "a_R.jpg"});
         return WorkerSetup{in, out, out + "a.das", [job](BatchWorkerContext& c) { RunContainerWorker(job, c); }};
       }},
      {"MPO",
       [](const std::string& in, const std::string& out) {
         Jpeg(in + "a.jpg", 64, 16, 1);
         ContainerJob job = Container(ContainerWizardKind::Mpo, in, out, {"a.jpg"});
         job.mpoInputKind = 1;
         return WorkerSetup{in, out, out + "a.mpo", [job](BatchWorkerContext& c) { RunContainerWorker(job, c); }};
       }},
      {"MPO restore",
       [](const std::string& in, const std::string& out) {
         Jpeg(in + "s.jpg", 64, 16, 1);
         ContainerJob make = Container(ContainerWizardKind::Mpo, in, in + "made/", {"s.jpg"});
         make.mpoInputKind = 1;
         {
           // Restoring needs an MPO to start from, so the MPO worker makes one first. It gets its
           // own log and stop flag, which keeps its success line out of the text examined later.
           Log log;
           std::atomic<bool> stop{false};
           BatchWorkerContext context(log, stop);
           RunContainerWorker(make, context);
         }
         // The restored files take their name from the MPO: as a.mpo it gives right/a.jpg.
         fs::copy_file(in + "made/s.mpo", in + "a.mpo");
         ContainerJob job = Container(ContainerWizardKind::Mpo, in, out, {"a.mpo"});
         job.batchFileJobMode = 2;
         return WorkerSetup{in, out, out + "right/a.jpg", [job](BatchWorkerContext& c) { RunContainerWorker(job, c); }};
       }},
  };
}

// The stop flag stays false, so the job runs to its end, and the log is complete when it is
// returned.
std::string RunWorker(const WorkerSetup& s) {
  Log log;
  std::atomic<bool> stop{false};
  BatchWorkerContext context(log, stop);
  s.run(context);
  return log.all;
}

// The end of the message for a file that was left alone; the file's name and a closing quotation
// mark come before it.
const char kKept[] = " existe déjà et n'a pas été remplacé.";

TEST(ReplaceQuestions, AYesIsAboutTheFileAskedAbout) {
  test::UseTempFolder();
  int n = 0;
  for (const Worker& w : Workers()) {
    SCOPED_TRACE(w.name);
    // Yes and No leave the file alone while the question is open. The swaps replace it during the
    // question or just as the output lands. In the last play the name is free at first and taken
    // at the landing, so there is no question at all.
    enum Play { Yes, No, SwapWhileAsked, SwapWhileLanding, AppearsWhileLanding };
    for (const Play play : {Yes, No, SwapWhileAsked, SwapWhileLanding, AppearsWhileLanding}) {
      SCOPED_TRACE(int(play));
      // A new pair of folders for every worker and play, rq0in and rq0out, then rq1in and so on,
      // so no output of an earlier round can cause a question.
      const std::string tag = "rq" + std::to_string(n++);
      const std::string in = test::FreshFolder(tag + "in"), out = test::FreshFolder(tag + "out");
      const WorkerSetup s = w.make(in, out);
      // Placed after make, which creates the right folder that some targets lie in.
      if (play != AppearsWhileLanding) test::WriteFileBytes(s.target, "the user's");
      Answerer answers(play == No ? platform::IDNO : platform::IDYES, [&](const std::string& caption) {
        if (play == SwapWhileAsked && SameName(caption, s.target)) PutTheirs(s.target);
      });
      bool planted = false;
      test::LandingSeamScope seam([&](const std::string& to) {
        // Acts once and on the target alone. A worker that tried the landing again would find the
        // other program's file still there and not a second new one.
        if (planted || !SameName(to, s.target)) return;
        if (play == SwapWhileLanding || play == AppearsWhileLanding) PutTheirs(s.target), planted = true;
      });
      const std::string log = RunWorker(s);
      const std::string now = test::ReadFileBytes(s.target);
      // Asked about the user's file alone, and only when it was there.
      int asked = 0;
      // Adds 1 for a question about the target and 0 for others, so questions about further
      // outputs of the entry do not disturb the count.
      for (const std::string& q : answers.questions) asked += SameName(q, s.target);
      EXPECT_EQ(asked, play == AppearsWhileLanding ? 0 : 1) << log;
      switch (play) {
        case Yes:
          // Compared inside EXPECT_TRUE, so a failure does not print the bytes of a whole picture.
          EXPECT_TRUE(now != "the user's");
          EXPECT_FALSE(now.empty());
          EXPECT_NE(log.find("Résultat : Succès"), std::string::npos) << log;
          break;
        case No:
          EXPECT_TRUE(now == "the user's");
          EXPECT_NE(log.find("Résultat : Fichier non traité."), std::string::npos) << log;
          break;
        default:
          // For the two landing plays the seam must really have fired; otherwise the checks below
          // would say nothing about a file that arrives late.
          EXPECT_TRUE(play == SwapWhileAsked || planted);
          EXPECT_TRUE(now == "another program's");
          EXPECT_NE(log.find(fs::path(s.target).filename().string() + " »" + kKept), std::string::npos) << log;
          // (Aligning to the first, the second image's success line is pass 1's.)
          if (w.name != std::string("align to the first")) {
            EXPECT_EQ(log.find("Résultat : Succès"), std::string::npos) << log;
          }
      }
      // Whatever the outcome, no working file may remain beside the outputs. The right folder
      // exists for the container jobs only.
      for (const std::string& dir : {out, out + "right/"})
        if (fs::exists(dir)) {
          EXPECT_TRUE(test::DoorLeftovers(dir).empty()) << dir;
        }
    }
  }
}

// The user's a.jpg among the pictures: a.bmp's output would land on it. It
// is not asked about and not written over, under any name of the file; a.jpg
// is then converted (or asked about) as its own entry.
TEST(ReplaceQuestions, NoOutputLandsOnAnotherEntrysPicture) {
  test::UseTempFolder();
  const std::string in = test::FreshFolder("own-in");
  {
    DibPtr d = test::MakeGradientDib(32, 16, 7);
    ASSERT_TRUE(test::WriteJpegFile(in + "a.jpg", d.get()));
    fs::copy_file(in + "a.jpg", in + "a.bmp");  // any picture the loader reads
  }
  const std::string users = test::ReadFileBytes(in + "a.jpg");
  // A second name for the input folder. Comparing paths as text would not recognise it, so the
  // three output folders below ask for a comparison of the files themselves.
  fs::create_directory_symlink(in, in + "../own-link");
  for (const std::string& outFolder : {in, in + "../own-link/", in + "./"}) {
    SCOPED_TRACE(outFolder);
    BatchJob job = SeriesJob(in, outFolder, {"a.jpg", "a.bmp"});
    job.options.InputFileType = 0;
    // No keeps a.jpg unchanged when its own entry asks, so every round starts from the same files.
    Answerer answers(platform::IDNO);
    Log log;
    std::atomic<bool> stop{false};
    BatchWorkerContext context(log, stop);
    RunConvertWorker(job, context, 2);
    EXPECT_EQ(test::ReadFileBytes(in + "a.jpg"), users);
    // a.bmp (sorted first) is refused without a question; a.jpg's own entry asks.
    ASSERT_EQ(answers.questions.size(), 1u);
    // The text runs on to "2/2", which ties the refusal to the first entry and shows that the job
    // went on to the next one.
    EXPECT_NE(log.all.find("a.bmp)\"\r\nRésultat : Non enregistré : « a.jpg » est aussi une image à convertir.\r\n\r\n\"2/2"),
              std::string::npos) << log.all;
    EXPECT_NE(log.all.find("a.jpg)\"\r\nRésultat : Fichier non traité."), std::string::npos) << log.all;
  }

  // A list split between two runs: this run converts a.bmp alone, the other a.jpg.
  {
    BatchJob half = SeriesJob(in, in, {"a.jpg", "a.bmp"});
    half.options.InputFileType = 0;
    // The run ends after the first entry in sorted order, a.bmp. The picture a.jpg is not
    // converted here but is still in the list, and that is enough to protect it.
    half.last = 1;
    // With yes as the answer, a question would have let the file be replaced; it survives because
    // the refusal comes before any question.
    Answerer answers(platform::IDYES);
    Log log;
    std::atomic<bool> stop{false};
    BatchWorkerContext context(log, stop);
    RunConvertWorker(half, context, 1);
    EXPECT_EQ(test::ReadFileBytes(in + "a.jpg"), users);
    EXPECT_TRUE(answers.questions.empty());
    EXPECT_NE(log.all.find("« a.jpg » est aussi une image à convertir."), std::string::npos) << log.all;
  }

  // Another name of the file: the output b.jpg in another folder is a.jpg's hard link.
  const std::string out = test::FreshFolder("own-out");
  Jpeg(in + "b.jpg", 32, 16, 3);
  // Both folder and file name differ from a.jpg here, so nothing but the identity of the file on
  // disk shows that the output would land on a picture of the job.
  ASSERT_EQ(::link((in + "a.jpg").c_str(), (out + "b.jpg").c_str()), 0);
  BatchJob job = SeriesJob(in, out, {"a.jpg", "b.jpg"});
  job.options.InputFileType = 0;
  job.options.OutputFileExt = 1;
  Answerer answers(platform::IDYES);
  Log log;
  std::atomic<bool> stop{false};
  BatchWorkerContext context(log, stop);
  RunConvertWorker(job, context, 1);
  EXPECT_EQ(test::ReadFileBytes(in + "a.jpg"), users);
  EXPECT_TRUE(answers.questions.empty());
  // As the two names differ, the message gives both: the output that was refused and the picture
  // it really is.
  EXPECT_NE(log.all.find("Non enregistré : « b.jpg » est aussi l'image à convertir « a.jpg »."), std::string::npos)
      << log.all;
}

// The split of x.jpg would write its left half over the user's x_l.jpg, the
// next picture of the list: refused, and x_l.jpg is split as itself.
TEST(ReplaceQuestions, TheSplitNeverWritesOverALaterPicture) {
  test::UseTempFolder();
  const std::string in = test::FreshFolder("split-own");
  Jpeg(in + "x.jpg", 64, 16, 1);
  Jpeg(in + "x_l.jpg", 64, 16, 2);
  const std::string users = test::ReadFileBytes(in + "x_l.jpg");
  // All three folders are the same, so the halves land among the inputs: x.jpg would give x_l.jpg
  // and x_r.jpg, and x_l.jpg gives x_l_l.jpg and x_l_r.jpg.
  ContainerJob job;
  job.kind = ContainerWizardKind::Lossless;
  job.files = {"x.jpg", "x_l.jpg"};
  job.processFolder = in;
  job.outputFolder = in;
  job.rightOutputFolder = in;
  job.batchFileJobMode = 1;
  job.losslessJpegJob = 1;
  Answerer answers(platform::IDYES);
  Log log;
  std::atomic<bool> stop{false};
  BatchWorkerContext context(log, stop);
  RunContainerWorker(job, context);
  EXPECT_TRUE(answers.questions.empty());
  EXPECT_EQ(test::ReadFileBytes(in + "x_l.jpg"), users);
  // The name x_r.jpg was free, yet it is not written either: one refused half stops the whole
  // entry.
  EXPECT_FALSE(fs::exists(in + "x_r.jpg"));
  EXPECT_TRUE(fs::exists(in + "x_l_l.jpg"));
  EXPECT_TRUE(fs::exists(in + "x_l_r.jpg"));
  EXPECT_NE(log.all.find("x.jpg)\"\r\nRésultat : Non enregistré : « x_l.jpg » est aussi une image à convertir."),
            std::string::npos) << log.all;
  EXPECT_NE(log.all.find("x_l.jpg)\"Résultat : Succès"), std::string::npos) << log.all;
}

// An MPO's eyes and its further pictures are one set: a further picture that
// cannot land puts the eyes back.
TEST(ReplaceQuestions, AnMpoRestoreLandsWholeOrNotAtAll) {
  test::UseTempFolder();
  const std::string in = test::FreshFolder("mpo-set-in"), out = test::FreshFolder("mpo-set-out");
  Jpeg(in + "s.jpg", 256, 64, 1);
  ContainerJob make = Container(ContainerWizardKind::Mpo, in, in + "made/", {"s.jpg"});
  make.mpoInputKind = 1;
  {
    Log log;
    std::atomic<bool> stop{false};
    BatchWorkerContext context(log, stop);
    RunContainerWorker(make, context);
  }
  const std::string mpo = test::ReadFileBytes(in + "made/s.mpo");
  ASSERT_FALSE(mpo.empty());
  // A third picture: the second eye again.
  const std::string eye = [&] {
    ContainerJob r = Container(ContainerWizardKind::Mpo, in + "made/", in + "eyes/", {"s.mpo"});
    r.batchFileJobMode = 2;
    Log log;
    std::atomic<bool> stop{false};
    BatchWorkerContext context(log, stop);
    RunContainerWorker(r, context);
    return test::ReadFileBytes(in + "eyes/right/s.jpg");
  }();
  // Guards the setup: with an empty or tiny eye the file built next would have no real third
  // picture.
  ASSERT_GT(eye.size(), 1000u);
  // The extra JPEG simply follows the MPO's bytes. The restore finds it there and writes it to the
  // right folder as fours01.jpg.
  test::WriteFileBytes(in + "four.mpo", mpo + eye);
  test::WriteFileBytes(out + "four.jpg", "the user's left");
  ContainerJob restore = Container(ContainerWizardKind::Mpo, in, out, {"four.mpo"});
  restore.batchFileJobMode = 2;
  const std::string further = out + "right/fours01.jpg";
  // The blocked round comes first. It has to leave the user's left eye as it was, so the second
  // round meets the same file and asks the same single question.
  for (const bool blocked : {true, false}) {
    SCOPED_TRACE(blocked);
    fs::remove(further);
    bool planted = false;
    test::LandingSeamScope seam([&](const std::string& to) {
      // The name is free when the job starts and is taken only at the landing of the further
      // picture, too late for a question.
      if (blocked && !planted && SameName(to, further)) PutTheirs(further), planted = true;
    });
    Answerer answers(platform::IDYES);
    Log log;
    std::atomic<bool> stop{false};
    BatchWorkerContext context(log, stop);
    RunContainerWorker(restore, context);
    ASSERT_EQ(answers.questions.size(), 1u) << log.all;  // the user's left eye, asked once
    if (blocked) {
      EXPECT_TRUE(planted);
      // A yes had been given for this file, but it counts for the set as a whole: as the set
      // fails, the old left eye is back and no right eye remains.
      EXPECT_EQ(test::ReadFileBytes(out + "four.jpg"), "the user's left");
      EXPECT_FALSE(fs::exists(out + "right/four.jpg"));
      EXPECT_EQ(test::ReadFileBytes(further), "another program's");
      EXPECT_NE(log.all.find("Non écrit : « " + further + " »" + kKept), std::string::npos) << log.all;
      EXPECT_NE(log.all.find("   Error!!!\r\n\r\n"), std::string::npos) << log.all;
      fs::remove(further);
    } else {
      EXPECT_NE(log.all.find("Résultat : Succès"), std::string::npos) << log.all;
      // The appended picture comes out byte for byte, so it was copied and not compressed again.
      EXPECT_EQ(test::ReadFileBytes(further), eye);
      EXPECT_EQ(test::ReadFileBytes(out + "right/four.jpg").size(), eye.size());
      EXPECT_NE(test::ReadFileBytes(out + "four.jpg"), "the user's left");
    }
    for (const std::string& dir : {out, out + "right/"}) EXPECT_TRUE(test::DoorLeftovers(dir).empty()) << dir;
  }
}

}  // namespace
}  // namespace lentiva
