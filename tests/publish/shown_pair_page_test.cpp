// The page of the shown pair: the web-page panel of its save dialog reaching
// the page, the eyes scaled to the viewer and sharpened as one undo step, the
// picture written within the target size, and the user's own page template
// in the program's folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

#include "core/crop_resize.h"
#include "core/filters.h"
#include "formats/jpeg_reader.h"
#include "platform/file_door.h"
#include "publish/dialogs/web_export_dialogs.h"
#include "shell/files/save_commands.h"
#include "shell/files/save_dialog_hooks.h"
#include "shell/files/web_page_options.h"
#include "shell/base/frame_settings.h"
#include "shell/frame/startup.h"
#include "shell/base/undo_push.h"
#include "shell/state/compose_params.h"
#include "shell/state/window_alignment.h"
#include "stereo/display_mode.h"
#include "tests/support/modal_guard.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/landing_seam.h"
#include "tests/support/test_env.h"
#include "tests/support/unwritable_folder.h"

namespace lentiva {
namespace {

using namespace platform;
using test::GradientDib;

// Two null pointers count as equal and a single null as different, so callers can pass empty
// slots. Otherwise both sizes must match before the bytes are compared, which keeps memcmp inside
// both buffers. The row length is worked out for 24 bits per pixel, so both images have to be
// 24-bit.
bool SameImage(const PackedDib* a, const PackedDib* b) {
  if (!a || !b) return a == b;
  return GetDibWidth(a) == GetDibWidth(b) && GetDibHeight(a) == GetDibHeight(b) &&
         std::memcmp(GetDibBits(a), GetDibBits(b), size_t(GetDibRowBytes(GetDibWidth(a), 24)) * GetDibHeight(a)) == 0;
}

// Pixels no JPEG encoder squeezes much.
DibPtr NoiseDib(int width, int height, uint32_t seed) {
  DibPtr dib = CreateDib(width, height, 24);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = DibRow(dib.get(), y);
    for (int x = 0; x < 3 * width; ++x) {
      // A linear congruential step that relies on unsigned 32-bit wrap-around. The same seed gives
      // the same picture on every run, and the two eyes get different seeds.
      seed = seed * 1664525u + 1013904223u;
      // The top byte is taken because the low bits of such a generator repeat after short periods,
      // which JPEG could squeeze.
      row[x] = uint8_t(seed >> 24);
    }
  }
  return dib;
}

// A port whose save dialog is the real hooked one when `drive` is set: it
// runs on the shown dialog, which a guard closes should it stay open.
class PanelUi : public test::ScriptedUi {
 public:
  // The request is recorded before the branch, so tests can check it whether the dialog is real or
  // scripted. Without `drive` the call goes to UiPort by its qualified name.
  SaveDialogResult RunSaveDialog(const SaveDialogRequest& request) override {
    requests.push_back(request);
    if (!drive) return UiPort::RunSaveDialog(request);
    // Queued before the dialog opens, because RunHookedSaveDialog blocks until it closes. The zero
    // timer fires inside the dialog's own event loop, when it is the active modal widget. If
    // another widget or none is active, the cast gives null and `drive` is not called.
    QTimer::singleShot(0, [this] {
      if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) drive(*dialog);
    });
    test::ModalGuard guard;
    return RunHookedSaveDialog(nullptr, request);
  }
  // Left empty by the tests that script a file name through `names`.
  std::function<void(QFileDialog&)> drive;
  std::vector<SaveDialogRequest> requests;
};

