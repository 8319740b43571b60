// The conversion worker on fixture folders: scheduling, damaged files, the
// replace question, stop, MPO and DAS output, and pools of one and four
// threads giving the same bytes and the same log.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <mutex>
#include <regex>
#include <set>
#include <zlib.h>

#include "batch/align_series_worker.h"
#include "batch/batch_chain.h"
#include "batch/batch_lists.h"
#include "batch/batch_output.h"
#include "batch/batch_runner.h"
#include "batch/option_rules.h"
#include "batch/batch_settings_file.h"
#include "batch/convert_worker.h"
#include "core/out_of_memory.h"
#include "core/crop_resize.h"
#include "core/any_file_loader.h"
#include "core/bmp_file.h"
#include "core/logo.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "formats/das_file.h"
#include "formats/image_comment.h"
#include "formats/jpeg_writer.h"
#include "formats/png_file.h"
#include "formats/slide_show_list.h"
#include "formats/slot_loader.h"
#include "platform/file_door.h"
#include "platform/process.h"
#include "shell/align/align_commands.h"
#include "shell/state/pair_records.h"
#include "shell/base/frame_state.h"
#include "shell/base/undo_push.h"
#include "shell/state/codec_params.h"
#include "shell/state/compose_params.h"
#include "shell/state/geometry_params.h"
#include "shell/state/run_flags.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "stereo/alignment_values.h"
#include "stereo/control_point_fit.h"
#include "stereo/stereo_output.h"
#include "stereo/tone_color.h"
#include "tests/shell/fake_frame_services.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/stereo/align_test_support.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/fifo.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/landing_seam.h"
#include "tests/support/test_env.h"
#include "tests/support/unwritable_folder.h"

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
  ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsJpeg(path, d.get(), JpegSaveKind::Colour, 90, JpegEncodeParamsOf(shell()), NoProgress())), 1);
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
  // The progress window the boxes belong to, brought back after each.
  platform::WindowRef Owner() const override { return kOwner; }
  void BringToFront() override { ++broughtToFront; }
  static inline const platform::WindowRef kOwner = reinterpret_cast<platform::WindowRef>(0x5eed);
  std::atomic<int> broughtToFront{0};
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

