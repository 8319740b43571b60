// Code loaded into the program: which files pass as safe to load, and modules
// taken only from the program's own folder and only when they pass.
#include "platform/program_module.h"
#include "platform/trusted_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/test_env.h"

namespace lentiva::platform {
namespace {

namespace fs = std::filesystem;

const std::string kPlugin = std::string(LENTIVA_TEST_PLUGIN_DIR) + "test_picture.spi";

TEST(TrustedCodeFile, OnlyAFileNoOneButItsOwnerMayWrite) {
  const std::string dir = test::FreshFolder("trusted_file");
  struct Case {
    const char* name;
    mode_t mode;
    bool trusted;
  };
  const Case cases[] = {
      {"owner_only.so", 0755, true},   {"read_only.so", 0444, true},      {"owner_write.so", 0644, true},
      {"group_write.so", 0775, false}, {"other_write.so", 0757, false},   {"all_write.so", 0777, false},
      {"group_only.so", 0620, false},
  };
  for (const Case& c : cases) {
    test::WriteFileBytes(dir + c.name, "code");
    ASSERT_EQ(chmod((dir + c.name).c_str(), c.mode), 0);
    EXPECT_EQ(IsTrustedCodeFile(dir + c.name), c.trusted) << c.name;
  }
  // Links are followed: the file they reach is judged.
  fs::create_symlink(dir + "owner_only.so", dir + "to_owner_only.so");
  fs::create_symlink(dir + "group_write.so", dir + "to_group_write.so");
  EXPECT_TRUE(IsTrustedCodeFile(dir + "to_owner_only.so"));
  EXPECT_FALSE(IsTrustedCodeFile(dir + "to_group_write.so"));
  // Nothing, a folder, an empty name.
  EXPECT_FALSE(IsTrustedCodeFile(dir + "missing.so"));
  EXPECT_FALSE(IsTrustedCodeFile(dir));
  EXPECT_FALSE(IsTrustedCodeFile(""));
  // A file of another user (only root can give one away).
  if (geteuid() == 0) {
    ASSERT_EQ(chown((dir + "owner_only.so").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(IsTrustedCodeFile(dir + "owner_only.so"));
  }
}

// A copy of the test plug-in (a small library) beside this test program,
// under a name of its own, with the given permissions.
std::string PlaceBesideProgram(const std::string& name, mode_t mode) {
  const std::string path = RunningProgramFolder() + "/" + name;
  fs::copy_file(kPlugin, path, fs::copy_options::overwrite_existing);
  EXPECT_EQ(chmod(path.c_str(), mode), 0);
  return path;
}

TEST(ProgramModule, LoadedOnlyFromTheProgramFolderAndOnlyWhenTrusted) {
  ASSERT_FALSE(RunningProgramFolder().empty());
  const std::string tag = std::to_string(getpid());
  const std::string good = "module_test_good_" + tag + ".so", open = "module_test_open_" + tag + ".so";
  const std::string goodPath = PlaceBesideProgram(good, 0755), openPath = PlaceBesideProgram(open, 0775);

  EXPECT_NE(LoadProgramModule(good, "GetPluginInfo"), nullptr);
  EXPECT_EQ(LoadProgramModule(good, "NoSuchEntry"), nullptr) << "a module without the entry point";
  EXPECT_EQ(LoadProgramModule(open, "GetPluginInfo"), nullptr) << "a group-writable module is refused";
  // Missing beside the program: nothing, even where another copy exists.
  EXPECT_EQ(LoadProgramModule("module_test_missing_" + tag + ".so", "GetPluginInfo"), nullptr);
  EXPECT_EQ(LoadProgramModule(kPlugin, "GetPluginInfo"), nullptr) << "a path is no module name";
  EXPECT_EQ(LoadProgramModule("../" + fs::path(RunningProgramFolder()).filename().string() + "/" + good,
                              "GetPluginInfo"),
            nullptr);
  fs::remove(goodPath);
  fs::remove(openPath);
}

}  // namespace
}  // namespace lentiva::platform
