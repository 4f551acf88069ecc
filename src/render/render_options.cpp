// `torbanix render`'s options (its table: the view options and its own),
// and the reading of any command that draws a view: --from's file, the
// checks of the whole view and of a sweep's frames, the view rule.
#include "render/render_command.hpp"

#include <cmath>
#include <memory>
#include <optional>

#include "cli/command_line.hpp"
#include "cli/shared_options.hpp"
#include "cli/view_options.hpp"
#include "fractal/kernel.hpp"
#include "render/output_format.hpp"
#include "render/png_parameters.hpp"
#include "sys/number.hpp"
#include "sys/shown_text.hpp"

namespace {

constexpr int kMinViewWidthPower = -8;  // 1e-8: the parameter form widens narrower views
// The same for a view computed in doubles (a sweep's frame, a centre form):
// the doubles of numbers 1e-8 apart may be a little less apart, and the view
// rule widens such a frame to 1e-8 as the form does.
constexpr double kMinFrameWidth = 0.999999e-8;

// Every option of `torbanix render`, each writing into o (the view options
// through `view`). The help text is made from the same rows.
std::vector<cli::Option> render_option_table(RenderOptions& o, const cli::ViewTargets& view) {
  std::vector<cli::Option> table = cli::view_number_options(view);
  table.push_back(
      cli::size_option(&o.width, &o.height, "picture size, 1x1 to 16384x16384\n(default 640x480)"));
  table.push_back(cli::scheme_option(&o.scheme));
  table.push_back(cli::threads_option(&o.threads));
  table.push_back(
      cli::kernel_option([&o](const std::string& name) { o.kernel = kernel_from_name(name); }));
  table.push_back({"output", "FILE",
                   "the file: PNG when it ends in .png, uncompressed\nTARGA when it ends in .tga, "
                   "a film of H.264\nwhen it ends in .mp4, of VP9 when in .webm",
                   [&o](const std::string& value) -> std::string {
                     if (value.empty()) return "--output needs a file name";
                     o.output = value;
                     return "";
                   }});
  const std::string explore = "Exploring";
  for (cli::Option& row : cli::view_form_options(view, explore)) table.push_back(std::move(row));
  table.push_back({"frames", "N",
                   "a sweep of N frames, NAME-0001.png ...: any of\n--xmin --xmax --ymin --ymax "
                   "--h --p --iterations\n"
                   "--width as START:END (for example --p=0.4:0.7)",
                   [&o](const std::string& value) -> std::string {
                     const std::optional<long long> n = sys::parse_whole(value, 1, kMaxFrames);
                     if (!n)
                       return "--frames must be a whole number from 1 to " +
                              std::to_string(kMaxFrames) + ", not " + sys::quoted_text(value);
                     o.sweep.frames = static_cast<int32_t>(*n);
                     return "";
                   },
                   explore});
  table.push_back({"resume", "", "skip the frames of a sweep that are complete",
                   [&o](const std::string&) -> std::string {
                     o.sweep.resume = true;
                     return "";
                   },
                   explore});
  const std::string films = "Films";
  table.push_back({"fps", "N", "a film's frames a second, 1 to 240 (default 24)",
                   [&o](const std::string& value) -> std::string {
                     const std::optional<long long> n = sys::parse_whole(value, 1, 240);
                     if (!n)
                       return "--fps must be a whole number from 1 to 240, not " +
                              sys::quoted_text(value);
                     o.film.fps = static_cast<int>(*n);
                     o.film.given = true;
                     return "";
                   },
                   films});
  table.push_back({"quality", "Q|lossless",
                   "a film's quality, 1 (smallest) to 100 (best),\ndefault 80; lossless keeps "
                   "every pixel",
                   [&o](const std::string& value) -> std::string {
                     o.film.given = true;
                     if (value == "lossless") {
                       o.film.lossless = true;
                       return "";
                     }
                     const std::optional<long long> n = sys::parse_whole(value, 1, 100);
                     if (!n)
                       return "--quality must be a whole number from 1 to 100 or lossless, not " +
                              sys::quoted_text(value);
                     o.film.quality = static_cast<int>(*n);
                     o.film.lossless = false;
                     return "";
                   },
                   films});
  table.push_back({"keep-frames", "",
                   "keep a film's frames as NAME-0001.png ... too,\nso that --resume can finish "
                   "an interrupted film",
                   [&o](const std::string&) -> std::string {
                     o.film.keep_frames = true;
                     o.film.given = true;
                     return "";
                   },
                   films});
  table.push_back({"path", "FILE",
                   "a film through the views of a keyframe file:\nviews with NAME=VALUE as the "
                   "options above,\nframes=N [ease=smooth] lines between them",
                   [&o](const std::string& value) -> std::string {
                     if (value.empty()) return "--path needs the name of a keyframe file";
                     o.sweep.path_file = value;
                     return "";
                   },
                   films});
  table.push_back({"ease", "linear|smooth",
                   "how a film moves between its ends: evenly\n(default) or starting and stopping "
                   "gently",
                   [&o](const std::string& value) -> std::string {
                     const std::optional<Ease> ease = ease_from_name(value);
                     if (!ease)
                       return "--ease must be linear or smooth, not " + sys::quoted_text(value);
                     o.sweep.ease = *ease;
                     return "";
                   },
                   films});
  table.push_back({"frame-range", "A-B",
                   "only the frames A to B of the film (from 1;\nA- to the end)",
                   [&o](const std::string& value) -> std::string {
                     return parse_frame_range(value, &o.sweep.first_frame, &o.sweep.last_frame);
                   },
                   films});
  table.push_back({"shard", "K/N|auto",
                   "only the frames K, K+N, K+2N ... of the film;\nauto: K and N from a Slurm "
                   "job array, or K from\na Kubernetes indexed job with auto/N",
                   [&o](const std::string& value) -> std::string {
                     return parse_piece("shard", value, process_environment(), &o.sweep.shard);
                   },
                   films});
  table.push_back({"tile", "K/N|auto",
                   "only band K of N of the picture (from the top),\nto NAME-tileKofN.png; "
                   "torbanix join puts the\nbands together",
                   [&o](const std::string& value) -> std::string {
                     return parse_piece("tile", value, process_environment(), &o.tile);
                   },
                   films});
  return table;
}

// The output's name, once the options are read (the file is looked at, so
// not inside the parser): any ending but a format's would give a file whose
// name says something else than what it holds.
std::string check_output_name(const std::string& output) {
  if (format_for_output(output) != nullptr) return "";
  return "--output must end in " + output_endings() + ", not " + sys::quoted_text(output);
}

// A typed maximum that the view rule moved, said in a line of `changes`;
// `frame` names the sweep's frame it was drawn in (none for a picture).
void say_widened(const char* max, const char* min, double typed, double drawn,
                 const std::string& frame, std::vector<std::string>* changes) {
  if (typed == drawn) return;
  const std::string where = frame.empty() ? "" : " in " + frame;
  changes->push_back("--" + std::string(max) + " lies less than 1e-8 from --" + min +
                     " as a double" + where + "; drawn with " + max + "=" + exact_decimal(drawn) +
                     (frame.empty() ? "" : " there") + ", as the parameter form widens it");
}

// The same for a sweep: its typed corners are its first frame's (the
// values, or the STARTs of START:END) and its last frame's (the ENDs). Each
// typed value the rule moves is said once: a START in the first frame, an
// END in the last, a value without a range at the first of the two that
// moves it. The frames between are computed views, drawn by the rule
// silently, as a centre form's are.
void say_sweep_widened(const RenderOptions& o, const cli::ViewNotes& notes,
                       std::vector<std::string>* changes) {
  const struct {
    bool typed;
    const char* max;
    const char* min;
    SweepParameter ranged;
    double FractalParams::*corner;
  } axes[] = {{notes.x_typed, "xmax", "xmin", kSweepXmax, &FractalParams::xmax},
              {notes.y_typed, "ymax", "ymin", kSweepYmax, &FractalParams::ymax}};
  const int32_t last = o.sweep.frames - 1;
  for (const auto& axis : axes) {
    if (!axis.typed) continue;
    std::vector<int32_t> frames = {0};
    if (last > 0) frames.push_back(last);
    bool said = false;
    for (const int32_t i : frames) {
      if (said && !o.sweep.ranged[axis.ranged]) break;
      const std::size_t before = changes->size();
      say_widened(axis.max, axis.min, frame_as_computed(o, i).params.*axis.corner,
                  frame_options(o, i).params.*axis.corner, "frame " + std::to_string(i + 1),
                  changes);
      said = changes->size() > before;
    }
  }
}

// The checks of a whole command line: the view's form, the sweep's
// options, every frame's view within the form's limits (a centre form or a
// sweep may lead out of them). "" when all is well.
std::string check_explorer_options(const RenderOptions& o, const cli::ViewNotes& notes) {
  if (notes.corners_given && (o.centre.centre_given || o.centre.width_given))
    return "give the view either by its corners (--xmin --xmax --ymin --ymax) or by --center and "
           "--width, not both";
  bool any_range = false;
  for (bool ranged : o.sweep.ranged) any_range = any_range || ranged;
  if (any_range && o.sweep.frames == 0) return "a value START:END needs --frames=N";
  if (o.sweep.resume && o.sweep.frames == 0) return "--resume needs --frames=N or --path=FILE";
  if (o.sweep.frames == 0 && (o.sweep.shard.given() || o.sweep.first_frame > 0))
    return std::string(o.sweep.shard.given() ? "--shard" : "--frame-range") +
           " chooses frames of a film: it needs --frames=N or --path=FILE";
  if (o.sweep.shard.given() || o.sweep.first_frame > 0) {
    const OutputFormat* format = format_for_output(o.output);
    if (format != nullptr && format->is_film())
      return "--shard and --frame-range make numbered frames, not a video: give --output=NAME.png "
             "(the video is then made from the frames with --resume --keep-frames)";
  }
  if (o.sweep.first_frame > o.sweep.frames)
    return "--frame-range starts after the last frame (" + std::to_string(o.sweep.frames) + ")";
  if (o.tile.given()) {
    if (o.sweep.frames > 0) return "--tile splits one picture, not the frames of a film";
    if (o.output == "-") return "the tiles of a picture need a file name, not -";
    if (o.scheme == SCHEME_DITHER)
      return "--tile cannot split a dithered picture (--scheme=c): the dither of each row "
             "carries on from every row below it; render it whole";
    if (o.tile.count > o.height)
      return "--tile=" + std::to_string(o.tile.index) + "/" + std::to_string(o.tile.count) +
             ": more tiles than the picture's " + std::to_string(o.height) + " rows";
  }
  if (std::string problem = sweep_target_problem(o); !problem.empty()) return problem;
  const OutputFormat* format = format_for_output(o.output);
  const bool film = format != nullptr && format->is_film();
  if (o.film.given && !film)
    return "--fps, --quality and --keep-frames are for films (--output=NAME.mp4 or NAME.webm)";
  if (film && o.film.keep_frames && o.sweep.frames == 0) return "--keep-frames needs --frames=N";
  if (film && o.sweep.resume && !o.film.keep_frames)
    return "--resume of a film needs --keep-frames (the frames it finishes the film from)";
  // A plain view was checked as typed.
  if (o.sweep.frames == 0 && !o.centre.centre_given && !o.centre.width_given) return "";
  const int32_t frames = o.sweep.frames > 0 ? o.sweep.frames : 1;
  for (int32_t i = 0; i < frames; ++i) {
    const FractalParams p = frame_as_computed(o, i).params;
    const std::string frame = o.sweep.frames > 0 ? "frame " + std::to_string(i + 1) + ": " : "";
    if (!(p.xmin >= -8 && p.xmin <= 8 && p.xmax >= -8 && p.xmax <= 8))
      return frame + "the view must stay within x from -8 to 8";
    if (!(p.ymin >= -6 && p.ymin <= 6 && p.ymax >= -6 && p.ymax <= 6))
      return frame + "the view must stay within y from -6 to 6";
    if (std::fabs(p.xmax - p.xmin) < kMinFrameWidth)
      return frame + "--xmin and --xmax must be at least 1e-8 apart";
    if (std::fabs(p.ymax - p.ymin) < kMinFrameWidth)
      return frame + "--ymin and --ymax must be at least 1e-8 apart";
  }
  return "";
}

}  // namespace

