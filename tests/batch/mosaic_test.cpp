// The mosaic: canvas sizes and placing, the averaged overlap, clipping of
// pieces that do not fit, the colour matching guards, and the run's files.
#include "batch/mosaic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "batch/batch_lists.h"
#include "batch/mosaic_session.h"
#include "core/bmp_file.h"
#include "core/logo.h"
#include "core/settings.h"
#include "shell/base/frame_state.h"
#include "tests/support/fifo.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {
namespace fs = std::filesystem;

// Blue channel = value(x) for every row.
DibPtr Picture(int w, int h, const std::function<int(int)>& value) {
  DibPtr dib = CreateDib(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows of a 24-bit DIB are padded to a multiple of four bytes, so the step between rows
      // comes from GetDibRowBytes and not from 3 * w: a picture 3 columns wide has 9 bytes of
      // pixels but 12 bytes per row.
      uint8_t* p = GetDibBits(dib.get()) + y * GetDibRowBytes(w, 24) + 3 * x;
      // The value is cut to one byte, so a maker has to stay within 0..255; the ramp x / 4 over
      // 1,000 columns ends at 249 and still fits.
      p[0] = uint8_t(value(x)), p[1] = 7, p[2] = 9;
    }
  return dib;
}

// Here y counts rows as they lie in memory, row 0 being the bottom one. The pixel size is taken to
// be 24 bits and nothing is range-checked, so x and y must lie inside the picture.
int Blue(const PackedDib* dib, int x, int y) { return GetDibBits(dib)[y * GetDibRowBytes(GetDibWidth(dib), 24) + 3 * x]; }

// Pictures made in memory, looked up by path in place of files. A path without a maker gives an
// empty DibPtr, which plays the unreadable file. The load function keeps a pointer to this object,
// so it must outlive the hosts it hands out.
struct Pictures {
  std::map<std::string, std::function<DibPtr()>> makers;
  int loads = 0;
  MosaicHost Host() {
    MosaicHost h;
    h.load = [this](const std::string& path) {
      ++loads;
      auto it = makers.find(path);
      return it == makers.end() ? DibPtr() : it->second();
    };
    return h;
  }
};

TEST(Mosaic, FilesWithoutCropAreMeasuredAndPlaced) {
  Pictures pics;
  pics.makers["a"] = [] { return Picture(100, 50, [](int) { return 100; }); };
  pics.makers["b"] = [] { return Picture(120, 60, [](int) { return 200; }); };
  pics.makers["c"] = [] { return Picture(80, 40, [](int) { return 50; }); };
  MosaicOptions o;
  o.overlap = 10;
  DibPtr canvas;
  ASSERT_EQ(BuildMosaic({{"a"}, {"b"}, {"c"}}, o, false, {}, pics.Host(), canvas), MosaicPassResult::Built);
  // Two joints of 10 columns are shared: 100 + 120 + 80 - 2 * 10 = 280. The tallest piece sets the
  // height, 60. Piece a covers columns 0..99, b 90..209 and c 200..279.
  ASSERT_EQ(GetDibWidth(canvas.get()), 280);
  ASSERT_EQ(GetDibHeight(canvas.get()), 60);
  EXPECT_EQ(Blue(canvas.get(), 50, 5), 100);
  // Lower pieces are centred vertically: a is 50 high, so it starts at (60 - 50) / 2 = 5 and
  // leaves the rows below it black.
  EXPECT_EQ(Blue(canvas.get(), 50, 4), 0);  // piece a's bottom row is row 5
  // Column 95 lies in the joint 90..99, where both pictures count for half: (100 + 200) / 2 = 150.
  EXPECT_EQ(Blue(canvas.get(), 95, 30), 150);
  EXPECT_EQ(Blue(canvas.get(), 95, 2), 100);  // averaged with the black canvas
  EXPECT_EQ(Blue(canvas.get(), 150, 0), 200);
  // Second joint, columns 200..209: (200 + 50) / 2 = 125. Piece c is 40 high and starts at row 10,
  // so one row lower b keeps its full 200: averaging touches just the rows the new piece covers.
  EXPECT_EQ(Blue(canvas.get(), 205, 10), 125);
  EXPECT_EQ(Blue(canvas.get(), 205, 9), 200);
  EXPECT_EQ(Blue(canvas.get(), 250, 30), 50);
  // Overlap 0 averages nothing.
  o.overlap = 0;
  // Without a joint the widths simply add up, 100 + 120 = 220, and column 100 is the first one of
  // b.
  ASSERT_EQ(BuildMosaic({{"a"}, {"b"}}, o, false, {}, pics.Host(), canvas), MosaicPassResult::Built);
  EXPECT_EQ(GetDibWidth(canvas.get()), 220);
  EXPECT_EQ(Blue(canvas.get(), 99, 30), 100);
  EXPECT_EQ(Blue(canvas.get(), 100, 30), 200);
}

