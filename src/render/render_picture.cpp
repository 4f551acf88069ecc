// A picture of `render`'s options: its rows computed by a row pipeline,
// coloured by the scheme and written row by row to the picture's format.
#include <optional>
#include <vector>

#include "fractal/kernel.hpp"
#include "fractal/row_pipeline.hpp"
#include "render/png_parameters.hpp"
#include "render/progress.hpp"
#include "render/render_command.hpp"
#include "render/scheme_colours.hpp"
#include "sys/exit_status.hpp"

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
