// The DAS, MPO and lossless JPEG workers on small real JPEGs: names, pairs,
// questions, log lines, and exiftool reading the MPOs back.
#include "batch/container_workers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>

#include "core/packed_dib.h"
#include "core/settings.h"
#include "formats/das_file.h"
#include "formats/lossless_jpeg.h"
#include "formats/slot_loader.h"
#include "platform/message_box.h"
#include "shell/state/run_flags.h"
#include "tests/formats/container_fixtures.h"
#include "tests/support/scoped_path.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {
namespace fs = std::filesystem;

class RecordingLog : public BatchLog {
 public:
  void Clear() override { lines.push_back("<clear>"); }
  void Append(const std::string& text) override { lines.push_back(text); }
  void Finished() override {}
  platform::WindowRef Owner() const override { return kOwner; }
  void BringToFront() override { ++broughtToFront; }
  static inline const platform::WindowRef kOwner = reinterpret_cast<platform::WindowRef>(0x5eed);
  int broughtToFront = 0;
  std::string All() const {
    std::string all;
    for (const std::string& l : lines) all += l;
    return all;
  }
  std::vector<std::string> lines;
};

struct Worker {
  RecordingLog log;
  std::atomic<bool> stop{false};
  void operator()(const ContainerJob& job) {
    BatchWorkerContext context(log, stop);
    RunContainerWorker(job, context);
  }
};

void Jpeg(const std::string& path, int width, int height, int seed) {
  DibPtr dib = test::MakeGradientDib(width, height, seed);
  ASSERT_TRUE(test::WriteJpegFile(path, dib.get()));
}

int WidthOf(const std::string& path) {
  return ReadJpegHeaderInfo(path) ? jpegHeaderWidth() : 0;
}

struct Folders {
  std::string in, out, right;
  explicit Folders(const std::string& name) {
    in = test::FreshFolder(name);
    out = in + "out/";
    right = in + "right/";
    fs::create_directories(out);
    fs::create_directories(right);
    test::UseTempFolder();
  }
  ContainerJob Job(ContainerWizardKind kind, std::vector<std::string> files) const {
    ContainerJob job;
    job.kind = kind;
    job.files = std::move(files);
    job.processFolder = in;
    job.outputFolder = out.substr(0, out.size() - 1);  // the worker adds the "/"
    job.rightOutputFolder = right;
    return job;
  }
};

TEST(LosslessWorker, JoinsPairsByCommonNameAndRefusesTheOddLastFile) {
  Folders f("lossless_join");
  for (const char* n : {"b_R.jpg", "a_L.jpg", "b_L.jpg", "a_R.jpg", "c_L.jpg"}) Jpeg(f.in + n, 32, 16, n[0]);
  Worker run;
  ContainerJob job = f.Job(ContainerWizardKind::Lossless, {"b_R.jpg", "a_L.jpg", "b_L.jpg", "a_R.jpg", "c_L.jpg"});
  run(job);
  EXPECT_EQ(WidthOf(f.out + "a.jpg"), 64);
  EXPECT_EQ(WidthOf(f.out + "b.jpg"), 64);
  EXPECT_FALSE(fs::exists(f.out + "c.jpg"));
  const std::string all = run.log.All();
  EXPECT_EQ(all.find("Lossless Jpeg Multi Conversion\r\n\r\n"), 0u + std::string("<clear>").size());
  EXPECT_NE(all.find("\"1/5 Entrée(" + f.in + "a_L.jpg)\""), std::string::npos);
  EXPECT_NE(all.find("\"3/5 Entrée(" + f.in + "b_L.jpg)\""), std::string::npos);
  EXPECT_NE(all.find("\"5/5 Entrée(" + f.in + "c_L.jpg)\"\r\nRésultat : Erreur de lecture du fichier."),
            std::string::npos);
  EXPECT_EQ(std::count(run.log.lines.begin(), run.log.lines.end(), "Résultat : Succès\r\n\r\n"), 2);

  // L-R-L: three widths; a refused output is left alone and logged.
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(platform::IDNO);
  boxes.Answer(platform::IDYES);
  job.files = {"a_L.jpg", "a_R.jpg", "b_L.jpg", "b_R.jpg"};
  job.losslessJpegJob = 6;
  const std::string before = test::ReadFileBytes(f.out + "a.jpg");
  Worker lrl;
  lrl(job);
  EXPECT_EQ(test::ReadFileBytes(f.out + "a.jpg"), before);
  EXPECT_EQ(WidthOf(f.out + "b.jpg"), 96);
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[0].text, "Ce fichier existe déjà. Voulez-vous le remplacer ?\t");
  EXPECT_EQ(boxes.shown()[0].caption, f.out + "a.jpg");
  // The refusal stands on its own line after the entry.
  EXPECT_NE(lrl.log.All().find("\"1/4 Entrée(" + f.in + "a_L.jpg)\"\r\nRésultat : Fichier non traité.\r\n\r\n"),
            std::string::npos);
}