// Each orientation of the left eye as the combo box names it, pixel by
// pixel in top-down coordinates; a turned eye that changes shape puts both
// eyes on canvases of one size.
TEST(PairCorrections, OrientationOfEachEye) {
  auto at = [](const PackedDib* d, int x, int y) {
    const uint8_t* px = DibRow(d, GetDibHeight(d) - 1 - y) + 3 * x;
    return std::array<uint8_t, 3>{px[0], px[1], px[2]};
  };
  const int N = 24;
  const DibPtr source = Pattern(N, N, 1);
  struct Case {
    int orientation;
    const char* name;
    std::function<std::pair<int, int>(int, int)> from;  // where pixel (x, y) comes from
  } cases[] = {
      {1, "Rotation (90°)", [&](int x, int y) { return std::make_pair(y, N - 1 - x); }},
      {2, "Rotation (180°)", [&](int x, int y) { return std::make_pair(N - 1 - x, N - 1 - y); }},
      {3, "Rotation (270°)", [&](int x, int y) { return std::make_pair(N - 1 - y, x); }},
      {4, "Retournement Horizontal", [&](int x, int y) { return std::make_pair(N - 1 - x, y); }},
      {5, "Retournement Vertical", [&](int x, int y) { return std::make_pair(x, N - 1 - y); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchPair p;
    LoadPair(p, N, N);
    OrientEyes(p, c.orientation, 0);
    const PackedDib* left = p.leftSlot.image.get();
    ASSERT_EQ(GetDibWidth(left), N);
    ASSERT_EQ(GetDibHeight(left), N);
    int wrong = 0;
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x) {
        const auto [sx, sy] = c.from(x, y);
        wrong += at(left, x, y) != at(source.get(), sx, sy);
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(std::memcmp(GetDibBits(p.rightSlot.image.get()), GetDibBits(Pattern(N, N, 2).get()),
                          size_t(GetDibRowBytes(N, 24)) * N),
              0)
        << "the right eye stays";
  }
  BatchPair p;
  LoadPair(p, 40, 20);
  OrientEyes(p, 0, 3);
  for (const ImageSlot* slot : {&p.leftSlot, &p.rightSlot}) {
    EXPECT_EQ(GetDibWidth(slot->image.get()), 40);
    EXPECT_EQ(GetDibHeight(slot->image.get()), 40);
  }
  EXPECT_EQ(p.validLeft.right, 40);
  EXPECT_EQ(p.validLeft.bottom, 40);
}

TEST(PairCorrections, EnlargeShrinkColoursLogoAndText) {
  BatchPair p;
  BatchOptions o;
  o.ValueAlignOn = 1;
  o.alignment.Size_L = 1100;
  BatchChainSettings s = ChainSettingsFor(o);
  LoadPair(p, 80, 60);
  ChainOutcome corrected;
  EXPECT_TRUE(CorrectEyeGeometry(p, s, false, corrected));
  EXPECT_EQ(GetDibWidth(p.leftSlot.image.get()), 80);
  EXPECT_EQ(GetDibHeight(p.leftSlot.image.get()), 60);
  EXPECT_EQ(p.validLeft.left, 0);
  EXPECT_EQ(p.validLeft.right, 80);
  {
    // The centre of the whole enlargement, sampled alone.
    const DibPtr source = Pattern(80, 60, 1);
    WarpMapPtr identity = CreateWarpMap(80, 60);
    FillIdentityWarpMap(identity.get());
    const WarpMapPtr big = ResampleWarpMap(identity.get(), 88, 66, NoProgress());
    const DibPtr whole = ApplyWarpMap(big.get(), source.get(), s.window.warpFill);
    const DibPtr centre = CropDib(NoStatusSink(), whole.get(), 4, 3, 84, 63);
    ASSERT_TRUE(centre);
    EXPECT_EQ(std::memcmp(GetDibBits(centre.get()), GetDibBits(p.leftSlot.image.get()), size_t(GetDibRowBytes(80, 24)) * 60), 0);
  }

  o.alignment.Size_L = 1000;
  o.alignment.Size_R = 900;
  s = ChainSettingsFor(o);
  LoadPair(p, 80, 60);
  EXPECT_TRUE(CorrectEyeGeometry(p, s, true, corrected));
  EXPECT_TRUE(corrected.lines.empty());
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
  o.text.TextPositionDepth = 6;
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

// Sizes, offsets and depths that a settings file or a reused alignment file
// pushes to the ends of int: held where they are read, so that the steps that
// turn them round or add to them stay defined.
TEST(PairCorrections, ExtremeValuesFromFilesAreHeldWhereRead) {
  const std::string dir = test::FreshFolder("extreme");
  test::WriteFileBytes(dir + "s.ini",
                       "[Data]\nMultiConvFile=1\nResize=1\nAbsolute=1\nAbsolute1=2\nResizeWidth=999999\n"
                       "ResizeHeight=-7\nValueAlignOn=1\nPosition_H=-2147483648\nPosition_V=-2147483648\n"
                       "AddLogo=1\nLogoPositionDepth=-2147483648\nAddText=1\nTextPositionXoffset=-2147483648\n"
                       "TextPositionY-offset=-2147483648\nTextPositionDepth=-2147483648\nInputText=T\n"
                       "UseTextZone=2147483647\nZoneHeight=2147483647\nUseShadow=-5\nFontHeight=-2147483648\n");
  BatchOptions o;
  ASSERT_TRUE(LoadBatchSettings(dir + "s.ini", o));
  EXPECT_EQ(o.ResizeWidth, kMaxResizeSide);
  EXPECT_EQ(o.ResizeHeight, 0);
  EXPECT_EQ(o.alignment.Position_H, -65535);
  EXPECT_EQ(o.alignment.Position_V, -65535);
  EXPECT_EQ(o.logo.LogoPositionDepth, -65535);
  for (int v : {o.text.TextPositionXoffset, o.text.TextPositionYoffset, o.text.TextPositionDepth})
    EXPECT_EQ(v, -65535);
  // The band's switch and height and the font's height: a band and a font
  // the drawing can make, whatever the file said.
  EXPECT_EQ(o.text.style.UseTextZone, 1);
  EXPECT_EQ(o.text.style.ZoneHeight, 65535);
  EXPECT_EQ(o.text.style.UseShadow, 0);
  EXPECT_EQ(o.text.style.font.lfHeight, -65535);
  o.Resize = 0;
  o.Swap = 1;
  BatchChainSettings s = ChainSettingsFor(o);
  s.flags.batchPositionOn = 1;
  BatchPair p;
  LoadPair(p, 40, 30);
  TrimToCommonArea(p, s);
  AddTextToEyes(p, o);
  o.logo.LogoFile.clear();
  ChainOutcome out;
  LoadPair(p, 40, 30);
  EXPECT_TRUE(AddLogoToEyes(p, o, out));

  // A reused alignment file with the largest sizes.
  test::WriteFileBytes(dir + "a.alv", "[Data]\nAlignmentValueFile=1\nSize1000_L=2147483647\nSize1000_R=-2147483648\n"
                                      "Position_H=-2147483648\n");
  AlignmentValues a;
  CameraModel camera;
  ApplyAlignmentFileValues(ReadAlignmentValueKeys(dir + "a.alv"), a, camera);
  EXPECT_EQ(a.alignSizeL, 1000);
  EXPECT_EQ(a.alignSizeR, -1000);
  EXPECT_EQ(a.alignOffsetX, 65535);
  TakeAlignmentValues(s, a, false);
  EXPECT_EQ(s.options.alignment.Size_L, 2000);
  EXPECT_EQ(s.options.alignment.Size_R, 0);
}

// An output larger than the batch's memory is refused with the batch's error
// line before anything is allocated for it.
TEST(PairCorrections, ResizeBeyondTheMemoryEndsTheFile) {
  BatchOptions o;
  o.Resize = 1, o.Absolute = 1, o.Absolute1 = 2;
  o.ResizeWidth = o.ResizeHeight = kMaxResizeSide;
  const ResizePlan plan = PlanResize(o, 96, 64);
  if (ResizeOutputBytes(plan, o) <= BatchMemoryLimit()) GTEST_SKIP() << "a machine that could hold the output";
  BatchPair p;
  LoadPair(p, 96, 64);
  ChainOutcome out;
  EXPECT_FALSE(ResizeEyes(p, o, out));
  EXPECT_TRUE(out.ended);
  ASSERT_EQ(out.lines.size(), 1u);
  EXPECT_EQ(out.lines[0], FormatText(kResizeRefusedLine, 65535, 65535));
  EXPECT_EQ(GetDibWidth(p.leftSlot.image.get()), 96);
  BatchChainSettings s = ChainSettingsFor(o);
  LoadPair(p, 96, 64);
  ChainOutcome chain;
  EXPECT_FALSE(RunPairCorrections(p, s, chain));
  // A size that fits goes on.
  o.ResizeWidth = 48, o.ResizeHeight = 32;
  LoadPair(p, 96, 64);
  EXPECT_TRUE(ResizeEyes(p, o, out));
  EXPECT_EQ(GetDibWidth(p.leftSlot.image.get()), 48);
}

// A file's bytes with each Exif date ("YYYY:MM:DD HH:MM:SS", taken from the
// file's own modification time) blanked, so that two saves a second apart compare.
std::string WithoutDates(std::string bytes) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  static const char kShape[] = "dddd:dd:dd dd:dd:dd";
  for (size_t i = 0; i + 19 <= bytes.size(); ++i) {
    size_t k = 0;
    while (k < 19 && (kShape[k] == 'd' ? digit(bytes[i + k]) : bytes[i + k] == kShape[k])) ++k;
    if (k == 19) bytes.replace(i, 19, "0000:00:00 00:00:00");
  }
  return bytes;
}

// A JPEG of the whole composition is encoded from the eyes without the
// composed image; its bytes, Exif included, are those of the composed image saved.
TEST(ConvertOutput, JpegsEncodedFromTheEyesMatchTheComposedImage) {
  const std::string dir = test::FreshFolder("banded-batch");
  const std::string exifSource = test::Corpus("jpeg/exif_gps.jpg");
  BatchPair p;
  LoadPair(p, 37, 23);
  p.leftSlot.path = exifSource;
  struct Case {
    int type, ext, samnail, ghosting;
  } cases[] = {{0, 1, 0, 0}, {5, 2, 0, 0}, {13, 1, 1, 1}, {9, 1, 0, 0}, {21, 1, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    BatchOptions o;
    o.OutputFileType = c.type, o.OutputFileExt = c.ext, o.nSamnail = c.samnail, o.NoCompressionGhosting = c.ghosting;
    o.nQuality = 85;
    BatchSaveFailure failure;
    ASSERT_EQ(ComposeAndSave(p, o, BatchOutputSettings{}, dir + "eyes.jpg", dir + "eyes.jpg", "a", "a", failure),
              BatchSaveResult::Written);
    ImageSaveRequest r;
    r.path = dir + "whole.jpg";
    r.jpegFullChroma = c.ghosting == 1;
    if (c.samnail == 1) r.exifSource = exifSource;
    const int mode = ComposedModeOfOutputType(c.type);
    ASSERT_TRUE(SaveBatchImage(ComposeBatchOutput(p, o, -1), o, BorderKindOfMode(mode, false), r));
    EXPECT_EQ(WithoutDates(test::ReadFileBytes(dir + "eyes.jpg")), WithoutDates(test::ReadFileBytes(dir + "whole.jpg")));
  }
  // Separate files: each eye is the half of the side-by-side composition.
  DibPtr both = ComposeStereoOutput(p.pair, SideBySide, 0, 0, 0, ComposeParamsOf(shell()));
  ASSERT_TRUE(both);
  const int W = GetDibWidth(both.get()), H = GetDibHeight(both.get());
  for (int half : {0, 1}) {
    DibPtr eye = ComposeBatchOutput(p, BatchOptions{}, half);
    DibPtr cut = CropDib(NoStatusSink(), both.get(), half * W / 2, 0, half == 0 ? W / 2 : W, H);
    ASSERT_TRUE(eye && cut);
    ASSERT_EQ(GetDibTotalSize(eye.get()), GetDibTotalSize(cut.get()));
    EXPECT_EQ(std::memcmp(eye->Data(), cut->Data(), size_t(GetDibTotalSize(eye.get()))), 0) << half;
  }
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
  int ownedBoxes = 0, broughtToFront = 0;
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
  for (const auto& b : boxes.shown()) {
    r.boxes.push_back(b.text + "|" + fs::path(b.caption).filename().string());
    r.ownedBoxes += b.owner == Log::kOwner;
  }
  r.broughtToFront = log.broughtToFront;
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
  // Each box is the progress window's, and the window comes back on top after it.
  EXPECT_EQ(one.ownedBoxes, 3);
  EXPECT_EQ(one.broughtToFront, 3);
  // A file's entry line and its output share a line.
  std::string all;
  for (const std::string& l : one.log) all += l;
  EXPECT_NE(all.find("\"1/12 Entrée(IN/a_L.jpg)\"->Sortie(OUT/a.jpg)\r\nRésultat : Succès (Temps de calcul : # mS)"),
            std::string::npos)
      << all;
  int successes = 0, readErrors = 0;
  for (const std::string& l : one.log) successes += l.rfind("Résultat : Succès", 0) == 0, readErrors += l == "\r\n" + LoadResString(2619);
  EXPECT_EQ(successes, 3);
  EXPECT_EQ(readErrors, 2);
  EXPECT_EQ(one.log[1], "Input:Indépendant (G/D)-> Output:Côte-à-Côte [JPG]\r\n\r\n");
  DibPtr a;
  {
    ImageSourceType type;
    a = DecodeImageFile(one.out + "a.jpg", type, DecodeOptionsOf(shell(), NoProgress()));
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

// Memory that runs out in one entry's chain (here while its logo is read)
// fails that entry as a save that failed, said as a lack of memory; the others are converted, on one
// thread and on the pool.
TEST(ConvertWorker, AnEntryThatRunsOutOfMemoryFailsAlone) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    std::atomic<int> reads{0};
    SetAnyImageDecoder([&](const std::string&) -> DibPtr {
      if (reads++ == 0) throw std::bad_alloc();
      return Pattern(8, 8, 1);
    });
    Fixture f = MakeFolder("oom" + std::to_string(threads));
    fs::remove(f.out + "b.jpg");  // no question to answer
    BatchJob job = JobIn(f.in, f.out, f.files);
    job.options.AddLogo = 1;
    job.options.logo.LogoFile = f.in + "logo.bmp";
    test::ScriptedMessageBoxes boxes;
    Log log;
    RunJob(job, log, threads);
    SetAnyImageDecoder(nullptr);
    int failed = 0, written = 0;
    // The entry's box says why: memory ran out.
    for (const auto& b : boxes.shown())
      failed += b.text.rfind(LoadResString(2625), 0) == 0 && b.text.find("Mémoire insuffisante") != std::string::npos;
    for (const std::string& l : log.lines) written += l.rfind("Résultat : Succès", 0) == 0;
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(written, 3);
    int outputs = 0;
    for (const auto& e : fs::directory_iterator(f.out)) outputs += e.path().filename().string()[0] != '.';
    EXPECT_EQ(outputs, 3) << "three of a, b, e and f written, no temporary file left";
    if (threads == 1) EXPECT_FALSE(fs::exists(f.out + "a.jpg"));
  }
}

// A black 24-bit PNG of side x side pixels, made row by row: small on disk,
// larger than the tests' allocation limit as a picture.
void WriteLargePng(const std::string& path, uint32_t side) {
  auto be = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  auto chunk = [&](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    return be(uint32_t(data.size())) + body +
           be(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  };
  std::string idat;
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 9), Z_OK);
  std::vector<Bytef> row(1 + size_t(side) * 3, 0), out(1 << 16);
  for (uint32_t y = 0; y < side; ++y) {
    z.next_in = row.data();
    z.avail_in = uInt(row.size());
    do {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      deflate(&z, y + 1 == side ? Z_FINISH : Z_NO_FLUSH);
      idat.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  const std::string header = be(side) + be(side) + std::string{8, 2, 0, 0, 0};
  test::WriteFileBytes(path, "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", idat) + chunk("IEND", ""));
}

// An entry whose picture is too large for the memory at hand is said to have
// run out of memory, not to be a file of another type, which a file that is
// no picture still is.
TEST(ConvertWorker, AnEntryThatRunsOutOfMemoryReadingSaysSo) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the allocation limit is AddressSanitizer's";
#endif
  const std::string in = test::FreshFolder("oom-read-in"), out = test::FreshFolder("oom-read-out");
  WriteLargePng(in + "a_L.png", 14000);  // 588 MB as 24 bits
  WriteJpeg(in + "a_R.jpg", 64, 48, 1);
  test::WriteFileBytes(in + "n_L.jpg", std::string(500, 'x'));
  WriteJpeg(in + "n_R.jpg", 64, 48, 2);
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    BatchJob job = JobIn(in, out, {"a_L.png", "a_R.jpg", "n_L.jpg", "n_R.jpg"});
    test::ScriptedMessageBoxes boxes;
    Log log;
    RunJob(job, log, threads);
    std::vector<std::pair<std::string, std::string>> shown;
    for (const auto& b : boxes.shown()) shown.emplace_back(b.text, b.caption);
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{{"Mémoire insuffisante : ce fichier est ignoré (non traité).", in + "a_L.png"},
                                                                        {LoadResString(2618), in + "n_L.jpg"}}));
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "\r\nRésultat : Mémoire insuffisante.\r\n\r\n"), 1);
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), BatchReadErrorLine()), 1);
  }
}

