// The explorer's view, history, picture and status.
#include "explore/explorer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include "explore/saving.hpp"
#include "render/png_parameters.hpp"
#include "render/scheme_colours.hpp"
#include "schemes/scheme_rules.hpp"

namespace explore {

namespace {

// How good a row of the picture is: resampled from the picture before,
// from the coarse blocks, standing in from an exact row of a pass of
// stride 8, 4 or 2 above it, or exact.
constexpr uint8_t kResampled = 0;
constexpr uint8_t kCoarse = 1;
constexpr uint8_t kExact = 5;

uint8_t stand_in_quality(int32_t stride) { return stride >= 8 ? 2 : stride >= 4 ? 3 : 4; }

constexpr double kFineStep = 1e-4;
constexpr double kStep = 1e-2;
constexpr double kStepsPerUnit = 1e4;  // both steps are whole numbers of 1e-4
constexpr int32_t kPanFraction = 8;
// A box with a side shorter than this many pixels is ignored by zoom_box, so a right click with a
// slight tremble does not zoom.
constexpr double kMinBoxPixels = 4;

char scheme_letter(int16_t scheme) {
  const SchemeRule* rule = scheme_rule(scheme);
  return rule != nullptr ? rule->letter : '?';
}

// A step from `value` on the grid of 1e-4, so that 0.5 - 0.01 is the
// double nearest 0.49 and the status line and the render command read
// 0.49; nullopt when it would leave 0 < value < 1.
std::optional<double> stepped(double value, int direction, bool fine) {
  const double step = fine ? kFineStep : kStep;
  // Rounding also brings a value from off the grid onto it: 0.01234 one fine step up is 124.4
  // units, rounded to 124, so 0.0124.
  const double units = std::round((value + direction * step) * kStepsPerUnit);
  const double next = units / kStepsPerUnit;
  // The ends themselves are refused: from 0.01 a coarse step down gives 0 and so nullopt.
  if (!(next > 0.0 && next < 1.0)) return std::nullopt;
  return next;
}

// Enough decimals to tell the centre of a view of this width apart from
// its neighbours.
int centre_decimals(double width) {
  // A width of 6 gives ceil(-0.78) + 3 = 3 decimals, a width of 0.002 gives ceil(2.70) + 3 = 6.
  // The clamp keeps 3 for very wide views and stops at 16, about as far as a double's digits go
  // near 1.
  const int digits = static_cast<int>(std::ceil(-std::log10(width))) + 3;
  return std::clamp(digits, 3, 16);
}

}  // namespace

// The view is brought inside the limits before anything is derived from it. restart() resamples
// the picture in hand, so a black one of the right size and its parameters must exist first.
Explorer::Explorer(const View& start, int32_t width, int32_t height, int threads, Kernel kernel)
    : view_(start), width_(width), height_(height), kernel_(kernel), workers_(threads) {
  note_ = limit_text(keep_inside(&view_, width_, height_));
  display_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3, 0);
  display_params_ = drawn();
  restart();
}

// The common way to a new view for zooms, drags and changed settings. With `record` false the
// history is left alone, which lets a whole gesture count as one step. The note is replaced even
// when the view does not move, so a caller with a message of its own must set it afterwards.
void Explorer::move_to(View next, bool record) {
  const Limit limit = keep_inside(&next, width_, height_);
  note_ = limit_text(limit);
  if (next == view_) return;  // held at a limit: nothing moves
  if (record) {
    // The oldest view drops out once the history is full. A new move clears the redo list, whose
    // views led on from a state that has now been left.
    undo_.push_back(view_);
    if (undo_.size() > kHistoryLength) undo_.pop_front();
    redo_.clear();
  }
  view_ = next;
  restart();
}