TEST(LosslessWorker, RightFolderPartnersAndSplitsRotations) {
  Folders f("lossless_right");
  Jpeg(f.in + "x.jpg", 32, 16, 1);
  Jpeg(f.in + "y.jpg", 32, 16, 2);
  Jpeg(f.right + "other1.jpg", 48, 16, 3);  // no name matches: the i-th of the right folder
  Worker run;
  ContainerJob job = f.Job(ContainerWizardKind::Lossless, {"x.jpg", "y.jpg"});
  job.RightImageFolderOn = 1;
  job.RightImageFolder = f.right;
  run(job);
  EXPECT_TRUE(fs::exists(f.out + "x.jpg"));
  EXPECT_FALSE(fs::exists(f.out + "y.jpg"));  // the right folder has one file only
  EXPECT_NE(run.log.All().find("\"2/2 Entrée(" + f.in + "y.jpg)\"\r\nRésultat : Erreur de lecture"),
            std::string::npos);

  // Split into one folder: photo_l and photo_r, exchanged by Swap.
  Jpeg(f.in + "photo.jpg", 64, 16, 4);
  Jpeg(f.in + "half.jpg", 32, 16, 4);
  ContainerJob split = f.Job(ContainerWizardKind::Lossless, {"photo.jpg"});
  split.losslessJpegJob = 1;
  split.batchFileJobMode = 1;
  split.rightOutputFolder = f.out;
  Worker s1;
  s1(split);
  ASSERT_EQ(WidthOf(f.out + "photo_l.jpg"), 32);
  ASSERT_EQ(WidthOf(f.out + "photo_r.jpg"), 32);
  const std::string left = test::ReadFileBytes(f.out + "photo_l.jpg");
  fs::remove(f.out + "photo_l.jpg");
  split.Swap = 1;
  Worker s2;
  s2(split);
  EXPECT_EQ(test::ReadFileBytes(f.out + "photo_r.jpg"), left);

  ContainerJob turn = f.Job(ContainerWizardKind::Lossless, {"half.jpg", "photo.jpg"});
  turn.batchFileJobMode = 1;
  for (int op : {2, 3, 4}) {
    fs::remove(f.out + "photo.jpg");
    turn.losslessJpegJob = op;
    Worker r;
    r(turn);
    ReadJpegHeaderInfo(f.out + "photo.jpg");
    EXPECT_EQ(jpegHeaderWidth(), op == 3 ? 64 : 16) << op;
  }
  // A file that is no JPEG fails alone; Stop after it ends the run.
  test::WriteFileBytes(f.in + "bad.jpg", "not a jpeg");
  turn.files = {"bad.jpg", "photo.jpg"};
  turn.losslessJpegJob = 3;
  fs::remove(f.out + "photo.jpg");
  Worker stopped;
  stopped.stop = true;
  stopped(turn);
  // jpegtran's exit status and its own word for it.
  const std::string why = "\r\nError! jpegtran a échoué (code de sortie 1) : Not a JPEG file: starts with 0x6e 0x6f\r\n\r\n";
  EXPECT_NE(stopped.log.All().find(why), std::string::npos) << stopped.log.All();
  EXPECT_FALSE(fs::exists(f.out + "photo.jpg"));
  Worker goes_on;
  goes_on(turn);
  EXPECT_NE(goes_on.log.All().find(why + "\"2/2 Entrée(" + f.in + "photo.jpg)\"Résultat : Succès"),
            std::string::npos) << goes_on.log.All();
}