std::string render_usage_text() {
  RenderOptions unused;
  cli::TypedView unused_view;
  cli::ViewNotes unused_notes;
  return "Usage: torbanix render [OPTION]... --output=FILE\n"
         "Draws the full-screen picture of the given parameters into a PNG or TARGA file.\n"
         "\n" +
         cli::option_help(render_option_table(unused, {&unused.params, &unused.centre, &unused_view,
                                                       &unused_notes, &unused.sweep})) +
         "\n"
         "Exit status: 0 when the file was written, 1 when it could not be, 2 for a bad\n"
         "option.\n";
}

std::string render_option_man_text() {
  RenderOptions unused;
  cli::TypedView unused_view;
  cli::ViewNotes unused_notes;
  return cli::option_man(render_option_table(
      unused, {&unused.params, &unused.centre, &unused_view, &unused_notes, &unused.sweep}));
}

RenderParse parse_render_options(const std::vector<std::string>& args) {
  return parse_view_command(args, {render_option_table, RenderOptions{}, true, true});
}

RenderParse parse_view_command(const std::vector<std::string>& args, const ViewCommand& command) {
  RenderParse result;
  RenderOptions& o = result.options;
  o = command.defaults;
  auto fail = [&](std::string message) {
    result.ok = false;
    result.error = std::move(message);
    return result;
  };
  cli::TypedView typed;
  cli::ViewNotes notes;
  const cli::ViewTargets view{&o.params, &o.centre, &typed, &notes,
                              command.sweeps ? &o.sweep : nullptr};
  cli::Parsed parsed = cli::parse(args, command.rows(o, view));
  if (!parsed.ok) return fail(parsed.error);
  if (!notes.from.empty() && !parsed.help && !parsed.version) {
    // The file's parameters first, then the command line again over them.
    std::vector<std::string> from_args;
    std::string error;
    if (!options_from_png(notes.from, &from_args, &error)) return fail(error);
    if (!command.picture_from_file)
      std::erase_if(from_args, [](const std::string& arg) {
        return arg.rfind("--size=", 0) == 0 || arg.rfind("--tile=", 0) == 0;
      });
    const std::string from = notes.from;
    o = command.defaults;
    typed = cli::TypedView{};
    notes = cli::ViewNotes{};
    const cli::Parsed from_file = cli::parse(from_args, command.rows(o, view));
    if (!from_file.ok) return fail("in " + from + ": " + from_file.error);
    notes.corners_given = notes.x_typed = notes.y_typed = false;
    parsed = cli::parse(args, command.rows(o, view));
    if (!parsed.ok) return fail(parsed.error);
  }
  o.help = parsed.help;
  o.version = parsed.version;
  if (o.help || o.version) {
    result.ok = true;
    return result;
  }
  if (o.output.empty()) return fail("--output=FILE is required");
  const std::string wrong_output = check_output_name(o.output);
  if (!wrong_output.empty()) return fail(wrong_output);
  const bool view_given = notes.corners_given || !notes.from.empty() || o.centre.centre_given ||
                          o.centre.width_given;
  if (!view_given && o.width * 3 != o.height * 4) {
    // The default view is 4:3: another shape keeps square pixels by a wider
    // (or taller) view around the same centre, as long as that stays within
    // the form's limits.
    const bool wide = o.width * 3 > o.height * 4;
    const double span = wide ? 4.5 * o.width / o.height : 6.0 * o.height / o.width;
    const double centre = wide ? 3.0 : 2.25;
    const double limit = wide ? 8.0 : 6.0;
    const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    if (centre + span / 2 > limit)
      return fail("--size=" + size +
                  " is too far from 4:3 for the default view: give the view, for example "
                  "--center=3,2.25 --width=6 (square pixels at any size)");
    double& lo = wide ? o.params.xmin : o.params.ymin;
    double& hi = wide ? o.params.xmax : o.params.ymax;
    lo = centre - span / 2;
    hi = centre + span / 2;
    result.changes.push_back("--size=" + size + " is not 4:3: the default view is widened to " +
                             (wide ? "x" : "y") + " from " + exact_decimal(lo) + " to " +
                             exact_decimal(hi) + " to keep the pixels square");
  }
  if (!o.sweep.path_file.empty()) {
    bool any_range = false;
    for (bool ranged : o.sweep.ranged) any_range = any_range || ranged;
    if (o.sweep.frames > 0 || any_range)
      return fail("--path gives the film's frames: not with --frames or START:END values");
    // The first view is the command line's.
    RenderOptions base = o;
    apply_centre_form(&base);
    const PathParse path =
        read_zoom_path(o.sweep.path_file, base.params, o.sweep.ease,
                       [&base](const std::vector<std::string>& options, FractalParams* view) {
                         return apply_view_options(base, options, view);
                       });
    if (!path.ok) return fail(path.error);
    o.sweep.frames = path.path.frame_count();
    o.sweep.path = std::make_shared<const ZoomPath>(path.path);
  }
  // On the numbers as typed: 1 and 1.00000001 are 1e-8 apart, though their
  // doubles are a little less (the view rule then widens them, as the form
  // does). A file's numbers are the doubles of a picture drawn before, which
  // the rule takes as they are.
  const sys::Decimal min_width = sys::Decimal::power_of_ten(kMinViewWidthPower);
  if (notes.x_typed && distance(typed.xmax, typed.xmin) < min_width)
    return fail("--xmin and --xmax must be at least 1e-8 apart");
  if (notes.y_typed && distance(typed.ymax, typed.ymin) < min_width)
    return fail("--ymin and --ymax must be at least 1e-8 apart");
  const std::string wrong = check_explorer_options(o, notes);
  if (!wrong.empty()) return fail(wrong);
  // A typed value the view rule changes said (a computed view, of a centre
  // form or a keyframe file, is drawn by the rule silently); a single
  // picture's view resolved once and for all.
  const bool computed = o.centre.centre_given || o.centre.width_given || o.sweep.path;
  if (o.sweep.frames > 0 && !computed) say_sweep_widened(o, notes, &result.changes);
  if (o.sweep.frames == 0) {
    const FractalParams given = frame_as_computed(o, 0).params;
    o = frame_options(o, 0);
    o.centre = CentreForm{};
    if (!computed) {
      if (notes.x_typed)
        say_widened("xmax", "xmin", given.xmax, o.params.xmax, "", &result.changes);
      if (notes.y_typed)
        say_widened("ymax", "ymin", given.ymax, o.params.ymax, "", &result.changes);
    }
  }
  if (o.tile.given()) o.output = tile_name(o.output, o.tile);
  result.ok = true;
  return result;
}

std::string apply_view_options(const RenderOptions& base, const std::vector<std::string>& options,
                               FractalParams* view) {
  RenderOptions o = base;
  o.params = *view;
  o.centre = CentreForm{};
  cli::TypedView typed;
  cli::ViewNotes notes;
  const cli::Parsed parsed =
      cli::parse(options, render_option_table(o, {&o.params, &o.centre, &typed, &notes, &o.sweep}));
  if (!parsed.ok) return parsed.error;
  if (notes.corners_given && (o.centre.centre_given || o.centre.width_given))
    return "give a view either by its corners (xmin xmax ymin ymax) or by center and width, not "
           "both";
  apply_centre_form(&o);
  *view = o.params;
  return "";
}