// Each test runs the web export command on a real MainFrame, with a scripted port in place of the
// user, a fresh folder and a pair of 80 x 60 eyes. The fixture resets the program's global state
// on both sides of a test, since the frame, pair, alignment and option records are shared by all
// of them.
class ShownPairPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgramState();
    auto port = std::make_unique<PanelUi>();
    // The raw pointer is taken before the port moves into the window. The window owns the port
    // from then on, so `ui` is valid until TearDown resets the window.
    ui = port.get();
    window = std::make_unique<MainFrame>(frame(), std::move(port));
    // Puts a recorder behind command 2003, so a test can tell whether, and how often, the export
    // sent it.
    window->bus().SetHandler(2003, [this](int id, intptr_t) { sent.push_back(id); });
    folder = test::FreshFolder("shown_page");
    webPageOptions() = WebPageOptions{};
    saveState().saveFileType = SaveJpeg;
    Prepare();
    Load(GradientDib(80, 60, 1), GradientDib(80, 60, 2));
  }
  void TearDown() override {
    // The window goes before the state is reset, as it was built on the shared frame state.
    window.reset();
    test::ResetProgramState();
    webPageOptions() = WebPageOptions{};
  }
  // The frame's values the command reads (the settings may have set others).
  void Prepare() {
    frame().showSavedHtml = 0;  // no browser opens in the tests
    // File names are appended to `folder` with no separator, so it has to end with one. A test
    // that switches to another folder calls Prepare again, since SaveFolder and pairBaseName hold
    // the old path.
    frame().SaveFolder = folder;
    frame().nQuality = 90;
    // The first value switches the target size on and the second is the size in bytes. With 0 the
    // 300000 has no effect; PictureWithinTheTargetSize sets {1, target}.
    frame().nTgtSize = {0, 300000};
    frame().pairBaseName = folder + "Pair.jpg";
  }
  // Takes over both images and puts them in cleared slots, so a loop can start each case from the
  // same pair. Both slots get the same path, as for a pair that came from one file.
  void Load(DibPtr left, DibPtr right) {
    StereoPair& p = pair();
    ClearImageSlot(*p.left);
    ClearImageSlot(*p.right);
    for (ImageSlot* s : {p.left, p.right}) {
      s->loaded = 1;
      s->path = folder + "Pair.jpg";
    }
    frame().leftLoaded = frame().rightLoaded = 1;
    p.left->image = std::move(left);
    p.right->image = std::move(right);
    // These offsets make the eyes overlap only in part: 80 - 4 = 76 by 60 - 2 = 58 pixels. A test
    // can thus tell a cropped picture from an uncropped one.
    currentAlignment().alignOffsetX = 4;
    currentAlignment().alignOffsetY = -2;
  }
  StereoPair& pair() { return pairRecords().stereoPair; }
  void Run() { RunWebExportCommand(*window, 2157); }
  std::string Page(const std::string& name) { return test::ReadFileBytes(folder + name); }
  // Gives -1 for a file that cannot be sized, so a check for more than 0 fails on a missing file
  // as well as on an empty one.
  static int64_t Size(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : int64_t(size);
  }

  PanelUi* ui = nullptr;
  std::unique_ptr<MainFrame> window;
  // Collects over all runs of a test and is never cleared, so an empty list at the end covers
  // every run before it.
  std::vector<int> sent;
  std::string folder;
};

