#include "core/bmp_file.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "core/any_file_loader.h"
#include "core/logo.h"
#include "core/settings.h"
#include "platform/message_box.h"
#include "tests/support/fifo.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

using test::Corpus;

// Compares a 24-bit image with Qt's own decoding of the same file.
void ExpectSameAsQt(const PackedDib* dib, const std::string& path) {
  QImage qt(QString::fromStdString(path));
  ASSERT_FALSE(qt.isNull()) << path;
  qt = qt.convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(GetDibBitCount(dib), 24);
  ASSERT_EQ(GetDibWidth(dib), qt.width());
  ASSERT_EQ(GetDibHeight(dib), qt.height());
  for (int y = 0; y < qt.height(); ++y) {
    const uint8_t* ours = DibRow(dib, qt.height() - 1 - y);
    const uchar* theirs = qt.constScanLine(y);
    for (int x = 0; x < qt.width(); ++x) {
      ASSERT_EQ(ours[3 * x + 2], theirs[3 * x]) << path << " at " << x << "," << y;
      ASSERT_EQ(ours[3 * x + 1], theirs[3 * x + 1]) << path << " at " << x << "," << y;
      ASSERT_EQ(ours[3 * x], theirs[3 * x + 2]) << path << " at " << x << "," << y;
    }
  }
}

TEST(BmpFile, CorpusFilesDecodeLikeAnIndependentReader) {
  for (const char* name : {"hopper.bmp", "pal1.bmp", "pal4.bmp", "pal8.bmp", "pal8-0.bmp", "pal8topdown.bmp",
                           "rgb24.bmp"}) {
    std::string path = Corpus(std::string("bmp/") + name);
    DibPtr dib = LoadBmpAsDib(path, NoProgress());
    ASSERT_TRUE(dib) << name;
    ExpectSameAsQt(dib.get(), path);
  }
}

TEST(BmpFile, DamagedFilesGiveNoImage) {
  EXPECT_FALSE(LoadBmpAsDib(Corpus("bmp/shortfile.bmp"), NoProgress()));
  EXPECT_FALSE(LoadBmpAsDib(Corpus("bmp/badheadersize.bmp"), NoProgress()));
  EXPECT_FALSE(LoadBmpAsDib(test::TestRoot() + "missing.bmp", NoProgress()));

  std::string good = test::ReadFileBytes(Corpus("bmp/rgb24.bmp"));
  auto withPatch = [&](size_t at, std::vector<uint8_t> bytes) {
    std::string s = good;
    std::memcpy(s.data() + at, bytes.data(), bytes.size());
    return DecodeBmp(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  EXPECT_FALSE(withPatch(0, {'X', 'Y'}));                 // not a bitmap
  EXPECT_FALSE(withPatch(14, {13, 0, 0, 0}));             // header size 13
  EXPECT_FALSE(withPatch(14, {0xFF, 0xFF, 0, 0}));        // header past the end
  EXPECT_FALSE(withPatch(18, {0x80, 0x38, 0x01, 0}));     // 80,000 wide
  EXPECT_FALSE(withPatch(22, {0xFF, 0xFF, 0xFF, 0x7F}));  // rows far past the end
  EXPECT_FALSE(withPatch(10, {0xFF, 0xFF, 0xFF, 0x7F}));  // pixel offset past the end
  EXPECT_FALSE(withPatch(28, {7, 0}));                    // 7 bits per pixel
  EXPECT_FALSE(withPatch(30, {1, 0, 0, 0}));              // run-length compressed 24-bit
  for (size_t cut : {size_t(0), size_t(10), size_t(30), size_t(54), good.size() - 1})
    EXPECT_FALSE(DecodeBmp(reinterpret_cast<const uint8_t*>(good.data()), cut)) << cut;
}

TEST(BmpFile, MagicMbAndPixelGapAndCoreHeader) {
  std::string good = test::ReadFileBytes(Corpus("bmp/pal8.bmp"));
  DibPtr reference = DecodeBmp(reinterpret_cast<const uint8_t*>(good.data()), good.size());
  ASSERT_TRUE(reference);

  std::string mb = good;
  mb[0] = 'M', mb[1] = 'B';
  DibPtr fromMb = DecodeBmp(reinterpret_cast<const uint8_t*>(mb.data()), mb.size());
  ASSERT_TRUE(fromMb);
  EXPECT_EQ(std::memcmp(GetDibBits(fromMb.get()), GetDibBits(reference.get()), 127 * 3), 0);

  // A gap of 100 bytes between the colour table and the rows.
  uint32_t off = ReadLe32(reinterpret_cast<const uint8_t*>(good.data()) + 10);
  std::string gap = good.substr(0, off) + std::string(100, '\x55') + good.substr(off);
  WriteLe32(reinterpret_cast<uint8_t*>(gap.data()) + 10, off + 100);
  DibPtr fromGap = DecodeBmp(reinterpret_cast<const uint8_t*>(gap.data()), gap.size());
  ASSERT_TRUE(fromGap);
  EXPECT_EQ(std::memcmp(GetDibBits(fromGap.get()), GetDibBits(reference.get()), 24 * 127 * 3 / 24), 0);

  // A 2 x 1 core-header file with a three-byte colour table.
  uint8_t core[14 + 12 + 6 + 4] = {'B', 'M'};
  WriteLe32(core + 10, 14 + 12 + 6);
  WriteLe32(core + 14, 12);
  WriteLe16(core + 18, 2);
  WriteLe16(core + 20, 1);
  WriteLe16(core + 22, 1);
  WriteLe16(core + 24, 1);
  core[26] = 1, core[27] = 2, core[28] = 3;        // entry 0: blue 1, green 2, red 3
  core[29] = 40, core[30] = 50, core[31] = 60;     // entry 1
  core[32] = 0x40;                                 // pixels: 0, 1
  DibPtr fromCore = DecodeBmp(core, sizeof core);
  ASSERT_TRUE(fromCore);
  const uint8_t* row = DibRow(fromCore.get(), 0);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 6), (std::vector<uint8_t>{1, 2, 3, 40, 50, 60}));
}

