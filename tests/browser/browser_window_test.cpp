// The browser window headless: filling a folder, the open commands, the Exif
// loop with Esc, renaming, the CSV export, and two browsers working together
// through their sockets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QToolBar>
#include <QHeaderView>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

#include "browser/browser_commands.h"
#include "browser/browser_files.h"
#include "browser/browser_rename.h"
#include "browser/browser_window.h"
#include "browser/folder_tree.h"
#include "formats/exif_reader.h"
#include "platform/file_door.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "shell/base/frame_state.h"
#include "shell/base/svg_icon.h"
#include "shell/state/shell_state.h"
#include "tests/browser/browser_test_support.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/landing_seam.h"
#include "tests/support/unwritable_folder.h"
#include "tests/support/xmp_fixture.h"

namespace lentiva {
namespace {
namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// The count line of an Exif command's closing message (the pictures it left
// follow it).
std::string CountLine(const std::string& text) { return text.substr(0, text.find('\n')); }

int RowOf(const BrowserWindow& w, const std::string& name) {
  for (size_t i = 0; i < w.records().size(); ++i)
    if (w.records()[i].name == name) return int(i);
  return -1;
}

using test::ExifSegmentOf;
using test::HeaderSegments;
using test::IsApp1With;
using test::kExifHeader;
using test::kXmpHeader;
using test::kXmpValues;
using test::XmpOf;

class BrowserWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame() = FrameState{};
    shell().inputStereoLayout = 0;
    test::PrivateBrowserSockets("sockets-" + std::to_string(++counter_));
    // The run's scratch folder, as the program makes it at start (the new
    // Exif thumbnails are made there), in this test's private base.
    SetRunTempFolderName("lva_tmp" + std::to_string(counter_));
    host_.frameExists = [this] { return frameExists_; };
    host_.sendToFrame = [this](int id) { sent_.push_back(id); };
  }
  std::unique_ptr<BrowserWindow> Open(const std::string& folder) {
    frame().OpenFolder = folder;
    auto w = std::make_unique<BrowserWindow>(host_);
    EXPECT_TRUE(WaitFor([&] { return w->thumbnailsDelivered() == int(w->records().size()); }));
    return w;
  }
  static inline int counter_ = 0;
  BrowserHost host_;
  bool frameExists_ = true;
  std::vector<int> sent_;
  test::ScriptedMessageBoxes boxes_;
};

TEST_F(BrowserWindowTest, AFolderFillsWithThumbnailsAndAnEmptyOneShowsOneItem) {
  std::string folder = test::FreshFolder("win-fill");
  ASSERT_TRUE(test::WriteTestJpeg(folder + "a.jpg", 64, 48));
  ASSERT_TRUE(test::WriteExifJpeg(folder + "b.jpg"));
  test::WriteFileBytes(folder + "c.png", "broken");
  auto w = Open(folder);
  EXPECT_EQ(w->folder(), folder);
  ASSERT_EQ(w->records().size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w->thumbnail(i).size(), QSize(160, 160)) << i;
  EXPECT_EQ(w->windowTitle().toStdString(), folder);

  w->OpenFolder(test::FreshFolder("win-empty"));
  ASSERT_TRUE(WaitFor([&] { return w->thumbnailsDelivered() == 1; }));
  ASSERT_EQ(w->records().size(), 1u);
  EXPECT_EQ(BrowserColumnText(w->records()[0], 0), "Pas d'image");

  // A size command makes the list again at the new size.
  w->OpenFolder(folder);
  ASSERT_TRUE(WaitFor([&] { return w->thumbnailsDelivered() == 3; }));
  w->Command(4212);
  ASSERT_TRUE(WaitFor([&] { return w->thumbnailsDelivered() == 3; }));
  EXPECT_EQ(w->thumbnailSize(), 80);
  EXPECT_EQ(w->thumbnail(0).size(), QSize(80, 80));
  EXPECT_EQ(frame().nViewStyle, 4212);
}

// Placement from the frame's corner and the client's size, with a 4, 28, 4, 4
// frame, on two screens side by side (the second shorter, below a panel).
// The tree's home root is the absolute home of platform/user_folders, never a
// relative HOME read against the working folder.
TEST(FolderTreeRoots, TheHomeRootIsAbsolute) {
  const std::string work = test::FreshFolder("tree-cwd");
  fs::create_directory(work + "rel");
  const fs::path before = fs::current_path();
  const std::string savedHome = std::getenv("HOME");
  fs::current_path(work);
  setenv("HOME", "rel", 1);
  FolderTree tree;
  tree.FillRoots();
  setenv("HOME", savedHome.c_str(), 1);
  fs::current_path(before);
  ASSERT_GT(tree.model()->rowCount(), 0);
  for (int r = 0; r < tree.model()->rowCount(); ++r) {
    const QModelIndex root = tree.model()->index(r, 0);
    const std::string path = root.data(Qt::UserRole + 1).toString().toStdString();
    EXPECT_FALSE(path.empty() || path[0] != '/') << path;
    EXPECT_NE(root.data().toString().toStdString(), "rel");
  }
}

TEST(BrowserPlacement, TheFrameStaysOnTheScreenItOverlapsMost) {
  const std::vector<QRect> areas = {QRect(0, 0, 1920, 1050), QRect(1920, 40, 1280, 984)};
  const QMargins frame(4, 28, 4, 4);
  struct Case {
    QRect stored, placed;
  } cases[] = {
      {{0, 0, 640, 480}, {0, 0, 640, 480}},              // the first start: the corner of the screen
      {{100, 200, 640, 480}, {100, 200, 640, 480}},      // inside: as stored
      {{-9, -9, 640, 480}, {0, 0, 640, 480}},            // the title bar was above the screen
      {{1500, 800, 640, 480}, {1272, 538, 640, 480}},    // mostly on the first screen: moved back onto it
      {{2500, 0, 640, 480}, {2500, 40, 640, 480}},       // on the second screen, under its panel
      {{-5000, -5000, 640, 480}, {0, 0, 640, 480}},      // off every screen: onto the primary one
      {{9000, 300, 640, 480}, {1272, 300, 640, 480}},
      {{10, 10, 3000, 2000}, {0, 0, 1912, 1018}},        // larger than the screen: shrunk to it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored.x() << "," << c.stored.y());
    EXPECT_EQ(PlaceBrowserWindow(c.stored, frame, areas), c.placed);
  }
  EXPECT_EQ(PlaceBrowserWindow({5, 5, 300, 200}, frame, {}), QRect(5, 5, 300, 200));
}

// A new browser lies on the screen with its title bar, shows the tree's names
// whole and drawn buttons with their tooltips.
TEST_F(BrowserWindowTest, ANewBrowserIsOnTheScreenWithWholeNamesAndDrawnButtons) {
  std::string folder = test::FreshFolder("win-first-start");
  const std::string deep = folder + "Une sortie en montagne avec les enfants, printemps 2024/";
  fs::create_directories(deep);
  ASSERT_TRUE(test::WriteTestJpeg(deep + "a.jpg", 32, 32));
  frame().Listview = {0, 0, 160, 0, -9, 631, -9, 471, 160};  // a corner just above the screen
  auto w = Open(deep);
  w->show();
  QApplication::processEvents();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_GE(w->frameGeometry().top(), area.top()) << "the title bar is on the screen";
  EXPECT_GE(w->frameGeometry().left(), area.left());
  EXPECT_EQ(w->size(), QSize(640, 480));

  auto* tree = w->findChild<FolderTree*>("browserTree");
  ASSERT_TRUE(tree);
  const QModelIndex current = tree->currentIndex();
  ASSERT_TRUE(current.isValid());
  ASSERT_EQ(current.data().toString().toStdString(), "Une sortie en montagne avec les enfants, printemps 2024");
  const int textWidth = tree->fontMetrics().horizontalAdvance(current.data().toString());
  EXPECT_GE(tree->visualRect(current).width(), textWidth) << "the name is not cut";
  EXPECT_GT(tree->header()->sectionSize(0), tree->viewport()->width()) << "wider than the pane: it scrolls";

  QToolBar* bar = w->findChild<QToolBar*>("browserToolbar");
  ASSERT_TRUE(bar);
  int buttons = 0;
  for (QAction* a : bar->actions()) {
    if (a->isSeparator()) continue;
    ++buttons;
    const int id = a->data().toInt();
    EXPECT_FALSE(a->icon().isNull()) << id;
    EXPECT_EQ(a->toolTip().toStdString(), BrowserButtonText(id)) << id;
  }
  EXPECT_EQ(buttons, 20);
  // Every button of the table has its own drawing (the theme's icon, where one
  // fits, falls back to it).
  for (const BrowserButton& b : BrowserToolbarTable())
    if (b.command != 0) {
      EXPECT_FALSE(SvgIcon(QString(":/browser_toolbar/bt%1.svg").arg(b.image, 2, 10, QChar('0'))).isNull()) << b.image;
    }
}