// A size correction that cannot be made (a side past what an image may have,
// a size of nothing, the memory for the enlarged eye) ends its entry with
// the reason: the eye is not written uncorrected, nor said to have
// succeeded, and the next entry is converted.
TEST(ConvertWorker, ACorrectionThatCannotBeMadeFailsItsEntry) {
#if defined(__SANITIZE_ADDRESS__)
  const bool allocationLimit = true;
#else
  const bool allocationLimit = false;
#endif
  const struct Case {
    const char* name;
    int width, height, sizeL;
    std::string line;
    bool needsLimit;
    int nextWidth = 64, nextHeight = 48;  // a pair the same size makes
  } cases[] = {
      {"side", 33000, 2, 2000, FormatText(kCorrectionSizeRefusedLine, 66000, 4), false},
      {"nothing", 64, 48, 1, FormatText(kCorrectionSizeRefusedLine, 0, 0), false, 2000, 1000},
      {"memory", 4100, 4100, 2000, kCorrectionMemoryRefusedLine, true},  // 538 MB of enlarged map
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsLimit && !allocationLimit) continue;  // the allocation limit is AddressSanitizer's
    const std::string in = test::FreshFolder(std::string("refused-in-") + c.name);
    const std::string out = test::FreshFolder(std::string("refused-out-") + c.name);
    if (c.needsLimit) {
      WriteLargePng(in + "a_L.png", uint32_t(c.width));
      WriteLargePng(in + "a_R.png", uint32_t(c.width));
    } else {
      WriteJpeg(in + "a_L.jpg", c.width, c.height, 1);
      WriteJpeg(in + "a_R.jpg", c.width, c.height, 2);
    }
    WriteJpeg(in + "b_L.jpg", c.nextWidth, c.nextHeight, 3);
    WriteJpeg(in + "b_R.jpg", c.nextWidth, c.nextHeight, 4);
    const char* ext = c.needsLimit ? ".png" : ".jpg";
    BatchJob job = JobIn(in, out, {std::string("a_L") + ext, std::string("a_R") + ext, "b_L.jpg", "b_R.jpg"});
    job.options.ValueAlignOn = 1;
    job.options.alignment.Size_L = c.sizeL;
    test::ScriptedMessageBoxes boxes;
    Log log;
    RunJob(job, log, 2);
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), c.line), 1);
    int succeeded = 0;
    for (const std::string& l : log.lines) succeeded += l.rfind("Résultat : Succès", 0) == 0;
    EXPECT_EQ(succeeded, 1) << "only b";
    EXPECT_FALSE(fs::exists(out + "a.jpg"));
    EXPECT_TRUE(fs::exists(out + "b.jpg"));
  }
}

// An eye the door refuses in the middle of an entry (another program put a
// file where the eye was being written) fails the entry as every failed save
// does: the job's own box, the failure line and the writer's reason, naming
// the output, in the log. No box comes from the entry's computation, and the
// other eye does not land alone.
TEST(ConvertWorker, ARefusedEyeIsSaidInTheLogWithoutABoxOfItsOwn) {
  for (int ext : {1, 3}) {
    SCOPED_TRACE(ext);
    Fixture f = MakeFolder("refused-eye" + std::to_string(ext));
    BatchJob job = JobIn(f.in, f.out, {"a_L.jpg", "a_R.jpg"});
    job.options.OutputFileType = 1;
    job.options.OutputFileExt = ext;
    bool planted = false;
    test::LandingSeamScope seam([&](const std::string& to) {
      for (const auto& e : fs::directory_iterator(f.out)) {
        const std::string name = e.path().filename().string();
        if (planted || name.rfind(".a_r.", 0) != 0 || e.path().string() == to) continue;
        fs::remove(e.path());
        test::WriteFileBytes(e.path().string(), "another program's");
        planted = true;
      }
    });
    test::ScriptedMessageBoxes boxes;
    Log log;
    RunJob(job, log, 1);
    ASSERT_TRUE(planted);
    const std::string right = f.out + (ext == 1 ? "a_r.jpg" : "a_r.png");
    const std::string why = platform::FileStatus::Refused(platform::Refusal::TargetExists, right).Text();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, LoadResString(2625) + "\n" + why);
    EXPECT_EQ(boxes.shown()[0].caption, right);
    EXPECT_EQ(boxes.shown()[0].owner, Log::kOwner);
    const auto failed = std::find(log.lines.begin(), log.lines.end(), LoadResString(2626));
    ASSERT_NE(failed, log.lines.end());
    std::string after;
    for (auto l = failed + 1; l != log.lines.end(); ++l) after += *l;
    EXPECT_NE(after.find("\r\n" + why + "\r\n"), std::string::npos) << after;
    EXPECT_EQ(log.lines.back().rfind("Temps de calcul total", 0), 0u) << "the job went on to its end";
    EXPECT_FALSE(fs::exists(f.out + (ext == 1 ? "a_l.jpg" : "a_l.png")));
  }
}

// A save the door refuses (someone else's file at the name) fails with the
// writers' reason naming the output, whichever way the output is written,
// and leaves the file as it was.
TEST(ConvertOutput, ARefusedSaveIsSaidNotShown) {
  const std::string dir = test::FreshFolder("refused-save");
  BatchPair p;
  LoadPair(p, 37, 23);
  struct Case {
    int type, ext;
  } cases[] = {{0, 1}, {0, 0}, {5, 3}, {27, 1}, {1, 1}};  // JPEG from the eyes, BMP, PNG, 960 x 640, separate
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.ext);
    const std::string theirs = dir + "theirs" + std::to_string(c.type) + "-" + std::to_string(c.ext);
    test::WriteFileBytes(theirs, "not ours");
    BatchOptions o;
    o.OutputFileType = c.type, o.OutputFileExt = c.ext, o.nQuality = 85;
    test::ScriptedMessageBoxes boxes;
    BatchSaveFailure failure;
    EXPECT_EQ(ComposeAndSave(p, o, BatchOutputSettings{}, theirs, theirs, "/out/s.jpg", "/out/s.jpg", failure),
              BatchSaveResult::Failed);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(failure.caption, "/out/s.jpg");
    std::string said;
    for (const StatusMessage& m : failure.said) said += BatchMessageLine(m);
    const std::string why = platform::FileStatus::Refused(platform::Refusal::TargetExists, "/out/s.jpg").Text();
    EXPECT_NE(said.find("\r\n" + why + "\r\n"), std::string::npos) << said;
    EXPECT_EQ(said.find(theirs), std::string::npos) << said;
    EXPECT_EQ(test::ReadFileBytes(theirs), "not ours");
  }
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

// hopper.jpg and hopper.png both become hopper.tif: the second entry neither
// asks about nor replaces what the first just wrote, and its line says so. A
// hopper.tif that was there before the job is still asked about.
TEST(ConvertWorker, TwoInputsOfOneStemWriteOneOutput) {
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const std::string tag = std::to_string(threads);
    const std::string in = test::FreshFolder("stem-in" + tag), alone = test::FreshFolder("stem-alone" + tag);
    WriteJpeg(in + "hopper.jpg", 64, 24, 1);
    {
      DibPtr other = Pattern(64, 24, 9);
      ASSERT_TRUE(SaveDibAsPng(in + "hopper.png", other.get(), NoProgress()).ok());
    }
    // What the first entry writes alone.
    std::string first;
    {
      test::ScriptedMessageBoxes boxes;
      BatchJob job = JobIn(in, alone, {"hopper.jpg"});
      job.options.InputFileType = 0;
      job.options.OutputFileExt = 4;
      Log log;
      RunJob(job, log, threads);
      first = test::ReadFileBytes(alone + "hopper.tif");
      ASSERT_FALSE(first.empty());
    }
    const std::string said = "\r\nRésultat : Non enregistré : « hopper.tif » vient d'être écrit pour « hopper.jpg ».\r\n\r\n";
    for (const bool before : {false, true}) {
      SCOPED_TRACE(before);
      const std::string to = test::FreshFolder("stem-out" + tag + (before ? "b" : "n"));
      if (before) test::WriteFileBytes(to + "hopper.tif", "the old hopper");
      test::ScriptedMessageBoxes boxes;
      boxes.Answer(platform::IDYES);
      BatchJob job = JobIn(in, to, {"hopper.jpg", "hopper.png"});
      job.options.InputFileType = 0;
      job.options.OutputFileExt = 4;
      Log log;
      RunJob(job, log, threads);
      // Only a file that was there before the job is asked about, once.
      ASSERT_EQ(boxes.shown().size(), before ? 1u : 0u);
      if (before) {
        EXPECT_EQ(boxes.shown()[0].text + "|" + boxes.shown()[0].caption, LoadResString(2623) + "|" + to + "hopper.tif");
      }
      EXPECT_EQ(test::ReadFileBytes(to + "hopper.tif"), first);
      int successes = 0, collisions = 0;
      for (const std::string& l : log.lines) successes += l.rfind("Résultat : Succès", 0) == 0, collisions += l == said;
      EXPECT_EQ(successes, 1);
      EXPECT_EQ(collisions, 1);
      // The second entry's line follows its own entry line.
      const auto at = std::find(log.lines.begin(), log.lines.end(), said);
      ASSERT_NE(at, log.lines.end());
      EXPECT_EQ(*(at - 1), FormatText(LoadResString(2644).c_str(), 2, 2, (in + "hopper.png").c_str()));
    }
  }
}

// A yes replaces the user's own output, also when the pool made it before
// the question was asked; a no keeps it.
TEST(ConvertWorker, AYesReplacesAnOutputThePoolMadeAhead) {
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    Fixture f = MakeFolder("yes" + std::to_string(threads));
    test::WriteFileBytes(f.out + "f.jpg", "the old f");
    BatchJob job = JobIn(f.in, f.out, {"a_L.jpg", "a_R.jpg", "b_L.jpg", "b_R.jpg", "e_L.jpg", "e_R.jpg", "f_L.jpg", "f_R.jpg"});
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(platform::IDYES);  // b
    boxes.Answer(platform::IDNO);   // f
    Log log;
    RunJob(job, log, threads);
    EXPECT_EQ(test::ReadFileBytes(f.out + "f.jpg"), "the old f");
    const std::string b = test::ReadFileBytes(f.out + "b.jpg");
    ASSERT_GE(b.size(), 2u);
    EXPECT_EQ(uint8_t(b[0]), 0xFF);
    EXPECT_EQ(uint8_t(b[1]), 0xD8);
    EXPECT_EQ(boxes.shown().size(), 2u);
  }
}

// Four compute threads work ahead of the log: each file still shows the time
// of its own work, not the moment its turn came.
TEST(ConvertWorker, EachFileShowsItsOwnTimeWhenThePoolWorksAhead) {
  const std::string in = test::FreshFolder("own-times-in"), out = test::FreshFolder("own-times-out");
  std::vector<std::string> files;
  for (int i = 0; i < 8; ++i)
    for (const char* eye : {"_L.jpg", "_R.jpg"}) {
      files.push_back("p" + std::to_string(i) + eye);
      WriteJpeg(in + files.back(), 640, 480, int(files.size()));
    }
  BatchJob job = JobIn(in, out, files);
  job.options.SharpenOn = 1;
  job.options.Sharpen = 20;
  Log log;
  RunJob(job, log, 4);
  std::vector<int> times;
  int total = -1;
  std::smatch m;
  for (const std::string& l : log.lines) {
    if (std::regex_search(l, m, std::regex("^Résultat : Succès \\(Temps de calcul : ([0-9]+) mS\\)")))
      times.push_back(std::stoi(m[1]));
    if (std::regex_search(l, m, std::regex("^Temps de calcul total : ([0-9]+) mS"))) total = std::stoi(m[1]);
  }
  ASSERT_EQ(times.size(), 8u);
  int sum = 0;
  for (int t : times) {
    EXPECT_GT(t, 0);
    sum += t;
  }
  // Times counted between success lines could never add up to more than the whole run.
  EXPECT_GT(sum, total) << "the files worked on at once each count their own time";
}

