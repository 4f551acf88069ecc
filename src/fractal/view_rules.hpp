// The one rule for a view and the map's steps, as the parameter form applies
// it to the numbers typed into it: each corner within its axis's range, each
// axis at least 1e-8 wide (the maximum moved to the minimum plus 1e-8), the
// steps strictly between 0 and 1. On the doubles, in this order, so that
// every command that takes a view draws the picture the program draws for
// the same numbers.
#pragma once

#include "vocabulary/fractal_params.hpp"

inline constexpr double kMinViewWidth = 1e-8;

// Applies the rule to the view and the steps (not the iteration limit, which
// the form takes as a typed double). Applying it twice changes nothing more.
void apply_view_rules(FractalParams& params);
