// The settings the frame starts with: every value missing, out of range and
// accepted, the packed values and the lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/decoration_settings.h"
#include "core/settings.h"
#include "shell/state/decoration_params.h"
#include "core/temp_folder.h"
#include "platform/settings_store.h"
#include "shell/base/frame_settings.h"
#include "shell/state/shell_state.h"
#include "stereo/tone_color.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Each test goes through here: the store is emptied, the given pairs are written, and the frame's
// settings are read from it. The frame's part is returned by value, but the rest lands in shell(),
// decorations() and logFontSetting(), which show only the latest call. Checks on those must
// therefore come before the next Load, while a returned FrameState stays good.
FrameState Load(const std::vector<std::pair<const char*, const char*>>& stored) {
  // A key left by an earlier call would no longer read as missing, and the tests of the start
  // values depend on missing keys.
  platform::StoreDeleteAll();
  for (auto [name, value] : stored) WriteSettingString(name, value);
  SetRunTempFolderName("lva_tmp_settings");
  // Texts and switches loaded by an earlier test would otherwise still be here. The shared shell
  // state is not reset, so tests that store borders save and restore it themselves.
  decorations() = DecorationSettings{};
  FrameState s;
  StartEnvironment env;
  // Given without a closing slash; the load adds one where a folder is wanted, so Susie32Plugin
  // starts as "/opt/lentiva/".
  env.programFolder = "/opt/lentiva";
  env.desktopWidth = 1920;
  env.desktopHeight = 1080;
  LoadFrameSettings(s, env);
  return s;
}

// An empty store makes every value fall back. Several of the checks are on values worked out from
// others, such as the page-flip size and depth, so a changed fallback may show here under another
// name than its key.
TEST(FrameSettings, AMissingKeyGivesTheStartValues) {
  FrameState s = Load({});
  EXPECT_EQ(shell().zoomPercent, 100);
  EXPECT_EQ(s.nQuality, 70);
  EXPECT_EQ(s.SlideTime, 30);
  EXPECT_EQ(shell().grayAnaglyphKind, 0);
  EXPECT_EQ(shell().colorAnaglyphKind, 0);
  EXPECT_EQ(s.nVidia, 1);
  EXPECT_EQ(s.pageFlipWidth, 1024);
  EXPECT_EQ(s.pageFlipHeight, 768);
  EXPECT_EQ(s.pageFlipBpp, 16);
  EXPECT_EQ(s.nUndoBC, 98);
  EXPECT_EQ(s.Leftname, "_l");
  EXPECT_EQ(s.Rightname, "_r");
  EXPECT_EQ(s.TrimingSize, (std::array<int, 10>{640, 480, 800, 600, 1024, 768, 1280, 1024, 1600, 1200}));
  EXPECT_EQ(shell().aligner.Autopano, "Code Interne");
  EXPECT_EQ(shell().aligner.featureMatcherKind, 0);
  EXPECT_EQ(s.Susie32Plugin, "/opt/lentiva/");
  EXPECT_EQ(s.helpFilePath, "/opt/lentiva/help/index.html");
  // With no border shown the margin is 5, which is also what nWaku falls back to.
  EXPECT_EQ(s.paneMargin, 5);
  EXPECT_EQ(decorations().InputText, "Lentiva");
  EXPECT_EQ(s.CardTitle, "Stereo Card Title");
  // These two are unpacked from a single key, nDeviation. The pair 1 and 30 is what the stored
  // number 301 gives in PackedValues.
  EXPECT_EQ(shell().aligner.stereoWindowMode, 1);
  EXPECT_EQ(shell().aligner.stereoWindowDeviation, 30);
  EXPECT_EQ(s.showSavedHtml, 1);
  EXPECT_EQ(s.showSavedAnimatedGif, 1);
  EXPECT_EQ(s.phoneImageWidth, 88);
  EXPECT_EQ(s.phoneImageHeight, 220);
  // Wrapped in a string so that the letters are compared and not two addresses.
  EXPECT_EQ(std::string(logFontSetting().lfFaceName), "Times New Roman");
  EXPECT_EQ(logFontSetting().lfHeight, 18);
  EXPECT_EQ(logFontSetting().lfPitchAndFamily, 0x12);
  EXPECT_FALSE(s.localPagePath.empty());
}

