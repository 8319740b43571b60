// The device side of the viewers: placement, the side-by-side picture and its
// header, the W3D driver client on a fake driver library, the framework's
// devices and texts, and the OpenGL window's texture sizes and quads.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "core/settings.h"
#include "display/d3d_framework.h"
#include "display/eye_placement.h"
#include "display/stereo_gl_window.h"
#include "display/stereo_viewers.h"
#include "display/viewer_input.h"
#include "display/w3d_driver.h"
#include "platform/message_box.h"
#include "shell/base/frame_state.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "shell/view/view_state.h"
#include "stereo/view_builder.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

TEST(EyePlacement, ScrolledCentredAndWrapped) {
  struct Case {
    int image, screen, scroll;
    bool panorama;
    AxisPlacement want;
  };
  // A picture smaller than the screen is centred: (300 - 100) / 2 puts it at 100. At scroll 350
  // only 500 - 350 = 150 pixels are left for a screen of 300. A panorama fills the other 150 from
  // the picture's start, placed at 150, while an ordinary picture leaves them uncovered.
  const Case cases[] = {
      {100, 300, 0, false, {0, 100, 100, 0, 0, false}},
      {500, 300, 50, false, {50, 0, 300, 0, 0, true}},
      {500, 300, 350, true, {350, 0, 150, 150, 150, true}},  // the picture continues from its start
      {500, 300, 350, false, {350, 0, 150, 0, 0, true}},
  };
  for (const Case& c : cases) {
    const AxisPlacement p = PlaceAxis(c.image, c.screen, c.scroll, c.panorama);
    EXPECT_EQ(std::tie(p.source, p.destination, p.length, p.wrapDestination, p.wrapLength, p.scrollable),
              std::tie(c.want.source, c.want.destination, c.want.length, c.want.wrapDestination, c.want.wrapLength,
                       c.want.scrollable))
        << c.image << " " << c.scroll;
  }
}

// The colour arguments come in the order the bytes have in a 24-bit DIB pixel: blue, green, red.
DibPtr Solid(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  DibPtr d = CreateDib(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = DibRow(d.get(), y) + 3 * x;
      p[0] = b, p[1] = g, p[2] = r;
    }
  return d;
}

// The pictures, the scroll position and the scrollable flag live in global state that drawing both
// reads and writes. Resetting it before and after each test keeps one test's pictures and scroll
// out of the next.
class SideBySide : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgramState();
    viewState().viewLeftImage = Solid(40, 20, 0, 0, 255);   // red
    viewState().viewRightImage = Solid(40, 20, 255, 0, 0);  // blue
  }
  void TearDown() override { test::ResetProgramState(); }
};

TEST_F(SideBySide, NvidiaPictureCarriesItsHeaderInTheLastRow) {
  const QImage p = DrawPairSideBySide(60, 30, false);
  // Each eye gets a 60 x 30 half, so the picture is 120 wide. A 40 x 20 view leaves 10 black
  // columns on either side of it, which is why column 5 is black while columns 30 and 90, the
  // middles of the halves, show the views. The scroll limit is 40 - 60 = -20.
  ASSERT_EQ(p.size(), QSize(120, 30));
  const NvidiaStereoHeader h = ReadNvidiaStereoHeader(p.constScanLine(29));
  EXPECT_EQ(h.signature, 0x4433564Eu);
  EXPECT_EQ(std::tie(h.width, h.height, h.bitsPerPixel, h.flags), std::tuple(120u, 30u, 32u, 1u));
  EXPECT_EQ(p.pixel(30, 15), qRgb(255, 0, 0)) << "left view in the left half, centred";
  EXPECT_EQ(p.pixel(90, 15), qRgb(0, 0, 255));
  EXPECT_EQ(p.pixel(5, 15), qRgb(0, 0, 0));
  EXPECT_EQ(viewerShared().viewerScrollable, 0);
  EXPECT_EQ(view().viewMaxScrollX, -20) << "negative when the picture is smaller";
}

// A page-flip width of a pixel or two leaves rows narrower than the header:
// what fits of it is written, nothing past the row.
TEST_F(SideBySide, PicturesNarrowerThanTheHeaderKeepItInTheirRow) {
  // At 4 bytes a pixel the rows are 8, 16 and 24 bytes long, against a header of five 32-bit
  // numbers, 20 bytes. Widths 1 and 2 therefore cut the header short and width 3 just holds it.
  // The signature is stored lowest byte first, so 0x4E leads.
  for (bool vision3d : {false, true})
    for (int width : {1, 2, 3}) {
      const QImage p = DrawPairSideBySide(width, 2, vision3d);
      ASSERT_EQ(p.width(), 2 * width);
      const uint8_t* row = p.constScanLine(vision3d ? 2 : 1);
      EXPECT_EQ(row[0], 0x4E) << "the signature's first byte";
    }
}