// A source folder that cannot take the alignment value files: the loss is in
// the log and the pair is converted all the same.
TEST(ConvertWorker, AnAlignmentFileThatCannotBeWrittenIsToldAndThePairConverted) {
  const std::string in = test::FreshFolder("no-alv-in"), out = test::FreshFolder("no-alv-out");
  test::WriteFileBytes(in + "alignment", "a file where the folder would be");
  DibPtr left = test::TexturedEye(320, 240, 8), right = test::Transformed(left.get(), 0, 1.0, 7, 4);
  ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsJpeg(in + "a_L.jpg", left.get(), JpegSaveKind::Colour, 95, JpegEncodeParamsOf(shell()), NoProgress())), 1);
  ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsJpeg(in + "a_R.jpg", right.get(), JpegSaveKind::Colour, 95, JpegEncodeParamsOf(shell()), NoProgress())), 1);
  AdvanceTempFolderNumber();  // the aligner's working folder
  ShellState& sh = shell();
  const ShellState saved = sh;
  sh.aligner.featureMatcherKind = 0, sh.aligner.APSpeed = 0, sh.aligner.nReport = 0, sh.aligner.nBarrel = 5100;
  BatchJob job = JobIn(in, out, {"a_L.jpg", "a_R.jpg"});
  job.options.AutoAlignment = 1;
  test::ScriptedMessageBoxes boxes;
  Log log;
  RunJob(job, log, 1);
  sh = saved;
  std::string all;
  for (const std::string& l : log.lines) all += l;
  // With the door's reason: a file stands where the folder would be.
  EXPECT_NE(all.find(LoadResString(2645) + " (" + in + "alignment/a_L.alv) « " + in + "alignment"), std::string::npos)
      << all;
  EXPECT_NE(all.find("->Sortie(" + out + "a.jpg)"), std::string::npos) << all;
  EXPECT_TRUE(fs::exists(out + "a.jpg"));
  EXPECT_TRUE(boxes.shown().empty());
}

// What an aligning job leaves: its outputs, its log without times or folders,
// the window's alignment state and the value files beside the sources.
struct AlignedRun {
  std::map<std::string, std::string> outputs, valueFiles;
  std::vector<std::string> log;
  AlignmentValues values;
  int camera[4] = {};
  int autoAlignMode = 0, recompute = 0;
  std::vector<std::string> boxes;
};

AlignedRun RunAligningJob(const std::string& name, int threads, int reuseAnswer) {
  const std::string in = test::FreshFolder(name + "-in"), out = test::FreshFolder(name + "-out");
  std::vector<std::string> files;
  for (int i = 1; i <= 6; ++i) {
    DibPtr left = test::TexturedEye(240, 180, uint32_t(10 + i));
    DibPtr right = test::Transformed(left.get(), 0.2 * i, 1.0, 5 + i, 2);
    if (i == 2) {
      // Flat grey: no point to match.
      left = CreateDib(240, 180, 24);
      right = CreateDib(240, 180, 24);
      std::memset(GetDibBits(left.get()), 128, size_t(GetDibRowBytes(240, 24)) * 180);
      std::memset(GetDibBits(right.get()), 128, size_t(GetDibRowBytes(240, 24)) * 180);
    }
    const std::string base = "p" + std::to_string(i);
    files.push_back(base + "_L.jpg");
    files.push_back(base + "_R.jpg");
    EXPECT_EQ(test::ShowStatusBoxes(SaveDibAsJpeg(in + files[files.size() - 2], left.get(), JpegSaveKind::Colour, 95, JpegEncodeParamsOf(shell()), NoProgress())), 1);
    EXPECT_EQ(test::ShowStatusBoxes(SaveDibAsJpeg(in + files.back(), right.get(), JpegSaveKind::Colour, 95, JpegEncodeParamsOf(shell()), NoProgress())), 1);
  }
  fs::create_directories(in + "alignment");
  // Reused without a focal length: the field of view is the last pair's.
  const std::string noFocal = "[Data]\r\nAlignmentValueFile=1\r\nRotation_L=3\r\nSize1000_R=4\r\nPosition_H=-7\r\n";
  test::WriteFileBytes(in + "alignment/p3_L.alv", noFocal);
  // Not to be reused: this and every later pair are aligned afresh.
  test::WriteFileBytes(in + "alignment/p4_L.alv", "[Data]\r\nAlignmentValueFile=0\r\nRotation_L=9\r\n");
  test::WriteFileBytes(in + "alignment/p5_L.alv", noFocal);

  ShellState& sh = shell();
  const ShellState saved = sh;
  const AlignmentValues savedValues = currentAlignment();
  sh.aligner.featureMatcherKind = 0, sh.aligner.APSpeed = 0, sh.aligner.nReport = 0, sh.aligner.nBarrel = 5100;
  sh.alignFocalLength = 50, sh.alignFieldOfView = 198, sh.alignCanvasHeight = 3, sh.alignReversePerspective = 1;
  sh.autoAlignMode = 1;
  currentAlignment() = AlignmentValues{};
  currentAlignment().alignOffsetX = 11, currentAlignment().alignPerspectiveHL = 5;
  BatchJob job = JobIn(in, out, files);
  job.options.AutoAlignment = 1;
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(reuseAnswer);  // whether to use the value files
  Log log;
  RunJob(job, log, threads);
  AlignedRun r;
  r.values = currentAlignment();
  r.camera[0] = sh.alignFocalLength, r.camera[1] = sh.alignFieldOfView;
  r.camera[2] = sh.alignCanvasHeight, r.camera[3] = sh.alignReversePerspective;
  r.autoAlignMode = sh.autoAlignMode, r.recompute = sh.autoAlignRecompute;
  sh = saved;
  currentAlignment() = savedValues;
  for (const auto& b : boxes.shown()) r.boxes.push_back(b.text);
  r.log = log.Timeless();
  for (std::string& l : r.log) {
    for (size_t at; (at = l.find(in)) != std::string::npos;) l.replace(at, in.size(), "IN/");
    for (size_t at; (at = l.find(out)) != std::string::npos;) l.replace(at, out.size(), "OUT/");
  }
  for (const auto& e : fs::directory_iterator(out))
    r.outputs[e.path().filename().string()] = test::ReadFileBytes(e.path().string());
  for (const auto& e : fs::directory_iterator(in + "alignment"))
    r.valueFiles[e.path().filename().string()] = test::ReadFileBytes(e.path().string());
  return r;
}

bool SameValues(const AlignmentValues& a, const AlignmentValues& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Aligned on eight threads, each file computed ahead from the state its turn
// gives it and aligned again when that was not the state the files before it
// left: the same files, log, value files and window state as on one thread.
TEST(ConvertWorker, AutoAlignmentOnEightThreadsWritesWhatOneWrites) {
  AdvanceTempFolderNumber();  // the aligner's working folder
  for (const int answer : {platform::IDYES, platform::IDNO}) {
    const std::string name = answer == platform::IDYES ? "reuse" : "afresh";
    const AlignedRun one = RunAligningJob(name + "1", 1, answer);
    const AlignedRun eight = RunAligningJob(name + "8", 8, answer);
    ASSERT_EQ(one.boxes, std::vector<std::string>{LoadResString(2817)}) << name;
    EXPECT_EQ(eight.boxes, one.boxes) << name;
    EXPECT_EQ(one.outputs.size(), 6u) << name;
    EXPECT_TRUE(eight.outputs == one.outputs) << name;
    EXPECT_EQ(eight.log, one.log) << name;
    EXPECT_TRUE(eight.valueFiles == one.valueFiles) << name;
    EXPECT_TRUE(SameValues(eight.values, one.values)) << name;
    EXPECT_EQ(one.values.alignOffsetX, 11) << name;  // the window's own offsets come back
    for (int i = 0; i < 4; ++i) EXPECT_EQ(eight.camera[i], one.camera[i]) << name << i;
    EXPECT_EQ(one.camera[2], 0) << name;
    EXPECT_EQ(eight.autoAlignMode, one.autoAlignMode) << name;
    EXPECT_EQ(one.recompute, 1) << name;
    EXPECT_EQ(eight.recompute, one.recompute) << name;
    if (answer == platform::IDYES) {
      // p3's file is reused, p4's and p5's are written again.
      EXPECT_EQ(one.valueFiles.at("p3_L.alv").find("FocalLength"), std::string::npos);
      EXPECT_NE(one.valueFiles.at("p5_L.alv").find("FocalLength"), std::string::npos);
    } else {
      // Every pair counts its matches; the grey one shows the count before it.
      int counts = 0;
      for (const std::string& l : one.log) counts += l.find("->Match(") != std::string::npos;
      EXPECT_EQ(counts, 6) << testing::PrintToString(one.log);
    }
  }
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
    DibPtr d = DecodeImageFile(f.out + c.name, type, DecodeOptionsOf(shell(), NoProgress()));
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
  if (RunTempFolderName().empty()) SetRunTempFolderName("lva_tmp1");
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
  if (RunTempFolderName().empty()) SetRunTempFolderName("lva_tmp1");  // where the copy aside goes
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


TEST(ListSchedule, SwapOffsetsStickyPositionAndFolders) {
  BatchJob job;
  job.processFolder = "/lists/show.txt";
  job.files.assign(5, std::string());
  job.last = 5;
  job.options.OutputFolder = "/out";
  job.options.OutputFileExt = 1;
  job.options.alignment.Position_H = 20;
  job.options.alignment.Position_V = 2;
  std::vector<SlideShowEntry> list(5);
  list[0] = {1, 0, 0, 0, 0, "sbs.jpg", "sbs.jpg", ""};               // no offsets while Position_H is 20
  list[1] = {11, 0, 1, 10, -4, "a.jpg", "/abs/b.jpg", ""};            // swapped, offsets
  list[2].firstFile.clear();                                          // unreadable: no entry
  list[3] = {11, 0, 0, 0, 0, "sub/c_L.jpg", "sub/c_R.jpg", ""};      // after offsets: position stays on
  list[4] = {2, 0, 1, 0, 0, "/abs/ou.jpg", "/abs/ou.jpg", ""};
  auto read = [&](int k, SlideShowEntry& e) {
    e = list[size_t(k)];
    return !e.firstFile.empty();
  };
  const std::vector<ConvertEntry> e = ScheduleListEntries(job, read);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].leftPath, "/lists/sbs.jpg");
  EXPECT_EQ(e[0].rightPath, "");
  EXPECT_FALSE(e[0].positionOn);
  EXPECT_EQ(e[0].offsetX, 0);
  // b is the left eye, a the right; the common area at (-10 + Position_H, 4 + Position_V).
  EXPECT_EQ(e[1].leftPath, "/abs/b.jpg");
  EXPECT_EQ(e[1].rightPath, "/lists/a.jpg");
  EXPECT_EQ(e[1].offsetX, -10 + 20);
  EXPECT_EQ(e[1].offsetY, 4 + 2);
  EXPECT_TRUE(e[1].positionOn);
  EXPECT_EQ(e[1].out1, "/out/b.jpg");
  EXPECT_EQ(e[2].index, 3);
  EXPECT_EQ(e[2].leftPath, "/lists/sub/c_L.jpg");
  EXPECT_EQ(e[2].rightPath, "/lists/sub/c_R.jpg");
  EXPECT_EQ(e[2].out1, "/out/c_L.jpg");
  EXPECT_TRUE(e[2].positionOn);
  EXPECT_EQ(e[2].offsetX, 0);
  EXPECT_EQ(e[3].listType, 2);
  EXPECT_EQ(e[3].rightPath, "");  // one file: only a type 11 names a second
  // The second half of a split run.
  job.first = 2;
  EXPECT_EQ(ScheduleListEntries(job, read).front().index, 3);

  // A stop while the entries are scheduled ends scheduling with none.
  job.first = 0;
  int reads = 0;
  auto counted = [&](int k, SlideShowEntry& en) {
    ++reads;
    return read(k, en);
  };
  EXPECT_TRUE(ScheduleListEntries(job, counted, [&] { return reads >= 2; }).empty());
  EXPECT_EQ(reads, 2);
}