// The split asks about its second half as about its first (never about a
// FIFO, which no output may replace); whatever keeps a half from being
// written (the user's answer, a FIFO there, jpegtran missing for a turn)
// leaves both targets as they were, and the log says why.
TEST(LosslessWorker, EachHalfIsAskedAboutAndTheLogSaysWhyNothingWasWritten) {
  Folders f("lossless_asks");
  Jpeg(f.in + "photo.jpg", 64, 16, 4);
  fs::create_directories(f.in + "empty");
  ContainerJob split = f.Job(ContainerWizardKind::Lossless, {"photo.jpg"});
  split.losslessJpegJob = 1;
  split.batchFileJobMode = 1;
  const std::string left = f.out + "photo_l.jpg", right = f.right + "photo_r.jpg";
  struct Case {
    const char* name;
    bool fifo;         // the user's right half is a FIFO, else a file
    int answer;        // to the question about it
    const char* line;  // in the log, after the entry
    bool written;
  } cases[] = {
      {"kept", false, platform::IDNO, "\r\nRésultat : Fichier non traité.", false},
      {"replaced", false, platform::IDYES, "Résultat : Succès\r\n", true},
      {"a FIFO", true, platform::IDYES, "\r\nError! « RIGHT » n'est pas un fichier ordinaire.\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(left);
    fs::remove(right);
    if (c.fifo) ASSERT_EQ(::mkfifo(right.c_str(), 0600), 0);
    else test::WriteFileBytes(right, "user's right");
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(c.answer);
    Worker run;
    run(split);
    ASSERT_EQ(boxes.shown().size(), c.fifo ? 0u : 1u);
    if (!c.fifo) {
      EXPECT_EQ(boxes.shown()[0].text, LoadResString(2623));
      EXPECT_EQ(boxes.shown()[0].caption, right);
    }
    std::string line = c.line;
    if (const size_t at = line.find("RIGHT"); at != std::string::npos) line.replace(at, 5, right);
    EXPECT_NE(run.log.All().find("\"1/1 Entrée(" + f.in + "photo.jpg)\"" + line), std::string::npos) << run.log.All();
    EXPECT_EQ(fs::exists(left), c.written);
    if (c.written) EXPECT_EQ(WidthOf(right), 32);
    else if (!c.fifo) EXPECT_EQ(test::ReadFileBytes(right), "user's right");
    else EXPECT_TRUE(fs::is_fifo(right));
  }

  // Turning and joining without jpegtran say which program is missing.
  ContainerJob turn = f.Job(ContainerWizardKind::Lossless, {"photo.jpg"});
  turn.batchFileJobMode = 1;
  turn.losslessJpegJob = 2;
  Jpeg(f.in + "a_L.jpg", 32, 16, 1);
  Jpeg(f.in + "a_R.jpg", 32, 16, 2);
  ContainerJob join = f.Job(ContainerWizardKind::Lossless, {"a_L.jpg", "a_R.jpg"});
  for (const ContainerJob* job : {&turn, &join}) {
    test::ScopedPath noPrograms(f.in + "empty");
    Worker run;
    run(*job);
    EXPECT_NE(run.log.All().find("\r\nError! Programme introuvable : jpegtran\r\n"), std::string::npos) << run.log.All();
  }
  EXPECT_FALSE(fs::exists(f.out + "photo.jpg"));
  EXPECT_FALSE(fs::exists(f.out + "a.jpg"));
}

TEST(MpoWorker, SideBySideToMpoReadByExiftoolAndRestored) {
  Folders f("mpo_worker");
  Jpeg(f.in + "bad.jpg", 8, 8, 9);
  test::WriteFileBytes(f.in + "bad.jpg", test::ReadFileBytes(f.in + "bad.jpg").substr(0, 40));
  Jpeg(f.in + "scene.jpg", 64, 32, 5);
  ContainerJob job = f.Job(ContainerWizardKind::Mpo, {"scene.jpg", "bad.jpg"});
  job.mpoInputKind = 1;
  Worker run;
  run(job);
  // The failed job first, with its reason, then the good one is logged a success.
  EXPECT_NE(run.log.All().find("bad.jpg)\"   Error!!! " + f.in +
                               "bad.jpg : image JPEG illisible ou impossible à couper sans perte.\r\n\r\n\"2/2 Entrée(" +
                               f.in + "scene.jpg)\"Résultat : Succès"),
            std::string::npos)
      << run.log.All();
  const auto tags = test::ExiftoolTags(f.out + "scene.mpo", {"NumberOfImages", "MPImageLength"});
  EXPECT_EQ(test::TagValue(tags, "MPF0:NumberOfImages"), "2");
  EXPECT_FALSE(test::TagValue(tags, "MPImage2:MPImageLength").empty());
  const std::string second = test::ExiftoolBinary(f.out + "scene.mpo", "MPImage2");
  EXPECT_EQ(second.substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(runFlags().mpoRecompress, 0);

  // Refusing the replacement leaves both the MPO and the input as they were.
  const std::string mpoBytes = test::ReadFileBytes(f.out + "scene.mpo");
  const std::string inputBytes = test::ReadFileBytes(f.in + "scene.jpg");
  {
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(platform::IDNO);
    job.files = {"scene.jpg"};
    Worker refused;
    refused(job);
    EXPECT_EQ(test::ReadFileBytes(f.out + "scene.mpo"), mpoBytes);
    EXPECT_EQ(test::ReadFileBytes(f.in + "scene.jpg"), inputBytes);
  }

  // Restore: two folders give scene.jpg in each, one folder _l and _r.
  fs::copy_file(f.out + "scene.mpo", f.in + "scene.mpo");
  ContainerJob restore = f.Job(ContainerWizardKind::Mpo, {"scene.mpo"});
  restore.batchFileJobMode = 2;
  Worker r1;
  r1(restore);
  EXPECT_EQ(WidthOf(f.out + "scene.jpg"), 32);
  EXPECT_EQ(WidthOf(f.right + "scene.jpg"), 32);
  restore.rightOutputFolder = f.out;
  Worker r2;
  r2(restore);
  EXPECT_EQ(WidthOf(f.out + "scene_l.jpg"), 32);
  EXPECT_EQ(WidthOf(f.out + "scene_r.jpg"), 32);

  // Separate files make an MPO too.
  Jpeg(f.in + "p_L.jpg", 24, 16, 1);
  Jpeg(f.in + "p_R.jpg", 24, 16, 2);
  ContainerJob pair = f.Job(ContainerWizardKind::Mpo, {"p_L.jpg", "p_R.jpg"});
  Worker r3;
  r3(pair);
  EXPECT_EQ(test::TagValue(test::ExiftoolTags(f.out + "p.mpo", {"NumberOfImages"}), "MPF0:NumberOfImages"), "2");
}

// Restoring into one folder named two ways is restoring into one folder;
// further pictures ask before replacing, and what was not written is said.
TEST(MpoWorker, RestoresNeverWriteTwoPicturesOnOneNameNorReplaceUnasked) {
  Folders f("mpo_restore_names");
  Jpeg(f.in + "scene.jpg", 64, 32, 5);
  ContainerJob make = f.Job(ContainerWizardKind::Mpo, {"scene.jpg"});
  make.mpoInputKind = 1;
  Worker made;
  made(make);
  const std::string mpo = test::ReadFileBytes(f.out + "scene.mpo");
  ASSERT_FALSE(mpo.empty());
  fs::create_symlink(f.out, f.in + "out-link");
  for (const std::string& right : {f.out + "../out/", f.in + "out-link/", f.out + "./"}) {
    SCOPED_TRACE(right);
    for (const char* name : {"scene_l.jpg", "scene_r.jpg"}) fs::remove(f.out + name);
    test::WriteFileBytes(f.in + "scene.mpo", mpo);
    ContainerJob restore = f.Job(ContainerWizardKind::Mpo, {"scene.mpo"});
    restore.batchFileJobMode = 2;
    restore.rightOutputFolder = right;
    Worker r;
    r(restore);
    EXPECT_EQ(WidthOf(f.out + "scene_l.jpg"), 32);
    EXPECT_EQ(WidthOf(f.out + "scene_r.jpg"), 32);
    EXPECT_FALSE(fs::exists(f.out + "scene.jpg"));
  }

  // A third picture over a file of the user's is asked for; No keeps it.
  // Bytes after it that are no picture leave the pictures written.
  const std::string third = test::ReadFileBytes(f.out + "scene_r.jpg");
  test::WriteFileBytes(f.in + "four.mpo", mpo + third + "\xFF\xD8\xFF\xE1" + std::string(1500, 'x'));
  test::WriteFileBytes(f.right + "fours01.jpg", "user's");
  ContainerJob restore = f.Job(ContainerWizardKind::Mpo, {"four.mpo"});
  restore.batchFileJobMode = 2;
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(platform::IDNO);
  Worker r;
  r(restore);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].caption, f.right + "fours01.jpg");
  EXPECT_EQ(test::ReadFileBytes(f.right + "fours01.jpg"), "user's");
  EXPECT_EQ(WidthOf(f.out + "four.jpg"), 32);
  EXPECT_EQ(WidthOf(f.right + "four.jpg"), 32);
  const std::string all = r.log.All();
  EXPECT_NE(all.find("Écrit : " + f.right + "four.jpg\r\n"), std::string::npos) << all;
  EXPECT_NE(all.find("Non écrit (fichier existant gardé) : " + f.right + "fours01.jpg\r\n"), std::string::npos) << all;
  EXPECT_NE(all.find("Non écrit : octets "), std::string::npos) << all;
  EXPECT_NE(all.find("   Error!!!\r\n\r\n"), std::string::npos) << all;
}