TEST_F(ShownPairPageTest, PanelValuesReachThePage) {
  QStringList modes;
  // Starts as true so that the check below fails if no box with that text is found.
  bool showPageChecked = true;
  ui->drive = [&](QFileDialog& d) {
    // The lookups tolerate a missing control, so that the dialog still gets accepted. The
    // control's absence then shows in the checks after Run.
    if (auto* list = d.findChild<QComboBox*>("3291")) {
      for (int i = 0; i < list->count(); ++i) modes << list->itemText(i);
      // The page is expected to carry this index as it stands, as VALUE="12" of its type
      // parameter.
      list->setCurrentIndex(12);
    }
    for (const char* id : {"3299", "3141", "3285"})
      if (auto* box = d.findChild<QCheckBox*>(id)) box->setChecked(true);
    if (auto* x = d.findChild<QSpinBox*>("3283")) x->setValue(400);
    if (auto* y = d.findChild<QSpinBox*>("3284")) y->setValue(300);
    for (QCheckBox* box : d.findChildren<QCheckBox*>())
      if (box->text() == QString::fromUtf8("Afficher la page Web générée")) showPageChecked = box->isChecked();
    // The object name Qt gives the name field of its own file dialog. The capital S is there to
    // show that the file lands in lower case.
    if (auto* name = d.findChild<QLineEdit*>("fileNameEdit")) name->setText("Shown.htm");
    // QFileDialog declares accept() protected, while it is public in QDialog. The call through the
    // base still reaches QFileDialog's override, since the method is virtual.
    static_cast<QDialog&>(d).accept();
  };
  // The lambda fills local variables by reference, which works because Run returns after the
  // dialog has closed.
  Run();
  ASSERT_EQ(ui->requests.size(), 1u);
  EXPECT_EQ(ui->requests[0].templateName, "SAVJOPTION");
  EXPECT_EQ(ui->requests[0].fileName, "Pair.htm");
  // Stops the test here if the list was not found, as front() and back() need a non-empty list.
  ASSERT_EQ(modes.size(), 14);
  EXPECT_EQ(modes.front(), QString::fromUtf8("Vision Parallèle"));
  EXPECT_EQ(modes.back(), QString::fromUtf8("Entrelaçage par colonne"));
  EXPECT_FALSE(showPageChecked) << "the box shows the page's own switch";
  EXPECT_EQ(saveState().saveFileType, SaveJpeg) << "the other saves keep their type";

  const std::string page = Page("shown.htm");  // the name in lower case
  ASSERT_FALSE(page.empty());
  for (const char* expected :
       {"width=\"400\" height=\"300\"", "NAME=\"type\" VALUE=\"12\"", "NAME=\"swap\" VALUE=\"1\"",
        "NAME=\"menu\" VALUE=\"0\"", "NAME=\"savefile\" VALUE=\"Enable\"", "NAME=\"imgfile\" VALUE=\"shown.jps\""})
    EXPECT_NE(page.find(expected), std::string::npos) << expected;
  // Each eye was scaled to the viewer's width.
  DibPtr picture = LoadJpegAsDib(folder + "shown.jps", nullptr, nullptr, 0, NoProgress());
  ASSERT_TRUE(picture);
  // Two eyes of 400 pixels side by side.
  EXPECT_EQ(GetDibWidth(picture.get()), 800);
  EXPECT_EQ(sent, std::vector<int>{2003});
}

