// Recording the state before an edit of the pair: both eyes' current images
// with the view values go to the undo places, older steps to the histories,
// and the redo side is emptied. A failed edit puts the recorded state back.
#pragma once

#include "formats/image_slot.h"

namespace lentiva {

// The values saved with each undo step.
struct UndoViewValues {
  int alignOffsetX = 0;
  int alignOffsetY = 0;
  int viewScrollX = 0;
  int viewScrollY = 0;
  int zoomPercent = 100;
};

// Moves both current images to the undo places (the slots are left without a
// current image: the edit gives them new ones) and keeps at most `nUndoBC`
// older steps. Both eyes' histories always move together, so that an undo
// never pairs states of different edits. Sets `imageModified`. Returns 1.
int PushUndoState(StereoPair& pair, UndoHistories& histories, int nUndoBC, const UndoViewValues& values,
                  int& imageModified);

// After an edit failed following PushUndoState: the undo images become the
// current images again and the newest history steps return to the undo
// places, so that no eye is left without a picture. The redo steps the push
// dropped stay dropped.
void RestorePushedUndoState(StereoPair& pair, UndoHistories& histories);

// The pushes not yet put back: PushUndoState adds one, RestorePushedUndoState
// takes one off. A failed command puts back as many as it made.
int UndoPushesOutstanding();

}  // namespace lentiva