TEST_F(BrowserWindowTest, OpenCommandsHandTheFileToTheFrame) {
  std::string folder = test::FreshFolder("win-open");
  ASSERT_TRUE(test::WriteTestJpeg(folder + "a.jpg", 32, 32));
  ASSERT_TRUE(test::WriteTestJpeg(folder + "b.jpg", 32, 32));
  auto w = Open(folder);
  w->SelectRows({1});
  struct Case {
    int command, layout, single;
  } cases[] = {{2192, 0, 0}, {2193, 1, 0}, {2194, 2, 0}, {2195, 3, 0}, {2196, -1, 1}};
  for (const Case& c : cases) {
    sent_.clear();
    shell().inputStereoLayout = -1;
    w->Command(c.command);
    EXPECT_EQ(sent_, std::vector<int>{2058}) << c.command;
    EXPECT_EQ(frame().rightFileName, folder + "b.jpg");
    EXPECT_EQ(shell().inputStereoLayout, c.layout) << c.command;
    EXPECT_EQ(frame().singleImageMode, c.single) << c.command;
    EXPECT_EQ(frame().openedFromBrowser, 1);
    EXPECT_EQ(w->selectedIndex(), 1);
  }
  EXPECT_EQ(frame().menuSwitchPending, 1);  // entering single-image mode
  sent_.clear();
  w->Command(4209);  // Enter: the last open-as command
  EXPECT_EQ(sent_, std::vector<int>{2058});
  EXPECT_EQ(frame().singleImageMode, 1);

  w->SelectRows({0, 1});
  sent_.clear();
  w->Command(2197);
  EXPECT_EQ(sent_, std::vector<int>{1600});
  EXPECT_EQ(frame().secondFileName, folder + "a.jpg");
  EXPECT_EQ(frame().rightFileName, folder + "b.jpg");

  frameExists_ = false;
  sent_.clear();
  w->Command(2192);
  EXPECT_TRUE(sent_.empty());
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "Pas de fenêtre Image !");
}

TEST_F(BrowserWindowTest, EscDuringAnExifLoopAsksBeforeStopping) {
  std::string folder = test::FreshFolder("win-exif");
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) ASSERT_TRUE(test::WriteExifJpeg(folder + name));
  auto w = Open(folder);
  for (int answer : {platform::IDNO, platform::IDYES}) {
    // Each round writes new side files: one that stands there is asked about first.
    for (const char* name : {"a.exf", "b.exf", "c.exf"}) fs::remove(folder + name);
    w->SelectRows({0, 1, 2});
    QCoreApplication::postEvent(w->listView(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    size_t before = boxes_.shown().size();
    boxes_.Answer(answer);
    w->Command(4234);  // write each Exif block to its .exf file
    ASSERT_GE(boxes_.shown().size(), before + 2);
    EXPECT_EQ(boxes_.shown()[before].text, "Voulez-vous arrêter ?");
    EXPECT_EQ(boxes_.shown().back().text,
              answer == platform::IDNO ? "Enregistrer les info Exif dans 3/3 fic."
                                       : "Enregistrer les info Exif dans 1/3 fic.\n\n"
                                         "« b.jpg » : la commande a été arrêtée avant cette image.\n"
                                         "« c.jpg » : la commande a été arrêtée avant cette image.");
    EXPECT_EQ(fs::exists(folder + "c.exf"), answer == platform::IDNO);
  }
  EXPECT_NE(w->isVisible() ? 1 : 0, 2);  // the window survived its own Esc
  EXPECT_EQ(FileBrowserWindow(), w.get());
}

// Restoring reads the side file before anything changes; a backup the user
// asked for comes before the change, and without it nothing changes. The
// count says what was done.
TEST_F(BrowserWindowTest, ExifRestoreNeedsItsSideFileAndABackupComesFirst) {
  std::string folder = test::FreshFolder("win-exif-restore");
  ASSERT_TRUE(test::WriteExifJpeg(folder + "a.jpg"));
  ASSERT_TRUE(test::WriteExifJpeg(folder + "b.jpg", 6));
  const std::string original = test::ReadFileBytes(folder + "a.jpg");
  auto w = Open(folder);
  const int a = RowOf(*w, "a.jpg"), b = RowOf(*w, "b.jpg");
  auto run = [&](int row, int command, std::vector<int> answers) {
    w->SelectRows({row});
    for (int answer : answers) boxes_.Answer(answer);
    size_t before = boxes_.shown().size();
    w->Command(command);
    return std::vector<test::ScriptedMessageBoxes::Shown>(boxes_.shown().begin() + long(before), boxes_.shown().end());
  };

  // No side file: the Exif stays, and that is said.
  auto shown = run(a, 4215, {});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Informations Exif restaurées pour 0/1 fichiers.\n\n« a.jpg » : " + LoadResString(2704) +
                               " (« " + folder + "a.exf »)");
  EXPECT_EQ(test::ReadFileBytes(folder + "a.jpg"), original);
  // A FIFO in its place is no side file either (and nothing waits on it).
  ASSERT_EQ(mkfifo((folder + "a.exf").c_str(), 0644), 0);
  shown = run(a, 4215, {});
  EXPECT_EQ(CountLine(shown.back().text), "Informations Exif restaurées pour 0/1 fichiers.");
  EXPECT_EQ(test::ReadFileBytes(folder + "a.jpg"), original);
  fs::remove(folder + "a.exf");

  // A backup that cannot be written (a folder stands at its name) stops
  // both the removal and the new thumbnail.
  fs::create_directory(folder + "a.exf");
  for (int command : {4214, 4221}) {
    SCOPED_TRACE(command);
    shown = run(a, command, {platform::IDYES});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, std::string(command == 4214 ? "Suppression des informations Exif dans 0/1 fichiers."
                                                         : "Reconstruction de la miniature Exif dans 0/1 fichiers.") +
                                 "\n\n« a.jpg » : " + LoadResString(2646) + " « " + folder +
                                 "a.exf » n'est pas un fichier ordinaire.");
    EXPECT_EQ(test::ReadFileBytes(folder + "a.jpg"), original);
  }
  fs::remove(folder + "a.exf");

  // Removed with its backup, then restored from it.
  EXPECT_EQ(run(a, 4214, {platform::IDYES}).back().text, "Suppression des informations Exif dans 1/1 fichiers.");
  auto hasExif = [&] {
    std::vector<uint8_t> thumbnail;
    return ReadJpegExifThumbnail(folder + "a.jpg", thumbnail, nullptr, nullptr) < 2;
  };
  EXPECT_FALSE(hasExif());
  EXPECT_EQ(run(a, 4215, {}).back().text, "Informations Exif restaurées pour 1/1 fichiers.");
  EXPECT_TRUE(hasExif());

  // Over an Exif block, on Yes: the side file's block replaces it.
  EXPECT_EQ(run(b, 4234, {}).back().text, "Enregistrer les info Exif dans 1/1 fic.");
  const std::string bBlock = test::ReadFileBytes(folder + "b.exf");
  test::WriteFileBytes(folder + "a.exf", bBlock);
  shown = run(a, 4215, {platform::IDYES});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, LoadResString(2433));
  EXPECT_EQ(shown[1].text, "Informations Exif restaurées pour 1/1 fichiers.");
  fs::remove(folder + "a.exf");
  EXPECT_EQ(run(a, 4234, {}).back().text, "Enregistrer les info Exif dans 1/1 fic.");
  EXPECT_EQ(test::ReadFileBytes(folder + "a.exf"), bBlock);
}