// Offsets at the ends of int on a swapped entry of a list file: held to an
// image's side when the list is read, then turned round for the swap.
TEST(ListSchedule, ExtremeOffsetsOfASwappedEntry) {
  const std::string dir = test::FreshFolder("extreme_list");
  test::WriteFileBytes(dir + "l.txt", "21,0,1,-2147483648,-2147483648,a.jpg,b.jpg,,\r\n");
  SlideShowList list;
  ASSERT_TRUE(list.Load(dir + "l.txt").ok());
  BatchJob job;
  job.processFolder = dir + "l.txt";
  job.files.assign(1, std::string());
  job.last = 1;
  job.options.alignment.Position_H = 65535;
  job.options.alignment.Position_V = -65535;
  const std::vector<ConvertEntry> e =
      ScheduleListEntries(job, [&](int k, SlideShowEntry& en) { return list.Entry(k, en); });
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].leftPath, dir + "b.jpg");
  EXPECT_EQ(e[0].offsetX, 65535 + 65535);
  EXPECT_EQ(e[0].offsetY, 0);
}

// A list beside its pictures: a pair by relative names with offsets, a
// side-by-side file, a malformed line, a pair whose right file is missing.
struct ListFixture {
  std::string in, out, list;
};
ListFixture MakeList(const std::string& name) {
  ListFixture f{test::FreshFolder(name + "-in"), test::FreshFolder(name + "-out"), {}};
  WriteJpeg(f.in + "a_L.jpg", 64, 48, 1);
  WriteJpeg(f.in + "a_R.jpg", 64, 48, 2);
  WriteJpeg(f.in + "s.jpg", 128, 48, 3);
  f.list = f.in + "show.txt";
  test::WriteFileBytes(f.list, "21,0,0,8,0,a_L.jpg,a_R.jpg,first pair,\r\n"
                               "1,0,0,s.jpg,a side by side,\r\n"
                               "2,broken\r\n"
                               "21,0,0,0,0," + f.in + "m_L.jpg,m_R.jpg,missing,\r\n");
  return f;
}

JobRun RunListJob(const ListFixture& f, int ext, int threads) {
  BatchJob job;
  job.job = MultiJobMode::ConvertFromList;
  job.nIAll = 2;
  job.processFolder = f.list;
  job.files.assign(size_t(CountSlideShowListEntries(f.list)), std::string());
  job.last = int(job.files.size());
  job.options.OutputFolder = f.out.substr(0, f.out.size() - 1);
  job.options.OutputFileExt = ext;
  job.options.nQuality = 80;
  test::ScriptedMessageBoxes boxes;
  Log log;
  BatchWorkerContext context(log, log.stop);
  // The wizard's worker of the job, or the conversion's entry with a pool of a given size.
  if (threads == 0)
    BatchWorkerFor(MultiJobMode::ConvertFromList)(job, context);
  else
    RunConvertWorker(job, context, threads);
  JobRun r;
  r.log = log.lines;
  for (const auto& b : boxes.shown()) r.boxes.push_back(b.text + "|" + fs::path(b.caption).filename().string());
  for (const auto& e : fs::directory_iterator(f.out))
    r.outputs[e.path().filename().string()] = test::ReadFileBytes(e.path().string());
  return r;
}

TEST(ListWorker, EntriesOffsetsFailuresAndDas) {
  const ListFixture f = MakeList("list");
  const JobRun one = RunListJob(f, 1, 1);
  for (const auto& e : fs::directory_iterator(f.out)) fs::remove(e.path());
  const JobRun four = RunListJob(f, 1, 4);
  EXPECT_EQ(four.log, one.log);
  EXPECT_EQ(four.outputs, one.outputs);
  const std::vector<std::string> expected = {
      "<clear>",
      "Input:Slide Show List -> Output:Côte-à-Côte [JPG]\r\n\r\n",
      BatchEntryLine(1, 4, f.in + "a_L.jpg"),
      FormatText(LoadResString(2620).c_str(), (f.out + "a_L.jpg").c_str()),
      LoadResString(2627),
      BatchEntryLine(2, 4, f.in + "s.jpg"),
      FormatText(LoadResString(2620).c_str(), (f.out + "s.jpg").c_str()),
      LoadResString(2627),
      BatchEntryLine(4, 4, f.in + "m_L.jpg"),
      "\r\n" + LoadResString(2619)};  // no total-time line
  EXPECT_EQ(one.log, expected);
  ASSERT_EQ(one.boxes.size(), 1u);
  EXPECT_EQ(one.boxes[0], LoadResString(2618) + "|m_L.jpg");
  ASSERT_EQ(one.outputs.size(), 2u);
  ImageSourceType type;
  // The pair's own offset of 8 trims both eyes to their overlap.
  DibPtr pair = DecodeImageFile(f.out + "a_L.jpg", type, DecodeOptionsOf(shell(), NoProgress())), sbs = DecodeImageFile(f.out + "s.jpg", type, DecodeOptionsOf(shell(), NoProgress()));
  ASSERT_TRUE(pair && sbs);
  EXPECT_EQ(GetDibWidth(pair.get()), 2 * (64 - 8));
  EXPECT_EQ(GetDibWidth(sbs.get()), 128);

  // DAS: the pair's container takes the entry's offsets; a one-file entry cannot be converted.
  const JobRun das = RunListJob(f, 7, 0);
  EXPECT_NE(std::find(das.log.begin(), das.log.end(), "Can not convert!  "), das.log.end());
  ASSERT_EQ(das.outputs.count("a_L.das"), 1u);
  DasContents contents;
  ASSERT_TRUE(ReadDasContents(f.out + "a_L.das", false, contents));
  EXPECT_EQ(contents.names[1], "a_R.jpg");
}

// An entry's comment is what a PNG or GIF output carries; without one the
// file's own comment (here a JPEG comment segment) is kept.
TEST(ListWorker, TheEntrysCommentGoesIntoPngAndGifOutputs) {
  const std::string in = test::FreshFolder("comment-in");
  WriteJpeg(in + "a_L.jpg", 64, 48, 1);
  WriteJpeg(in + "a_R.jpg", 64, 48, 2);
  WriteJpeg(in + "s.jpg", 128, 48, 3);
  std::string bytes = test::ReadFileBytes(in + "s.jpg");
  const std::string text = "du fichier";
  bytes.insert(2, std::string("\xFF\xFE\x00", 3) + char(text.size() + 2) + text);
  test::WriteFileBytes(in + "s.jpg", bytes);
  const std::string list = in + "show.txt";
  test::WriteFileBytes(list, "21,0,0,0,0,a_L.jpg,a_R.jpg,Vue du pont, le soir,\r\n"
                             "1,0,0,s.jpg,,\r\n");
  struct Case {
    int ext, threads;
    const char* suffix;
  } cases[] = {{3, 1, ".png"}, {5, 4, ".gif"}};
  for (const Case& c : cases) {
    ListFixture f{in, test::FreshFolder(std::string("comment-out") + c.suffix), list};
    const JobRun run = RunListJob(f, c.ext, c.threads);
    ASSERT_EQ(run.outputs.size(), 2u) << c.suffix;
    ImageSourceType type;
    ASSERT_TRUE(DecodeImageFile(f.out + "a_L" + c.suffix, type, DecodeOptionsOf(shell(), NoProgress()))) << c.suffix;
    EXPECT_EQ(imageComment(), "Vue du pont, le soir") << c.suffix;
    ASSERT_TRUE(DecodeImageFile(f.out + "s" + c.suffix, type, DecodeOptionsOf(shell(), NoProgress()))) << c.suffix;
    EXPECT_EQ(imageComment(), text) << c.suffix;
  }
}