TEST_F(ShownPairPageTest, ScaledAndSharpenedEyesAreOneUndoStepThatUndoGivesBack) {
  struct Case {
    int resize, sharpen;
  } cases[] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "resize " << c.resize << " sharpen " << c.sharpen);
    // The run before replaced the eyes and their offsets, so every case loads them anew.
    Load(GradientDib(80, 60, 1), GradientDib(80, 60, 2));
    webPageOptions().appletResizeImage = c.resize;
    webPageOptions().appletSharpen = c.sharpen;
    webPageOptions().appletWidth = 40;
    webPageOptions().appletSharpness = 35;
    // Deep copies, because the command replaces the images in the slots.
    DibPtr before[2] = {DuplicateDib(pair().left->image.get()), DuplicateDib(pair().right->image.get())};
    DibPtr expected[2];
    const OverlapOrigins origins = ComputeOverlapOrigins(80, 60, 4, -2, ComposeParamsOf(shell()).panoramaMode);
    for (int eye = 0; eye < 2; ++eye) {
      DibPtr out = DuplicateDib(before[eye].get());
      if (c.resize) {
        // The expected eye is built in the command's order: crop to the common area, scale to 40
        // wide, then sharpen. Sharpening before scaling would give other pixels.
        DibPtr common = CropDibMargins(NoStatusSink(), before[eye].get(), origins, eye);
        out = ResizeDib(common.get(), 40, ScaledEyeHeight(GetDibWidth(common.get()), GetDibHeight(common.get()), 40), NoProgress());
      }
      if (c.sharpen) out = SharpenDib(out.get(), 35, NoProgress());
      expected[eye] = std::move(out);
    }
    ui->names = {folder + "Pair.htm"};
    ui->answers = {IDOK};  // replace the picture of the case before
    Run();
    EXPECT_TRUE(SameImage(pair().left->image.get(), expected[0].get()));
    EXPECT_TRUE(SameImage(pair().right->image.get(), expected[1].get()));
    const bool changed = c.resize || c.sharpen;
    // An undo image exists exactly when an option changed the eyes. With both off, the export must
    // leave no step behind.
    EXPECT_EQ(pair().left->undoImage != nullptr, changed);
    EXPECT_EQ(undoHistories().undoHistoryCount, 0) << "one step, not two";
    // Scaling first crops the eyes to their common area, which uses up the offsets, so they become
    // 0. Sharpening alone leaves them at 4.
    EXPECT_EQ(currentAlignment().alignOffsetX, c.resize ? 0 : 4);
    EXPECT_EQ(frame().imageModified, 0) << "the picture is saved";
    DibPtr picture = LoadJpegAsDib(folder + "pair.jps", nullptr, nullptr, 0, NoProgress());
    ASSERT_TRUE(picture);
    // Side by side; unscaled eyes keep their offsets, which leave 76 x 58 in common.
    EXPECT_EQ(GetDibWidth(picture.get()), c.resize ? 2 * GetDibWidth(expected[0].get()) : 2 * 76);
    EXPECT_EQ(GetDibHeight(picture.get()), c.resize ? GetDibHeight(expected[0].get()) : 58);
    // With both options off there is no step to take back.
    if (!changed) continue;
    // Command 2031 undoes the step. One call has to bring back both eyes and both offsets, even
    // where the eyes were scaled and sharpened.
    window->bus().Send(2031);
    EXPECT_TRUE(SameImage(pair().left->image.get(), before[0].get()));
    EXPECT_TRUE(SameImage(pair().right->image.get(), before[1].get()));
    EXPECT_EQ(currentAlignment().alignOffsetX, 4);
    EXPECT_EQ(currentAlignment().alignOffsetY, -2);
    EXPECT_FALSE(pair().left->undoImage);
    EXPECT_TRUE(pair().left->redoImage);
  }
}

TEST_F(ShownPairPageTest, PictureWithinTheTargetSize) {
  Load(NoiseDib(160, 120, 1), NoiseDib(160, 120, 2));
  // Scaling would smooth the noise and make the picture easier to compress.
  webPageOptions().appletResizeImage = 0;
  frame().nQuality = 95;
  ui->names = {folder + "big.htm"};
  Run();
  const int64_t full = Size(folder + "big.jps");
  ASSERT_GT(full, 0);
  // A third of the size reached without a target, so an export that ignored the target would
  // overshoot it clearly.
  const int target = int(full / 3);
  frame().nTgtSize = {1, target};
  ui->names = {folder + "small.htm"};
  Run();
  const int64_t fitted = Size(folder + "small.jps");
  // Needed beside the upper limit, because Size gives -1 for a missing file and that would pass
  // the next check.
  EXPECT_GT(fitted, 0);
  EXPECT_LE(fitted, target);
  // The file still decodes, so the size was not met by cutting it short.
  EXPECT_TRUE(LoadJpegAsDib(folder + "small.jps", nullptr, nullptr, 0, NoProgress()));
  EXPECT_NE(Page("small.htm").find("small.jps"), std::string::npos);
}