// x.jpg and x.jps of one command share the name x.exf: the first keeps it,
// the second is named, gets no side file and is left as it was.
TEST_F(BrowserWindowTest, TwoPicturesOfOneCommandNeverShareOneSideFile) {
  struct Case {
    int command;
    std::vector<int> answers;
    const char* result;
    bool jpgLosesExif;
  };
  const std::vector<Case> cases = {
      {4214, {platform::IDYES}, "Suppression des informations Exif dans 1/2 fichiers.", true},
      {4221, {platform::IDYES}, "Reconstruction de la miniature Exif dans 1/2 fichiers.", false},
      {4234, {}, "Enregistrer les info Exif dans 1/2 fic.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string folder = test::FreshFolder("win-exif-share-" + std::to_string(c.command));
    ASSERT_TRUE(test::WriteExifJpeg(folder + "x.jpg"));
    ASSERT_TRUE(test::WriteExifJpeg(folder + "x.jps", 6));
    const std::string jpgExif = ExifSegmentOf(folder + "x.jpg"), jps = test::ReadFileBytes(folder + "x.jps");
    ASSERT_NE(jpgExif, ExifSegmentOf(folder + "x.jps"));
    auto w = Open(folder);
    w->SelectRows({RowOf(*w, "x.jpg"), RowOf(*w, "x.jps")});
    for (int answer : c.answers) boxes_.Answer(answer);
    const size_t before = boxes_.shown().size();
    w->Command(c.command);
    EXPECT_EQ(test::ReadFileBytes(folder + "x.exf"), jpgExif);
    EXPECT_EQ(test::ReadFileBytes(folder + "x.jps"), jps);
    EXPECT_EQ(ExifSegmentOf(folder + "x.jpg").empty(), c.jpgLosesExif);
    ASSERT_GT(boxes_.shown().size(), before);
    EXPECT_EQ(boxes_.shown().back().text,
              std::string(c.result) +
                  "\n\n« x.jps » : le fichier de sauvegarde « x.exf » est celui de « x.jpg » : cette image n'a pas de "
                  "sauvegarde.");
  }
}

// A side file that stands there is the user's: it is replaced only on Yes to
// the question, and on No the picture keeps its Exif too.
TEST_F(BrowserWindowTest, ASideFileThatStandsThereIsReplacedOnlyWhenTheUserSaysSo) {
  struct Case {
    int command;
    std::vector<int> before;  // answers ahead of the question about y.exf
    int answer;
    const char* result;
  };
  const std::vector<Case> cases = {
      {4234, {}, platform::IDNO, "Enregistrer les info Exif dans 0/1 fic."},
      {4234, {}, platform::IDYES, "Enregistrer les info Exif dans 1/1 fic."},
      {4214, {platform::IDYES}, platform::IDNO, "Suppression des informations Exif dans 0/1 fichiers."},
      {4214, {platform::IDYES}, platform::IDYES, "Suppression des informations Exif dans 1/1 fichiers."},
      {4221, {platform::IDYES}, platform::IDNO, "Reconstruction de la miniature Exif dans 0/1 fichiers."},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + (c.answer == platform::IDYES ? " yes" : " no"));
    const std::string folder = test::FreshFolder("win-exif-own-" + std::to_string(++n));
    ASSERT_TRUE(test::WriteExifJpeg(folder + "y.jpg"));
    test::WriteFileBytes(folder + "y.exf", "the user's own notes");
    const std::string picture = test::ReadFileBytes(folder + "y.jpg"), exif = ExifSegmentOf(folder + "y.jpg");
    auto w = Open(folder);
    w->SelectRows({RowOf(*w, "y.jpg")});
    for (int answer : c.before) boxes_.Answer(answer);
    boxes_.Answer(c.answer);
    const size_t before = boxes_.shown().size();
    w->Command(c.command);
    ASSERT_GT(boxes_.shown().size(), before + c.before.size());
    EXPECT_EQ(boxes_.shown()[before + c.before.size()].text, LoadResString(2623));
    EXPECT_EQ(boxes_.shown()[before + c.before.size()].caption, folder + "y.exf");
    EXPECT_EQ(CountLine(boxes_.shown().back().text), c.result);
    if (c.answer == platform::IDNO) {
      EXPECT_EQ(boxes_.shown().back().text,
                std::string(c.result) + "\n\n« y.jpg » : « " + folder + "y.exf » est gardé tel quel.");
      EXPECT_EQ(test::ReadFileBytes(folder + "y.exf"), "the user's own notes");
      EXPECT_EQ(test::ReadFileBytes(folder + "y.jpg"), picture);
    } else {
      EXPECT_EQ(test::ReadFileBytes(folder + "y.exf"), exif);
    }
  }
}

// Each Exif command changes the Exif block only: an XMP block after it or
// before it keeps its title, rating and keywords, and the backup holds the
// Exif block, not whichever APP1 comes first.
TEST_F(BrowserWindowTest, ExifCommandsKeepTheXmpBlockAndBackUpTheExif) {
  for (bool xmpFirst : {false, true}) {
    SCOPED_TRACE(xmpFirst ? "xmp first" : "exif first");
    const std::string folder = test::FreshFolder(xmpFirst ? "win-xmp-first" : "win-xmp-after");
    const std::string path = folder + "p.jpg";
    ASSERT_TRUE(test::WriteExifJpeg(path));
    ASSERT_TRUE(test::AddXmp(path, xmpFirst));
    const std::string exif = ExifSegmentOf(path);
    ASSERT_FALSE(exif.empty());
    ASSERT_EQ(XmpOf(path), kXmpValues);
    auto w = Open(folder);
    auto run = [&](int command, std::vector<int> answers) {
      w->SelectRows({RowOf(*w, "p.jpg")});
      for (int answer : answers) boxes_.Answer(answer);
      w->Command(command);
      return boxes_.shown().back().text;
    };
    EXPECT_EQ(run(4214, {platform::IDYES}), "Suppression des informations Exif dans 1/1 fichiers.");
    EXPECT_EQ(test::ReadFileBytes(folder + "p.exf"), exif);
    EXPECT_EQ(ExifSegmentOf(path), "");
    EXPECT_EQ(XmpOf(path), kXmpValues);

    EXPECT_EQ(run(4215, {}), "Informations Exif restaurées pour 1/1 fichiers.");
    EXPECT_EQ(ExifSegmentOf(path), exif);
    // The block goes back where readers look for it: before the XMP block.
    const std::vector<std::string> segments = HeaderSegments(test::ReadFileBytes(path));
    auto at = [&](const std::string& header) {
      return std::find_if(segments.begin(), segments.end(), [&](const std::string& s) { return IsApp1With(s, header); });
    };
    EXPECT_LT(at(kExifHeader), at(kXmpHeader));
    EXPECT_EQ(XmpOf(path), kXmpValues);

    EXPECT_EQ(run(4221, {platform::IDNO}), "Reconstruction de la miniature Exif dans 1/1 fichiers.");
    EXPECT_EQ(XmpOf(path), kXmpValues);

    EXPECT_EQ(run(4213, {platform::IDYES}), "Informations Exif ajoutées dans 1/1 fichiers.");
    EXPECT_NE(ExifSegmentOf(path).find("Zarn&Vantrel"), std::string::npos);
    EXPECT_EQ(XmpOf(path), kXmpValues);
  }
}

