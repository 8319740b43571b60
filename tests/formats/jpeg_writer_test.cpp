#include "formats/jpeg_writer.h"

#include <gtest/gtest.h>

#include "platform/file_door.h"
#include "core/save_failure.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <optional>

#include <sys/resource.h>

#include "core/parallel_rows.h"
#include "core/rows_ahead.h"
#include "core/settings.h"
#include "formats/jpeg_error.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_row_writer.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

struct Header {
  int components = 0;
  std::vector<int> ids, h, v;
  bool adobe = false, jfif = false;
};

// The frame header of a written file, read back with libjpeg.
Header ReadHeader(const std::string& path) {
  Header out;
  jpeg_decompress_struct codec{};
  JpegErrorExit error{};
  codec.err = InstallJpegErrorExit(error);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&codec);
    std::fclose(f);
    return Header{};
  }
  jpeg_create_decompress(&codec);
  jpeg_stdio_src(&codec, f);
  jpeg_read_header(&codec, TRUE);
  out.components = codec.num_components;
  for (int c = 0; c < codec.num_components; ++c) {
    out.ids.push_back(codec.comp_info[c].component_id);
    out.h.push_back(codec.comp_info[c].h_samp_factor);
    out.v.push_back(codec.comp_info[c].v_samp_factor);
  }
  out.adobe = codec.saw_Adobe_marker;
  out.jfif = codec.saw_JFIF_marker;
  jpeg_destroy_decompress(&codec);
  std::fclose(f);
  return out;
}

std::vector<uint8_t> Flat(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {r, g, b});
  return rgb;
}

std::vector<uint8_t> Noise(int w, int h) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  uint32_t s = 12345;
  for (uint8_t& v : rgb) v = uint8_t((s = s * 1103515245 + 12345) >> 24);
  return rgb;
}

class JpegWriter : public ::testing::Test {
 protected:
  void TearDown() override { WriteSettingString("NoghostRGB", "0"); }
  // The caller's sampling variable, and NoghostRGB as the setting holds it now.
  JpegEncodeParams Params() { return {&sampling, ReadSettingInt("NoghostRGB") != 0}; }
  int sampling = 0;
  std::string folder = test::FreshFolder("jpeg-writer");
  std::string path = folder + "out.jpg";
};

TEST_F(JpegWriter, HeadersByKindAndSampling) {
  struct Case {
    JpegSaveKind kind;
    int sampling;
    const char* noghost;
    int components;
    int lumaH, lumaV;
    bool adobe, jfif;
    int samplingAfter;
  };
  const std::vector<Case> cases = {
      {JpegSaveKind::Grey, 0, "0", 1, 1, 1, false, true, 0},
      {JpegSaveKind::Colour, 0, "0", 3, 2, 2, false, true, 0},
      {JpegSaveKind::Colour, 1, "0", 3, 1, 2, false, true, 1},
      {JpegSaveKind::Colour, 2, "0", 3, 2, 1, false, true, 2},
      {JpegSaveKind::Colour, 3, "0", 3, 1, 1, false, true, 3},
      {JpegSaveKind::ColourNoSubsampling, 2, "0", 3, 1, 1, false, true, 0},
      {JpegSaveKind::ColourNoSubsampling, 2, "1", 3, 1, 1, true, false, 0},
  };
  std::vector<uint8_t> rgb = Flat(16, 16, 10, 200, 30);
  for (const Case& c : cases) {
    sampling = c.sampling;
    WriteSettingString("NoghostRGB", c.noghost);
    ASSERT_EQ(test::ShowStatusBoxes(SaveRgbAsJpeg(path, rgb.data(), 16, 16, c.kind, 90, Params(), NoProgress())), 1);
    Header h = ReadHeader(path);
    ASSERT_EQ(h.components, c.components);
    EXPECT_EQ(h.h[0], c.lumaH);
    EXPECT_EQ(h.v[0], c.lumaV);
    for (int i = 1; i < h.components; ++i) EXPECT_TRUE(h.h[i] == 1 && h.v[i] == 1);
    EXPECT_EQ(h.adobe, c.adobe);
    EXPECT_EQ(h.jfif, c.jfif);
    if (c.adobe) {
      EXPECT_EQ(h.ids, (std::vector<int>{'R', 'G', 'B'}));
    }
    EXPECT_EQ(sampling, c.samplingAfter);
    DibPtr back = LoadJpegAsDib(path, nullptr, nullptr, 0, NoProgress());
    ASSERT_TRUE(back);
    EXPECT_EQ(GetDibWidth(back.get()), 16);
  }
}

