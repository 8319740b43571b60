// A loaded pair and a scripted save dialog for the save tests.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "core/packed_dib.h"
#include "core/temp_folder.h"
#include "shell/state/pair_records.h"
#include "shell/files/save_commands.h"
#include "shell/base/frame_state.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "stereo/alignment_values.h"
#include "tests/shell/fake_frame_services.h"
#include "tests/shell/scripted_ui.h"
#include "tests/support/test_env.h"

namespace lentiva::test {

// A 24-bit image with smooth colours that differ by seed.
inline DibPtr MakeEye(int width, int height, int seed) {
  DibPtr dib = CreateDib(width, height, 24);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = DibRow(dib.get(), y);
    for (int x = 0; x < width; ++x) {
      // The casts keep the low eight bits, so a sum past 255 wraps: with seed 1, x + y = 62 gives
      // 186 + 70 = 256, stored as 0.
      row[3 * x] = uint8_t(x * 4 + seed * 40);
      row[3 * x + 1] = uint8_t(y * 5 + seed * 20);
      row[3 * x + 2] = uint8_t((x + y) * 3 + seed * 70);
    }
  }
  return dib;
}

// Each test starts from reset global state with two loaded 40 by 30 images. A test queues dialog
// answers, runs a command id through commands, then inspects what the callbacks recorded.
class SaveFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // These accessors return state that outlives the fixture object, so values left by an earlier
    // test would otherwise carry over.
    frame() = FrameState{};
    shell() = ShellState{};
    saveState() = SaveState{};
    currentAlignment() = AlignmentValues{};
    SetRunTempFolderName("lva_tmp1");
    folder = FreshFolder("save");
    PairRecords& records = pairRecords();
    records.ResetPair();
    for (int i = 0; i < 2; ++i) {
      ImageSlot& slot = i == 0 ? records.slotRecordA : records.slotRecordB;
      slot.loaded = 1;
      slot.image = MakeEye(kW, kH, i);
      slot.path = folder + (i == 0 ? "src_l.jpg" : "src_r.jpg");
      slot.title = GetName(slot.path);
    }
    frame().leftLoaded = frame().rightLoaded = 1;
    frame().pairBaseName = folder + "pair.jpg";
    frame().SaveFolder = folder;
    // The frame sends 2107 to the save commands themselves.
    services.onSend = [this](int id, intptr_t param) {
      // commands is null until the end of SetUp, so a 2107 sent before then is dropped, as is any
      // other id.
      if (id == 2107 && commands) commands->Run(id, param);
    };
    SaveHost host{services};
    host.ui = &ui;
    host.runSaveDialog = [this](const SaveDialogRequest& request) {
      // The request is recorded before the queue is checked, so a dialog without a queued answer
      // still shows up in requests. It then gets a default-constructed result.
      requests.push_back(request);
      if (dialogAnswers.empty()) return SaveDialogResult{};
      SaveDialogResult r = dialogAnswers.front();
      dialogAnswers.pop_front();
      return r;
    };
    host.putOnClipboard = [this](const PackedDib& dib) {
      clipboard = DuplicateDib(&dib);
      return true;
    };
    host.showImage = [this](const std::string& p) { shownInBrowser.push_back(p); };
    // Only the left path of a pair is recorded.
    host.showPair = [this](const std::string& l, const std::string&) { shownInBrowser.push_back(l); };
    commands = std::make_unique<SaveCommands>(std::move(host));
  }
  void TearDown() override {
    // The images sit in the global records, so destroying the fixture would not release them.
    ClearImageSlot(pairRecords().slotRecordA);
    ClearImageSlot(pairRecords().slotRecordB);
    saveState() = SaveState{};
  }
  static std::string GetName(const std::string& path) { return std::filesystem::path(path).filename().string(); }
  void Answer(const std::string& name, int filterIndex) { dialogAnswers.push_back({folder + name, filterIndex}); }

  static constexpr int kW = 40, kH = 30;
  std::string folder;
  ScriptedUi ui;
  ScriptedMessageBoxes boxes;
  std::deque<SaveDialogResult> dialogAnswers;
  std::vector<SaveDialogRequest> requests;
  DibPtr clipboard;
  test::FakeFrameServices services;
  std::vector<std::string> shownInBrowser;
  // Declared last so that it is destroyed first, while the ui, services and queues its host refers
  // to still exist.
  std::unique_ptr<SaveCommands> commands;
};

}  // namespace lentiva::test
