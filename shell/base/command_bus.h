// The frame's command bus. A sent command runs at once, inside the sender; a
// posted one waits in a queue that the event loop drains in order. Every
// command first goes through one prelude: while a mouse tool of the view is
// active the command is shown to pane 0 first (Esc ends there), a held Shift
// of the clone brush is released, the steps a command takes even when it is
// refused run, and the guards of the command table end commands that cannot
// run now. A handler that lets an exception out fails as that command: what
// it left half done is put back, the failure is said, and the program goes on.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "shell/base/command_table.h"
#include "shell/base/frame_state.h"

namespace lentiva {

// Why a command failed when its handler let an exception out.
enum class CommandFailure { OutOfMemory, Error };

// The text the user reads for a failed command.
std::string CommandFailureText(CommandFailure failure);

class CommandBus {
 public:
  using Handler = std::function<void(int id, intptr_t param)>;

  explicit CommandBus(FrameState& state) : state_(state) {}

  // The handler of one id; it takes precedence over the owner's handler.
  void SetHandler(int id, Handler handler) { handlers_[id] = std::move(handler); }
  // The handler of every id of an owner that has no handler of its own.
  void SetOwnerHandler(CommandOwner owner, Handler handler) { ownerHandlers_[owner] = std::move(handler); }

  // Pane 0 sees every command first while a mouse tool is active.
  void SetPaneForwarder(Handler forward) { paneForwarder_ = std::move(forward); }
  // Ends the clone brush's Shift state (the frame's Shift release).
  void SetShiftRelease(std::function<void()> release) { shiftRelease_ = std::move(release); }
  // Called once when the queue goes from empty to non-empty, so that the
  // event loop schedules a drain.
  void SetPostNotifier(std::function<void()> notify) { postNotifier_ = std::move(notify); }
  // Runs after each outermost command's handler (not after the commands it
  // sends on), with that command's id.
  void SetAfterCommand(std::function<void(int id)> after) { afterCommand_ = std::move(after); }
  // Runs for every command of the table before its guards, with its id: the
  // first steps a command takes even when a guard then ends it.
  void SetBeforeGuards(std::function<void(int id)> before) { beforeGuards_ = std::move(before); }
  // Called before each handler; the function it returns puts back what a
  // handler that then fails has changed (the frame's undo steps).
  void SetCheckpoint(std::function<std::function<void()>()> checkpoint) { checkpoint_ = std::move(checkpoint); }
  // Says a failed command to the user, once its checkpoint was put back.
  void SetFailureReport(std::function<void(int id, CommandFailure failure)> report) {
    failureReport_ = std::move(report);
  }

  // Whether a sent id would reach a handler (guards aside).
  bool HasHandler(int id) const;
  bool HasOwnerHandler(CommandOwner owner) const { return ownerHandlers_.count(owner) != 0; }

  void Send(int id, intptr_t param = 0);
  void Post(int id, intptr_t param = 0);
  // Runs the queued commands in order (also those posted while draining);
  // returns how many ran.
  int DrainPosted();
  bool HasPosted() const { return !queue_.empty(); }
  // A command is running (its handler has not returned yet, possibly waiting
  // in a dialog or for a worker): timers must not change the pictures now.
  bool Running() const { return running_ > 0; }

  // While one lives, a command works on the pair on another thread and its
  // handler waits in the event loop: no other command may read or change the
  // pair, so a sent command is refused and a posted one waits until the work
  // is done.
  class PairWork {
   public:
    explicit PairWork(CommandBus& bus) : bus_(bus) { ++bus_.pairWork_; }
    ~PairWork() { bus_.EndPairWork(); }
    PairWork(const PairWork&) = delete;
    PairWork& operator=(const PairWork&) = delete;

   private:
    CommandBus& bus_;
  };
  bool PairWorkRunning() const { return pairWork_ > 0; }

 private:
  void EndPairWork();
  void RunHandler(const Handler& handler, int id, intptr_t param);
  void Report(int id, CommandFailure failure);

  FrameState& state_;
  std::map<int, Handler> handlers_;
  std::map<CommandOwner, Handler> ownerHandlers_;
  Handler paneForwarder_;
  std::function<void()> shiftRelease_;
  std::function<void()> postNotifier_;
  std::function<void(int id)> afterCommand_;
  std::function<void(int id)> beforeGuards_;
  std::function<std::function<void()>()> checkpoint_;
  std::function<void(int id, CommandFailure failure)> failureReport_;
  int running_ = 0;
  int pairWork_ = 0;
  std::deque<std::pair<int, intptr_t>> queue_;
};

// Command ids the frame's own code refers to.
namespace cmd {
constexpr int kSaveStereo = 2001;
constexpr int kUndo = 2031;
constexpr int kRedo = 2032;
constexpr int kClearUndo = 2039;
constexpr int kEscape = 2052;
constexpr int kLoadOne = 2058;
constexpr int kApplyCropRectangle = 2066;
constexpr int kLoadPair = 2072;
constexpr int kSecondProcess = 2119;
constexpr int kStartBrowser = 2141;
constexpr int kClearRecent = 2149;
constexpr int kRecentAnchor = 2150;  // the menu item the recent files stand after
constexpr int kRecentFirst = 2151;
constexpr int kPlaySlideShow = 2160;
constexpr int kCloneStroke = 2240;
constexpr int kPresetCropFirst = 2061;
}  // namespace cmd

}  // namespace lentiva
