// Zoom paths: the views between two views, and keyframe files.
#include "render/zoom_path.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <string_view>

#include "sys/number.hpp"
#include "sys/shown_text.hpp"

namespace {

// The geometric steps are made of additions, multiplications and divisions
// only (each rounded as IEEE arithmetic rounds it, the same on every
// processor), not of the C library's pow, whose last bit may differ between
// libraries and processors: a farm's machines then agree on every frame's
// view, to the last bit.
constexpr double kLn2Hi = 6.93147180369123816490e-01;  // ln 2 in two parts, the high one exact
constexpr double kLn2Lo = 1.90821492927058770002e-10;  // in a product with small integers

// Natural logarithm of a positive x, as e * ln 2 + log m. For x = 8, frexp gives m = 0.5 and e =
// 4; the adjustment below makes them 1 and 3, so z is 0 and the result is 3 ln 2.
double portable_log(double x) {
  int e = 0;
  double m = std::frexp(x, &e);  // x = m * 2^e, m in [0.5, 1)
  // Moves m into the range from sqrt(1/2) to sqrt(2), centred on 1, which is what keeps z small
  // enough for the series.
  if (m < 0.70710678118654752440) {
    m *= 2;
    --e;
  }
  // log m = 2 atanh(z), |z| < 0.172: the series' terms shrink 34-fold each.
  const double z = (m - 1) / (m + 1);
  const double z2 = z * z;
  double term = z;
  double sum = 0;
  // Adds z^k / k for the odd k from 1 to 39. The number of terms is fixed, so the same operations
  // run for every x.
  for (int k = 1; k < 40; k += 2) {
    sum += term / k;
    term *= z2;
  }
  // The small parts are added together first, so that their low bits are not lost one by one
  // against the large product.
  return e * kLn2Hi + (e * kLn2Lo + 2 * sum);
}

// Splits y into k * ln 2 + r and returns 2^k * e^r. For y = 1, k is 1 and r about 0.307; the
// series gives about 1.359, which ldexp doubles to 2.718.
double portable_exp(double y) {
  const double k = std::nearbyint(y / (kLn2Hi + kLn2Lo));
  // Taking ln 2 away in two parts keeps the digits that cancellation would cost if one rounded
  // product were subtracted.
  const double r = (y - k * kLn2Hi) - k * kLn2Lo;  // |r| <= 0.35
  double term = 1;
  double sum = 1;
  for (int n = 1; n < 24; ++n) {
    term *= r / n;
    sum += term;
  }
  // Scaling by a power of two adds no rounding within the normal range of a double.
  return std::ldexp(sum, static_cast<int>(k));
}

// One axis of a zoom: the span from sa to sb by the same factor each step,
// the centre along with it so that the fixed point stays in place.
void zoom_axis(double lo_a, double hi_a, double lo_b, double hi_b, double t, double* lo,
               double* hi) {
  // Spans are signed, so a turned axis has a negative one. between_views comes here only when both
  // views are turned alike, so the ratio sb / sa is not negative.
  const double sa = hi_a - lo_a;
  const double sb = hi_b - lo_b;
  const double ca = (lo_a + hi_a) / 2;
  const double cb = (lo_b + hi_b) / 2;
  // From a span of 4 to a span of 1, t = 0.5 gives 4 * sqrt(1/4) = 2. The centre has then gone (2
  // - 4) / (1 - 4) = 2/3 of its way, not half. Equal spans would make that quotient 0/0, hence the
  // straight line for them.
  const double s = sa * portable_exp(t * portable_log(sb / sa));
  // The fixed point f satisfies (f - ca) / sa = (f - cb) / sb: the centre
  // moves in proportion to the span.
  const double c = sb == sa ? std::lerp(ca, cb, t) : ca + (cb - ca) * ((s - sa) / (sb - sa));
  *lo = c - s / 2;
  *hi = c + s / 2;
}

// Strictly more than twice: spans of 2 and 1 still count as close.
bool far_apart(double a, double b) { return std::max(a, b) > 2 * std::min(a, b); }

// Both views point into the text being parsed, so a Word must not outlive it.
struct Word {
  std::string_view name;
  std::string_view value;
  size_t column = 0;  // of the word, 1-based
};

// The only names a view line may use; the parser checks them before it builds options, so no other
// render option can be set from a path file.
constexpr std::string_view kViewNames[] = {"xmin",  "xmax", "ymin", "ymax",      "center",
                                           "width", "h",    "p",    "iterations"};

}  // namespace

std::optional<Ease> ease_from_name(const std::string& name) {
  if (name == "linear") return Ease::Linear;
  if (name == "smooth") return Ease::Smooth;
  return std::nullopt;
}

// The smooth curve is flat at both ends: t = 0.25 gives 0.15625, and t = 0.5 stays 0.5. Values at
// or beyond the ends come back unchanged, not clamped.
double eased(Ease ease, double t) {
  if (ease == Ease::Linear || t <= 0 || t >= 1) return t;
  return t * t * (3 - 2 * t);
}

