// The options that name a view, shared by every command that draws one
// (`torbanix render`, `torbanix explore`), each defined once: its name, its
// help and the wording of each mistake. The corners, the steps and the
// iteration limit (START:END too, for a command that sweeps), --center and
// --width, --from, --scheme and --size. The rows check each value; the view
// as a whole (the form's limits, the view rule, --from's file) is checked
// after parsing (render/render_command.hpp, parse_view_command).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "sys/number.hpp"
#include "vocabulary/color_scheme.hpp"
#include "vocabulary/fractal_params.hpp"

namespace cli {

inline constexpr int16_t kDefaultScheme = SCHEME_TRUECOLOR;

// The numbers a sweep can move, in the order of their options.
enum SweepParameter : int {
  kSweepXmin,
  kSweepXmax,
  kSweepYmin,
  kSweepYmax,
  kSweepH,
  kSweepP,
  kSweepIterations,
  kSweepWidth,
  kSweepParameters
};

// The START:END values of a sweep: which numbers were given so, and the
// value each has at the last frame.
struct SweepEnds {
  std::array<bool, kSweepParameters> ranged{};
  std::array<double, kSweepParameters> end{};
};

// The view around a point (--center=X,Y --width=W): its height follows from
// the picture's shape.
struct CentreForm {
  bool centre_given = false;
  double cx = 0;
  double cy = 0;
  bool width_given = false;
  double width = 0;
};

// The corners as the user typed them, for the exact check of the view's
// width (two decimals 1e-8 apart may be a little less apart as doubles).
struct TypedView {
  sys::Decimal xmin{0}, xmax{6}, ymin{0}, ymax = *sys::Decimal::parse("4.5");
};

// What the view options note beside the values.
struct ViewNotes {
  bool corners_given = false;  // one of --xmin --xmax --ymin --ymax
  bool x_typed = false;        // --xmin or --xmax on the command line (not from --from)
  bool y_typed = false;
  std::string from;  // --from's file
};

// Where the view options put what they read.
struct ViewTargets {
  FractalParams* params;
  CentreForm* centre;
  TypedView* typed;
  ViewNotes* notes;
  SweepEnds* sweep = nullptr;  // none: the command draws single views, a value is one number
};

// --xmin --xmax --ymin --ymax --h --p --iterations.
std::vector<Option> view_number_options(const ViewTargets& to);

// --from, --center and --width, under `section`.
std::vector<Option> view_form_options(const ViewTargets& to, const std::string& section);

// --scheme=L, a letter of the scheme table; kDefaultScheme unless given.
Option scheme_option(int16_t* scheme);

// --size=WxH, each side from 1 to kMaxSide; `help` names the default.
inline constexpr int32_t kMaxSide = 16384;
Option size_option(int32_t* width, int32_t* height, const std::string& help);

// A decimal number as the view options take it, to the nearest double;
// false for anything else (no hexadecimal, infinities, NaN).
bool parse_view_number(const std::string& text, double* out);

// Splits "START:END" at its colon; false (and `start` the whole text) when
// there is none.
bool split_range(const std::string& value, std::string* start, std::string* end);

}  // namespace cli