TEST_F(SideBySide, Vision3dPictureSwapsTheHalvesAndAddsAWhiteHeaderRow) {
  const QImage p = DrawPairSideBySide(60, 30, true);
  // The header gets a row of its own here, so the image is 31 rows high while the header still
  // states 30. Row 30 is that extra row, and its bytes after the 20 of the header stay white.
  ASSERT_EQ(p.size(), QSize(120, 31));
  const uint8_t* row = p.constScanLine(30);
  const NvidiaStereoHeader h = ReadNvidiaStereoHeader(row);
  EXPECT_EQ(std::tie(h.signature, h.width, h.height, h.bitsPerPixel, h.flags),
            std::tuple(0x4433564Eu, 120u, 30u, 32u, 3u));
  for (int i = 20; i < p.bytesPerLine(); ++i) ASSERT_EQ(row[i], 0xFF) << i;
  EXPECT_EQ(p.pixel(30, 15), qRgb(0, 0, 255)) << "right view in the left half";
  EXPECT_EQ(p.pixel(90, 15), qRgb(255, 0, 0));
}

TEST_F(SideBySide, ScrolledRowsCountFromTheBottom) {
  // Top half green, bottom half red: scrolled 0 rows from the bottom shows the bottom.
  DibPtr tall = Solid(40, 40, 0, 0, 255);
  // DIB rows are counted from the bottom, so rows 20 to 39 are the upper half of the picture.
  // Turning red off and green on there gives the two colours that tell the scroll positions apart.
  for (int y = 20; y < 40; ++y)
    for (int x = 0; x < 40; ++x) DibRow(tall.get(), y)[3 * x + 2] = 0, DibRow(tall.get(), y)[3 * x + 1] = 255;
  viewState().viewLeftImage = std::move(tall);
  viewState().viewRightImage = Solid(40, 40, 255, 0, 0);
  view().viewScrollY = 0;
  QImage p = DrawPairSideBySide(40, 20, false);
  EXPECT_EQ(p.pixel(10, 5), qRgb(255, 0, 0));
  EXPECT_EQ(viewerShared().viewerScrollable, 1);
  // The picture is 40 rows high and the window 20, so 20 is the furthest scroll and brings the top
  // half into view.
  view().viewScrollY = 20;
  p = DrawPairSideBySide(40, 20, false);
  EXPECT_EQ(p.pixel(10, 5), qRgb(0, 255, 0));
}

// The fake driver library, loaded the way the viewer loads it.
struct FakeDriver {
  // Loading a library that is already in memory yields the same copy, so what is set through
  // `setup` is what the opened driver sees, and `calls` reads that driver's own log. Either
  // pointer is null if its symbol is missing, so tests check them before use.
  FakeDriver() {
    WriteSettingString("W3DDriver", LENTIVA_FAKE_W3D_DIR);
    module = dlopen(LENTIVA_FAKE_W3D_DIR "/W3D_DD.so", RTLD_NOW | RTLD_LOCAL);
    setup = reinterpret_cast<decltype(setup)>(dlsym(module, "FakeW3dSetup"));
    calls = reinterpret_cast<decltype(calls)>(dlsym(module, "FakeW3dCalls"));
  }
  ~FakeDriver() {
    // The library reference is given up and the setting emptied, so that a later test starts with
    // no driver configured.
    dlclose(module);
    WriteSettingString("W3DDriver", "");
  }
  void* module = nullptr;
  void (*setup)(uint32_t, uint32_t, int, int, int, int, uint32_t) = nullptr;
  const char* (*calls)() = nullptr;
};

