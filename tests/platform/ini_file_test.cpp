/*
 * Checks reading and writing of settings files, and the replacement of whole files that saving
 * must do without damage. Each test builds its own folder or a path that cannot exist, runs the
 * calls, then compares return values with the bytes, size, type or mode left on disk. Reads fall
 * back to the caller's default when a file or key cannot be had, while writes report a status
 * whose text names the file. The SafeFileWriter tests follow the sequence Open, Write, Commit, and
 * show that the target changes only at Commit.
 */
#include "platform/ini_file.h"
#include "platform/safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/fifo.h"
#include "tests/support/test_env.h"

namespace lentiva::platform {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

TEST(IniFile, ReadsWindowsFilesWithoutCaseAndTrimsBlanksAndQuotes) {
  std::string dir = test::FreshFolder("ini_read");
  // The input mixes a UTF-8 byte order mark, CRLF and bare LF line ends, and a decoy:
  // Rotation_L=99 under [Other] would be returned if the section were ignored.
  WriteFileBytes(dir + "a.alv",
                 "\xEF\xBB\xBF[Other]\r\nRotation_L=99\r\n[data]\r\n  Rotation_L = -12 \r\nName=\"quoted value\"\r\n"
                 "Single='x'\nHalf=\"open\nEmpty=\n");
  EXPECT_EQ(ReadProfileString(dir + "a.alv", "Data", "ROTATION_l", "0"), "-12");
  EXPECT_EQ(ReadProfileString(dir + "a.alv", "Data", "Name", ""), "quoted value");
  EXPECT_EQ(ReadProfileString(dir + "a.alv", "Data", "Single", ""), "x");
  // Quotes go only as a matching pair, so a lone opening quote stays part of the value.
  EXPECT_EQ(ReadProfileString(dir + "a.alv", "Data", "Half", ""), "\"open");
  // A key that is present but empty yields the empty string; the default "d" is for an absent key,
  // as on the next line.
  EXPECT_EQ(ReadProfileString(dir + "a.alv", "Data", "Empty", "d"), "");
  EXPECT_EQ(ReadProfileString(dir + "a.alv", "Data", "Missing", "d"), "d");
  EXPECT_EQ(ReadProfileString(dir + "none.alv", "Data", "Rotation_L", "0"), "0");
}

TEST(IniFile, AFileOverTheLimitIsNotReadNorReplaced) {
  std::string dir = test::FreshFolder("ini_limit");
  const std::string path = dir + "big.alv";
  WriteFileBytes(path, "[Data]\r\nRotation_L=5\r\n");
  // truncate lengthens the file with zero bytes to one byte past the limit. The valid text stays
  // at the front, so getting "0" rather than "5" below proves that the size alone caused the
  // refusal.
  ASSERT_EQ(::truncate(path.c_str(), off_t(kMaxIniFileBytes) + 1), 0);
  IniFile ini;
  EXPECT_FALSE(ini.Load(path));
  EXPECT_EQ(ReadProfileString(path, "Data", "Rotation_L", "0"), "0");
  EXPECT_FALSE(WriteProfileString(path, "Data", "Rotation_L", "7"));
  EXPECT_EQ(std::filesystem::file_size(path), kMaxIniFileBytes + 1);
}

// A FIFO or a folder under a settings file's name is no settings file: it is
// refused at once (a FIFO opened first would wait for a writer), and nothing
// is written in its place.
TEST(IniFile, AFifoOrAFolderIsRefusedAtOnce) {
  const std::string dir = test::FreshFolder("ini_fifo");
  const std::string fifo = test::MakeFifo(dir + "easy_set.txt");
  ASSERT_FALSE(fifo.empty());
  std::filesystem::create_directory(dir + "folder.alv");
  for (const std::string& path : {fifo, dir + "folder.alv"}) {
    SCOPED_TRACE(path);
    // Starts as true so that the check for false can pass only if Load really ran and refused.
    bool loaded = true;
    FileStatus written;
    std::string value;
    EXPECT_TRUE(test::ReturnsWithoutWaiting(fifo, [&] {
      IniFile ini;
      loaded = ini.Load(path);
      value = ReadProfileString(path, "Data", "Rotation_L", "d");
      written = WriteProfileString(path, "Data", "Rotation_L", "7");
    }));
    EXPECT_FALSE(loaded);
    EXPECT_EQ(value, "d");
    EXPECT_FALSE(written);
    // The reason the user is told.
    EXPECT_EQ(written.Text(), "« " + path + " » n'est pas un fichier ordinaire.");
  }
  // lstat looks at the name without opening it, so it cannot block on the FIFO, and it would
  // reveal a regular file written over it.
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(IniFile, WritingKeepsOtherLinesAndWritesCrlf) {
  std::string dir = test::FreshFolder("ini_write");
  std::string path = dir + "b.mcv";
  WriteFileBytes(path, "; comment\n[Data]\nKeep=1\nrotation_l=5\n\n[Tail]\nX=2\n");
  // Section and key match without case, and the key keeps the spelling in the file: rotation_l=5
  // becomes rotation_l=7. NewKey then lands after the section's last entry, ahead of the blank
  // line, and the unknown section Fresh goes at the end.
  ASSERT_TRUE(WriteProfileString(path, "DATA", "Rotation_L", "7"));
  ASSERT_TRUE(WriteProfileString(path, "Data", "NewKey", "abc"));
  ASSERT_TRUE(WriteProfileString(path, "Fresh", "K", "v"));
  EXPECT_EQ(ReadFileBytes(path),
            "; comment\r\n[Data]\r\nKeep=1\r\nrotation_l=7\r\nNewKey=abc\r\n\r\n[Tail]\r\nX=2\r\n[Fresh]\r\nK=v\r\n");
}

TEST(IniFile, WriteCreatesMissingFile) {
  std::string path = test::FreshFolder("ini_new") + "c.alv";
  ASSERT_TRUE(WriteProfileString(path, "Data", "Position_H", "-3"));
  EXPECT_EQ(ReadFileBytes(path), "[Data]\r\nPosition_H=-3\r\n");
}

TEST(SafeFileWriter, FailedWriteLeavesTargetAndNoTemporaryFile) {
  std::string dir = test::FreshFolder("safe_file");
  std::string path = dir + "photo.bmp";
  WriteFileBytes(path, "old content");
  {
    SafeFileWriter out(path, Existing::Agreed);
    ASSERT_TRUE(out.Open());
    ASSERT_TRUE(out.Write("new", 3));
    // Once Fail is called, Commit must refuse even though the earlier Write succeeded.
    out.Fail();
    EXPECT_FALSE(out.Commit());
  }
  {
    SafeFileWriter abandoned(path, Existing::Agreed);
    ASSERT_TRUE(abandoned.Open());
    // The writer leaves scope here without Commit, which must discard the partial data.
    abandoned.Write("partial", 7);
  }
  EXPECT_EQ(ReadFileBytes(path), "old content");
  int entries = 0;
  // Each regular file adds 1, so a total of 1 means photo.bmp alone; a leftover temporary file in
  // this folder would make it 2.
  for (auto& e : std::filesystem::directory_iterator(dir)) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);

  SafeFileWriter ok(path, Existing::Agreed);
  ASSERT_TRUE(ok.Open());
  ASSERT_TRUE(ok.Write("new", 3));
  ASSERT_TRUE(ok.Commit());
  EXPECT_EQ(ReadFileBytes(path), "new");
}

// A settings file that cannot be written says why, the file named.
TEST(IniFile, AFailedSaveSaysWhy) {
  const std::string path = test::TestRoot() + "no/such/folder/a.mcv";
  IniFile ini;
  ini.Set("Data", "K", "v");
  const FileStatus saved = ini.Save(path);
  EXPECT_FALSE(saved);
  EXPECT_EQ(saved.Text(), "« " + path + " » : fichier ou dossier introuvable.");
  // All three ways of saving must report the same text for the same cause.
  EXPECT_EQ(WriteFileAtomically(path, "x").Text(), saved.Text());
  EXPECT_EQ(WriteProfileString(path, "Data", "K", "v").Text(), saved.Text());
}

TEST(SafeFileWriter, UnwritableFolderFailsCleanly) {
  SafeFileWriter out(test::TestRoot() + "no/such/folder/a.bmp", Existing::Agreed);
  EXPECT_FALSE(out.Open());
  // Write and Commit must return false after a failed Open, so a caller may check only the last
  // result.
  EXPECT_FALSE(out.Write("x", 1));
  EXPECT_FALSE(out.Commit());
}

TEST(SafeFileWriter, ReplacedFileKeepsItsPermissions) {
  std::string path = test::FreshFolder("safe_mode") + "a.txt";
  WriteFileBytes(path, "x");
  // 0640 differs from the 0644 a new file usually gets under umask 022, so a replacement that lost
  // the old mode would show.
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(WriteFileAtomically(path, "y"));
  struct stat st {};
  stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace lentiva::platform
