// Where the common area of the two eyes starts in each image: columns from the
// left, rows from the bottom row. The area is W - rightX - leftX wide and
// H - rightY - leftY high in either eye.
#pragma once

#include <cstdint>

namespace lentiva {

struct OverlapOrigins {
  int32_t rightX = 0;
  int32_t rightY = 0;
  int32_t leftX = 0;
  int32_t leftY = 0;
};

}  // namespace lentiva
