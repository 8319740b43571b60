// Registering with the desktop in temporary XDG folders: the desktop entries
// pass desktop-file-validate, xdg-mime sees our default and then the earlier
// owner again, the stereo types are known, the Send To link resolves, and the
// browser host starts the program with one address and refuses other schemes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/settings.h"
#include "platform/process.h"
#include "platform/settings_store.h"
#include "platform/user_folders.h"
#include "shell/system/desktop_integration.h"
#include "shell/base/ui_port.h"
#include "shell/system/desktop_pages.h"
#include "shell/system/preferences_page.h"
#include "shell/system/preferences_sheet.h"
#include "shell/system/secret_store.h"
#include "shell/state/shell_state.h"
#include "tests/shell/scripted_ui.h"
#include "tests/support/test_env.h"
#include "tests/support/unwritable_folder.h"

namespace lentiva {
namespace {

// XDG_DATA_HOME and XDG_CONFIG_HOME point at fresh folders for one test.
class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::FreshFolder(std::string("desktop_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    savedConfig_ = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_DATA_HOME", (root_ + "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "config").c_str(), 1);
    QDir().mkpath(QString::fromStdString(root_ + "config"));
    platform::StoreDeleteAll();
  }
  void TearDown() override {
    platform::StoreDeleteAll();
    unsetenv("XDG_DATA_HOME");
    setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
  }
  // Runs a tool with stdout into a file; its text without the final newline.
  std::string Output(const std::vector<std::string>& argv) {
    platform::RunOptions options;
    options.stdoutPath = root_ + "out.txt";
    platform::RunProgram(argv, options);
    std::string text = test::ReadFileBytes(root_ + "out.txt");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
  static bool Installed(const char* tool) { return !QStandardPaths::findExecutable(tool).isEmpty(); }
  std::string root_, savedConfig_;
};

TEST_F(Desktop, AssociationsTakeTheDefaultAndGiveItBack) {
  const std::string program = "/opt/lentiva dir/lentiva";
  test::WriteFileBytes(platform::XdgConfigHome() + "/mimeapps.list",
                       "[Default Applications]\nimage/jpeg=viewer.desktop\ntext/plain=editor.desktop\n\n"
                       "[Added Associations]\nimage/png=viewer.desktop;\n");
  // The earlier owner is an installed program.
  QDir().mkpath(QString::fromStdString(platform::XdgDataHome() + "/applications"));
  test::WriteFileBytes(platform::XdgDataHome() + "/applications/viewer.desktop",
                       "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\nMimeType=image/jpeg;\n");
  const FileAssociation& jpg = FileAssociations()[2];
  EXPECT_FALSE(IsAssociated(jpg));
  for (int i = 0; i < kFileAssociationCount; ++i) ASSERT_TRUE(Associate(FileAssociations()[i], program));
  EXPECT_TRUE(IsAssociated(jpg));
  std::string text = test::ReadFileBytes(platform::XdgDataHome() + "/applications/lntvjpg.desktop");
  EXPECT_NE(text.find("Exec=\"/opt/lentiva dir/lentiva\" %f\n"), std::string::npos);
  EXPECT_NE(text.find("NoDisplay=true"), std::string::npos);
  if (Installed("desktop-file-validate"))
    for (const char* id : {"lntvjpg", "lntvjps", "lntvdas"})
      EXPECT_EQ(platform::RunProgram({"desktop-file-validate", platform::XdgDataHome() + "/applications/" + id + ".desktop"}), 0)
          << id;
  if (Installed("xdg-mime")) EXPECT_EQ(Output({"xdg-mime", "query", "default", "image/jpeg"}), "lntvjpg.desktop");

  ASSERT_TRUE(RemoveAssociation(jpg));
  EXPECT_EQ(MimeDefault("image/jpeg"), "viewer.desktop");
  EXPECT_EQ(MimeDefault("text/plain"), "editor.desktop");
  EXPECT_NE(test::ReadFileBytes(platform::XdgConfigHome() + "/mimeapps.list").find("image/png=viewer.desktop;"),
            std::string::npos);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(platform::XdgDataHome() + "/applications/lntvjpg.desktop")));
  if (Installed("xdg-mime")) EXPECT_EQ(Output({"xdg-mime", "query", "default", "image/jpeg"}), "viewer.desktop");
  // A type that had no owner is left without a default.
  ASSERT_TRUE(RemoveAssociation(FileAssociations()[1]));
  EXPECT_EQ(MimeDefault("image/x-jps"), "");
}

TEST_F(Desktop, StereoTypesAreKnownToTheMimeDatabase) {
  if (!Installed("update-mime-database")) GTEST_SKIP() << "no update-mime-database";
  ASSERT_TRUE(Associate(FileAssociations()[0], "/usr/bin/lentiva"));
  QMimeDatabase db;
  // Qt rereads changed MIME folders at most every few seconds; a short wait
  // lets the database see the new package.
  for (int i = 0; i < 60 && db.mimeTypeForFile("x.jps", QMimeDatabase::MatchExtension).name() != "image/x-jps"; ++i)
    QThread::msleep(100);
  EXPECT_EQ(db.mimeTypeForFile("x.jps", QMimeDatabase::MatchExtension).name(), "image/x-jps");
  EXPECT_EQ(db.mimeTypeForFile("x.das", QMimeDatabase::MatchExtension).name(), "image/x-das");
}

TEST_F(Desktop, SendToLinkResolvesToTheProgram) {
  std::string program = root_ + "lentiva";
  test::WriteFileBytes(program, "#!/bin/sh\n");
  ASSERT_TRUE(CreateSendToLink(program).ok());
  QFileInfo link(QString::fromStdString(SendToLinkPath()));
  EXPECT_TRUE(link.isSymLink());
  EXPECT_EQ(link.symLinkTarget().toStdString(), program);
  EXPECT_TRUE(CreateSendToLink(program).ok());  // again: replaced, not failed
  EXPECT_TRUE(RemoveSendToLink().ok());
  EXPECT_FALSE(QFileInfo(QString::fromStdString(SendToLinkPath())).exists());
  EXPECT_TRUE(RemoveSendToLink().ok());  // a missing link is no error
}

// OK on the launch page after "Ajoute" or "Enlève": a link that cannot be made
// or removed is said with its cause, and the user's own file under the
// link's name is kept.
TEST_F(Desktop, TheLaunchPageSaysWhyTheSendToLinkFailed) {
  const std::string program = root_ + "lentiva";
  test::WriteFileBytes(program, "#!/bin/sh\n");
  shell().programPath = program;
  const std::string link = SendToLinkPath();
  QDir().mkpath(QFileInfo(QString::fromStdString(link)).absolutePath());
  test::WriteFileBytes(link, "the user's own script\n");
  test::ScriptedUi ui;
  std::unique_ptr<PreferencesPage> page(MakeLaunchPage(ui));
  auto* add = page->findChild<QPushButton*>("1207");
  auto* remove = page->findChild<QPushButton*>("1209");
  ASSERT_TRUE(add && remove);
  add->click();
  EXPECT_TRUE(page->Apply());
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0], SendToFailureText(true, platform::FileStatus::Refused(platform::Refusal::TargetExists, link)));
  EXPECT_NE(ui.shown[0].find(link), std::string::npos);
  EXPECT_EQ(test::ReadFileBytes(link), "the user's own script\n");
  EXPECT_FALSE(QFileInfo(QString::fromStdString(link)).isSymLink());