void Explorer::restart() {
  const FractalParams params = drawn();
  // The palette is computed again only when the scheme changes; pans and zooms reuse it.
  if (colours_scheme_ != view_.scheme) {
    const SchemeColours scheme(view_.scheme, 1);
    for (int16_t i = 0; i < kPaletteSize; ++i)
      colours_[static_cast<size_t>(i)] = scheme.colour_alone(i);
    colours_scheme_ = view_.scheme;
  }
  // The picture in hand, moved to the new view, stands until better rows
  // come.
  const std::vector<uint8_t> old = std::move(display_);
  // Needs display_ to be width_ by height_ already and display_params_ to describe it still; that
  // is why the parameters are replaced only on the next line.
  resample_from(old, display_params_, width_, height_);
  display_params_ = params;
  job_ = std::make_shared<FrameJob>(params, width_, height_, view_.scheme, kernel_);
  // Every row falls back to the lowest quality, so anything the new job delivers may paint over
  // the resampled picture. The two lists of painted flags are sized by the new job and belong to
  // it alone.
  row_quality_.assign(static_cast<size_t>(height_), kResampled);
  coarse_painted_.assign(static_cast<size_t>(job_->coarse_height()), 0);
  exact_painted_.assign(static_cast<size_t>(job_->exact_row_count()), 0);
  standing_ = false;
  workers_.start(job_);
}

void Explorer::resample_from(const std::vector<uint8_t>& old, const FractalParams& was,
                             int32_t old_w, int32_t old_h) {
  const FractalParams now = drawn();
  // Starts black; pixels that lie outside the old view stay so.
  display_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3, 0);
  // Nearest pixel of the old picture, column by column and row by row.
  std::vector<int32_t> column(static_cast<size_t>(width_));
  std::vector<int32_t> row(static_cast<size_t>(height_));
  const double old_dx = (was.xmax - was.xmin) / old_w;
  const double old_dy = (was.ymax - was.ymin) / old_h;
  const double dx = (now.xmax - now.xmin) / width_;
  const double dy = (now.ymax - now.ymin) / height_;
  for (int32_t x = 0; x < width_; ++x) {
    // Takes the centre of the new pixel to its place in the old picture. Zooming from 0..6 to 3..6
    // at 600 columns, column 0 lies at 3.0025, and 3.0025 / 0.01 = 300.25 picks old column 300.
    const double at = std::floor((now.xmin + (x + 0.5) * dx - was.xmin) / old_dx);
    // The range is tested on the double, before the cast, since converting a value that does not
    // fit int32_t is undefined.
    column[static_cast<size_t>(x)] = at >= 0 && at < old_w ? static_cast<int32_t>(at) : -1;
  }
  for (int32_t y = 0; y < height_; ++y) {
    // Measured down from ymax, because row 0 is the top of the picture while y grows upwards.
    const double at = std::floor((was.ymax - (now.ymax - (y + 0.5) * dy)) / old_dy);
    row[static_cast<size_t>(y)] = at >= 0 && at < old_h ? static_cast<int32_t>(at) : -1;
  }
  for (int32_t y = 0; y < height_; ++y) {
    const int32_t from_y = row[static_cast<size_t>(y)];
    if (from_y < 0) continue;
    const uint8_t* src = old.data() + static_cast<size_t>(from_y) * static_cast<size_t>(old_w) * 3;
    uint8_t* dst = display_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_) * 3;
    for (int32_t x = 0; x < width_; ++x) {
      const int32_t from_x = column[static_cast<size_t>(x)];
      if (from_x < 0) continue;
      std::copy_n(src + static_cast<size_t>(from_x) * 3, 3, dst + static_cast<size_t>(x) * 3);
    }
  }
}

// Paints without asking what stands there, so callers compare qualities first unless the row is
// exact. `indices` must hold width_ entries, each a valid palette index.
void Explorer::paint_row(int32_t y, const int16_t* indices, int quality) {
  uint8_t* dst = display_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_) * 3;
  for (int32_t x = 0; x < width_; ++x) {
    const auto& c = colours_[static_cast<size_t>(indices[x])];
    std::copy_n(c.data(), 3, dst + static_cast<size_t>(x) * 3);
  }
  row_quality_[static_cast<size_t>(y)] = static_cast<uint8_t>(quality);
}

