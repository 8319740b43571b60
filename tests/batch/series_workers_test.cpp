// The series workers on small fixture folders: the automatic rotation's step
// order and sums with a fake aligner (middle reference and averaging), its
// retries and failures, and the X/Y adjustment's shift and crop.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>

#include "batch/series_workers.h"
#include "core/bmp_file.h"
#include "core/temp_folder.h"
#include "formats/jpeg_writer.h"
#include "formats/png_file.h"
#include "formats/slot_loader.h"
#include "platform/process.h"
#include "shell/state/codec_params.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {
namespace fs = std::filesystem;

DibPtr Grey(int w, int h, uint8_t level) {
  DibPtr d = CreateDib(w, h, 24);
  std::memset(GetDibBits(d.get()), level, size_t(GetDibRowBytes(w, 24)) * h);
  return d;
}

// A pixel by top-down coordinates.
uint8_t* At(PackedDib* d, int x, int y) { return DibRow(d, GetDibHeight(d) - 1 - y) + 3 * x; }

class Log : public BatchLog {
 public:
  void Clear() override {}
  void Append(const std::string& text) override {
    lines.push_back(text);
    if (stopAfterEntries > 0 && text.rfind("\"", 0) == 0 && ++entries >= stopAfterEntries) stop = true;
  }
  void Finished() override {}
  platform::WindowRef Owner() const override { return kOwner; }
  void BringToFront() override { ++broughtToFront; }
  static inline const platform::WindowRef kOwner = reinterpret_cast<platform::WindowRef>(0x5eed);
  int broughtToFront = 0;
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (const std::string& l : lines)
      if (l.rfind("\"", 0) == 0) out.push_back(l.substr(1, l.find(' ') - 1));
    return out;
  }
  int Count(const std::string& piece) const {
    int n = 0;
    for (const std::string& l : lines) n += l.find(piece) != std::string::npos;
    return n;
  }
  std::vector<std::string> lines;
  std::atomic<bool> stop{false};
  int stopAfterEntries = 0, entries = 0;
};

struct Series {
  std::string in, out;
  BatchJob job;
};

// n grey JPEGs i0.jpg ... (the worker sorts them), BMP output.
Series MakeSeries(const std::string& name, int n) {
  Series s;
  s.in = test::FreshFolder(name + "-in");
  s.out = test::FreshFolder(name + "-out");
  for (int i = 0; i < n; ++i) {
    DibPtr d = Grey(48, 32, uint8_t(40 + 20 * i));
    EXPECT_EQ(test::ShowStatusBoxes(SaveDibAsJpeg(s.in + "i" + std::to_string(i) + ".jpg", d.get(), JpegSaveKind::Colour, 90, JpegEncodeParamsOf(shell()), NoProgress())), 1);
  }
  for (int i = n - 1; i >= 0; --i) s.job.files.push_back("i" + std::to_string(i) + ".jpg");
  s.job.processFolder = s.in;
  s.job.last = n;
  s.job.options.OutputFolder = s.out.substr(0, s.out.size() - 1);
  s.job.options.OutputFileExt = 0;
  return s;
}

// The fake aligner finds the given right-eye rotation for the pair whose
// image to correct is file k, and `matches` points.
struct FakeAligner {
  std::map<std::string, int> rotation;  // image name -> rotation found
  int matches = 60;
  std::vector<std::string> calls;  // image names, one per attempt
  SeriesHooks Hooks(std::map<int, BatchAlignmentValues>& corrected) {
    SeriesHooks h;
    h.align = [this](const SeriesAlignRequest& r, AlignmentValues& v) {
      const std::string name = fs::path(r.path).filename().string();
      calls.push_back(name);
      EXPECT_TRUE(r.reference && r.image);
      v.alignRotationR = rotation.count(name) ? rotation[name] : 10;
      v.alignBarrelL = v.alignBarrelR = 7;
      return matches;
    };
    h.corrected = [&corrected](int image, const BatchAlignmentValues& values) { corrected[image] = values; };
    return h;
  }
};

void RunSeries(const BatchJob& job, Log& log, const SeriesHooks& hooks) {
  BatchWorkerContext context(log, log.stop);
  RunAutoRotateWorker(job, context, hooks);
}