  // Made once the name is free; nothing said.
  ASSERT_TRUE(platform::RemoveFile(link));
  add->click();
  EXPECT_TRUE(page->Apply());
  EXPECT_EQ(ui.shown.size(), 1u);
  EXPECT_TRUE(QFileInfo(QString::fromStdString(link)).isSymLink());

  // A link in a folder nobody may change stays, and the page says why.
  {
    test::UnwritableFolder locked(QFileInfo(QString::fromStdString(link)).absolutePath().toStdString());
    if (!locked.ok()) GTEST_SKIP() << "the folder cannot be made unwritable here";
    remove->click();
    EXPECT_TRUE(page->Apply());
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[1].rfind(SendToFailureText(false, platform::FileStatus::Ok()), 0), 0u) << ui.shown[1];
    EXPECT_NE(ui.shown[1].find(link), std::string::npos);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(link)).isSymLink());
  }
  remove->click();
  EXPECT_TRUE(page->Apply());
  EXPECT_EQ(ui.shown.size(), 2u);
  EXPECT_FALSE(QFileInfo(QString::fromStdString(link)).exists());
}

// Without an absolute HOME the home folder comes from the password database;
// relative XDG values count as unset.
TEST_F(Desktop, TheHomeFolderIsAbsoluteWhateverTheEnvironmentSays) {
  const struct passwd* entry = getpwuid(geteuid());
  ASSERT_TRUE(entry && entry->pw_dir && entry->pw_dir[0] == '/');
  const std::string home = entry->pw_dir;
  const char* savedHome = std::getenv("HOME");
  const std::string saved = savedHome ? savedHome : "";
  unsetenv("XDG_DATA_HOME");
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  struct Case {
    const char* home;  // null: unset
    std::string expected;
  } cases[] = {{nullptr, home}, {"", home}, {"relative/home", home}, {"/elsewhere/ann", "/elsewhere/ann"}};
  for (const Case& c : cases) {
    if (c.home) setenv("HOME", c.home, 1);
    else unsetenv("HOME");
    EXPECT_EQ(platform::HomeFolder(), c.expected) << (c.home ? c.home : "(unset)");
    EXPECT_EQ(platform::XdgDataHome(), c.expected + "/.local/share") << (c.home ? c.home : "(unset)");
    EXPECT_EQ(platform::XdgConfigHome(), c.expected + "/.config") << (c.home ? c.home : "(unset)");
    EXPECT_EQ(DesktopFoldersProblem(), "");
  }
  setenv("HOME", saved.c_str(), 1);
  setenv("XDG_DATA_HOME", (root_ + "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_ + "config").c_str(), 1);
}

// A mimeapps.list kept as a link into a dotfiles folder stays a link; the
// file it names gets the defaults.
TEST_F(Desktop, ALinkedMimeAppsListIsWrittenThrough) {
  const std::string dotfiles = root_ + "dotfiles/mimeapps.list";
  QDir().mkpath(QString::fromStdString(root_ + "dotfiles"));
  test::WriteFileBytes(dotfiles, "[Default Applications]\nimage/jpeg=viewer.desktop\n");
  const std::string link = platform::XdgConfigHome() + "/mimeapps.list";
  ASSERT_EQ(symlink("../dotfiles/mimeapps.list", link.c_str()), 0);
  ASSERT_TRUE(Associate(FileAssociations()[2], "/usr/bin/lentiva"));
  EXPECT_TRUE(QFileInfo(QString::fromStdString(link)).isSymLink());
  EXPECT_NE(test::ReadFileBytes(dotfiles).find("image/jpeg=lntvjpg.desktop"), std::string::npos);
  ASSERT_TRUE(RemoveAssociation(FileAssociations()[2]));
  EXPECT_TRUE(QFileInfo(QString::fromStdString(link)).isSymLink());
  EXPECT_EQ(test::ReadFileBytes(dotfiles), "[Default Applications]\nimage/jpeg=viewer.desktop\n");
  // A link to a file not made yet: the file is made where it points.
  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(symlink((root_ + "dotfiles/new.list").c_str(), link.c_str()), 0);
  ASSERT_TRUE(Associate(FileAssociations()[2], "/usr/bin/lentiva"));
  EXPECT_TRUE(QFileInfo(QString::fromStdString(link)).isSymLink());
  EXPECT_NE(test::ReadFileBytes(root_ + "dotfiles/new.list").find("image/jpeg=lntvjpg.desktop"), std::string::npos);
}

// The icon the desktop entries name is installed with them and goes with the last.
TEST_F(Desktop, TheIconComesAndGoesWithTheEntries) {
  const std::string icons = platform::XdgDataHome() + "/icons/hicolor/";
  ASSERT_TRUE(Associate(FileAssociations()[2], "/usr/bin/lentiva"));
  ASSERT_TRUE(Associate(FileAssociations()[1], "/usr/bin/lentiva"));
  EXPECT_NE(test::ReadFileBytes(platform::XdgDataHome() + "/applications/lntvjpg.desktop").find("\nIcon=lentiva\n"),
            std::string::npos);
  for (int size : {16, 32, 48, 256}) {
    const std::string png = icons + std::to_string(size) + "x" + std::to_string(size) + "/apps/lentiva.png";
    QImage image(QString::fromStdString(png));
    EXPECT_EQ(image.width(), size) << png;
    EXPECT_EQ(image.height(), size) << png;
  }
  EXPECT_NE(test::ReadFileBytes(icons + "scalable/apps/lentiva.svg").find("<svg"), std::string::npos);
  ASSERT_TRUE(RemoveAssociation(FileAssociations()[2]));
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(icons + "48x48/apps/lentiva.png")));
  ASSERT_TRUE(RemoveAssociation(FileAssociations()[1]));
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(icons + "48x48/apps/lentiva.png")));
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(icons + "scalable/apps/lentiva.svg")));
}

