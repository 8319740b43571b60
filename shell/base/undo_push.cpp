/*
 * Keeps the undo chain of the pair by moving images, not copying them: current image, undo place,
 * history entry 0, then deeper entries. A push shifts the chain one place down and a restore
 * shifts it back up. Both eyes share one history count, so it changes after both lists have moved;
 * changing it in between would shift them by different amounts.
 */
#include "shell/base/undo_push.h"

#include <algorithm>

namespace lentiva {
namespace {

// Entry 0 of the history takes the slot's undo step; the others move down.
void ShiftIn(std::array<UndoHistoryEntry, kUndoHistorySize>& history, int count, ImageSlot& slot) {
  // At most the last index, so that k + 1 below stays inside the array even when the list is full.
  count = std::min(count, kUndoHistorySize - 1);
  history[count].image.reset();  // nothing is dropped silently past the end
  for (int k = count - 1; k >= 0; --k) history[k + 1] = std::move(history[k]);
  history[0] = UndoHistoryEntry{std::move(slot.undoImage), slot.undoOffsetX, slot.undoOffsetY, slot.undoScrollX,
                                slot.undoScrollY, slot.undoZoom};
}

// The slot's undo place takes entry 0; the others move up.
void ShiftOut(std::array<UndoHistoryEntry, kUndoHistorySize>& history, int count, ImageSlot& slot) {
  UndoHistoryEntry& e = history[0];
  slot.undoImage = std::move(e.image);
  slot.undoOffsetX = e.offsetX;
  slot.undoOffsetY = e.offsetY;
  slot.undoScrollX = e.scrollX;
  slot.undoScrollY = e.scrollY;
  slot.undoZoom = e.zoom;
  for (int k = 0; k + 1 < count && k + 1 < kUndoHistorySize; ++k) history[k] = std::move(history[k + 1]);
  if (count > 0) history[std::min(count, kUndoHistorySize) - 1] = UndoHistoryEntry{};
}

void DropRedo(ImageSlot& slot, std::array<UndoHistoryEntry, kUndoHistorySize>& history, int count) {
  slot.redoImage.reset();
  for (int k = 0; k < count && k < kUndoHistorySize; ++k) history[k].image.reset();
}

void SaveUndo(ImageSlot& slot, int offsetX, int offsetY, const UndoViewValues& v) {
  slot.undoImage = std::move(slot.image);
  slot.undoOffsetX = offsetX;
  slot.undoOffsetY = offsetY;
  slot.undoScrollX = v.viewScrollX;
  slot.undoScrollY = v.viewScrollY;
  slot.undoZoom = v.zoomPercent;
}

// Pushes happen on the user-interface thread only.
int pushesOutstanding = 0;

}  // namespace

int UndoPushesOutstanding() { return pushesOutstanding; }

int PushUndoState(StereoPair& pair, UndoHistories& h, int nUndoBC, const UndoViewValues& v, int& imageModified) {
  ImageSlot& left = *pair.left;
  ImageSlot& right = *pair.right;
  int depth = std::clamp(nUndoBC, 0, kUndoHistorySize - 1);
  // The first push finds both undo places empty and leaves the count at 0. With a depth of 2 and
  // two older steps, the shift makes three, entry 2 loses its images and the count returns to 2.
  if (left.undoImage || right.undoImage) {
    ShiftIn(h.undoHistoryRight, h.undoHistoryCount, right);
    ShiftIn(h.undoHistoryLeft, h.undoHistoryCount, left);
    ++h.undoHistoryCount;
    if (h.undoHistoryCount > depth) {
      h.undoHistoryLeft[depth].image.reset();
      h.undoHistoryRight[depth].image.reset();
      h.undoHistoryCount = depth;
    }
  }
  // Both lists are emptied by the old count, so it is zeroed after them.
  DropRedo(right, h.redoHistoryRight, h.redoHistoryCount);
  DropRedo(left, h.redoHistoryLeft, h.redoHistoryCount);
  h.redoHistoryCount = 0;
  SaveUndo(left, v.alignOffsetX, v.alignOffsetY, v);
  SaveUndo(right, -v.alignOffsetX, -v.alignOffsetY, v);  // the right eye keeps the offsets negated
  imageModified = 1;
  ++pushesOutstanding;
  return 1;
}

void RestorePushedUndoState(StereoPair& pair, UndoHistories& h) {
  --pushesOutstanding;
  // An eye without an undo image keeps what it has, such as the empty right eye of a single
  // picture.
  for (ImageSlot* slot : {pair.left, pair.right})
    if (slot->undoImage) slot->image = std::move(slot->undoImage);
  if (h.undoHistoryCount > 0) {
    ShiftOut(h.undoHistoryLeft, h.undoHistoryCount, *pair.left);
    ShiftOut(h.undoHistoryRight, h.undoHistoryCount, *pair.right);
    --h.undoHistoryCount;
  }
}

}  // namespace lentiva