// "Ajouter Exif" over an Exif block and the removal with its backup, on a
// disk that takes the smaller file but not the larger: the picture is the old
// one or the new one, never without Exif, and a backup lands only with the
// change it is for.
TEST_F(BrowserWindowTest, AnExifChangeThatCannotBeWrittenLeavesThePictureAsItWas) {
  struct Case {
    int command;
    int answer;
    const char* result;
  };
  const std::vector<Case> cases = {
      {4213, platform::IDYES, "Informations Exif ajoutées dans 0/1 fichiers."},
      {4214, platform::IDYES, "Suppression des informations Exif dans 0/1 fichiers."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string folder = test::FreshFolder("win-exif-full-" + std::to_string(c.command));
    const std::string path = folder + "p.jpg";
    ASSERT_TRUE(test::WriteExifJpeg(path));
    const std::string original = test::ReadFileBytes(path);
    const std::string exif = ExifSegmentOf(path);
    auto w = Open(folder);
    w->SelectRows({RowOf(*w, "p.jpg")});
    boxes_.Answer(c.answer);
    {
      // Room for the picture without its Exif block (and a side file), not
      // for one with the program's block.
      test::FileSizeLimit disk(c.command == 4213 ? original.size() - exif.size() + 200 : exif.size() + 100);
      ASSERT_TRUE(disk.active());
      w->Command(c.command);
    }
    EXPECT_EQ(test::ReadFileBytes(path), original);
    EXPECT_FALSE(fs::exists(folder + "p.exf"));
    // The count, then the picture with the door's reason.
    const std::string said = boxes_.shown().back().text;
    EXPECT_EQ(CountLine(said), c.result);
    EXPECT_EQ(said.rfind(std::string(c.result) + "\n\n« p.jpg » : ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
  }
}

// Every Exif command's closing message gives its count, then names each
// picture it left as it was and why: a link (neither it nor its file is
// touched), no Exif, no orientation tag, no thumbnail, no side file, the
// user's No, a stop. An MPO is handed to the commands as any JPEG.
TEST_F(BrowserWindowTest, EachExifCommandNamesThePicturesItLeftAndWhy) {
  const std::string link = "« a_link.jpg » est un lien symbolique : ni le lien ni le fichier qu'il désigne n'ont été "
                           "modifiés.";
  const std::string noExif = "« plain.jpg » : aucune information Exif dans ce fichier.";
  const std::string stopped = " : la commande a été arrêtée avant cette image.";
  struct Case {
    const char* what;
    int command;
    std::vector<const char*> selected;
    std::vector<int> answers;
    std::string said;  // after the folder's path is known: "%" stands for it
  };
  const std::vector<Case> cases = {
      {"orientation", 4241, {"a_link.jpg", "o3.jpg", "plain.jpg", "pond.mpo"}, {platform::IDYES},
       "Indicateur d'orientation positionné pour 1/4 fichiers.\n\n" + link + "\n" + noExif +
           "\n« pond.mpo » : ses informations Exif n'ont pas d'indicateur d'orientation."},
      {"add", 4213, {"a_link.jpg", "p.jpg", "plain.jpg"}, {platform::IDNO},
       "Informations Exif ajoutées dans 1/3 fichiers.\n\n" + link +
           "\n« p.jpg » : vous avez choisi de garder ses informations Exif."},
      {"add, cancelled", 4213, {"o3.jpg", "p.jpg", "plain.jpg"}, {platform::IDCANCEL},
       "Informations Exif ajoutées dans 0/3 fichiers.\n\n« o3.jpg »" + stopped + "\n« p.jpg »" + stopped +
           "\n« plain.jpg »" + stopped},
      {"remove", 4214, {"a_link.jpg", "o3.jpg", "plain.jpg", "pond.mpo"}, {platform::IDNO, platform::IDYES},
       "Suppression des informations Exif dans 2/4 fichiers.\n\n" + link + "\n" + noExif},
      {"thumbnail", 4221, {"a_link.jpg", "o3.jpg", "p.jpg"}, {platform::IDNO},
       "Reconstruction de la miniature Exif dans 1/3 fichiers.\n\n" + link +
           "\n« o3.jpg » : ses informations Exif n'ont pas de miniature."},
      {"export", 4234, {"a_link.jpg", "plain.jpg", "pond.mpo"}, {platform::IDYES},
       "Enregistrer les info Exif dans 1/3 fic.\n\n" + link + "\n" + noExif},
      {"restore", 4215, {"a_link.jpg", "p.jpg"}, {},
       "Informations Exif restaurées pour 0/2 fichiers.\n\n" + link + "\n« p.jpg » : " + LoadResString(2704) +
           " (« %p.exf »)"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = test::FreshFolder("win-exif-said-" + std::to_string(++n));
    const std::string folder = root + "pictures/", elsewhere = root + "elsewhere/";
    fs::create_directories(folder);
    fs::create_directories(elsewhere);
    ASSERT_TRUE(test::WriteExifJpeg(elsewhere + "t.jpg"));
    fs::create_symlink(elsewhere + "t.jpg", folder + "a_link.jpg");
    test::WriteFileBytes(folder + "o3.jpg", test::ReadFileBytes(test::Corpus("jpeg/hopper_orientation_3.jpg")));
    ASSERT_TRUE(test::WriteExifJpeg(folder + "p.jpg"));
    ASSERT_TRUE(test::WriteTestJpeg(folder + "plain.jpg", 32, 24));
    test::WriteFileBytes(folder + "pond.mpo", test::ReadFileBytes(test::Corpus("mpo/frozenpond.mpo")));
    const std::string target = test::ReadFileBytes(elsewhere + "t.jpg");
    const std::string pondExif = ExifSegmentOf(folder + "pond.mpo");
    ASSERT_FALSE(pondExif.empty());
    auto w = Open(folder);
    std::vector<int> rows;
    for (const char* name : c.selected) rows.push_back(RowOf(*w, name));
    w->SelectRows(rows);
    for (int answer : c.answers) boxes_.Answer(answer);
    w->Command(c.command);
    std::string said = c.said;
    if (const size_t at = said.find('%'); at != std::string::npos) said.replace(at, 1, folder);
    EXPECT_EQ(boxes_.shown().back().text, said);
    // The link is still the link, and the file it names is as it was.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder + "a_link.jpg")));
    EXPECT_EQ(test::ReadFileBytes(elsewhere + "t.jpg"), target);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder + "a_link.exf")));
    EXPECT_FALSE(fs::exists(elsewhere + "t.exf"));
    // The MPO went through the command like any JPEG picture.
    if (c.command == 4234) {
      EXPECT_EQ(test::ReadFileBytes(folder + "pond.exf"), pondExif);
    }
    if (c.command == 4214) {
      EXPECT_EQ(ExifSegmentOf(folder + "pond.mpo"), "");
    }
  }
}

// The orientation is said as written when it was (a picture without an Exif
// thumbnail included); a long list names the first pictures and counts the rest.
TEST_F(BrowserWindowTest, AWrittenOrientationCountsAndAListOfManyIsBounded) {
  const std::string folder = test::FreshFolder("win-exif-many");
  test::WriteFileBytes(folder + "o3.jpg", test::ReadFileBytes(test::Corpus("jpeg/hopper_orientation_3.jpg")));
  ASSERT_TRUE(test::WriteExifJpeg(folder + "t.jpg"));
  for (int i = 0; i < 22; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "l%02d.jpg", i);
    fs::create_symlink(folder + "t.jpg", folder + name);
  }
  auto w = Open(folder);
  std::vector<int> rows;
  for (size_t i = 0; i < w->records().size(); ++i)
    if (w->records()[i].name != "t.jpg") rows.push_back(int(i));
  w->SelectRows(rows);
  const std::string target = test::ReadFileBytes(folder + "t.jpg");
  w->Command(4241);  // "Rotation de 90° à droite (6)"
  const std::string said = boxes_.shown().back().text;
  EXPECT_EQ(CountLine(said), "Indicateur d'orientation positionné pour 1/23 fichiers.");
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2 + 20);
  EXPECT_NE(said.find("\n« l00.jpg » est un lien symbolique"), std::string::npos) << said;
  EXPECT_NE(said.find("\n« l19.jpg » est un lien symbolique"), std::string::npos) << said;
  EXPECT_EQ(said.find("l20.jpg"), std::string::npos) << said;
  EXPECT_EQ(said.substr(said.rfind('\n') + 1), "… et 2 autres.");
  EXPECT_EQ(test::ReadFileBytes(folder + "t.jpg"), target);
  exifOrientation() = 100;
  ReadJpegExif(folder + "o3.jpg", "", nullptr, nullptr, ExifAccessMode::Read);
  EXPECT_EQ(exifOrientation(), 6);
}