std::string Message(const std::string& json) {
  uint32_t n = uint32_t(json.size());
  return std::string(reinterpret_cast<const char*>(&n), 4) + json;
}

TEST_F(Desktop, BrowserHostStartsTheProgramWithOneAddress) {
  ASSERT_TRUE(InstallBrowserMenu("/usr/lib/lentiva/lentiva-browser-host"));
  EXPECT_TRUE(BrowserMenuInstalled());
  EXPECT_NE(test::ReadFileBytes(BrowserExtensionFolder() + "/background.js").find("Ouvrir avec LVA"), std::string::npos);

  // The stand-in writes one line per argument it got.
  std::string args = root_ + "args.txt";
  std::string standIn = root_ + "stand_in.sh";
  test::WriteFileBytes(standIn, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + args + ".part'\nmv '" + args +
                                    ".part' '" + args + "'\n");
  chmod(standIn.c_str(), 0755);
  std::istringstream in(Message(R"({"url":"http://example.org/a b;rm -rf ~_l.jpg"})"));
  std::ostringstream out;
  EXPECT_EQ(RunBrowserHost(in, out, standIn), 0);
  EXPECT_EQ(out.str().substr(4), "{\"ok\":true}");
  for (int i = 0; i < 100 && !QFileInfo::exists(QString::fromStdString(args)); ++i) QThread::msleep(50);
  EXPECT_EQ(test::ReadFileBytes(args), "http://example.org/a b;rm -rf ~_l.jpg\n");

  for (const char* url : {"javascript:alert(1)", "ftp://example.org/a.jpg", "-e", "", "file:relative"}) {
    std::istringstream bad(Message(std::string("{\"url\":\"") + url + "\"}"));
    std::ostringstream answer;
    EXPECT_EQ(RunBrowserHost(bad, answer, standIn), 1) << url;
    EXPECT_EQ(answer.str().substr(4), "{\"ok\":false}");
  }
  EXPECT_TRUE(IsAllowedBrowserAddress("https://example.org/x.jpg"));
  EXPECT_TRUE(IsAllowedBrowserAddress("file:///home/a/x.jpg"));
  EXPECT_TRUE(IsAllowedBrowserAddress("file:///home/a/show.txt"));
  // A browser's link to a local batch job, settings file or program starts nothing.
  for (const char* url : {"file:///home/a/job.2nd", "file:///home/a/JOB.2ND", "file:///home/a/settings.ini",
                          "file:///home/a/run.sh", "file:///home/a/IDM_FLVIEW", "file:///home/a/x.jpg/"}) {
    EXPECT_FALSE(IsAllowedBrowserAddress(url)) << url;
    std::istringstream bad(Message(std::string("{\"url\":\"") + url + "\"}"));
    std::ostringstream answer;
    EXPECT_EQ(RunBrowserHost(bad, answer, standIn), 1) << url;
  }
  RemoveBrowserMenu();
  EXPECT_FALSE(BrowserMenuInstalled());
}

// The browser page's box installs at once and says where the extension is
// and that the browser must load it; a failed install says so and leaves
// nothing behind.
TEST_F(Desktop, TheBrowserMenuBoxTellsWhereTheExtensionIsOrThatItFailed) {
  test::ScriptedUi ui;
  std::unique_ptr<PreferencesPage> page(MakeBrowserMenuPage(ui));
  auto* box = page->findChild<QCheckBox*>("1216");
  auto* note = page->findChild<QLabel*>("browserMenuNote");
  ASSERT_TRUE(box && note);
  EXPECT_TRUE(note->isHidden());
  box->setChecked(true);
  EXPECT_TRUE(BrowserMenuInstalled());
  EXPECT_FALSE(note->isHidden());
  EXPECT_TRUE(note->text().contains(QString::fromStdString(BrowserExtensionFolder())));
  EXPECT_TRUE(note->text().contains("chrome://extensions"));
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(BrowserExtensionFolder() + "/manifest.json")));
  EXPECT_TRUE(ui.shown.empty());
  box->setChecked(false);
  EXPECT_FALSE(BrowserMenuInstalled());
  EXPECT_TRUE(note->isHidden());

  // A file where the extension's folder would go.
  QDir(QString::fromStdString(root_ + "data/lentiva")).removeRecursively();
  test::WriteFileBytes(root_ + "data/lentiva", "not a folder");
  box->setChecked(true);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0], BrowserMenuFailureText());
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(BrowserMenuInstalled()) << "no manifest names a missing extension";
  EXPECT_TRUE(note->isHidden());
}