void Explorer::paint_coarse(int32_t row) {
  const int16_t* blocks = job_->coarse_row(row);
  for (int32_t j = row * kCoarseBlock; j < std::min(height_, (row + 1) * kCoarseBlock); ++j) {
    // Coarse rows count from the bottom of the picture, display rows from the top: at height 960,
    // j = 0 is row 959. The min in the loop cuts off a topmost block that reaches past the
    // picture.
    const int32_t y = height_ - 1 - j;
    if (row_quality_[static_cast<size_t>(y)] >= kCoarse) continue;
    uint8_t* dst = display_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_) * 3;
    for (int32_t x = 0; x < width_; ++x) {
      const auto& c = colours_[static_cast<size_t>(blocks[x / kCoarseBlock])];
      std::copy_n(c.data(), 3, dst + static_cast<size_t>(x) * 3);
    }
    row_quality_[static_cast<size_t>(y)] = kCoarse;
  }
}

// To be called again and again while a picture is computed: it paints the rows finished since the
// last call and returns true when the picture or the note changed. Nothing appears on the screen's
// picture without it, and a requested save is carried out here too.
bool Explorer::update() {
  bool changed = false;
  if (!standing_) {
    for (int32_t r = 0; r < job_->coarse_height(); ++r) {
      // The painted flag makes each finished row cost its painting once, however often update()
      // runs.
      if (coarse_painted_[static_cast<size_t>(r)] || !job_->coarse_row_done(r)) continue;
      coarse_painted_[static_cast<size_t>(r)] = 1;
      paint_coarse(r);
      changed = true;
    }
    for (int32_t n = 0; n < job_->exact_row_count(); ++n) {
      if (exact_painted_[static_cast<size_t>(n)] || !job_->exact_row_done(n)) continue;
      exact_painted_[static_cast<size_t>(n)] = 1;
      const int32_t y = job_->exact_row_at(n);
      const int32_t stride = job_->exact_stride_at(n);
      const int16_t* indices = job_->exact_indices(y);
      paint_row(y, indices, kExact);
      // An exact row fills the gap down to the next row of its pass: with stride 8, row 16 also
      // stands in for rows 17 to 23. With stride 1 the loop is empty.
      for (int32_t below = y + 1; below < std::min(height_, y + stride); ++below) {
        if (row_quality_[static_cast<size_t>(below)] < stand_in_quality(stride))
          paint_row(below, indices, stand_in_quality(stride));
      }
      changed = true;
    }
    if (job_->complete()) {
      // The job's finished picture replaces the patchwork as a whole, so what stands, and what a
      // save writes, is the same picture.
      display_ = job_->picture();
      standing_ = true;
      exact_seconds_ = job_->seconds();
      changed = true;
    }
  }
  // Placed after the completion test, so a save that was waiting is done in the very call that
  // sees the picture become exact.
  if (standing_ && save_pending_) {
    save_pending_ = false;
    save_result_ = save();
    note_ = save_result_->ok ? "saved " + save_result_->file : save_result_->error;
    changed = true;
  }
  return changed;
}

void Explorer::resize(int32_t width, int32_t height) {
  if (width == width_ && height == height_) return;
  // The old pixels, parameters and size are kept together before the members change, since
  // resample_from needs all of them to read the old picture.
  const std::vector<uint8_t> old = std::move(display_);
  const FractalParams was = display_params_;
  const int32_t old_w = width_;
  const int32_t old_h = height_;
  width_ = width;
  height_ = height;
  note_ = limit_text(keep_inside(&view_, width_, height_));
  // restart() takes display_ to have the new size, so it is brought there first; the resampling
  // inside restart() then maps the picture onto its own view.
  resample_from(old, was, old_w, old_h);
  display_params_ = drawn();
  restart();
}

