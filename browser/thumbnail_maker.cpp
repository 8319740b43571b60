/*
 * Makes a browser thumbnail in two steps. DecodeThumbnailPicture picks a reader by the file's
 * kind, trying an embedded preview first and falling back to a full decode and then the plug-ins;
 * RenderThumbnailSquare scales the result with ComputeThumbnailGeometry and paints it on a white
 * square. The orientation travels between the Exif readers and ApplyOrientation through the shared
 * exifOrientation() value, so it has to be reset before a read and used before another read
 * replaces it.
 */
#include "browser/thumbnail_maker.h"

#include <QPainter>

#include "browser/browser_records.h"
#include "core/bmp_file.h"
#include "core/crop_resize.h"
#include "core/dib_qimage.h"
#include "core/orientation.h"
#include "core/progress.h"
#include "formats/das_file.h"
#include "formats/exif_reader.h"
#include "formats/gif_reader.h"
#include "formats/jpeg_reader.h"
#include "formats/png_file.h"
#include "formats/susie_plugin.h"
#include "formats/tiff_file.h"
#include "shell/state/codec_params.h"
#include "shell/state/geometry_params.h"

namespace lentiva {
namespace {

// Turns the picture upright by the orientation the last Exif read left.
void ApplyOrientation(ThumbnailPicture& result) {
  int orientation = exifOrientation();
  // Values outside 2 to 8, including the 100 stored before each read, leave the picture as it was
  // decoded.
  if (orientation < 2 || orientation > 8 || !result.picture) return;
  if (DibPtr turned = ApplyExifOrientation(result.picture.get(), orientation)) result.picture = std::move(turned);
  result.orientation = orientation;
}

// Tries the plug-ins in table order; the first that returns an image wins, and null means that
// none could read the file.
DibPtr DecodeWithPlugins(const std::string& path) {
  SusiePluginTable& table = susiePlugins();
  for (int i = 0; i < table.susiePluginCount(); ++i)
    if (DibPtr dib = LoadImageWithSusiePlugin(path, i)) return dib;
  return nullptr;
}

}  // namespace

// Runs on the thumbnail thread: its loaders report no progress.
ThumbnailPicture DecodeThumbnailPicture(const std::string& path, int thumbnailSize, bool onlyWithExif) {
  ThumbnailPicture result;
  BrowserLoaderKind kind = GetBrowserLoaderKind(path);
  int w = 0, h = 0;
  // A 160 square tries the Exif thumbnail, while a 200 square goes straight to the full decode.
  if (kind == kBrowserJpeg && thumbnailSize <= kLargestExifThumbnailSquare) {
    // Clears what the previous file left. If the read stores nothing, 100 is out of range and no
    // stale turn is applied.
    exifOrientation() = 100;
    std::vector<uint8_t> bytes;
    if (ReadJpegExifThumbnail(path, bytes, &w, &h) == ExifThumbnailWritten && !bytes.empty()) {
      result.picture = LoadJpegMemoryAsDib(bytes.data(), bytes.size(), nullptr, nullptr, 0, NoProgress());
      ApplyOrientation(result);
    }
  } else if (kind == kBrowserDas) {
    // The container's own left thumbnail, read in memory.
    DasContents contents;
    if (ReadDasContents(path, true, contents) && !contents.blocks.empty()) {
      auto [offset, length] = contents.blocks[0];
      // The block's offset and length come from the file, so they are checked against the bytes
      // read before the decoder gets a pointer to them.
      if (offset + length <= contents.bytes.size())
        result.picture = LoadJpegMemoryAsDib(reinterpret_cast<const uint8_t*>(contents.bytes.data()) + offset, length,
                                             &w, &h, 1, NoProgress());
    }
    // Without a usable embedded thumbnail the full decode below treats the container as a JPEG.
    kind = kBrowserJpeg;
  }
  // Set before the full decode, so only embedded thumbnails get the frame and the orientation
  // digit.
  result.fromEmbedded = result.picture != nullptr;
  if (result.picture || onlyWithExif) return result;

  switch (kind) {
    case kBrowserBmp: result.picture = LoadBmpAsDib(path, NoProgress()); break;
    case kBrowserJpeg: {
      exifOrientation() = 100;
      ReadJpegExif(path, std::string(), &w, &h, ExifAccessMode::Read);
      // Kept across the decode and put back afterwards, so that ApplyOrientation sees the value
      // from the Exif read whatever the decode does to the shared one.
      int orientation = exifOrientation();
      result.picture = LoadJpegAsDib(path, &w, &h, thumbnailSize > kLargestExifThumbnailSquare ? 0 : 1, NoProgress());
      exifOrientation() = orientation;
      ApplyOrientation(result);
      break;
    }
    case kBrowserTiff:
      result.picture = LoadTiffAsDib(path, DecodeOptionsOf(shell(), NoProgress()));
      // The RGBA reader is a second attempt, made only when the first reader gives nothing.
      if (!result.picture) result.picture = LoadTiffRgbaAsDib(path, DecodeOptionsOf(shell(), NoProgress()));
      break;
    case kBrowserGif: result.picture = LoadGifAsDib(path, DecodeOptionsOf(shell(), NoProgress())); break;
    case kBrowserPng: result.picture = LoadPngAsDib(path, DecodeOptionsOf(shell(), NoProgress())); break;
    default: break;
  }
  // Reached by kinds without a case above as well as by files whose own reader failed.
  if (!result.picture) result.picture = DecodeWithPlugins(path);
  return result;
}

// The longer side fills the square and the other follows in proportion: 4000 x 3000 at 160 gives
// 160 x 120, with preReduce set because 4000 / 160 = 25. Sizes that are not positive return the
// empty geometry.
ThumbnailGeometry ComputeThumbnailGeometry(int w, int h, int size) {
  ThumbnailGeometry g;
  if (w <= 0 || h <= 0 || size <= 0) return g;
  if (h < w) {
    g.width = size;
    g.height = int(int64_t(size) * h / w);
    // Whole-number division: at 160 the flag starts at a width of 1760, as 1759 / 160 still gives
    // 10.
    g.preReduce = w / size > 10;
  } else {
    g.height = size;
    g.width = int(int64_t(size) * w / h);
    g.preReduce = h / size > 10;
  }
  // Very long pictures would round to nothing: 5000 x 10 at 160 gives a height of 0, raised here
  // to 1.
  g.width = std::max(g.width, 1);
  g.height = std::max(g.height, 1);
  return g;
}

QImage PlaceholderPicture() {
  // A sheet with a folded corner, drawn once.
  static const QImage picture = [] {
    QImage image(26, 32, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QColor(96, 96, 96));
    p.setBrush(QColor(236, 236, 236));
    QPolygon sheet({QPoint(2, 1), QPoint(17, 1), QPoint(24, 8), QPoint(24, 30), QPoint(2, 30)});
    p.drawPolygon(sheet);
    p.drawPolyline(QPolygon({QPoint(17, 1), QPoint(17, 8), QPoint(24, 8)}));
    p.setPen(QColor(160, 160, 160));
    for (int y = 13; y <= 25; y += 4) p.drawLine(6, y, 20, y);
    return image;
  }();
  return picture;
}

QImage RenderThumbnailSquare(const ThumbnailPicture& thumb, int size, bool emptyRecord) {
  QImage square(size, size, QImage::Format_RGB888);
  square.fill(Qt::white);
  if (!thumb.picture) {
    if (!emptyRecord) {
      QPainter p(&square);
      // Keeps the placeholder's 26:32 shape at full height: a 160 square gets a width of 130,
      // starting at x = 15.
      int w = size * 26 / 32;
      p.drawImage(QRect((size - w) / 2, 0, w, size), PlaceholderPicture());
    }
    return square;
  }
  const PackedDib* dib = thumb.picture.get();
  DibPtr converted;
  // The steps below work on 24-bit pixels. The converted copy must live as long as dib points to
  // it.
  if (GetDibBitCount(dib) != 24) {
    converted = ConvertDibTo24Bit(dib);
    if (!converted) return square;
    dib = converted.get();
  }
  ThumbnailGeometry g = ComputeThumbnailGeometry(GetDibWidth(dib), GetDibHeight(dib), size);
  DibPtr reduced;
  if (g.preReduce) {
    // The scaling further down only picks nearest pixels, so a strong reduction is done here at
    // high quality, straight to the final size. If it fails, the full picture is scaled instead.
    reduced = CropResizeDib(Boxes(nullptr), dib, g.width, g.height, OverlapOrigins{}, 0, ResampleQuality::High);
    if (reduced) dib = reduced.get();
  }
  QImage picture = DibToBgrImage(dib);
  if (picture.isNull()) return square;
  picture = picture.scaled(g.width, g.height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  QRect at((size - g.width) / 2, (size - g.height) / 2, g.width, g.height);
  QPainter p(&square);
  p.drawImage(at.topLeft(), picture);
  if (thumb.fromEmbedded) {
    // Black, white, black from the outside in, on the picture's own edge.
    const QColor colours[3] = {Qt::black, Qt::white, Qt::black};
    for (int i = 0; i < 3; ++i) {
      QRect r = at.adjusted(i, i, -i, -i);
      if (r.width() <= 0 || r.height() <= 0) break;
      p.setPen(colours[i]);
      p.setBrush(Qt::NoBrush);
      // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size,
      // hence the -1 that keeps each ring inside r.
      p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    if (thumb.orientation >= 2 && thumb.orientation <= 8) {
      QFont font = p.font();
      font.setPixelSize(12);
      p.setFont(font);
      p.setPen(Qt::black);
      // Starts 3 pixels in, just inside the three one-pixel rings.
      QRect box(at.left() + 3, at.top() + 3, 12, 14);
      p.fillRect(box, Qt::white);
      p.drawText(box, Qt::AlignCenter, QString::number(thumb.orientation));
    }
  }
  return square;
}

}  // namespace lentiva
