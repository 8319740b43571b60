// Emptying image slots and the shared undo and redo histories.
#include "formats/image_slot.h"

#include "formats/image_comment.h"

#include <algorithm>

namespace lentiva {

UndoHistories& undoHistories() {
  static UndoHistories histories;
  return histories;
}

namespace {

void ResetFields(ImageSlot& slot) {
  slot.loaded = 0;
  slot.path.clear();
  slot.title.clear();
  slot.undoOffsetX = slot.undoOffsetY = 0;
  slot.undoZoom = 100;
  slot.sourceType = ImageSourceType::None;
  slot.sourceBitCount = slot.sourceWidth = slot.sourceHeight = 0;
  slot.dasImageOffset = 0;
  slot.comment.clear();
}

void FreeEntries(std::array<UndoHistoryEntry, kUndoHistorySize>& entries, int count) {
  count = std::clamp(count, 0, kUndoHistorySize);
  for (int i = 0; i < count; ++i) entries[i].image.reset();
}

}  // namespace

ImageSlot& InitImageSlot(ImageSlot& slot) {
  ResetFields(slot);
  // Meant for records without images; should one hold any, they are freed
  // rather than leaked. The shared histories are left alone.
  slot.image.reset();
  slot.redoImage.reset();
  slot.undoImage.reset();
  return slot;
}

void ClearImageSlot(ImageSlot& slot) {
  ResetFields(slot);
  imageComment().clear();
  slot.image.reset();
  slot.redoImage.reset();
  slot.undoImage.reset();
  if (!slot.undoHistory) return;
  UndoHistories& h = *slot.undoHistory;
  FreeEntries(h.undoHistoryRight, h.undoHistoryCount);
  FreeEntries(h.undoHistoryLeft, h.undoHistoryCount);
  FreeEntries(h.redoHistoryRight, h.redoHistoryCount);
  FreeEntries(h.redoHistoryLeft, h.redoHistoryCount);
  h.undoHistoryCount = 0;
  h.redoHistoryCount = 0;
}

}  // namespace lentiva
