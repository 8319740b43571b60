// A FIFO where a picture or a data file is expected: every reader refuses it
// at once, where opening it would wait for a writer for ever.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/bmp_file.h"
#include "formats/das_file.h"
#include "formats/exif_reader.h"
#include "formats/file_bytes.h"
#include "formats/file_properties.h"
#include "formats/gif_reader.h"
#include "formats/jpeg2000_reader.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_segments.h"
#include "formats/lossless_jpeg.h"
#include "formats/png_file.h"
#include "formats/side_by_side.h"
#include "formats/slide_show_list.h"
#include "formats/slot_loader.h"
#include "formats/temp_files.h"
#include "formats/tiff_file.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/fifo.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Runs a table of readers, each against a FIFO that nobody writes to. Every table entry wraps one
// reader in a function that is true when the reader refused, and the loop makes the FIFO, calls
// the function under a guard against waiting and checks both results. A reader that opens its file
// without looking at its kind first would hang here, so a new reader of user files belongs in the
// table.
TEST(FifoReaders, EveryReaderRefusesAFifoAtOnce) {
  const std::string folder = test::FreshFolder("fifo_readers");
  struct Case {
    const char* name;
    const char* file;  // the FIFO's name: some readers go by the extension
    // The readers report failure in different ways: a null image, false, 0, -1, a status or an own
    // code. Each function turns its reader's way into true for refused, so the loop needs only one
    // check.
    std::function<bool(const std::string&)> fails;
  };
  // Some of the functions below hold a reference to these options and to the folder, so both must
  // live as long as the table.
  const DecodeOptions options = test::TestDecodeOptions();
  const std::vector<Case> cases = {
      {"JPEG", "p.jpg", [](const std::string& f) { return !LoadJpegAsDib(f, nullptr, nullptr, 0, NoProgress()); }},
      {"JPEG turned upright", "p.jpg",
       [](const std::string& f) { return !LoadOrientedJpegAsDib(f, nullptr, nullptr, 0, NoProgress()); }},
      {"JPEG 2000", "p.jp2", [](const std::string& f) { return !LoadJpeg2000AsDib(f, NoProgress()); }},
      {"BMP", "p.bmp", [](const std::string& f) { return !LoadBmpAsDib(f, NoProgress()); }},
      {"TIFF strips", "p.tif", [&](const std::string& f) { return !LoadTiffAsDib(f, options); }},
      {"TIFF as RGBA", "p.tif", [&](const std::string& f) { return !LoadTiffRgbaAsDib(f, options); }},
      {"GIF", "p.gif", [&](const std::string& f) { return !LoadGifAsDib(f, options); }},
      {"PNG", "p.png", [&](const std::string& f) { return !LoadPngAsDib(f, options); }},
      {"every decoder", "p.jpg",
       [&](const std::string& f) {
         // Filled by the decoder and not looked at, because only the missing image counts.
         ImageSourceType type;
         return !DecodeImageFile(f, type, options);
       }},
      {"whole file", "p.bin",
       [](const std::string& f) {
         std::vector<uint8_t> bytes;
         return !ReadWholeFile(f, bytes, 0, {});
       }},
      {"file start", "p.bin",
       [](const std::string& f) {
         std::string bytes;
         return !ReadFileStart(f, 16, bytes);
       }},
      {"Exif", "p.jpg",
       [](const std::string& f) { return ReadJpegExif(f, "", nullptr, nullptr, ExifAccessMode::Read) == ExifCannotOpen; }},
      {"DAS", "p.das",
       [](const std::string& f) {
         DasContents contents;
         return !ReadDasContents(f, false, contents);
       }},
      {"properties", "p.jpg",
       [](const std::string& f) {
         // A real image is handed over, so the -1 cannot come from a missing one.
         DibPtr image = CreateDib(4, 4, 24);
         return ReadFileProperties(f, image.get(), ImageSourceType::Jpeg, 24, 4, 4, "", 0) == -1;
       }},
      {"JPEG header", "p.jpg", [](const std::string& f) { return ReadJpegHeaderInfo(f) == 0; }},
      {"lossless split", "p.jpg",
       [&](const std::string& f) {
         // Zero is the failure here. The two output names lie in the same folder but differ from
         // the FIFO's name.
         return SplitSideBySideJpegLossless(f, folder + "l.jpg", folder + "r.jpg", 0, LosslessParams{}) == 0;
       }},
      {"3Dpic head", "p.jpg", [&](const std::string& f) { return !Write3DpicJpeg(folder + "s.jpg", f).ok(); }},
      {"segments", "p.jpg",
       [](const std::string& f) { return RewriteJpegSegments(f, "", DropApp1, NoStatusSink()) != SegmentsRewritten; }},
      {"slide-show list", "p.txt",
       [](const std::string& f) {
         SlideShowEntry entry;
         return !ReadSlideShowEntry(f, 0, entry).ok();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Several entries share the name p.jpg, so the FIFO is set up anew for each of them, and an
    // empty path means that this did not work.
    const std::string fifo = test::MakeFifo(folder + c.file);
    ASSERT_FALSE(fifo.empty());
    // Starts as false, so a reader that never came back cannot pass for one that refused.
    bool failed = false;
    // Two separate checks: the call has to return without a writer at the other end, and it has to
    // report a failure. A reader that returns at once but claims success fails the second one.
    EXPECT_TRUE(test::ReturnsWithoutWaiting(fifo, [&] { failed = c.fails(fifo); }));
    EXPECT_TRUE(failed);
  }
}

}  // namespace
}  // namespace lentiva
