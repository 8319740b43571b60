// The conversion worker on fixture folders: scheduling, damaged files, the
// replace question, stop, MPO and DAS output, and pools of one and four
// threads giving the same bytes and the same log.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <regex>

#include "batch/batch_chain.h"
#include "batch/batch_output.h"
#include "batch/convert_worker.h"
#include "core/logo.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "formats/das_file.h"
#include "formats/jpeg_writer.h"
#include "formats/slot_loader.h"
#include "platform/process.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {
namespace fs = std::filesystem;

DibPtr Pattern(int w, int h, int seed) {
  DibPtr d = CreateDib(w, h, 24);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = DibRow(d.get(), y);
    for (int x = 0; x < w; ++x) {
      row[3 * x] = uint8_t((x * 7 + seed * 31) & 255);
      row[3 * x + 1] = uint8_t((y * 5 + x / 3) & 255);
      row[3 * x + 2] = uint8_t(((x ^ y) + seed) & 255);
    }
  }
  return d;
}

void WriteJpeg(const std::string& path, int w, int h, int seed) {
  DibPtr d = Pattern(w, h, seed);
  ASSERT_EQ(SaveDibAsJpeg(nullptr, path, d.get(), JpegSaveKind::Colour, 90), 1);
}

// Lines in order; the stop flag goes up when the entry line of file `stopAt` arrives.
class Log : public BatchLog {
 public:
  void Clear() override { lines.push_back("<clear>"); }
  void Append(const std::string& text) override {
    lines.push_back(text);
    if (stopAt > 0 && text.find("\"" + std::to_string(stopAt) + "/") == 0) stop = true;
  }
  void Finished() override {}
  // The log without the times.
  std::vector<std::string> Timeless() const {
    std::vector<std::string> out;
    for (const std::string& l : lines) out.push_back(std::regex_replace(l, std::regex("[0-9]+ mS"), "# mS"));
    return out;
  }
  std::vector<std::string> lines;
  std::atomic<bool> stop{false};
  int stopAt = 0;
};

BatchJob JobIn(const std::string& in, const std::string& out, std::vector<std::string> files) {
  BatchJob job;
  job.processFolder = in;
  job.files = std::move(files);
  job.last = int(job.files.size());
  job.options.OutputFolder = out.substr(0, out.size() - 1);
  job.options.OutputFileExt = 1;
  job.options.OutputFileType = 0;
  job.options.InputFileType = 4;
  job.options.nQuality = 80;
  return job;
}

void RunJob(const BatchJob& job, Log& log, int threads) {
  BatchWorkerContext context(log, log.stop);
  RunConvertWorker(job, context, threads);
}

TEST(ConvertSchedule, ConsecutivePairsRightFoldersAndNames) {
  const std::string in = test::FreshFolder("sched-in"), right = test::FreshFolder("sched-right");
  BatchJob job = JobIn(in, "/out/", {"c.jpg", "a.jpg", "b.jpg"});
  auto none = [](const std::string&) { return false; };
  std::vector<ConvertEntry> e = ScheduleConvertEntries(job, {}, none);
  // Files 1+2 make a pair, file 3 has no partner.
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].index, 0);
  EXPECT_EQ(e[0].rightPath, in + "b.jpg");
  EXPECT_EQ(e[1].index, 2);
  EXPECT_EQ(e[1].rightPath, "");
  EXPECT_EQ(e[0].out1, "/out/a.jpg");

  // A Multi lot second half of 7 files: entries 3 to 6.
  job = JobIn(in, "/out/", {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg", "7.jpg"});
  job.options.InputFileType = 0;
  job.first = 3;
  e = ScheduleConvertEntries(job, {}, none);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e.front().index, 3);

  // Right folder: the swapped name, then the rank; a rank of -1 or past the end is no partner.
  job = JobIn(in, "/out/", {"a_L.jpg", "b.jpg", "c.jpg", "d.jpg"});
  job.options.RightImageFolderOn = 1;
  job.options.RightImageFolder = right.substr(0, right.size() - 1);
  job.rightPairIndex = {0, 1, -1, 9};
  const std::vector<std::string> rightList = {"a_R.jpg", "x.jpg"};
  e = ScheduleConvertEntries(job, rightList, [&](const std::string& p) { return p == right + "a_R.jpg"; });
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].rightPath, right + "a_R.jpg");
  EXPECT_EQ(e[0].out1, "/out/a.jpg");  // the pair's common name
  EXPECT_EQ(e[1].rightPath, right + "x.jpg");
  EXPECT_EQ(e[2].rightPath, "");
  EXPECT_EQ(e[3].rightPath, "");

  // Separate files get _l/_r; MPO one file per pair whatever the format.
  ConvertEntry n;
  BatchOptions o;
  o.OutputFolder = "/o";
  o.FilePrefix = "p_";
  o.OutputFileType = 1;
  o.OutputFileExt = 3;
  SetOutputNames(n, o, "img");
  EXPECT_EQ(n.out1, "/o/p_img_l.png");
  EXPECT_EQ(n.out2, "/o/p_img_r.png");
  o.OutputFileExt = 6;
  SetOutputNames(n, o, "img");
  EXPECT_EQ(n.mpoName, "/o/p_img.mpo");
}

