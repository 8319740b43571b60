#include "tests/support/test_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lentiva::test {

const std::string& TestRoot() {
  static const std::string root = [] {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/lentiva-test-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const char* made = mkdtemp(name.data());
    if (!made) std::abort();
    return std::string(made) + "/";
  }();
  return root;
}

std::string FreshFolder(const std::string& name) {
  std::string path = TestRoot() + "work/" + name + "/";
  // Asking for the same name again discards what the earlier caller left there.
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

std::string Corpus(const std::string& relative) { return std::string(LENTIVA_CORPUS_DIR) + "/" + relative; }

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // A file that cannot be opened reads as an empty string, just like an empty file.
  s << in.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

ScriptedMessageBoxes::ScriptedMessageBoxes() {
  previous_ = platform::SetMessageBoxHandler(
      [this](platform::WindowRef owner, const std::string& text, const std::string& caption, unsigned flags) {
        shown_.push_back({text, caption, flags, owner});
        // Passes a copy, since a box opened meanwhile may grow shown_ and move its elements.
        // Answers added here still count for this box.
        if (whileShown) whileShown(Shown(shown_.back()));
        if (answers_.empty()) return platform::DefaultMessageBoxAnswer(flags);
        int answer = answers_.front();
        answers_.pop_front();
        return answer;
      });
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() { platform::SetMessageBoxHandler(previous_); }

RecordingProgress::RecordingProgress() : previous_(platform::SetProgressSink(this)) {}
RecordingProgress::~RecordingProgress() { platform::SetProgressSink(previous_); }

namespace {
ApplicationFactory& Factory() {
  // A function's static is ready on first use, so another file's static initialiser can set it
  // before main().
  static ApplicationFactory factory = nullptr;
  return factory;
}
}  // namespace

bool SetApplicationFactory(ApplicationFactory factory) {
  Factory() = factory;
  return true;
}

ApplicationFactory GetApplicationFactory() { return Factory(); }

}  // namespace lentiva::test