// One stored value and what it gives; the value read back through `get`.
struct Case {
  const char* name;
  const char* value;
  // The getters of values kept in the shared state ignore their argument and read shell(), so they
  // are right only directly after the Load they belong to.
  std::function<int(const FrameState&)> get;
  int expected;
};

TEST(FrameSettings, RangesAndRules) {
  auto quality = [](const FrameState& s) { return s.nQuality; };
  auto slide = [](const FrameState& s) { return s.SlideTime; };
  auto waku = [](const FrameState& s) { return s.nWaku; };
  auto undo = [](const FrameState& s) { return s.nUndoBC; };
  auto colour = [](const FrameState&) { return shell().colorAnaglyphKind; };
  auto gray = [](const FrameState&) { return shell().grayAnaglyphKind; };
  auto sharpen = [](const FrameState& s) { return s.nSharpen; };
  auto edge = [](const FrameState& s) { return s.nEdgedtc; };
  auto style = [](const FrameState& s) { return s.nViewStyle; };
  auto wcent = [](const FrameState& s) { return s.nWcent; };
  auto step = [](const FrameState& s) { return s.alignStep; };
  auto fsize = [](const FrameState& s) { return s.nFsize; };
  auto nopage = [](const FrameState& s) { return s.nNopage; };
  // The stored number is only a choice, so this getter reads the colour depth it leads to: 0 gives
  // 8 bits, 2 gives 32, and 3, which is no choice, gives the default 16.
  auto bpp = [](const FrameState& s) { return s.pageFlipBpp; };
  auto thumbnail = [](const FrameState& s) { return s.ExtraSize; };
  // The cases sit on both sides of each limit. Most of these settings fall back to their start
  // value when out of range and are not moved to the nearest limit: nQuality takes 99 but reads
  // 100 as 70, and nSharpen takes 64 but reads 65 as 30. Zero needs its own case, since it is
  // refused for nQuality and SlideTime but is a proper value for nWaku, nUndoBC and nEdgedtc.
  const Case cases[] = {
      {"nQuality", "0", quality, 70},     {"nQuality", "100", quality, 70},  {"nQuality", "99", quality, 99},
      {"nQuality", "1", quality, 1},      {"nQuality", "x", quality, 70},    {"SlideTime", "0", slide, 30},
      {"SlideTime", "3600", slide, 3600}, {"SlideTime", "3601", slide, 30},  {"nWaku", "100", waku, 5},
      {"nWaku", "0", waku, 0},            {"nUndoBC", "3", undo, 3},         {"nUndoBC", "100", undo, 98},
      {"nUndoBC", "-1", undo, 98},        {"nUndoBC", "0", undo, 0},         {"nAnactype", "7", colour, 0},
      {"nAnactype", "6", colour, 6},      {"nAnatype", "3", gray, 3},        {"nAnatype", "4", gray, 0},
      {"nSharpen", "65", sharpen, 30},    {"nSharpen", "64", sharpen, 64},   {"nEdgedtc", "256", edge, 16},
      {"nEdgedtc", "0", edge, 0},         {"nViewStyle", "4204", style, 4204}, {"nViewStyle", "4205", style, 4210},
      {"nWcent", "3", wcent, 0},          {"nWcent", "2", wcent, 2},         {"nAdjustv", "0", step, 4},
      {"nAdjustv", "9", step, 9},         {"nFsize", "6", fsize, 5},         {"nFsize", "1", fsize, 1},
      {"nNopage", "2", nopage, 0},        {"nNopage", "1", nopage, 1},       {"n3DBpp", "0", bpp, 8},
      {"n3DBpp", "2", bpp, 32},           {"n3DBpp", "3", bpp, 16},
      {"ExtraSize", "0", thumbnail, 420}, {"ExtraSize", "900000", thumbnail, 420}, {"ExtraSize", "640", thumbnail, 640},
      // A very long value is read whole.
      {"nQuality", "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                   "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                   "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000085",
       quality, 85},
  };
  // Every case starts from a store with just its one key, so no case can lean on another. The Load
  // is finished before the getter runs, which is what the getters reading the shared state need.
  for (const Case& c : cases) EXPECT_EQ(c.get(Load({{c.name, c.value}})), c.expected) << c.name << "=" << c.value;
}