// Two eyes of one stored name into one folder: nothing written, and said.
// Cancel on the right eye keeps the right file and still restores the left.
TEST(DasWorker, RestoresSayWhatWasAndWasNotWritten) {
  Folders f("das_restore_names");
  fs::create_directories(f.in + "a");
  fs::create_directories(f.in + "b");
  Jpeg(f.in + "a/x.jpg", 24, 16, 1);
  Jpeg(f.in + "b/x.jpg", 24, 16, 2);
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, f.in + "x.das", f.in + "a/x.jpg", f.in + "b/x.jpg", 0, 0, JpegEncodeParams{}, NoProgress()), 1);
  ContainerJob restore = f.Job(ContainerWizardKind::Das, {"x.das"});
  restore.batchFileJobMode = 1;
  restore.rightOutputFolder = f.out;
  Worker same;
  same(restore);
  EXPECT_FALSE(fs::exists(f.out + "x.jpg"));
  EXPECT_NE(same.log.All().find("Error  Les deux images porteraient le même nom : " + f.out + "x.jpg"), std::string::npos)
      << same.log.All();

  restore.rightOutputFolder = f.right;
  test::WriteFileBytes(f.out + "x.jpg", "old left");
  test::WriteFileBytes(f.right + "x.jpg", "old right");
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(platform::IDOK);
  boxes.Answer(platform::IDCANCEL);
  Worker partly;
  partly(restore);
  EXPECT_EQ(test::ReadFileBytes(f.out + "x.jpg"), test::ReadFileBytes(f.in + "a/x.jpg"));
  EXPECT_EQ(test::ReadFileBytes(f.right + "x.jpg"), "old right");
  const std::string all = partly.log.All();
  EXPECT_NE(all.find("Écrit : " + f.out + "x.jpg\r\nNon écrit (fichier existant gardé) : " + f.right + "x.jpg\r\n"),
            std::string::npos) << all;
  EXPECT_EQ(all.find("Résultat : Succès"), std::string::npos);
}