// A picture that cannot be rewritten is named with the door's reason.
TEST_F(BrowserWindowTest, APictureThatCannotBeRewrittenIsNamedWithTheReason) {
  const std::string folder = test::FreshFolder("win-exif-locked");
  ASSERT_TRUE(test::WriteExifJpeg(folder + "p.jpg"));
  const std::string original = test::ReadFileBytes(folder + "p.jpg");
  auto w = Open(folder);
  w->SelectRows({RowOf(*w, "p.jpg")});
  std::string said;
  {
    test::UnwritableFolder locked(folder);
    if (!locked.ok()) GTEST_SKIP() << "the folder cannot be made unwritable here";
    boxes_.Answer(platform::IDNO);  // no backup
    w->Command(4214);
    said = boxes_.shown().back().text;
  }
  EXPECT_EQ(test::ReadFileBytes(folder + "p.jpg"), original);
  EXPECT_EQ(said.rfind("Suppression des informations Exif dans 0/1 fichiers.\n\n« p.jpg » : ", 0), 0u) << said;
  EXPECT_EQ(said.find("n'ont pas pu être supprimées"), std::string::npos) << said;
}

// An immutable picture (the file system's flag, set by root) is named with
// the reason each command has for it.
TEST_F(BrowserWindowTest, AnImmutablePictureIsNamedByEveryCommand) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root sets the immutable flag";
  const std::string folder = test::FreshFolder("win-exif-immutable");
  ASSERT_TRUE(test::WriteExifJpeg(folder + "p.jpg"));
  if (platform::RunProgram({"chattr", "+i", folder + "p.jpg"}) != 0) GTEST_SKIP() << "no immutable flag here";
  const std::string original = test::ReadFileBytes(folder + "p.jpg");
  auto w = Open(folder);
  const struct {
    int command;
    const char* count;
    const char* why;  // "" where the rewrite's own message is the reason
  } cases[] = {
      {4213, "Informations Exif ajoutées dans 0/1 fichiers.", ""},
      {4214, "Suppression des informations Exif dans 0/1 fichiers.", ""},
      {4221, "Reconstruction de la miniature Exif dans 0/1 fichiers.", "accès refusé."},
      {4241, "Indicateur d'orientation positionné pour 0/1 fichiers.", "accès refusé."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    w->SelectRows({RowOf(*w, "p.jpg")});
    if (c.command == 4213) boxes_.Answer(platform::IDYES);  // replace its Exif
    if (c.command == 4214 || c.command == 4221) boxes_.Answer(platform::IDNO);  // no backup
    w->Command(c.command);
    const std::string said = boxes_.shown().back().text, line = std::string(c.count) + "\n\n« p.jpg » : ";
    EXPECT_EQ(said.rfind(line, 0), 0u) << said;
    EXPECT_GT(said.size(), line.size()) << said;
    if (*c.why) {
      EXPECT_EQ(said, line + c.why);
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
  }
  platform::RunProgram({"chattr", "-i", folder + "p.jpg"});
  EXPECT_EQ(test::ReadFileBytes(folder + "p.jpg"), original);
}

// The question about a side file that stands there is about that very file:
// one put at its name while the question is open stays, and is named.
TEST_F(BrowserWindowTest, ASideFileSwappedWhileItsQuestionIsOpenStays) {
  for (int command : {4234, 4214}) {
    SCOPED_TRACE(command);
    const std::string folder = test::FreshFolder("win-exif-swap-" + std::to_string(command));
    ASSERT_TRUE(test::WriteExifJpeg(folder + "y.jpg"));
    test::WriteFileBytes(folder + "y.exf", "the user's own notes");
    const std::string picture = test::ReadFileBytes(folder + "y.jpg");
    auto w = Open(folder);
    w->SelectRows({RowOf(*w, "y.jpg")});
    int asked = 0;
    platform::MessageBoxHandler previous;
    previous = platform::SetMessageBoxHandler(
        [&](platform::WindowRef owner, const std::string& text, const std::string& caption, unsigned flags) -> int {
          if (text == LoadResString(2623)) {
            ++asked;
            // Another program puts a new file there before the user says Yes.
            fs::remove(folder + "y.exf");
            test::WriteFileBytes(folder + "y.exf", "put there meanwhile");
            return platform::IDYES;
          }
          if (text == LoadResString(2731)) return platform::IDYES;  // with a backup
          return previous(owner, text, caption, flags);
        });
    w->Command(command);
    platform::SetMessageBoxHandler(previous);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(test::ReadFileBytes(folder + "y.exf"), "put there meanwhile");
    EXPECT_EQ(test::ReadFileBytes(folder + "y.jpg"), picture);
    const std::string count = command == 4234 ? "Enregistrer les info Exif dans 0/1 fic."
                                              : "Suppression des informations Exif dans 0/1 fichiers.";
    const std::string said = boxes_.shown().back().text;
    EXPECT_EQ(said.rfind(count + "\n\n« y.jpg » : ", 0), 0u) << said;
    EXPECT_NE(said.find("« " + folder + "y.exf » existe déjà et n'a pas été remplacé."), std::string::npos) << said;
  }
}

TEST_F(BrowserWindowTest, ClosingDuringAnExifLoopAsksToStopAndKeepsTheWindow) {
  std::string folder = test::FreshFolder("win-exif-close");
  for (const char* name : {"a.jpg", "b.jpg"}) ASSERT_TRUE(test::WriteExifJpeg(folder + name));
  auto w = Open(folder);
  w->SelectRows({0, 1});
  QMetaObject::invokeMethod(w.get(), [&] { w->close(); }, Qt::QueuedConnection);
  size_t before = boxes_.shown().size();
  boxes_.Answer(platform::IDYES);
  w->Command(4234);
  ASSERT_GE(boxes_.shown().size(), before + 2);
  EXPECT_EQ(boxes_.shown()[before].text, "Voulez-vous arrêter ?");
  EXPECT_EQ(boxes_.shown().back().text,
            "Enregistrer les info Exif dans 1/2 fic.\n\n« b.jpg » : la commande a été arrêtée avant cette image.");
  EXPECT_EQ(FileBrowserWindow(), w.get());
  EXPECT_FALSE(fs::exists(folder + "b.exf"));
}

TEST_F(BrowserWindowTest, FilesACopyOrPasteCannotHandleAreNamed) {
  std::string folder = test::FreshFolder("win-fail");
  test::WriteFileBytes(folder + "a.jpg", "A");
  auto w = Open(folder);
  // Onto itself: nothing to copy.
  w->dialogs.toDir = [&](int) {
    frame().ToDir = folder;
    return true;
  };
  w->SelectRows({0});
  w->Command(4216);
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text,
            "Impossible de copier ces fichiers :\n\n« " + folder + "a.jpg » : la destination est ce même fichier.");
  EXPECT_EQ(boxes_.shown().back().caption, "Erreur");

  auto* gone = new QMimeData;
  gone->setData(kBrowserClipboardMime, "CPBCPY,");
  gone->setUrls({QUrl::fromLocalFile(QString::fromStdString(folder + "missing.jpg"))});
  QGuiApplication::clipboard()->setMimeData(gone);
  w->Command(2224);
  EXPECT_EQ(boxes_.shown().back().text,
            "Impossible de Coller :\n\n" + platform::FileStatus::SystemError(ENOENT, folder + "missing.jpg").Text());
  QGuiApplication::clipboard()->clear();
}