TEST(Mosaic, CropBoxCutsEachPieceWithItsOverlap) {
  Pictures pics;
  for (const char* n : {"a", "b", "c"}) pics.makers[n] = [] { return Picture(400, 250, [](int x) { return x / 2; }); };
  MosaicOptions o;
  o.crop = true;
  // The box is 200 columns wide, and that is the distance between pieces. The overlap is cut in
  // addition, to the right of the box, so piece a brings picture columns 100..319 and its last 20
  // lie under the start of b.
  o.cropLeft = 100, o.cropTop = 0, o.cropRight = 300, o.cropBottom = 200;
  o.overlap = 20;
  DibPtr canvas;
  ASSERT_EQ(BuildMosaic({{"a"}, {"b"}, {"c"}}, o, false, {}, pics.Host(), canvas), MosaicPassResult::Built);
  // Three steps of 200. The last piece has no neighbour to overlap, so it brings no extra columns
  // and the overlap does not change the canvas width.
  ASSERT_EQ(GetDibWidth(canvas.get()), 600);
  ASSERT_EQ(GetDibHeight(canvas.get()), 200);
  EXPECT_EQ(Blue(canvas.get(), 0, 0), 50);      // picture column 100
  // Canvas column 210 is picture column 310 in a (value 155) and column 110 in b, which starts at
  // 200 (value 55); their average is 105.
  EXPECT_EQ(Blue(canvas.get(), 210, 0), 105);   // (column 310 + column 110) / 2
  EXPECT_EQ(Blue(canvas.get(), 450, 0), 75);    // last piece, column 150
  EXPECT_EQ(Blue(canvas.get(), 599, 199), 149); // the last piece ends at 300
  // An unreadable middle piece keeps its place, black.
  pics.makers.erase("b");
  ASSERT_EQ(BuildMosaic({{"a"}, {"b"}, {"c"}}, o, false, {}, pics.Host(), canvas), MosaicPassResult::Built);
  // Column 300 belongs to b alone, as a ends at 219 and c starts at 400. The places of the others
  // come from the box and not from what was loaded, so c still shows 75 at column 450.
  EXPECT_EQ(Blue(canvas.get(), 300, 0), 0);
  EXPECT_EQ(Blue(canvas.get(), 450, 0), 75);

  // List mode: strips of 250, the dialog's width (230) and 240.
  o.listMode = true;
  o.cropRight = 330;
  // An entry's own number gives its strip width whatever its sign, and 0 falls back on the box:
  // 250 + (330 - 100) + 240 = 720. The right edges follow as 100 + 250, 100 + 230 and 100 + 240.
  const std::vector<MosaicPiece> list = {{"a", 250}, {"b", 0}, {"c", -240}};
  EXPECT_EQ(CroppedMosaicSize(list, o).width, 720);
  EXPECT_EQ(MosaicPieceRight(list[0], o), 350);
  EXPECT_EQ(MosaicPieceRight(list[1], o), 330);
  EXPECT_EQ(MosaicPieceRight(list[2], o), 340);
  // The mirrored strip of a 1,000-column picture cut at 100..300.
  o.listMode = false;
  o.cropRight = 300;
  // Mirroring swaps the edges: left = 1000 - 300 and right = 1000 - 100. With list mode off, the
  // 250 stored in the first entry is ignored and the width is that of the box.
  const MirroredStrip s = MirroredMosaicStrip(list, o, 1000);
  EXPECT_EQ(s.width, 200);
  EXPECT_EQ(s.left, 700);
  EXPECT_EQ(s.right, 900);
}