void Explorer::zoom_at(double px, double py, double notches, bool record) {
  // The plane point is taken from the old view before the spans change; it is the fixed point of
  // the zoom.
  const PlanePoint at = plane_point(view_, width_, height_, px, py);
  View next = view_;
  const double factor = std::pow(2.0, -notches / 4);  // four notches: exactly twice
  next.span_x *= factor;
  next.span_y *= factor;
  // The point under the pointer stays there.
  const FractalParams p = drawn_params(next, width_, height_);
  // The drawn rectangle is measured rather than the spans, as the pointer's fraction refers to
  // what is drawn. With centre 3 and width 6 the pointer at a quarter stands on 1.5; at width 3
  // the centre becomes 1.5 + 0.25 * 3 = 2.25, and a quarter from the left is 1.5 again.
  const double w = p.xmax - p.xmin;
  const double h = p.ymax - p.ymin;
  next.cx = at.x - (px / width_ - 0.5) * w;
  next.cy = at.y + (py / height_ - 0.5) * h;
  move_to(next, record);
}

void Explorer::zoom_step(double notches) { zoom_at(width_ / 2.0, height_ / 2.0, notches); }

// Shifts the view against the pointer so that the picture follows it: 128 pixels to the right of
// 1280, at width 6, lower cx by 0.6. Only the call with `first` set records the view, so one undo
// takes back the whole drag.
void Explorer::drag(double dx, double dy, bool first) {
  const FractalParams p = drawn();
  View next = view_;
  next.cx -= dx * (p.xmax - p.xmin) / width_;
  next.cy += dy * (p.ymax - p.ymin) / height_;
  move_to(next, first);
}

// The signs are turned because drag() moves the picture and this moves the view: one step right is
// a drag of an eighth of the width to the left.
void Explorer::pan_step(int right, int down) {
  drag(-static_cast<double>(right) * width_ / kPanFraction,
       -static_cast<double>(down) * height_ / kPanFraction, true);
}

void Explorer::zoom_box(double x0, double y0, double x1, double y1) {
  if (std::fabs(x1 - x0) < kMinBoxPixels || std::fabs(y1 - y0) < kMinBoxPixels) return;
  // min and max put the corners in order, so the box may be drawn in any direction. `a` is the top
  // left, with the larger y, hence a.y - b.y for a positive span.
  const PlanePoint a = plane_point(view_, width_, height_, std::min(x0, x1), std::min(y0, y1));
  const PlanePoint b = plane_point(view_, width_, height_, std::max(x0, x1), std::max(y0, y1));
  View next = view_;
  next.cx = (a.x + b.x) / 2;
  next.cy = (a.y + b.y) / 2;
  next.span_x = b.x - a.x;
  next.span_y = a.y - b.y;
  move_to(next, true);
}

// Only centre and spans return to the defaults of View; steps, iterations and scheme stay as set.
void Explorer::home() {
  View next;
  next.h = view_.h;
  next.p = view_.p;
  next.iterations = view_.iterations;
  next.scheme = view_.scheme;
  move_to(next, true);
}

void Explorer::step_h(int direction, bool fine) { step(&View::h, "h", direction, fine); }

void Explorer::step_p(int direction, bool fine) { step(&View::p, "p", direction, fine); }

void Explorer::step(double View::*field, const char* name, int direction, bool fine) {
  // A refused step leaves view, history and the running job alone and only explains itself in the
  // note.
  const std::optional<double> value = stepped(view_.*field, direction, fine);
  if (!value) {
    note_ = std::string(name) + " stays between 0 and 1";
    return;
  }
  View next = view_;
  next.*field = *value;
  move_to(next, true);
}

void Explorer::halve_iterations() {
  View next = view_;
  next.iterations = static_cast<int16_t>(std::max<int>(kMinIterations, view_.iterations / 2));
  move_to(next, true);
  // Set after move_to, which overwrites the note. Arriving at the minimum shows the message as
  // well: 3 / 2 gives 1.
  if (next.iterations == kMinIterations && view_.iterations == kMinIterations)
    note_ = "1 iteration at least";
}