TEST(ConvertOutput, FormatTableOfTwentyEightRows) {
  const int modes[28] = {0, 0, 2, 1, 3, 5, 7, 6, 8, 21, 21, 21, 21, 22, 22, 22, 22, 22, 22, 22, 20, 29, 23, 24,
                         26, 27, 99, 0};
  const int borders[28] = {0, 2, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 0};
  for (int t = 0; t < 28; ++t) {
    EXPECT_EQ(ComposedModeOfOutputType(t), modes[t]) << t;
    EXPECT_EQ(BorderKindOfMode(ComposedModeOfOutputType(t), t == 1), borders[t]) << t;
  }
}

TEST(PairCorrections, ResizeAndMpoLimitTables) {
  BatchOptions o;
  struct Case {
    int absolute, absolute1, rw, rh, W, H, width, height, top, bottom;
  } cases[] = {
      {0, 0, 1000, 749, 4000, 3000, 1000, 749, 0, 3000},     // within 2 %: snapped
      {1, 0, 1920, 1080, 4000, 3000, 1920, 1080, 375, 2625},  // cut to the box's shape
      {1, 2, 300, 300, 4000, 3000, 300, 300, 0, 3000},        // stretched
      {0, 0, 1000, 500, 4000, 3000, 666, 500, 0, 3000},       // too tall: by the height
  };
  for (const Case& c : cases) {
    o.Absolute = c.absolute, o.Absolute1 = c.absolute1, o.ResizeWidth = c.rw, o.ResizeHeight = c.rh;
    const ResizePlan p = PlanResize(o, c.W, c.H);
    EXPECT_EQ(p.width, c.width) << c.rw;
    EXPECT_EQ(p.height, c.height) << c.rw;
    EXPECT_EQ(p.cropTop, c.top) << c.rw;
    EXPECT_EQ(p.cropBottom, c.bottom) << c.rw;
  }
  o.ResizeWidth = 0;  // no size: nothing to do
  EXPECT_EQ(PlanResize(o, 400, 300).width, 0);
  EXPECT_EQ(MpoLimitedSize(6000, 4000), std::make_pair(3648, 2432));
  EXPECT_EQ(MpoLimitedSize(3000, 4000), std::make_pair(2052, 2736));
  EXPECT_EQ(MpoLimitedSize(3648, 2736), std::make_pair(3648, 2736));
}

void LoadPair(BatchPair& p, int w, int h) {
  p.Reset();
  p.leftSlot.image = Pattern(w, h, 1);
  p.rightSlot.image = Pattern(w, h, 2);
  p.leftSlot.loaded = p.rightSlot.loaded = 1;
  p.ResetValidRects();
}