// Cut of "x,y.jpg" beside "x" and "y.jpg", paste elsewhere: that one file
// moves, whole; with the same name at the target the user is asked, and a
// folder or FIFO there is refused with a word.
TEST_F(BrowserWindowTest, CutAndPasteMovesTheNamedFileWhole) {
  std::string one = test::FreshFolder("comma-one"), two = test::FreshFolder("comma-two");
  for (const char* name : {"x,y.jpg", "x", "y.jpg", "-o.jpg", "it's.jpg"}) test::WriteFileBytes(one + name, name);
  auto w = Open(one);
  w->SelectRows({RowOf(*w, "x,y.jpg")});
  w->Command(2223);
  w->OpenFolder(two);
  ASSERT_TRUE(WaitFor([&] { return w->folder() == two && w->thumbnailsDelivered() == 1; }));
  w->Command(2224);
  EXPECT_EQ(test::ReadFileBytes(two + "x,y.jpg"), "x,y.jpg");
  EXPECT_FALSE(fs::exists(one + "x,y.jpg"));
  EXPECT_FALSE(fs::exists(two + "x"));
  EXPECT_FALSE(fs::exists(two + "y.jpg"));
  EXPECT_EQ(test::ReadFileBytes(one + "x"), "x");
  EXPECT_EQ(test::ReadFileBytes(one + "y.jpg"), "y.jpg");

  // Back in the first folder: copy two files whose names the other folder
  // holds as a user's file, a folder and a FIFO.
  test::WriteFileBytes(two + "-o.jpg", "USER");
  fs::create_directory(two + "it's.jpg");
  ASSERT_EQ(mkfifo((two + "y.jpg").c_str(), 0644), 0);
  w->OpenFolder(one);
  ASSERT_TRUE(WaitFor([&] { return w->folder() == one && w->thumbnailsDelivered() == int(w->records().size()); }));
  w->SelectRows({RowOf(*w, "-o.jpg"), RowOf(*w, "it's.jpg"), RowOf(*w, "y.jpg")});
  w->Command(2222);
  w->OpenFolder(two);
  ASSERT_TRUE(WaitFor([&] { return w->folder() == two && w->thumbnailsDelivered() == int(w->records().size()); }));
  size_t before = boxes_.shown().size();
  boxes_.Answer(platform::IDNO);  // keep the user's "-o.jpg"
  w->Command(2224);
  ASSERT_EQ(boxes_.shown().size(), before + 2);
  EXPECT_EQ(boxes_.shown()[before].text, LoadResString(2512));
  EXPECT_EQ(boxes_.shown()[before].caption, two + "-o.jpg");
  const std::string said = boxes_.shown().back().text;
  EXPECT_EQ(said.rfind("Impossible de Coller :\n\n« " + two + "it's.jpg »", 0), 0u) << said;
  EXPECT_NE(said.find("\n« " + two + "y.jpg »"), std::string::npos) << said;
  EXPECT_EQ(test::ReadFileBytes(two + "-o.jpg"), "USER");
  EXPECT_TRUE(fs::is_directory(two + "it's.jpg"));
  EXPECT_TRUE(fs::is_fifo(two + "y.jpg"));
  EXPECT_EQ(test::ReadFileBytes(one + "-o.jpg"), "-o.jpg");
  QGuiApplication::clipboard()->clear();
}

TEST_F(BrowserWindowTest, TheShownFolderChosenAgainIsListedAgain) {
  std::string folder = test::FreshFolder("win-again");
  ASSERT_TRUE(test::WriteTestJpeg(folder + "a.jpg", 16, 16));
  auto w = Open(folder);
  ASSERT_TRUE(test::WriteTestJpeg(folder + "b.jpg", 16, 16));
  w->dialogs.chooseFolder = [&](const std::string&, const std::string& start) {
    EXPECT_EQ(start + "/", folder);
    return start;
  };
  w->Command(4200);
  ASSERT_EQ(w->records().size(), 2u);
  EXPECT_TRUE(WaitFor([&] { return w->thumbnailsDelivered() == 2; }));
}

TEST_F(BrowserWindowTest, MenuTextsTreeTitleAndEscOfTheWindow) {
  std::string folder = test::FreshFolder("win-menu");
  auto w = Open(folder);
  QString restore;
  for (QAction* menu : w->menuBar()->actions())
    for (QAction* item : menu->menu()->actions())
      if (item->data().toInt() == 4215) restore = item->text();
  EXPECT_EQ(restore.toStdString(), "Restaurer Exif (miniature)");
  EXPECT_EQ(BrowserCommandText(4215), "Restaurer Exif");  // the context menu's

  // Opening a folder in the tree shows its path in the title.
  QModelIndex root = w->tree()->model()->index(0, 0);
  w->tree()->collapse(root);
  w->tree()->expand(root);
  EXPECT_EQ(w->windowTitle().toStdString(), "/");

  // Esc that no child takes closes the browser.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(w.get(), &esc);
  EXPECT_EQ(FileBrowserWindow(), nullptr);
}

TEST_F(BrowserWindowTest, RenamingNeverReplacesAndNumberedNamesKeepTheirNumbers) {
  std::string folder = test::FreshFolder("win-rename");
  for (const char* name : {"IMG_0012.JPG", "IMG_0003.JPG", "taken.jpg"}) test::WriteFileBytes(folder + name, name);
  std::array<std::string, 7> fields{"", "", "", "", "Stereo", "_B.JPG", "*"};
  EXPECT_EQ(RenameSeriesFiles(folder, {"IMG_0012.JPG", "IMG_0003.JPG"}, 3, RenameFieldsWithDefaults(fields)), 2);
  EXPECT_EQ(test::ReadFileBytes(folder + "Stereo0012_B.JPG"), "IMG_0012.JPG");
  EXPECT_EQ(test::ReadFileBytes(folder + "Stereo0003_B.JPG"), "IMG_0003.JPG");
  EXPECT_EQ(RenamePreview(RenameFieldsWithDefaults({})), "IMG_0123.JPG --> Stereo0001_B.JPG");

  auto w = Open(folder);
  int row = RowOf(*w, "Stereo0003_B.JPG");
  ASSERT_GE(row, 0);
  EXPECT_FALSE(w->RenameInPlace(row, "taken.jpg"));  // exists: refused, both kept
  EXPECT_EQ(test::ReadFileBytes(folder + "taken.jpg"), "taken.jpg");
  EXPECT_FALSE(w->RenameInPlace(row, "../out.jpg"));
  EXPECT_FALSE(fs::exists(test::TestRoot() + "out.jpg"));
  EXPECT_TRUE(w->RenameInPlace(row, "new.jpg"));
  EXPECT_EQ(test::ReadFileBytes(folder + "new.jpg"), "IMG_0003.JPG");
  EXPECT_EQ(w->records()[row].name, "new.jpg");
}

