// `torbanix render`: the full-screen picture of the given parameters, written
// to a TARGA or PNG file, computed by the same per-pixel work and the same
// row machinery as the interactive picture.
#include "render/render_command.hpp"

#include <array>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "cli/command_line.hpp"
#include "render/interrupt_notice.hpp"
#include "cli/shared_options.hpp"
#include "render/png_parameters.hpp"
#include "render/progress.hpp"
#include "render/output_format.hpp"
#include "render/scheme_colours.hpp"
#include "fractal/kernel.hpp"
#include "fractal/palette.hpp"
#include "fractal/row_pipeline.hpp"
#include "schemes/scheme_rules.hpp"
#include "sys/exit_status.hpp"
#include "sys/number.hpp"
#include "sys/shown_text.hpp"

namespace {

constexpr int kMinViewWidthPower = -8;  // 1e-8: the parameter form widens narrower views
// The same for a view computed in doubles (a sweep's frame, a centre form):
// the doubles of numbers 1e-8 apart may be a little less apart, and the view
// rule widens such a frame to 1e-8 as the form does.
constexpr double kMinFrameWidth = 0.999999e-8;

// The scheme letters in alphabetical order, between `between`.
std::string scheme_letters(const std::string& between) {
  std::string letters;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    if (scheme_rule_for_letter(letter) == nullptr) continue;
    if (!letters.empty()) letters += between;
    letters += letter;
  }
  return letters;
}

// "e true colour (default); a quantized, ...": the default first, each
// scheme whole on a line of at most 40 characters.
std::string scheme_help() {
  const RenderOptions defaults;
  std::vector<std::string> items;
  for (const SchemeRule& rule : scheme_rules()) {
    const std::string item = std::string(1, rule.letter) + " " + rule.summary;
    if (rule.scheme == defaults.scheme)
      items.insert(items.begin(), item + " (default);");
    else
      items.push_back(item + ",");
  }
  items.back().pop_back();
  std::string help;
  size_t line = 0;
  for (const std::string& item : items) {
    if (line > 0 && line + 1 + item.size() > 40) {
      help += '\n';
      line = 0;
    } else if (line > 0) {
      help += ' ';
      ++line;
    }
    help += item;
    line += item.size();
  }
  return help;
}

// Every option of `torbanix render`, each writing into o; have_output notes
// --output. The help text is made from the same rows.
// The view as the user typed it, for the exact width check.
struct TypedView {
  sys::Decimal xmin{0}, xmax{6}, ymin{0}, ymax = *sys::Decimal::parse("4.5");
};

// What the explorer's options note beside the options themselves.
struct OptionNotes {
  bool corners_given = false;  // one of --xmin --xmax --ymin --ymax
  bool x_typed = false;        // --xmin or --xmax on the command line (not from --from)
  bool y_typed = false;
  std::string from;  // --from's file
};

struct RealOption {
  const char* name;
  double* field;
  sys::Decimal* typed;
  int min, max;
  bool open;  // bounds excluded
  const char* help;
  SweepParameter sweep;
};

// One number of a real option. The range is checked on the number as
// typed, then on the double it becomes (the picture's arithmetic). `shown`
// is the option's whole value, for the message.
std::string take_real(const RealOption& r, const std::string& value, const std::string& shown) {
  const std::optional<sys::Decimal> number = sys::Decimal::parse(value);
  const sys::Decimal lo(r.min), hi(r.max);
  const bool inside = number &&
                      (r.open ? (*number > lo && *number < hi) : (*number >= lo && *number <= hi));
  const std::string range = r.open
                                ? "strictly between 0 and 1"
                                : "from " + std::to_string(r.min) + " to " + std::to_string(r.max);
  if (!inside)
    return "--" + std::string(r.name) + " must be a number " + range + ", not " +
           sys::quoted_text(shown);
  const double v = number->to_double();
  if (r.open ? !(v > r.min && v < r.max) : !(v >= r.min && v <= r.max))
    return "--" + std::string(r.name) + " must be a number " + range + " also as a double; " +
           sys::quoted_text(value) + " rounds to " + std::to_string(v);
  *r.field = v;
  if (r.typed != nullptr) *r.typed = *number;
  return "";
}

