// The two eye records of the main window and the pair that refers to them
// (swapping the eyes exchanges the pair's pointers, not the records).
#pragma once

#include "formats/image_slot.h"

namespace lentiva {

struct PairRecords {
  ImageSlot slotRecordA;
  ImageSlot slotRecordB;
  StereoPair stereoPair{&slotRecordA, &slotRecordB};
  // Puts the pair back onto its records (left = A, right = B).
  void ResetPair() { stereoPair = {&slotRecordA, &slotRecordB}; }
  bool BothLoaded() const { return stereoPair.left->loaded && stereoPair.right->loaded; }
};

PairRecords& pairRecords();

}  // namespace lentiva
