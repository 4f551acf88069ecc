// The views of bench/README.md's table: the default corners at four steps and
// limits, and an explorer-like deep view (a zoom by 10^5 onto the edge at
// h = p = 0.9), each drawn at 1280x960.
#pragma once

#include "vocabulary/fractal_params.hpp"

namespace bench_views {

constexpr int kWidth = 1280;
constexpr int kHeight = 960;

struct View {
  const char* name;
  FractalParams params;
};

inline constexpr View kViews[] = {
    {"0.5/2048", {0, 6, 0, 4.5, 0.5, 0.5, 2048}},
    {"0.739/2048", {0, 6, 0, 4.5, 0.739, 0.739, 2048}},
    {"0.9/256", {0, 6, 0, 4.5, 0.9, 0.9, 256}},
    {"0.9/2048", {0, 6, 0, 4.5, 0.9, 0.9, 2048}},
    {"deep-0.9/1024", {2.5, 2.50006, 1.2, 1.200045, 0.9, 0.9, 1024}},
};

}  // namespace bench_views