// Every stored number the start reads is held to what the dialog that edits
// it takes, whatever the store holds: a number too small, too large, past 32
// bits or no number at all. Each range here is the dialog's: a check box 0 or
// 1, a choice of radios, a spin box's range, an edit that refuses 0 or less.
TEST(FrameSettings, HostileStoredNumbersReadWithinTheirDialogsRanges) {
  // Both ends belong to the range. A key may have several entries when its number is unpacked into
  // several fields, as with comset and comsetful; it is then stored more than once with the same
  // text, which changes nothing.
  struct Range {
    const char* key;
    int low, high;
    std::function<int(const FrameState&)> get;
  };
  // Bound as a reference, so the getters below see what each Load has just written. A copy would
  // keep the values from before the first one.
  const ShellState& sh = shell();
  const Range ranges[] = {
      {"nVidia", 0, 3, [](const FrameState& s) { return s.nVidia; }},  // the page-flip setup's four drivers
      {"nMulprmgn", 0, 100, [](const FrameState& s) { return s.nMulprmgn; }},  // the print gap's spin box
      {"nFitSize", 0, 1, [](const FrameState& s) { return s.nFitSize; }},
      {"nSamnail", 0, 1, [](const FrameState& s) { return s.nSamnail; }},
      {"n3dsresize", 0, 1, [](const FrameState& s) { return s.n3dsresize; }},
      {"nViewType", 4100, 4103, [](const FrameState& s) { return s.nViewType; }},
      {"nRename", 0, 3, [](const FrameState& s) { return s.nRename; }},
      {"nBoth", 0, 1, [](const FrameState& s) { return s.nBoth; }},
      {"nILorder", 0, 1, [](const FrameState& s) { return s.nILorder; }},
      {"nILpich", 1, INT_MAX, [](const FrameState& s) { return s.nILpich; }},
      {"nIPdpi", 1, INT_MAX, [](const FrameState& s) { return s.nIPdpi; }},
      {"nIPwidht", 1, INT_MAX, [](const FrameState& s) { return s.nIPwidht; }},
      {"nAutoCrop", 0, 1, [](const FrameState& s) { return s.nAutoCrop; }},
      {"TiffComp", 0, 3, [](const FrameState& s) { return s.TiffComp; }},
      {"nAutocolorswap", 0, 1, [](const FrameState& s) { return s.nAutocolorswap; }},
      {"nClassic_card_position", 1, 40, [](const FrameState& s) { return s.nClassic_card_position; }},
      {"nCabinet_card_position", 1, 80, [](const FrameState& s) { return s.nCabinet_card_position; }},
      // The card's corners: the radius of the card dialog's spin box, 1 to 100.
      {"nFrmStyle", 10, 1006, [](const FrameState& s) { return s.nFrmStyle; }},
      {"nJfilesave", 0, 1, [](const FrameState& s) { return s.nJfilesave; }},
      {"nFsize", 1, 5, [](const FrameState& s) { return s.nFsize; }},
      {"nAutoRegSet", 0, 123, [](const FrameState& s) { return s.nAutoRegSet % 123; }},  // 0 or 123
      {"n3DBpp", 0, 2, [](const FrameState& s) { return s.n3DBpp; }},
      {"nQuality", 1, 99, [](const FrameState& s) { return s.nQuality; }},
      {"nTSize", 0, 4, [](const FrameState& s) { return s.nTSize; }},
      {"nWaku", 0, 99, [](const FrameState& s) { return s.nWaku; }},
      {"ExtraSize", 1, 2048, [](const FrameState& s) { return s.ExtraSize; }},
      {"nWinMax", 0, 1, [](const FrameState& s) { return s.nWinMax; }},
      {"nGmmar", 1, 500, [](const FrameState& s) { return s.nGmmar; }},
      {"nGmmab", 1, 500, [](const FrameState& s) { return s.nGmmab; }},
      {"nSharpen", 0, 64, [](const FrameState& s) { return s.nSharpen; }},
      {"nUndoBC", 0, 99, [](const FrameState& s) { return s.nUndoBC; }},
      {"nEdgedtc", 0, 255, [](const FrameState& s) { return s.nEdgedtc; }},
      {"SlideTime", 1, 3600, [](const FrameState& s) { return s.SlideTime; }},
      {"comsetswap", 0, 1, [](const FrameState& s) { return s.comsetswap; }},
      {"nSSin", 0, 5, [](const FrameState& s) { return s.nSSin; }},
      {"nSSType", 0, 5, [](const FrameState& s) { return s.nSSType; }},
      {"nWcent", 0, 2, [](const FrameState& s) { return s.nWcent; }},
      {"nKantyo", 0, 1, [](const FrameState& s) { return s.nKantyo; }},
      {"n2action", 0, 1, [](const FrameState& s) { return s.n2action; }},
      {"comset", 0, 5, [](const FrameState& s) { return s.startFormat; }},
      {"comset", 0, 10, [](const FrameState& s) { return s.startLayout; }},
      {"comsetful", 0, 9, [](const FrameState& s) { return s.fullScreenKind; }},
      {"comsetful", 0, 1, [](const FrameState& s) { return s.quitOnEsc; }},
      {"nJhtm", 0, 9, [](const FrameState& s) { return s.showSavedHtml; }},
      {"nJhtm", 0, 9, [](const FrameState& s) { return s.showSavedGif; }},
      {"n3DSize", 640, 1920, [](const FrameState& s) { return s.pageFlipWidth; }},
      {"n3Dtime", 0, 1, [&sh](const FrameState&) { return sh.n3Dtime; }},
      {"nMpotype", 0, 1, [&sh](const FrameState&) { return sh.nMpotype; }},
      {"n3dswaku", 0, 240, [&sh](const FrameState&) { return sh.n3dswaku; }},
      {"nExifToolBackup", 0, 1, [&sh](const FrameState&) { return sh.nExifToolBackup; }},
      {"nRethum", 0, 1, [&sh](const FrameState&) { return sh.nRethum; }},
      {"nZResample", 0, 1, [&sh](const FrameState&) { return sh.nZResample; }},
      {"nGensyoku", 0, 8, [&sh](const FrameState&) { return sh.nGensyoku; }},
      {"nAniint", 10, 600, [&sh](const FrameState&) { return sh.nAniint; }},
      {"nAnatype", 0, 3, [&sh](const FrameState&) { return sh.grayAnaglyphKind; }},
      {"nAnactype", 0, 6, [&sh](const FrameState&) { return sh.colorAnaglyphKind; }},
      {"APWindow", 0, 1, [&sh](const FrameState&) { return sh.aligner.APWindow; }},
      {"APSpeed", 0, 1, [&sh](const FrameState&) { return sh.aligner.APSpeed; }},
      {"nReport", 0, 1, [&sh](const FrameState&) { return sh.aligner.nReport; }},
      {"nAutopara", 0, 2, [&sh](const FrameState&) { return sh.aligner.nAutopara; }},
      {"nInfinity", 0, 65535, [&sh](const FrameState&) { return sh.aligner.nInfinity; }},
      {"nNotuserot", 0, 1, [&sh](const FrameState&) { return sh.aligner.nNotuserot; }},
  };
  // The lists, each field of them.
  struct ListRange {
    const char* key;
    char separator;
    int low, high;
    // The span points into the FrameState it is given, so that object must outlive it. The loop
    // below keeps the loaded state in a named variable for this.
    std::function<std::span<const int>(const FrameState&)> get;
  };
  const ListRange lists[] = {
      {"TrimingSize", ',', 0, 65535, [](const FrameState& s) { return std::span<const int>(s.TrimingSize); }},
      {"nOptang", '\t', -1000000, 1000000, [](const FrameState& s) { return std::span<const int>(s.nOptang); }},
      {"nTgtSize", ',', 0, INT_MAX, [](const FrameState& s) { return std::span<const int>(s.nTgtSize); }},
      {"Listview", ',', -65535, 65535, [](const FrameState& s) { return std::span<const int>(s.Listview); }},
  };
  // The texts fail in different ways: the ends of 32 bits, numbers past 32 and past 64 bits, no
  // number at all, and small ones such as 7 and 124 that read properly but lie above many of the
  // ranges.
  for (const char* hostile : {"-1", "-2147483648", "2147483647", "99999999999999999999", "-99999999999", "7", "abc",
                              "124"}) {
    // The pairs given to Load hold bare pointers, so these strings must live until it returns.
    // Their addresses are taken only once the vector is complete, because growing it may move the
    // strings and leave earlier pointers dangling.
    std::vector<std::string> texts;
    for (const ListRange& l : lists) {
      std::string text;
      // Eighteen fields fill the nOptang matrix, whose last index is 17. TrimingSize has only ten
      // and Listview nine, so the same text also checks that surplus fields do no harm.
      for (int i = 0; i < 18; ++i) text += std::string(hostile) + l.separator;
      texts.push_back(text);
    }
    std::vector<std::pair<const char*, const char*>> stored;
    // All keys are hostile in the same start, so a value worked out from several settings gets no
    // sound one to lean on.
    for (const Range& r : ranges) stored.push_back({r.key, hostile});
    for (size_t i = 0; i < std::size(lists); ++i) stored.push_back({lists[i].key, texts[i].c_str()});
    const FrameState s = Load(stored);
    for (const Range& r : ranges) {
      const int v = r.get(s);
      EXPECT_TRUE(v >= r.low && v <= r.high) << r.key << "=" << hostile << " reads as " << v;
    }
    for (const ListRange& l : lists)
      for (int v : l.get(s)) EXPECT_TRUE(v >= l.low && v <= l.high) << l.key << "=" << hostile << " reads as " << v;
    // These fields are narrower than their lists: the first of nTgtSize is a switch, the fourth of
    // Listview one of four modes, and the third a thumbnail size that may not be 0.
    EXPECT_TRUE(s.nTgtSize[0] == 0 || s.nTgtSize[0] == 1) << hostile;
    EXPECT_TRUE(s.Listview[3] >= 0 && s.Listview[3] <= 3) << hostile;
    EXPECT_TRUE(s.Listview[2] >= 1 && s.Listview[2] <= 2048) << hostile;
  }
  // F8 with a driver outside the setup's choice starts the default's viewer.
  EXPECT_EQ(Load({{"nVidia", "4"}}).nVidia, 1);
  EXPECT_EQ(Load({{"nVidia", "3"}}).nVidia, 3);
  // This setting is held to the top of its range and does not fall back to its start value.
  EXPECT_EQ(Load({{"nMulprmgn", "21474837"}}).nMulprmgn, 100);
  // The range check above looks at the remainder by 123, which is 0 for both accepted values, so
  // the value itself is pinned here.
  EXPECT_EQ(Load({{"nAutoRegSet", "123"}}).nAutoRegSet, 123);
}