// A matcher stand-in: the points of a series moved by 6 pixels an image, or a fixed count of matches.
int g_fakeCount = 60;
int FakeAligner(WindowRef, const std::string&, const PackedDib* left, const PackedDib*, int, int seriesIndex) {
  ControlPointFitState& fit = threadAlignerFit();
  fit.autoAlignMatchCount = g_fakeCount;
  fit.controlPointCount = 3;
  fit.controlPoints.assign(3, ControlPoint{});
  const int n = std::max(seriesIndex - 1, 1);  // the image's place in the series
  for (int i = 0; i < 3; ++i) {
    ControlPoint& p = fit.controlPoints[size_t(i)];
    p.x = 10 + 7 * i, p.y = 5 + i;
    p.X = p.x + 6 * n, p.Y = p.y;
  }
  fit.horizontalOffset = 6 * n;
  fit.sumShift = 0;
  AlignmentValues& a = currentAlignment();
  a.alignOffsetX = fit.horizontalOffset;
  a.alignOffsetY = 0;
  a.alignSizeL = a.alignSizeR = a.alignRotationL = a.alignRotationR = 0;
  if (runFlags().multiImageJobRunning == 1 && seriesIndex >= 2) {
    FitSettings series;
    series.seriesRowCount = runFlags().seriesRowCount;
    FillSeriesPointTable(fit, series, seriesIndex);
  }
  (void)left;
  return 0;
}

// The same stand-in on the pair chain's own state (a count of -1: memory
// runs out and is thrown; -2: the aligner notes it and fails).
Status FakePairAligner(const AlignInput&, const AlignerSettings&, AlignerState& state, ProgressStop&) {
  if (g_fakeCount == -1) throw std::bad_alloc();
  if (g_fakeCount == -2) {
    NoteOutOfMemory();
    state.fit.autoAlignMatchCount = 0;
    return Status::Failed(1);
  }
  state.fit.autoAlignMatchCount = g_fakeCount;
  state.fit.controlPointCount = 3;
  state.fit.horizontalOffset = 6;
  AlignmentValues& a = state.values;
  a.alignOffsetX = 6;
  a.alignOffsetY = 0;
  a.alignSizeL = a.alignSizeR = a.alignRotationL = a.alignRotationR = 0;
  return Status::Ok();
}

struct ScopedAligner {
  explicit ScopedAligner(int count) {
    g_fakeCount = count;
    InstallBatchAutoAligner(FakeAligner);
    InstallBatchPairAligner(FakePairAligner);
  }
  ~ScopedAligner() {
    InstallBatchAutoAligner(nullptr);
    InstallBatchPairAligner(nullptr);
  }
};

TEST(PairCorrections, UnderTwentyPointsEndsTheFileUnlessReportsAreReused) {
  struct Case {
    int count;
    bool reuse;
    bool written;
    std::string line;
  } cases[] = {{19, false, false, " -> Auto adjustment error! (19) \r\n\r\n"},
               {20, false, true, "->Match(20 points)"},
               {3, true, true, ""}};  // the count of values read back is stale
  for (const Case& c : cases) {
    Fixture f = MakeFolder("points" + std::to_string(c.count));
    if (c.reuse) {
      fs::create_directories(f.in + "alignment");
      test::WriteFileBytes(f.in + "alignment/a_L.alv", "[Data]\r\nAlignmentValueFile=1\r\n");
    }
    ScopedAligner aligner(c.count);
    BatchJob job = JobIn(f.in, f.out, {"a_L.jpg", "a_R.jpg"});
    job.options.AutoAlignment = 1;
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(platform::IDYES);  // 2817: use the report files
    Log log;
    RunJob(job, log, 4);
    EXPECT_EQ(boxes.shown().size(), c.reuse ? 1u : 0u) << c.count;
    EXPECT_EQ(fs::exists(f.out + "a.jpg"), c.written) << c.count;
    const bool hasLine = std::find(log.lines.begin(), log.lines.end(), c.line) != log.lines.end();
    if (!c.line.empty()) {
      EXPECT_TRUE(hasLine) << c.count;
    }
    if (c.reuse) {
      for (const std::string& l : log.lines) {
        EXPECT_EQ(l.find("Match"), std::string::npos) << l;
      }
    }
  }
}

TEST(PairCorrections, AnAlignmentThatRunsOutOfMemorySaysSoAndWritesNothing) {
  for (const int how : {-1, -2}) {
    SCOPED_TRACE(how);
    Fixture f = MakeFolder("align_memory" + std::to_string(-how));
    ScopedAligner aligner(how);
    BatchJob job = JobIn(f.in, f.out, {"a_L.jpg", "a_R.jpg"});
    job.options.AutoAlignment = 1;
    test::ScriptedMessageBoxes boxes;
    Log log;
    RunJob(job, log, 4);
    EXPECT_FALSE(fs::exists(f.out + "a.jpg"));
    for (const std::string& l : log.lines) EXPECT_EQ(l.find("Auto adjustment error"), std::string::npos) << l;
    bool said = false;
    for (const auto& b : boxes.shown()) said = said || b.text.find("Mémoire insuffisante") != std::string::npos;
    for (const std::string& l : log.lines) said = said || l.find("Mémoire insuffisante") != std::string::npos;
    EXPECT_TRUE(said);
  }
}

TEST(SeriesPlacement, PositionsInProportionAndTheCommonRectangle) {
  // Three images, four point rows: three found in all of them (column 0 = N - 2), one not.
  const int N = 3, P = 4, W = 2 * N + 4;
  std::vector<double> t(size_t(P + 10) * W, 0.0);
  auto at = [&](int r, int c) -> double& { return t[size_t(r) * W + size_t(c)]; };
  const double xs[4] = {10, 20, 30, 40};
  for (int r = 0; r < P; ++r) {
    at(r, 0) = r < 3 ? 1 : 0;
    at(r, 3) = xs[r];
    at(r, 5) = xs[r] + 5;   // image 1: 5 further
    at(r, 7) = xs[r] + 13;  // image 2: 13 further
  }
  at(P, 5) = 6, at(P, 6) = -2;   // the pair (first, image 1): offsets found
  at(P, 7) = 16, at(P, 8) = 3;   // the last image's pair: H = 16
  // Valid rectangles after pass 1 (left, right; top, bottom).
  at(P + 1, 5) = 2, at(P + 1, 6) = 100, at(P + 2, 5) = 1, at(P + 2, 6) = 60;
  at(P + 1, 7) = 0, at(P + 1, 8) = 98, at(P + 2, 7) = 4, at(P + 2, 8) = 64;
  std::vector<double> copy = t;
  SeriesPlacement s = PlaceSeries(t, P, W, N, 100, 64, {1, 1, 1});
  EXPECT_EQ(s.tracked, 3);
  // e = (16 - 13) / 2 = 1: image 1 at 5 + 1, the last at 13 + 2.
  EXPECT_EQ(s.x, (std::vector<int>{0, 6, 15}));
  EXPECT_EQ(s.y, (std::vector<int>{0, -2, 3}));
  EXPECT_EQ(at(P + 3, 5), 3);  // the count is kept in the table
  EXPECT_EQ(s.common.left, 0);
  EXPECT_EQ(s.common.right, std::min(100 - 6, 98 - 15));
  EXPECT_EQ(s.common.top, std::max(1 - 2, 4 + 3));
  EXPECT_EQ(s.common.bottom, std::min(60 - 2, 64));
  // An image refused in pass 1 counts for no rectangle.
  s = PlaceSeries(copy, P, W, N, 100, 64, {1, 0, 1});
  EXPECT_EQ(s.common.right, 98 - 15);
  EXPECT_EQ(s.common.top, 7);
  // No point in all images: positions are the means (0), the rectangle the first image.
  for (int r = 0; r < P; ++r) copy[size_t(r) * W] = 0;
  s = PlaceSeries(copy, P, W, N, 100, 64, {1, 1, 1});
  EXPECT_EQ(s.tracked, 0);
  EXPECT_EQ(s.x, (std::vector<int>{0, 0, 0}));
  // A table too small for the series places nothing.
  std::vector<double> tiny(4, 0.0);
  s = PlaceSeries(tiny, 0, 4, 3, 100, 64, {1, 1, 1});
  EXPECT_EQ(s.x, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(s.common.right, 100);
}

std::vector<std::string> RunSeries(const std::string& in, const std::string& out, std::vector<std::string> names,
                                   BatchOptions o, int stopAt = 0) {
  BatchJob job;
  job.job = MultiJobMode::AlignToFirst;
  job.processFolder = in;
  job.files = std::move(names);
  job.last = int(job.files.size());
  o.OutputFolder = out.substr(0, out.size() - 1);
  job.options = o;
  Log log;
  log.stopAt = stopAt;
  BatchWorkerContext context(log, log.stop);
  BatchWorkerFor(MultiJobMode::AlignToFirst)(job, context);
  return log.Timeless();
}

TEST(AlignToFirst, TwoPassesTableAndCrop) {
  const std::string in = test::FreshFolder("series-in"), out = test::FreshFolder("series-out");
  for (int i = 1; i <= 3; ++i) WriteJpeg(in + "img00" + std::to_string(i) + ".jpg", 80, 40, i);
  ScopedAligner aligner(60);
  BatchOptions o;
  o.AutoAlignment = 1;
  o.nAutoCrop = 1;
  o.OutputFileExt = 1;
  o.nQuality = 85;
  o.FilePrefix = "a_";
  const std::vector<std::string> log = RunSeries(in, out, {"img003.jpg", "img001.jpg", "img002.jpg"}, o);
  // Pass 2 numbers the images 1/3, 2/3 and the first image 3/3, the first last.
  std::vector<std::string> entries;
  for (const std::string& l : log)
    if (l[0] == '"') entries.push_back(l.substr(0, l.find(' ')));
  EXPECT_EQ(entries, (std::vector<std::string>{"\"1/3", "\"2/3", "\"3/3", "\"1/3", "\"2/3", "\"3/3"}));
  EXPECT_EQ(log[log.size() - 2], "Result : Successful(3 points)\r\n");
  EXPECT_TRUE(fs::exists(out + "a_img001.jpg.csv"));
  // Every image shifted by 6 per step and cut to what all of them cover.
  for (const char* name : {"a_img001.jpg", "a_img002.jpg", "a_img003.jpg"}) {
    ImageSourceType type;
    DibPtr d = DecodeImageFile(out + name, type, DecodeOptionsOf(shell(), NoProgress()));
    ASSERT_TRUE(d) << name;
    EXPECT_EQ(type, ImageSourceType::Jpeg) << name;
    EXPECT_EQ(GetDibWidth(d.get()), 80 - 12) << name;
    EXPECT_EQ(GetDibHeight(d.get()), 40) << name;
  }
  // Pass 1's scratch images stay out of the output folder.
  int files = 0;
  for (const auto& e : fs::directory_iterator(out)) {
    ++files;
    EXPECT_NE(e.path().filename().string()[0], '.');
  }
  EXPECT_EQ(files, 4);
}

// A turned series is cut to what the turned images cover: the common
// rectangle starts from the turned size, not the size of the files.
TEST(AlignToFirst, TurnedSeriesKeepsTheTurnedSize) {
  const std::string in = test::FreshFolder("turned-series-in");
  for (int i = 1; i <= 3; ++i) WriteJpeg(in + "img00" + std::to_string(i) + ".jpg", 32, 24, i);
  ScopedAligner aligner(60);
  for (int orientation : {1, 3}) {
    const std::string out = test::FreshFolder("turned-series-out" + std::to_string(orientation));
    BatchOptions o;
    o.AutoAlignment = 1;
    o.nAutoCrop = 1;
    o.OutputFileExt = 3;
    o.InputOrientation_L = o.InputOrientation_R = orientation;
    RunSeries(in, out, {"img001.jpg", "img002.jpg", "img003.jpg"}, o);
    // 24 x 32 once turned; the shifts of 6 and 12 take 12 columns and no row.
    for (const char* name : {"img001.png", "img002.png", "img003.png"}) {
      ImageSourceType type;
      DibPtr d = DecodeImageFile(out + name, type, DecodeOptionsOf(shell(), NoProgress()));
      ASSERT_TRUE(d) << orientation << name;
      EXPECT_EQ(GetDibWidth(d.get()), 24 - 12) << orientation << name;
      EXPECT_EQ(GetDibHeight(d.get()), 32) << orientation << name;
    }
  }
}

// hopper.jpg and hopper.png of one series both become hopper.bmp: the second
// is neither asked about nor written over the first; a file there before the
// job is asked about once, and a yes replaces it.
TEST(AlignToFirst, TwoInputsOfOneStemWriteOneOutput) {
  const std::string in = test::FreshFolder("series-stem-in");
  WriteJpeg(in + "first.jpg", 32, 24, 1);
  WriteJpeg(in + "hopper.jpg", 32, 24, 2);
  {
    DibPtr other = Pattern(32, 24, 9);
    ASSERT_TRUE(SaveDibAsPng(in + "hopper.png", other.get(), NoProgress()).ok());
  }
  BatchOptions o;
  o.OutputFileExt = 0;
  const std::string alone = test::FreshFolder("series-stem-alone");
  RunSeries(in, alone, {"first.jpg", "hopper.jpg"}, o);
  const std::string first = test::ReadFileBytes(alone + "hopper.bmp");
  ASSERT_FALSE(first.empty());
  for (const bool before : {false, true}) {
    SCOPED_TRACE(before);
    const std::string out = test::FreshFolder(before ? "series-stem-b" : "series-stem-n");
    if (before) test::WriteFileBytes(out + "hopper.bmp", "old");
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(platform::IDYES);
    const std::vector<std::string> log = RunSeries(in, out, {"first.jpg", "hopper.jpg", "hopper.png"}, o);
    int questions = 0;
    for (const auto& b : boxes.shown()) questions += b.text == LoadResString(2623);
    EXPECT_EQ(questions, before ? 1 : 0);
    EXPECT_EQ(test::ReadFileBytes(out + "hopper.bmp"), first);
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "\r\nRésultat : Non enregistré : « hopper.bmp » vient d'être écrit pour « hopper.jpg ».\r\n\r\n"),
              1);
  }
}