TEST_F(JpegWriter, ImagesEncodedInPlaceGiveTheBytesOfTheirRgbCopy) {
  struct Case {
    JpegSaveKind kind;
    int sampling;
    const char* noghost;
  };
  const std::vector<Case> cases = {
      {JpegSaveKind::Grey, 0, "0"},   {JpegSaveKind::Colour, 0, "0"},
      {JpegSaveKind::Colour, 1, "0"}, {JpegSaveKind::Colour, 2, "0"},
      {JpegSaveKind::Colour, 3, "0"}, {JpegSaveKind::ColourNoSubsampling, 0, "0"},
      {JpegSaveKind::ColourNoSubsampling, 0, "1"},
  };
  // Odd widths give padded rows; noise makes every coefficient count.
  for (auto [w, h] : {std::pair{17, 9}, std::pair{64, 48}, std::pair{3, 130}}) {
    DibPtr dib = CreateDib(w, h, 24);
    uint32_t seed = uint32_t(w * 31 + h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 3 * w; ++x) DibRow(dib.get(), y)[x] = uint8_t((seed = seed * 1103515245u + 12345u) >> 20);
    RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(dib.get()), w, h);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " kind " << int(c.kind) << " sampling " << c.sampling
                                      << " rgb " << c.noghost);
      for (int quality : {30, 92}) {
        WriteSettingString("NoghostRGB", c.noghost);
        sampling = c.sampling;
        std::vector<uint8_t> fromRgb, fromDib;
        ASSERT_TRUE(EncodeRgbAsJpeg(fromRgb, rgb.get(), w, h, c.kind, quality, Params(), NoProgress()));
        sampling = c.sampling;
        ASSERT_TRUE(EncodeDibAsJpeg(fromDib, dib.get(), c.kind, quality, Params(), NoProgress()));
        EXPECT_TRUE(fromDib == fromRgb) << quality;
      }
      sampling = c.sampling;
      ASSERT_EQ(test::ShowStatusBoxes(SaveRgbAsJpeg(folder + "rgb.jpg", rgb.get(), w, h, c.kind, 75, Params(), NoProgress())), 1);
      sampling = c.sampling;
      ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsJpeg(folder + "dib.jpg", dib.get(), c.kind, 75, Params(), NoProgress())), 1);
      EXPECT_TRUE(test::ReadFileBytes(folder + "dib.jpg") == test::ReadFileBytes(folder + "rgb.jpg"));
      sampling = c.sampling;
      ASSERT_EQ(test::ShowStatusBoxes(SaveRgbAsJpegWithinSize(folder + "rgb.jpg", rgb.get(), w, h, c.kind, 900, Params(), NoProgress())), 1);
      const int fitted = lastFittedJpegQuality();
      sampling = c.sampling;
      ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsJpegWithinSize(folder + "dib.jpg", dib.get(), c.kind, 900, Params(), NoProgress())), 1);
      EXPECT_EQ(lastFittedJpegQuality(), fitted);
      EXPECT_TRUE(test::ReadFileBytes(folder + "dib.jpg") == test::ReadFileBytes(folder + "rgb.jpg"));
    }
  }
  std::vector<uint8_t> out;
  DibPtr palette = CreateDib(8, 8, 8);
  EXPECT_FALSE(EncodeDibAsJpeg(out, palette.get(), JpegSaveKind::Colour, 90, Params(), NoProgress()));
  EXPECT_FALSE(EncodeDibAsJpeg(out, nullptr, JpegSaveKind::Colour, 90, Params(), NoProgress()));
}

