// --center/--width: the view around a point.
#include "render/view_options.hpp"

#include <cmath>
#include <cstdlib>

#include "render/render_command.hpp"

void apply_centre_form(RenderOptions* frame) {
  const CentreForm& form = frame->centre;
  if (!form.centre_given && !form.width_given) return;
  FractalParams& p = frame->params;
  const double sx = p.xmax < p.xmin ? -1.0 : 1.0;
  const double sy = p.ymax < p.ymin ? -1.0 : 1.0;
  const double cx = form.centre_given ? form.cx : (p.xmin + p.xmax) / 2;
  const double cy = form.centre_given ? form.cy : (p.ymin + p.ymax) / 2;
  // A new centre alone moves the view; a width sets its height by the
  // picture's shape.
  const double width = form.width_given ? form.width : std::fabs(p.xmax - p.xmin);
  const double height = form.width_given ? width * frame->height / frame->width
                                         : std::fabs(p.ymax - p.ymin);
  p.xmin = cx - sx * width / 2;
  p.xmax = cx + sx * width / 2;
  p.ymin = cy - sy * height / 2;
  p.ymax = cy + sy * height / 2;
}
