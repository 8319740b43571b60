// libFuzzer target over the JPEG metadata code that reads untrusted bytes:
// the header reading and writing (with the MP index patch), the segment walk
// of the rewriter (every edit) and the Exif marker scan and IFD walk. Built by `make fuzz`; not part of the tests.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/exif_reader.h"
#include "formats/jpeg_header.h"
#include "formats/jpeg_segments.h"

namespace {

class CountingSink : public lentiva::SegmentSink {
 public:
  bool Write(const uint8_t*, size_t size) override {
    written += size;
    return true;
  }
  size_t written = 0;
};

const int kEdits[] = {lentiva::InsertPreparedApp1, lentiva::DropApp0, lentiva::DropApp1, lentiva::ExportApp1,
                      lentiva::ImportApp1, lentiva::InsertMpoIndexApp2, lentiva::InsertMpoAttributeApp2,
                      lentiva::Normalise};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lentiva;
  if (size < 1) return 0;
  int edit = kEdits[data[0] % (sizeof(kEdits) / sizeof(kEdits[0]))];
  ++data;
  --size;

  // The walk reads the file from its third byte; its own copy keeps the
  // scratch buffer free for the merges.
  std::vector<uint8_t> file(data, data + size);
  std::vector<uint8_t> insert(100, 0xAB);
  CountingSink sink;
  std::vector<uint8_t> exported;
  if (file.size() >= 2) WalkJpegSegments(file.data(), file.size(), edit, insert.data(), insert.size(), sink, &exported);

  // The header written again without its first block: every later block
  // moves, and an MP index with them.
  JpegHeader header;
  const int read = file.size() >= 2 ? ReadJpegHeader(file.data(), file.size(), file.size(), header) : JpegHeaderNotJpeg;
  if ((read == JpegHeaderRead || read == JpegHeaderNoScan) && !header.blocks.empty()) {
    if (header.end > file.size()) std::abort();
    std::vector<JpegHeaderPiece> pieces;
    for (size_t i = 1; i < header.blocks.size(); ++i) {
      const JpegBlock& b = header.blocks[i];
      if (b.offset + b.size > header.end) std::abort();
      pieces.push_back({file.data() + b.offset, b.size, b.offset});
    }
    std::vector<uint8_t> out;
    WriteJpegHeader(header, pieces, out);
  }

  size_t fill = std::min<size_t>(size, 65535);
  std::memcpy(jpegSegmentBuffer(), data, fill);
  jpegSegmentBufferFill() = int32_t(fill);
  for (ExifAccessMode mode : {ExifAccessMode::Read, ExifAccessMode::WriteOrientation}) {
    int width = 0, height = 0;
    uint32_t tiff = 0;
    if (ScanJpegMarkers(&width, &height, &tiff) == 1 && tiff != 0 && ReadExifIfds(tiff, mode) == 1) {
      // A thumbnail the reader reports always lies inside the bytes read.
      if (size_t(exifThumbnailOffset()) + exifThumbnailLength() > fill) std::abort();
    }
  }
  return 0;
}
