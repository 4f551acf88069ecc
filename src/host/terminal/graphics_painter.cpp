#include "host/terminal/graphics_painter.hpp"

#include <algorithm>

#include "host/terminal/kitty.hpp"
#include "host/terminal/sixel.hpp"
#include "host/terminal/terminal_screen.hpp"
#include "pc/textmode.hpp"

namespace host {
namespace {

// Each band is its own kitty image; ids from here on are ours.
constexpr uint32_t kFirstImageId = 1000;
// Black, in a colour every terminal has (no 256 or 24-bit escapes).
constexpr char kClearScreen[] = "\x1b[0;40m\x1b[2J";

void move_to(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

}  // namespace

PicturePlacement place_picture(const CellGeometry& g, int frame_width, int frame_height) {
  PicturePlacement p;
  if (g.columns <= 0 || g.rows <= 0 || g.cell_width <= 0 || g.cell_height <= 0 ||
      frame_width <= 0 || frame_height <= 0)
    return p;
  // The whole terminal, as the half blocks fill it, but no wider than the
  // largest image it shows (each band is an image as wide as the picture).
  long area_w = 1L * g.columns * g.cell_width;
  const long area_h = 1L * g.rows * g.cell_height;
  if (g.max_width > 0) area_w = std::min(area_w, (g.max_width / g.cell_width) * 1L * g.cell_width);
  long pw = std::min(area_w, area_h * frame_width / frame_height);
  long ph = std::min(area_h, (pw * frame_height + frame_width / 2) / frame_width);
  pw = std::max(pw, 1L);
  ph = std::max(ph, 1L);
  p.picture_width = static_cast<int>(pw);
  p.picture_height = static_cast<int>(ph);
  p.columns = static_cast<int>((pw + g.cell_width - 1) / g.cell_width);
  p.rows = static_cast<int>((ph + g.cell_height - 1) / g.cell_height);
  p.width = p.columns * g.cell_width;
  p.height = p.rows * g.cell_height;
  p.picture_x = (p.width - p.picture_width) / 2;
  p.picture_y = (p.height - p.picture_height) / 2;
  p.left = std::max((g.columns - p.columns) / 2, 0);
  p.top = std::max((g.rows - p.rows) / 2, 0);
  return p;
}

std::vector<Band> picture_bands(const PicturePlacement& p, const CellGeometry& g,
                                GraphicsKind kind) {
  std::vector<Band> bands;
  if (p.rows <= 0) return bands;
  int last_first = p.rows - 1;
  if (kind == GraphicsKind::Sixel) {
    // The pixels from the band's top to the terminal's last row must hold
    // the band's height rounded up to whole sixel rows.
    const long screen_h = 1L * (g.rows - 1) * g.cell_height;
    // Example with 25 terminal rows of 16 pixels and an image of 24 rows from the top: the limit
    // is 384. One row ends at 368 + 18 = 386, two at 388, three at 336 + 48 = 384, so the bottom
    // band has three rows. If nothing fits, one band holds the whole image.
    while (last_first > 0) {
      const long top_px = 1L * (p.top + last_first) * g.cell_height;
      const long height = 1L * (p.rows - last_first) * g.cell_height;
      if (top_px + (height + 5) / 6 * 6 <= screen_h) break;
      --last_first;
    }
  }
  for (int r = 0; r < last_first; ++r) bands.push_back({r, r + 1});
  bands.push_back({last_first, p.rows});
  return bands;
}

GraphicsPainter::GraphicsPainter(GraphicsKind kind, CellGeometry geometry)
    : kind_(kind), geometry_(geometry) {}

void GraphicsPainter::resize(CellGeometry geometry) {
  geometry_ = geometry;
  invalidate();
}

void GraphicsPainter::invalidate() {
  clean_ = false;
  shown_.clear();
}

std::string GraphicsPainter::leave() {
  std::string out;
  if (kind_ == GraphicsKind::Kitty) out += kitty_delete_all();
  out += kClearScreen;
  invalidate();
  return out;
}

std::string GraphicsPainter::paint(const Frame& frame) {
  std::string out;
  // A sixel image that reaches the terminal's last row scrolls the screen
  // (as a VT340 does, to make room for the cursor below the image): the
  // picture keeps out of that row.
  CellGeometry room = geometry_;
  if (kind_ == GraphicsKind::Sixel && room.rows > 1) room.rows -= 1;
  // A monitor's 4:3, whatever the mode's lines (a 400-line text screen too).
  const PicturePlacement p = place_picture(room, 4, 3);
  if (p.width <= 0 || p.height <= 0) return out;
  const bool moved = p.left != placement_.left || p.top != placement_.top ||
                     p.width != placement_.width || p.height != placement_.height;
  if (!clean_ || moved) {
    if (kind_ == GraphicsKind::Kitty) out += kitty_delete_all();
    out += kClearScreen;
    clean_ = true;
    placement_ = p;
    shown_.clear();
  }

  // The scaled picture inside black margins.
  const std::vector<Rgb> scaled = reduce_frame(frame, p.picture_width, p.picture_height);
  if (scaled.empty()) return out;
  std::vector<Rgb> image(static_cast<std::size_t>(p.width) * p.height, Rgb{0, 0, 0});
  for (int y = 0; y < p.picture_height; ++y)
    std::copy_n(&scaled[static_cast<std::size_t>(y) * p.picture_width], p.picture_width,
                &image[static_cast<std::size_t>(y + p.picture_y) * p.width + p.picture_x]);

  const std::size_t row_pixels = static_cast<std::size_t>(p.width) * geometry_.cell_height;
  for (const Band& band : picture_bands(p, geometry_, kind_)) {
    const std::size_t from = band.first * row_pixels, to = band.last * row_pixels;
    auto same = [](const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    if (!shown_.empty() &&
        std::equal(image.begin() + from, image.begin() + to, shown_.begin() + from, same))
      continue;
    const int height = (band.last - band.first) * geometry_.cell_height;
    move_to(out, p.top + band.first, p.left);
    if (kind_ == GraphicsKind::Kitty) {
      const std::vector<Rgb> pixels(image.begin() + from, image.begin() + to);
      out += encode_kitty(pixels, p.width, height, kFirstImageId + band.first);
    } else {
      out += encode_sixel(index_colors(&image[from], p.width, height));
    }
  }
  shown_ = std::move(image);
  return out;
}

}  // namespace host
