// Sweeps: `render --frames=N` with a start and an end for any parameter
// (`--p=0.4:0.7`, `--xmin=-1:0.5`, `--iterations=64:512`, `--width=6:0.5`),
// written as NAME-0001.png ... NAME-000N.png, the frames of a film.
//
// Frame i (0-based) stands at t = i / (N - 1) (eased by --ease) between the
// view of the start values and that of the end values, as a zoom path goes
// from one view to the next (render/zoom_path.hpp: a view whose width
// changes by more than a factor of two zooms geometrically, anything else
// moves in a straight line): computed from its index alone, so the first
// frame has the start, the last exactly the end, and no error builds up
// along the way. --path=FILE gives the views by a keyframe file instead.
// --frame-range and --shard choose which of the frames this process makes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "cli/view_options.hpp"
#include "render/farm.hpp"
#include "render/zoom_path.hpp"

struct RenderOptions;
class Progress;
class SweepManifest;

// The parameters a sweep can move and their START:END values are the view
// options' (cli/view_options.hpp).
using cli::SweepParameter;
using enum cli::SweepParameter;

struct SweepOptions : cli::SweepEnds {
  int32_t frames = 0;  // 0: one picture, no sweep
  bool resume = false;
  Ease ease = Ease::Linear;              // --ease
  std::shared_ptr<const ZoomPath> path;  // --path's views (then `frames` is its count)
  std::string path_file;
  int32_t first_frame = 0;  // --frame-range=A-B, 1-based; 0: from the first, to the last
  int32_t last_frame = 0;
  Piece shard;  // --shard=K/N
};

inline constexpr int32_t kMaxFrames = 99999;

// The options of frame `index` of a sweep (0-based): every ranged parameter
// at its place, the view from --center/--width resolved, the frame's file
// name, and the view rule applied (fractal/view_rules.hpp) as the parameter
// form would apply it. Without a sweep, frame 0 is the picture itself.
RenderOptions frame_options(const RenderOptions& options, int32_t index);
// The same before the view rule: the frame's view as computed, for the
// checks that refuse a sweep leading out of the form's limits.
RenderOptions frame_as_computed(const RenderOptions& options, int32_t index);

// The file of frame `index` of a sweep: frame_name of the output, and for a
// film the PNG of that name ("film.mp4" -> "film-0001.png") it keeps with
// --keep-frames.
std::string frame_file(const RenderOptions& options, int32_t index);

// "film.png" -> "film-0001.png" for index 0; four digits, more when the
// sweep has more than 9999 frames. The number goes before the extension of
// the file's own name.
std::string frame_name(const std::string& output, int32_t index, int32_t frames);

// True when the frame's file already holds the complete picture of these
// options, as its format proves it (render/output_format.hpp). --resume
// skips such frames.
// `manifest`: the sweep's, for a format that keeps no parameters.
bool frame_complete(const RenderOptions& frame, const SweepManifest* manifest);

// What makes `options`' sweep impossible before any frame is made: an output
// that is a device, a FIFO or a socket (the frames would be made beside it),
// a frame name already taken by one, a frame name too long for a path. ""
// when there is nothing.
std::string sweep_target_problem(const RenderOptions& options);

// Renders the frames this process makes (all of them, or those of its
// --frame-range and --shard; small ones side by side, render/frame_pool.hpp),
// each under a temporary name until complete and given its name in frame
// order; a TARGA frame is then recorded in the sweep's manifest. A film's
// frames go into the film in order. With --resume, frames already complete
// are skipped. 0, or 1 with a message.
int run_sweep(const RenderOptions& options, std::string* written, std::string* error);