TEST(PairCorrections, EnlargeShrinkColoursLogoAndText) {
  BatchPair p;
  BatchOptions o;
  o.ValueAlignOn = 1;
  o.alignment.Size_L = 1100;
  BatchChainSettings s = ChainSettingsFor(o);
  LoadPair(p, 80, 60);
  CorrectEyeGeometry(p, s, false);
  EXPECT_EQ(GetDibWidth(p.leftSlot.image.get()), 80);
  EXPECT_EQ(GetDibHeight(p.leftSlot.image.get()), 60);
  EXPECT_EQ(p.validLeft.left, 0);
  EXPECT_EQ(p.validLeft.right, 80);

  o.alignment.Size_L = 1000;
  o.alignment.Size_R = 900;
  s = ChainSettingsFor(o);
  LoadPair(p, 80, 60);
  CorrectEyeGeometry(p, s, true);
  EXPECT_EQ(GetDibWidth(p.rightSlot.image.get()), 80);  // a canvas of the old size
  EXPECT_GT(p.validRight.left, 0);
  CropToValidArea(p, s);
  EXPECT_LT(GetDibWidth(p.leftSlot.image.get()), 80);
  EXPECT_EQ(GetDibWidth(p.leftSlot.image.get()), GetDibWidth(p.rightSlot.image.get()));

  // Eyes of different sizes keep their colours.
  LoadPair(p, 40, 30);
  p.rightSlot.image = Pattern(30, 30, 5);
  const std::string before(reinterpret_cast<const char*>(GetDibBits(p.rightSlot.image.get())), 30 * 30 * 3);
  MatchEyeColors(p, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(GetDibBits(p.rightSlot.image.get())), 30 * 30 * 3), before);

  // A logo that cannot be loaded ends the file with its line.
  LoadPair(p, 40, 30);
  o.AddLogo = 1;
  o.logo.LogoFile = test::FreshFolder("nologo") + "missing_L.png";
  ChainOutcome out;
  EXPECT_FALSE(AddLogoToEyes(p, o, out));
  EXPECT_TRUE(out.ended);
  ASSERT_EQ(out.lines.size(), 1u);
  EXPECT_EQ(out.lines[0], LoadResString(2691));

  // Text with Swap: after the exchange the eyes hold the text at the depth they had without it.
  o.AddLogo = 0;
  o.AddText = 1;
  o.text.InputText = "Texte";
  o.text.values[3] = 6;
  LoadPair(p, 120, 60);
  AddTextToEyes(p, o);
  DibPtr plainRight = DuplicateDib(p.rightSlot.image.get());
  o.Swap = 1;
  LoadPair(p, 120, 60);
  std::swap(p.leftSlot.image, p.rightSlot.image);  // the same eyes, loaded the other way round
  AddTextToEyes(p, o);
  ExchangeEyes(p, o);
  ASSERT_TRUE(plainRight && p.pair.left->image);
  EXPECT_EQ(GetDibWidth(p.pair.left->image.get()), GetDibWidth(plainRight.get()));
}

// A folder: a, b (answered No, kept byte for byte), c truncated, d zeros, e, f.
struct Fixture {
  std::string in, out;
  std::vector<std::string> files;
};
Fixture MakeFolder(const std::string& name) {
  Fixture f{test::FreshFolder(name + "-in"), test::FreshFolder(name + "-out"), {}};
  for (const char* n : {"a_L.jpg", "a_R.jpg", "b_L.jpg", "b_R.jpg", "e_L.jpg", "e_R.jpg", "f_L.jpg", "f_R.jpg"})
    WriteJpeg(f.in + n, 64, 48, n[0] + (n[2] == 'R' ? 3 : 0));
  const std::string whole = test::ReadFileBytes(f.in + "a_L.jpg");
  test::WriteFileBytes(f.in + "c_L.jpg", whole.substr(0, whole.size() / 3));
  test::WriteFileBytes(f.in + "c_R.jpg", whole);
  test::WriteFileBytes(f.in + "d_L.jpg", std::string(500, '\0'));
  test::WriteFileBytes(f.in + "d_R.jpg", whole);
  test::WriteFileBytes(f.out + "b.jpg", "the old b");
  for (const auto& e : fs::directory_iterator(f.in)) f.files.push_back(e.path().filename().string());
  return f;
}

struct JobRun {
  std::vector<std::string> log;
  std::vector<std::string> boxes;
  std::map<std::string, std::string> outputs;
  std::string out;
};
JobRun RunFixtureJob(const std::string& name, int threads, int stopAt) {
  Fixture f = MakeFolder(name);
  BatchJob job = JobIn(f.in, f.out, f.files);
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(platform::IDNO);  // b exists: not replaced
  Log log;
  log.stopAt = stopAt;
  RunJob(job, log, threads);
  JobRun r;
  r.out = f.out;
  r.log = log.Timeless();
  // The same log but for the folders.
  for (std::string& l : r.log) {
    for (size_t at; (at = l.find(f.in)) != std::string::npos;) l.replace(at, f.in.size(), "IN/");
    for (size_t at; (at = l.find(f.out)) != std::string::npos;) l.replace(at, f.out.size(), "OUT/");
  }
  for (const auto& b : boxes.shown()) r.boxes.push_back(b.text + "|" + fs::path(b.caption).filename().string());
  for (const auto& e : fs::directory_iterator(f.out))
    r.outputs[e.path().filename().string()] = test::ReadFileBytes(e.path().string());
  return r;
}