TEST(AlignToFirst, OneImageWithoutAlignmentAndAStopInPassOne) {
  const std::string in = test::FreshFolder("one-in"), out = test::FreshFolder("one-out");
  WriteJpeg(in + "only.jpg", 32, 24, 5);
  WriteJpeg(in + "next.jpg", 32, 24, 6);
  BatchOptions o;
  o.OutputFileExt = 3;
  std::vector<std::string> log = RunSeries(in, out, {"only.jpg"}, o);
  EXPECT_EQ(log[log.size() - 2], "Result : NG ! (0 points)\r\n");
  const std::string png = test::ReadFileBytes(out + "only.png");
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");  // written in the chosen type, not pass 1's BMP
  EXPECT_FALSE(fs::exists(out + "only.png.csv"));
  // An orientation of the settings file turns the image in both passes.
  o.InputOrientation_L = o.InputOrientation_R = 1;
  const std::string turned = test::FreshFolder("turned-out");
  RunSeries(in, turned, {"only.jpg"}, o);
  ImageSourceType type;
  DibPtr d = DecodeImageFile(turned + "only.png", type, DecodeOptionsOf(shell(), NoProgress()));
  ASSERT_TRUE(d);
  EXPECT_EQ(GetDibWidth(d.get()), 24);
  EXPECT_EQ(GetDibHeight(d.get()), 32);
  o.InputOrientation_L = o.InputOrientation_R = 0;

  // A stop in pass 1 ends the job before pass 2: nothing written.
  const std::string out2 = test::FreshFolder("stop-out");
  log = RunSeries(in, out2, {"only.jpg", "next.jpg"}, o, 1);
  EXPECT_TRUE(fs::is_empty(out2));
  EXPECT_EQ(log[log.size() - 2], "Result : NG ! (0 points)\r\n");
}

}  // namespace
}  // namespace lentiva

namespace lentiva {
namespace {

bool SameRows(const PackedDib* a, const PackedDib* b) {
  if (!a || !b || GetDibWidth(a) != GetDibWidth(b) || GetDibHeight(a) != GetDibHeight(b)) return false;
  for (int y = 0; y < GetDibHeight(a); ++y)
    if (std::memcmp(DibRow(a, y), DibRow(b, y), size_t(GetDibWidth(a)) * 3) != 0) return false;
  return true;
}

DibPtr Decoded(const std::string& path) {
  ImageSourceType type;
  return DecodeImageFile(path, type, DecodeOptionsOf(shell(), NoProgress()));
}

// The eyes the window's apply command makes of the pair with the file's values.
std::pair<DibPtr, DibPtr> WindowCorrection(const std::string& left, const std::string& right,
                                           const std::string& alv) {
  test::ResetProgramState();
  frame().nAutoCrop = 0;
  frame().nSharpness = 0;
  PairRecords& r = pairRecords();
  r.slotRecordA.image = Decoded(left), r.slotRecordA.loaded = 1, r.slotRecordA.path = left;
  r.slotRecordB.image = Decoded(right), r.slotRecordB.loaded = 1, r.slotRecordB.path = right;
  const std::optional<AlignmentFileValues> stored = ReadAlignmentValueFile(alv, false);
  EXPECT_TRUE(stored);
  CameraModel camera = CameraModelOf(shell());
  if (stored) ApplyAlignmentFileValues(*stored, currentAlignment(), camera);
  PutCameraInPlace(camera);
  test::FakeFrameServices services;
  AlignHost host{services};
  host.pushUndo = [] { PushUndoState(pairRecords().stereoPair, undoHistories(), 10, {}, frame().imageModified); };
  AlignCommands(host).Run(2200);
  std::pair<DibPtr, DibPtr> eyes{std::move(r.stereoPair.left->image), std::move(r.stereoPair.right->image)};
  test::ResetProgramState();
  return eyes;
}

}  // namespace

// The value dialog's file, with its perspective shifts, corrects each eye in
// the batch as the window's apply command does with the same file.
TEST(PairCorrections, AValueFileCorrectsAsTheWindowDoesWithItsPerspectiveShifts) {
  const std::string in = test::FreshFolder("alv-in"), out = test::FreshFolder("alv-out");
  WriteJpeg(in + "p_L.jpg", 96, 64, 1);
  WriteJpeg(in + "p_R.jpg", 96, 64, 2);
  auto batchEyes = [&](const std::string& alv, const std::string& name) {
    BatchJob job = JobIn(in, out, {"p_L.jpg", "p_R.jpg"});
    job.options.OutputFileExt = 0;   // BMP: the pixels as corrected
    job.options.OutputFileType = 1;  // each eye in a file of its own
    job.options.FilePrefix = name;
    job.options.ValueAlignOn = 1;
    job.options.nAutoCrop = 0;
    job.options.borders = shell().border;
    EXPECT_TRUE(LoadBatchAlignmentFile(alv, job.options.alignment));
    Log log;
    RunJob(job, log, 2);
    return std::make_pair(Decoded(out + name + "p_l.bmp"), Decoded(out + name + "p_r.bmp"));
  };
  const std::string shifted = in + "shifted.alv", plain = in + "plain.alv";
  test::WriteFileBytes(shifted, "[Data]\r\nAlignmentValueFile=1\r\nPerspectiveH_L=100\r\nPersShift_L=80\r\n"
                                "PerspectiveH_R=-60\r\nPersShift_R=-30\r\nRotation_R=12\r\n");
  test::WriteFileBytes(plain, "[Data]\r\nAlignmentValueFile=1\r\nPerspectiveH_L=100\r\nPerspectiveH_R=-60\r\n"
                              "Rotation_R=12\r\n");
  const CameraModel before = CameraModelOf(shell());
  for (const std::string& alv : {shifted, plain}) {
    const auto window = WindowCorrection(in + "p_L.jpg", in + "p_R.jpg", alv);
    const auto batch = batchEyes(alv, alv == shifted ? "s_" : "n_");
    ASSERT_TRUE(window.first && window.second && batch.first && batch.second) << alv;
    EXPECT_TRUE(SameRows(window.first.get(), batch.first.get())) << alv;
    EXPECT_TRUE(SameRows(window.second.get(), batch.second.get())) << alv;
  }
  // The shifts make a difference: the files differ in them alone.
  EXPECT_NE(test::ReadFileBytes(out + "s_p_l.bmp"), test::ReadFileBytes(out + "n_p_l.bmp"));
  EXPECT_NE(test::ReadFileBytes(out + "s_p_r.bmp"), test::ReadFileBytes(out + "n_p_r.bmp"));
  PutCameraInPlace(before);
}

namespace {

// The dialog progress of a job, from whichever thread draws it.
class DialogReports : public platform::ProgressSink {
 public:
  DialogReports() : previous_(platform::SetProgressSink(this)) {}
  ~DialogReports() override { platform::SetProgressSink(previous_); }
  void StatusBarProgress(platform::WindowRef, int) override { ++others; }
  void TitleProgress(platform::WindowRef, const std::string&) override { ++others; }
  void DialogProgress(platform::WindowRef w, const std::string& caption, int) override {
    std::lock_guard lock(m_);
    // The text without its percentage.
    captions.insert(caption.substr(0, caption.find_first_of("0123456789")));
    windows.insert(w);
  }
  std::mutex m_;
  std::set<std::string> captions;
  std::set<platform::WindowRef> windows;
  std::atomic<int> others{0};

