// Every key the frame's start reads, each stored alone with ordinary and
// hostile values (ends of ranges, negative, huge, empty, not a number, a
// list, a control character), and what the frame's state and the shared state
// hold afterwards, against a record kept in tests/data/settings/. The record
// lists, for each case, the fields that differ from a start with no settings.
//
// After a deliberate change of what a setting reads as, run this test with
// LENTIVA_GOLDEN_OUT=<file> to write the new record there, and compare.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <QSettings>
#include <initializer_list>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/decoration_settings.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "platform/settings_store.h"
#include "shell/base/frame_settings.h"
#include "shell/state/decoration_params.h"
#include "shell/state/shell_state.h"
#include "stereo/tone_color.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

using Store = std::vector<std::pair<std::string, std::string>>;

// The keys in the order the start reads them.
std::vector<std::string> Keys() {
  // A new setting has to be added here by hand, or no round stores it and its field keeps the
  // start value in every column of the record. The position matters too: Rounds picks a key's
  // value from its place in this list, so inserting a key in the middle shifts the values of all
  // keys after it and changes their columns.
  std::vector<std::string> keys = {
      "Listview",   "OpenFolder",      "nFitSize",    "n3Dtime",       "nSamnail",
      "nMpotype",   "n3dsresize",      "n3dswaku",    "nViewType",     "nViewStyle",
      "nExifToolBackup", "nRethum",    "nRename",     "nBoth",         "ExternalProgram",
      "nILorder",   "nILpich",         "nIPdpi",      "nIPwidht",      "nFrmStyle",
      "APWindow",   "APSpeed",         "nAutoCrop",   "TiffComp",      "nReport",
      "nAutocolorswap", "nDeviation",  "nInfinity",   "nMulprmgn",     "nClassic_card_position",
      "nCabinet_card_position", "nCrdStyle", "dwTxtcol2", "nJfilesave", "nJhtm",
      "Clonebrush", "Glid",            "dwBGcol",     "NoghostRGB",    "nHolo",
      "nFsize",     "nAutoRegSet",     "nZResample",  "CardTitle",     "CardAuthor",
      "CardDescription", "SaveFolder", "Exiftool",    "TrimingSize",   "Susie32Plugin",
      "FileTypeHistory", "n3DSize",    "n3DSizew",    "n3DSizeh",      "n3DBpp",
      "nQuality",   "nTSize",          "nWaku",       "nAspect",       "nVidia",
      "ExtraSize",  "Docomo",          "nWinMax",     "nGensyoku",     "nGmmar",
      "nContr",     "nAniint",         "nGmmab",      "nContb",        "nSharpen",
      "nSharpness", "nBarrel",         "nAutopara",   "nUndoBC",       "nEdgedtc",
      "nNopage",    "GaibuHiki",       "SlideTime",   "comsetswap",    "nNotuserot",
      "comset",     "comsetful",       "nAdjustv",    "nSSin",         "nAnatype",
      "nAnactype",  "nSSType",         "nLoc",        "nWcent",        "nTrimress",
      "nTrimresd",  "nTgtSize",        "nKantyo",     "n2action",      "Leftname",
      "Rightname",  "ToDir",           "ToDir2",      "Autopano",      "GaibuFile",
      "SlideSoundPlayer"};
  // The numbered keys are ten recent files, two for each of the five left and right pairs that
  // Snapshot lists, and seven rename texts.
  for (int i = 0; i < 10; ++i) keys.push_back("FileHistory" + std::to_string(i));
  for (int i = 0; i < 7; ++i) keys.push_back("szRename" + std::to_string(i));
  return keys;
}

// In each round every key holds a value of its own, each key taking every
// value once over the rounds.
const char* const kValues[] = {
    "", "0", "1", "-1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "16", "17", "20", "21", "30",
    "31", "56", "63", "64", "65", "98", "99", "100", "101", "102", "120", "163", "164", "165", "200", "254",
    "255", "256", "300", "301", "419", "420", "421", "500", "501", "599", "600", "601", "1024", "1251", "1366",
    "2047", "2048", "2049", "3599", "3600", "3601", "4099", "4100", "4101", "4102", "4103", "4104", "4203",
    "4204", "4205", "4210", "4211", "4212", "4225", "4226", "5100", "9999", "10000", "10101", "12345", "16384",
    "16385", "69307", "100000", "120251", "5000001", "16777215", "2147483646", "2147483647", "-2147483647",
    "-2147483648", "99999999999", "-99999999999", "-2", "-13", "-100", "-4100", "-5100", "abc", " 42", "42abc",
    "+7", "-0", "007", "0x10", "1.5", "1e3", " ", "\t3", "-", "+", "--1", "1 2", "1,2,3", ",,5,",
    "-1,99999999999,7,a,8,9,10,11,12,13,14", "1\t640\t480", "0\t-4\t3", "1\t1\t3\t7\t2", "\x05x", "\x7f",
    "\xc3\xa9t\xc3\xa9", "/p/a b,c\"d", "-rf", "C:\\x\\y",
};

