// List building and the checks and limits of a batch start.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "batch/batch_lists.h"
#include "batch/batch_start.h"
#include "core/decimal_text.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Checks the batch's free functions without a wizard: file lists built from real folders, number
// texts, option rules, output folders, and the ranges and sentences shown at a start. List tests
// write their files into a folder obtained for that test, while option tests change a local
// BatchOptions and read it back, so the order of calls inside one test often matters. Touch writes
// one byte unless told otherwise, because the whole-folder list leaves out empty files; a file's
// content never has to be a real picture here.
void Touch(const std::string& path, const std::string& bytes = "x") { test::WriteFileBytes(path, bytes); }

TEST(BatchLists, SelectionKeepsKnownExistingFiles) {
  const std::string dir = test::FreshFolder("sel");
  Touch(dir + "a b.jpg");
  Touch(dir + "say \"cheese\".JPS");
  Touch(dir + "notes.txt");
  std::filesystem::create_directory(dir + "folder.jpg");
  // Two names survive, in the order given. A folder with a picture's extension, a missing file and
  // a path that climbs out and back in are dropped, although the last leads to a picture of the
  // same name.
  const std::vector<std::string> names = {"a b.jpg", "say \"cheese\".JPS", "notes.txt", "folder.jpg", "gone.png",
                                          "../sel/a b.jpg"};
  EXPECT_EQ(BuildSelectionList(dir, names), (std::vector<std::string>{"a b.jpg", "say \"cheese\".JPS"}));
  EXPECT_TRUE(BuildSelectionList(dir, {"notes.txt"}).empty());
}

TEST(BatchLists, WholeFolderSkipsEmptyAndUnknownAndCaps) {
  const std::string dir = test::FreshFolder("whole");
  EXPECT_TRUE(BuildWholeFolderList(dir).empty());
  Touch(dir + "one.png");
  // Its extension is a listed kind, so the zero size alone keeps this file out.
  Touch(dir + "empty.jpg", "");
  Touch(dir + "x.doc");
  EXPECT_EQ(BuildWholeFolderList(dir), std::vector<std::string>{"one.png"});
  const std::string big = test::FreshFolder("whole_big");
  // Three files past the cap of 5000: the list is cut without an error, and which names stay is
  // not checked.
  for (int i = 0; i < 5003; ++i) Touch(big + std::to_string(i) + ".bmp");
  EXPECT_EQ(BuildWholeFolderList(big).size(), 5000u);
}

TEST(BatchLists, PairRightFolderFilesByRankInTheWholeFolder) {
  const std::string dir = test::FreshFolder("pair");
  for (const char* n : {"F.jpg", "a.jpg", "b.jpg", "C.jpg", "d.jpg", "e.jpg"}) Touch(dir + n);
  // Ignoring case, the folder reads a, b, C, d, e, F, so C.jpg has rank 2 and e.jpg rank 4. The
  // call also sorts the selection in place, and the ranks follow that new order.
  std::vector<std::string> selected = {"e.jpg", "C.jpg", "missing.jpg"};
  // A name gone from the folder has no partner, not the first right file.
  EXPECT_EQ(PairRightFolderFiles(dir, selected), (std::vector<int>{2, 4, -1}));
  EXPECT_EQ(selected, (std::vector<std::string>{"C.jpg", "e.jpg", "missing.jpg"}));
}

TEST(BatchLists, CountingAListRunsNoSoundLine) {
  const std::string dir = test::FreshFolder("list");
  // The sound line would run touch on this path, so the file's existence tells whether counting
  // executed it.
  const std::string marker = dir + "played";
  test::WriteFileBytes(dir + "l.txt", "; comment\r\n11,0,0,0,0,a.jpg,\r\nsound,/usr/bin/touch," + marker +
                                          ",\r\n21,0,0,0,0,l.jpg,r.jpg,x\r\n30,0,0,bad\r\n5,0,0\r\n");
  EXPECT_EQ(CountSlideShowListEntries(dir + "l.txt"), 3);
  EXPECT_FALSE(std::filesystem::exists(marker));
  // A list that cannot be found counts as zero entries.
  EXPECT_EQ(CountSlideShowListEntries(dir + "none.txt"), 0);
  // Counted as the job reads them: after a byte-order mark, and only a first
  // field of digits.
  test::WriteFileBytes(dir + "bom.txt", "\xEF\xBB\xBF" "11,0,0,0,0,a.jpg,\r\n12abc,0,0,0,0,b.jpg,\r\n12,0,0,0,0,c.jpg,\n");
  // In the text above, the mark is a literal of its own because a hex escape takes in the hex
  // digits after it, and would swallow the 11.
  EXPECT_EQ(CountSlideShowListEntries(dir + "bom.txt"), 2);
}

