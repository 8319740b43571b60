// The lenticular batch job's result, held until the frame shows it (2091).
#pragma once

#include "core/packed_dib.h"

namespace lentiva {

// User-interface thread only.
DibPtr& lenticularImage();

}  // namespace lentiva
