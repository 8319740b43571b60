// The bytes every save kind writes for a small pair, held against the files
// written before the save paths were sped up: a faster encoder, composition
// or container writer must leave each file as it was. When a change is meant
// to alter a file, LENTIVA_PRINT_SAVED_BYTES=1 prints the new table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>

#include "core/bmp_file.h"
#include "core/color_reduction.h"
#include "core/temp_folder.h"
#include "formats/das_file.h"
#include "formats/gif_writer.h"
#include "formats/jpeg_writer.h"
#include "formats/mpo_file.h"
#include "formats/png_file.h"
#include "formats/tiff_file.h"
#include "stereo/stereo_output.h"
#include "test_eyes.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// FNV-1a of a file's bytes; of a PNG, every chunk but the time it was written.
uint64_t Fnv1a(const std::string& path) {
  std::string bytes = test::ReadFileBytes(path);
  // rfind with position 0 can match at the start alone, so this is a prefix test. The chunks begin
  // after the 8 signature bytes.
  if (bytes.rfind("\x89PNG", 0) == 0)
    for (size_t at = 8; at + 12 <= bytes.size();) {
      // A PNG chunk opens with its data length, high byte first. The cast to uint8_t has to come
      // before the widening: where char is signed, a byte of 0x80 or more would otherwise spread
      // its sign over the upper bits.
      const size_t length = (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
                            (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint8_t(bytes[at + 3]);
      if (bytes.compare(at + 4, 4, "tIME") == 0) {
        // The 12 bytes beside the data are the length, the type and the CRC. A tIME chunk holds 7
        // bytes of data, so 19 bytes go. PNG allows one such chunk, so the search can stop here.
        bytes.erase(at, length + 12);
        break;
      }
      at += length + 12;
    }
  uint64_t h = 1469598103934665603ull;
  // The product wraps at 64 bits, which is well defined for unsigned numbers. Going through
  // unsigned char keeps the hash the same whether or not char is signed.
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  // Empty contents give 0 instead of the bare starting value, so they stand out in a printed
  // table.
  return bytes.empty() ? 0 : h;
}

// The containers store their eyes' file times: fixed ones keep the bytes still.
void FixFileTimes(const std::string& path) {
  // utimensat takes the access time first and the modification time second; both are set.
  const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  // ASSERT_EQ needs a function returning void, and a failure leaves this helper but not the test
  // that called it.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Photo-like eyes: smooth gradients, a little noise, the right one shifted.
DibPtr Eye(int shift) {
  // The shift enters the noise seed and the red ramp; green and blue have the same slopes in both
  // eyes.
  uint32_t noise = 777u + uint32_t(shift);
  return test::FilledEye(48, 36, [&](int x, int y) {
    // The state is carried from pixel to pixel, so the picture depends on the order in which
    // FilledEye visits them. A change of that order would alter the hashes although no writer had
    // changed.
    noise = noise * 1664525u + 1013904223u;
    // The top three bits give noise from 0 to 7.
    const int n = int(noise >> 29);
    return test::Px{(x + shift) * 5 + n, y * 7 + n, ((x + y) * 3) & 0xFF};
  });
}

// One row of the table of known files: the name without its folder, and the hash from Fnv1a.
struct Saved {
  const char* name;
  uint64_t bytes;
};

// Works in one pass: fix the settings that reach the files, compose and save, collect name and
// hash in got, put the settings back, then compare got with the table by position. A new save
// therefore needs its table row at the same place in the order.
TEST(SavedBytes, EverySaveKindWritesWhatItWroteBefore) {
  const std::string dir = test::FreshFolder("saved_bytes");
  if (RunTempFolderName().empty()) SetRunTempFolderName("lva_saved_bytes");  // the writers' scratch files
  const int samplingBefore = test::TestSampling();
  ExifTemplateParams& templates = test::TestTemplates();
  // templates is a reference to the shared settings, so a real copy is needed to restore them at
  // the end.
  const ExifTemplateParams templatesBefore = templates;
  test::TestSampling() = 0;
  templates.nMpotype = 1, templates.n3Dtime = 1;  // the MPO's Exif date from the setting, not the clock
  templates.mpoExifDateTime = {2024, 5, 6, 7, 8, 9};
  ImageSlot left, right;
  left.image = Eye(0), right.image = Eye(3);
  left.loaded = right.loaded = 1;
  // The pair holds pointers to the two slots, which have to stay alive and in place while it is
  // used.
  const StereoPair pair{&left, &right};

  struct Mode {
    const char* name;
    int mode, colorKind;
  };
  // colorKind matters to the ColorAnaglyph rows, which differ in nothing else; the other rows pass
  // 0.
  const Mode modes[] = {{"sbs", SideBySide, 0},          {"above", AboveBelow, 0},
                        {"rows", InterlacedRows, 0},      {"columns", InterlacedColumns, 0},
                        {"gray", GrayAnaglyph, 0},        {"redcyan", ColorAnaglyph, ColorRedCyan},
                        {"halfcolor", ColorAnaglyph, HalfColorRedCyan}, {"optimized", ColorAnaglyph, Optimized},
                        {"dubois", ColorAnaglyph, Dubois}, {"mirror", MirrorRight, 0},
                        {"rirodazav", Rirodazav, 0}};
  std::vector<std::pair<std::string, uint64_t>> got;
  for (const Mode& m : modes) {
    // Made anew for each mode, so no setting carries over from the one before.
    ComposeParams params;
    params.anaglyph.grayKind = RedCyan, params.anaglyph.colorKind = m.colorKind;
    DibPtr out = ComposeStereoOutput(pair, m.mode, 2, 1, 0, params);
    ASSERT_TRUE(out) << m.name;
    const std::string base = dir + m.name;
    ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsJpeg(base + ".jpg", out.get(), JpegSaveKind::Colour, 92, test::TestJpegParams(), NoProgress())), 1);
    got.emplace_back(std::string(m.name) + ".jpg", Fnv1a(base + ".jpg"));
    // Five of the eleven modes pass here, side by side and the four colour anaglyphs. They add six
    // files each, so the modes give 11 + 30 = 41 entries.
    if (m.mode == SideBySide || m.mode == ColorAnaglyph) {
      ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsJpeg(base + ".grey.jpg", out.get(), JpegSaveKind::Grey, 80, test::TestJpegParams(), NoProgress())), 1);
      ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsJpeg(base + ".444.jpg", out.get(), JpegSaveKind::ColourNoSubsampling, 95, test::TestJpegParams(), NoProgress())), 1);
      ASSERT_TRUE(SaveDibAsBmp(base + ".bmp", out.get(), NoProgress()).ok());
      ASSERT_TRUE(SaveDibAsPng(base + ".png", out.get(), NoProgress()).ok());
      ASSERT_TRUE(SaveDibAsTiff(base + ".tif", out.get(), 0, NoProgress()).ok());
      // A GIF stores palette indices, so the colours are reduced first. Its hash therefore covers
      // the colour reduction as well as the GIF writer.
      DibPtr palette = ReduceDibColors(out.get(), ReductionParams{}, NoProgress());
      ASSERT_TRUE(palette);
      ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsGif(base + ".gif", palette.get(), NoProgress())), 1);
      // Appends in the order of the table rows, whatever the order of the saves above.
      for (const char* kind : {".grey.jpg", ".444.jpg", ".bmp", ".png", ".tif", ".gif"})
        got.emplace_back(std::string(m.name) + kind, Fnv1a(base + kind));
    }
  }
  // The containers, from one JPEG per eye.
  ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsJpeg(dir + "l.jpg", left.image.get(), JpegSaveKind::Colour, 92, test::TestJpegParams(), NoProgress())), 1);
  ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsJpeg(dir + "r.jpg", right.image.get(), JpegSaveKind::Colour, 92, test::TestJpegParams(), NoProgress())), 1);
  // Both JPEG files were written a moment ago and carry the current time, which would make the
  // containers differ from run to run.
  FixFileTimes(dir + "l.jpg");
  FixFileTimes(dir + "r.jpg");
  ASSERT_EQ(test::ShowStatusBoxes(WriteMpoFile(dir + "pair.mpo", dir + "l.jpg", dir + "r.jpg", test::TestMpoParams(), NoProgress(), test::TestBoxes(), test::TestBoxes())), 1);
  got.emplace_back("pair.mpo", Fnv1a(dir + "pair.mpo"));
  // The save command's MPO: the eyes encoded in memory, thumbnails from their pixels.
  MpoEye eyes[2];
  ASSERT_TRUE(EncodeMpoEye(left.image.get(), 92, eyes[0], test::TestJpegParams(), NoProgress()) && EncodeMpoEye(right.image.get(), 92, eyes[1], test::TestJpegParams(), NoProgress()));
  ASSERT_TRUE(WriteMpoFromEyes(dir + "eyes.mpo", eyes[0], eyes[1], test::TestTemplateParams(), test::TestBoxes(), test::TestBoxes()).ok());
  got.emplace_back("eyes.mpo", Fnv1a(dir + "eyes.mpo"));
  // The same eyes encoded straight into the file.
  const ImageSlot* slots[2] = {&left, &right};
  // The callback hands out the picture for index 0 or 1 as a borrowed pointer; the slots keep
  // ownership. The table expects the same hash as for eyes.mpo, so both routes must give identical
  // files.
  ASSERT_TRUE(WriteMpoFromPictures(dir + "streamed.mpo", 92, test::TestJpegParams(), test::TestTemplateParams(), NoProgress(), test::TestBoxes(), test::TestBoxes(), [&](int i) { return slots[i]->image.get(); }).ok());
  got.emplace_back("streamed.mpo", Fnv1a(dir + "streamed.mpo"));
  // And with the second eye encoded beside the first.
  ASSERT_TRUE(WriteMpoFromPictures(dir + "beside.mpo", 92, test::TestJpegParams(), test::TestTemplateParams(), NoProgress(), test::TestBoxes(), test::TestBoxes(), [&](int i) { return slots[i]->image.get(); }, true).ok());
  // Compared with the streamed file directly and not added to got, so it has no row in the table.
  EXPECT_EQ(Fnv1a(dir + "beside.mpo"), Fnv1a(dir + "streamed.mpo"));
  FixFileTimes(dir + "l.jpg");  // reading them for the MPO moved their access times
  FixFileTimes(dir + "r.jpg");
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, dir + "pair.das", dir + "l.jpg", dir + "r.jpg", 2, 1, test::TestJpegParams(), NoProgress()), 1);
  got.emplace_back("pair.das", Fnv1a(dir + "pair.das"));
  // Placed after the last save, since the writers above are to run with the fixed settings, and
  // needed so that later tests in this process find the earlier ones.
  test::TestSampling() = samplingBefore, templates = templatesBefore;

  // The variable just has to exist; its value is not looked at. Printing comes before the
  // comparison, so the new rows appear even when the number of entries no longer matches and the
  // test stops there.
  if (std::getenv("LENTIVA_PRINT_SAVED_BYTES"))
    for (const auto& [name, bytes] : got) std::printf("      {\"%s\", 0x%016llxull},\n", name.c_str(), (unsigned long long)bytes);
  // The rows for optimized repeat the hashes of redcyan in all seven formats, so the two kinds are
  // expected to compose the same picture here. There are 45 rows: 41 from the modes and 4
  // containers.
  const std::vector<Saved> expected = {
      {"sbs.jpg", 0x029828e1e65ae8d3ull},
      {"sbs.grey.jpg", 0x5b952cd563a19257ull},
      {"sbs.444.jpg", 0x7e4b2e643c09824eull},
      {"sbs.bmp", 0x33ee1ac46ba889a2ull},
      {"sbs.png", 0x7c6a45dca2ec7c13ull},
      {"sbs.tif", 0xb790f9ec9ebf3edeull},
      {"sbs.gif", 0xc6660019febdd909ull},
      {"above.jpg", 0x713dbe36f4113b6bull},
      {"rows.jpg", 0x50fb9052d92f3a14ull},
      {"columns.jpg", 0x8fbf75f63610f996ull},
      {"gray.jpg", 0xf03bae6692392e46ull},
      {"redcyan.jpg", 0xb9ea67309105ff90ull},
      {"redcyan.grey.jpg", 0xbdd3e8c407e96802ull},
      {"redcyan.444.jpg", 0xc1d74cbd20e6a9a9ull},
      {"redcyan.bmp", 0x473aa4e4638e709full},
      {"redcyan.png", 0xed54bb60cb97d22full},
      {"redcyan.tif", 0xce5550e03f8ba404ull},
      {"redcyan.gif", 0x6ea990fe3f04bca5ull},
      {"halfcolor.jpg", 0x6cc0e7d55df8e7b3ull},
      {"halfcolor.grey.jpg", 0xa910702e1959dfaaull},
      {"halfcolor.444.jpg", 0x6346c8474ec3a6efull},
      {"halfcolor.bmp", 0xdd3ce721250ac242ull},
      {"halfcolor.png", 0xe9ca610f74a3d4aeull},
      {"halfcolor.tif", 0xadc9eaa4b61a2aa5ull},
      {"halfcolor.gif", 0xfbb52520961f19b6ull},
      {"optimized.jpg", 0xb9ea67309105ff90ull},
      {"optimized.grey.jpg", 0xbdd3e8c407e96802ull},
      {"optimized.444.jpg", 0xc1d74cbd20e6a9a9ull},
      {"optimized.bmp", 0x473aa4e4638e709full},
      {"optimized.png", 0xed54bb60cb97d22full},
      {"optimized.tif", 0xce5550e03f8ba404ull},
      {"optimized.gif", 0x6ea990fe3f04bca5ull},
      {"dubois.jpg", 0x6fd34f87a70f0e1eull},
      {"dubois.grey.jpg", 0xf0a7cecf6c82bf3full},
      {"dubois.444.jpg", 0x91279116cb05876aull},
      {"dubois.bmp", 0x5d456f4184a0ca2eull},
      {"dubois.png", 0x3265b19c6b4b7d43ull},
      {"dubois.tif", 0xf85d1ec6866aa7f5ull},
      {"dubois.gif", 0x403429cc43f7eb8cull},
      {"mirror.jpg", 0x832fdb9d741bd9fdull},
      {"rirodazav.jpg", 0xb97b5a0a84bc019full},
      {"pair.mpo", 0x336426bf55ec9bb0ull},
      {"eyes.mpo", 0x00cbd420c760c29full},
      {"streamed.mpo", 0x00cbd420c760c29full},
      {"pair.das", 0x013bba15f8d89bf9ull},
  };
  // Has to stop the test on a mismatch, because the loop indexes both lists up to the length of
  // got.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // The left side is a std::string, so this compares the text and not two pointers. A name that
    // differs points to a changed order, a hash alone to changed bytes.
    EXPECT_EQ(got[i].first, expected[i].name);
    EXPECT_EQ(got[i].second, expected[i].bytes) << got[i].first << " is not the file it was";
  }
}

}  // namespace
}  // namespace lentiva
