// Where the readers' and writers' progress goes: to the object their caller
// hands them, from the calling thread only; the quiet reads (a pair's left
// eye, the any-file loader) report nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/any_file_loader.h"
#include "core/background_fill.h"
#include "core/progress.h"
#include "formats/any_image_decoders.h"
#include "formats/codec_state.h"
#include "formats/das_file.h"
#include "formats/exif_templates.h"
#include "formats/jpeg2000_reader.h"
#include "formats/jpeg_reader.h"
#include "formats/mpo_file.h"
#include "formats/png_file.h"
#include "formats/slot_loader.h"
#include "formats/tiff_file.h"
#include "tests/formats/container_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Every report, with the thread it came from.
class Recorder : public ProgressStop {
 public:
  struct Report {
    int percent;
    ProgressPhase phase;
    std::thread::id thread;
  };
  void Progress(int percent, ProgressPhase phase) override {
    std::lock_guard<std::mutex> lock(mutex_);
    reports.push_back({percent, phase, std::this_thread::get_id()});
  }
  std::vector<Report> reports;

 private:
  std::mutex mutex_;
};

// Reports came, all in `phase` from the calling thread, rising within 0..100.
void ExpectRisingHere(const Recorder& r, ProgressPhase phase) {
  ASSERT_FALSE(r.reports.empty());
  int last = -1;
  for (const Recorder::Report& e : r.reports) {
    EXPECT_EQ(e.phase, phase);
    EXPECT_EQ(e.thread, std::this_thread::get_id());
    EXPECT_GE(e.percent, last);
    EXPECT_LE(e.percent, 100);
    last = e.percent;
  }
}