// x.jpg and x.jpeg (each with its partner in the right folder) both become
// one output: the second entry neither asks about nor replaces what the first
// wrote, and says so; a file there before the job is still asked about.
TEST(ContainerWorkers, TwoInputsOfOneStemWriteOneOutput) {
  struct Case {
    const char* name;
    ContainerWizardKind kind;
    const char* output;
  } cases[] = {
      {"lossless", ContainerWizardKind::Lossless, "x.jpg"},
      {"mpo", ContainerWizardKind::Mpo, "x.mpo"},
      {"das", ContainerWizardKind::Das, "x.das"},
  };
  for (const Case& c : cases) {
    for (const bool before : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (before ? " before" : ""));
      Folders f(std::string("stem_") + c.name + (before ? "_b" : ""));
      const std::string partners = f.in + "partners/";
      fs::create_directories(partners);
      Jpeg(f.in + "x.jpg", 32, 16, 1);
      Jpeg(partners + "x.jpg", 32, 16, 2);
      Jpeg(f.in + "x.jpeg", 48, 16, 3);
      Jpeg(partners + "x.jpeg", 48, 16, 4);
      const std::string out = f.out + c.output;
      if (before) test::WriteFileBytes(out, "user's file");
      ContainerJob job = f.Job(c.kind, {"x.jpg", "x.jpeg"});
      job.RightImageFolderOn = 1;
      job.RightImageFolder = partners;
      // What the first entry (x.jpeg, sorted first) writes alone.
      std::string first;
      {
        Folders alone(std::string("stem_alone_") + c.name + (before ? "_b" : ""));
        ContainerJob one = job;
        one.files = {"x.jpeg"};
        one.outputFolder = alone.out.substr(0, alone.out.size() - 1);
        Worker run;
        run(one);
        first = test::ReadFileBytes(alone.out + c.output);
        ASSERT_FALSE(first.empty());
      }
      test::ScriptedMessageBoxes boxes;
      boxes.Answer(platform::IDYES);
      Worker run;
      run(job);
      ASSERT_EQ(boxes.shown().size(), before ? 1u : 0u);
      if (before) {
        EXPECT_EQ(boxes.shown()[0].caption, out);
      }
      if (c.kind == ContainerWizardKind::Lossless) {
        EXPECT_EQ(test::ReadFileBytes(out), first);
      } else {
        EXPECT_EQ(test::ReadFileBytes(out).size(), first.size());
      }
      const std::string all = run.log.All();
      EXPECT_NE(all.find("\"2/2 Entrée(" + f.in + "x.jpg)\"\r\nRésultat : Non enregistré : « " + c.output +
                         " » vient d'être écrit pour « x.jpeg ».\r\n\r\n"),
                std::string::npos)
          << all;
      EXPECT_EQ(std::count(run.log.lines.begin(), run.log.lines.end(), "Résultat : Succès\r\n\r\n"), 1);
    }
  }
}

