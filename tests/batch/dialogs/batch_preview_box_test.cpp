// The wizards' preview box following the file under the dialog's cursor.
#include <gtest/gtest.h>

#include <filesystem>

#include "batch/dialogs/batch_preview_box.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

TEST(PreviewBox, FollowsReadableFilesAndKeepsThePictureOtherwise) {
  const std::string dir = test::FreshFolder("preview_box");
  const std::string jpeg = dir + "a.jpg", png = dir + "b.png";
  std::filesystem::copy_file(test::Corpus("jpeg/flower.jpg"), jpeg);
  std::filesystem::copy_file(test::Corpus("png/hopper.png"), png);
  PreviewBox box(nullptr);

  box.ShowFile(jpeg, true);
  ASSERT_FALSE(box.image().isNull());
  const QImage flower = box.image();
  // A folder or a file that cannot be opened leaves the picture as it was.
  box.ShowFile(dir, true);
  EXPECT_EQ(box.image(), flower);
  box.ShowFile(dir + "missing.jpg", true);
  EXPECT_EQ(box.image(), flower);
  // A readable file of another kind replaces it; one no wizard previews clears it.
  box.ShowFile(png, true);
  EXPECT_NE(box.image(), flower);
  box.ShowFile(jpeg, true, PreviewEndings::JpegOnly);
  EXPECT_EQ(box.image(), flower);
  box.ShowFile(png, true, PreviewEndings::JpegOnly);
  EXPECT_TRUE(box.image().isNull());
  // Off clears it; on again shows the same file at once.
  box.ShowFile(jpeg, true);
  box.ShowFile(jpeg, false);
  EXPECT_TRUE(box.image().isNull());
  box.ShowFile(jpeg, true);
  EXPECT_EQ(box.image(), flower);
}

}  // namespace
}  // namespace lentiva