// Whatever stands at the new name is kept and the refusal is said with its
// reason; names a user's disk holds are taken whole.
TEST_F(BrowserWindowTest, RenamingKeepsWhatStandsAtTheNewNameAndSaysWhy) {
  std::string folder = test::FreshFolder("win-rename-hostile");
  test::WriteFileBytes(folder + "photo.jpg", "PHOTO");
  test::WriteFileBytes(folder + "taken.jpg", "TAKEN");
  fs::create_symlink(folder + "nowhere.jpg", folder + "link.jpg");
  fs::create_directory(folder + "dir.jpg");
  ASSERT_EQ(mkfifo((folder + "fifo.jpg").c_str(), 0644), 0);
  auto w = Open(folder);
  std::string current = "photo.jpg";
  struct Case {
    std::string name;
    bool renamed;
  } cases[] = {{"taken.jpg", false},   {"link.jpg", false},       {"dir.jpg", false},
               {"fifo.jpg", false},    {std::string(300, 'n') + ".jpg", false},
               {"x,y.jpg", true},      {"say \"hi\" it's.jpg", true}, {"-o.jpg", true}, {"--help.jpg", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int row = RowOf(*w, current);
    ASSERT_GE(row, 0);
    size_t before = boxes_.shown().size();
    EXPECT_EQ(w->RenameInPlace(row, c.name), c.renamed);
    if (c.renamed) {
      EXPECT_EQ(test::ReadFileBytes(folder + c.name), "PHOTO");
      EXPECT_FALSE(fs::exists(folder + current));
      current = c.name;
      EXPECT_EQ(boxes_.shown().size(), before);
    } else {
      EXPECT_EQ(test::ReadFileBytes(folder + current), "PHOTO");
      ASSERT_EQ(boxes_.shown().size(), before + 1);
      EXPECT_EQ(boxes_.shown().back().text.rfind(LoadResString(2667) + "\n\n", 0), 0u);
      EXPECT_GT(boxes_.shown().back().text.size(), LoadResString(2667).size() + 4) << "with its reason";
    }
  }
  EXPECT_EQ(test::ReadFileBytes(folder + "taken.jpg"), "TAKEN");
  EXPECT_TRUE(fs::is_symlink(folder + "link.jpg"));
  EXPECT_TRUE(fs::is_directory(folder + "dir.jpg"));
  EXPECT_TRUE(fs::is_fifo(folder + "fifo.jpg"));
  {
    test::UnwritableFolder locked(folder);
    if (locked.ok()) {
      size_t before = boxes_.shown().size();
      EXPECT_FALSE(w->RenameInPlace(RowOf(*w, current), "new.jpg"));
      EXPECT_EQ(boxes_.shown().size(), before + 1);
    }
  }
  EXPECT_EQ(test::ReadFileBytes(folder + current), "PHOTO");
}

TEST_F(BrowserWindowTest, CsvOfTheDetailsView) {
  std::string folder = test::FreshFolder("win-csv");
  test::WriteFileBytes(folder + "a,b.jpg", "12345");
  auto w = Open(folder);
  std::string out = test::FreshFolder("csv-out") + "new.csv";
  w->dialogs.csvFileName = [&](const std::string&) { return out; };
  w->Command(4201);  // not in details: asks to switch
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(boxes_.shown().back().caption, "実行注意");
  w->Command(4103);
  EXPECT_EQ(w->listMode(), 1);
  w->Command(4201);
  std::string csv = test::ReadFileBytes(out);
  EXPECT_EQ(csv.rfind("Nom,Taille,Type,Date,\r\na b.jpg,5octet,JPG image,", 0), 0u) << csv;
  EXPECT_EQ(csv.substr(csv.size() - 3), ",\r\n");
  // A file at the name is asked about: No keeps it, Yes replaces it, and one
  // put there while the question is open stays.
  test::WriteFileBytes(out, "the user's old list");
  boxes_.Answer(platform::IDNO);
  size_t before = boxes_.shown().size();
  w->Command(4201);
  ASSERT_EQ(boxes_.shown().size(), before + 1);
  EXPECT_EQ(boxes_.shown().back().text, LoadResString(2512));
  EXPECT_EQ(boxes_.shown().back().caption, out);
  EXPECT_EQ(test::ReadFileBytes(out), "the user's old list");
  boxes_.Answer(platform::IDYES);
  w->Command(4201);
  EXPECT_EQ(test::ReadFileBytes(out), csv);
  platform::MessageBoxHandler previous;
  previous = platform::SetMessageBoxHandler(
      [&](platform::WindowRef owner, const std::string& text, const std::string& caption, unsigned flags) -> int {
        if (text != LoadResString(2512)) return previous(owner, text, caption, flags);
        fs::remove(out);
        test::WriteFileBytes(out, "put there meanwhile");
        return platform::IDYES;
      });
  w->Command(4201);
  platform::SetMessageBoxHandler(previous);
  EXPECT_EQ(test::ReadFileBytes(out), "put there meanwhile");
  EXPECT_EQ(boxes_.shown().back().text, "ファイルがオープンできません。\n« " + out + " » existe déjà et n'a pas été remplacé.");
  EXPECT_EQ(boxes_.shown().back().caption, out);
}

// The details view's list says why it could not be written, wherever that
// was, and the file at the name is as it was.
TEST_F(BrowserWindowTest, CsvThatCannotBeWrittenSaysItsCause) {
  enum Cause { FullDisk, SizeLimit, ReadOnlyFolder, Immutable, Fifo, Folder, LongName };
  const std::vector<std::pair<Cause, std::string>> causes = {
      {FullDisk, "le disque est plein"},       {SizeLimit, "le fichier est trop grand"},
      {ReadOnlyFolder, "accès refusé"},        {Immutable, "accès refusé"},
      {Fifo, "n'est pas un fichier ordinaire"}, {Folder, "n'est pas un fichier ordinaire"},
      {LongName, "le nom est trop long"},
  };
  std::string folder = test::FreshFolder("win-csv-causes");
  for (char c = 'a'; c < 'g'; ++c) test::WriteFileBytes(folder + std::string(60, c) + ".jpg", std::string(3000, 'x'));
  auto w = Open(folder);
  w->Command(4103);  // the details view
  const std::string old = "the user's old list";
  for (const auto& [cause, said] : causes) {
    SCOPED_TRACE(said + " " + std::to_string(int(cause)));
    const std::string into = test::FreshFolder("csv-causes-out");
    const std::string out = into + (cause == LongName ? std::string(300, 'n') : std::string("list")) + ".csv";
    w->dialogs.csvFileName = [&](const std::string&) { return out; };
    if (cause == Fifo) {
      ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
    } else if (cause == Folder) {
      fs::create_directory(out);
    } else if (cause != LongName) {
      test::WriteFileBytes(out, old);
    }
    std::optional<test::UnwritableFolder> readOnly;
    if (cause == ReadOnlyFolder) {
      readOnly.emplace(into);
      if (!readOnly->ok()) continue;
    }
    boxes_.Answer(platform::IDYES);  // the user agrees to replace the list there
    const size_t before = boxes_.shown().size();
    {
      std::optional<test::DiskFailureScope> disk;
      std::optional<test::FileSizeLimit> limit;
      if (cause == FullDisk) disk.emplace(ENOSPC, 0);
      if (cause == Immutable) disk.emplace(0, EPERM);
      if (cause == SizeLimit) limit.emplace(200);
      w->Command(4201);
    }
    readOnly.reset();
    ASSERT_GT(boxes_.shown().size(), before);
    EXPECT_NE(boxes_.shown().back().text.find(said), std::string::npos) << boxes_.shown().back().text;
    if (cause == Fifo) {
      EXPECT_EQ(fs::status(out).type(), fs::file_type::fifo);
    } else if (cause == Folder) {
      EXPECT_TRUE(fs::is_directory(out));
    } else if (cause != LongName) {
      EXPECT_EQ(test::ReadFileBytes(out), old);
    }
    EXPECT_TRUE(test::DoorLeftovers(into).empty());
  }
}

TEST_F(BrowserWindowTest, TwoBrowsersTileSwapShareTheTreeSwitchAndRefreshAfterAMove) {
  std::string one = test::FreshFolder("pair-one"), two = test::FreshFolder("pair-two");
  ASSERT_TRUE(test::WriteTestJpeg(one + "left_l.jpg", 32, 32));
  ASSERT_TRUE(test::WriteTestJpeg(one + "other.jpg", 32, 32));
  ASSERT_TRUE(test::WriteTestJpeg(two + "right_r.jpg", 32, 32));
  auto a = Open(one);
  auto b = Open(two);
  ASSERT_FALSE(a->instanceSocket().empty());
  ASSERT_NE(a->instanceSocket(), b->instanceSocket());

  a->Command(2138);  // T reaches both
  EXPECT_TRUE(a->treeHidden());
  EXPECT_TRUE(b->treeHidden());

  a->Command(2136);  // W: this one left, the other right
  EXPECT_EQ(a->width(), b->width());
  EXPECT_LT(a->x(), b->x());
  QRect ra = a->geometry(), rb = b->geometry();
  a->Command(2012);  // X swaps them
  EXPECT_EQ(a->geometry(), rb);
  EXPECT_EQ(b->geometry(), ra);

  // O with nothing selected in the other browser opens nothing.
  a->SelectRows({RowOf(*a, "left_l.jpg")});
  b->SelectRows({});
  a->Command(2142);
  EXPECT_TRUE(sent_.empty());
  b->SelectRows({0});
  a->Command(2142);
  EXPECT_EQ(sent_, std::vector<int>{1600});
  EXPECT_EQ(frame().secondFileName, two + "right_r.jpg");
  EXPECT_EQ(frame().rightFileName, one + "left_l.jpg");

  // A view command is passed to both.
  a->Command(4101);
  EXPECT_EQ(a->listMode(), 2);
  EXPECT_EQ(b->listMode(), 2);

  // A hostile clipboard text pastes nothing.
  auto* hostile = new QMimeData;
  hostile->setData(kBrowserClipboardMime, QByteArray::fromStdString("CPBCPY," + one + ",../pair-one/other.jpg,"));
  QGuiApplication::clipboard()->setMimeData(hostile);
  b->Command(2224);
  EXPECT_EQ(RowOf(*b, "other.jpg"), -1);

  // Cut in one, paste in the other: both lists follow.
  a->SelectRows({RowOf(*a, "other.jpg")});
  a->Command(2223);
  b->Command(2224);
  EXPECT_TRUE(fs::exists(two + "other.jpg"));
  EXPECT_FALSE(fs::exists(one + "other.jpg"));
  EXPECT_EQ(RowOf(*a, "other.jpg"), -1);
  EXPECT_GE(RowOf(*b, "other.jpg"), 0);
  QGuiApplication::clipboard()->clear();
}

TEST_F(BrowserWindowTest, DeleteSendsTheSelectionToTheTrashAfterAsking) {
  unsetenv("XDG_DATA_HOME");
  std::string folder = test::FreshFolder("win-delete");
  test::WriteFileBytes(folder + "keep.jpg", "k");
  test::WriteFileBytes(folder + "gone.jpg", "g");
  auto w = Open(folder);
  w->SelectRows({RowOf(*w, "gone.jpg")});
  boxes_.Answer(platform::IDNO);
  w->Command(4218);
  EXPECT_TRUE(fs::exists(folder + "gone.jpg"));
  boxes_.Answer(platform::IDYES);
  w->Command(4218);
  EXPECT_FALSE(fs::exists(folder + "gone.jpg"));
  EXPECT_EQ(w->records().size(), 1u);
  EXPECT_EQ(boxes_.shown().back().text, "Êtes-vous sûr de vouloir envoyer 'gone.jpg' à la corbeille ?");
}

// "Refaire la miniature Exif" changes the thumbnail only: the picture's
// pixels stay as stored, so its orientation stays too.
TEST_F(BrowserWindowTest, ARedoneThumbnailKeepsThePicturesOrientation) {
  const std::string folder = test::FreshFolder("win-redo-orientation");
  ASSERT_TRUE(test::WriteExifJpeg(folder + "p.jpg", 6));
  auto w = Open(folder);
  w->SelectRows({RowOf(*w, "p.jpg")});
  boxes_.Answer(platform::IDNO);  // no backup
  w->Command(4221);
  EXPECT_EQ(boxes_.shown().back().text, "Reconstruction de la miniature Exif dans 1/1 fichiers.");
  exifOrientation() = 100;
  ReadJpegExif(folder + "p.jpg", "", nullptr, nullptr, ExifAccessMode::Read);
  EXPECT_EQ(exifOrientation(), 6);
}

// A yes is about the file there when asked: one put at the name while the
// question is open keeps its Exif and stays out of the trash, and that is said.
TEST_F(BrowserWindowTest, AYesLeavesAFilePutAtTheNameWhileAsked) {
  unsetenv("XDG_DATA_HOME");
  struct Case {
    const char* what;
    int command;
  } cases[] = {{"add Exif over Exif", 4213}, {"delete", 4218}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = test::FreshFolder("win-swap");
    const std::string path = folder + "p.jpg";
    ASSERT_TRUE(test::WriteExifJpeg(path));
    ASSERT_TRUE(test::WriteExifJpeg(folder + "other.jpg"));
    test::WriteFileBytes(folder + "other.jpg", test::ReadFileBytes(folder + "other.jpg") + "other");
    const std::string other = test::ReadFileBytes(folder + "other.jpg");
    auto w = Open(folder);
    w->SelectRows({RowOf(*w, "p.jpg")});
    bool swapped = false;
    boxes_.whileShown = [&](const test::ScriptedMessageBoxes::Shown&) {
      if (swapped) return;
      swapped = true;
      fs::rename(folder + "other.jpg", path);
    };
    boxes_.Answer(platform::IDYES);
    const size_t before = boxes_.shown().size();
    w->Command(c.command);
    boxes_.whileShown = nullptr;
    EXPECT_TRUE(swapped);
    EXPECT_TRUE(test::ReadFileBytes(path) == other) << "the file put there is as it was";
    ASSERT_GE(boxes_.shown().size(), before + 2) << "the file left is said";
    EXPECT_NE(boxes_.shown().back().text.find("p.jpg »"), std::string::npos) << boxes_.shown().back().text;
  }
}

// A link goes to the trash as the link; a file the trash cannot take stays
// and that is said.
TEST_F(BrowserWindowTest, DeleteTrashesALinkItselfAndSaysAFailure) {
  unsetenv("XDG_DATA_HOME");
  std::string folder = test::FreshFolder("win-delete-hostile"), other = test::FreshFolder("win-delete-other");
  test::WriteFileBytes(other + "real.jpg", "REAL");
  fs::create_symlink(other + "real.jpg", folder + "outside.jpg");
  test::WriteFileBytes(folder + "kept.jpg", "KEPT");
  auto w = Open(folder);
  w->SelectRows({RowOf(*w, "outside.jpg")});
  boxes_.Answer(platform::IDYES);
  w->Command(4218);
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder + "outside.jpg")));
  EXPECT_EQ(test::ReadFileBytes(other + "real.jpg"), "REAL");
  const std::string trashed = std::string(std::getenv("HOME")) + "/.local/share/Trash/files/outside.jpg";
  EXPECT_TRUE(fs::is_symlink(trashed));

  test::UnwritableFolder locked(folder);
  if (!locked.ok()) return;
  w->SelectRows({RowOf(*w, "kept.jpg")});
  boxes_.Answer(platform::IDYES);
  size_t before = boxes_.shown().size();
  w->Command(4218);
  ASSERT_EQ(boxes_.shown().size(), before + 2);
  EXPECT_EQ(boxes_.shown().back().caption, LoadResString(2741));
  EXPECT_NE(boxes_.shown().back().text.find("« " + folder + "kept.jpg »"), std::string::npos)
      << boxes_.shown().back().text;
  EXPECT_EQ(test::ReadFileBytes(folder + "kept.jpg"), "KEPT");
}

