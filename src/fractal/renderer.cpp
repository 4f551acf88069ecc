// The Volterra-Lotka renderer: set-up of the mode, the pixel loops with a key
// poll after every row, and the finish of the picture.
#include "fractal/renderer.hpp"

#include <cstdint>
#include <optional>

#include "app/console.hpp"
#include "app/state.hpp"
#include "export/tga.hpp"
#include "fractal/kernel.hpp"
#include "fractal/palette.hpp"
#include "fractal/row_pipeline.hpp"
#include "pc/machine.hpp"
#include "screens/screens.hpp"
#include "video/display.hpp"

namespace {

constexpr int16_t kTabKey = 9;

// The program's own, owned by main.
RowSource* program_rows = nullptr;

RenderMode current_render_mode() {
  if (app_state.intro_render != 0) return RENDER_INTRO;
  if (app_state.thumbnail_render != 0) return RENDER_THUMBNAIL;
  return RENDER_FULL;
}

void end_of_picture_chord() {
  speaker_on(220);
  wait_ms(100);
  speaker_on(272);
  wait_ms(100);
  speaker_on(324);
  wait_ms(100);
  speaker_on(440);
  wait_ms(100);
  speaker_off();
}

}  // namespace

void set_program_rows(RowSource* rows) { program_rows = rows; }

void render_fractal() {
  const RenderMode mode = current_render_mode();
  FractalParams& params = app_state.params;

  // The mode's fixed view, rows and columns.
  int16_t first_row = 0;
  int16_t end_row = display_info.y_res;
  int16_t first_column = 0;
  int16_t end_column = display_info.x_res;
  if (mode == RENDER_INTRO) {
    params.xmin = -1.25;
    params.xmax = 5.0;
    params.ymin = -1.5;
    params.ymax = 3.5;
    params.h = 0.739;
    params.p = 0.739;
    params.iterations = 128;
    first_row = 160;
    end_row = 360;
    first_column = 156;
    end_column = 484;
  } else if (mode == RENDER_THUMBNAIL) {
    params.xmin = 0.0;
    params.xmax = 48.0;
    params.ymin = 0.0;
    params.ymax = 36.0;
    params.h = 0.65;
    params.iterations = 64;
    display_info.x_res = 640;
    display_info.y_res = 480;
    first_row = 0;
    end_row = 60;
    first_column = 0;
    end_column = 80;
  }

  const RenderView view = make_render_view(params, display_info.x_res, display_info.y_res);
  int16_t stopped_by_key = 0;

  {
    // Worker threads compute the rows ahead; the pixels still go out here, in
    // the program's order, with the key poll after every row.
    std::optional<RowPipeline> own_rows;
    RowSource& rows = program_rows != nullptr ? *program_rows
                                              : own_rows.emplace(default_kernel(), 0);
    rows.start(
        RowPlan{view, first_row, 1, end_row - first_row, first_column, end_column - first_column});
    RowsGuard stop_rows(rows);
    for (int16_t j = first_row; j < end_row; ++j) {
      const int16_t* indices = rows.next_row();
      for (int16_t k = first_column; k < end_column; ++k) {
        app_state.color_index = indices[k - first_column];
        const PaletteEntry& entry = app_state.palette[static_cast<size_t>(app_state.color_index)];
        app_state.pixel_red = entry.red;
        app_state.pixel_green = entry.green;
        app_state.pixel_blue = entry.blue;
        if (mode == RENDER_THUMBNAIL) {
          app_state.thumbnails[app_state.thumbnail_pos] = static_cast<uint8_t>(quantized_index());
          ++app_state.thumbnail_pos;
        } else {
          put_pixel(k, static_cast<int16_t>(display_info.y_res - 1 - j),
                    static_cast<int16_t>(app_state.pixel_red),
                    static_cast<int16_t>(app_state.pixel_green),
                    static_cast<int16_t>(app_state.pixel_blue));
        }
      }
      // For the hosts' --speed: the row's work on a period machine, its
      // pixels times the iteration limit (the orbits that stay run to it).
      pc::account_work(static_cast<uint64_t>(end_column - first_column) *
                       static_cast<uint64_t>(params.iterations));
      if (key_waiting() != 0) {
        stopped_by_key = 1;
        break;
      }
    }
  }

  // A thumbnail stopped by a key leaves thumbnail_pos short of its slot's
  // end; prepare_thumbnails then draws that thumbnail again from the start of
  // its slot, so every thumbnail stays whole and in its own 4800 bytes.

  if (mode == RENDER_FULL) {
    // Tells the machine's hosts that the screen holds a whole picture (so a
    // screenshot can name its parameters); nothing the program sees.
    if (stopped_by_key == 0) pc::picture_finished();
    end_of_picture_chord();
    if (stopped_by_key != 0) read_key();  // the key that stopped the picture
    const int16_t key = read_key();
    if (key == kTabKey) {
      save_snapshot();
      show_save_status();
    }
    summary_screen();
  } else if (stopped_by_key != 0) {
    read_key();
  }
}