// The stored sizes the views are made at read as their dialogs take them: a
// custom page-flip side at most 16384, a border width on the screen 0 to
// 100 (the view's margin is the three of them).
TEST(FrameSettings, StoredViewSizesReadAsTheirDialogsTakeThem) {
  const ShellState before = shell();  // the borders stay in the shared state
  // A side that is too large is cut to 16384 by itself, as in "16384" by "16385". A width of 0 or
  // less discards both sides: "0" by "99999" gives 1024 by 768 and not 1024 by 16384.
  const struct {
    const char* w;
    const char* h;
    int width, height;
  } flips[] = {
      {"99999", "99999", 16384, 16384}, {"16384", "16385", 16384, 16384}, {"1366", "768", 1366, 768},
      {"2147483647", "99999999999", 16384, 16384}, {"0", "99999", 1024, 768}, {"-99999", "768", 1024, 768},
  };
  for (const auto& c : flips) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    // Size choice 6 is the one that takes its width and height from the two other keys.
    const FrameState s = Load({{"n3DSize", "6"}, {"n3DSizew", c.w}, {"n3DSizeh", c.h}});
    EXPECT_EQ(s.pageFlipWidth, c.width);
    EXPECT_EQ(s.pageFlipHeight, c.height);
    // The custom size must reach the full-screen size as well as the page-flip size.
    EXPECT_EQ(s.fullScreenWidth, c.width);
  }
  // The first field says whether borders are shown, and the third to fifth are the widths on the
  // screen. Each width is limited before they are added: 101, 100 and 0 become 100, 100 and 0, a
  // margin of 200, and three huge widths give 300 with no overflow in the sum.
  const struct {
    const char* border;
    int margin;
  } borders[] = {
      {"1\t1\t999999\t999999\t999999\t", 300}, {"1\t1\t-999999\t-999999\t-999999\t", 0},
      {"1\t1\t101\t100\t0\t", 200},          {"1\t1\t2\t10\t2\t", 14},
      {"0\t1\t999999\t999999\t999999\t", 5},  // not shown: the view's own margin
  };
  for (const auto& c : borders) {
    SCOPED_TRACE(c.border);
    EXPECT_EQ(Load({{"border", c.border}}).paneMargin, c.margin);
  }
  shell() = before;
}