TEST(W3dDriver, OpenAndCloseCodes) {
  FakeDriver fake;
  ASSERT_TRUE(fake.setup && fake.calls);
  fake.setup(0, 0, 1, 0, 0, 0, 0);
  EXPECT_EQ(OpenW3dDriver(nullptr), kW3dNoHandle);
  // The folder is accepted with or without a closing slash. Each turn opens and closes the driver
  // once, which is why the log checked afterwards holds two fill and release pairs.
  for (std::string folder : {std::string(LENTIVA_FAKE_W3D_DIR), std::string(LENTIVA_FAKE_W3D_DIR) + "/"}) {
    WriteSettingString("W3DDriver", folder);
    W3dDriver* d = nullptr;
    ASSERT_EQ(OpenW3dDriver(&d), 0u) << folder;
    EXPECT_EQ(d->size, sizeof(W3dDriver));
    // The client puts its own close function into the first table, so a caller that closes through
    // the table and one that calls CloseW3dDriver directly end up in the same code.
    EXPECT_EQ(d->first[kW3dClose], reinterpret_cast<void*>(&CloseW3dDriver));
    EXPECT_EQ(reinterpret_cast<W3dCloseFn>(d->first[kW3dClose])(d), 0);
  }
  EXPECT_EQ(std::string(fake.calls()), "fill;release;fill;release;") << "the second table goes by its release entry";
  EXPECT_EQ(W3dLibraryPath("/opt/w3d"), "/opt/w3d/W3D_DD.so");
  for (auto [folder, code] : {std::pair<std::string, uint32_t>{"", kW3dNotFound}, {"relative/dir", kW3dNoLibrary},
                              {"/nonexistent", kW3dNoLibrary}}) {
    WriteSettingString("W3DDriver", folder);
    // The pointer starts as a non-null dummy, so finding null afterwards proves that a failed open
    // clears it.
    W3dDriver* d = reinterpret_cast<W3dDriver*>(1);
    EXPECT_EQ(OpenW3dDriver(&d), code) << folder;
    EXPECT_EQ(d, nullptr);
  }
  // A copy of the driver that others may write is not loaded.
  const std::string copy = test::FreshFolder("w3d-writable");
  std::filesystem::copy_file(LENTIVA_FAKE_W3D_DIR "/W3D_DD.so", copy + "W3D_DD.so");
  for (auto mode : {std::filesystem::perms::group_write, std::filesystem::perms::others_write}) {
    std::filesystem::permissions(copy + "W3D_DD.so", std::filesystem::perms::owner_all | mode);
    WriteSettingString("W3DDriver", copy);
    W3dDriver* d = reinterpret_cast<W3dDriver*>(1);
    EXPECT_EQ(OpenW3dDriver(&d), kW3dNoLibrary);
    EXPECT_EQ(d, nullptr);
  }
  // Nor the driver itself in a folder others may write: they could swap it.
  std::filesystem::permissions(copy + "W3D_DD.so", std::filesystem::perms::owner_all);
  // The file itself is now writable by its owner alone, so only the folder's mode decides. 0777
  // and 0775 are refused, and 0755 loads the same file, which shows that the refusals came from
  // the write bits of group and others.
  for (auto [mode, code] : {std::pair<mode_t, uint32_t>{0777, kW3dNoLibrary}, {0775, kW3dNoLibrary}, {0755, 0u}}) {
    // The mode is set by chmod because the process's umask could take bits away from a mode given
    // at creation.
    ASSERT_EQ(chmod(copy.c_str(), mode), 0);
    WriteSettingString("W3DDriver", copy);
    W3dDriver* d = nullptr;
    EXPECT_EQ(OpenW3dDriver(&d), code) << std::oct << mode;
    if (d) EXPECT_EQ(CloseW3dDriver(d), 0u);
  }
  WriteSettingString("W3DDriver", "");
  EXPECT_EQ(CloseW3dDriver(nullptr), kW3dNoHandle);
  // The size field is how a handle is recognised: 8 is less than a whole W3dDriver, so the close
  // is refused as a bad handle, a different code from that for a null one.
  W3dDriver small{};
  small.size = 8;
  EXPECT_EQ(CloseW3dDriver(&small), kW3dBadHandle);
}

