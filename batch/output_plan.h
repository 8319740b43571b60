// The outputs of one entry of a batch job, planned before anything of it is
// written. An output is refused when an earlier entry of the job wrote it, or
// when it would land on a file that another entry of the job reads (the user's
// a.jpg among the pictures while a.bmp becomes a.jpg); a file that stands at
// an output's name is asked about through the door, which holds that very
// file: a yes lets only it be replaced, and a file put at the name while the
// question is open or while the job runs stays.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "batch/job_outputs.h"
#include "core/status.h"
#include "platform/file_door.h"

namespace lentiva {

namespace platform {
class PendingFileSet;
}

// Every file the entries of a job read, known under any spelling of its
// name, a link to it or another name of the file.
class JobInputs {
 public:
  // Notes that entry `entry` reads the file at `path`.
  void Add(const std::string& path, int entry);
  // Notes a file that no entry of this run reads but the job's other part
  // does (the other half of a list split between two runs), unless known.
  void AddOther(const std::string& path);
  // The input (as the job names it) that a file written at `out` would land
  // on; null when none, or when it is read by entry `entry` alone (an output
  // over its own source is the user's to allow).
  const std::string* Hit(const std::string& out, int entry) const;

 private:
  struct Input {
    std::string path;
    int entry = 0;
    bool shared = false;  // read by more than one entry
  };
  void Index(size_t at, const std::string& key);
  std::vector<Input> inputs_;
  std::map<std::string, size_t> byPlace_;  // resolved name, and "dev:ino" of the file
};

// The log's result line for an output that would land on one of the job's inputs.
std::string InputOutputLine(const std::string& out, const std::string& input);

class EntryPlan {
 public:
  // `ask` asks the user about the file standing at a target (true: replace
  // it). With `once`, the entry's first answer stands for all its files (one
  // question per entry).
  using Question = std::function<bool(const std::string& target)>;
  EntryPlan(Question ask, bool once);

  enum class Verdict {
    Write,          // the output may be written (under Rule)
    EarlierOutput,  // an earlier entry of the job wrote it
    Input,          // another entry of the job reads the file there
    Kept,           // the user chose to keep the file there
    Door,           // the door refused the name (a folder, a FIFO, a file put there since the question)
  };
  // Plans `out` for entry `entry`; the first refusal stands for the entry.
  Verdict Plan(const std::string& out, const JobOutputs& written, const JobInputs& inputs, int entry);
  Verdict verdict() const { return verdict_; }
  // The result line of a refused entry (EarlierOutput, Input, Kept).
  const std::string& line() const { return line_; }
  // Why the door refused (Door).
  const platform::FileStatus& why() const { return why_; }

  // The rule `out` is written under: for a file that was there, the question
  // holding the user's answer about that very file; for a name that was free,
  // the run's own files only (a file another program put there is kept).
  platform::Existing Rule(const std::string& out) const;
  // True when a file was there at one of the outputs (and the user agreed).
  bool Replaces() const { return replaces_; }

 private:
  struct Answer {
    bool given = false, yes = false;
    std::vector<std::string> askedAbout;  // resolved names
  };
  platform::Existing asking_;
  std::shared_ptr<Answer> answer_;
  std::vector<std::string> held_;  // resolved names of the outputs asked about
  bool replaces_ = false;
  Verdict verdict_ = Verdict::Write;
  std::string line_;
  platform::FileStatus why_;
};

// Lands files written ahead into `reserved` (each target's temporary file,
// reserved under the run's own rule before the question was asked) under the
// entry's plan: as reserved when the plan replaces nothing, else moved into a
// set that holds each target's own rule. True when all landed; `why` says
// what kept them.
bool LandPlanned(platform::PendingFileSet& reserved, const std::vector<std::pair<std::string, std::string>>& temps,
                 const EntryPlan& plan, platform::FileStatus& why);

// `text` with each temporary file's path replaced by its target's.
std::string NamedOutputs(std::string text, const std::vector<std::pair<std::string, std::string>>& temps);

// Passes messages on naming each target in place of its temporary file.
class OutputNamingSink : public StatusSink {
 public:
  OutputNamingSink(StatusSink& to, std::vector<std::pair<std::string, std::string>> temps)
      : to_(to), temps_(std::move(temps)) {}
  void Add(const StatusMessage& message) override;

 private:
  StatusSink& to_;
  std::vector<std::pair<std::string, std::string>> temps_;
};
Status WithOutputNames(const Status& status, const std::vector<std::pair<std::string, std::string>>& temps);

}  // namespace lentiva