TEST(Mosaic, PiecesThatDoNotFitAreClipped) {
  DibPtr canvas = CreateDib(50, 20, 24);
  DibPtr tall = Picture(30, 60, [](int) { return 9; });
  DibPtr narrow = Picture(3, 10, [](int) { return 9; });
  // The arguments after the piece are its column, its row and the overlap. Canvas row 0 meets
  // piece row 20 here, and columns 10..14 are averaged while 15..39 are copied.
  BlendOverlapColumns(canvas.get(), tall.get(), 10, -20, 5);    // taller than the canvas
  // Only columns 48 and 49 and rows 15..19 fall on the canvas. The piece's 3 columns all lie
  // within the overlap of 8, so they are averaged with black: (0 + 9) / 2 = 4 in whole numbers.
  BlendOverlapColumns(canvas.get(), narrow.get(), 48, 15, 8);   // narrower than the overlap, past the corner
  BlendOverlapColumns(canvas.get(), tall.get(), 70, 0, 5);      // right of the canvas
  // Piece columns 25..29 land on canvas columns 0..4. The averaged columns, 0..4 of the piece, are
  // off the canvas, so what remains is copied at its full value, 9.
  BlendOverlapColumns(canvas.get(), tall.get(), -25, 0, 5);     // partly left of it
  BlendOverlapColumns(canvas.get(), nullptr, 0, 0, 5);
  EXPECT_EQ(Blue(canvas.get(), 20, 19), 9);
  EXPECT_EQ(Blue(canvas.get(), 49, 19), 4);  // averaged
  EXPECT_EQ(Blue(canvas.get(), 4, 0), 9);
  // A crop box outside every picture still builds a (black) canvas.
  Pictures pics;
  pics.makers["a"] = [] { return Picture(40, 30, [](int) { return 1; }); };
  MosaicOptions o;
  o.crop = true;
  // The box starts at column 500 of a picture 40 wide, and the overlap of 600 is larger than the
  // 400-column strip itself, so both the cutting and the joining have to cope with empty ranges.
  o.cropLeft = 500, o.cropRight = 900, o.cropBottom = 500;
  o.overlap = 600;
  DibPtr out;
  EXPECT_EQ(BuildMosaic({{"a"}, {"a"}}, o, false, {}, pics.Host(), out), MosaicPassResult::Built);
}

TEST(Mosaic, ColourMatchingGuards) {
  DibPtr canvas = Picture(40, 20, [](int x) { return x; });
  // The length is passed explicitly because the pixels contain zero bytes (column 0 has blue 0),
  // at which a plain C string would end. 40 columns take 120 bytes, so a copy holds 2,400.
  const std::string before(reinterpret_cast<const char*>(GetDibBits(canvas.get())), GetDibRowBytes(40, 24) * 20);
  DibPtr reference = Picture(60, 20, [](int) { return 200; });
  auto same = [&] {
    return std::string(reinterpret_cast<const char*>(GetDibBits(canvas.get())), GetDibRowBytes(40, 24) * 20) == before;
  };
  // The functions return 1 whether or not they change anything, so the return value cannot show
  // that a guard held; comparing the canvas bytes does.
  EXPECT_EQ(MatchOverlapColoursLeft(nullptr, canvas.get(), reference.get(), 9, 4), 1);
  EXPECT_TRUE(same());
  EXPECT_EQ(MatchOverlapColoursRight(nullptr, canvas.get(), reference.get(), 59, 4), 1);  // one column right of L
  EXPECT_TRUE(same());
  // The counterpart of the refused call above: a position inside the picture does alter the
  // canvas, which shows that the comparison can notice a change.
  EXPECT_EQ(MatchOverlapColoursRight(nullptr, canvas.get(), reference.get(), 30, 4), 1);
  EXPECT_FALSE(same());
  EXPECT_EQ(MatchOverlapColoursLeft(nullptr, canvas.get(), reference.get(), 20, 4), 1);
}