TEST(AutoRotate, StepOrderWalksDownThenUpFromTheMiddle) {
  auto order = [](int n) {
    std::vector<std::pair<int, int>> out;
    for (const AutoRotateStep& s : AutoRotateSteps(n)) out.emplace_back(s.image, s.reference);
    return out;
  };
  EXPECT_EQ(order(1), (std::vector<std::pair<int, int>>{{0, 0}}));
  EXPECT_EQ(order(2), (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
  EXPECT_EQ(order(5), (std::vector<std::pair<int, int>>{{1, 2}, {0, 1}, {2, 2}, {3, 2}, {4, 3}}));
}

TEST(AutoRotate, MiddleReferenceSumsAlongTheChain) {
  test::ScriptedMessageBoxes boxes;
  Series s = MakeSeries("rot5", 5);
  s.job.options.nBarrel = 15100;  // barrel on: 100 for the middle image
  const AlignmentValues before = currentAlignment();
  currentAlignment().alignOffsetX = 33;
  FakeAligner fake;
  std::map<int, BatchAlignmentValues> corrected;
  Log log;
  RunSeries(s.job, log, fake.Hooks(corrected));
  EXPECT_EQ(log.Entries(), (std::vector<std::string>{"2/5", "1/5", "3/5", "4/5", "5/5"}));
  ASSERT_EQ(corrected.size(), 5u);
  const int expected[5] = {20, 10, 0, 10, 20};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(corrected[j].Rotation_R, expected[j]) << j;
  EXPECT_EQ(corrected[2].Barrel_R, 100);  // the middle: not aligned, the setting's barrel
  EXPECT_EQ(corrected[3].Barrel_R, 7);    // the others as found
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"i1.jpg", "i0.jpg", "i3.jpg", "i4.jpg"}));
  EXPECT_EQ(log.Count("->Match(60 points)"), 4);
  EXPECT_EQ(log.Count("Résultat : Succès"), 5);
  for (int j = 0; j < 5; ++j) {
    DibPtr written = LoadBmpAsDib(s.out + "i" + std::to_string(j) + ".bmp", NoProgress());
    ASSERT_TRUE(written) << j;
    EXPECT_EQ(GetDibWidth(written.get()), 48);
  }
  // The last image's values are the program's; its own offsets come back.
  EXPECT_EQ(currentAlignment().alignRotationR, 10);
  EXPECT_EQ(currentAlignment().alignOffsetX, 33);
  currentAlignment() = before;

  // One file: the middle, written with only the barrel setting.
  Series one = MakeSeries("rot1", 1);
  corrected.clear();
  fake.calls.clear();
  Log oneLog;
  RunSeries(one.job, oneLog, fake.Hooks(corrected));
  EXPECT_TRUE(fake.calls.empty());
  ASSERT_EQ(corrected.size(), 1u);
  EXPECT_EQ(corrected[0].Rotation_R, 0);
  EXPECT_EQ(corrected[0].Barrel_R, 0);
  EXPECT_TRUE(fs::exists(one.out + "i0.bmp"));
}

TEST(AutoRotate, RetriesUntilEnoughPointsOrAnOutsideMatcher) {
  test::ScriptedMessageBoxes boxes;  // the second run replaces the first one's files
  Series s = MakeSeries("retry", 2);
  FakeAligner fake;
  fake.matches = 30;
  std::map<int, BatchAlignmentValues> corrected;
  Log log;
  RunSeries(s.job, log, fake.Hooks(corrected));
  EXPECT_EQ(fake.calls.size(), 3u);  // three attempts, the last result used
  EXPECT_EQ(log.Count("->Match(30 points)"), 1);
  EXPECT_EQ(corrected[0].Rotation_R, 10);

  shell().aligner.featureMatcherKind = 1;
  fake.calls.clear();
  Log outside;
  RunSeries(s.job, outside, fake.Hooks(corrected));
  EXPECT_EQ(fake.calls.size(), 1u);
  shell().aligner.featureMatcherKind = 0;
}