// Makes any stored text printable, so that a control character cannot break the one line a field
// has in the record. The loop takes unsigned char because a plain char may be negative for bytes
// from 0x80 up. The backslash is escaped as well, as \x5C, so that a real backslash is never
// mistaken for the start of an escape. An accented e in UTF-8 comes out as \xC3\xA9.
std::string Escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7F || c == '\\') {
      // An escape takes four characters and the closing zero, so eight bytes are enough for any
      // byte value.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out;
}

// The length is deduced from the array, so lists of different sizes share this one function. The
// comma goes before each entry but the first: 1, 0, 120 gives "1,0,120" with nothing trailing.
template <size_t N>
std::string Joined(const std::array<int, N>& values) {
  std::string out;
  for (size_t i = 0; i < N; ++i) out += (i ? "," : "") + std::to_string(values[i]);
  return out;
}

// FNV-1a of a tone table: its 256 entries in one short word.
std::string Digest(const ToneTable& table) {
  uint64_t h = 1469598103934665603ull;
  for (int32_t v : table) {
    // The bytes are taken by shifting, lowest first, and not by reading memory, so the digest does
    // not depend on the byte order of the machine that wrote the record.
    for (int b = 0; b < 4; ++b) {
      h ^= uint8_t(uint32_t(v) >> (8 * b));
      h *= 1099511628211ull;
    }
  }
  char text[24];
  // Sixteen digits with leading zeros keep each digest at one width. The cast matches the format,
  // since uint64_t may be a different type of the same size.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// What the start filled, field by field.
std::map<std::string, std::string> Snapshot(const FrameState& s) {
  const ShellState& sh = shell();
  const AlignerSettings& a = sh.aligner;
  // The map sorts by name, so the order of the calls below does not matter to the record. A field
  // added here adds a line to it, and the kept record must then be written anew.
  std::map<std::string, std::string> m;
  auto n = [&m](const char* name, int v) { m[name] = std::to_string(v); };
  // The quotes make an empty text and leading or trailing spaces visible in the record.
  auto t = [&m](const std::string& name, const std::string& v) { m[name] = "\"" + Escaped(v) + "\""; };
  m["Listview"] = Joined(s.Listview);
  t("OpenFolder", s.OpenFolder);
  n("nFitSize", s.nFitSize);
  n("nSamnail", s.nSamnail);
  n("n3dsresize", s.n3dsresize);
  n("nViewType", s.nViewType);
  n("nViewStyle", s.nViewStyle);
  n("nRename", s.nRename);
  n("nBoth", s.nBoth);
  n("nILorder", s.nILorder);
  n("nILpich", s.nILpich);
  n("nIPdpi", s.nIPdpi);
  n("nIPwidht", s.nIPwidht);
  n("nFrmStyle", s.nFrmStyle);
  n("nAutoCrop", s.nAutoCrop);
  n("TiffComp", s.TiffComp);
  n("nAutocolorswap", s.nAutocolorswap);
  n("nMulprmgn", s.nMulprmgn);
  n("nClassic_card_position", s.nClassic_card_position);
  n("nCabinet_card_position", s.nCabinet_card_position);
  n("nCrdStyle", s.nCrdStyle);
  n("dwTxtcol2", s.dwTxtcol2);
  n("nJfilesave", s.nJfilesave);
  n("showSavedHtml", s.showSavedHtml);
  n("showSavedAnimatedGif", s.showSavedAnimatedGif);
  n("showSavedJpeg", s.showSavedJpeg);
  n("showSavedPng", s.showSavedPng);
  n("showSavedGif", s.showSavedGif);
  n("cloneBrushShape", s.cloneBrushShape);
  n("cloneBrushBorder", s.cloneBrushBorder);
  n("cloneBrushSize", s.cloneBrushSize);
  n("gridShown", s.gridShown);
  n("gridVerticalLines", s.gridVerticalLines);
  n("gridHorizontalLines", s.gridHorizontalLines);
  n("dwBGcol", s.dwBGcol);
  n("NoghostRGB", s.NoghostRGB);
  n("nFsize", s.nFsize);
  n("nAutoRegSet", s.nAutoRegSet);
  t("CardTitle", s.CardTitle);
  t("CardAuthor", s.CardAuthor);
  t("CardDescription", s.CardDescription);
  t("SaveFolder", s.SaveFolder);
  m["TrimingSize"] = Joined(s.TrimingSize);
  t("Susie32Plugin", s.Susie32Plugin);
  for (int i = 0; i < 5; ++i) {
    t("recentFiles" + std::to_string(i) + ".left", s.recentFiles[i].left);
    t("recentFiles" + std::to_string(i) + ".right", s.recentFiles[i].right);
  }
  m["recentFileLayouts"] = Joined(s.recentFileLayouts);
  n("n3DSize", s.n3DSize);
  n("n3DSizew", s.n3DSizew);
  n("n3DSizeh", s.n3DSizeh);
  n("pageFlipWidth", s.pageFlipWidth);
  n("pageFlipHeight", s.pageFlipHeight);
  n("fullScreenWidth", s.fullScreenWidth);
  n("fullScreenHeight", s.fullScreenHeight);
  n("n3DBpp", s.n3DBpp);
  n("pageFlipBpp", s.pageFlipBpp);
  n("nQuality", s.nQuality);
  n("nTSize", s.nTSize);
  n("nWaku", s.nWaku);
  n("paneMargin", s.paneMargin);
  n("aspectKeep", s.aspectKeep);
  n("aspectX", s.aspectX);
  n("aspectY", s.aspectY);
  n("nVidia", s.nVidia);
  n("ExtraSize", s.ExtraSize);
  n("phoneImageWidth", s.phoneImageWidth);
  n("phoneImageHeight", s.phoneImageHeight);
  n("nWinMax", s.nWinMax);
  n("nGmmar", s.nGmmar);
  n("nContr", s.nContr);
  n("nGmmab", s.nGmmab);
  n("nContb", s.nContb);
  n("nSharpen", s.nSharpen);
  n("nSharpness", s.nSharpness);
  n("nUndoBC", s.nUndoBC);
  n("nEdgedtc", s.nEdgedtc);
  n("nNopage", s.nNopage);
  n("GaibuHiki", s.GaibuHiki);
  n("SlideTime", s.SlideTime);
  n("comsetswap", s.comsetswap);
  n("startFormat", s.startFormat);
  n("startLayout", s.startLayout);
  n("fullScreenKind", s.fullScreenKind);
  n("quitOnEsc", s.quitOnEsc);
  n("alignStep", s.alignStep);
  n("nSSin", s.nSSin);
  n("nSSType", s.nSSType);
  n("navigatorShown", s.navigatorShown);
  n("nWcent", s.nWcent);
  n("nTrimress", s.nTrimress);
  m["nTrimresd"] = Joined(s.nTrimresd);
  m["nTgtSize"] = Joined(s.nTgtSize);
  n("nKantyo", s.nKantyo);
  n("n2action", s.n2action);
  t("Leftname", s.Leftname);
  t("Rightname", s.Rightname);
  t("ToDir", s.ToDir);
  t("ToDir2", s.ToDir2);
  for (int i = 0; i < 7; ++i) t("szRename" + std::to_string(i), s.szRename[i]);
  t("GaibuFile", s.GaibuFile);
  t("SlideSoundPlayer", s.SlideSoundPlayer);

  // After the prefix the field bears the name of its key where it has one, because Described drops
  // everything up to the dot to find the stored value. The prefix also keeps these names apart
  // from the frame's own.
  n("shell.n3Dtime", sh.n3Dtime);
  n("shell.nMpotype", sh.nMpotype);
  n("shell.n3dswaku", sh.n3dswaku);
  n("shell.nExifToolBackup", sh.nExifToolBackup);
  n("shell.nRethum", sh.nRethum);
  n("shell.cosimaAvailable", sh.cosimaAvailable);
  n("shell.holoNoTilt", sh.holoNoTilt);
  n("shell.holoAngle", sh.holoAngle);
  n("shell.nZResample", sh.nZResample);
  t("shell.Exiftool", sh.Exiftool);
  n("shell.nGensyoku", sh.nGensyoku);
  n("shell.nAniint", sh.nAniint);
  // Each table has 256 entries, so only a digest is recorded. A difference shows that the table
  // changed, not which entry did.
  m["shell.leftToneTable"] = Digest(sh.leftToneTable);
  m["shell.rightToneTable"] = Digest(sh.rightToneTable);
  n("shell.grayAnaglyphKind", sh.grayAnaglyphKind);
  n("shell.colorAnaglyphKind", sh.colorAnaglyphKind);

  n("aligner.APWindow", a.APWindow);
  n("aligner.APSpeed", a.APSpeed);
  n("aligner.nReport", a.nReport);
  n("aligner.stereoWindowMode", a.stereoWindowMode);
  n("aligner.stereoWindowDeviation", a.stereoWindowDeviation);
  n("aligner.nInfinity", a.nInfinity);
  n("aligner.nBarrel", a.nBarrel);
  n("aligner.nAutopara", a.nAutopara);
  n("aligner.nNotuserot", a.nNotuserot);
  t("aligner.Autopano", a.Autopano);
  n("aligner.featureMatcherKind", a.featureMatcherKind);
  return m;
}

// Starts the frame from a store that holds `stored` (written as the store
// writes each value, in one go: thousands of values are stored here).
std::map<std::string, std::string> Start(const Store& stored) {
  {
    // This object lives in a block of its own, so it is gone before the start opens the same file
    // through the platform's store.
    QSettings file(QString::fromStdString(platform::StoreFilePath()), QSettings::IniFormat);
    // Without this the keys of the round before would stay. The last rounds store only a few keys
    // and count on all the others being missing.
    file.clear();
    for (const auto& [name, value] : stored)
      file.setValue(QString::fromStdString(name), QString::fromUtf8(value.data(), qsizetype(value.size())));
    // Writing is put off until the sync, so the status is asked for after it. A failed write would
    // otherwise look like a start with missing keys.
    file.sync();
    EXPECT_EQ(file.status(), QSettings::NoError);
  }
  SetRunTempFolderName("lva_tmp_settings");
  // The decorations are global and would carry over from the round before. The shared state is not
  // reset here, so whatever a load leaves alone in it stays for the next round.
  decorations() = DecorationSettings{};
  FrameState s;
  // The folder and the desktop size are fixed, since some start values are built from them. Taken
  // from the machine, they would make the record differ from one computer to the next.
  StartEnvironment env;
  env.programFolder = "/opt/lentiva";
  env.desktopWidth = 1920;
  env.desktopHeight = 1080;
  {
    // The session spans the whole load and closes before the snapshot is taken.
    platform::StoreSession session;  // as the program starts
    LoadFrameSettings(s, env);
  }
  return Snapshot(s);
}

// The stores of the rounds: in round r key k holds value (k + r) mod the
// number of values, so that no two keys hold the same value in a round and a
// value read into the wrong field shows; then values that are read together.
std::vector<Store> Rounds() {
  const std::vector<std::string> keys = Keys();
  const size_t count = std::size(kValues);
  // With fewer values than keys the index (k + r) mod count would come round within one round and
  // give two keys the same value, which could hide a value read into the wrong field.
  EXPECT_GE(count, keys.size());
  std::vector<Store> rounds;
  for (size_t r = 0; r < count; ++r) {
    Store store;
    // All keys are stored at once. In the first round Listview gets the empty text, OpenFolder "0"
    // and nFitSize "1"; in the second Listview gets "0" and OpenFolder "1". After as many rounds
    // as there are values each key has had them all.
    for (size_t k = 0; k < keys.size(); ++k) store.emplace_back(keys[k], kValues[(k + r) % count]);
    rounds.push_back(store);
  }
  // These stores hold only the keys named, so the others read as missing. They cover results that
  // rest on two or three keys, which the rotation above would hardly ever bring together: comset
  // "56" alone gives full-screen kind 1 and comsetful "12" alone kind 2, so the pair records which
  // of them prevails. New cases belong at the end, because the columns of the record go by
  // position.
  for (Store together : std::initializer_list<Store>{
           {{"n3DSize", "6"}, {"n3DSizew", "1366"}, {"n3DSizeh", "768"}},
           {{"n3DSize", "6"}, {"n3DSizew", "-5"}, {"n3DSizeh", "768"}},
           {{"n3DSize", "6"}, {"n3DSizew", "2147483647"}, {"n3DSizeh", "99999999999"}},
           {{"n3DSize", "6"}, {"n3DSizew", "640"}, {"n3DSizeh", ""}},
           {{"comset", "56"}, {"comsetful", "12"}},
           {{"comset", "21"}, {"comsetful", "-13"}},
           {{"comset", "-6"}, {"comsetful", "10"}},
           {{"nWaku", "7"}, {"border", "1\t1\t3\t7\t2\t4\t20\t4\t16777215\t0\t16777215\t255"}},
           {{"ExternalProgram", "69307"}, {"nWaku", "100"}},
       })
    rounds.push_back(together);
  return rounds;
}

// Escaped leaves spaces and bars as they are, so no value in a test store may contain this text,
// or its line would split into too many columns.
constexpr const char* kBetween = " | ";

// One line for each field: its name, its value with no settings, then its
// value in each round.
std::string Record() {
  // The start with no settings makes the lines and sets the first column; each round then appends
  // one value to every line.
  std::map<std::string, std::string> lines;
  for (const auto& [field, value] : Start({})) lines[field] = field + kBetween + value;
  for (const Store& store : Rounds()) {
    // The lookup throws for a field the first start did not have. Snapshot writes the same names
    // each time, so the lines always stay equally long.
    for (const auto& [field, value] : Start(store)) lines.at(field) += kBetween + value;
  }
  std::string text;
  for (const auto& [field, line] : lines) text += line + "\n";
  return text;
}

// Empty parts are kept and the result has at least one part: "a\n" split at the newline gives "a"
// and an empty text. The separator must not be empty, or the search would never move on.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + separator.size())
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

// What round `index` stored (0 is the start with no settings): the key named
// as the field when there is one, else the whole store.
std::string Described(size_t index, const std::string& field) {
  if (index == 0) return "no settings";
  // The rounds count from 1 here because 0 stands for the start with no settings, hence the step
  // back by one. The list is built again on each call, which only happens for a reported
  // difference.
  const Store store = Rounds()[index - 1];
  // When the name has no dot, find returns npos, and adding 1 wraps it to 0, so the whole name is
  // taken. "aligner.nReport" gives "nReport".
  const std::string key = field.substr(field.find('.') + 1);
  std::string text = "round " + std::to_string(index) + ":";
  for (const auto& [name, value] : store) {
    if (name == key) return text + " " + name + "=\"" + Escaped(value) + "\"";
  }
  // Fields unpacked from a combined value, such as cloneBrushShape from Clonebrush, have no key of
  // their own name, so the whole store is printed and the reader picks out the key.
  for (const auto& [name, value] : store) text += " " + name + "=\"" + Escaped(value) + "\"";
  return text;
}

TEST(FrameSettingsRecord, EveryKeyReadsAsRecorded) {
  const ShellState before = shell();  // the border of a round stays in the shared state
  const std::string actual = Record();
  shell() = before;
  // Leaves an empty store for the tests that run after this one.
  platform::StoreDeleteAll();
  // The new record is written before anything is compared, so it is there even when the run then
  // fails against the old one.
  if (const char* out = std::getenv("LENTIVA_GOLDEN_OUT")) test::WriteFileBytes(out, actual);
  const std::string expected =
      test::ReadFileBytes(std::string(LENTIVA_TEST_DATA_DIR) + "/settings/frame_settings_record.txt");
  ASSERT_FALSE(expected.empty()) << "the record is missing";
  const std::vector<std::string> want = Split(expected, "\n"), got = Split(actual, "\n");
  // Both texts end in a newline, so both have one empty part at the end and the counts still
  // agree. A field added or removed stops the test here, before lines are compared with the wrong
  // partner.
  ASSERT_EQ(want.size(), got.size()) << "the fields recorded";
  // One changed rule can alter a great many columns, so the report ends after twenty differences.
  int shown = 0;
  for (size_t i = 0; i < want.size() && shown < 20; ++i) {
    const std::vector<std::string> w = Split(want[i], kBetween), g = Split(got[i], kBetween);
    ASSERT_EQ(w.size(), g.size()) << want[i];
    // Column 0 is the field's name and column 1 the start with no settings, so column r belongs to
    // round r - 1, which is the index Described expects.
    for (size_t r = 1; r < w.size() && shown < 20; ++r) {
      if (w[r] == g[r]) continue;
      ADD_FAILURE() << w[0] << " after " << Described(r - 1, w[0]) << "\n recorded: " << w[r] << "\n now:      " << g[r];
      ++shown;
    }
  }
}

}  // namespace
}  // namespace lentiva