// A driver that cannot be loaded says which file and why, in the loader's
// own words where the loader was handed the file.
TEST(W3dDriver, AFailedLoadNamesTheFileAndTheCause) {
  const std::string empty = test::FreshFolder("w3d-empty");
  { std::ofstream(empty + "W3D_DD.so"); }
  // Only the owner may write this empty file, so it gets past the permission check and the failure
  // comes from the loader itself.
  std::filesystem::permissions(empty + "W3D_DD.so", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string writable = test::FreshFolder("w3d-others-write");
  std::filesystem::copy_file(LENTIVA_FAKE_W3D_DIR "/W3D_DD.so", writable + "W3D_DD.so");
  std::filesystem::permissions(writable + "W3D_DD.so", std::filesystem::perms::owner_all | std::filesystem::perms::others_write);
  const std::string noEntry = LENTIVA_W3D_WITHOUT_ENTRY_DIR;
  struct Case {
    std::string folder;
    uint32_t code;
    std::vector<std::string> said;
  };
  // The first three cases fail on the folder or a missing file and the last on its permissions, so
  // their reasons are the program's own French. The empty file and the library without the entry
  // point get as far as the loader, whose English words have to appear in the reason.
  const Case cases[] = {
      {"", kW3dNotFound, {"aucun dossier"}},
      {"relative/dir", kW3dNoLibrary, {"« relative/dir »", "n'est pas un chemin absolu"}},
      {"/nonexistent", kW3dNoLibrary, {"/nonexistent/W3D_DD.so n'existe pas"}},
      {empty, kW3dNoLibrary, {empty + "W3D_DD.so", "file too short"}},
      {noEntry, kW3dNoLibrary, {noEntry + "/W3D_DD.so", "W3D_DDFillFunctions", "undefined symbol"}},
      {writable, kW3dNoLibrary, {writable + "W3D_DD.so est refusé"}},
  };
  // The fake driver stays in memory (held by other tests) and still answers
  // to the descriptor names it was loaded under before: the files here are
  // loaded under descriptor numbers this process has not used yet.
  std::vector<int> held;
  // A new descriptor takes the lowest free number, so keeping 64 open pushes those used for
  // loading up to higher ones. They must stay open until the last case has run.
  for (int i = 0; i < 64; ++i) held.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  for (const Case& c : cases) {
    WriteSettingString("W3DDriver", c.folder);
    W3dDriver* d = reinterpret_cast<W3dDriver*>(1);
    std::string reason = "stale";
    EXPECT_EQ(OpenW3dDriver(&d, &reason), c.code) << c.folder;
    EXPECT_EQ(d, nullptr);
    for (const std::string& part : c.said) EXPECT_NE(reason.find(part), std::string::npos) << reason;
    EXPECT_EQ(reason.find("/proc/self/fd/"), std::string::npos) << "the file is named, not its descriptor: " << reason;
    EXPECT_TRUE(W3dDriverNotLoadedText(reason).starts_with("Le pilote W3D n'a pas pu être chargé : " + reason));
  }
  for (int fd : held) ::close(fd);
  // A successful open has to empty the reason too, so that a message from an earlier failure
  // cannot be shown for a driver that loaded.
  WriteSettingString("W3DDriver", LENTIVA_FAKE_W3D_DIR);
  W3dDriver* d = nullptr;
  std::string reason = "stale";
  ASSERT_EQ(OpenW3dDriver(&d, &reason), 0u);
  EXPECT_EQ(reason, "");
  EXPECT_EQ(CloseW3dDriver(d), 0u);
  WriteSettingString("W3DDriver", "");
}

// The driver names the display device only when its second table reaches
// that entry; the desktop mode to restore is always the screen's.
TEST(W3dDriver, DisplayRecordFromTheDriverOrTheScreen) {
  FakeDriver fake;
  ASSERT_TRUE(fake.setup);
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_TRUE(screen);
  for (auto [full, name] : {std::pair{1, "fake-display"}, {0, "display"}}) {
    fake.setup(0, 0, full, 0, 0, 0, 0);
    W3dDriver* d = nullptr;
    ASSERT_EQ(OpenW3dDriver(&d), 0u);
    W3dDisplayInfo info{};
    EXPECT_EQ(GetW3dDisplayInfo(nullptr, d, 0, &info, screen), 0);
    EXPECT_STREQ(info.deviceName, name);
    // Qt gives the screen's size in device-independent pixels, so it is multiplied by the pixel
    // ratio to get real ones: 1280 at a ratio of 1.5 is 1920.
    EXPECT_EQ(info.desktopWidth, int(screen->size().width() * screen->devicePixelRatio()));
    EXPECT_GT(info.bitsPerPixel, 0);
    // The failures have separate codes: 39 when there is no screen to read, 1 when the driver or
    // the record to fill is null.
    EXPECT_EQ(GetW3dDisplayInfo(nullptr, d, 0, &info, nullptr), 39) << "no screen to read the mode of";
    EXPECT_EQ(GetW3dDisplayInfo(nullptr, d, 0, nullptr, screen), 1);
    EXPECT_EQ(CloseW3dDriver(d), 0u);
  }
  W3dDisplayInfo info{};
  EXPECT_EQ(GetW3dDisplayInfo(nullptr, nullptr, 0, &info, screen), 1);
}

TEST(W3dDriver, RefreshRatePrecedence) {
  WriteSettingString("W3D/FLIPPER/WIN3D/RateFor1024x768x16", "120");
  WriteSettingString("W3D/FLIPPER/WIN3D/ratefor1024x768", "100");
  WriteSettingString("W3D/FLIPPER/WIN3D/RateFor800x600x16", "0");
  WriteSettingString("W3D/FLIPPER/WIN3D/RateFor800x600", "85");
  WriteSettingString("W3D/FLIPPER/WIN3D/2/RateFor640x480x32", "not a number");
  WriteSettingString("W3D/FLIPPER/WIN3D/2/RateFor640x480", "75");
  struct Case {
    int w, h, bpp, device, rate, result;
  };
  // A rate stored for the exact depth wins and is the one case that returns 0. Otherwise the key
  // without a depth is used and the result is 24, even though a rate was found. A stored 0 or text
  // that is no number counts as absent, so 800x600x16 falls back to 85 and device 2 to 75. Device
  // 2 reads below its own "2" key, and with nothing stored the rate is 0. Key names are matched
  // without regard to case, as "ratefor1024x768" shows.
  for (const Case& c : {Case{1024, 768, 16, -1, 120, 0}, Case{1024, 768, 32, -1, 100, 24}, Case{800, 600, 16, -1, 85, 24},
                        Case{640, 480, 32, 2, 75, 24}, Case{640, 480, 16, -1, 0, 24}}) {
    int rate = -1;
    EXPECT_EQ(GetW3dRefreshRate(c.w, c.h, c.bpp, c.device, &rate), c.result) << c.w << "x" << c.h << "x" << c.bpp;
    EXPECT_EQ(rate, c.rate) << c.w << "x" << c.h << "x" << c.bpp;
  }
  WriteSettingString("W3D/FLIPPER/WIN3D/RateFor1x1", std::string(300, '7'));
  int rate = -1;
  // The stored text is 300 digits long. It is treated like a missing value, so the default of 5
  // comes back along with code 24.
  EXPECT_EQ(ReadRegistryValue("W3D/FLIPPER/WIN3D", "RateFor1x1", nullptr, &rate, "", 5), 24) << "too long: skipped";
  EXPECT_EQ(rate, 5);
}

// Two surfaces are the rule, and certain capability bits ask for a third. A bit counts only in its
// own word: 0x40 gives 3 in the second word but leaves 2 in the first.
TEST(W3dDriver, ChainSurfacesAndEyeSurfaces) {
  for (auto [capsA, capsB, count] : {std::tuple{0u, 0u, 2}, {0x20000u, 0u, 3}, {0x1000u, 0u, 3}, {0u, 0x40u, 3},
                                     {0u, 0x8000u, 3}, {0x40u, 0x100u, 2}})
    EXPECT_EQ(FlipSurfaceCountForCaps({12, capsA, capsB}), count) << capsA << " " << capsB;

  W3dChain chain = CreateFlipChain(8, 6, 3);
  W3dSurface zbuffer;
  zbuffer.caps = kCapsFlip | kCapsVideoMemory | 0x20000;
  // The z-buffer goes to the front of the attached list and carries the flip and video memory bits
  // as well. The search therefore has to reject it by its remaining bit and go on to the next
  // attachment instead of stopping at the first.
  chain.surfaces[0]->attached.insert(chain.surfaces[0]->attached.begin(), &zbuffer);
  W3dSurface* chainSlots[4] = {};
  EXPECT_EQ(CollectFlipSurfaces(chain.surfaces[0].get(), chainSlots, 4), 1);
  EXPECT_EQ(chainSlots[0], chain.surfaces[0].get());
  EXPECT_EQ(chainSlots[1], chain.surfaces[1].get()) << "a z-buffer is no flip surface";
  EXPECT_EQ(chainSlots[2], chain.surfaces[2].get());
  // The chain has three surfaces, so the fourth slot keeps its null.
  EXPECT_EQ(chainSlots[3], nullptr);

  // The first surface whose state has neither 0x08 nor 0x20.
  static uint32_t states[3];
  W3dDriver driver{};
  void* first[kW3dFirstTableSize] = {};
  // Stands in for the driver's state call. It has to be a plain function pointer, so the lambda
  // captures nothing and reads the static array. The surface is told by its bits: the primary one
  // gets states[0], the one marked with 0x1 gets states[2] and the remaining one states[1].
  first[kW3dSurfaceState] = reinterpret_cast<void*>(+[](W3dDriver*, int, W3dSurface* s, uint32_t* state) {
    *state = states[s->caps & kCapsPrimary ? 0 : s->caps & 0x1 ? 2 : 1];
    return 0;
  });
  driver.first = first;
  chain.surfaces[2]->caps |= 0x1;  // tells the third one apart
  struct Case {
    uint32_t s0, s1, s2;
    int fallback, want;
  };
  // In the third case 0x20 and 0x08 rule out the first two surfaces, while 0x02 does not matter,
  // so the answer is 2. In the last case all three are ruled out and the fallback of 1 is
  // returned.
  for (const Case& c : {Case{0, 0, 0, 1, 0}, Case{0x08, 0, 0, 0, 1}, Case{0x20, 0x08, 0x02, 0, 2},
                        Case{0x08, 0x20, 0x28, 1, 1}}) {
    states[0] = c.s0, states[1] = c.s1, states[2] = c.s2;
    EXPECT_EQ(FindEyeSurface(&driver, 0, chainSlots, 3, c.fallback), c.want) << c.s0 << " " << c.s1 << " " << c.s2;
  }
  EXPECT_EQ(FindEyeSurface(&driver, 0, chainSlots, 0, 7), 7) << "no surfaces: the default";
}

TEST(Framework, EnumerationChoiceAndTexts) {
  D3dDriverDesc primary;
  primary.description = "display";
  primary.modes = {{1024, 768, 32, false}, {640, 480, 16, false}, {1024, 768, 8, false}, {800, 600, 24, true}};
  D3dDeviceDesc hal{"HAL", D3dDeviceType::Hal, true};
  D3dDeviceDesc tnl{"TnL", D3dDeviceType::TnlHal, true};
  D3dDeviceDesc soft{"RGB", D3dDeviceType::Software, false};
  D3dDeviceDesc ref{"Reference", D3dDeviceType::Reference, false};
  D3dDeviceDesc only16{"16 bits", D3dDeviceType::Hal, true, true, false, false};
  primary.devices = {hal, tnl, soft, ref, only16};
  D3dDriverDesc secondary;
  secondary.secondary = true;
  secondary.modes = primary.modes;
  secondary.devices = {soft};

  D3dEnumeration e;
  // The preferred mode is given before enumerating because the choice of mode is made for each
  // device while it is recorded.
  e.SetPreferredDisplayMode(800, 600, 24);
  ASSERT_EQ(e.EnumerateD3dDevices({primary, secondary}), 0u);
  ASSERT_EQ(e.devices().size(), 5u) << "a software device of a secondary driver is skipped";
  const D3dDeviceRecord& first = e.devices()[0];
  ASSERT_EQ(first.modes.size(), 3u) << "8-bit modes are never kept";
  EXPECT_EQ(first.modes[0].width, 640) << "sorted";
  // After sorting, the modes are 640, 800 and 1024 wide, so the preferred 800x600x24 is at index
  // 1.
  EXPECT_EQ(first.chosenMode, 1);
  EXPECT_TRUE(first.stereoCompatible);
  // This device renders in 16 bits only. The preferred mode has 24 bits, and so does the single
  // stereo mode of the driver, so it has neither a chosen mode nor stereo.
  EXPECT_EQ(e.devices()[4].chosenMode, -1) << "the preferred mode is not one it renders";
  EXPECT_FALSE(e.devices()[4].stereoCompatible);

  D3dDeviceRecord* chosen = nullptr;
  // With 0 the TnL device is preferred although HAL is listed before it. With 1 a software device
  // is wanted: RGB wins here, and the reference device is taken only when there is no other, as
  // shown below.
  ASSERT_EQ(e.SelectDefaultD3dDevice(&chosen, 0), 0u);
  EXPECT_EQ(chosen->description, "TnL");
  EXPECT_TRUE(chosen->windowed);
  ASSERT_EQ(e.SelectDefaultD3dDevice(&chosen, 1), 0u);
  EXPECT_EQ(chosen->description, "RGB");

  D3dDriverDesc refOnly = primary;
  refOnly.devices = {ref};
  ASSERT_EQ(e.EnumerateD3dDevices({refOnly}), 0u);
  ASSERT_EQ(e.SelectDefaultD3dDevice(&chosen, 1), 0u);
  EXPECT_EQ(chosen->description, "Reference");
  D3dDriverDesc noModes = primary;
  noModes.modes = {{640, 480, 8, false}};
  // Drivers without a usable mode and no drivers at all are different errors, so the user can be
  // told which it is.
  EXPECT_EQ(e.EnumerateD3dDevices({noModes}), kD3dNoCompatibleDevices);
  EXPECT_EQ(e.EnumerateD3dDevices({}), kD3dEnumerationFailed);
  D3dDriverDesc windowless = primary;
  windowless.canRenderWindowed = false;
  ASSERT_EQ(e.EnumerateD3dDevices({windowless}), 0u);
  // Enumeration still succeeds for a driver that cannot draw in a window, but the default choice
  // needs a windowed device and finds none.
  EXPECT_EQ(e.SelectDefaultD3dDevice(&chosen, 0), kD3dNoDevices);

  D3dDeviceRecord unlisted;
  unlisted.modes = {{640, 480, 16, true}};
  // A record that enumeration has not filled has no chosen mode, and that is refused first. With a
  // mode chosen, an 8-bit desktop is the next refusal, and only the third call passes and reports
  // stereo.
  EXPECT_EQ(CheckFrameworkStart(unlisted, 32, 1, nullptr), kD3dBadDisplayMode);
  unlisted.chosenMode = 0;
  EXPECT_EQ(CheckFrameworkStart(unlisted, 8, 1, nullptr), kD3dLowDesktopDepth);
  bool stereo = false;
  EXPECT_EQ(CheckFrameworkStart(unlisted, 32, 1 | 2, &stereo), 0u);
  EXPECT_TRUE(stereo);

  // The second argument picks the closing sentence: 2 announces the switch to software and 1 the
  // end of the program.
  EXPECT_EQ(FrameworkErrorText(kD3dBadDisplayMode, 2), "Bad display mode\n\nSwitching to software rasterizer.");
  EXPECT_EQ(FrameworkErrorText(0x82000004, 2),
            "Could not create the Direct3DDevice object.\nThe 3D hardware chipset may not support\nrendering in the "
            "current display mode.\n\nSwitching to software rasterizer.");
  EXPECT_EQ(FrameworkErrorText(kD3dNotInitialized, 1),
            "Generic application error.\n\nEnable debug output for detailed information.\n\nThis sample will now exit.");
  EXPECT_EQ(FrameworkErrorText(kD3dLowDesktopDepth, 0).substr(0, 29), "This sample requires a 16-bit");
}

// A viewer drawing N frames in T seconds reads N / T, on the framework's clock.
TEST(Framework, StatisticsShowTheFrameRate) {
  uint32_t now = 5000;
  // The clock counts milliseconds and reads `now`, a local of this test. The previous clock must
  // be put back before the test ends, or later calls would read a variable that is gone.
  const D3dClock previous = SetD3dClock([&now] { return now; });
  struct Case {
    int frames;
    double seconds;
  } cases[] = {{60, 1.5}, {25, 2.5}, {300, 5.0}, {1000, 10.0}, {7, 3.5}};
  for (const Case& c : cases) {
    D3dStatistics statistics;
    now = 5000;
    statistics.Start();
    std::string line;
    for (int i = 1; i <= c.frames; ++i) {
      // Frames are spread evenly and cut to whole milliseconds: 60 frames in 1.5 s come every 25
      // ms, the last at 6500, for a rate of 40.
      now = 5000 + uint32_t(i * c.seconds * 1000 / c.frames);
      line = statistics.Show("OpenGL", 1920, 1080, 32);
    }
    const double want = c.frames / c.seconds;
    EXPECT_NEAR(statistics.rate(), want, want * 0.1) << c.frames << " in " << c.seconds;
    char expected[64];
    // The expected line is built from the measured rate, so its wording is checked exactly and
    // only the rate itself has the ten percent of slack.
    std::snprintf(expected, sizeof expected, "OpenGL %7.02f fps (1920x1080x32)", double(statistics.rate()));
    EXPECT_EQ(line, expected);
  }
  // Within the first second nothing is known yet; across the clock's wrap the rate holds.
  D3dStatistics statistics;
  // The clock starts 256 ms before its 32-bit wrap. The sixth step of 50 ms takes it round to 44,
  // and an unsigned difference still gives the true time passed. Frames 50 ms apart make 20 a
  // second.
  now = 0xFFFFFF00u;
  statistics.Start();
  EXPECT_EQ(statistics.Show("d", 1, 2, 3), "d    0.00 fps (1x2x3)");
  for (int i = 1; i <= 30; ++i) {
    now += 50;
    statistics.Show("d", 1, 2, 3);
  }
  EXPECT_NEAR(statistics.rate(), 20.0, 2.0);
  SetD3dClock(previous);
}

TEST(Framework, TextureList) {
  D3dTextureList list;
  EXPECT_EQ(list.CreateTextureNode("", 0, 0, 10, 10), kD3dInvalidArg);
  EXPECT_EQ(list.CreateTextureNode("Lentiva", 0, 4, 1024, 768), 0u);
  EXPECT_EQ(list.CreateTextureNode("LENTIVA", 1, 0, 1, 1), 0u);
  // The second call succeeds but changes nothing: names are compared without regard to case, so it
  // finds the first node, whose size and flags are the ones checked below.
  EXPECT_EQ(list.size(), 1u) << "one node per name";
  D3dTextureNode* n = list.FindTextureNode("lentiva");
  ASSERT_NE(n, nullptr);
  // The node is twice as wide as the size asked for, 2048 for 1024, while the height stays at 768.
  EXPECT_EQ(std::tie(n->width, n->height, n->bitsPerPixel, n->flags), std::tuple(2048, 768, 24, 4));
  D3dDeviceDesc device;
  EXPECT_EQ(list.RestoreTextureNode("Lentiva", device), 0u);
  EXPECT_EQ(std::tie(n->surfaceWidth, n->surfaceHeight), std::tuple(256, 256)) << "no maximum reported: 256";
  device.maxTextureWidth = 4096;
  device.maxTextureHeight = 512;
  // A device that takes square textures only gets the longer side for both, here 2048.
  device.squareTexturesOnly = true;
  list.RestoreTextureNode("Lentiva", device);
  EXPECT_EQ(std::tie(n->surfaceWidth, n->surfaceHeight), std::tuple(2048, 2048));
  EXPECT_EQ(list.RestoreTextureNode("other", device), kD3dUnknownTexture);
  list.DestroyTextureNode("LENTIVA");
  EXPECT_EQ(list.size(), 0u);
}

// The side is 1024 doubled n times, with n held between 0 and 4: 9 gives 16384 and -3 gives 1024.
// A maximum above 0 caps it, so n = 4 with 4096 gives 4096; a maximum of 0 means no cap.
TEST(OpenGlViewer, TextureSizesAndTheShrinkQuestion) {
  for (auto [n, max, side] : {std::tuple{0, 0, 1024}, {1, 0, 2048}, {2, 8192, 4096}, {9, 0, 16384}, {-3, 0, 1024},
                              {4, 4096, 4096}})
    EXPECT_EQ(OpenGlTextureSide(n, max), side) << n << " " << max;

  test::ResetProgramState();
  // Setting 1 stands for a texture side of 2048, which the small picture fits and the 3000-pixel
  // one does not.
  frame().nTSize = 1;
  DibPtr wide = CreateDib(3000, 1000, 24), small = CreateDib(100, 50, 24);
  std::vector<std::string> shown;
  // The handler replaces the message box, keeps the text and answers No, which makes
  // ConfirmTextureSize return 0. It refers to the local `shown`, so the previous handler is put
  // back once the questions are done.
  auto previous = platform::SetMessageBoxHandler([&](platform::WindowRef, const std::string& text, const std::string&,
                                                     unsigned) {
    shown.push_back(text);
    return int(platform::IDNO);
  });
  EXPECT_EQ(ConfirmTextureSize(nullptr, small.get(), small.get()), 1);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(ConfirmTextureSize(nullptr, small.get(), wide.get()), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].starts_with("La taille de l'image (3000 x 1000) doit être inférieure à la taille de la texture "
                                   "(2048 x 2048)")) << shown[0];
  // A missing picture is passed over; the other one is still checked and asked about.
  EXPECT_EQ(ConfirmTextureSize(nullptr, nullptr, wide.get()), 0);
  platform::SetMessageBoxHandler(previous);
  // Null here means that nothing had to be shrunk, so the caller goes on using its original.
  EXPECT_EQ(ShrinkDibToTextureSize(small.get()), nullptr);
  DibPtr shrunk = ShrinkDibToTextureSize(wide.get());
  ASSERT_TRUE(shrunk);
  // The width is brought to 2048 and the height follows: 1000 * 2048 / 3000 = 682.67, cut to 682.
  EXPECT_EQ(std::tuple(GetDibWidth(shrunk.get()), GetDibHeight(shrunk.get())), std::tuple(2048, 682));
}