TEST(BatchLists, DescendingOrderForTheLenticularJob) {
  std::vector<std::string> names = {"b.jpg", "A.jpg", "c.jpg"};
  SortNamesNoCase(names, true);
  EXPECT_EQ(names, (std::vector<std::string>{"c.jpg", "b.jpg", "A.jpg"}));
  // The result is that of a descending sort: 1 puts "a" after "B". By byte values "a" is the
  // greater and would come first, so this pair shows that case is folded.
  EXPECT_EQ(CompareNamesDescending("a", "B"), 1);
  EXPECT_EQ(CompareNamesDescending("b", "A"), -1);
  EXPECT_EQ(CompareNamesDescending("x", "X"), 0);
}

TEST(ParseHundredths, Table) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"1.5", 150}, {"-1.5", -150}, {"0.05", 5}, {"2", 200},  {"1.", 100},    {".5", 50},   {"1 . 2 5", 125},
      {"1.999", 199}, {"-0.5", -50}, {"1a5", 100}, {"", 0},   {"abc", 0},     {"9.99", 999}, {"0", 0}};
  // Digits past the second decimal are cut, not rounded (1.999 gives 199), blanks are skipped,
  // other characters end the number (1a5 gives 100), and the minus survives a zero whole part
  // (-0.5 gives -50).
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseHundredths(text), value) << text;
  EXPECT_EQ(ParseDecimalHundredths("1a5"), 1500);  // the other reading differs
}

TEST(BatchStart, LimitsOfSharpenAndGamma) {
  BatchOptions o;
  o.Sharpen = 100;
  o.OutputFolder = "/out/";
  // The gammas arrive as typed text and are held in hundredths: "0" is raised to 1, and "9.99"
  // reads as 999 and is lowered to 500. The same call holds Sharpen to 64 and drops the folder's
  // final slash.
  ApplyStartLimits(o, "0", "9.99");
  EXPECT_EQ(o.Sharpen, 64);
  EXPECT_EQ(o.Gamma_L, 1);
  EXPECT_EQ(o.Gamma_R, 500);
  EXPECT_EQ(o.OutputFolder, "/out");
  EXPECT_EQ(HundredthsText(150), "1.50");
  // The sign must be written separately, since -5 / 100 is 0 in integers and would lose it.
  EXPECT_EQ(HundredthsText(-5), "-0.05");
}

TEST(BatchStart, ExclusiveAlignmentBoxesAndFlags) {
  BatchOptions o;
  SetValueAlignment(o, true);
  SetAutoAlignment(o, true);
  EXPECT_EQ(o.ValueAlignOn, 0);
  SetValueAlignment(o, true);
  EXPECT_EQ(o.AutoAlignment, 0);

  o.alignment.Barrel_R = 3;
  o.alignment.Position_H = 4;
  // One value of the geometry group and one of the position group are set, so the size flag has to
  // stay 0.
  BatchAlignmentFlags f = DeriveAlignmentFlags(o);
  EXPECT_EQ(f.batchGeometryOn, 1);
  EXPECT_EQ(f.batchSizeOn, 0);
  EXPECT_EQ(f.batchPositionOn, 1);
  // With the box off, the call does more than return zero flags: it also clears the alignment
  // values in the options passed to it.
  o.ValueAlignOn = 0;
  f = DeriveAlignmentFlags(o);
  EXPECT_EQ(f.batchGeometryOn + f.batchSizeOn + f.batchPositionOn, 0);
  EXPECT_EQ(o.alignment.Position_H, 0);
}

TEST(BatchStart, OutputTypesMpoAndDas) {
  BatchOptions o;
  o.OutputFileType = 5;
  EXPECT_TRUE(SelectOutputFileType(o, 13));
  // Choosing extension 6 forces the type to 1, and while it stays chosen another type is refused
  // and leaves the options unchanged.
  OutputControlsVisibility v = SelectOutputFileExt(o, 6);
  EXPECT_EQ(o.OutputFileType, 1);
  EXPECT_TRUE(v.formatList);
  EXPECT_FALSE(SelectOutputFileType(o, 0));  // 2423
  EXPECT_EQ(o.OutputFileType, 1);
  v = SelectOutputFileExt(o, 7);
  EXPECT_FALSE(v.optionsButton);
  EXPECT_FALSE(v.formatList);
  EXPECT_TRUE(v.dasText);

  // Extension 7 needs eight choices to be offered: Convert has them with input type 4 but not with
  // 0, and the list job has them even with 0.
  EXPECT_EQ(OutputFileExtChoiceCount(MultiJobMode::Convert, 4), 8);
  EXPECT_EQ(OutputFileExtChoiceCount(MultiJobMode::Convert, 0), 7);
  EXPECT_EQ(OutputFileExtChoiceCount(MultiJobMode::ConvertFromList, 0), 8);
  EXPECT_EQ(OutputFileExtChoiceCount(MultiJobMode::OtherJobs, 4), 5);
  EXPECT_EQ(OutputTypeText(0), "Côte-à-Côte");
  EXPECT_EQ(OutputTypeText(27), "Image for My3D Viewer");
  EXPECT_EQ(OutputTypeDisplayMode(26), 99);
  EXPECT_EQ(OutputTypeAnaglyphKind(15).kind, 6);
  EXPECT_EQ(OutputTypeAnaglyphKind(11).family, 'g');
}

