// Shares the rows of an output among the machine's cores. Blocks of rows are
// handed out in order; the calling thread takes part and alone reports
// progress, so a row body writes only its own rows and calls nothing that
// shows anything.
#pragma once

#include <cstdint>
#include <functional>

namespace lentiva {

// Runs rows(first, last) over all of 0..count-1, each row exactly once. work is
// the number of points of all rows together: small jobs stay on the calling
// thread. done(rowsDone) is called on the calling thread after each of its blocks.
void ForRowBlocks(int count, int64_t work, const std::function<void(int first, int last)>& rows,
                  const std::function<void(int rowsDone)>& done = {});

}  // namespace lentiva