TEST(DasWorker, MakesAndRestoresDasFiles) {
  Folders f("das_worker");
  Jpeg(f.in + "s_L.jpg", 24, 16, 1);
  Jpeg(f.in + "s_R.jpg", 24, 16, 2);
  ContainerJob make = f.Job(ContainerWizardKind::Das, {"s_R.jpg", "s_L.jpg"});
  Worker run;
  run(make);
  ASSERT_TRUE(fs::exists(f.out + "s.das"));
  DasContents contents;
  ASSERT_TRUE(ReadDasContents(f.out + "s.das", false, contents));

  fs::copy_file(f.out + "s.das", f.in + "s.das");
  test::WriteFileBytes(f.in + "broken.das", "DAS?");
  ContainerJob restore = f.Job(ContainerWizardKind::Das, {"s.das", "broken.das"});
  restore.batchFileJobMode = 1;
  Worker back;
  back(restore);
  EXPECT_EQ(test::ReadFileBytes(f.out + "s_L.jpg"), test::ReadFileBytes(f.in + "s_L.jpg"));
  EXPECT_EQ(test::ReadFileBytes(f.right + "s_R.jpg"), test::ReadFileBytes(f.in + "s_R.jpg"));
  EXPECT_NE(back.log.All().find("broken.das)\"Error  \r\n\r\n"), std::string::npos);

  // Restored again: the reader asks before replacing, in a box of the job's
  // log, which comes back on top; Cancel keeps the file.
  test::WriteFileBytes(f.out + "s_L.jpg", "kept");
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(platform::IDCANCEL);
  Worker again;
  again(restore);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, LoadResString(2512));
  EXPECT_EQ(boxes.shown()[0].owner, RecordingLog::kOwner);
  EXPECT_EQ(again.log.broughtToFront, 1);
  // The refusal is no error: the file was not processed.
  EXPECT_NE(again.log.All().find("s.das)\"\r\n" + LoadResString(2624)), std::string::npos) << again.log.All();
  EXPECT_EQ(again.log.All().find("/s.das)\"Error"), std::string::npos);
  EXPECT_EQ(test::ReadFileBytes(f.out + "s_L.jpg"), "kept");

  // A container of the user's under the new one's name is replaced only
  // when the user says so.
  test::WriteFileBytes(f.out + "s.das", "user's container");
  boxes.Answer(platform::IDNO);
  Worker kept;
  kept(make);
  EXPECT_EQ(test::ReadFileBytes(f.out + "s.das"), "user's container");
  EXPECT_EQ(boxes.shown().back().text, LoadResString(2623));
  boxes.Answer(platform::IDYES);
  Worker replaced;
  replaced(make);
  EXPECT_TRUE(ReadDasContents(f.out + "s.das", false, contents));
}

}  // namespace
}  // namespace lentiva