TEST(FrameSettings, PackedValues) {
  // Several settings share one decimal number. In nDeviation 301 the last digit is the mode and
  // the rest, 30, the deviation. Clonebrush 12345 splits from the right into shape 5, border 234
  // and size 1. Glid 120251 splits into the switch 1, then 025 for 25 vertical lines, then 12
  // horizontal ones.
  FrameState s = Load({{"nDeviation", "301"}, {"Clonebrush", "12345"}, {"Glid", "120251"}, {"nJhtm", "10101"},
                       {"nHolo", "1251"}, {"Docomo", "1"}});
  EXPECT_EQ(shell().aligner.stereoWindowMode, 1);
  EXPECT_EQ(shell().aligner.stereoWindowDeviation, 30);
  EXPECT_EQ(s.cloneBrushShape, 5);
  EXPECT_EQ(s.cloneBrushBorder, 100) << "234 is limited to the largest border";
  EXPECT_EQ(s.cloneBrushSize, 1);
  EXPECT_EQ(s.gridShown, 1);
  EXPECT_EQ(s.gridVerticalLines, 25);
  EXPECT_EQ(s.gridHorizontalLines, 12);
  EXPECT_EQ(s.showSavedHtml, 1);
  EXPECT_EQ(s.showSavedAnimatedGif, 0);
  EXPECT_EQ(s.showSavedJpeg, 1);
  EXPECT_EQ(s.showSavedGif, 1);
  EXPECT_EQ(shell().holoNoTilt, 1);
  EXPECT_EQ(shell().holoAngle, 25);
  // The returned state is dropped on purpose: the angle is in the shared state, and s still holds
  // the first load.
  Load({{"nHolo", "99999"}});
  EXPECT_EQ(shell().holoAngle, 20) << "a tilt outside 0..100 is the default";
  // Still the state of the first load, where Docomo is "1". A missing Docomo gives 88 by 220.
  EXPECT_EQ(s.phoneImageWidth, 120);
  EXPECT_EQ(s.phoneImageHeight, 320);

  // comset "56": layout 5, format 6, which starts page-flip full screen that Esc ends.
  s = Load({{"comset", "56"}});
  EXPECT_EQ(s.startLayout, 5);
  // The format digit is stored counting from 1 and the field counts from 0, so 6 reads as 5. The
  // layout digit is taken as it stands.
  EXPECT_EQ(s.startFormat, 5);
  EXPECT_EQ(s.fullScreenKind, 1);
  EXPECT_EQ(s.quitOnEsc, 1);
  s = Load({{"comsetful", "12"}});
  // The last digit is the kind of full screen and the digit before it the Esc switch, so 12 is
  // kind 2 with Esc ending the program. With 10 the switch is set but the kind is 0, and the
  // switch is dropped.
  EXPECT_EQ(s.fullScreenKind, 2);
  EXPECT_EQ(s.quitOnEsc, 1);
  s = Load({{"comsetful", "10"}});
  EXPECT_EQ(s.quitOnEsc, 0) << "no full-screen kind, no quit";

  // Values out of range are limited: shape 8 to 5, size 0 to 1, 0 grid lines to 1.
  s = Load({{"Clonebrush", "508"}, {"Glid", "5000001"}});
  EXPECT_EQ(s.cloneBrushShape, 5);
  // From 508 the last digit 8 is the shape and 50 the border, with nothing left for the size. From
  // 5000001 the middle digits 000 are the vertical lines, raised to 1, and 500 the horizontal
  // ones, lowered to 100.
  EXPECT_EQ(s.cloneBrushBorder, 50);
  EXPECT_EQ(s.cloneBrushSize, 1);
  EXPECT_EQ(s.gridVerticalLines, 1);
  EXPECT_EQ(s.gridHorizontalLines, 100);
}