TEST(AutoRotate, AveragingSpreadsTheDriftBetweenTheKeptEnds) {
  // The table of the spreading: records [0, 10, 30] leave -5 in the middle;
  // [0, -10, -31] leave 5 (-31 / 2 truncated toward zero).
  auto rotationOf = [](std::vector<int> r, int k) {
    std::vector<AutoRotateRecord> records;
    for (int v : r) records.push_back(AutoRotateRecord{0, 0, 0, v, 0, 0, 0, 0, 0, 0});
    return SpreadDrift(records, k)[3];
  };
  EXPECT_EQ(rotationOf({0, 10, 20}, 1), 0);
  EXPECT_EQ(rotationOf({0, 10, 30}, 1), -5);
  EXPECT_EQ(rotationOf({0, 10, 30}, 2), 0);
  EXPECT_EQ(rotationOf({0, -10, -31}, 1), 5);
  EXPECT_EQ(rotationOf({0}, 0), 0);  // one image: no drift, no division

  test::ScriptedMessageBoxes boxes;
  Series s = MakeSeries("avg", 3);
  s.job.options.autoRotateKeepLast = 1;
  FakeAligner fake;
  fake.rotation = {{"i1.jpg", 10}, {"i2.jpg", 20}};
  std::map<int, BatchAlignmentValues> corrected;
  Log log;
  RunSeries(s.job, log, fake.Hooks(corrected));
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"i1.jpg", "i2.jpg"}));
  EXPECT_EQ(log.Entries(), (std::vector<std::string>{"2/3", "3/3", "1/3", "2/3", "3/3"}));
  ASSERT_EQ(corrected.size(), 3u);
  EXPECT_EQ(corrected[0].Rotation_R, 0);
  EXPECT_EQ(corrected[1].Rotation_R, -5);
  EXPECT_EQ(corrected[2].Rotation_R, 0);
  EXPECT_EQ(corrected[1].Barrel_R, 7);
  EXPECT_EQ(log.Count("Résultat : Succès"), 3);

  // One image is written as it is.
  Series one = MakeSeries("avg1", 1);
  one.job.options.autoRotateKeepLast = 1;
  corrected.clear();
  Log oneLog;
  RunSeries(one.job, oneLog, fake.Hooks(corrected));
  ASSERT_EQ(corrected.size(), 1u);
  EXPECT_EQ(corrected[0].Rotation_R, 0);
  EXPECT_TRUE(fs::exists(one.out + "i0.bmp"));
}

TEST(AutoRotate, UnreadableRefusedFailedSaveAndStop) {
  Series s = MakeSeries("fail", 5);
  // i1 (corrected first) exists already and is refused: it still takes part in the chain.
  test::WriteFileBytes(s.out + "i1.bmp", "old");
  // i4 cannot be read; i3's output name is taken by a folder, so its save fails.
  test::WriteFileBytes(s.in + "i4.jpg", "not a picture");
  fs::create_directory(s.out + "i3.bmp");
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(platform::IDNO);
  FakeAligner fake;
  std::map<int, BatchAlignmentValues> corrected;
  Log log;
  RunSeries(s.job, log, fake.Hooks(corrected));
  EXPECT_EQ(test::ReadFileBytes(s.out + "i1.bmp"), "old");
  EXPECT_EQ(corrected[0].Rotation_R, 20);  // summed through the refused i1
  EXPECT_EQ(corrected.count(1), 0u);
  EXPECT_EQ(log.Count("Résultat : Fichier non traité."), 1);
  EXPECT_EQ(log.Count("Résultat : Erreur de lecture du fichier."), 1);
  EXPECT_EQ(log.Count("Résultat : Erreur à l'enregistrement"), 1);
  EXPECT_EQ(log.Count("Résultat : Succès"), 2);
  ASSERT_EQ(boxes.shown().size(), 3u);
  EXPECT_EQ(boxes.shown()[0].caption, s.out + "i1.bmp");
  EXPECT_EQ(boxes.shown()[1].caption, s.out + "i3.bmp");  // 2625 names the output
  EXPECT_EQ(boxes.shown()[2].caption, s.in + "i4.jpg");   // 2618 names the file that cannot be read
  // The boxes are the progress window's, which comes back on top after each.
  for (const auto& b : boxes.shown()) EXPECT_EQ(b.owner, Log::kOwner) << b.text;
  EXPECT_EQ(log.broughtToFront, 3);

  // Stop after the first file.
  Series stop = MakeSeries("stop", 3);
  Log stopLog;
  stopLog.stopAfterEntries = 1;
  RunSeries(stop.job, stopLog, fake.Hooks(corrected));
  EXPECT_EQ(stopLog.Entries().size(), 1u);
  EXPECT_EQ(stopLog.Count("Temps de calcul total"), 1);
}