void Explorer::double_iterations() {
  View next = view_;
  // The product is an int and is capped before the cast: 1500 becomes 2048, not 3000.
  next.iterations = static_cast<int16_t>(std::min<int>(kMaxIterations, view_.iterations * 2));
  move_to(next, true);
  if (view_.iterations == kMaxIterations) note_ = "2048 iterations at most";
}

void Explorer::set_scheme(int16_t scheme) {
  View next = view_;
  next.scheme = scheme;
  move_to(next, true);
}

bool Explorer::undo() { return travel(undo_, redo_, "nothing to undo"); }

bool Explorer::redo() { return travel(redo_, undo_, "nothing to redo"); }

// Back or forward in the history: the view at the end of `from` comes, the
// one in hand goes to the end of `to`.
bool Explorer::travel(std::deque<View>& from, std::deque<View>& to, const char* nothing) {
  if (from.empty()) {
    note_ = nothing;
    return false;
  }
  to.push_back(view_);
  view_ = from.back();
  from.pop_back();
  // The window may have changed its size since this view was stored, so the limits are applied
  // again.
  note_ = limit_text(keep_inside(&view_, width_, height_));
  restart();
  return true;
}

std::string Explorer::status() const {
  if (!status_shown_) return "";
  const FractalParams p = drawn();
  const double w = p.xmax - p.xmin;
  // The decimals follow the width drawn, so the centre shows more digits the deeper the zoom.
  const int decimals = centre_decimals(w);
  char text[512];
  std::snprintf(text, sizeof text,
                "centre %.*f, %.*f  width %.6g  h %s  p %s  iterations %d  scheme %c", decimals,
                (p.xmin + p.xmax) / 2, decimals, (p.ymin + p.ymax) / 2, w,
                exact_decimal(p.h).c_str(), exact_decimal(p.p).c_str(), p.iterations,
                scheme_letter(view_.scheme));
  std::string line = text;
  if (standing_) {
    char exact[64];
    std::snprintf(exact, sizeof exact, "  exact in %.3f s", exact_seconds_);
    line += exact;
  } else {
    line += "  computing";
  }
  if (!note_.empty()) line += "  - " + note_;
  return line;
}

// Writes the corners actually drawn, in exact decimals, together with size and scheme, so the
// command does not depend on rounded figures like those in the status line.
std::string Explorer::render_command(const std::string& output) const {
  const FractalParams p = drawn();
  return "torbanix render --xmin=" + exact_decimal(p.xmin) + " --xmax=" + exact_decimal(p.xmax) +
         " --ymin=" + exact_decimal(p.ymin) + " --ymax=" + exact_decimal(p.ymax) +
         " --h=" + exact_decimal(p.h) + " --p=" + exact_decimal(p.p) +
         " --iterations=" + std::to_string(p.iterations) + " --size=" + std::to_string(width_) +
         "x" + std::to_string(height_) + " --scheme=" + scheme_letter(view_.scheme) +
         " --output=" + output;
}

void Explorer::request_save() {
  // Only leaves a mark; update() does the saving, at its next call if the picture already stands.
  save_pending_ = true;
  if (!standing_) note_ = "saving when the picture is exact";
}

std::optional<SaveResult> Explorer::take_save_result() {
  std::optional<SaveResult> result = std::move(save_result_);
  // Moving from an optional leaves it holding a moved-from value, so it is reset; otherwise the
  // next call would hand out a result again.
  save_result_.reset();
  return result;
}

// Needs a complete job, which update() makes sure of. An empty file name means failure, with the
// reason in `error`; the command is filled in only on success.
SaveResult Explorer::save() {
  SaveResult result;
  result.file = save_picture(job_->picture(), job_->params(), width_, height_, view_.scheme,
                             std::time(nullptr), &result.error);
  result.ok = !result.file.empty();
  if (result.ok) result.command = render_command(result.file);
  return result;
}

}  // namespace explore