// At the ends the views themselves are returned, so keyframes carry no rounding. In between,
// whatever is not interpolated here keeps the value it has in a.
FractalParams between_views(const FractalParams& a, const FractalParams& b, double t) {
  if (t <= 0) return a;
  if (t >= 1) return b;
  FractalParams v = a;
  v.h = std::lerp(a.h, b.h, t);
  v.p = std::lerp(a.p, b.p, t);
  // Rounded to the nearest whole number: halfway from 256 to 1024 is 640.
  v.iterations = static_cast<int16_t>(
      std::lround(std::lerp(static_cast<double>(a.iterations), b.iterations, t)));
  const double wa = std::fabs(a.xmax - a.xmin);
  const double wb = std::fabs(b.xmax - b.xmin);
  const double ha = std::fabs(a.ymax - a.ymin);
  const double hb = std::fabs(b.ymax - b.ymin);
  // A view turned over on the way (xmax below xmin at one end only) has no
  // zoom to follow: it moves in a straight line.
  const bool same_turn = (a.xmax < a.xmin) == (b.xmax < b.xmin) &&
                         (a.ymax < a.ymin) == (b.ymax < b.ymin);
  // One axis being far apart is enough to zoom both, so that width and height follow the same kind
  // of curve.
  if (same_turn && (far_apart(wa, wb) || far_apart(ha, hb))) {
    zoom_axis(a.xmin, a.xmax, b.xmin, b.xmax, t, &v.xmin, &v.xmax);
    zoom_axis(a.ymin, a.ymax, b.ymin, b.ymax, t, &v.ymin, &v.ymax);
  } else {
    v.xmin = std::lerp(a.xmin, b.xmin, t);
    v.xmax = std::lerp(a.xmax, b.xmax, t);
    v.ymin = std::lerp(a.ymin, b.ymin, t);
    v.ymax = std::lerp(a.ymax, b.ymax, t);
  }
  return v;
}

// The first view is a frame of its own, which no stretch counts: stretches of 120 and 48 frames
// make 169.
int32_t ZoomPath::frame_count() const {
  int32_t frames = 1;
  for (const PathStretch& s : stretches) frames += s.frames;
  return frames;
}

// Walks the stretches to the one that holds the index. With stretches of 120 and 48, index 120 is
// t = 1 of the first and so exactly views[1], and index 121 is t = 1/48 of the second. Parsed
// stretches have at least one frame, so the division is by a positive number.
FractalParams ZoomPath::frame(int32_t index) const {
  int32_t start = 0;
  for (size_t i = 0; i < stretches.size(); ++i) {
    const PathStretch& s = stretches[i];
    if (index <= start + s.frames) {
      const double t = static_cast<double>(index - start) / s.frames;
      return between_views(views[i], views[i + 1], eased(s.ease, t));
    }
    start += s.frames;
  }
  // Reached by an index past the end, or by a path of one view without stretches; views must not
  // be empty.
  return views.back();
}