TEST_F(JpegWriter, GreyUsesTruncatedLuminance) {
  std::vector<uint8_t> red = Flat(16, 16, 255, 0, 0);
  ASSERT_EQ(test::ShowStatusBoxes(SaveRgbAsJpeg(path, red.data(), 16, 16, JpegSaveKind::Grey, 100, Params(), NoProgress())), 1);
  DibPtr back = LoadJpegAsDib(path, nullptr, nullptr, 0, NoProgress());
  ASSERT_TRUE(back);
  EXPECT_NEAR(GetDibBits(back.get())[0], 76, 1);
}

TEST_F(JpegWriter, WithinSizeSearch) {
  std::vector<uint8_t> rgb = Noise(64, 64);
  bool missed = true;
  ASSERT_EQ(test::ShowStatusBoxes(SaveRgbAsJpegWithinSize(path, rgb.data(), 64, 64, JpegSaveKind::Colour, 1 << 30, Params(), NoProgress(), &missed)), 1);
  EXPECT_EQ(lastFittedJpegQuality(), 99);
  EXPECT_FALSE(missed);

  std::vector<uint8_t> q50;
  ASSERT_TRUE(EncodeRgbAsJpeg(q50, rgb.data(), 64, 64, JpegSaveKind::Colour, 50, Params(), NoProgress()));
  ASSERT_EQ(test::ShowStatusBoxes(SaveRgbAsJpegWithinSize(path, rgb.data(), 64, 64, JpegSaveKind::Colour, int64_t(q50.size()), Params(), NoProgress(),
                                    &missed)),
            1);
  EXPECT_GE(lastFittedJpegQuality(), 50);
  EXPECT_LE(int64_t(std::filesystem::file_size(path)), int64_t(q50.size()));
  EXPECT_FALSE(missed);

  // Nothing fits: written at quality 1 all the same, and the caller is told.
  ASSERT_EQ(test::ShowStatusBoxes(SaveRgbAsJpegWithinSize(path, rgb.data(), 64, 64, JpegSaveKind::Colour, 100, Params(), NoProgress(), &missed)), 1);
  EXPECT_EQ(lastFittedJpegQuality(), 1);
  EXPECT_TRUE(missed);
  std::vector<uint8_t> q1;
  ASSERT_TRUE(EncodeRgbAsJpeg(q1, rgb.data(), 64, 64, JpegSaveKind::Colour, 1, Params(), NoProgress()));
  EXPECT_EQ(test::ReadFileBytes(path), std::string(q1.begin(), q1.end()));
}

// The qualities a within-size save chooses between, by bisection from 60 on
// the sizes of plain encodings: the quality whose file the save must write.
int BisectedQuality(const std::function<size_t(int)>& sizeAt, int64_t maxBytes) {
  int low = 1, high = 100, quality = 60;
  for (int trial = 0; trial < 30; ++trial) {
    const bool fits = int64_t(sizeAt(quality)) <= maxBytes;
    const int step = fits ? high - quality : quality - low;
    const int next = fits ? quality + (high - quality) / 2 : low + (quality - low) / 2;
    (fits ? low : high) = quality;
    quality = next;
    if (step < 2) break;
  }
  return low;
}

size_t Entries(const std::string& folder) {
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++entries;
  return entries;
}

