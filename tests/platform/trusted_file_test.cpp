// Code loaded into the program: which files pass as safe to load, and modules
// taken only from the program's own folder and only when they pass.
#include "platform/program_module.h"
#include "platform/trusted_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace lentiva::platform {
namespace {

namespace fs = std::filesystem;

const std::string kPlugin = std::string(LENTIVA_TEST_PLUGIN_DIR) + "test_picture.spi";

// Whether the file may be loaded as code (its descriptor is closed again).
bool IsTrustedCodeFile(const std::string& path) {
  const int fd = OpenTrustedCodeFile(path);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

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

TEST(TrustedCodeFile, TheFolderMustBeOneNoOneElseMayChange) {
  const std::string dir = test::FreshFolder("trusted_folder");
  const std::string file = dir + "inside/code.so";
  fs::create_directory(dir + "inside");
  test::WriteFileBytes(file, "code");
  ASSERT_EQ(chmod(file.c_str(), 0755), 0);
  const struct {
    mode_t mode;
    bool trusted;
  } folders[] = {{0755, true}, {0700, true}, {0775, false}, {0757, false}, {0777, false}, {01777, true}, {01775, true}};
  for (const auto& f : folders) {
    ASSERT_EQ(chmod((dir + "inside").c_str(), f.mode), 0);
    EXPECT_EQ(IsTrustedCodeFile(file), f.trusted) << std::oct << f.mode;
  }
  ASSERT_EQ(chmod((dir + "inside").c_str(), 0755), 0);
  // A relative path follows the working folder.
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  EXPECT_FALSE(IsTrustedCodeFile("inside/code.so"));
  fs::current_path(before);
  if (geteuid() == 0) {
    // A sticky folder keeps others from replacing the file, not from adding their own.
    ASSERT_EQ(chmod((dir + "inside").c_str(), 01777), 0);
    ASSERT_EQ(chown(file.c_str(), 12345, 12345), 0);
    EXPECT_FALSE(IsTrustedCodeFile(file));
    ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod((dir + "inside").c_str(), 0755), 0);
    ASSERT_EQ(chown((dir + "inside").c_str(), 12345, 12345), 0);
    EXPECT_FALSE(IsTrustedCodeFile(file)) << "a folder of another user";
  }
}

// Libraries that stay loaded side by side are each the one named, also when
// the descriptor of an earlier one could be taken again.
TEST(TrustedLibrary, EachLoadIsTheFileItNames) {
  const std::string dir = test::FreshFolder("trusted_library");
  std::vector<void*> kept;
  for (int k = 0; k < 3; ++k) {
    const std::string path = dir + "copy" + std::to_string(k) + ".so";
    fs::copy_file(kPlugin, path);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    void* library = LoadTrustedLibrary(path);
    ASSERT_NE(library, nullptr);
    for (void* earlier : kept) EXPECT_NE(library, earlier) << path;
    kept.push_back(library);
  }
  // The same file twice is one library, released as often as it was taken.
  void* again = LoadTrustedLibrary(dir + "copy1.so");
  EXPECT_EQ(again, kept[1]);
  UnloadTrustedLibrary(again);
  for (void* library : kept) UnloadTrustedLibrary(library);
  test::WriteFileBytes(dir + "junk.so", "no library");
  ASSERT_EQ(chmod((dir + "junk.so").c_str(), 0755), 0);
  EXPECT_EQ(LoadTrustedLibrary(dir + "junk.so"), nullptr);
  ASSERT_EQ(chmod((dir + "copy0.so").c_str(), 0775), 0);
  EXPECT_EQ(LoadTrustedLibrary(dir + "copy0.so"), nullptr);
}

// A library that stays in memory after its last unload, loaded under two
// descriptors, leaves its names to no later file: a file that is no library
// is refused, not taken for it.
TEST(TrustedLibrary, ALibraryLeftInMemoryIsNotHandedBackForAnotherFile) {
  const std::string dir = test::FreshFolder("trusted_resident");
  const std::string resident = dir + "resident.spi", junk = dir + "empty.so", other = dir + "other.so";
  fs::copy_file(LENTIVA_RESIDENT_PLUGIN, resident);
  fs::copy_file(kPlugin, other);
  test::WriteFileBytes(junk, "");
  for (const std::string& p : {resident, junk, other}) ASSERT_EQ(chmod(p.c_str(), 0755), 0);
  void* first = LoadTrustedLibrary(resident);
  ASSERT_NE(first, nullptr);
  void* second = LoadTrustedLibrary(resident);
  EXPECT_EQ(second, first);
  UnloadTrustedLibrary(second);
  UnloadTrustedLibrary(first);
  for (int round = 0; round < 3; ++round) EXPECT_EQ(LoadTrustedLibrary(junk), nullptr) << round;
  void* library = LoadTrustedLibrary(other);
  ASSERT_NE(library, nullptr);
  EXPECT_NE(library, first);
  UnloadTrustedLibrary(library);
  // The very file still in memory is that library again.
  void* again = LoadTrustedLibrary(resident);
  EXPECT_EQ(again, first);
  UnloadTrustedLibrary(again);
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

  ModuleResult outcome = ModuleResult::Failed;
  EXPECT_NE(LoadProgramModule(good, "GetPluginInfo", &outcome), nullptr);
  EXPECT_EQ(outcome, ModuleResult::Ok);
  EXPECT_EQ(LoadProgramModule(good, "NoSuchEntry", &outcome), nullptr) << "a module without the entry point";
  EXPECT_EQ(outcome, ModuleResult::Failed);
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

// A module whose mapping ran out of memory is told apart from one that is
// absent, refused or no library, by the loader's words.
TEST(ProgramModule, AMappingThatRanOutOfMemoryIsToldApart) {
  // The loader's words under a low address-space limit.
  EXPECT_TRUE(LoadErrorIsOutOfMemory("libicudata.so.72: failed to map segment from shared object"));
  EXPECT_TRUE(LoadErrorIsOutOfMemory("/p/libQt6Network.so.6: cannot map zero-fill pages"));
  EXPECT_TRUE(LoadErrorIsOutOfMemory("/p/lentiva-network.so: " + std::string(std::strerror(ENOMEM))));
  for (const std::string other : {"", "/p/lentiva-network.so: file too short", "/p/lentiva-network.so: invalid ELF header",
                                  "/p/lentiva-network.so: cannot open shared object file: No such file or directory"})
    EXPECT_FALSE(LoadErrorIsOutOfMemory(other)) << other;
}

}  // namespace
}  // namespace lentiva::platform