// View lines and frames= lines must alternate, and last_was_view remembers which came last. The
// first item may be a frames= line, which then starts from the caller's view; the last must be a
// view. Success therefore leaves one more view than stretches, as ZoomPath::frame needs.
PathParse parse_zoom_path(const std::string& text, const std::string& name,
                          const FractalParams& start, Ease ease, const ViewLineApply& apply) {
  PathParse result;
  ZoomPath& path = result.path;
  size_t line_number = 0;
  std::string error;
  // Captures line_number by reference, so a message names the line being parsed at the time of the
  // failure. The returned path may be partly filled.
  const auto fail = [&](size_t column, const std::string& message) {
    result.ok = false;
    result.error = name + ":" + std::to_string(line_number) + ":" + std::to_string(column) + ": " +
                   message;
    return result;
  };
  bool last_was_view = false;
  FractalParams view = start;
  // Starts at 1 for the first view, in step with frame_count.
  int64_t frames = 1;
  size_t line_start = 0;
  size_t last_item_line = 1;
  // The comparison includes the size so that a last line without a newline is still read; after a
  // final newline it only adds an empty line.
  while (line_start <= text.size()) {
    size_t line_end = text.find('\n', line_start);
    if (line_end == std::string::npos) line_end = text.size();
    ++line_number;
    std::string_view line(text.data() + line_start, line_end - line_start);
    line_start = line_end + 1;
    if (const size_t hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    std::vector<Word> words;
    for (size_t at = 0; at < line.size();) {
      // Carriage returns count as blanks, so files with CRLF line ends parse alike.
      if (line[at] == ' ' || line[at] == '\t' || line[at] == '\r') {
        ++at;
        continue;
      }
      size_t end = at;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
      const std::string_view word = line.substr(at, end - at);
      // The first equals sign divides the word. An empty name is refused here, an empty value is
      // left to the later checks.
      const size_t equals = word.find('=');
      if (equals == std::string_view::npos || equals == 0)
        return fail(at + 1, "expected NAME=VALUE, not " + sys::quoted_text(word));
      words.push_back({word.substr(0, equals), word.substr(equals + 1), at + 1});
      at = end;
    }
    if (words.empty()) continue;
    last_item_line = line_number;
    // Kept per line: a name may come again on a later line, but not twice on one.
    std::set<std::string_view> seen;
    for (const Word& w : words) {
      if (!seen.insert(w.name).second)
        return fail(w.column, sys::quoted_text(w.name) + " given twice");
    }
    // frames= may stand anywhere in the line. A line with ease= alone is taken as a view line.
    if (seen.count("frames") != 0) {
      // A stretch between two views.
      PathStretch stretch{0, ease};
      for (const Word& w : words) {
        const size_t value_column = w.column + w.name.size() + 1;
        if (w.name == "frames") {
          const std::optional<long long> n = sys::parse_whole(w.value, 1, 99999);
          if (!n)
            return fail(value_column, "frames must be a whole number from 1 to 99999, not " +
                                          sys::quoted_text(w.value));
          stretch.frames = static_cast<int32_t>(*n);
        } else if (w.name == "ease") {
          const std::optional<Ease> e = ease_from_name(std::string(w.value));
          if (!e)
            return fail(value_column,
                        "ease must be linear or smooth, not " + sys::quoted_text(w.value));
          stretch.ease = *e;
        } else {
          return fail(w.column, "a frames= line takes only ease=, not " + sys::quoted_text(w.name));
        }
      }
      // At the start of the file last_was_view is false too, so the check applies only once there
      // is a stretch.
      if (!path.stretches.empty() && !last_was_view)
        return fail(words[0].column, "two frames= lines with no view between them");
      if (path.views.empty()) path.views.push_back(view);  // from the command line
      frames += stretch.frames;
      if (frames > 99999) return fail(words[0].column, "the path has more than 99999 frames");
      path.stretches.push_back(stretch);
      last_was_view = false;
      continue;
    }
    // A view.
    if (last_was_view) return fail(words[0].column, "two views need a frames=N line between them");
    std::vector<std::string> options;
    for (const Word& w : words) {
      const size_t value_column = w.column + w.name.size() + 1;
      if (std::find(std::begin(kViewNames), std::end(kViewNames), w.name) == std::end(kViewNames))
        return fail(w.column, "unknown name " + sys::quoted_text(w.name) +
                                  " (a view takes xmin xmax ymin ymax center width h p "
                                  "iterations; a stretch frames= and ease=)");
      if (w.value.find(':') != std::string_view::npos)
        return fail(value_column, "a view holds one value, not a START:END range");
      options.push_back("--" + std::string(w.name) + "=" + std::string(w.value));
      // Each option is first tried alone on a copy of the view before, so that an error can point
      // to the column of its own value.
      FractalParams scratch = view;
      const std::string wrong = apply({options.back()}, &scratch);
      if (!wrong.empty()) return fail(value_column, wrong);
    }
    // All options then go in together on the real view, as center and width belong together. An
    // error that shows only in combination points to the first word.
    const std::string wrong = apply(options, &view);
    if (!wrong.empty()) return fail(words[0].column, wrong);
    path.views.push_back(view);
    last_was_view = true;
  }
  // Errors found at the end name the last line with an item, not the blank or comment lines after
  // it.
  line_number = last_item_line;
  if (path.views.empty()) return fail(1, "the path holds no view");
  if (!last_was_view) return fail(1, "the path ends in a frames= line that leads to no view");
  result.ok = true;
  return result;
}

PathParse read_zoom_path(const std::string& file, const FractalParams& start, Ease ease,
                         const ViewLineApply& apply) {
  constexpr std::streamsize kMaxBytes = 1 << 20;
  std::ifstream in(file, std::ios::binary);
  PathParse result;
  if (!in) {
    result.error = "cannot read the path file " + sys::quoted_text(file, sys::kShownPathLimit);
    return result;
  }
  // One byte more than the limit is asked for, so a file that is too large shows itself without
  // its size being queried.
  std::string text(static_cast<size_t>(kMaxBytes) + 1, '\0');
  in.read(text.data(), kMaxBytes + 1);
  // A file shorter than the buffer sets the eof and fail bits, which is the normal case; only bad
  // means a read error.
  if (in.bad()) {
    result.error = "cannot read the path file " + sys::quoted_text(file, sys::kShownPathLimit);
    return result;
  }
  text.resize(static_cast<size_t>(in.gcount()));
  if (static_cast<std::streamsize>(text.size()) > kMaxBytes) {
    result.error = "the path file " + sys::quoted_text(file, sys::kShownPathLimit) +
                   " is larger than 1 MiB";
    return result;
  }
  return parse_zoom_path(text, file, start, ease, apply);
}