TEST(AdjustXYCrop, MarkedPointsMeetAndTheCropNeedsElevenPixels) {
  EXPECT_EQ(AdjustShiftOf({{120, 80}, {130, 70}}, 1).dx, 10);
  EXPECT_EQ(AdjustShiftOf({{120, 80}, {130, 70}}, 1).dy, 10);
  EXPECT_EQ(AdjustShiftOf({{120, 80}, {0, 0}}, 1).dx, 0);
  EXPECT_EQ(AdjustShiftOf({{120, 80}, {130, 0}}, 1).dy, 0);

  const std::string in = test::FreshFolder("xy-in"), out = test::FreshFolder("xy-out");
  // Black 200 x 150 pictures with one white marker pixel each.
  const int markers[3][2] = {{120, 80}, {130, 70}, {50, 40}};
  for (int i = 0; i < 3; ++i) {
    DibPtr d = Grey(200, 150, 0);
    uint8_t* p = At(d.get(), markers[i][0], markers[i][1]);
    p[0] = p[1] = p[2] = 255;
    ASSERT_TRUE(SaveDibAsBmp(in + "m" + std::to_string(i) + ".bmp", d.get(), NoProgress()).ok());
  }
  test::WriteFileBytes(in + "m1x.bmp", "broken");  // between m1 and m2
  BatchJob job;
  job.job = MultiJobMode::AdjustXYCrop;
  job.processFolder = in;
  job.files = {"m0.bmp", "m1.bmp", "m1x.bmp", "m2.bmp"};
  job.last = 4;
  job.options.OutputFolder = out.substr(0, out.size() - 1);
  job.options.OutputFileExt = 0;
  job.options.FilePrefix = "adj_";
  job.adjustPoints = {{120, 80}, {130, 70}, {-1, -1}, {0, 0}};
  job.adjustCrop = {0, 0, 10, 150};  // 10 wide: no crop
  test::ScriptedMessageBoxes boxes;
  Log log;
  BatchWorkerContext context(log, log.stop);
  RunAdjustXYCropWorker(job, context);
  ASSERT_EQ(boxes.shown().size(), 1u);  // 2618 for the broken file, then the run goes on
  EXPECT_EQ(boxes.shown()[0].caption, in + "m1x.bmp");
  auto whiteAt = [](const std::string& path, int x, int y) {
    DibPtr d = LoadBmpAsDib(path, NoProgress());
    return d && At(d.get(), x, y)[0] == 255;
  };
  EXPECT_TRUE(whiteAt(out + "adj_m0.bmp", 120, 80));
  EXPECT_TRUE(whiteAt(out + "adj_m1.bmp", 120, 80));  // moved onto the first image's point
  EXPECT_TRUE(whiteAt(out + "adj_m2.bmp", 50, 40));   // no point: unshifted
  DibPtr uncropped = LoadBmpAsDib(out + "adj_m2.bmp", NoProgress());
  ASSERT_TRUE(uncropped);
  EXPECT_EQ(GetDibWidth(uncropped.get()), 200);
  EXPECT_EQ(log.Count("Résultat : Succès"), 3);

  // 11 pixels wide: cropped; the outputs exist and are replaced after Yes.
  job.adjustCrop = {115, 75, 126, 95};
  boxes.Answer(platform::IDYES);
  boxes.Answer(platform::IDYES);
  boxes.Answer(platform::IDOK);
  boxes.Answer(platform::IDYES);
  Log cropLog;
  BatchWorkerContext cropContext(cropLog, cropLog.stop);
  RunAdjustXYCropWorker(job, cropContext);
  DibPtr cropped = LoadBmpAsDib(out + "adj_m1.bmp", NoProgress());
  ASSERT_TRUE(cropped);
  EXPECT_EQ(GetDibWidth(cropped.get()), 11);
  EXPECT_EQ(GetDibHeight(cropped.get()), 20);
  EXPECT_EQ(At(cropped.get(), 5, 5)[0], 255);  // (120, 80) in the crop's frame
}

