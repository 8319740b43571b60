// Ctrl+H on the left image, and the file-properties dialog offscreen.
#include "shell/files/file_properties_command.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>

#include "formats/image_comment.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

TEST(FilePropertiesCommand, ShowsTheTableCommentAndThumbnailOfTheLeftImage) {
  test::TestFrame testFrame;
  // The sample is copied into a folder of its own, so the command works on a copy and not on the
  // shared picture.
  const std::string path = test::FreshFolder("fileprop-cmd") + "flower.jpg";
  std::filesystem::copy_file(test::Corpus("jpeg/flower.jpg"), path);
  ImageSlot* left = pairRecords().stereoPair.left;
  left->loaded = 1;
  left->path = path;
  left->image = test::GradientDib(48, 36, 1);
  left->sourceType = ImageSourceType::Jpeg;
  left->sourceBitCount = 24;
  // The source size is ten times that of the loaded picture, so the two numbers in the size row
  // cannot be mixed up: 480 is the file's width and 48 the width in memory.
  left->sourceWidth = 480;
  left->sourceHeight = 360;
  left->comment = "a comment";
  frame().leftLoaded = frame().rightLoaded = 1;

  int runs = 0;
  // The replaced runner receives the content that the dialog would have shown, so the command can
  // be checked without opening a window.
  FilePropertiesRunner previous = SetFilePropertiesRunner([&](QWidget*, const FilePropertiesContent& content) {
    ++runs;
    EXPECT_EQ(content.path, path);
    EXPECT_EQ(content.comment, "a comment");
    EXPECT_EQ(content.rows[1].content, "480 pixel (48 pixel)");
    EXPECT_NE(content.thumbnail, nullptr);
    EXPECT_EQ(GetDibWidth(content.thumbnail), 160);
    EXPECT_EQ(GetDibHeight(content.thumbnail), 120);
    return 1;
  });
  // The shared comment starts with another text, so the check after the command proves that the
  // left slot's comment replaced it.
  imageComment() = "the right file's";
  testFrame.window->bus().Send(kFilePropertiesCommand);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(imageComment(), "a comment");
  // Without a left image nothing is shown.
  ClearImageSlot(*left);
  // The runner must not be called again, so the count stays at 1.
  testFrame.window->bus().Send(kFilePropertiesCommand);
  EXPECT_EQ(runs, 1);
  // The runner is global; left in place, it would refer to local variables of this test that no
  // longer exist.
  SetFilePropertiesRunner(previous);
}

TEST(FilePropertiesDialog, FitsLongTextsWithAnEllipsis) {
  // A fixed width for each byte makes the results independent of the installed fonts.
  auto width = [](const std::string& s) { return static_cast<int>(s.size()) * 10; };  // 10 px a byte
  struct Case {
    const char* text;
    int width;
    size_t buffer;
    int result;
    const char* fitted;
  };
  // Four pixels of the width are kept free. At 34 the three dots just fit, 30 <= 30; at 33 they do
  // not, so the result is 0 and the text stays as it was.
  const Case cases[] = {
      {"short", 54, 256, 1, "short"},          // 50 <= 54 - 4
      {"a longer text", 84, 256, 1, "a lon..."},  // 50 + 30 <= 80
      {"a longer text", 34, 256, 1, "..."},
      {"a longer text", 33, 256, 0, "a longer text"},
      {"a longer text", 200, 6, 1, "a longer text"},  // fits: the buffer is not looked at
      {"a longer text", 84, 6, 1, "a ..."},           // shortened text + 3 must stay below the buffer
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(FitTextWithEllipsis(text, c.buffer, c.width, width), c.result) << c.text << " " << c.width;
    EXPECT_EQ(text, c.fitted);
  }
  // A UTF-8 character is taken off whole.
  std::string accented = "abcéxyz";
  // The text is 8 bytes long, 80 pixels against the 75 available. Cutting only one byte of the
  // two-byte é would give 70 pixels and seem to fit, but it would leave half a character. Taking
  // it off whole leads to 60 pixels.
  ASSERT_EQ(FitTextWithEllipsis(accented, 256, 4 + 75, width), 1);
  EXPECT_EQ(accented, "abc...");
}