TEST_F(ShownPairPageTest, CancelStopsAtTheDialogAndAtTheReplaceQuestion) {
  DibPtr before = DuplicateDib(pair().left->image.get());
  ui->names = {""};
  Run();
  EXPECT_TRUE(SameImage(pair().left->image.get(), before.get()));
  EXPECT_FALSE(pair().left->undoImage);
  EXPECT_FALSE(saveState().saveImage);
  EXPECT_TRUE(std::filesystem::is_empty(folder));

  // An existing page kept: asked before anything changes, and nothing does.
  test::WriteFileBytes(folder + "pair.htm", "my page");
  // Stays in place for the rest of the test, so its list of shown boxes grows from one to two.
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(IDCANCEL);
  ui->names = {folder + "pair.htm"};
  Run();
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, LoadResString(2512));
  EXPECT_EQ(boxes.shown()[0].caption, folder + "pair.htm");
  EXPECT_EQ(test::ReadFileBytes(folder + "pair.htm"), "my page");
  EXPECT_TRUE(SameImage(pair().left->image.get(), before.get()));
  EXPECT_FALSE(pair().left->undoImage);
  EXPECT_TRUE(sent.empty());
  // With the page gone, the next run gets past the page's question and reaches the one about the
  // picture.
  std::filesystem::remove(folder + "pair.htm");

  // An existing picture kept: the eyes changed before the question stay, with their undo step.
  test::WriteFileBytes(folder + "pair.jps", "mine");
  ui->names = {folder + "pair.htm"};
  boxes.Answer(IDCANCEL);
  Run();
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[1].text, LoadResString(2512));
  EXPECT_EQ(boxes.shown()[1].caption, folder + "pair.jps");
  EXPECT_EQ(test::ReadFileBytes(folder + "pair.jps"), "mine");
  EXPECT_FALSE(std::filesystem::exists(folder + "pair.htm"));
  // The eyes were already scaled to the viewer's width of 880 when the picture's question came up.
  EXPECT_EQ(GetDibWidth(pair().left->image.get()), 880);
  EXPECT_TRUE(pair().left->undoImage);
  EXPECT_EQ(sent, std::vector<int>{2003}) << "the view shows the changed eyes";
}

// The page and its picture are asked about as the files they are: a Yes
// replaces only the file asked about. One put at the name while its question
// is open stays, the command says so, and nothing of the page lands.
TEST_F(ShownPairPageTest, AYesReplacesOnlyThePageOrPictureAskedAbout) {
  for (const char* asked : {"pair.htm", "pair.jps"}) {
    SCOPED_TRACE(asked);
    // Each case starts in an emptied folder, because the final listing must show the asked file
    // and nothing else.
    folder = test::FreshFolder("shown_page");
    Prepare();
    const std::string path = folder + asked;
    test::WriteFileBytes(path, "mine");
    ui->shown.clear();
    ui->captions.clear();
    ui->names = {folder + "pair.htm"};
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(IDOK);
    // Runs while the question is open. Removing and rewriting the file puts a different file at
    // the same name before the Yes takes effect.
    boxes.whileShown = [&](const test::ScriptedMessageBoxes::Shown& shown) {
      if (shown.caption != path) return;
      std::filesystem::remove(path);
      test::WriteFileBytes(path, "theirs");
    };
    Run();
    // One box in all: the command does not ask again about the newcomer but reports it through the
    // port.
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, LoadResString(2512));
    EXPECT_EQ(test::ReadFileBytes(path), "theirs");
    ASSERT_EQ(ui->shown.size(), 1u);
    EXPECT_EQ(ui->shown[0], LoadResString(2509) + "\n« " + path + " » existe déjà et n'a pas été remplacé.");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // The exact listing also rules out temporary files and the other half of the page.
    EXPECT_EQ(names, std::vector<std::string>{asked}) << "nothing else of the page lands";
  }
}

// A site file of the user's kept at its question: nothing of the page is
// written, the picture neither.
TEST_F(ShownPairPageTest, ASiteFileKeptAtItsQuestionLeavesNoPicture) {
  test::WriteFileBytes(folder + "wall.gif", "mine");
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(IDCANCEL);
  ui->names = {folder + "pair.htm"};
  Run();
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, LoadResString(2512));
  EXPECT_EQ(boxes.shown()[0].caption, folder + "wall.gif");
  // A Cancel is the user's own choice, so no error message follows it.
  EXPECT_TRUE(ui->shown.empty());
  EXPECT_EQ(test::ReadFileBytes(folder + "wall.gif"), "mine");
  EXPECT_FALSE(std::filesystem::exists(folder + "pair.jps"));
  EXPECT_FALSE(std::filesystem::exists(folder + "pair.htm"));
}