// A 6 x 3 run-length coded bitmap: runs, a literal run, a delta, end codes.
std::string RleFile(int bits) {
  std::vector<uint8_t> codes = bits == 8
      ? std::vector<uint8_t>{3, 1, 0, 3, 2, 3, 1, 0, 0, 0,  // row 0: run 1 1 1, literal 2 3 1 (padded), end of line
                             0, 2, 2, 1, 2, 3, 0, 0,        // move to (2, 2), run 3 3, end of line
                             6, 2, 0, 1}                    // a run past the last row is ignored; end of bitmap
      : std::vector<uint8_t>{5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 0, 2, 0x66, 0, 1};
  const int colors = bits == 8 ? 4 : 16;
  std::vector<uint8_t> f(14 + 40 + 4 * colors);
  f[0] = 'B', f[1] = 'M';
  WriteLe32(&f[10], uint32_t(f.size()));
  WriteLe32(&f[14], 40);
  WriteLe32(&f[18], 6);
  WriteLe32(&f[22], 3);
  WriteLe16(&f[26], 1);
  WriteLe16(&f[28], uint16_t(bits));
  WriteLe32(&f[30], bits == 8 ? 1 : 2);
  WriteLe32(&f[46], uint32_t(colors));
  for (int i = 0; i < colors; ++i) f[54 + 4 * i] = uint8_t(40 * i), f[55 + 4 * i] = uint8_t(255 - 15 * i), f[56 + 4 * i] = uint8_t(i);
  f.insert(f.end(), codes.begin(), codes.end());
  WriteLe32(&f[2], uint32_t(f.size()));
  return std::string(f.begin(), f.end());
}

TEST(BmpFile, RunLengthCodedFilesDecodeLikeAnIndependentReader) {
  std::string dir = test::FreshFolder("bmp_rle");
  // Palette indices of each file's rows, bottom row first; -1 marks a pixel the
  // codes skip, which stays black (other readers leave it undefined).
  const std::vector<std::vector<int>> expected8 = {{1, 1, 1, 2, 3, 1}, {-1, -1, -1, -1, -1, -1}, {-1, -1, 3, 3, -1, -1}};
  const std::vector<std::vector<int>> expected4 = {{1, 2, 1, 2, 1, -1}, {3, 4, 5, -1, -1, -1}, {6, 6, -1, -1, -1, -1}};
  for (int bits : {8, 4}) {
    std::string path = dir + "rle" + std::to_string(bits) + ".bmp";
    test::WriteFileBytes(path, RleFile(bits));
    DibPtr dib = LoadBmpAsDib(path, NoProgress());
    ASSERT_TRUE(dib) << bits;
    ASSERT_EQ(GetDibBitCount(dib.get()), 24);
    ASSERT_EQ(GetDibWidth(dib.get()), 6);
    ASSERT_EQ(GetDibHeight(dib.get()), 3);
    const auto& expected = bits == 8 ? expected8 : expected4;
    for (int y = 0; y < 3; ++y) {
      const uint8_t* row = DibRow(dib.get(), y);
      for (int x = 0; x < 6; ++x) {
        const int i = expected[y][x];
        const std::vector<uint8_t> want = i < 0 ? std::vector<uint8_t>{0, 0, 0}
                                                : std::vector<uint8_t>{uint8_t(40 * i), uint8_t(255 - 15 * i), uint8_t(i)};
        EXPECT_EQ(std::vector<uint8_t>(row + 3 * x, row + 3 * x + 3), want) << bits << " bits at " << x << "," << y;
      }
    }
    // Where the codes do give a pixel, an independent reader agrees.
    QImage qt(QString::fromStdString(path));
    ASSERT_FALSE(qt.isNull());
    qt = qt.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 6; ++x)
        if (expected[y][x] >= 0) {
          EXPECT_EQ(qt.constScanLine(2 - y)[3 * x + 2], uint8_t(40 * expected[y][x]));
        }
  }
  // Codes cut short decode what is there.
  std::string cut = RleFile(8).substr(0, 14 + 40 + 16 + 5);
  EXPECT_TRUE(DecodeBmp(reinterpret_cast<const uint8_t*>(cut.data()), cut.size()));
  // A few bytes claiming 60,000 x 60,000 pixels are refused rather than allocated.
  std::string bomb = RleFile(8);
  WriteLe32(reinterpret_cast<uint8_t*>(bomb.data()) + 18, 60000);
  WriteLe32(reinterpret_cast<uint8_t*>(bomb.data()) + 22, 60000);
  EXPECT_FALSE(DecodeBmp(reinterpret_cast<const uint8_t*>(bomb.data()), bomb.size()));
}