TEST(FilePropertiesDialog, CopiesEverythingAsText) {
  const std::vector<FilePropertyRow> rows = {{"General", "File size", "10 byte"}, {"", "", ""}, {"010f", "Maker", "Canon"}};
  // An empty comment keeps its heading and blank lines, and an empty row still gives its two tabs,
  // so the columns line up when the text is pasted into a table.
  EXPECT_EQ(FilePropertiesClipboardText("/p/a.jpg", "", rows),
            "/p/a.jpg\r\n\r\nComment : \r\n\r\n\r\nGeneral\tFile size\t10 byte\r\n\t\t\r\n010f\tMaker\tCanon\r\n");
  // The lone byte E9 is not valid UTF-8 and is read as Latin-1, while a proper UTF-8 text passes
  // unchanged; both must give the same word.
  EXPECT_EQ(ClipboardString("caf\xe9"), QString::fromUtf8("café"));
  EXPECT_EQ(ClipboardString("café"), QString::fromUtf8("café"));

  FilePropertiesContent content{"/p/a.jpg", "note", rows, nullptr};
  FilePropertiesDialog dialog(content);
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Propriétés du fichier"));
  EXPECT_EQ(dialog.list()->topLevelItemCount(), 3);
  EXPECT_EQ(dialog.list()->headerItem()->text(2), "Contenu");
  EXPECT_EQ(dialog.thumbnailGroup()->title(), "Miniature Exif");
  // Without a thumbnail there is nothing to draw, and the group keeps its plain title without a
  // size.
  EXPECT_TRUE(dialog.thumbnailDrawnSize().isEmpty());
  dialog.copyButton()->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), FilePropertiesClipboardText("/p/a.jpg", "note", rows));

  // A column dragged wider is taken for the drawing once the drag has moved it.
  dialog.list()->header()->resizeSection(2, 300);
  // The new width is taken over only once the pending events have run, so they are processed
  // before it is read.
  QApplication::processEvents();
  EXPECT_EQ(dialog.columnWidths()[2], 300);
  // The others keep their width, at least the 50 pixels of the ID column.
  EXPECT_EQ(dialog.columnWidths()[0], dialog.list()->header()->sectionSize(0));
  EXPECT_GE(dialog.columnWidths()[0], 50);
}

TEST(FilePropertiesDialog, DrawsTheThumbnailAtMost240PixelsWide) {
  // The longer side is brought down to 240 and the other follows in proportion, rounded down: 320
  // by 240 gives 240 * 240 / 320 = 180, and 120 by 500 gives 120 * 240 / 500 = 57.6, so 57. Equal
  // sides are left as they are.
  EXPECT_EQ(ThumbnailDrawSize(160, 120), std::make_pair(160, 120));
  EXPECT_EQ(ThumbnailDrawSize(320, 240), std::make_pair(240, 180));
  EXPECT_EQ(ThumbnailDrawSize(120, 500), std::make_pair(57, 240));
  EXPECT_EQ(ThumbnailDrawSize(300, 300), std::make_pair(300, 300));
  for (auto [w, h, dw, dh] : {std::tuple{160, 120, 160, 120}, std::tuple{320, 240, 240, 180}}) {
    DibPtr thumbnail = test::GradientDib(w, h, 3);
    // The content holds only a bare pointer, so the thumbnail has to outlive the dialog that draws
    // it.
    FilePropertiesContent content{"/p/a.jpg", "", {}, thumbnail.get()};
    FilePropertiesDialog dialog(content);
    EXPECT_EQ(dialog.thumbnailDrawnSize(), QSize(dw, dh));
    // The title names the thumbnail's real size, not the drawn one: 320 x 240 even though it is
    // drawn at 240 by 180.
    EXPECT_EQ(dialog.thumbnailGroup()->title(), QString("Exif Thumbnail ( Size = %1 x %2 )").arg(w).arg(h));
  }
  // A palette thumbnail is drawn too.
  DibPtr palette = CreateDib(120, 160, 8);
  FilePropertiesContent content{"/p/a.jpg", "", {}, palette.get()};
  FilePropertiesDialog dialog(content);
  // Neither side exceeds 240, so the picture is drawn at its own size.
  EXPECT_EQ(dialog.thumbnailDrawnSize(), QSize(120, 160));
  EXPECT_EQ(dialog.thumbnailGroup()->title(), "Exif Thumbnail ( Size = 120 x 160 )");
}

}  // namespace
}  // namespace lentiva