struct RunFixture {
  std::string dir;
  Pictures pics;
  std::vector<std::pair<std::string, std::string>> opened;
  // Besides loading, this host records the pair of names handed to the opening step, left first.
  // Both functions point back to the fixture, so a host must not be used after it is gone.
  MosaicRunHost Host() {
    MosaicRunHost h;
    h.load = [this](const std::string& p) {
      auto it = pics.makers.find(p);
      return it == pics.makers.end() ? DibPtr() : it->second();
    };
    h.open = [this](const std::string& l, const std::string& r) { opened.emplace_back(l, r); };
    return h;
  }
  // The pictures exist only in the map, under their full path; the folder itself receives what a
  // run writes. The mosaic state is shared by the whole process, so it is reset here, before a
  // test fills in its own options.
  explicit RunFixture(const std::string& name) {
    dir = test::FreshFolder(name);
    for (const char* n : {"p1.jpg", "p2.jpg"})
      pics.makers[dir + n] = [] { return Picture(1000, 300, [](int x) { return x / 4; }); };
    mosaicState() = MosaicState{};
  }
};

TEST(MosaicRun, MirroredPairIsWrittenAndOpenedAsLeftAndRight) {
  RunFixture fx("mosaic_run");
  MosaicState& s = mosaicState();
  s.outputPath = "pano.jpg";  // taken in the dialog's folder
  s.crop = 1;
  s.cropLeft = 100, s.cropRight = 300, s.cropBottom = 200;
  s.symmetric = 1;
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(platform::IDYES);
  // The quality text "0" is not used as it stands: the run ends with 70, both in the frame state
  // and in the stored setting.
  EXPECT_EQ(RunMosaic({{fx.dir + "p2.jpg"}, {fx.dir + "p1.jpg"}}, fx.dir, "0", fx.Host()), MosaicRunResult::Finished);
  EXPECT_EQ(boxes.shown()[0].text, "Connection de 2 fichiers. Voulez-vous continuer ?");
  ASSERT_EQ(fx.opened.size(), 1u);
  EXPECT_EQ(fx.opened[0].first, fx.dir + "pano_l.jpg");
  EXPECT_EQ(fx.opened[0].second, fx.dir + "pano_r.jpg");
  // FF D8 is the marker that opens a JPEG file.
  EXPECT_EQ(test::ReadFileBytes(fx.dir + "pano_l.jpg").substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(frame().nQuality, 70);
  EXPECT_EQ(ReadSettingInt("nQuality"), 70);

  // Again: both files exist; the mirrored one is asked for too.
  boxes.Answer(platform::IDYES);
  // The three answers in order: yes to starting, yes to replacing pano_r.jpg, no to replacing
  // pano_l.jpg. The last caption shown confirms that the left file is asked about last.
  boxes.Answer(platform::IDYES);
  boxes.Answer(platform::IDNO);
  const std::string left = test::ReadFileBytes(fx.dir + "pano_l.jpg");
  RunMosaic({{fx.dir + "p1.jpg"}}, fx.dir, "100", fx.Host());
  EXPECT_EQ(boxes.shown().back().caption, fx.dir + "pano_l.jpg");
  EXPECT_EQ(test::ReadFileBytes(fx.dir + "pano_l.jpg"), left);
  EXPECT_EQ(fx.opened.back().first, "");  // only the right file was written

  // Without "Recadrer" the single mosaic is pano_r; a png name gets BMP bytes.
  s.crop = 0;
  // One output only, so the name is used as given, without _l or _r.
  s.outputPath = fx.dir + "solo.png";
  s.symmetric = 0;
  boxes.Answer(platform::IDYES);
  RunMosaic({{fx.dir + "p1.jpg"}, {fx.dir + "p2.jpg"}}, fx.dir, "90", fx.Host());
  EXPECT_EQ(test::ReadFileBytes(fx.dir + "solo.png").substr(0, 2), "BM");
  // The extension is recognised in capitals too, so this file gets JPEG bytes and not the BMP ones
  // of the previous run.
  s.outputPath = fx.dir + "caps.JPEG";
  boxes.Answer(platform::IDYES);
  RunMosaic({{fx.dir + "p1.jpg"}}, fx.dir, "90", fx.Host());
  EXPECT_EQ(test::ReadFileBytes(fx.dir + "caps.JPEG").substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(frame().nQuality, 90);
}

TEST(MosaicRun, EscapeAndRefusedStripsWriteNothingUnasked) {
  RunFixture fx("mosaic_escape");
  MosaicState& s = mosaicState();
  s.outputPath = fx.dir + "out.bmp";
  s.crop = 1;
  s.cropLeft = 100, s.cropRight = 300, s.cropBottom = 100;
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(platform::IDYES);
  MosaicRunHost host = fx.Host();
  int checks = 0;
  // Escape is reported at the second check alone, so the run has got past its first check when it
  // must stop, and it must act on that one report.
  host.escapePressed = [&] { return ++checks == 2; };
  EXPECT_EQ(RunMosaic({{fx.dir + "p1.jpg"}, {fx.dir + "p2.jpg"}}, fx.dir, "70", host), MosaicRunResult::Abandoned);
  EXPECT_FALSE(fs::exists(fx.dir + "out.bmp"));
  EXPECT_TRUE(fx.opened.empty());
  // No to the question: nothing.
  boxes.Answer(platform::IDNO);
  EXPECT_EQ(RunMosaic({{fx.dir + "p1.jpg"}}, fx.dir, "70", fx.Host()), MosaicRunResult::Declined);
  EXPECT_FALSE(fs::exists(fx.dir + "out.bmp"));
  // A mirrored strip left of the picture is refused; the main mosaic opens alone.
  fx.pics.makers[fx.dir + "p1.jpg"] = [] { return Picture(250, 120, [](int) { return 3; }); };
  s.symmetric = 1;
  // The picture is now 250 columns wide, so the mirrored strip would start at 250 - 300 = -50. The
  // main strip 100..300 also runs past the right edge, yet it is still written.
  boxes.Answer(platform::IDYES);
  RunMosaic({{fx.dir + "p1.jpg"}}, fx.dir, "70", fx.Host());
  EXPECT_TRUE(fs::exists(fx.dir + "out_r.bmp"));
  EXPECT_FALSE(fs::exists(fx.dir + "out_l.bmp"));
  // One opening in total: the abandoned and the declined run above added none.
  ASSERT_EQ(fx.opened.size(), 1u);
  EXPECT_EQ(fx.opened[0].second, fx.dir + "out_r.bmp");
  // Nothing readable: no canvas, nothing written, nothing opened.
  s.crop = 0;
  s.symmetric = 0;
  s.outputPath = fx.dir + "none.bmp";
  boxes.Answer(platform::IDYES);
  RunMosaic({{fx.dir + "missing.jpg"}}, fx.dir, "70", fx.Host());
  EXPECT_FALSE(fs::exists(fx.dir + "none.bmp"));
  EXPECT_EQ(fx.opened.size(), 1u);
  // The number counts tenths; the sign and the leading zero are both kept.
  EXPECT_EQ(MosaicBarrelText(-15), "-1.5");
  EXPECT_EQ(MosaicBarrelText(7), "0.7");
}

TEST(MosaicList, EntriesGiveTheStripsAndTheFirstProposesTheCropBox) {
  // The strip of the first entry in the picture's middle, plus the overlap.
  struct Case {
    // First case: left = (1000 - 250) / 2 = 375 and right = 375 + 250 + 10 = 635. The sign of x is
    // dropped, so -240 gives 380..620. With x = 0 the strip is empty and just the overlap remains,
    // 50..55.
    int w, h, x, overlap, left, right;
  } cases[] = {{1000, 300, 250, 10, 375, 635}, {1000, 300, -240, 0, 380, 620}, {100, 50, 0, 5, 50, 55}};
  for (const Case& c : cases) {
    const MosaicCropBox b = ProposeMosaicCrop(c.w, c.h, c.x, c.overlap);
    EXPECT_EQ(b.left, c.left) << c.x;
    EXPECT_EQ(b.right, c.right) << c.x;
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.bottom, c.h);
  }

  RunFixture fx("mosaic_list");
  fx.pics.makers[fx.dir + "sub/p3.jpg"] = [] { return Picture(1000, 300, [](int x) { return x / 4; }); };
  // The sound line is not played, the names are taken in the list's folder.
  const std::string list = fx.dir + "pano.txt";
  // Five lines, of which the comment and the sound line give no piece. The fourth number of a
  // picture line becomes xOffset. The sound line names a program that would create the file
  // "played", so its absence later shows that nothing ran.
  test::WriteFileBytes(list, "; panorama\r\nsound,/bin/touch," + fx.dir + "played,\r\n11,0,0,250,0,p1.jpg,\r\n"
                             "11,0,0,0,0,p2.jpg,\r\n11,0,0,-240,0,sub/p3.jpg,\r\n");
  const std::vector<MosaicPiece> pieces = ListMosaicPieces(list);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].path, fx.dir + "p1.jpg");
  EXPECT_EQ(pieces[2].path, fx.dir + "sub/p3.jpg");
  EXPECT_EQ(pieces[0].xOffset, 250);
  EXPECT_EQ(pieces[2].xOffset, -240);
  EXPECT_FALSE(fs::exists(fx.dir + "played"));

  MosaicState& s = mosaicState();
  s.overlap = 20;
  MosaicCropBox box;
  auto load = [&](const std::string& p) { return fx.Host().load(p); };
  // The box comes from the first entry and the overlap in the state: (1000 - 250) / 2 = 375 and
  // 375 + 250 + 20 = 645.
  ASSERT_TRUE(ProposeCropForList(list, load, box));
  EXPECT_EQ(box.left, 375);
  EXPECT_EQ(box.right, 645);
  EXPECT_EQ(box.bottom, 300);
  EXPECT_FALSE(ProposeCropForList(list, load, box));  // proposed once per list
  EXPECT_FALSE(ProposeCropForList(fx.dir + "none.txt", load, box));

  // The run: strips of 250, the dialog's width (330 - 100) and 240.
  s.outputPath = "list.bmp";
  s.overlap = 0;
  s.crop = 1;
  s.cropLeft = 100, s.cropRight = 330, s.cropTop = 0, s.cropBottom = 200;
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(platform::IDYES);
  // The final true turns on list mode, so the strips take their widths from the entries: 250 + 230
  // + 240 = 720 columns.
  EXPECT_EQ(RunMosaic(pieces, fx.dir, "70", fx.Host(), true), MosaicRunResult::Finished);
  DibPtr written = LoadBmpAsDib(fx.dir + "list.bmp", NoProgress());
  ASSERT_TRUE(written);
  EXPECT_EQ(GetDibWidth(written.get()), 720);
  EXPECT_EQ(GetDibHeight(written.get()), 200);
  // Blue is x / 4, so picture column 100 reads 25. Had the first strip gone on, this would be
  // column 350 and read 87.
  EXPECT_EQ(Blue(written.get(), 250, 0), 25);  // the second strip starts at picture column 100
  ASSERT_EQ(fx.opened.size(), 1u);
  EXPECT_EQ(fx.opened[0].second, fx.dir + "list.bmp");
}

