// The explorer's ways of giving a view, beside the four corners:
//   --center=X,Y --width=W   the view around a point, its height from the
//                            picture's shape (4:3 by default)
//   --from=FILE.png          the parameters kept in a picture made before
//                            (render/png_parameters.hpp); options given
//                            beside it override them
// The options themselves are the view options of every command that draws a
// view (cli/view_options.hpp).
#pragma once

#include "cli/view_options.hpp"

struct RenderOptions;

using cli::CentreForm;

// Sets the four corners of `frame` from its centre form (if any): the centre
// given or that of the corners; with a width (at the frame's place in a
// sweep) the height is width * H / W, without one the view keeps its size.
// Each axis keeps the orientation of the corners.
void apply_centre_form(RenderOptions* frame);