TEST(ConvertWorker, DamagedFilesNoAndStopWithOneAndFourThreads) {
  const JobRun one = RunFixtureJob("pool1", 1, 0);
  // a converted, b kept, c and d unreadable, e and f converted.
  EXPECT_EQ(one.outputs.size(), 4u);
  EXPECT_EQ(one.outputs.at("b.jpg"), "the old b");
  ASSERT_EQ(one.boxes.size(), 3u);
  EXPECT_EQ(one.boxes[0], LoadResString(2623) + "|b.jpg");
  EXPECT_EQ(one.boxes[1], LoadResString(2618) + "|c_L.jpg");
  EXPECT_EQ(one.boxes[2], LoadResString(2618) + "|d_L.jpg");
  int successes = 0, readErrors = 0;
  for (const std::string& l : one.log) successes += l.rfind("Résultat : Succès", 0) == 0, readErrors += l == LoadResString(2619);
  EXPECT_EQ(successes, 3);
  EXPECT_EQ(readErrors, 2);
  EXPECT_EQ(one.log[1], "Input:Indépendant (G/D)-> Output:Côte-à-Côte [JPG]\r\n\r\n");
  DibPtr a;
  {
    ImageSourceType type;
    a = DecodeImageFile(one.out + "a.jpg", type);
  }
  ASSERT_TRUE(a);
  EXPECT_EQ(GetDibWidth(a.get()), 128);

  const JobRun four = RunFixtureJob("pool4", 4, 0);
  EXPECT_EQ(four.log, one.log);
  EXPECT_EQ(four.boxes, one.boxes);
  EXPECT_EQ(four.outputs, one.outputs);

  // Stop during the fifth of six files (e): it is finished, then the total.
  const JobRun stop1 = RunFixtureJob("stop1", 1, 9), stop4 = RunFixtureJob("stop4", 4, 9);
  EXPECT_EQ(stop4.log, stop1.log);
  EXPECT_EQ(stop4.outputs, stop1.outputs);
  EXPECT_EQ(stop1.outputs.count("e.jpg"), 1u);
  EXPECT_EQ(stop1.outputs.count("f.jpg"), 0u);
  EXPECT_EQ(stop1.log.back().rfind("Temps de calcul total", 0), 0u);
  // No temporary file is left beside the outputs.
  for (const auto& [name, bytes] : stop4.outputs) EXPECT_NE(name[0], '.') << name;
}

TEST(ConvertWorker, ReplaceIsAskedWhenEitherEyeExists) {
  Fixture f = MakeFolder("either");
  fs::remove(f.out + "b.jpg");
  test::WriteFileBytes(f.out + "a_r.png", "old right");
  BatchJob job = JobIn(f.in, f.out, {"a_L.jpg", "a_R.jpg"});
  job.options.OutputFileType = 1;
  job.options.OutputFileExt = 3;
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(platform::IDNO);
  Log log;
  RunJob(job, log, 2);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(test::ReadFileBytes(f.out + "a_r.png"), "old right");
  EXPECT_FALSE(fs::exists(f.out + "a_l.png"));
}