// Whatever the target, the file written within a size is the plain encoding
// at the quality the bisection reaches (quality 1 when none fits), from a
// buffer, an image or rows made on demand, with no trial left beside it.
// The image is large enough for trials to pass the target mid-encoding.
TEST_F(JpegWriter, WithinSizeWritesThePlainEncodingOfTheChosenQuality) {
  const int w = 480, h = 360;
  DibPtr dib = CreateDib(w, h, 24);
  uint32_t seed = 99;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 3 * w; ++x) DibRow(dib.get(), y)[x] = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
  RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(dib.get()), w, h);
  const BgrRowSource rows = [&](int top) { return static_cast<const uint8_t*>(DibRow(dib.get(), h - 1 - top)); };
  for (JpegSaveKind kind : {JpegSaveKind::Colour, JpegSaveKind::Grey, JpegSaveKind::ColourNoSubsampling}) {
    std::map<int, std::vector<uint8_t>> plain;
    auto encoded = [&](int q) -> const std::vector<uint8_t>& {
      if (!plain.count(q)) {
        EXPECT_TRUE(EncodeRgbAsJpeg(plain[q], rgb.get(), w, h, kind, q, Params(), NoProgress()));
      }
      return plain[q];
    };
    auto sizeAt = [&](int q) { return encoded(q).size(); };
    ASSERT_GT(sizeAt(60), 65536u);
    // Between two qualities, on one exactly, below quality 1, and above all.
    for (int64_t target : {int64_t(sizeAt(85)) - 1, int64_t(sizeAt(40)), int64_t(sizeAt(1)) - 1, int64_t(1) << 40}) {
      SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " target " << target);
      const int expected = BisectedQuality(sizeAt, target);
      const std::string want(encoded(expected).begin(), encoded(expected).end());
      for (int source = 0; source < 3; ++source) {
        bool missed = false;
        const int ok = source == 0   ? test::ShowStatusBoxes(SaveRgbAsJpegWithinSize(path, rgb.get(), w, h, kind, target, Params(), NoProgress(), &missed))
                       : source == 1 ? test::ShowStatusBoxes(SaveDibAsJpegWithinSize(path, dib.get(), kind, target, Params(), NoProgress(), &missed))
                                     : test::ShowStatusBoxes(SaveBgrRowsAsJpegWithinSize(path, w, h, rows, kind, target, Params(), NoProgress(), &missed));
        ASSERT_EQ(ok, 1) << source;
        EXPECT_EQ(lastFittedJpegQuality(), expected) << source;
        EXPECT_EQ(missed, int64_t(want.size()) > target) << source;
        EXPECT_TRUE(test::ReadFileBytes(path) == want) << source;
        EXPECT_EQ(sampling, 0) << source;
        EXPECT_EQ(Entries(folder), 1u) << source;
      }
    }
  }
}

// Large enough for the planes and blocks to be made beside the encoder, with
// sides that end in partial blocks and MCUs (and an odd last row pair).
DibPtr NoiseDib(int w, int h) {
  DibPtr dib = CreateDib(w, h, 24);
  uint32_t seed = uint32_t(w * 31 + h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 3 * w; ++x)
      DibRow(dib.get(), y)[x] = uint8_t(((x / 3 + y) & 0xFF) ^ ((seed = seed * 1103515245u + 12345u) >> 27));
  return dib;
}

// The image's rows from the top, as a banded save hands them over.
BgrRowMaker RowsOf(const PackedDib* dib) {
  const int w = GetDibWidth(dib), h = GetDibHeight(dib);
  return [=](int top, uint8_t* out) { std::memcpy(out, DibRow(dib, h - 1 - top), 3 * size_t(w)); };
}