// A folder where the picture or one of the page's files goes: the command
// says so before it asks, changes the eyes or writes anything.
TEST_F(ShownPairPageTest, AFolderWhereOneOfItsFilesGoesStopsItBeforeAnything) {
  // The picture, the page itself and two of the files that go with it.
  for (const char* place : {"pair.jps", "pair.htm", "wall.gif", "helpf.htm"}) {
    SCOPED_TRACE(place);
    folder = test::FreshFolder("shown_page");
    std::filesystem::create_directory(folder + place);
    Load(GradientDib(80, 60, 1), GradientDib(80, 60, 2));
    DibPtr before = DuplicateDib(pair().left->image.get());
    ui->shown.clear();
    ui->names = {folder + "Pair.htm"};
    Run();
    // Said with what stands there.
    EXPECT_EQ(ui->shown, std::vector<std::string>{LoadResString(2509) + "\n" +
                                                  FileStatus::Refused(Refusal::NotRegularFile, folder + place).Text()});
    // The eyes would have been scaled by now had the command checked the names later.
    EXPECT_TRUE(SameImage(pair().left->image.get(), before.get()));
    EXPECT_FALSE(pair().left->undoImage);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{place});
    EXPECT_TRUE(sent.empty());
  }
}

// A page or picture that cannot be written says why, wherever that was (the
// disk, the folder, what stands at the picture's name, the name, a picture the
// JPEG cannot hold), and the user's picture there is as it was.
TEST_F(ShownPairPageTest, AFailedWriteSaysItsCauseAndKeepsThePicture) {
  enum Cause { FullDisk, SizeLimit, ReadOnlyFolder, Immutable, Fifo, Folder, LongName, TooLarge };
  const std::vector<std::pair<Cause, std::string>> causes = {
      {FullDisk, "le disque est plein"},
      {SizeLimit, "le fichier est trop grand"},
      {ReadOnlyFolder, "accès refusé"},
      {Immutable, "accès refusé"},
      {Fifo, "n'est pas un fichier ordinaire"},
      {Folder, "n'est pas un fichier ordinaire"},
      {LongName, "le nom est trop long"},
      {TooLarge, "Le JPEG ne peut dépasser 65500 pixels de côté (image de 655"},
  };
  for (const auto& [cause, said] : causes) {
    // The number tells apart the causes that share a text, such as the two with "accès refusé".
    SCOPED_TRACE(said + " " + std::to_string(int(cause)));
    folder = test::FreshFolder("shown_page_causes");
    Prepare();
    // The eyes as they are: a side by side of 65520 x 10 pixels.
    webPageOptions().appletResizeImage = cause == TooLarge ? 0 : 1;
    // Two eyes of 32760 pixels pass the JPEG limit of 65500 once side by side. Even less the
    // offset of 4 they make 2 x 32756 = 65512. The height of 10 keeps the images small.
    if (cause == TooLarge) Load(GradientDib(32760, 10, 1), GradientDib(32760, 10, 2));
    else Load(GradientDib(80, 60, 1), GradientDib(80, 60, 2));
    // Common file systems allow 255 bytes in a name, so 260 letters are too many even before the
    // extension.
    const std::string base = cause == LongName ? std::string(260, 'p') : std::string("pair");
    const std::string picture = folder + base + ".jps";
    const std::string old = "the user's picture";
    if (cause == Fifo) {
      ASSERT_EQ(::mkfifo(picture.c_str(), 0600), 0);
    } else if (cause == Folder) {
      std::filesystem::create_directory(picture);
    } else if (cause != LongName) {
      // Written before the folder is made read-only or a disk failure is set up, since this write
      // has to succeed. The long name is left out because no file can be created under it.
      test::WriteFileBytes(picture, old);
    }
    ui->shown.clear();
    ui->names = {folder + base + ".htm"};
    test::ScriptedMessageBoxes boxes;
    for (int i = 0; i < 4; ++i) boxes.Answer(IDOK);  // the user agrees to replace the picture
    // Held in an optional so that the folder can be locked after the picture is in place and
    // released before the results are checked.
    std::optional<test::UnwritableFolder> readOnly;
    if (cause == ReadOnlyFolder) {
      readOnly.emplace(folder);
      // Where the folder cannot be made unwritable, this cause is skipped.
      if (!readOnly->ok()) continue;
    }
    {
      // The failures last for the inner block alone, so they hit the command but not the checks or
      // the next case's set-up.
      std::optional<test::DiskFailureScope> disk;
      std::optional<test::FileSizeLimit> limit;
      if (cause == FullDisk) disk.emplace(ENOSPC, 0);
      if (cause == Immutable) disk.emplace(0, EPERM);
      if (cause == SizeLimit) limit.emplace(1000);
      Run();
    }
    readOnly.reset();
    // The cause may be told through the port or in a message box, so both are searched.
    std::string text;
    for (const std::string& t : ui->shown) text += t + "\n";
    for (const auto& b : boxes.shown()) text += b.text + "\n";
    EXPECT_NE(text.find(said), std::string::npos) << text;
    if (cause == Fifo) {
      // Status is asked instead of reading the file, as opening a pipe without a writer would
      // block.
      EXPECT_EQ(std::filesystem::status(picture).type(), std::filesystem::file_type::fifo);
    } else if (cause == Folder) {
      EXPECT_TRUE(std::filesystem::is_directory(picture));
    } else if (cause != LongName) {
      EXPECT_EQ(test::ReadFileBytes(picture), old);
    }
    // The overload with an error code is needed for the long name, where the other one would
    // throw. On such an error it gives false, as the check wants.
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(folder + base + ".htm", ec));
    EXPECT_TRUE(test::DoorLeftovers(folder).empty());
  }
}