TEST(ConvertWorker, PaletteTruecolourAndMy3dOutputs) {
  Fixture f = MakeFolder("types");
  struct Case {
    int ext, type;
    const char* name;
    int bits, width, height;
  } cases[] = {{5, 0, "a.gif", 8, 128, 48}, {3, 0, "a.png", 24, 128, 48}, {1, 27, "a.jpg", 24, 960, 640}};
  for (const Case& c : cases) {
    BatchJob job = JobIn(f.in, f.out, {"a_L.jpg", "a_R.jpg"});
    job.options.OutputFileExt = c.ext;
    job.options.OutputFileType = c.type;
    Log log;
    RunJob(job, log, 1);
    ImageSourceType type;
    int bits = 0;
    DibPtr d = DecodeImageFile(f.out + c.name, type);
    ASSERT_TRUE(d) << c.name;
    if (c.ext == 5) {
      // The GIF holds a palette; decoding gives 24 bits, the file's own header says 8.
      const std::string bytes = test::ReadFileBytes(f.out + c.name);
      bits = (uint8_t(bytes[10]) & 0x80) ? 8 : 0;
    } else if (c.ext == 3) {
      const std::string bytes = test::ReadFileBytes(f.out + c.name);
      bits = uint8_t(bytes[24]) * (uint8_t(bytes[25]) == 2 ? 3 : 1);  // depth x channels of IHDR
    } else {
      bits = 24;
    }
    EXPECT_EQ(bits, c.bits) << c.name;
    EXPECT_EQ(GetDibWidth(d.get()), c.width) << c.name;
    EXPECT_EQ(GetDibHeight(d.get()), c.height) << c.name;
  }
}

std::string ExiftoolValue(const std::string& file, const std::string& tag) {
  const std::string folder = test::FreshFolder("exif-" + fs::path(file).stem().string());
  const std::string out = folder + fs::path(file).stem().string() + ".txt";
  const std::vector<std::string> args = {"exiftool", "-q", "-s3", "-a", "-" + tag, "-w!", folder + "%f.txt", file};
  if (platform::RunProgram(args) != 0) return {};
  std::string v = test::ReadFileBytes(out);
  return v.substr(0, v.find('\n'));
}

TEST(ConvertWorker, MpoTimesOneSecondApartAndDasReopened) {
  Fixture f = MakeFolder("mpo");
  if (shell().tempFolderName.empty()) shell().tempFolderName = "lva_tmp1";
  // The handheld's MPO carries the job's Exif clock.
  shell().n3Dtime = 1;
  shell().nMpotype = 1;
  BatchJob job = JobIn(f.in, f.out, {"a_L.jpg", "a_R.jpg", "e_L.jpg", "e_R.jpg"});
  job.options.OutputFileExt = 6;
  job.options.OutputFileType = 0;  // an old settings file: counts as separate files
  Log log;
  RunJob(job, log, 2);
  ASSERT_TRUE(fs::exists(f.out + "a.mpo"));
  ASSERT_TRUE(fs::exists(f.out + "e.mpo"));
  const std::string ta = ExiftoolValue(f.out + "a.mpo", "DateTimeOriginal");
  const std::string te = ExiftoolValue(f.out + "e.mpo", "DateTimeOriginal");
  ASSERT_EQ(ta.size(), 19u) << ta;
  ASSERT_EQ(te.size(), 19u) << te;
  auto seconds = [](const std::string& t) {
    return std::stoi(t.substr(11, 2)) * 3600 + std::stoi(t.substr(14, 2)) * 60 + std::stoi(t.substr(17, 2));
  };
  EXPECT_EQ(seconds(te) - seconds(ta), ta.substr(11) == "23:59:59" ? 0 : 1);
  EXPECT_EQ(ExiftoolValue(f.out + "a.mpo", "NumberOfImages"), "2");
  shell().n3Dtime = 0;
  shell().nMpotype = 0;

  job.options.OutputFileExt = 7;
  Log dasLog;
  RunJob(job, dasLog, 2);
  DasContents das;
  ASSERT_TRUE(ReadDasContents(f.out + "a.das", false, das));
  EXPECT_EQ(das.names[0], "a_L.jpg");
}

TEST(ConvertWorker, AnOutputOverItsSourceKeepsTheSourcesExif) {
  const std::string dir = test::FreshFolder("over");
  if (shell().tempFolderName.empty()) shell().tempFolderName = "lva_tmp1";  // where the copy aside goes
  WriteJpeg(dir + "pair.jpg", 96, 32, 4);
  ASSERT_EQ(platform::RunProgram({"exiftool", "-q", "-overwrite_original", "-Make=TestCam", dir + "pair.jpg"}), 0);
  BatchJob job = JobIn(dir, dir, {"pair.jpg"});
  job.options.InputFileType = 0;
  job.options.nSamnail = 1;
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(platform::IDYES);
  Log log;
  RunJob(job, log, 1);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(ExiftoolValue(dir + "pair.jpg", "Make"), "TestCam");
}

}  // namespace
}  // namespace lentiva
