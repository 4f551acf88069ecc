// Graphics screens at the terminal's own pixel resolution, for terminals that
// draw images (sixel, kitty). The picture is scaled into the largest 4:3
// area of the terminal's pixels (as half blocks fill its cells),
// and cut into bands of character rows; a paint sends only the bands whose
// pixels changed since the last one, so a growing picture costs a band or
// two a frame. Free of terminal I/O, like the text painter.
#pragma once

#include <string>
#include <vector>

#include "host/common/frame.hpp"
#include "host/terminal/capabilities.hpp"

namespace host {

struct CellGeometry {
  int columns = 0;  // the terminal's size in cells
  int rows = 0;
  int cell_width = 0;  // one cell in pixels
  int cell_height = 0;
  int max_width = 0;  // the widest image the terminal shows, in pixels (0: no limit)
};

// Where the picture goes: an image of whole cells (`columns` x `rows` from
// `left`, `top`), and inside it the scaled picture, the rest black.
struct PicturePlacement {
  int left = 0, top = 0, columns = 0, rows = 0;  // cells
  int width = 0, height = 0;                     // the image in pixels
  int picture_x = 0, picture_y = 0, picture_width = 0, picture_height = 0;
};
PicturePlacement place_picture(const CellGeometry& geometry, int frame_width, int frame_height);

// The bands of the image, each [first, last) image cell rows. With sixel, a
// band's last sixel row (six pixels) must not reach into the terminal's
// last row, which would scroll the screen: the bottom band takes as many
// rows as that needs.
struct Band {
  int first = 0, last = 0;
};
std::vector<Band> picture_bands(const PicturePlacement& placement, const CellGeometry& geometry,
                                GraphicsKind kind);

class GraphicsPainter {
 public:
  GraphicsPainter(GraphicsKind kind, CellGeometry geometry);

  GraphicsKind kind() const { return kind_; }
  const CellGeometry& geometry() const { return geometry_; }
  void resize(CellGeometry geometry);
  // The terminal's contents are unknown: the next paint clears it and sends
  // every band.
  void invalidate();

  // The escape sequences that bring the terminal from what it shows to
  // `frame`; empty when nothing changed.
  std::string paint(const Frame& frame);
  // Removes the images, for a text screen or message to be written.
  std::string leave();

 private:
  GraphicsKind kind_;
  CellGeometry geometry_;
  bool clean_ = false;      // the screen was cleared and the image set up
  std::vector<Rgb> shown_;  // the image as last sent (black before)
  PicturePlacement placement_;
};

}  // namespace host