TEST(FrameSettings, Lists) {
  // One start with many lists, some split at commas and some at tabs. The two kinds treat an empty
  // field differently, which the checks on TrimingSize and InputText pin down.
  FrameState s = Load({{"Listview", "1,0,120,2,5,6,7,8,9"},
                       {"TrimingSize", "320,240,,100,"},
                       {"nAspect", "1\t0\t5"},
                       {"FileHistory0", "/p/a_L.jpg"},
                       {"FileHistory1", "/p/a_R.jpg"},
                       {"FileHistory4", "/p/single.jpg"},
                       {"border", "1\t1\t3\t7\t2\t4\t20\t4\t16777215\t0\t16777215\t255"},
                       {"textset", "1\t0\t0\t0\t0\t0\t1\t1\t1\t0\t5\t0\t0\t\t7\t0"},
                       {"logoset", "3\t0\t0\t0\t1\t0\t0\t0\t16777215\t/logo.png\t0\t1"},
                       {"n3DSize", "6"},
                       {"n3DSizew", "1366"},
                       {"n3DSizeh", "768"}});
  EXPECT_EQ(s.Listview, (std::array<int, 9>{1, 0, 120, 2, 5, 6, 7, 8, 9}));
  EXPECT_EQ(s.TrimingSize[0], 320);
  EXPECT_EQ(s.TrimingSize[1], 240);
  EXPECT_EQ(s.TrimingSize[2], 100) << "empty fields are skipped";
  // Skipping the empty field moves 100 up to the third place, and the entries the text does not
  // reach keep their start values, here the 600 of 800 by 600.
  EXPECT_EQ(s.TrimingSize[3], 600);
  EXPECT_EQ(s.aspectKeep, 1);
  // The stored pair is 0 and 5. The 0 is no use in a ratio, so both numbers go back to 4 and 3,
  // including the 5 that would have been accepted.
  EXPECT_EQ(s.aspectX, 4);
  EXPECT_EQ(s.aspectY, 3);
  // The history is stored flat, the left file at even numbers and the right one at odd: 0 and 1
  // make the first pair, and 4 is the left file of the third.
  EXPECT_EQ(s.recentFiles[0].left, "/p/a_L.jpg");
  EXPECT_EQ(s.recentFiles[0].right, "/p/a_R.jpg");
  EXPECT_EQ(s.recentFiles[2].left, "/p/single.jpg");
  EXPECT_EQ(shell().border.ShowBorder, 1);
  EXPECT_EQ(s.paneMargin, 3 + 7 + 2) << "borders shown: the three display widths";
  EXPECT_EQ(shell().border.BorderBackground, 255u);
  EXPECT_EQ(decorations().text.UseTextZone, 1) << "zone switch above 1";
  // The empty field lies between a 0 and a 7. Were it skipped as in the comma lists, the 7 would
  // be read as the text and the switch after it would get the wrong field.
  EXPECT_EQ(decorations().InputText, "") << "an empty text keeps its place";
  // Switches above 1 do not all read alike: the 5 stored for the zone reads as 1, the 7 stored for
  // this one as 0.
  EXPECT_EQ(decorations().text.textZoneOnImage, 0) << "a further switch above 1";
  EXPECT_EQ(decorations().LogoFile, "/logo.png");
  EXPECT_EQ(decorations().logoDialogMaximized, 1);
  EXPECT_EQ(s.pageFlipWidth, 1366);
  EXPECT_EQ(s.fullScreenHeight, 768);

  s = Load({{"n3DSize", "7"}});
  // Choice 7 gives 1920, the width of the desktop Load sets up.
  EXPECT_EQ(s.pageFlipWidth, 1920);
  s = Load({{"n3DSize", "9"}});
  EXPECT_EQ(s.pageFlipWidth, 1024) << "an unknown size takes the default";
  s = Load({{"n3DSize", "6"}, {"n3DSizew", "0"}});
  EXPECT_EQ(s.pageFlipWidth, 1024);
  // A control character makes the text unusable and the default letters come back, while a leading
  // hyphen is accepted.
  s = Load({{"Leftname", "\x05x"}, {"Rightname", "-R"}});
  EXPECT_EQ(s.Leftname, "_l");
  EXPECT_EQ(s.Rightname, "-R");
  // Letters that would send an eye into another folder, or cut its name, are no letters.
  for (const char* letters : {"/x", "_l/../../x", "..\\x", "_r\tx"}) {
    // Each side is judged by itself, so a refused right text leaves the good left one in place.
    s = Load({{"Leftname", "-L"}, {"Rightname", letters}});
    EXPECT_EQ(s.Leftname, "-L");
    EXPECT_EQ(s.Rightname, "_r") << letters;
  }
  // Each field held as the browser takes it: a switch not 0 is on, one of four
  // list modes, a thumbnail size the large thumbnails may have.
  EXPECT_EQ(Load({{"Listview", "-3,7,0,9,-70000,5,6,7,-1"}}).Listview,
            (std::array<int, 9>{1, 1, 160, 3, -65535, 5, 6, 7, 0}));
}

