// The calling thread's note that memory ran out. Image allocations leave it,
// and so do the loaders that catch std::bad_alloc, whose "no image" is
// otherwise the same as for a file they cannot read; a caller that must say
// which takes it (and so clears it) before and after the work.
#pragma once

namespace lentiva {

void NoteOutOfMemory();
bool TakeOutOfMemory();

}  // namespace lentiva
