/*
 * Corrects a view and its steps in place, without telling the caller which numbers changed.
 */
#include "fractal/view_rules.hpp"

#include <cmath>

void apply_view_rules(FractalParams& prm) {
  if (prm.xmin < -8.0) prm.xmin = -8.0;
  if (prm.xmin > 8.0) prm.xmin = 8.0;
  if (prm.xmax < -8.0) prm.xmax = -8.0;
  if (prm.xmax > 8.0) prm.xmax = 8.0;
  // Must follow the clamps, which can merge corners: -12 and -9 both become -8, then xmax becomes
  // -7.99999999.
  if (std::fabs(prm.xmax - prm.xmin) < kMinViewWidth) prm.xmax = prm.xmin + kMinViewWidth;
  if (prm.ymin < -6.0) prm.ymin = -6.0;
  if (prm.ymin > 6.0) prm.ymin = 6.0;
  if (prm.ymax < -6.0) prm.ymax = -6.0;
  if (prm.ymax > 6.0) prm.ymax = 6.0;
  // Being absolute, the test keeps a reversed pair such as 2 and -2.
  if (std::fabs(prm.ymax - prm.ymin) < kMinViewWidth) prm.ymax = prm.ymin + kMinViewWidth;
  if (prm.h <= 0.0) prm.h = 1e-8;
  if (prm.h >= 1.0) prm.h = 0.99999999;
  if (prm.p <= 0.0) prm.p = 1e-8;
  if (prm.p >= 1.0) prm.p = 0.99999999;
}