TEST(BmpFile, SaveWritesExactLayoutAndRoundTrips) {
  std::string dir = test::FreshFolder("bmp_save");
  DibPtr dib = CreateDib(5, 3, 24);
  for (int i = 0; i < 3 * 16; ++i) GetDibBits(dib.get())[i] = uint8_t(i * 5);
  ASSERT_TRUE(SaveDibAsBmp(dir + "a.bmp", dib.get(), NoProgress()).ok());
  std::string bytes = test::ReadFileBytes(dir + "a.bmp");
  ASSERT_EQ(bytes.size(), 14u + 40 + 48);
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(ReadLe32(b + 2), 102u);
  EXPECT_EQ(ReadLe32(b + 10), 54u);
  DibPtr back = LoadBmpAsDib(dir + "a.bmp", NoProgress());
  ASSERT_TRUE(back);
  EXPECT_EQ(std::memcmp(back->Data(), dib->Data(), 88), 0);

  DibPtr pal = CreateDib(3, 2, 8);
  ASSERT_TRUE(SaveDibAsBmp(dir + "p.bmp", pal.get(), NoProgress()).ok());
  EXPECT_EQ(test::ReadFileBytes(dir + "p.bmp").size(), 14u + 40 + 1024 + 8);
}

TEST(BmpFile, FailedSaveKeepsOldFileAndReports) {
  std::string dir = test::FreshFolder("bmp_fail");
  test::WriteFileBytes(dir + "old.bmp", "precious");
  DibPtr bad = CreateDib(4, 4, 24);
  bad->Header()->biBitCount = 7;  // no row length: nothing may be written
  EXPECT_FALSE(SaveDibAsBmp(dir + "old.bmp", bad.get(), NoProgress()).ok());
  EXPECT_EQ(test::ReadFileBytes(dir + "old.bmp"), "precious");

  DibPtr good = CreateDib(4, 4, 24);
  const Status status = SaveDibAsBmp(dir + "no/such/x.bmp", good.get(), NoProgress());
  EXPECT_FALSE(status.ok());
  ASSERT_EQ(status.messages().size(), 1u);
  EXPECT_EQ(LoadResString(status.messages()[0].textId), LoadResString(2503));
  EXPECT_EQ(status.messages()[0].caption, dir + "no/such/x.bmp");
  EXPECT_EQ(status.messages()[0].flags, unsigned(platform::MB_ICONWARNING));
}

// Reading reports its progress to the caller's object, piece by piece up to
// 100, in the reading phase; writing in the writing phase.
TEST(BmpFile, ProgressGoesToTheCallersObject) {
  struct Recording : ProgressStop {
    void Progress(int percent, ProgressPhase phase) override { reports.push_back({percent, phase}); }
    std::vector<std::pair<int, ProgressPhase>> reports;
  };
  std::string dir = test::FreshFolder("bmp_progress");
  DibPtr dib = CreateDib(200, 100, 24);  // 60,000 bytes of pixels: two pieces
  Recording writing;
  ASSERT_TRUE(SaveDibAsBmp(dir + "big.bmp", dib.get(), writing).ok());
  ASSERT_FALSE(writing.reports.empty());
  for (const auto& r : writing.reports) EXPECT_EQ(r.second, ProgressPhase::Writing);
  Recording reading;
  ASSERT_TRUE(LoadBmpAsDib(dir + "big.bmp", reading));
  ASSERT_EQ(reading.reports.size(), 2u);
  EXPECT_LT(reading.reports[0].first, 100);
  EXPECT_EQ(reading.reports[1].first, 100);
  for (const auto& r : reading.reports) EXPECT_EQ(r.second, ProgressPhase::Reading);
}

// A FIFO named as a picture or as the logo file is refused at once: opening
// it would wait for a writer for ever.
TEST(PictureFiles, AFifoIsRefusedAtOnce) {
  const std::string folder = test::FreshFolder("core_fifo");
  const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> cases = {
      {"BMP", [](const std::string& f) { return !LoadBmpAsDib(f, NoProgress()); }},
      {"any picture", [](const std::string& f) { return !LoadAnyImageAsDib24(f); }},
      {"logo", [](const std::string& f) { return !LoadLogoImage(f); }},
  };
  for (const auto& [name, fails] : cases) {
    SCOPED_TRACE(name);
    const std::string fifo = test::MakeFifo(folder + "logo.bmp");
    ASSERT_FALSE(fifo.empty());
    bool failed = false;
    EXPECT_TRUE(test::ReturnsWithoutWaiting(fifo, [&] { failed = fails(fifo); }));
    EXPECT_TRUE(failed);
  }
}

}  // namespace
}  // namespace lentiva
