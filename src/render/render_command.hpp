// `torbanix render`: one picture straight to a file, without the interactive
// screens. The picture is the one the full-screen render draws for the same
// parameters (row j = 0 at the bottom), through the chosen colouring scheme
// as a snapshot of it would hold it.
//
//   torbanix render [--xmin=X] [--xmax=X] [--ymin=Y] [--ymax=Y] [--h=H] [--p=P]
//                   [--iterations=N] [--size=WxH] [--scheme=a|b|c|d|e]
//                   [--threads=N] [--kernel=auto|x87|portable] --output=FILE
//   and for exploring: --from=FILE.png, --center=X,Y --width=W, sweeps with
//   --frames=N and START:END values, --resume (render/view_options.hpp,
//   render/sweep.hpp); films by keyframes, --path=FILE, --ease
//   (render/zoom_path.hpp); pieces for a farm, --shard=K/N, --frame-range=A-B,
//   --tile=K/N (render/farm.hpp)
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/view_options.hpp"
#include "vocabulary/color_scheme.hpp"
#include "vocabulary/fractal_params.hpp"
#include "fractal/kernel.hpp"
#include "render/output_format.hpp"
#include "render/sweep.hpp"
#include "render/view_options.hpp"

// A film's own options (--output=NAME.mp4 or .webm).
struct FilmOptions {
  int fps = 24;
  int quality = 80;  // 1 to 100
  bool lossless = false;
  bool keep_frames = false;  // the frames also as NAME-0001.png ..., for --resume
  bool given = false;        // any of --fps --quality --keep-frames
};

struct RenderOptions {
  FractalParams params{0.0, 6.0, 0.0, 4.5, 0.5, 0.5, 256};  // the start-up parameters
  int32_t width = 640;
  int32_t height = 480;
  int16_t scheme = cli::kDefaultScheme;
  int threads = 0;               // 0: one per core
  std::optional<Kernel> kernel;  // nullopt: the build's default
  std::string output;
  bool help = false;
  bool version = false;
  CentreForm centre;   // --center, --width
  SweepOptions sweep;  // --frames, START:END values, --resume, --path, --shard
  FilmOptions film;    // --fps, --quality, --keep-frames
  Piece tile;          // --tile=K/N: band K of N of the picture, to its own file
};

struct RenderParse {
  bool ok = false;
  RenderOptions options;
  std::string error;  // what is wrong, naming the legal range
  // The typed values the view rule changed, a line each, for standard error.
  std::vector<std::string> changes;
};

inline constexpr int32_t kRenderMaxSide = cli::kMaxSide;

// The arguments after "render". Refuses unknown options, values that are not
// numbers, and values outside the ranges the parameter form allows.
RenderParse parse_render_options(const std::vector<std::string>& args);

// A command that draws a view (`render`, `explore`): the rows of its options
// over the options they fill, the view options among them (writing through
// `view`), the options before any is given, whether values may be START:END
// (a sweep), and whether a --from file's picture (its size, the tile it is
// of a larger one) is the one to make, or only its view is taken.
struct ViewCommand {
  std::function<std::vector<cli::Option>(RenderOptions& o, const cli::ViewTargets& view)> rows;
  RenderOptions defaults;
  bool sweeps = true;
  bool picture_from_file = true;
};

// The arguments of such a command, as render reads its own: --from's file
// first (when given), then the command line again over it; then the checks
// of the whole view (typed corners at least 1e-8 apart, the view and every
// frame within the form's limits, corners or a centre but not both) and a
// single picture's view resolved by the view rule, each typed value the
// rule changes said in `changes`.
RenderParse parse_view_command(const std::vector<std::string>& args, const ViewCommand& command);

class Progress;

// Whether the picture's rows are made bottom row first (the dither's order).
bool rows_bottom_up(const RenderOptions& options);

// What the picture file of these options holds: its size, the order its rows
// come in, its parameters.
PictureSpec picture_spec(const RenderOptions& options);

// Makes the picture and writes it (one frame of a sweep: `options` as
// frame_options resolves them). 0 on success; 1 with a message when the
// file cannot be written (nothing is left under the output name). Rows are
// counted on `progress` when given, else on a bar of its own.
int run_render(const RenderOptions& options, std::string* error, Progress* progress = nullptr);

// The same into `writer` (not committed): 0, or 1 with a message.
int render_picture(const RenderOptions& options, PictureWriter& writer, std::string* error,
                   Progress* progress = nullptr);

// What the view line of a keyframe file does to `view`: the options as
// render takes them, the centre form resolved at `base`'s size. "" or what
// is wrong.
std::string apply_view_options(const RenderOptions& base, const std::vector<std::string>& options,
                               FractalParams* view);

// The whole command: parse, render, report on standard error (the bar, then
// one line naming the file(s) written and the time taken). Exit status 0,
// 1 when writing failed, 2 for bad options (no file is created).
int render_command(const std::vector<std::string>& args);

std::string render_usage_text();
// The options for the man page (roff), from the same table as the usage.
std::string render_option_man_text();