TEST_F(JpegWriter, BlocksMadeBesideTheEncoderGiveTheBytesOfItsOwnPipeline) {
  struct Case {
    JpegSaveKind kind;
    int sampling;
  };
  const Case cases[] = {{JpegSaveKind::Colour, 0}, {JpegSaveKind::Colour, 3}, {JpegSaveKind::Colour, 1},
                        {JpegSaveKind::ColourNoSubsampling, 0}, {JpegSaveKind::Grey, 0}};
  for (auto [w, h] : {std::pair{301, 263}, std::pair{320, 240}, std::pair{1025, 65}, std::pair{17, 4001}}) {
    DibPtr dib = NoiseDib(w, h);
    RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(dib.get()), w, h);
    const BgrRowMaker rows = RowsOf(dib.get());
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " kind " << int(c.kind) << " sampling " << c.sampling);
      std::vector<uint8_t> serialDib, serialRgb, dibBytes, rgbBytes;
      {
        ScopedSerialWork serial;  // libjpeg converts on this thread
        sampling = c.sampling;
        ASSERT_TRUE(EncodeDibAsJpeg(serialDib, dib.get(), c.kind, 88, Params(), NoProgress()));
        sampling = c.sampling;
        ASSERT_TRUE(EncodeRgbAsJpeg(serialRgb, rgb.get(), w, h, c.kind, 88, Params(), NoProgress()));
        sampling = c.sampling;
        ASSERT_EQ(test::ShowStatusBoxes(SaveBgrRowMakerAsJpeg(folder + "serial.jpg", w, h, rows, c.kind, 88, Params(), NoProgress())), 1);
      }
      sampling = c.sampling;
      ASSERT_TRUE(EncodeDibAsJpeg(dibBytes, dib.get(), c.kind, 88, Params(), NoProgress()));
      sampling = c.sampling;
      ASSERT_TRUE(EncodeRgbAsJpeg(rgbBytes, rgb.get(), w, h, c.kind, 88, Params(), NoProgress()));
      sampling = c.sampling;
      ASSERT_EQ(test::ShowStatusBoxes(SaveBgrRowMakerAsJpeg(folder + "ahead.jpg", w, h, rows, c.kind, 88, Params(), NoProgress())), 1);
      EXPECT_TRUE(dibBytes == serialDib);
      EXPECT_TRUE(rgbBytes == serialDib);
      EXPECT_TRUE(serialRgb == serialDib);
      EXPECT_EQ(test::ReadFileBytes(folder + "ahead.jpg"), std::string(serialDib.begin(), serialDib.end()));
      EXPECT_EQ(test::ReadFileBytes(folder + "serial.jpg"), std::string(serialDib.begin(), serialDib.end()));
    }
  }
}

