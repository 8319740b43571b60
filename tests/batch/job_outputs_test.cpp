// A job's record of the outputs its entries wrote: any name of a written
// file finds the entry it was written for; another file does not.
#include <gtest/gtest.h>

#include <filesystem>

#include "batch/job_outputs.h"
#include "platform/file_door.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {
namespace fs = std::filesystem;

// One file is recorded under its plain name and then looked up through other spellings, links and
// names of different files.
TEST(JobOutputs, EveryNameOfAWrittenFileIsFound) {
  const std::string dir = test::FreshFolder("job-outputs");
  fs::create_directories(dir + "sub");
  ASSERT_TRUE(platform::WriteWholeFile(dir + "hopper.tif", "first", platform::Existing::Refuse).ok());
  fs::create_symlink(dir + "hopper.tif", dir + "link.tif");
  // A hard link has a path of its own that does not lead back to the first name, so comparing
  // resolved paths would miss it.
  fs::create_hard_link(dir + "hopper.tif", dir + "hard.tif");
  // The link leads through "sub/.." back to the folder itself, which makes up/hopper.tif the same
  // file.
  fs::create_directory_symlink(dir + "sub/..", dir + "up");
  test::WriteFileBytes(dir + "other.tif", "someone else's");
  JobOutputs written;
  written.Wrote(dir + "hopper.tif", "/in/hopper.jpg");
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"hopper.tif", true},     {"./hopper.tif", true}, {"sub/../hopper.tif", true}, {"up/hopper.tif", true},
      {"link.tif", true},       {"hard.tif", true},     {"other.tif", false},
      {"sub/hopper.tif", false}, {"new.tif", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string* input = written.WrittenFor(dir + c.name);
    // A null answer means that no entry wrote this file, as for a name that does not exist yet.
    ASSERT_EQ(input != nullptr, c.found);
    if (input) {
      EXPECT_EQ(*input, "/in/hopper.jpg");
    }
  }
  EXPECT_EQ(EarlierOutputLine(dir + "hopper.tif", "/in/hopper.jpg"),
            "\r\nRésultat : Non enregistré : « hopper.tif » vient d'être écrit pour « hopper.jpg ».\r\n\r\n");
}

}  // namespace
}  // namespace lentiva
