// Trash, copy and move against what a user's disk holds, and the clipboard
// in its three forms, in the test's own HOME.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <vector>

#include "browser/browser_files.h"
#include "core/path_utils.h"
#include "platform/desktop_trash.h"
#include "tests/support/unwritable_folder.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {
namespace fs = std::filesystem;

TEST(BrowserFiles, DeletionLandsInTheTrashWithItsInfo) {
  unsetenv("XDG_DATA_HOME");  // the case Qt 6.4 gets wrong by itself
  std::string folder = test::FreshFolder("trash");
  test::WriteFileBytes(folder + "gone.jpg", "picture");
  std::string where;
  ASSERT_TRUE(platform::MoveToDesktopTrash(folder + "gone.jpg", &where));
  EXPECT_FALSE(fs::exists(folder + "gone.jpg"));
  EXPECT_EQ(test::ReadFileBytes(where), "picture");
  std::string home = std::getenv("HOME");
  EXPECT_EQ(where.rfind(home + "/.local/share/Trash/files/", 0), 0u) << where;
  std::string info = home + "/.local/share/Trash/info/" + fs::path(where).filename().string() + ".trashinfo";
  EXPECT_NE(test::ReadFileBytes(info).find("Path="), std::string::npos);
  EXPECT_FALSE(platform::MoveToDesktopTrash(folder + "missing.jpg"));
}