// hopper.png and hopper.jpg both become hopper.bmp: the second entry neither
// asks nor replaces what the first wrote; a file there before the job is asked about.
TEST(AdjustXYCrop, TwoInputsOfOneStemWriteOneOutput) {
  const std::string in = test::FreshFolder("xy-stem-in");
  {
    DibPtr first = Grey(48, 32, 40), second = Grey(48, 32, 200);
    ASSERT_TRUE(SaveDibAsPng(in + "hopper.png", first.get(), NoProgress()).ok());
    ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsJpeg(in + "hopper.jpg", second.get(), JpegSaveKind::Colour, 90, JpegEncodeParamsOf(shell()), NoProgress())), 1);
  }
  for (const bool before : {false, true}) {
    SCOPED_TRACE(before);
    const std::string out = test::FreshFolder(before ? "xy-stem-out-b" : "xy-stem-out-n");
    if (before) test::WriteFileBytes(out + "hopper.bmp", "old");
    BatchJob job;
    job.job = MultiJobMode::AdjustXYCrop;
    job.processFolder = in;
    job.files = {"hopper.png", "hopper.jpg"};
    job.last = 2;
    job.options.OutputFolder = out.substr(0, out.size() - 1);
    job.options.OutputFileExt = 0;
    job.adjustPoints = {{-1, -1}, {-1, -1}};
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(platform::IDYES);
    Log log;
    BatchWorkerContext context(log, log.stop);
    RunAdjustXYCropWorker(job, context);
    ASSERT_EQ(boxes.shown().size(), before ? 1u : 0u);
    if (before) {
      EXPECT_EQ(boxes.shown()[0].caption, out + "hopper.bmp");
    }
    DibPtr written = LoadBmpAsDib(out + "hopper.bmp", NoProgress());
    ASSERT_TRUE(written);
    EXPECT_EQ(At(written.get(), 3, 3)[0], 40);  // the first entry's picture
    EXPECT_EQ(log.Count("Résultat : Succès"), 1);
    EXPECT_EQ(log.Count("Résultat : Non enregistré : « hopper.bmp » vient d'être écrit pour « hopper.png »."), 1);
    EXPECT_EQ(log.Count("Résultat : Fichier non traité."), 0);
  }
}

TEST(AdjustXYCrop, AnOutputOverItsSourceKeepsTheSourcesExif) {
  const std::string dir = test::FreshFolder("xy-over");
  if (RunTempFolderName().empty()) SetRunTempFolderName("lva_tmp1");
  DibPtr d = Grey(64, 48, 90);
  ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsJpeg(dir + "p.jpg", d.get(), JpegSaveKind::Colour, 90, JpegEncodeParamsOf(shell()), NoProgress())), 1);
  platform::RunOptions limit;
  limit.poll = [](int polls) { return polls < 600; };
  ASSERT_EQ(platform::RunProgram({"exiftool", "-q", "-overwrite_original", "-Make=TestCam", dir + "p.jpg"}, limit), 0);
  BatchJob job;
  job.processFolder = dir;
  job.files = {"p.jpg"};
  job.last = 1;
  job.options.OutputFolder = dir.substr(0, dir.size() - 1);
  job.options.OutputFileExt = 1;
  job.options.nSamnail = 1;
  job.adjustPoints = {{-1, -1}};
  job.adjustCrop = {0, 0, 32, 24};
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(platform::IDYES);
  Log log;
  BatchWorkerContext context(log, log.stop);
  RunAdjustXYCropWorker(job, context);
  ASSERT_EQ(log.Count("Résultat : Succès"), 1);
  limit.stdoutPath = dir + "make.txt";
  ASSERT_EQ(platform::RunProgram({"exiftool", "-q", "-s3", "-Make", "-ImageWidth", dir + "p.jpg"}, limit), 0);
  EXPECT_EQ(test::ReadFileBytes(dir + "make.txt"), "TestCam\n32\n");
}

}  // namespace
}  // namespace lentiva