TEST(OpenGlViewer, QuadsCentreASmallPictureAndWrapAPanorama) {
  test::ResetProgramState();
  OpenGlViewerState& g = openGlViewer();
  g = {};
  g.maxTextureSize = 1024;
  g.clientWidth = 800;
  g.clientHeight = 600;
  g.imageWidth = 400;
  g.imageHeight = 300;
  shell().zoomPercent = 100;
  GlEye eye = OpenGlEyeQuads(false, 1);
  ASSERT_EQ(eye.quads.size(), 1u);
  EXPECT_EQ(view().viewScrollX, -200) << "half the free width, negative";
  // The free space is 400 by 300 pixels, half of it on each side, so the quad starts at 200, 150.
  EXPECT_EQ(eye.quads[0].screen, QRectF(200, 150, 400, 300));
  EXPECT_DOUBLE_EQ(eye.quads[0].texture.left(), 0);
  EXPECT_DOUBLE_EQ(eye.quads[0].texture.right(), 400.0 / 1024);
  EXPECT_DOUBLE_EQ(eye.quads[0].texture.top(), 300.0 / 1024) << "the texture's rows start at the bottom";

  g.imageWidth = 1000;
  shell().panoramaMode = 1;
  // 1000 - 900 leaves 100 pixels for the first quad; the second starts at 100 and covers the other
  // 700 of the 800-pixel window.
  view().viewScrollX = 900;
  eye = OpenGlEyeQuads(false, 1);
  ASSERT_EQ(eye.quads.size(), 2u);
  EXPECT_EQ(eye.quads[1].screen.left(), 100) << "the picture goes on from its start";
  EXPECT_DOUBLE_EQ(eye.quads[1].texture.right() - eye.quads[1].texture.left(), 700.0 / 1024)
      << "one texture pixel per window pixel in the continuation";

  // The eyes move apart by the alignment, split between them, each cut where
  // it leaves the picture's place so that no texel outside the picture shows.
  shell().panoramaMode = 0;
  g.imageWidth = 400;
  // An odd offset cannot be halved evenly: the left eye moves 5 to the right and the right eye 6
  // to the left. The picture's place is columns 200 to 600, so the left eye is drawn from 205 with
  // 395 columns and the right eye from 200 with 394, leaving out its first 6.
  currentAlignment().alignOffsetX = 11;
  struct Case {
    bool rightEye;
    int offsetY, scrollY, imageHeight;
    QRectF screen;
    double s0, s1, t0, t1;  // t0 at the window's top row
  };
  for (const Case& c : {
           Case{false, 0, 0, 300, QRectF(205, 150, 395, 300), 0, 395, 300, 0},
           Case{true, 0, 0, 300, QRectF(200, 150, 394, 300), 6, 400, 300, 0},
           // A picture taller than the window (texture rows from its bottom),
           // shown from its top: the left eye goes 4 rows down, leaving black
           // rows at the window's top; shown from its bottom, the right eye
           // goes 5 rows up, leaving black rows at the window's bottom.
           Case{false, -9, 400, 1000, QRectF(205, 4, 395, 596), 0, 395, 1000, 404},
           Case{true, -9, 0, 1000, QRectF(200, 0, 394, 595), 6, 400, 595, 0},
       }) {
    currentAlignment().alignOffsetY = c.offsetY;
    g.imageHeight = c.imageHeight;
    view().viewScrollY = c.scrollY;
    const GlEye e = OpenGlEyeQuads(c.rightEye, 1);
    ASSERT_EQ(e.quads.size(), 1u);
    const GlQuad& q = e.quads[0];
    EXPECT_EQ(q.screen, c.screen) << c.rightEye << " " << c.offsetY;
    // Texture positions are fractions of a 1024-pixel side, so multiplying by 1024 turns them back
    // into picture pixels to compare.
    EXPECT_DOUBLE_EQ(q.texture.left() * 1024, c.s0);
    EXPECT_DOUBLE_EQ(q.texture.right() * 1024, c.s1);
    EXPECT_DOUBLE_EQ(q.texture.top() * 1024, c.t0) << c.rightEye << " " << c.offsetY;
    EXPECT_DOUBLE_EQ(q.texture.bottom() * 1024, c.t1) << c.rightEye << " " << c.offsetY;
  }
  // An eye moved wholly off the picture draws nothing.
  currentAlignment() = {};
  // The left eye's half of 2000 is 1000 pixels, more than the picture's width of 400, so no part
  // is left inside its place.
  currentAlignment().alignOffsetX = 2000;
  g.imageHeight = 300;
  EXPECT_TRUE(OpenGlEyeQuads(false, 1).quads.empty());
  test::ResetProgramState();
}

TEST(StereoGlWindow, FitKeepsTheAspect) {
  GlEye e = FitTexture(0, QSize(1024, 768), QSize(1920, 1080), true);
  ASSERT_EQ(e.quads.size(), 1u);
  // Keeping the aspect, the height limits the size: 1080 / 768 makes 1024 into 1440, and half of
  // the remaining 480 is the left margin of 240.
  EXPECT_EQ(e.quads[0].screen, QRectF(240, 0, 1440, 1080));
  e = FitTexture(0, QSize(2048, 769), QSize(1920, 1080), false);
  // With the last argument false the picture is stretched over the whole window, whatever its
  // shape.
  EXPECT_EQ(e.quads[0].screen, QRectF(0, 0, 1920, 1080));
}

}  // namespace
}  // namespace lentiva
