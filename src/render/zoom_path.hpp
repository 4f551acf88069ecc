// Films that move the view: how a frame's view lies between two views, and
// keyframe files (render --path=FILE) that chain views with frame counts.
//
// Between two views whose width (or height) differs by more than a factor of
// two, each side of the view changes geometrically (the same factor every
// frame, so a zoom from 6 to 1e-6 spends its frames evenly over the scales),
// and the centre moves so that the point the zoom closes in on (the one point
// at the same place on screen in both views) stays where it is. Closer
// views, and h, p and the iterations, move in a straight line. The first
// frame is exactly the first view, the last exactly the last.
//
// A keyframe file, one item a line, `#` to the end of a line a comment:
//
//   # into the spiral
//   xmin=0 xmax=6 ymin=0 ymax=4.5 iterations=256
//   frames=120 ease=smooth
//   center=1.2,0.9 width=0.001 iterations=1024
//   frames=48
//   h=0.6
//
// A view line holds NAME=VALUE words with the names and values of the render
// options (xmin xmax ymin ymax, or center and width, h p iterations), each
// view taking what it does not name from the view before (the first from the
// command line). Between two views a line frames=N says how many frames lead
// from the one to the next (the last of them is the next view), with
// ease=linear|smooth for that stretch (else --ease's).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vocabulary/fractal_params.hpp"

enum class Ease { Linear, Smooth };

std::optional<Ease> ease_from_name(const std::string& name);
// Where a stretch stands at t in [0, 1]: t itself, or a curve that starts
// and stops gently (3t^2 - 2t^3).
double eased(Ease ease, double t);

// The view and values at t in [0, 1] from a to b (see above).
FractalParams between_views(const FractalParams& a, const FractalParams& b, double t);

struct PathStretch {
  int32_t frames = 0;  // frames after the view where it starts, up to the next view
  Ease ease = Ease::Linear;
};

struct ZoomPath {
  std::vector<FractalParams> views;    // the keyframes' views, in order
  std::vector<PathStretch> stretches;  // stretches[i] leads from views[i] to views[i + 1]

  int32_t frame_count() const;
  // Frame `index` (0-based): views[0] first, each view again exactly where
  // its stretch ends.
  FractalParams frame(int32_t index) const;
};

// Applies the NAME=VALUE words of one view line, as "--NAME=VALUE" options,
// to `view` (which holds the view before); "" or what is wrong, worded as
// render words it.
using ViewLineApply =
    std::function<std::string(const std::vector<std::string>& options, FractalParams* view)>;

struct PathParse {
  bool ok = false;
  ZoomPath path;
  std::string error;  // "FILE:LINE:COLUMN: what is wrong"
};

// `text` is the file's content and `name` how messages call it; `start` the
// view before the first line; `ease` the stretches' default.
PathParse parse_zoom_path(const std::string& text, const std::string& name,
                          const FractalParams& start, Ease ease, const ViewLineApply& apply);

// Reads the file (at most 1 MiB) and parses it.
PathParse read_zoom_path(const std::string& file, const FractalParams& start, Ease ease,
                         const ViewLineApply& apply);