TEST_F(BrowserWindowTest, APathWithADeletedMiddleFolderSelectsTheDeepestFolderLeft) {
  std::string root = test::FreshFolder("tree-walk");
  fs::create_directories(root + "Alpha/Beta/Gamma");
  auto w = Open(root);
  // Known to the tree first, then the middle folder goes away.
  EXPECT_EQ(w->tree()->SelectFolder(root + "alpha/BETA/gamma"), root + "Alpha/Beta/Gamma/");
  fs::remove_all(root + "Alpha/Beta");
  EXPECT_EQ(w->tree()->SelectFolder(root + "Alpha/Beta/Gamma"), root + "Alpha/");
  EXPECT_EQ(w->folder(), root + "Alpha/");
}

TEST_F(BrowserWindowTest, CopyToAFolderAsksAgainForAnEmptyDestination) {
  std::string folder = test::FreshFolder("todir-from"), target = test::FreshFolder("todir-to");
  test::WriteFileBytes(folder + "a.jpg", "A");
  test::WriteFileBytes(folder + "b.jpg", "B");
  auto w = Open(folder);
  std::vector<std::string> answers{"", "relative/", target};
  size_t asked = 0;
  w->dialogs.toDir = [&](int command) {
    EXPECT_EQ(command, 4216);
    frame().ToDir = answers[asked++];
    return true;
  };
  w->SelectRows({0});
  w->Command(4216);
  EXPECT_EQ(asked, 3u);
  EXPECT_EQ(test::ReadFileBytes(target + "a.jpg"), "A");
  EXPECT_TRUE(fs::exists(folder + "a.jpg"));  // a copy leaves the source
}

// The other browser runs in a program of its own.
TEST_F(BrowserWindowTest, ARealSecondInstanceAnswers) {
  std::string one = test::FreshFolder("inst-one"), two = test::FreshFolder("inst-two");
  ASSERT_TRUE(test::WriteTestJpeg(one + "l.jpg", 16, 16));
  ASSERT_TRUE(test::WriteTestJpeg(two + "r.jpg", 16, 16));
  QProcess other;
  other.setProgram(LENTIVA_SECOND_BROWSER);
  other.setArguments({QString::fromStdString(two)});
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  other.setProcessEnvironment(env);
  other.start();
  ASSERT_TRUE(other.waitForStarted(10000));
  QByteArray said;
  ASSERT_TRUE(WaitFor([&] {
    said += other.readAllStandardOutput();
    return said.contains("ready");
  }, 30000));
  auto a = Open(one);
  a->SelectRows({0});
  a->Command(2142);
  EXPECT_EQ(sent_, std::vector<int>{1600});
  EXPECT_EQ(frame().secondFileName, two + "r.jpg");
  other.kill();
  other.waitForFinished(5000);
}

}  // namespace
}  // namespace lentiva