// A file size limit makes the encoder's writes fail part way through, with
// the rows being made ahead: nothing is written and no helper is left.
TEST_F(JpegWriter, AWriteFailingMidWayLeavesTheOldFile) {
  DibPtr dib = NoiseDib(640, 480);
  const int w = 640, h = 480;
  const BgrRowMaker rows = RowsOf(dib.get());
  ASSERT_TRUE(platform::WriteWholeFile(path, std::string("old content"), platform::Existing::Agreed));  // an earlier save of this run
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 20000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  for (JpegSaveKind kind : {JpegSaveKind::Colour, JpegSaveKind::Grey}) {
    EXPECT_EQ(test::ShowStatusBoxes(SaveDibAsJpeg(path, dib.get(), kind, 95, Params(), NoProgress())), 0);
    EXPECT_EQ(test::ShowStatusBoxes(SaveBgrRowMakerAsJpeg(path, w, h, rows, kind, 95, Params(), NoProgress())), 0);
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(test::ReadFileBytes(path), "old content");
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++entries;
  EXPECT_EQ(entries, 1u);
  // And the same save without the limit writes the file.
  EXPECT_EQ(test::ShowStatusBoxes(SaveBgrRowMakerAsJpeg(path, w, h, rows, JpegSaveKind::Colour, 95, Params(), NoProgress())), 1);
  EXPECT_GT(test::ReadFileBytes(path).size(), 20000u);
}

// A sink that runs out of memory ends the stream as a refused piece does:
// the exception never unwinds through the encoder.
TEST_F(JpegWriter, ASinkThatThrowsEndsTheStream) {
  DibPtr dib = NoiseDib(640, 480);
  for (int failAt : {1, 2}) {
    int pieces = 0;
    bool result = true;
    EXPECT_NO_THROW(result = bool(StreamDibAsJpeg(dib.get(), JpegSaveKind::Colour, 95, [&](const uint8_t*, size_t) {
      if (++pieces == failAt) throw std::bad_alloc();
      return true;
    }, Params(), NoProgress())));
    EXPECT_FALSE(result) << failAt;
    EXPECT_EQ(pieces, failAt);
  }
}

// A row maker that runs out of memory on the row-by-row path (small images,
// grey, 2 x 1 sampling, and each trial of a within-size save, whose rows come
// through RowsAhead as a banded composition hands them over) fails the save as
// an encoder error does: nothing thrown out of it, the old file kept and no
// temporary left, the sampling as after a finished encoding and the size
// search's message.
TEST_F(JpegWriter, ARowMakerOutOfMemoryFailsTheSave) {
  struct Case {
    const char* name;
    int width, height;
    JpegSaveKind kind;
    int samplingBefore, samplingAfter;
    bool withinSize, serial, fileBefore;
    int failingCall;  // the maker's call that throws, counted from 1 over the whole save
  };
  const Case cases[] = {
      {"small colour", 40, 30, JpegSaveKind::Colour, 0, 0, false, false, true, 7},
      {"small colour, serial", 40, 30, JpegSaveKind::Colour, 0, 0, false, true, true, 7},
      {"small, no subsampling", 40, 30, JpegSaveKind::ColourNoSubsampling, 0, 0, false, false, true, 1},
      {"grey", 640, 480, JpegSaveKind::Grey, 1, 1, false, false, true, 300},
      {"grey, no file before", 640, 480, JpegSaveKind::Grey, 0, 0, false, false, false, 480},
      {"2 x 1", 320, 240, JpegSaveKind::Colour, 2, 2, false, false, true, 100},
      {"within size, first trial", 320, 240, JpegSaveKind::Colour, 2, 2, true, false, true, 10},
      {"within size, third trial", 320, 240, JpegSaveKind::ColourNoSubsampling, 0, 0, true, false, true, 2 * 240 + 120},
      {"within size, grey, serial", 64, 48, JpegSaveKind::Grey, 0, 0, true, true, true, 48 + 1},
      {"within size, no file before", 64, 48, JpegSaveKind::Colour, 0, 0, true, false, false, 3 * 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScriptedMessageBoxes boxes;
    std::filesystem::remove(path);
    if (c.fileBefore) {
      ASSERT_TRUE(platform::WriteWholeFile(path, std::string("old content"), platform::Existing::Agreed));  // an earlier save of this run
    }
    std::optional<ScopedSerialWork> serial;
    if (c.serial) serial.emplace();
    DibPtr dib = NoiseDib(c.width, c.height);
    const BgrRowMaker rows = RowsOf(dib.get());
    std::atomic<int> calls{0};
    const BgrRowMaker failing = [&](int top, uint8_t* out) {
      if (++calls == c.failingCall) throw std::bad_alloc();
      rows(top, out);
    };
    sampling = c.samplingBefore;
    lastFittedJpegQuality() = 50;
    int ok = -1;
    if (c.withinSize) {
      RowsAhead ahead(c.height, 3 * size_t(c.width), failing);
      const BgrRowSource source = [&](int top) { return ahead.Row(top); };
      EXPECT_NO_THROW(ok = test::ShowStatusBoxes(SaveBgrRowsAsJpegWithinSize(
                          path, c.width, c.height, source, c.kind, int64_t(1) << 40, Params(), NoProgress())));
      EXPECT_EQ(lastFittedJpegQuality(), -1);
    } else {
      EXPECT_NO_THROW(ok = test::ShowStatusBoxes(
                          SaveBgrRowMakerAsJpeg(path, c.width, c.height, failing, c.kind, 90, Params(), NoProgress())));
    }
    // The save says it ran out of memory.
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, LoadResString(2509) + "\n" + kOutOfMemoryText);
    EXPECT_EQ(ok, 0);
    EXPECT_GE(calls, c.failingCall);
    EXPECT_EQ(sampling, c.samplingAfter);
    if (c.fileBefore) {
      EXPECT_EQ(test::ReadFileBytes(path), "old content");
    }
    EXPECT_EQ(Entries(folder), c.fileBefore ? 1u : 0u);
  }
}

// A progress that throws (out of memory while it is drawn), called between
// the rows or from within libjpeg where the blocks are made ahead, fails the
// save as the rows' exceptions do.
TEST_F(JpegWriter, AProgressThatThrowsFailsTheSave) {
  struct Throwing : ProgressStop {
    void Progress(int percent, ProgressPhase) override {
      if (percent >= 20) throw std::bad_alloc();
    }
  };
  DibPtr dib = NoiseDib(640, 480);
  const BgrRowMaker rows = RowsOf(dib.get());
  for (JpegSaveKind kind : {JpegSaveKind::Colour, JpegSaveKind::Grey}) {
    SCOPED_TRACE(int(kind));
    ASSERT_TRUE(platform::WriteWholeFile(path, std::string("old content"), platform::Existing::Agreed));  // an earlier save of this run
    Throwing progress;
    int ok = -1;
    EXPECT_NO_THROW(ok = test::ShowStatusBoxes(SaveBgrRowMakerAsJpeg(path, 640, 480, rows, kind, 90, Params(), progress)));
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(test::ReadFileBytes(path), "old content");
    EXPECT_EQ(Entries(folder), 1u);
  }
}

// The encoders into memory say why they failed, as a save does: a side past
// what a JPEG holds, a lack of memory (a progress that throws as an
// allocation would); a picture they cannot take fails without a message.
TEST_F(JpegWriter, InMemoryEncodersSayTheirCause) {
  struct Throwing : ProgressStop {
    void Progress(int percent, ProgressPhase) override {
      if (percent >= 20) throw std::bad_alloc();
    }
  };
  using Encoder = std::function<Status(const PackedDib*, ProgressStop&)>;
  std::vector<uint8_t> out;
  const std::vector<std::pair<const char*, Encoder>> encoders = {
      {"RGB",
       [&](const PackedDib* d, ProgressStop& p) {
         RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(d), GetDibWidth(d), GetDibHeight(d));
         return EncodeRgbAsJpeg(out, rgb.get(), GetDibWidth(d), GetDibHeight(d), JpegSaveKind::Colour, 90, Params(), p);
       }},
      {"DIB", [&](const PackedDib* d, ProgressStop& p) { return EncodeDibAsJpeg(out, d, JpegSaveKind::Colour, 90, Params(), p); }},
      {"DIB within a size",
       [&](const PackedDib* d, ProgressStop& p) { return EncodeDibAsJpegWithinSize(out, d, JpegSaveKind::Colour, 5000, Params(), p); }},
  };
  DibPtr wide = CreateDib(65520, 10, 24);
  DibPtr photo = NoiseDib(640, 480);
  for (const auto& [name, encode] : encoders) {
    SCOPED_TRACE(name);
    Status tooLarge = encode(wide.get(), NoProgress());
    EXPECT_FALSE(tooLarge.ok());
    EXPECT_EQ(FailureText(tooLarge), JpegTooLargeText(65520, 10));
    Throwing throwing;
    Status noMemory = encode(photo.get(), throwing);
    EXPECT_FALSE(noMemory.ok());
    EXPECT_EQ(FailureText(noMemory), kOutOfMemoryText);
    Status fine = encode(photo.get(), NoProgress());
    EXPECT_TRUE(fine.ok());
    EXPECT_TRUE(fine.messages().empty());
  }
  DibPtr palette = CreateDib(8, 8, 8);
  for (const PackedDib* refused : std::vector<const PackedDib*>{palette.get(), nullptr}) {
    Status status = EncodeDibAsJpeg(out, refused, JpegSaveKind::Colour, 90, Params(), NoProgress());
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(status.messages().empty());
  }
}

