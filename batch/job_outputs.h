// The outputs one batch job has written, so that an entry whose derived name
// an earlier entry of the same job wrote (hopper.jpg and hopper.png both
// becoming hopper.tif) neither replaces it nor asks about it.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lentiva {

class JobOutputs {
 public:
  // The input whose output an earlier entry of this job wrote at `out` (under
  // any spelling of the name, a link to it or another name of that file); null
  // when none did.
  const std::string* WrittenFor(const std::string& out) const;
  // Notes `out` as written for `input`.
  void Wrote(const std::string& out, const std::string& input);

 private:
  std::map<std::string, std::string> byPlace_;  // resolved output name -> input
  std::vector<std::pair<std::string, std::string>> written_;  // as spelled, for the slower checks
};

// The log's result line for an entry not written because of such an output.
std::string EarlierOutputLine(const std::string& out, const std::string& earlierInput);

}  // namespace lentiva
