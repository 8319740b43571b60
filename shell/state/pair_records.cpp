/*
 * Holds the single set of eye records that all callers share.
 */
#include "shell/state/pair_records.h"

namespace lentiva {

PairRecords& pairRecords() {
  static PairRecords records;
  return records;
}

}  // namespace lentiva