TEST(FrameSettings, OutsideProgramsAreFoundByTheirFiles) {
  // The folder name ends in a slash, since the file names are simply put behind it.
  std::string dir = test::FreshFolder("matchers");
  // An empty file is enough, because the kind of matcher is chosen by which file names are there.
  test::WriteFileBytes(dir + "autopano.exe", "");
  FrameState s = Load({{"Autopano", dir.c_str()}});
  EXPECT_EQ(shell().aligner.featureMatcherKind, 2);
  EXPECT_EQ(shell().aligner.Autopano, dir);
  // Both programs are now in the folder, and this one wins: the kind goes from 2 to 3.
  test::WriteFileBytes(dir + "sift_keypoint.exe", "");
  Load({{"Autopano", dir.c_str()}});
  EXPECT_EQ(shell().aligner.featureMatcherKind, 3);
  // When no known program is found the folder is not kept either. The built-in matcher is chosen
  // and its name replaces the stored text.
  Load({{"Autopano", "/nonexistent/"}});
  EXPECT_EQ(shell().aligner.featureMatcherKind, 0);
  EXPECT_EQ(shell().aligner.Autopano, "Code Interne");
  // The stored number by itself does not make the program available; its file has to be there as
  // well.
  Load({{"ExternalProgram", "69307"}});
  EXPECT_EQ(shell().cosimaAvailable, 0) << "no program file";
  platform::StoreDeleteAll();
}

}  // namespace
}  // namespace lentiva