// A FIFO named as a list or as the logo file is refused at once: opening it
// would wait for a writer for ever.
TEST(BatchFiles, AFifoIsRefusedAtOnce) {
  const std::string folder = test::FreshFolder("batch_fifo");
  // Refusal looks different in each function (a count of 0, false, an empty picture), so each
  // entry turns it into true.
  const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> cases = {
      {"list count", [](const std::string& f) { return CountSlideShowListEntries(f) == 0; }},
      {"mosaic crop from a list",
       [](const std::string& f) {
         MosaicCropBox box;
         // The loader always delivers a picture, so a refusal can come only from the list itself.
         return !ProposeCropForList(f, [](const std::string&) { return CreateDib(4, 4, 24); }, box);
       }},
      {"logo", [](const std::string& f) { return !LoadLogoImage(f); }},
  };
  for (const auto& [name, fails] : cases) {
    SCOPED_TRACE(name);
    const std::string fifo = test::MakeFifo(folder + "show.txt");
    ASSERT_FALSE(fifo.empty());
    // The result is carried out through this variable because the helper reports just whether the
    // call came back. It starts as false, so a call that did not finish cannot pass as a refusal.
    bool failed = false;
    EXPECT_TRUE(test::ReturnsWithoutWaiting(fifo, [&] { failed = fails(fifo); }));
    EXPECT_TRUE(failed);
  }
}

}  // namespace
}  // namespace lentiva