TEST_F(Desktop, DownloadFolderIsCheckedAndCreated) {
  test::ScriptedUi ui;
  std::string folder;
  EXPECT_FALSE(CheckDownloadFolder(ui, "", 1, folder));
  EXPECT_EQ(ui.shown.back(), LoadResString(2613));
  EXPECT_TRUE(CheckDownloadFolder(ui, "", 0, folder));
  EXPECT_EQ(NormaliseDownloadFolder("/tmp/a/"), "/tmp/a");
  EXPECT_EQ(NormaliseDownloadFolder("/"), "/");
  std::string fresh = root_ + "new/sub/";
  ui.answers = {7};  // No
  EXPECT_FALSE(CheckDownloadFolder(ui, fresh, 1, folder));
  ui.answers = {6};  // Yes
  EXPECT_TRUE(CheckDownloadFolder(ui, fresh, 1, folder));
  EXPECT_EQ(folder, root_ + "new/sub");
  EXPECT_TRUE(QFileInfo(QString::fromStdString(folder)).isDir());

  // "~" is the home folder; a relative folder would be made under whatever
  // the working folder is: refused with a word, nothing made.
  const std::string home = platform::HomeFolder();
  ui.answers = {6};
  EXPECT_TRUE(CheckDownloadFolder(ui, "~/Téléchargements/", 1, folder));
  EXPECT_EQ(folder, home + "/Téléchargements");
  EXPECT_TRUE(QFileInfo(QString::fromStdString(folder)).isDir());
  EXPECT_TRUE(CheckDownloadFolder(ui, "~", 1, folder));
  EXPECT_EQ(folder, home);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(root_);
  for (const char* typed : {"pictures/web", "./web", "~other/web", "../web"}) {
    ui.shown.clear();
    ui.answers = {6};
    EXPECT_FALSE(CheckDownloadFolder(ui, typed, 1, folder)) << typed;
    ASSERT_EQ(ui.shown.size(), 1u) << typed;
    EXPECT_NE(ui.shown[0].find("n'est pas un chemin complet"), std::string::npos) << ui.shown[0];
  }
  EXPECT_FALSE(std::filesystem::exists(root_ + "pictures"));
  EXPECT_FALSE(std::filesystem::exists(root_ + "web"));
  std::filesystem::current_path(before);
  EXPECT_EQ(ExpandDownloadFolder("~/a/"), home + "/a");
  EXPECT_EQ(ExpandDownloadFolder("/srv/a"), "/srv/a");
  EXPECT_EQ(ExpandDownloadFolder("a"), "");
}

// A password the keyring cannot keep is said, on the page and in the
// download's own question.
TEST_F(Desktop, APasswordTheKeyringCannotKeepIsSaid) {
  ASSERT_FALSE(SecretServiceAvailable()) << "the tests run without a session bus";
  std::string why;
  EXPECT_FALSE(StorePassword("secret", &why));
  EXPECT_FALSE(why.empty());
  test::ScriptedUi ui;
  std::unique_ptr<PreferencesPage> page(MakeBrowserMenuPage(ui));
  auto* pass = page->findChild<QLineEdit*>("3285");
  ASSERT_TRUE(pass);
  pass->setText("secret");
  EXPECT_TRUE(page->Apply());
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0], PasswordNotKeptText(why));
  EXPECT_EQ(ReadStoredPassword(), "secret") << "kept for this run";
  std::string clear;
  ReadSettingString("Password", clear);
  EXPECT_EQ(clear, "") << "never in the clear";
}

}  // namespace
}  // namespace lentiva
