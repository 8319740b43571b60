// Trash, copy and move, and the clipboard in its three forms, in the test's
// own HOME.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "browser/browser_files.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {
namespace fs = std::filesystem;

TEST(BrowserFiles, DeletionLandsInTheTrashWithItsInfo) {
  unsetenv("XDG_DATA_HOME");  // the case Qt 6.4 gets wrong by itself
  std::string folder = test::FreshFolder("trash");
  test::WriteFileBytes(folder + "gone.jpg", "picture");
  std::string where;
  ASSERT_TRUE(MoveFileToTrash(folder + "gone.jpg", &where));
  EXPECT_FALSE(fs::exists(folder + "gone.jpg"));
  EXPECT_EQ(test::ReadFileBytes(where), "picture");
  std::string home = std::getenv("HOME");
  EXPECT_EQ(where.rfind(home + "/.local/share/Trash/files/", 0), 0u) << where;
  std::string info = home + "/.local/share/Trash/info/" + fs::path(where).filename().string() + ".trashinfo";
  EXPECT_NE(test::ReadFileBytes(info).find("Path="), std::string::npos);
  EXPECT_FALSE(MoveFileToTrash(folder + "missing.jpg"));
}

// The trash is the one of the absolute data folder of platform/user_folders:
// a relative XDG_DATA_HOME counts as unset, and nothing lands under the
// working folder. A second file of the same name gets a name of its own.
TEST(BrowserFiles, TheTrashIsNeverUnderTheWorkingFolder) {
  const std::string work = test::FreshFolder("trash-cwd"), folder = test::FreshFolder("trash-rel");
  const fs::path before = fs::current_path();
  fs::current_path(work);
  setenv("XDG_DATA_HOME", "relative-data", 1);
  std::vector<std::string> trashed;
  for (int k = 0; k < 2; ++k) {
    test::WriteFileBytes(folder + "same name.jpg", "picture " + std::to_string(k));
    std::string where;
    EXPECT_TRUE(MoveFileToTrash(folder + "same name.jpg", &where));
    trashed.push_back(where);
  }
  unsetenv("XDG_DATA_HOME");
  fs::current_path(before);
  EXPECT_TRUE(fs::is_empty(work)) << "nothing under the working folder";
  const std::string files = std::string(std::getenv("HOME")) + "/.local/share/Trash/files/";
  ASSERT_EQ(trashed.size(), 2u);
  EXPECT_NE(trashed[0], trashed[1]);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(trashed[size_t(k)].rfind(files, 0), 0u) << trashed[size_t(k)];
    EXPECT_EQ(test::ReadFileBytes(trashed[size_t(k)]), "picture " + std::to_string(k));
    const std::string info = test::ReadFileBytes(std::string(std::getenv("HOME")) + "/.local/share/Trash/info/" +
                                                 fs::path(trashed[size_t(k)]).filename().string() + ".trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
    EXPECT_NE(info.find("same%20name.jpg\nDeletionDate="), std::string::npos) << info;
  }
}

TEST(BrowserFiles, CopyOneToItsPathSeveralIntoTheFolderAndKeepRefusedTargets) {
  std::string from = test::FreshFolder("copy-from"), to = test::FreshFolder("copy-to");
  test::WriteFileBytes(from + "a.jpg", "AAA");
  test::WriteFileBytes(from + "b.jpg", "BBB");
  auto never = [](const std::string&) { return false; };
  FileTransferResult one = TransferFiles({from + "a.jpg"}, to + "renamed.jpg", false, never);
  EXPECT_EQ(one.done, 1);
  EXPECT_EQ(test::ReadFileBytes(to + "renamed.jpg"), "AAA");
  FileTransferResult two = TransferFiles({from + "a.jpg", from + "b.jpg"}, to, false, never);
  EXPECT_EQ(two.done, 2);
  EXPECT_EQ(test::ReadFileBytes(to + "b.jpg"), "BBB");

  // A target the user keeps stays byte for byte; Yes replaces.
  test::WriteFileBytes(to + "a.jpg", "KEEP");
  std::vector<std::string> asked;
  FileTransferResult kept = TransferFiles({from + "a.jpg"}, to + "a.jpg", true, [&](const std::string& t) {
    asked.push_back(t);
    return false;
  });
  EXPECT_EQ(kept.skipped, 1);
  EXPECT_EQ(asked, std::vector<std::string>{to + "a.jpg"});
  EXPECT_EQ(test::ReadFileBytes(to + "a.jpg"), "KEEP");
  EXPECT_TRUE(fs::exists(from + "a.jpg"));
  FileTransferResult replaced = TransferFiles({from + "a.jpg"}, to + "a.jpg", true, [](const std::string&) { return true; });
  EXPECT_EQ(replaced.done, 1);
  EXPECT_EQ(test::ReadFileBytes(to + "a.jpg"), "AAA");
  EXPECT_FALSE(fs::exists(from + "a.jpg"));
  // No file is copied onto itself.
  EXPECT_EQ(TransferFiles({to + "a.jpg"}, to, false, never).failed, 1);
  EXPECT_EQ(test::ReadFileBytes(to + "a.jpg"), "AAA");
}