TEST(ReaderProgress, DecodersReportToTheObjectTheyAreHanded) {
  const std::string jpeg = test::Corpus("jpeg/hopper.jpg");
  const std::string bytes = test::ReadFileBytes(jpeg);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  struct Case {
    const char* name;
    std::function<DibPtr(ProgressStop&)> decode;
  };
  const Case cases[] = {
      {"jpeg", [&](ProgressStop& p) { return LoadJpegAsDib(jpeg, nullptr, nullptr, 0, p); }},
      {"jpeg reduced", [&](ProgressStop& p) { return LoadJpegAsDib(jpeg, nullptr, nullptr, 1, p); }},
      {"jpeg upright", [&](ProgressStop& p) { return LoadOrientedJpegAsDib(jpeg, nullptr, nullptr, 0, p); }},
      {"jpeg in memory",
       [&](ProgressStop& p) { return LoadJpegMemoryAsDib(data, bytes.size(), nullptr, nullptr, 0, p); }},
      {"jpeg 2000",
       [](ProgressStop& p) { return LoadJpeg2000AsDib(test::Corpus("jpeg2000/test-card-lossless.jp2"), p); }},
      {"slot loader", [&](ProgressStop& p) {
         DecodeOptions options;
         options.progress = &p;
         ImageSourceType type = ImageSourceType::None;
         return DecodeImageFile(jpeg, type, options);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    ASSERT_TRUE(c.decode(recorder));
    ExpectRisingHere(recorder, ProgressPhase::Reading);
  }
  // The JPEG 2000 reader's steps, the last one once the image is made.
  Recorder steps;
  ASSERT_TRUE(LoadJpeg2000AsDib(test::Corpus("jpeg2000/test-card-lossless.jp2"), steps));
  std::vector<int> percents;
  for (const Recorder::Report& e : steps.reports) percents.push_back(e.percent);
  EXPECT_EQ(percents, (std::vector<int>{0, 20, 80, 100}));
}

TEST(ReaderProgress, PngAndTiffWritersReportTheWritingPhase) {
  const std::string dir = test::FreshFolder("writer_progress");
  DibPtr picture = test::MakeGradientDib(40, 300, 1);
  Recorder png, tiff;
  ASSERT_TRUE(SaveDibAsPng(dir + "p.png", picture.get(), png).ok());
  ASSERT_TRUE(SaveDibAsTiff(dir + "p.tif", picture.get(), TiffLzw, tiff).ok());
  ExpectRisingHere(png, ProgressPhase::Writing);
  ExpectRisingHere(tiff, ProgressPhase::Writing);
}

TEST(ReaderProgress, APairsLeftEyeDecodesQuietly) {
  // Only the right eye, on the calling thread, reports; a report from the
  // helper thread would be the left eye's.
  Recorder slots;
  DecodeOptions options;
  options.progress = &slots;
  ImageSlot left, right;
  ASSERT_EQ(LoadTwoImagesIntoSlots(test::Corpus("jpeg/flower.jpg"), left, test::Corpus("jpeg/hopper.jpg"), right,
                                   options),
            1);
  ExpectRisingHere(slots, ProgressPhase::Reading);

  for (const char* name : {"mpo/frozenpond.mpo", "mpo/sugarshack.mpo"}) {
    SCOPED_TRACE(name);
    Recorder mpo;
    ASSERT_TRUE(OpenMpoAsSideBySide(NoStatusSink(), test::Corpus(name), nullptr, mpo));
    ExpectRisingHere(mpo, ProgressPhase::Reading);
  }
}

TEST(ReaderProgress, TheAnyFileLoaderReadsQuietlyAndTheWallReportsToTheFillsProgress) {
  Recorder recorder;
  int asked = 0;
  // The loaders see this test's locals: they go before the locals do.
  struct Uninstall {
    ~Uninstall() {
      SetAnyImageDecoder(nullptr);
      SetWallPictureLoader(nullptr);
    }
  } uninstall;
  InstallImageFileLoaders([&] {
    ++asked;
    DecodeOptions options;
    options.overlayKeyColour = {1, 3, 2};
    options.progress = &recorder;
    return options;
  });
  DibPtr logo = LoadAnyImageAsDib24(test::Corpus("jpeg/hopper.jpg"));
  ASSERT_TRUE(logo);
  EXPECT_TRUE(recorder.reports.empty());
  EXPECT_EQ(asked, 1) << "the options are asked at each read";

  // The options' key colour reaches the GIF reader under the any-file loader.
  DibPtr keyed = LoadAnyImageAsDib24(test::Corpus("gif/transparent.gif"));
  ASSERT_TRUE(keyed);
  bool sawKey = false;
  for (int y = 0; y < GetDibHeight(keyed.get()) && !sawKey; ++y)
    for (int x = 0; x < GetDibWidth(keyed.get()) && !sawKey; ++x) {
      const uint8_t* p = DibRow(keyed.get(), y) + 3 * x;
      sawKey = p[0] == 2 && p[1] == 3 && p[2] == 1;
    }
  EXPECT_TRUE(sawKey);
  EXPECT_TRUE(recorder.reports.empty());

  const std::string dir = test::FreshFolder("wall_progress");
  std::filesystem::copy_file(test::Corpus("jpeg/hopper.jpg"), dir + "wall.jpg");
  DibPtr canvas = CreateDib(16, 16, 24);
  ASSERT_EQ(FillDibWithWall(dir + "lentiva", canvas.get(), recorder), 1);
  ExpectRisingHere(recorder, ProgressPhase::Reading);
  EXPECT_EQ(asked, 3);
}

// `reads` reads reported, all from the calling thread, in the reading phase,
// within 0..100 (each read starts again from its own beginning).
void ExpectReadsHere(const Recorder& r, int reads) {
  ASSERT_FALSE(r.reports.empty());
  int started = 1, last = -1;
  for (const Recorder::Report& e : r.reports) {
    EXPECT_EQ(e.phase, ProgressPhase::Reading);
    EXPECT_EQ(e.thread, std::this_thread::get_id());
    EXPECT_GE(e.percent, 0);
    EXPECT_LE(e.percent, 100);
    started += e.percent < last;
    last = e.percent;
  }
  EXPECT_GE(started, reads);
}

TEST(ReaderProgress, ContainersAndTemplatesReadTheirEyesWithTheObjectTheyAreHanded) {
  test::UseTempFolder();  // the container's eyes are decoded through temporary files
  const std::string dir = test::FreshFolder("container_progress");
  for (const char* eye : {"l.jpg", "r.jpg"}) std::filesystem::copy_file(test::Corpus("jpeg/hopper.jpg"), dir + eye);

  // Making a DAS container reads both eyes for their thumbnails; the
  // thumbnails' encoding reports its own phase.
  Recorder made;
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, dir + "pair.das", dir + "l.jpg", dir + "r.jpg", 0, 0,
                          JpegEncodeParams{}, made),
            1);
  Recorder madeReads;
  for (const Recorder::Report& e : made.reports)
    if (e.phase == ProgressPhase::Reading) madeReads.reports.push_back(e);
  ExpectReadsHere(madeReads, 2);

  Recorder opened;
  ASSERT_TRUE(OpenDasAsSideBySide(NoStatusSink(), dir + "pair.das", opened));
  ExpectReadsHere(opened, 2);

  // A template's Exif reads the picture for its thumbnail with the
  // parameters' progress.
  ASSERT_TRUE(test::WriteJpegFile(dir + "plain.jpg", test::MakeGradientDib(320, 240, 1).get()));
  Recorder templated;
  ExifTemplateParams params;
  params.progress = &templated;
  ASSERT_TRUE(AddMinimalExif(params, dir + "plain.jpg").ok());
  Recorder templateReads;
  for (const Recorder::Report& e : templated.reports)
    if (e.phase == ProgressPhase::Reading) templateReads.reports.push_back(e);
  ExpectReadsHere(templateReads, 1);
}

}  // namespace
}  // namespace lentiva