// A yes to the trash is about the file that stood there when asked: one put
// at the name since stays where it is, and the asked file itself goes.
TEST(BrowserFiles, TheTrashTakesOnlyTheFileAskedAbout) {
  unsetenv("XDG_DATA_HOME");
  std::string folder = test::FreshFolder("trash-asked");
  test::WriteFileBytes(folder + "asked.jpg", "asked");
  const platform::FileIdentity asked = platform::IdentityAt(folder + "asked.jpg");
  test::WriteFileBytes(folder + "other.jpg", "put there meanwhile");
  ASSERT_EQ(std::rename((folder + "other.jpg").c_str(), (folder + "asked.jpg").c_str()), 0);
  const platform::FileStatus kept = platform::MoveToDesktopTrash(folder + "asked.jpg", nullptr, &asked);
  EXPECT_FALSE(kept);
  EXPECT_EQ(kept.refusal, platform::Refusal::Changed);
  EXPECT_EQ(test::ReadFileBytes(folder + "asked.jpg"), "put there meanwhile");

  const platform::FileIdentity now = platform::IdentityAt(folder + "asked.jpg");
  std::string where;
  EXPECT_TRUE(platform::MoveToDesktopTrash(folder + "asked.jpg", &where, &now));
  EXPECT_FALSE(fs::exists(folder + "asked.jpg"));
  EXPECT_EQ(test::ReadFileBytes(where), "put there meanwhile");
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
    EXPECT_TRUE(platform::MoveToDesktopTrash(folder + "same name.jpg", &where));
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

// What stands at the target, or the source itself, as a user's disk has it:
// nothing is lost, nothing hangs, and every refusal or failure is said with
// the file it is about.
TEST(BrowserFiles, HostileTargetsAndSourcesNeverLoseAFile) {
  enum class At { UserFile, LinkToUserFile, Folder, Fifo, UnwritableFolder, LongName, LinkSource, LinkOntoItsFile };
  struct Case {
    const char* what;
    At at;
    bool move;
    bool answer;         // to the replace question
    bool asked, done;    // the question came; the file went
  } cases[] = {
      {"user's file, No", At::UserFile, true, false, true, false},
      {"user's file, Yes", At::UserFile, false, true, true, true},
      {"link, No", At::LinkToUserFile, true, false, true, false},
      {"link, Yes: the link goes, not what it names", At::LinkToUserFile, true, true, true, true},
      {"folder", At::Folder, true, true, false, false},
      {"folder (copy)", At::Folder, false, true, false, false},
      {"FIFO", At::Fifo, true, true, false, false},
      {"FIFO (copy)", At::Fifo, false, true, false, false},
      {"read-only folder", At::UnwritableFolder, true, true, false, false},
      {"read-only folder (copy)", At::UnwritableFolder, false, true, false, false},
      {"300-byte name", At::LongName, true, true, false, false},
      {"link as the source", At::LinkSource, true, true, false, true},
      {"link moved onto its own file", At::LinkOntoItsFile, true, true, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string from = test::FreshFolder("hostile-from-" + std::to_string(n));
    const std::string to = test::FreshFolder("hostile-to-" + std::to_string(n++));
    std::string source = from + "-o, \"it's\".jpg";
    test::WriteFileBytes(source, "SOURCE");
    test::WriteFileBytes(to + "elsewhere.jpg", "ELSEWHERE");
    std::string target = to + GetFileNamePart(source);
    std::unique_ptr<test::UnwritableFolder> locked;
    switch (c.at) {
      case At::UserFile: test::WriteFileBytes(target, "USER"); break;
      case At::LinkToUserFile: fs::create_symlink(to + "elsewhere.jpg", target); break;
      case At::Folder: fs::create_directory(target); break;
      case At::Fifo: ASSERT_EQ(mkfifo(target.c_str(), 0644), 0); break;
      case At::UnwritableFolder:
        locked = std::make_unique<test::UnwritableFolder>(to);
        if (!locked->ok()) {
          std::printf("read-only folder case left out: no way to make one here\n");
          continue;
        }
        break;
      case At::LongName: target = to + std::string(300, 'n') + ".jpg"; break;
      case At::LinkSource:
        fs::create_symlink(source, from + "link.jpg");
        source = from + "link.jpg";
        target = to + "link.jpg";
        break;
      case At::LinkOntoItsFile:
        fs::create_symlink(to + "elsewhere.jpg", from + "link.jpg");
        source = from + "link.jpg";
        target = to + "elsewhere.jpg";
        break;
    }
    bool asked = false;
    FileTransferResult r = TransferFiles({source}, target, c.move, [&](const std::string& t) {
      EXPECT_EQ(t, target);
      asked = true;
      return c.answer;
    });
    locked.reset();
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(r.done, c.done ? 1 : 0);
    // Kept on the user's word, or else said.
    if (!c.done) {
      EXPECT_EQ(r.skipped + r.failed, 1);
      EXPECT_EQ(r.failures.size(), size_t(r.failed));
      for (const std::string& why : r.failures) EXPECT_NE(why.find('/'), std::string::npos) << why;
      if (c.at == At::Folder || c.at == At::Fifo)
        EXPECT_EQ(r.failures, std::vector<std::string>{"« " + target + " » n'est pas un fichier ordinaire."});
    }
    if (!c.done || !c.move) {
      EXPECT_TRUE(fs::exists(fs::symlink_status(source))) << "the source is kept";
    }
    EXPECT_EQ(test::ReadFileBytes(to + "elsewhere.jpg"), "ELSEWHERE") << "a file the target names is untouched";
    EXPECT_EQ(test::ReadFileBytes(from + "-o, \"it's\".jpg").empty(), c.done && c.move && c.at != At::LinkSource);
    switch (c.at) {
      case At::UserFile: EXPECT_EQ(test::ReadFileBytes(target), c.done ? "SOURCE" : "USER"); break;
      case At::LinkToUserFile:
        EXPECT_EQ(fs::is_symlink(target), !c.done);
        if (c.done) {
          EXPECT_EQ(test::ReadFileBytes(target), "SOURCE");
        }
        break;
      case At::Folder: EXPECT_TRUE(fs::is_directory(fs::symlink_status(target))); break;
      case At::Fifo: EXPECT_TRUE(fs::is_fifo(fs::symlink_status(target))); break;
      case At::LinkSource:
        EXPECT_TRUE(fs::is_symlink(target)) << "moved as the link";
        EXPECT_EQ(test::ReadFileBytes(target), "SOURCE");
        break;
      default: break;
    }
  }
}

// A copy of several files is one set: one that cannot be written leaves
// every target as it was, and each file is named. The question about a file
// at a target is about that very file: one put there while it is open stays.
TEST(BrowserFiles, SeveralCopiesLandTogetherOrNotAtAll) {
  struct Case {
    const char* what;
    bool swap;  // a file is put at a.jpg's target while the question is open
  } cases[] = {{"a folder stands at one target", false}, {"a file swapped in during the question", true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string from = test::FreshFolder("set-from-" + std::to_string(++n)),
                      to = test::FreshFolder("set-to-" + std::to_string(n));
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) test::WriteFileBytes(from + name, name);
    test::WriteFileBytes(to + "a.jpg", "USER");
    if (!c.swap) fs::create_directory(to + "b.jpg");
    std::vector<std::string> asked;
    const FileTransferResult r =
        TransferFiles({from + "a.jpg", from + "b.jpg", from + "c.jpg"}, to, false, [&](const std::string& target) {
          asked.push_back(target);
          if (c.swap) {
            fs::remove(target);
            test::WriteFileBytes(target, "MEANWHILE");
          }
          return true;
        });
    EXPECT_EQ(asked, std::vector<std::string>{to + "a.jpg"});
    EXPECT_EQ(r.done, 0);
    EXPECT_EQ(r.failed, 3);
    EXPECT_EQ(test::ReadFileBytes(to + "a.jpg"), c.swap ? "MEANWHILE" : "USER");
    EXPECT_EQ(fs::is_directory(to + "b.jpg"), !c.swap);
    if (c.swap) {
      EXPECT_FALSE(fs::exists(to + "b.jpg"));
    }
    EXPECT_FALSE(fs::exists(to + "c.jpg"));
    ASSERT_EQ(r.failures.size(), 3u);
    const std::string why = c.swap ? "« " + to + "a.jpg » existe déjà et n'a pas été remplacé."
                                   : "les autres fichiers de la copie ne pouvaient pas l'être.";
    if (!c.swap) {
      EXPECT_EQ(r.failures[0], "« " + to + "b.jpg » n'est pas un fichier ordinaire.");
    }
    EXPECT_EQ(r.failures[c.swap ? 0 : 1], "« " + from + "a.jpg » n'a pas été copié : " + why);
    EXPECT_EQ(r.failures[2], "« " + from + "c.jpg » n'a pas été copié : " + why);
    // Nothing the set reserved is left beside the targets.
    for (const auto& entry : fs::directory_iterator(to))
      EXPECT_EQ(entry.path().filename().string().find(".lvtmp-"), std::string::npos) << entry.path();
  }
  // Without a fault, all three land.
  const std::string from = test::FreshFolder("set-from-ok"), to = test::FreshFolder("set-to-ok");
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) test::WriteFileBytes(from + name, name);
  const FileTransferResult r = TransferFiles({from + "a.jpg", from + "b.jpg", from + "c.jpg"}, to, false,
                                             [](const std::string&) { return false; });
  EXPECT_EQ(r.done, 3);
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) EXPECT_EQ(test::ReadFileBytes(to + name), name);
}

