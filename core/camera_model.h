// The camera an alignment assumes: what the perspective corrections and their
// extra canvas are computed from.
#pragma once

namespace lentiva {

struct CameraModel {
  int focalLength = 50;
  int fieldOfView = 198;        // half the horizontal field of view, tenths of a degree
  int canvasHeight = 0;         // extra canvas of the perspective corrections, tenths
  int reversePerspective = 0;   // 1: the corrections work the other way round
};

}  // namespace lentiva