// A page named like its own help page would land on it: refused with the
// reason before the eyes change or anything is written.
TEST_F(ShownPairPageTest, APageNamedLikeItsHelpPageIsRefusedBeforeAnything) {
  DibPtr before = DuplicateDib(pair().left->image.get());
  // Lower-casing turns this into helpf.htm, the name of the help page written beside it.
  ui->names = {folder + "HelpF.htm"};
  Run();
  ASSERT_EQ(ui->shown.size(), 1u);
  EXPECT_EQ(ui->shown[0], LoadResString(2509) + "\n" +
                              platform::FileStatus::Refused(platform::Refusal::DuplicateTarget, folder + "helpf.htm").Text());
  EXPECT_TRUE(SameImage(pair().left->image.get(), before.get()));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_TRUE(sent.empty());
}

TEST_F(ShownPairPageTest, OwnTemplateBesideTheProgramIsUsed) {
  const std::string program = folder + "program";
  std::filesystem::create_directory(program);
  // The expected page below shows the substitution: %1 and %2 become 880 and 660, %3 the picture's
  // name, %4 the start mode 3, and %% a single percent sign.
  test::WriteFileBytes(program + "/lentiva.htm", "OWN %1x%2 %3 %4 %5 %6 %7 %%");
  StartEnvironment env;
  env.programFolder = ProgramFolderOf(program + "/lentiva");
  ASSERT_EQ(env.programFolder, program) << "the start-up gives the folder without its final /";
  LoadFrameSettings(frame(), env);
  // Loading the settings may overwrite the folder, quality and browser switch, so they are set
  // again.
  Prepare();
  webPageOptions().appletResizeImage = 0;
  webPageOptions().appletStartMode = 3;
  ui->names = {folder + "own.htm"};
  Run();
  EXPECT_EQ(Page("own.htm"), "OWN 880x660 own.jps 3 0 0 1 %");

  // Without it the built-in page with the viewer.
  std::filesystem::remove(program + "/lentiva.htm");
  ui->names = {folder + "own.htm"};
  // Agrees to replace own.htm from the first run.
  ui->answers = {IDOK};
  Run();
  EXPECT_NE(Page("own.htm").find("lentiva-viewer"), std::string::npos);
}

}  // namespace
}  // namespace lentiva
