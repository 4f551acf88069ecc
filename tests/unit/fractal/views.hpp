// Views that exercise the kernel: the default, the intro, a reversed range,
// the parameters of the book's map, the iteration limits, a deep zoom and
// the corners of the legal ranges.
#pragma once

#include <string>
#include <vector>

#include "vocabulary/fractal_params.hpp"

namespace fractal_test {

struct NamedView {
  std::string name;
  FractalParams params;
};

inline std::vector<NamedView> test_views() {
  return {
      {"default", {0, 6, 0, 4.5, 0.5, 0.5, 256}},
      {"intro", {-1.25, 5.0, -1.5, 3.5, 0.739, 0.739, 128}},
      {"reversed", {6, 0, 4.5, 0, 0.5, 0.5, 256}},
      {"h_p_0739", {0, 6, 0, 4.5, 0.739, 0.739, 256}},
      {"one_iteration", {0, 6, 0, 4.5, 0.5, 0.5, 1}},
      {"limit_2048", {0, 6, 0, 4.5, 0.5, 0.5, 2048}},
      {"deep_zoom", {2.5, 2.5000012, 1.2, 1.2000009, 0.9, 0.9, 1024}},
      {"h_p_09", {0, 6, 0, 4.5, 0.9, 0.9, 256}},
      {"widest", {-8, 8, -6, 6, 0.99999999, 1e-8, 512}},
  };
}

}  // namespace fractal_test