TEST_F(JpegWriter, FailuresKeepTheOldFile) {
  test::ScriptedMessageBoxes boxes;
  std::vector<uint8_t> rgb = Flat(8, 8, 1, 2, 3);
  std::string missing = folder + "no/such/out.jpg";
  EXPECT_EQ(test::ShowStatusBoxes(SaveRgbAsJpeg(missing, rgb.data(), 8, 8, JpegSaveKind::Colour, 90, Params(), NoProgress())), 0);
  ASSERT_EQ(boxes.shown().size(), 1u);
  // The text as it stands, then the door's reason.
  EXPECT_EQ(boxes.shown()[0].text, LoadResString(2503) + "\n« " + missing + " » : fichier ou dossier introuvable.");
  EXPECT_EQ(boxes.shown()[0].caption, missing);

  EXPECT_EQ(test::ShowStatusBoxes(SaveRgbAsJpegWithinSize(missing, rgb.data(), 8, 8, JpegSaveKind::Colour, 10000, Params(), NoProgress())), 0);
  ASSERT_EQ(boxes.shown().size(), 3u);
  EXPECT_EQ(boxes.shown()[2].text, LoadResString(2509));
  EXPECT_EQ(boxes.shown()[2].caption, LoadResString(2505));
  EXPECT_EQ(lastFittedJpegQuality(), -1);

  // libjpeg refuses rows wider than 65,500 pixels once the file is open.
  ASSERT_TRUE(platform::WriteWholeFile(path, std::string("old content"), platform::Existing::Agreed));  // an earlier save of this run
  std::vector<uint8_t> wide = Flat(65535, 1, 9, 9, 9);
  EXPECT_EQ(test::ShowStatusBoxes(SaveRgbAsJpeg(path, wide.data(), 65535, 1, JpegSaveKind::Colour, 90, Params(), NoProgress())), 0);
  EXPECT_EQ(test::ReadFileBytes(path), "old content");
  // A failed encoding without subsampling leaves the sampling as a finished one does.
  EXPECT_EQ(test::ShowStatusBoxes(SaveRgbAsJpeg(path, wide.data(), 65535, 1, JpegSaveKind::ColourNoSubsampling, 90, Params(), NoProgress())), 0);
  EXPECT_EQ(sampling, 0);
  EXPECT_EQ(test::ShowStatusBoxes(SaveRgbAsJpegWithinSize(path, wide.data(), 65535, 1, JpegSaveKind::Colour, 10000, Params(), NoProgress())), 0);
  EXPECT_EQ(test::ReadFileBytes(path), "old content");
  // Each says the limit, with the picture's size.
  ASSERT_EQ(boxes.shown().size(), 6u);
  for (size_t i = 3; i < 6; ++i)
    EXPECT_EQ(boxes.shown()[i].text,
              LoadResString(2509) + "\nLe JPEG ne peut dépasser 65500 pixels de côté (image de 65535 x 1).");
  EXPECT_EQ(test::ShowStatusBoxes(SaveRgbAsJpeg(path, nullptr, 8, 8, JpegSaveKind::Colour, 90, Params(), NoProgress())), 0);
  EXPECT_EQ(test::ShowStatusBoxes(SaveRgbAsJpeg(path, rgb.data(), 0, 8, JpegSaveKind::Colour, 90, Params(), NoProgress())), 0);
  EXPECT_EQ(Entries(folder), 1u);
  EXPECT_EQ(boxes.shown().size(), 6u);
}

TEST(CopyDibBitsToRgb, FlipsRowsAndSwapsChannels) {
  DibPtr dib = CreateDib(3, 2, 24);
  // Bottom row: blue-green-red triples 1..9, top row 11..19.
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 9; ++i) DibRow(dib.get(), y)[i] = uint8_t(10 * y + i + 1);
  RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(dib.get()), 3, 2);
  ASSERT_TRUE(rgb);
  const std::vector<int> expected = {13, 12, 11, 16, 15, 14, 19, 18, 17, 3, 2, 1, 6, 5, 4, 9, 8, 7};
  EXPECT_EQ(std::vector<int>(rgb.get(), rgb.get() + 18), expected);
  EXPECT_FALSE(CopyDibBitsToRgb(GetDibBits(dib.get()), 0, 2));
}

}  // namespace
}  // namespace lentiva
