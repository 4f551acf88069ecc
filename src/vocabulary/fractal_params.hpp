// The parameters of one picture of the map: the view rectangle, the corrector
// and predictor steps and the iteration limit. Shared by the program, the
// kernels, render and the hosts.
#pragma once

#include <cstdint>

struct FractalParams {
  double xmin;
  double xmax;
  double ymin;
  double ymax;
  double h;
  double p;
  int16_t iterations;
};
