/*
 * Decides before an entry is written whether its output names may be used, and afterwards moves
 * the finished temporary files to them. JobInputs indexes the pictures a job reads by place and by
 * file, so an output that would land on one is found even under another name or through a link.
 * EntryPlan checks each output against earlier results, then those inputs, then what is already on
 * disk, and remembers which names may be replaced. LandPlanned needs that record, so planning has
 * to come first.
 */
#include "batch/output_plan.h"

#include <sys/stat.h>

#include <algorithm>

#include "batch/batch_runner.h"
#include "core/path_utils.h"
#include "platform/safe_file.h"
#include "platform/same_target.h"

namespace lentiva {

namespace {

// Device and inode name the file itself, so hard links share a key. The prefix keeps these keys
// apart from the place keys in the same map.
std::string FileKey(const struct stat& st) {
  return "f:" + std::to_string(uint64_t(st.st_dev)) + ":" + std::to_string(uint64_t(st.st_ino));
}

// Needs no file at the path, so an output not yet written can be compared as well.
std::string PlaceKey(const std::string& path) { return "p:" + platform::ResolvedPath(path); }

}  // namespace

// The input at `at` must already be in inputs_. A key that is taken keeps its first owner.
void JobInputs::Index(size_t at, const std::string& key) {
  const auto [found, added] = byPlace_.emplace(key, at);
  if (added || found->second == at) return;
  // Two names of one file listed for two entries: each is read by both.
  inputs_[found->second].shared = inputs_[at].shared = true;
}

void JobInputs::Add(const std::string& path, int entry) {
  if (path.empty()) return;
  const std::string place = PlaceKey(path);
  struct stat st {};
  // stat follows links, so a link and its target get the same file key. A path that cannot be
  // examined is indexed by place alone.
  const std::string file = stat(path.c_str(), &st) == 0 ? FileKey(st) : std::string();
  // The size stands for "not known yet" and is also the index the new input gets.
  size_t at = inputs_.size();
  if (auto found = byPlace_.find(place); found != byPlace_.end()) at = found->second;
  else if (auto same = file.empty() ? byPlace_.end() : byPlace_.find(file); same != byPlace_.end()) at = same->second;
  if (at == inputs_.size()) {
    inputs_.push_back({path, entry, false});
  } else if (inputs_[at].entry != entry) {
    // One picture read by two entries; Hit then reports it even to the entry that listed it first.
    inputs_[at].shared = true;
  }
  Index(at, place);
  if (!file.empty()) Index(at, file);
}

void JobInputs::AddOther(const std::string& path) {
  if (path.empty()) return;
  struct stat st {};
  // Known files are left alone, because adding them under -1 would mark an entry's own picture as
  // shared.
  if (byPlace_.count(PlaceKey(path)) || (stat(path.c_str(), &st) == 0 && byPlace_.count(FileKey(st)))) return;
  Add(path, -1);
}

// The entry's own picture is no hit while no other entry reads it, so converting a file onto
// itself passes here and comes to the question in Plan.
const std::string* JobInputs::Hit(const std::string& out, int entry) const {
  if (out.empty() || inputs_.empty()) return nullptr;
  const Input* hit = nullptr;
  if (auto found = byPlace_.find(PlaceKey(out)); found != byPlace_.end()) hit = &inputs_[found->second];
  struct stat st {};
  // lstat looks at a link itself, which lets the link case below be told apart.
  const bool there = lstat(out.c_str(), &st) == 0;
  if (!hit && there)
    if (auto found = byPlace_.find(FileKey(st)); found != byPlace_.end()) hit = &inputs_[found->second];
  if (!hit && there && S_ISLNK(st.st_mode)) {
    // A link at the output leads to an input (or to its name).
    struct stat led {};
    if (stat(out.c_str(), &led) == 0)
      if (auto found = byPlace_.find(FileKey(led)); found != byPlace_.end()) hit = &inputs_[found->second];
    // Needed for a link whose target is missing: stat fails there, and only names are left to
    // compare.
    for (size_t k = 0; !hit && k < inputs_.size(); ++k)
      if (platform::SameTarget(out, inputs_[k].path)) hit = &inputs_[k];
  }
  if (!hit || (hit->entry == entry && !hit->shared)) return nullptr;
  return &hit->path;
}

std::string InputOutputLine(const std::string& out, const std::string& input) {
  const std::string name = GetFileNamePart(out), inputName = GetFileNamePart(input);
  const std::string what = name == inputName ? "une image à convertir" : "l'image à convertir « " + inputName + " »";
  return "\r\nRésultat : Non enregistré : « " + name + " » est aussi " + what + ".\r\n\r\n";
}

EntryPlan::EntryPlan(Question ask, bool once)
    : asking_(platform::Existing::Refuse), answer_(std::make_shared<Answer>()) {
  // Set in the body, once answer_ exists. The question holds its own share of the record, so it
  // does not depend on the plan's address. With `once` the first answer serves later targets too,
  // yet each target is still noted in askedAbout. Without a question function the answer is no.
  asking_ = platform::Existing::Ask(
      [ask = std::move(ask), once, answer = answer_](const std::string& target) {
        answer->askedAbout.push_back(platform::ResolvedPath(target));
        if (once && answer->given) return answer->yes;
        answer->given = true;
        answer->yes = ask && ask(target);
        return answer->yes;
      },
      platform::Existing::Refuse);
}

EntryPlan::Verdict EntryPlan::Plan(const std::string& out, const JobOutputs& written, const JobInputs& inputs,
                                   int entry) {
  // The first verdict other than Write sticks, so one refused output settles the later ones
  // planned with this object.
  if (verdict_ != Verdict::Write) return verdict_;
  if (const std::string* earlier = written.WrittenFor(out)) {
    line_ = EarlierOutputLine(out, *earlier);
    return verdict_ = Verdict::EarlierOutput;
  }
  // Another entry's picture is never asked about: it is not written over.
  if (const std::string* input = inputs.Hit(out, entry)) {
    line_ = InputOutputLine(out, *input);
    return verdict_ = Verdict::Input;
  }
  struct stat st {};
  // lstat, so that a link leading nowhere still counts as something at the name.
  if (lstat(out.c_str(), &st) != 0) return Verdict::Write;
  platform::FileStatus may = platform::MayReplace(out, asking_);
  // A file put at the name while the question was open was not asked about.
  if (may) may = platform::MayReplace(out, asking_);
  if (may.refusal == platform::Refusal::Kept) {
    line_ = BatchSkippedLine();
    return verdict_ = Verdict::Kept;
  }
  if (!may) {
    // Other refusals get no line here; the status itself is kept as the reason.
    why_ = may;
    return verdict_ = Verdict::Door;
  }
  // Gone before it was asked about: the name is free again.
  const std::string resolved = platform::ResolvedPath(out);
  const std::vector<std::string>& asked = answer_->askedAbout;
  if (std::find(asked.begin(), asked.end(), resolved) == asked.end()) return Verdict::Write;
  // Resolved, so that Rule recognises the name however it is spelled later.
  held_.push_back(resolved);
  replaces_ = true;
  return Verdict::Write;
}

// Only names that were asked about and allowed get the asking rule; an answer does not open the
// way for a name that was free when planned.
platform::Existing EntryPlan::Rule(const std::string& out) const {
  const std::string resolved = platform::ResolvedPath(out);
  if (std::find(held_.begin(), held_.end(), resolved) != held_.end()) return asking_;
  return platform::Existing::IfWrittenHere;
}

bool LandPlanned(platform::PendingFileSet& reserved, const std::vector<std::pair<std::string, std::string>>& temps,
                 const EntryPlan& plan, platform::FileStatus& why) {
  // With nothing to replace, the set reserved earlier is committed as it stands.
  if (!plan.Replaces()) {
    const bool landed = reserved.Commit();
    why = reserved.Status();
    return landed;
  }
  // Otherwise a new set takes the files under the plan's rules. Commit comes after the last move,
  // so a failure midway returns with this set uncommitted.
  platform::PendingFileSet set;
  for (const auto& [target, temp] : temps) {
    const std::string into = set.Add(target, plan.Rule(target));
    if (into.empty()) {
      why = set.Status();
      return false;
    }
    if (platform::FileStatus moved = platform::MoveFile(temp, into, platform::Existing::IfWrittenHere); !moved) {
      // The message should name the output the user knows, not the temporary file.
      moved.path = target;
      why = moved;
      return false;
    }
  }
  const bool landed = set.Commit();
  why = set.Status();
  return landed;
}

std::string NamedOutputs(std::string text, const std::vector<std::pair<std::string, std::string>>& temps) {
  for (const auto& [target, temp] : temps) {
    // An empty temp would be found at each position and the loop would not end.
    if (temp.empty() || temp == target) continue;
    // Stepping over the inserted name matters when the target contains the temp, as with "a.tmp"
    // and "a.tmp.jpg".
    for (size_t at = 0; (at = text.find(temp, at)) != std::string::npos; at += target.size())
      text.replace(at, temp.size(), target);
  }
  return text;
}

namespace {

StatusMessage Named(StatusMessage m, const std::vector<std::pair<std::string, std::string>>& temps) {
  m.text = NamedOutputs(std::move(m.text), temps);
  m.caption = NamedOutputs(std::move(m.caption), temps);
  return m;
}

}  // namespace

void OutputNamingSink::Add(const StatusMessage& message) { to_.Add(Named(message, temps_)); }

Status WithOutputNames(const Status& status, const std::vector<std::pair<std::string, std::string>>& temps) {
  // Success and code are carried over first, then the messages in their order with the names
  // replaced.
  Status named = status.ok() ? Status::Ok(status.code()) : Status::Failed(status.code());
  for (const StatusMessage& m : status.messages()) named.Add(Named(m, temps));
  return named;
}

}  // namespace lentiva