TEST(BrowserFiles, ClipboardTextKeepsThePartsForm) {
  std::string text = BuildBrowserClipboardText(false, "/pics", {"a.jpg"});
  EXPECT_EQ(text, "CPBCPY,/pics/,a.jpg,");
  int commas = 0;
  EXPECT_EQ(GetCommaField(text, 0, &commas), "CPBCPY");
  EXPECT_EQ(commas, 3);
  EXPECT_EQ(GetCommaField(text, 2), "a.jpg");
}

// The files to paste are the addresses the data carries, whole: a name with
// a comma is never split into names of other files. Our text only says copy
// or cut, and on its own pastes nothing.
TEST(BrowserFiles, PastedNamesAreTheAddressesWhole) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const std::vector<std::string> names{"x,y.jpg", "it's.jpg", "say \"hi\".jpg", "-o.jpg", "two  spaces.jpg",
                                       "été à Noël.jpg", "100%.jpg", "a#b?.jpg"};
  for (bool move : {false, true}) {
    clipboard->setMimeData(MakeBrowserMimeData(move, "/pics/", names));
    auto list = ReadBrowserMimeData(clipboard->mimeData());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->move, move);
    std::vector<std::string> expected;
    for (const std::string& name : names) expected.push_back("/pics/" + name);
    EXPECT_EQ(list->sources, expected);
  }
  for (const char* text : {"CPBMVE,/pics/,x,y.jpg,", "CPBCPY,/pics/,a.jpg,"}) {
    auto* ours = new QMimeData;
    ours->setData(kBrowserClipboardMime, text);
    clipboard->setMimeData(ours);
    EXPECT_FALSE(ReadBrowserMimeData(clipboard->mimeData())) << text;
  }
  // A tag that is not one of ours voids the data.
  auto* bad = new QMimeData;
  bad->setData(kBrowserClipboardMime, "HELLO,/pics/,a.jpg,");
  bad->setUrls({QUrl::fromLocalFile("/pics/a.jpg")});
  clipboard->setMimeData(bad);
  EXPECT_FALSE(ReadBrowserMimeData(clipboard->mimeData()));
  clipboard->clear();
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
  EXPECT_EQ(all->data("text/uri-list"), QByteArray("file:///pics/a.jpg\r\nfile:///pics/b%20c.jpg\r\n"));
  EXPECT_EQ(all->data(kBrowserClipboardMime), QByteArray("CPBMVE,/pics/,a.jpg,b c.jpg,"));

  // A file manager's cut list.
  auto* gnome = new QMimeData;
  gnome->setData(kGnomeCopiedFilesMime, "cut\nfile:///pics/x.jpg\n");
  clipboard->setMimeData(gnome);
  auto cut = ReadBrowserMimeData(clipboard->mimeData());
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->move);
  EXPECT_EQ(cut->sources, std::vector<std::string>{"/pics/x.jpg"});

  // A plain URI list is a copy; a remote URL, or a name that climbs out, voids the list.
  auto* uris = new QMimeData;
  uris->setUrls({QUrl::fromLocalFile("/pics/y.jpg")});
  clipboard->setMimeData(uris);
  auto copy = ReadBrowserMimeData(clipboard->mimeData());
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->move);
  for (const QUrl& bad : {QUrl("https://example.org/z.jpg"), QUrl("file:///pics/.."), QUrl("file:relative.jpg")}) {
    auto* remote = new QMimeData;
    remote->setUrls({QUrl::fromLocalFile("/pics/y.jpg"), bad});
    clipboard->setMimeData(remote);
    EXPECT_FALSE(ReadBrowserMimeData(clipboard->mimeData())) << bad.toString().toStdString();
  }
  clipboard->clear();
}

}  // namespace
}  // namespace lentiva