namespace lentiva {
namespace {

// Follows the stored numbers to what is computed from them. Only one number of each eye is stored,
// so the expected tables also rest on the start values of the others: contrast 0 for the left eye
// and gamma 100 for the right.
TEST(FrameSettings, AnaglyphToneTablesAndMatrixReachTheComposers) {
  Load({{"nGmmar", "200"}, {"nContb", "50"}, {"nOptang", "500\t0\t0\t0\t900\t0\t0\t0\t1000\t1\t2\t3\t4\t5\t6\t7\t8\t9"}});
  ToneTable left{}, right{};
  BuildToneTable(200, 0, left);
  BuildToneTable(100, 50, right);
  EXPECT_EQ(shell().leftToneTable, left);
  EXPECT_EQ(shell().rightToneTable, right);
  // Shows that the stored numbers took effect: in a table that changes nothing, entry 128 would
  // still be 128.
  EXPECT_NE(shell().leftToneTable[128], 128);
  // The first, fifth and last of eighteen fields are checked, so a matrix shifted by one place or
  // cut short is noticed.
  EXPECT_EQ(shell().optimizedAnaglyphMatrix[0], 500);
  EXPECT_EQ(shell().optimizedAnaglyphMatrix[4], 900);
  EXPECT_EQ(shell().optimizedAnaglyphMatrix[17], 9);
}

}  // namespace
}  // namespace lentiva

namespace lentiva {
namespace {

// The tables the start reads its whole numbers from: each key and each field
// once, and a missing value reads as the start value the structure has, so
// that a start with no settings leaves every field as it was made.
template <typename S>
void ExpectEachOnce(std::span<const StoredField<S>> table, const char* name) {
  const S fresh{};
  std::vector<std::string> keys;
  // Pointers to members can be compared for equality but have no order, so they are kept in a
  // vector and counted, not put in a set.
  std::vector<int S::*> fields;
  for (const StoredField<S>& f : table) {
    // The count is taken before the key is added, so a key must not have been seen so far, and a
    // repeated one is reported at its second place.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), f.value.key), 0) << name << ": " << f.value.key << " twice";
    EXPECT_EQ(std::count(fields.begin(), fields.end(), f.field), 0) << name << ": " << f.value.key;
    keys.push_back(f.value.key);
    fields.push_back(f.field);
    // The start value is written twice, once in the structure and once in the table. If only one
    // is changed, a start with no settings would give a field another value than a newly made
    // structure has.
    EXPECT_EQ(fresh.*f.field, f.value.fallback) << name << ": " << f.value.key;
    // A fallback outside its own range would be a value that the start refuses when it reads it
    // from the store.
    EXPECT_TRUE(f.value.Holds(f.value.fallback)) << name << ": " << f.value.key;
  }
}

TEST(FrameSettings, TablesNameEachKeyAndFieldOnce) {
  ExpectEachOnce(FrameStoredValues(), "frame");
  ExpectEachOnce(ShellStoredValues(), "shell");
  ExpectEachOnce(AlignerStoredValues(), "aligner");
}

}  // namespace
}  // namespace lentiva
