// The explorer without its window: the view and its history, the picture
// shown for it (at once an approximate one: the last picture resampled to
// the new view, then coarse blocks, then exact rows in passes from coarse to
// fine), the status line and saving. A host feeds it the person's moves and
// shows picture() whenever update() says it changed; nothing here waits for
// the rows, which the workers compute.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "explore/frame_job.hpp"
#include "explore/row_workers.hpp"
#include "explore/view.hpp"
#include "vocabulary/palette.hpp"

namespace explore {

inline constexpr std::size_t kHistoryLength = 1000;

// What a save did: the file and the matching render command, or why not.
struct SaveResult {
  bool ok = false;
  std::string file;
  std::string command;
  std::string error;
};

class Explorer {
 public:
  // A picture of width x height pixels of `start`, computed by `threads`
  // workers (0: one per core).
  Explorer(const View& start, int32_t width, int32_t height, int threads,
           Kernel kernel = Kernel::kAuto);

  // ---- moves: each is one step of the history, but for a drag's further
  // steps. Positions are pixels from the picture's top left corner.
  void resize(int32_t width, int32_t height);  // the same view in a new shape
  // > 0 zooms in; `record` false continues the move before (a spin of the
  // wheel is one move).
  void zoom_at(double px, double py, double notches, bool record = true);
  void zoom_step(double notches);               // about the centre
  void drag(double dx, double dy, bool first);  // the view follows the pointer
  void pan_step(int right, int down);           // an eighth of the picture
  void zoom_box(double x0, double y0, double x1, double y1);
  void home();                            // the default view, the steps and scheme kept
  void step_h(int direction, bool fine);  // +1 raises, -1 lowers; fine: 1e-4, else 1e-2
  void step_p(int direction, bool fine);
  void halve_iterations();
  void double_iterations();
  void set_scheme(int16_t scheme);
  bool undo();
  bool redo();
  void toggle_status() { status_shown_ = !status_shown_; }

  // Takes the workers' progress into the picture; true when it changed.
  bool update();
  const std::vector<uint8_t>& picture() const { return display_; }  // RGB, top row first
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // Every pixel exact: the picture is render's for drawn().
  bool standing() const { return standing_; }
  // How long the last exact picture took, from its view to its last row.
  double exact_seconds() const { return exact_seconds_; }
  const View& view() const { return view_; }
  FractalParams drawn() const { return drawn_params(view_, width_, height_); }

  // The status line (empty when hidden); what the last limit or save said
  // stays on it until the next move.
  std::string status() const;
  bool status_shown() const { return status_shown_; }
  // `torbanix render ...` of the view as drawn, writing `output`.
  std::string render_command(const std::string& output) const;

  // Saves the exact picture as soon as it stands (at once if it does); the
  // result comes from take_save_result().
  void request_save();
  std::optional<SaveResult> take_save_result();

 private:
  void move_to(View next, bool record);
  void step(double View::*field, const char* name, int direction, bool fine);
  bool travel(std::deque<View>& from, std::deque<View>& to, const char* nothing);
  void restart();
  void resample_from(const std::vector<uint8_t>& old, const FractalParams& was, int32_t old_w,
                     int32_t old_h);
  void paint_row(int32_t y, const int16_t* indices, int quality);
  void paint_coarse(int32_t row);
  SaveResult save();

  View view_;
  int32_t width_;
  int32_t height_;
  std::deque<View> undo_;
  std::deque<View> redo_;
  std::string note_;  // what the last limit or save said
  bool status_shown_ = true;

  Kernel kernel_;
  RowWorkers workers_;
  std::shared_ptr<FrameJob> job_;
  std::array<std::array<uint8_t, 3>, kPaletteSize> colours_{};  // of each index on its own
  int16_t colours_scheme_ = -1;
  std::vector<uint8_t> display_;
  FractalParams display_params_{};  // what display_ shows, at width_ x height_
  std::vector<uint8_t> row_quality_;
  std::vector<uint8_t> coarse_painted_;
  std::vector<uint8_t> exact_painted_;
  bool standing_ = false;
  double exact_seconds_ = 0;
  bool save_pending_ = false;
  std::optional<SaveResult> save_result_;
};

}  // namespace explore