TEST(BrowserFiles, ClipboardTextAndItsChecks) {
  std::string text = BuildBrowserClipboardText(false, "/pics", {"a.jpg"});
  EXPECT_EQ(text, "CPBCPY,/pics/,a.jpg,");
  int commas = 0;
  EXPECT_EQ(GetCommaField(text, 0, &commas), "CPBCPY");
  EXPECT_EQ(commas, 3);
  EXPECT_EQ(GetCommaField(text, 2), "a.jpg");
  auto list = ParseBrowserClipboardText("cpbmve,/pics/,a.jpg,b.jpg,");
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->move);
  EXPECT_EQ(list->sources, (std::vector<std::string>{"/pics/a.jpg", "/pics/b.jpg"}));
  for (const char* bad : {"CPBCPY,/pics/,../x,", "CPBCPY,/pics/,sub/x,", "CPBCPY,pics/,a.jpg,", "CPBCPY,/pics/,..,",
                          "HELLO,/pics/,a.jpg,", "CPBCPY,/pics/,"})
    EXPECT_FALSE(ParseBrowserClipboardText(bad)) << bad;
}

TEST(BrowserFiles, ClipboardRoundTripsInAllThreeForms) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Our own form.
  clipboard->setMimeData(MakeBrowserMimeData(true, "/pics/", {"a.jpg", "b c.jpg"}));
  auto ours = ReadBrowserMimeData(clipboard->mimeData());
  ASSERT_TRUE(ours);
  EXPECT_TRUE(ours->move);
  EXPECT_EQ(ours->sources, (std::vector<std::string>{"/pics/a.jpg", "/pics/b c.jpg"}));
  const QMimeData* all = clipboard->mimeData();
  EXPECT_EQ(all->data(kGnomeCopiedFilesMime), QByteArray("cut\nfile:///pics/a.jpg\nfile:///pics/b%20c.jpg"));
  EXPECT_EQ(all->urls().size(), 2);

  // A file manager's cut list.
  auto* gnome = new QMimeData;
  gnome->setData(kGnomeCopiedFilesMime, "cut\nfile:///pics/x.jpg\n");
  clipboard->setMimeData(gnome);
  auto cut = ReadBrowserMimeData(clipboard->mimeData());
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->move);
  EXPECT_EQ(cut->sources, std::vector<std::string>{"/pics/x.jpg"});

  // A plain URI list is a copy; a remote URL voids the list.
  auto* uris = new QMimeData;
  uris->setUrls({QUrl::fromLocalFile("/pics/y.jpg")});
  clipboard->setMimeData(uris);
  auto copy = ReadBrowserMimeData(clipboard->mimeData());
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->move);
  auto* remote = new QMimeData;
  remote->setUrls({QUrl::fromLocalFile("/pics/y.jpg"), QUrl("https://example.org/z.jpg")});
  clipboard->setMimeData(remote);
  EXPECT_FALSE(ReadBrowserMimeData(clipboard->mimeData()));
  clipboard->clear();
}

}  // namespace
}  // namespace lentiva
