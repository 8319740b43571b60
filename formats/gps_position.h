// The GPS position found last, shared by the exiftool reader, the file
// property reader and the geotag commands: magnitudes in units of 1e-7
// degree and signs (+1 north or east, -1 otherwise, 0 while none was found).
#pragma once

#include <cstdint>

namespace lentiva {

struct GpsPosition {
  int32_t gpsLatitude = 0;
  int32_t gpsLatitudeSign = 0;
  int32_t gpsLongitude = 0;
  int32_t gpsLongitudeSign = 0;
};

// The calling thread's position (the geotag code runs on the user-interface thread).
GpsPosition& gpsPosition();

}  // namespace lentiva