// The batch's output format is the row of its settings number, the number
// held to its stored range as a settings file's value is.
TEST(BatchStart, OutputFormatRowOfTheHeldNumber) {
  // Addresses are compared, so both functions must give the same table row and not an equal copy.
  for (int n = 0; n < 8; ++n) EXPECT_EQ(&OutputFormatRow(n), FormatOfBatchNumber(n)) << n;
  for (const auto& [n, name] : std::vector<std::pair<int, std::string_view>>{
           {-1, "BMP"}, {INT_MIN, "BMP"}, {8, "DAS"}, {INT_MAX, "DAS"}})
    EXPECT_EQ(OutputFormatRow(n).name, name) << n;
}

TEST(BatchStart, OutputFolderLevelsAndFailures) {
  const std::string dir = test::FreshFolder("outdir");
  // Counts the questions: none for a folder that exists, and a single one for the three missing
  // levels of a/b/c.
  int asked = 0;
  auto yes = [&] { return ++asked, true; };
  EXPECT_EQ(EnsureOutputFolder(dir, yes), FolderCheck::Exists);
  EXPECT_EQ(EnsureOutputFolder(dir + "a/b/c", yes), FolderCheck::Created);
  EXPECT_TRUE(std::filesystem::is_directory(dir + "a/b/c"));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(EnsureOutputFolder(dir + "no", [] { return false; }), FolderCheck::Declined);
  EXPECT_FALSE(std::filesystem::exists(dir + "no"));
  Touch(dir + "file");
  // A regular file stands where a parent folder is needed, so creation fails even after a yes.
  EXPECT_EQ(EnsureOutputFolder(dir + "file/sub", yes), FolderCheck::Failed);
  EXPECT_EQ(EnsureOutputFolder("C:\\photos", yes), FolderCheck::Failed);
  EXPECT_EQ(EnsureOutputFolder("relative/dir", yes), FolderCheck::Failed);
  // Here a backslash is an ordinary character, so this name could have been created in the current
  // directory.
  EXPECT_FALSE(std::filesystem::exists("C:\\photos"));
}

TEST(BatchStart, MultiLotHalves) {
  // Ranges are first and one past last: 7 / 2 gives 3, so the halves are 0 to 3 and 3 to 7, with
  // the odd file in the second.
  EXPECT_EQ(MultiLotRange(7, 1, false), std::make_pair(0, 3));
  EXPECT_EQ(MultiLotRange(7, 2, false), std::make_pair(3, 7));
  EXPECT_EQ(MultiLotRange(6, 1, true), std::make_pair(0, 2));  // pairs are not split
  // Half of 6 is 3, which would cut a pair, so the split moves down to 2. Lot 0 stands for the
  // whole list.
  EXPECT_EQ(MultiLotRange(6, 2, true), std::make_pair(2, 6));
  EXPECT_EQ(MultiLotRange(6, 0, true), std::make_pair(0, 6));
  BatchOptions o;
  o.InputFileType = 4;
  EXPECT_TRUE(ConsecutivePairs(o));
  // Once right images have their own folder, neighbours in the list are no longer partners.
  o.RightImageFolderOn = 1;
  EXPECT_FALSE(ConsecutivePairs(o));
}

TEST(BatchStart, Texts) {
  // 600 / 60 gives 10 images; a zero first argument gives 0 instead of a division by zero.
  EXPECT_EQ(LenticularImageLimitText(60, 600), "Vous pouvez utiliser 10 images aux max.");
  EXPECT_EQ(LenticularImageLimitText(0, 600), "Vous pouvez utiliser 0 images aux max.");
  // 400 hundredths of an inch are 4 inches: 101.6 mm cut to 101, and 4 x 600 = 2400 points.
  EXPECT_EQ(LenticularPrintSizeText(400, 600), "(Env. 101 mm / 2400 points)");
  EXPECT_EQ(LenticularPrintSizeText(400, 0), "(Env. 101 mm / 0 points)");
  EXPECT_EQ(PrefixExampleText("3D_"), " img001.jpg ---> 3D_img001.jpg");
  EXPECT_EQ(CleanFilePrefix("a/b\\c"), "abc");
  EXPECT_EQ(CleanFilePrefix(std::string(60, 'x')).size(), 49u);
  // In UTF-8 each é takes two bytes, so a limit counted in bytes would keep fewer characters or
  // split one.
  std::string accents;
  for (int i = 0; i < 60; ++i) accents += "é";
  EXPECT_EQ(CleanFilePrefix(accents).size(), 98u);  // 49 whole characters
  EXPECT_NE(StartConfirmationText(0, 1, "/out").find("[0] fichiers sélectionnés [JPG]"), std::string::npos);
}

}  // namespace
}  // namespace lentiva