std::vector<cli::Option> render_option_table(RenderOptions& o, bool& have_output, TypedView& typed,
                                             OptionNotes& notes) {
  const RealOption reals[] = {
      {"xmin", &o.params.xmin, &typed.xmin, -8, 8, false, "view in x, from -8 to 8 (default 0)",
       kSweepXmin},
      {"xmax", &o.params.xmax, &typed.xmax, -8, 8, false, "(default 6)", kSweepXmax},
      {"ymin", &o.params.ymin, &typed.ymin, -6, 6, false, "view in y, from -6 to 6 (default 0)",
       kSweepYmin},
      {"ymax", &o.params.ymax, &typed.ymax, -6, 6, false, "(default 4.5)", kSweepYmax},
      {"h", &o.params.h, nullptr, 0, 1, true, "corrector step, 0 < H < 1 (default 0.5)", kSweepH},
      {"p", &o.params.p, nullptr, 0, 1, true, "predictor step, 0 < P < 1 (default 0.5)", kSweepP},
  };
  std::vector<cli::Option> table;
  for (const RealOption& r : reals) {
    table.push_back({r.name, std::string(1, static_cast<char>(r.name[0] & ~0x20)), r.help,
                     [r, &o, &notes](const std::string& value) -> std::string {
                       // A value, or START:END of a sweep: each end checked
                       // as one value.
                       std::string start;
                       std::string end;
                       const bool ranged = split_range(value, &start, &end);
                       double v_end = 0;
                       RealOption at_end = r;
                       at_end.field = &v_end;
                       at_end.typed = nullptr;
                       std::string wrong = take_real(r, start, value);
                       if (wrong.empty() && ranged) wrong = take_real(at_end, end, value);
                       if (!wrong.empty()) return wrong;
                       o.sweep.ranged[r.sweep] = ranged;
                       o.sweep.end[r.sweep] = v_end;
                       if (r.sweep <= kSweepYmax) notes.corners_given = true;
                       if (r.sweep == kSweepXmin || r.sweep == kSweepXmax) notes.x_typed = true;
                       if (r.sweep == kSweepYmin || r.sweep == kSweepYmax) notes.y_typed = true;
                       return "";
                     }});
  }
  table.push_back({"iterations", "N", "iteration limit, 1 to 2048 (default 256)",
                   [&o](const std::string& value) -> std::string {
                     std::string start;
                     std::string end;
                     const bool ranged = split_range(value, &start, &end);
                     const std::optional<long long> n = sys::parse_whole(start, 1, 2048);
                     const std::optional<long long> n_end = ranged ? sys::parse_whole(end, 1, 2048)
                                                                   : n;
                     if (!n || !n_end)
                       return "--iterations must be a whole number from 1 to 2048, not " +
                              sys::quoted_text(value);
                     o.params.iterations = static_cast<int16_t>(*n);
                     o.sweep.ranged[kSweepIterations] = ranged;
                     o.sweep.end[kSweepIterations] = static_cast<double>(*n_end);
                     return "";
                   }});
  table.push_back({"size", "WxH", "picture size, 1x1 to 16384x16384\n(default 640x480)",
                   [&o](const std::string& value) -> std::string {
                     const size_t x = value.find_first_of("xX");
                     const std::optional<long long> w =
                         x == std::string::npos
                             ? std::nullopt
                             : sys::parse_unsigned(value.substr(0, x), kRenderMaxSide);
                     const std::optional<long long> h =
                         x == std::string::npos
                             ? std::nullopt
                             : sys::parse_unsigned(value.substr(x + 1), kRenderMaxSide);
                     if (!w || !h || *w < 1 || *h < 1)
                       return "--size must be WIDTHxHEIGHT, each from 1 to 16384, not " +
                              sys::quoted_text(value);
                     o.width = static_cast<int32_t>(*w);
                     o.height = static_cast<int32_t>(*h);
                     return "";
                   }});
  table.push_back(
      {"scheme", scheme_letters("|"), scheme_help(), [&o](const std::string& value) -> std::string {
         const SchemeRule* rule = value.size() == 1 ? scheme_rule_for_letter(value[0]) : nullptr;
         if (rule == nullptr)
           return "--scheme must be one of " + scheme_letters(", ") + ", not " +
                  sys::quoted_text(value);
         o.scheme = rule->scheme;
         return "";
       }});
  table.push_back(cli::threads_option(&o.threads));
  table.push_back(
      cli::kernel_option([&o](const std::string& name) { o.kernel = kernel_from_name(name); }));
  table.push_back({"output", "FILE",
                   "the file: PNG when it ends in .png, uncompressed\nTARGA when it ends in .tga, "
                   "a film of H.264\nwhen it ends in .mp4, of VP9 when in .webm",
                   [&o, &have_output](const std::string& value) -> std::string {
                     if (value.empty()) return "--output needs a file name";
                     o.output = value;
                     have_output = true;
                     return "";
                   }});
  const std::string explore = "Exploring";
  table.push_back(
      {"from", "FILE.png",
       "the parameters kept in a PNG made by torbanix\nrender; options beside it override them",
       [&notes](const std::string& value) -> std::string {
         if (value.empty()) return "--from needs the name of a PNG file written by torbanix render";
         if (!notes.from.empty() && notes.from != value) return "--from may be given only once";
         notes.from = value;
         return "";
       },
       explore});
  table.push_back({"center", "X,Y", "the view around X,Y instead of its corners",
                   [&o](const std::string& value) -> std::string {
                     if (!parse_centre(value, &o.centre.cx, &o.centre.cy))
                       return "--center must be two numbers X,Y, not " + sys::quoted_text(value);
                     o.centre.centre_given = true;
                     return "";
                   },
                   explore});
  table.push_back({"width", "W", "the width of that view; its height follows from\nthe size",
                   [&o](const std::string& value) -> std::string {
                     std::string start;
                     std::string end;
                     const bool ranged = split_range(value, &start, &end);
                     double w = 0;
                     double w_end = 0;
                     if (!parse_render_number(start, &w) || !(w > 0) ||
                         (ranged && (!parse_render_number(end, &w_end) || !(w_end > 0))))
                       return "--width must be a number greater than 0, not " +
                              sys::quoted_text(value);
                     o.centre.width = w;
                     o.centre.width_given = true;
                     o.sweep.ranged[kSweepWidth] = ranged;
                     o.sweep.end[kSweepWidth] = w_end;
                     return "";
                   },
                   explore});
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

// A typed maximum that the view rule moved, said in a line of `changes`.
void say_widened(const char* max, const char* min, double typed, double drawn,
                 std::vector<std::string>* changes) {
  if (typed == drawn) return;
  changes->push_back("--" + std::string(max) + " lies less than 1e-8 from --" + min +
                     " as a double; drawn with " + max + "=" + exact_decimal(drawn) +
                     ", as the parameter form widens it");
}

// The checks of a whole command line: the view's form, the sweep's
// options, every frame's view within the form's limits (a centre form or a
// sweep may lead out of them). "" when all is well.
std::string check_explorer_options(const RenderOptions& o, const OptionNotes& notes) {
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

bool parse_render_number(const std::string& text, double* out) {
  const std::optional<sys::Decimal> number = sys::Decimal::parse(text);
  if (!number || !std::isfinite(number->to_double())) return false;
  *out = number->to_double();
  return true;
}

std::string render_usage_text() {
  RenderOptions unused;
  bool unused_output = false;
  TypedView unused_view;
  OptionNotes unused_notes;
  return "Usage: torbanix render [OPTION]... --output=FILE\n"
         "Draws the full-screen picture of the given parameters into a PNG or TARGA file.\n"
         "\n" +
         cli::option_help(render_option_table(unused, unused_output, unused_view, unused_notes)) +
         "\n"
         "Exit status: 0 when the file was written, 1 when it could not be, 2 for a bad\n"
         "option.\n";
}

std::string render_option_man_text() {
  RenderOptions unused;
  bool unused_output = false;
  TypedView unused_view;
  OptionNotes unused_notes;
  return cli::option_man(render_option_table(unused, unused_output, unused_view, unused_notes));
}

RenderParse parse_render_options(const std::vector<std::string>& args) {
  RenderParse result;
  RenderOptions& o = result.options;
  auto fail = [&](std::string message) {
    result.ok = false;
    result.error = std::move(message);
    return result;
  };
  bool have_output = false;
  TypedView typed;
  OptionNotes notes;
  cli::Parsed parsed = cli::parse(args, render_option_table(o, have_output, typed, notes));
  if (!parsed.ok) return fail(parsed.error);
  if (!notes.from.empty() && !parsed.help && !parsed.version) {
    // The file's parameters first, then the command line again over them.
    std::vector<std::string> from_args;
    std::string error;
    if (!options_from_png(notes.from, &from_args, &error)) return fail(error);
    const std::string from = notes.from;
    o = RenderOptions{};
    typed = TypedView{};
    notes = OptionNotes{};
    const cli::Parsed from_file =
        cli::parse(from_args, render_option_table(o, have_output, typed, notes));
    if (!from_file.ok) return fail("in " + from + ": " + from_file.error);
    notes.corners_given = notes.x_typed = notes.y_typed = false;
    parsed = cli::parse(args, render_option_table(o, have_output, typed, notes));
    if (!parsed.ok) return fail(parsed.error);
  }
  o.help = parsed.help;
  o.version = parsed.version;
  if (o.help || o.version) {
    result.ok = true;
    return result;
  }
  if (!have_output) return fail("--output=FILE is required");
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
  // A single picture: its view resolved once and for all, and a typed
  // value the view rule changes said.
  if (o.sweep.frames == 0) {
    const bool computed = o.centre.centre_given || o.centre.width_given;
    const FractalParams given = frame_as_computed(o, 0).params;
    o = frame_options(o, 0);
    o.centre = CentreForm{};
    if (!computed) {
      if (notes.x_typed) say_widened("xmax", "xmin", given.xmax, o.params.xmax, &result.changes);
      if (notes.y_typed) say_widened("ymax", "ymin", given.ymax, o.params.ymax, &result.changes);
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
  bool have_output = false;
  TypedView typed;
  OptionNotes notes;
  const cli::Parsed parsed = cli::parse(options, render_option_table(o, have_output, typed, notes));
  if (!parsed.ok) return parsed.error;
  if (notes.corners_given && (o.centre.centre_given || o.centre.width_given))
    return "give a view either by its corners (xmin xmax ymin ymax) or by center and width, not "
           "both";
  apply_centre_form(&o);
  *view = o.params;
  return "";
}

// The dither must see its pixels as the full-screen picture hands them on:
// bottom row first, each row from the left. The other schemes colour each
// pixel on its own, so their rows go top row first, the file's order.
bool rows_bottom_up(const RenderOptions& options) { return options.scheme == SCHEME_DITHER; }

PictureSpec picture_spec(const RenderOptions& options) {
  // A tile's file holds its band's rows.
  const RowBand band = tile_rows(options.tile, options.height);
  return {options.width,
          band.end - band.begin,
          rows_bottom_up(options),
          parameter_texts(options),
          resolve_thread_count(options.threads),
          options.film.fps,
          options.film.quality,
          options.film.lossless};
}

int run_render(const RenderOptions& options, std::string* error, Progress* progress) {
  const OutputFormat* format = format_for_output(options.output);
  if (format == nullptr) {
    *error = "no picture format is named by " + options.output;
    return exit_status::kFailure;
  }
  const std::unique_ptr<PictureWriter> file =
      format->open(options.output, picture_spec(options), error);
  if (file == nullptr) return exit_status::kFailure;
  if (render_picture(options, *file, error, progress) != 0) return exit_status::kFailure;
  if (!file->commit(error)) return exit_status::kFailure;
  return exit_status::kSuccess;
}

int render_picture(const RenderOptions& options, PictureWriter& writer, std::string* error,
                   Progress* progress) {
  const int32_t width = options.width;
  const int32_t height = options.height;
  SchemeColours colours(options.scheme, width);

  const bool bottom_up = rows_bottom_up(options);
  RowPipeline rows(options.kernel.value_or(default_kernel()), options.threads);
  // A tile is a band of the whole picture's rows (never dithered), each row
  // computed as the whole picture computes it.
  const RowBand band = tile_rows(options.tile, height);
  const int32_t rows_made = band.end - band.begin;
  const RenderView view =
      make_render_view(options.params, static_cast<int16_t>(width), static_cast<int16_t>(height));
  const RowPlan plan{
      view, bottom_up ? 0 : height - 1 - band.begin, bottom_up ? 1 : -1, rows_made, 0, width};
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3);
  std::optional<Progress> own_progress;
  if (progress == nullptr) progress = &own_progress.emplace(rows_made, 0);
  rows.start(plan);
  RowsGuard stop_rows(rows);
  for (int32_t n = 0; n < rows_made; ++n) {
    const int32_t j = plan.first_row + n * plan.row_step;
    const int32_t y = height - 1 - j;
    colours.colour_row(y, rows.next_row(), rgb.data());
    if (!writer.write_row(y - band.begin, rgb.data(), error)) return exit_status::kFailure;
    progress->row_done();
  }
  return exit_status::kSuccess;
}

int render_command(const std::vector<std::string>& args) {
  const RenderParse parsed = parse_render_options(args);
  if (!parsed.ok) {
    std::fputs(cli::error_text("torbanix render", parsed.error).c_str(), stderr);
    return exit_status::kUsage;
  }
  if (parsed.options.help) {
    std::fputs(render_usage_text().c_str(), stdout);
    return exit_status::kSuccess;
  }
  if (parsed.options.version) {
    std::printf("%s\n", cli::version_line().c_str());
    return exit_status::kSuccess;
  }
  for (const std::string& change : parsed.changes)
    std::fputs(message_line("torbanix render", change).c_str(), stderr);
  const RenderOptions& o = parsed.options;
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  std::string written;
  int status = exit_status::kSuccess;
  if (o.sweep.frames > 0) {
    // Ctrl+C keeps the finished frames; the same command with --resume
    // makes the rest.
    std::vector<std::string> again = {"torbanix", "render"};
    again.insert(again.end(), args.begin(), args.end());
    if (!o.sweep.resume) again.push_back("--resume");
    const InterruptNotice notice(
        "torbanix render: stopped; the finished frames are kept. To make "
        "the rest: " +
        shell_words(again));
    status = run_sweep(o, &written, &error);
  } else {
    status = run_render(o, &error);
    written = (o.output == "-" ? std::string("the picture to standard output") : o.output) + " (" +
              std::to_string(o.width) + "x" + std::to_string(o.height) + ")";
    if (o.tile.given()) {
      const RowBand band = tile_rows(o.tile, o.height);
      written = o.output + " (rows " + std::to_string(band.begin + 1) + " to " +
                std::to_string(band.end) + " of " + std::to_string(o.width) + "x" +
                std::to_string(o.height) + ")";
    }
  }
  if (status != exit_status::kSuccess) {
    std::fputs(message_line("torbanix render", error).c_str(), stderr);
    return status;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "torbanix render: wrote %s in %.2f s\n", written.c_str(), seconds);
  return exit_status::kSuccess;
}