 private:
  platform::ProgressSink* previous_;
};

}  // namespace

// Conversions to GIF on four compute threads show the reading, the colour
// reduction or the writing of the file under way in the job's dialog, and
// write what one thread writes.
TEST(ConvertWorker, ProgressOfTheFilesUnderWayGoesToTheJobsDialog) {
  Fixture f = MakeFolder("progress");
  const std::vector<std::string> files = {"a_L.jpg", "a_R.jpg", "e_L.jpg", "e_R.jpg", "f_L.jpg", "f_R.jpg"};
  int dialog = 0;
  const auto window = reinterpret_cast<platform::WindowRef>(&dialog);
  std::map<int, std::map<std::string, std::string>> outputs;
  for (int threads : {1, 4}) {
    const std::string out = test::FreshFolder("progress-out" + std::to_string(threads));
    BatchJob job = JobIn(f.in, out, files);
    job.options.OutputFileExt = 5;
    DialogReports reports;
    SetBatchProgressWindow(window);
    Log log;
    RunJob(job, log, threads);
    SetBatchProgressWindow(nullptr);
    for (const auto& e : fs::directory_iterator(out))
      outputs[threads][e.path().filename().string()] = test::ReadFileBytes(e.path().string());
    // What each file shows depends on how far it is when its turn comes.
    const std::set<std::string> texts = {"Lecture en cours... ", "Écriture en cours... ", "Couleurs réduites "};
    EXPECT_FALSE(reports.captions.empty()) << threads;
    EXPECT_TRUE(std::includes(texts.begin(), texts.end(), reports.captions.begin(), reports.captions.end())) << threads;
    EXPECT_EQ(reports.windows, std::set<platform::WindowRef>{window});
    EXPECT_EQ(reports.others, 0) << "nothing goes to the window's status bar or title";
  }
  EXPECT_EQ(outputs[1].size(), 3u);
  EXPECT_EQ(outputs[4], outputs[1]);
}

namespace {

// Other multi-image jobs: every image of the sorted list is edited against
// the first one (here its colours matched to it, whatever the reference
// button says) and written alone; no header line, the log names each image,
// and an unreadable image names the first one.
TEST(OtherJobsWorker, EachImageMatchedToTheFirstAndWrittenAlone) {
  const std::string in = test::FreshFolder("other-in"), out = test::FreshFolder("other-out");
  std::map<std::string, DibPtr> images;
  for (const auto& [name, seed] : std::vector<std::pair<std::string, int>>{{"a.bmp", 1}, {"b.bmp", 40}, {"c.bmp", 90}}) {
    images[name] = Pattern(40, 30, seed);
    ASSERT_TRUE(SaveDibAsBmp(in + name, images[name].get(), NoProgress()).ok());
  }
  test::WriteFileBytes(in + "d.bmp", "BM not a picture");
  BatchJob job = JobIn(in, out, {"c.bmp", "d.bmp", "a.bmp", "b.bmp"});
  job.options.OutputFileExt = 0;
  job.options.AutoColorAdjustment = 2;
  job.options.FilePrefix = "e_";
  test::ScriptedMessageBoxes boxes;
  Log log;
  BatchWorkerContext context(log, log.stop);
  RunOtherJobsWorker(job, context, 2);
  EXPECT_EQ(runFlags().multiImageJobRunning, 0);

  std::vector<std::string> entries;
  for (const std::string& l : log.Timeless())
    if (l.rfind("\"", 0) == 0) entries.push_back(l.substr(0, l.find(')') + 1));
  EXPECT_EQ(entries, (std::vector<std::string>{"\"1/4 Entrée(" + in + "a.bmp)", "\"2/4 Entrée(" + in + "b.bmp)",
                                               "\"3/4 Entrée(" + in + "c.bmp)", "\"4/4 Entrée(" + in + "d.bmp)"}));
  EXPECT_EQ(log.lines[0], "<clear>");
  EXPECT_EQ(log.lines[1].rfind("\"1/4", 0), 0u) << "no header line";
  EXPECT_EQ(log.lines.back().rfind("Temps de calcul total", 0), 0u);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, LoadResString(2618));
  EXPECT_EQ(boxes.shown()[0].caption, in + "a.bmp");

  for (const char* name : {"a", "b", "c"}) {
    SCOPED_TRACE(name);
    const std::string written = out + "e_" + name + ".bmp";
    ImageSourceType type;
    DibPtr got = DecodeImageFile(written, type, DecodeOptionsOf(shell(), NoProgress()));
    ASSERT_TRUE(got);
    DibPtr want = MatchDibColors(images["a.bmp"].get(), images[std::string(name) + ".bmp"].get(), 0, 0, NoProgress());
    ASSERT_TRUE(want);
    ASSERT_EQ(GetDibWidth(got.get()), 40);
    ASSERT_EQ(GetDibHeight(got.get()), 30);
    EXPECT_EQ(std::memcmp(GetDibBits(got.get()), GetDibBits(want.get()), size_t(GetDibRowBytes(40, 24)) * 30), 0);
  }
  EXPECT_FALSE(fs::exists(out + "e_d.bmp"));
}

// A failed save of an entry says its cause in the job's box and after the
// entry's failure line, whatever it was (the disk, the folder, what stands at
// the name, the name, a size the JPEG cannot hold), and the file at the name
// is as it was.
TEST(OtherJobsWorker, AFailedSaveSaysItsCauseAndKeepsTheFile) {
  enum Cause { FullDisk, SizeLimit, ReadOnlyFolder, Immutable, Fifo, Folder, LongName, TooLarge };
  const std::vector<std::pair<Cause, std::string>> causes = {
      {FullDisk, "le disque est plein"},
      {SizeLimit, "le fichier est trop grand"},
      {ReadOnlyFolder, "accès refusé"},
      {Immutable, "accès refusé"},
      {Fifo, "n'est pas un fichier ordinaire"},
      {Folder, "n'est pas un fichier ordinaire"},
      {LongName, "le nom est trop long"},
      {TooLarge, "Le JPEG ne peut dépasser 65500 pixels de côté (image de 65535 x 4)."},
  };
  for (const auto& [cause, said] : causes) {
    SCOPED_TRACE(said + " " + std::to_string(int(cause)));
    const std::string in = test::FreshFolder("other-cause-in"), out = test::FreshFolder("other-cause-out");
    DibPtr image = Pattern(40, 30, 7);
    ASSERT_TRUE(SaveDibAsBmp(in + "a.bmp", image.get(), NoProgress()).ok());
    BatchJob job = JobIn(in, out, {"a.bmp"});
    job.options.OutputFileExt = 1;  // JPEG
    if (cause == LongName) job.options.FilePrefix = std::string(260, 'p');
    if (cause == TooLarge) {
      // The widest resize the edit allows.
      job.options.Resize = 1, job.options.Absolute = 1, job.options.Absolute1 = 2;
      job.options.ResizeWidth = kMaxResizeSide, job.options.ResizeHeight = 4;
    }
    const std::string target = out + job.options.FilePrefix + "a.jpg";
    const std::string old = "the user's a.jpg";
    if (cause == Fifo) {
      ASSERT_FALSE(test::MakeFifo(target).empty());
    } else if (cause == Folder) {
      fs::create_directory(target);
    } else if (cause != LongName) {
      test::WriteFileBytes(target, old);
    }
    test::ScriptedMessageBoxes boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(platform::IDYES);  // the user agrees to replace a.jpg
    Log log;
    std::optional<test::UnwritableFolder> readOnly;
    if (cause == ReadOnlyFolder) {
      readOnly.emplace(out);
      if (!readOnly->ok()) continue;
    }
    {
      std::optional<test::DiskFailureScope> disk;
      std::optional<test::FileSizeLimit> limit;
      if (cause == FullDisk) disk.emplace(ENOSPC, 0);
      if (cause == Immutable) disk.emplace(0, EPERM);
      if (cause == SizeLimit) limit.emplace(200);
      BatchWorkerContext context(log, log.stop);
      RunOtherJobsWorker(job, context, 1);
    }
    readOnly.reset();
    // The job's box names the cause after its own words.
    const auto box = std::find_if(boxes.shown().begin(), boxes.shown().end(),
                                  [](const auto& b) { return b.text.rfind(LoadResString(2625), 0) == 0; });
    ASSERT_NE(box, boxes.shown().end());
    EXPECT_NE(box->text.find(said), std::string::npos) << box->text;
    // So does the log, after the entry's failure line.
    const auto failed = std::find_if(log.lines.begin(), log.lines.end(),
                                     [](const std::string& l) { return l.rfind(LoadResString(2626), 0) == 0; });
    ASSERT_NE(failed, log.lines.end());
    std::string after;
    for (auto l = failed; l != log.lines.end(); ++l) after += *l;
    EXPECT_NE(after.find(said), std::string::npos) << after;
    if (cause == Fifo) {
      EXPECT_EQ(fs::status(target).type(), fs::file_type::fifo);
    } else if (cause == Folder) {
      EXPECT_TRUE(fs::is_directory(target));
    } else if (cause != LongName) {
      EXPECT_EQ(test::ReadFileBytes(target), old);
    }
    EXPECT_TRUE(test::DoorLeftovers(out).empty());
  }
}

}  // namespace

}  // namespace lentiva

namespace lentiva {
namespace {

// The report question of the cosima alignment is asked for a report file in
// the input folder, not for a folder of such a name.
TEST(ConvertWorker, ReportQuestionForAFileNotAFolder) {
  const std::string in = test::FreshFolder("adj-in"), out = test::FreshFolder("adj-out");
  fs::create_directories(in + "old.adj");
  BatchJob job = JobIn(in, out, {});
  job.options.batchUseCosima = 1;
  for (const bool withFile : {false, true}) {
    SCOPED_TRACE(withFile);
    if (withFile) test::WriteFileBytes(in + "p.adj", "report");
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(platform::IDNO);
    Log log;
    RunJob(job, log, 1);
    ASSERT_EQ(boxes.shown().size(), withFile ? 1u : 0u);
    if (withFile) {
      EXPECT_EQ(boxes.shown()[0].text, LoadResString(2817));
      EXPECT_EQ(boxes.shown()[0].caption, "p.adj");
    }
  }
}

}  // namespace
}  // namespace lentiva
