/*
 * Turns text screens, picture frames and messages into grids of cell looks, and those into the
 * escape sequences that bring the terminal up to date. The paint methods each build a block of
 * looks and hand it to paint_block, which centres nothing itself but places the block, fills the
 * margin and compares the result with shadow_. Only cells that differ are sent, and shadow_ is
 * updated while the bytes are being built. The returned strings therefore have to reach the
 * terminal completely and in order; when its contents are no longer known, invalidate or resize
 * must come before the next paint.
 */
#include "host/terminal/terminal_screen.hpp"

#include <algorithm>
#include <cstring>

#include "host/common/cp437.hpp"
#include "host/terminal/text_overlay.hpp"
#include "pc/font_rom.hpp"

namespace host {
namespace {

// The foreground colours the upper half of the cell and the background the lower, so one cell
// shows two pixels.
constexpr char32_t kUpperHalfBlock = U'\u2580';
constexpr TermColor kUnknownColor = 0xFFFFFFFFu;

// Glyphs that some terminals draw two cells wide (emoji-like symbols): after
// one of them the cursor is placed again rather than trusted.
// A blank shows only its background, so its foreground colour does not
// matter.
bool looks_alike(const CellLook& a, const CellLook& b) {
  if (a.glyph != b.glyph || a.bg != b.bg) return false;
  return a.fg == b.fg || a.glyph == U' ';
}

// Printable ASCII, U+00A0 to U+03FF, and the box-drawing and block characters. Symbols such as
// U+263A fall outside and cost a cursor move after them.
bool surely_narrow(char32_t c) {
  return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0x3FF) || (c >= 0x2500 && c <= 0x259F);
}

void append_number(std::string& out, uint32_t n) { out += std::to_string(n); }

// The SGR parameters selecting `c` as foreground (`base` 30) or background (40).
void append_color(std::string& out, TermColor c, uint32_t base) {
  // The flags are tested before the plain index ranges, since a flagged value is not an index.
  // Default gives 39 or 49.
  if (c & kTermDefault) {
    append_number(out, base + 9);
  } else if (c & kTermRgbFlag) {
    append_number(out, base + 8);
    out += ";2;";
    append_number(out, (c >> 16) & 0xFF);
    out += ';';
    append_number(out, (c >> 8) & 0xFF);
    out += ';';
    append_number(out, c & 0xFF);
  } else if (c < 8) {
    append_number(out, base + c);
  } else if (c < 16) {
    // The bright colours have their own codes: index 12 gives 94 as foreground (30 + 60 + 4) and
    // 104 as background.
    append_number(out, base + 60 + (c - 8));
  } else {
    append_number(out, base + 8);
    out += ";5;";
    append_number(out, c);
  }
}

// The squared distance is enough for comparing and needs no root; its largest value, 3 * 255 *
// 255, fits an int.
int distance2(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

ColorDepth depth_of(bool truecolor) {
  return truecolor ? ColorDepth::TrueColor : ColorDepth::Palette256;
}

TermColor color_of(Rgb c, ColorDepth depth) {
  switch (depth) {
    case ColorDepth::TrueColor: return term_rgb(c.r, c.g, c.b);
    case ColorDepth::Palette256: return term_index(nearest_palette_256(c));
    case ColorDepth::Ansi16: break;
  }
  return term_index(nearest_ansi_16(c));
}

bool blank_glyph(uint8_t character) {
  return character == 0x00 || character == 0x20 || character == 0xFF;
}

}  // namespace

// Compares the best entry of the 6x6x6 cube with the best of the 24 greys and takes the closer,
// the cube on a tie. Mid-grey 128,128,128 gets cube level 2 (135) on each channel, a distance of
// 147; its grey step is (128 - 3) / 10 = 12, value 128, distance 0, so the result is 232 + 12 =
// 244. Indices 0 to 15 are not returned, as terminals may recolour them.
uint8_t nearest_palette_256(Rgb c) {
  static constexpr uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  // The limits lie midway between neighbouring levels: 48 between 0 and 95, 115 between 95 and
  // 135, then one every 40. So 154 gives level 2 and 155 gives level 3.
  auto level = [](uint8_t v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  const int ri = level(c.r), gi = level(c.g), bi = level(c.b);
  const Rgb cube{kLevels[ri], kLevels[gi], kLevels[bi]};
  const int grey = (c.r + c.g + c.b) / 3;
  const int gk = std::clamp((grey - 3) / 10, 0, 23);
  const uint8_t gv = static_cast<uint8_t>(8 + 10 * gk);
  const Rgb grey_rgb{gv, gv, gv};
  if (distance2(c, grey_rgb) < distance2(c, cube)) return static_cast<uint8_t>(232 + gk);
  return static_cast<uint8_t>(16 + 36 * ri + 6 * gi + bi);
}

// Searches in the order of text_color and translates the winner to terminal numbering at the end.
// On a tie the lower index stays.
uint8_t nearest_ansi_16(Rgb c) {
  int best = 0, best_distance = distance2(c, text_color(0));
  for (int i = 1; i < 16; ++i) {
    const int d = distance2(c, text_color(i));
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return ansi_index_of_text_color(best);
}

// The two numberings have red and blue swapped, that is bits 0 and 2, while the brightness bit 8
// keeps its place. Index 14 becomes 3 + 8 = 11, and 9 becomes 4 + 8 = 12.
uint8_t ansi_index_of_text_color(int vga_index) {
  static constexpr uint8_t kAnsiOfVga[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return static_cast<uint8_t>(kAnsiOfVga[vga_index & 7] + (vga_index & 8));
}

bool terminal_has_truecolor(const char* colorterm) {
  return colorterm != nullptr &&
         (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

std::vector<CellLook> text_looks(const std::vector<pc::TextCell>& cells, bool blink_visible,
                                 bool truecolor) {
  return text_looks(cells, blink_visible, depth_of(truecolor));
}

// Only an outer row can go, because the remaining rows then stay adjacent. The top row is tried
// first; -1 means that neither is blank or that the screen is incomplete. Attributes are not
// looked at, so a blank row with a coloured background counts as blank.
int droppable_text_row(const std::vector<pc::TextCell>& cells) {
  if (cells.size() < static_cast<std::size_t>(pc::kTextColumns) * pc::kTextRows) return -1;
  auto blank = [&cells](int row) {
    for (int c = 0; c < pc::kTextColumns; ++c)
      if (!blank_glyph(cells[static_cast<std::size_t>(row) * pc::kTextColumns + c].character))
        return false;
    return true;
  };
  if (blank(0)) return 0;
  if (blank(pc::kTextRows - 1)) return pc::kTextRows - 1;
  return -1;
}

std::vector<CellLook> text_looks(const std::vector<pc::TextCell>& cells, bool blink_visible,
                                 ColorDepth depth) {
  const bool truecolor = depth == ColorDepth::TrueColor;
  auto color = [truecolor](int index) {
    // Both palette depths use the terminal's own first 16 colours for text, without a
    // nearest-colour search.
    if (!truecolor) return term_index(ansi_index_of_text_color(index));
    const Rgb c = text_color(index);
    return term_rgb(c.r, c.g, c.b);
  };
  std::vector<CellLook> looks;
  looks.reserve(cells.size());
  for (const pc::TextCell& cell : cells) {
    CellLook look;
    // Bits 4 to 6 hold the background and bit 7 the blinking, so only eight backgrounds exist.
    // Attribute 0x9E is colour 14 on background 1, blinking; in the hidden phase only the
    // background remains.
    look.bg = color((cell.attribute >> 4) & 7);
    if ((cell.attribute & 0x80) && !blink_visible) {
      look.glyph = U' ';
      look.fg = look.bg;
    } else {
      look.glyph = cp437_to_unicode(cell.character);
      look.fg = color(cell.attribute & 15);
    }
    looks.push_back(look);
  }
  return looks;
}

// Finds the largest size in cells that keeps the frame's proportions, at least 1x1, or the empty
// default for sizes that are not positive. A 640x400 frame on 80x24 cells: the width is 2 * 24 *
// 640 / 400 = 76, the height (76 * 400 + 640) / 1280 = 24. Adding frame_width rounds the height to
// the nearest row.
PictureSize picture_size(int frame_width, int frame_height, int columns, int rows) {
  if (frame_width <= 0 || frame_height <= 0 || columns <= 0 || rows <= 0) return {};
  // A half-block pixel is about square, so `rows` cells hold 2 * rows pixels.
  const int width = std::min<long>(columns, 2L * rows * frame_width / frame_height);
  const int height =
      std::min<long>(rows, (1L * width * frame_height + frame_width) / (2L * frame_width));
  return {std::max(width, 1), std::max(height, 1)};
}

// Averages the frame pixels under each output pixel. The result is empty if a size is not positive
// or the frame has fewer bytes than its dimensions need, and picture_looks passes that emptiness
// on.
std::vector<Rgb> reduce_frame(const Frame& frame, int width, int height) {
  std::vector<Rgb> out;
  if (width <= 0 || height <= 0 || frame.width <= 0 || frame.height <= 0 ||
      frame.rgb.size() < static_cast<std::size_t>(frame.width) * frame.height * 3)
    return out;
  out.resize(static_cast<std::size_t>(width) * height);
  // The span [edge[i], edge[i + 1]) of frame pixels that output pixel i
  // covers. Shrinking, the spans share out every frame pixel; enlarging, each
  // span is the one nearest frame pixel.
  struct Span {
    int from, to;
  };
  auto spans = [](int from, int to) {
    std::vector<Span> span(static_cast<std::size_t>(to));
    for (int i = 0; i < to; ++i) {
      // Shrinking 5 pixels to 2 gives [0,2) and [2,5). Enlarging 2 to 5 would leave some spans
      // empty; widened to one pixel, they read pixels 0, 0, 0, 1, 1.
      const int lo = static_cast<int>(1L * i * from / to);
      const int hi = static_cast<int>(1L * (i + 1) * from / to);
      span[static_cast<std::size_t>(i)] = {lo, std::min(std::max(hi, lo + 1), from)};
    }
    return span;
  };
  const std::vector<Span> xs = spans(frame.width, width);
  const std::vector<Span> ys = spans(frame.height, height);
  // Holds the sums of one output row, so the frame is read row by row in memory order.
  std::vector<uint32_t> sum(static_cast<std::size_t>(width) * 3);
  for (int oy = 0; oy < height; ++oy) {
    std::fill(sum.begin(), sum.end(), 0);
    for (int y = ys[oy].from; y < ys[oy].to; ++y) {
      const uint8_t* row = frame.rgb.data() + static_cast<std::size_t>(y) * frame.width * 3;
      for (int ox = 0; ox < width; ++ox) {
        uint32_t* s = &sum[static_cast<std::size_t>(ox) * 3];
        for (int x = xs[ox].from; x < xs[ox].to; ++x) {
          s[0] += row[x * 3];
          s[1] += row[x * 3 + 1];
          s[2] += row[x * 3 + 2];
        }
      }
    }
    for (int ox = 0; ox < width; ++ox) {
      const uint32_t count =
          static_cast<uint32_t>((xs[ox].to - xs[ox].from) * (ys[oy].to - ys[oy].from));
      const uint32_t* s = &sum[static_cast<std::size_t>(ox) * 3];
      auto avg = [count](uint32_t v) {
        // Half the count is added to round to nearest: a sum of 7 over 2 pixels gives 4, not 3.
        return static_cast<uint8_t>(count ? (v + count / 2) / count : 0);
      };
      out[static_cast<std::size_t>(oy) * width + ox] = {avg(s[0]), avg(s[1]), avg(s[2])};
    }
  }
  return out;
}

std::vector<CellLook> picture_looks(const std::vector<Rgb>& pixels, int columns, int rows,
                                    bool truecolor) {
  return picture_looks(pixels, columns, rows, depth_of(truecolor));
}

// Pixel rows 2r and 2r + 1 become cell row r, so the input needs twice as many rows as there are
// cells. With too few pixels the result is empty.
std::vector<CellLook> picture_looks(const std::vector<Rgb>& pixels, int columns, int rows,
                                    ColorDepth depth) {
  std::vector<CellLook> looks;
  if (columns <= 0 || rows <= 0 || pixels.size() < static_cast<std::size_t>(columns) * rows * 2)
    return looks;
  looks.reserve(static_cast<std::size_t>(columns) * rows);
  for (int r = 0; r < rows; ++r) {
    const Rgb* upper = &pixels[static_cast<std::size_t>(2 * r) * columns];
    const Rgb* lower = upper + columns;
    for (int c = 0; c < columns; ++c)
      looks.push_back({kUpperHalfBlock, color_of(upper[c], depth), color_of(lower[c], depth)});
  }
  return looks;
}

TerminalPainter::TerminalPainter(int columns, int rows, ColorDepth depth)
    : columns_(0), rows_(0), depth_(depth) {
  resize(columns, rows);
}

// Negative sizes become 0, for which paint_block sends nothing. The shadow is reset even if the
// size stays the same, because the index of a cell depends on columns_.
void TerminalPainter::resize(int columns, int rows) {
  columns_ = std::max(columns, 0);
  rows_ = std::max(rows, 0);
  shadow_.assign(static_cast<std::size_t>(columns_) * rows_, CellLook{});
}

void TerminalPainter::invalidate() { std::fill(shadow_.begin(), shadow_.end(), CellLook{}); }

// A terminal with too few rows gets the screen without a blank outer row, if there is one.
// Otherwise the part that does not fit is cut off by paint_block; one row short, the offset -1 / 2
// is 0 and the last row is lost.
std::string TerminalPainter::paint_text(const std::vector<pc::TextCell>& cells,
                                        bool blink_visible) {
  const TermColor black = truecolor() ? term_rgb(0, 0, 0) : term_index(0);
  std::vector<CellLook> looks = text_looks(cells, blink_visible, depth_);
  int rows = pc::kTextRows;
  if (rows_ < pc::kTextRows) {
    const int dropped = droppable_text_row(cells);
    // Only a dropped top row has to be removed from looks. For the bottom row the smaller row
    // count suffices, since paint_block ignores what follows the block.
    if (dropped == 0) looks.erase(looks.begin(), looks.begin() + pc::kTextColumns);
    if (dropped >= 0) --rows;
  }
  return paint_block(looks, pc::kTextColumns, rows, (columns_ - pc::kTextColumns) / 2,
                     (rows_ - rows) / 2, black);
}

std::string TerminalPainter::paint_frame(const Frame& frame) {
  const PictureSize size = picture_size(frame.width, frame.height, columns_, rows_);
  // The text is taken out of the picture before it is reduced and written
  // over it as characters: centred where it was, moved only as far as needed
  // to lie inside the picture, on the cell row of its middle.
  const std::vector<TextRun> runs = find_text(frame, pc::kFontRom);
  std::vector<Rgb> pixels;
  if (runs.empty()) {
    pixels = reduce_frame(frame, size.columns, size.rows * 2);
  } else {
    // The erasing needs a copy, as the caller's frame must stay as it is.
    Frame plain = frame;
    erase_text(plain, runs);
    pixels = reduce_frame(plain, size.columns, size.rows * 2);
  }
  std::vector<CellLook> looks = picture_looks(pixels, size.columns, size.rows, depth_);
  // If looks is not empty, reduce_frame has accepted the frame, so its width and height can be
  // divisors below.
  if (!looks.empty()) {
    // Lines that share a cell row follow one another with the blanks
    // between them kept (at least one), the row moved left as a whole
    // where it would end past the picture.
    std::size_t i = 0;
    while (i < runs.size()) {
      // y + 8 is the middle of a 16-pixel glyph. With y = 192 in a 400-pixel frame on 24 rows, 200
      // * 24 / 400 gives row 12. Only neighbours in runs are grouped, up to the first one on
      // another cell row.
      const int row = static_cast<int>(1L * (runs[i].y + 8) * size.rows / frame.height);
      std::vector<std::pair<int, const TextRun*>> placed;
      int end = 0;
      for (; i < runs.size(); ++i) {
        const TextRun& run = runs[i];
        if (static_cast<int>(1L * (run.y + 8) * size.rows / frame.height) != row) break;
        // On the centre of the cells it covered: a character a cell is wider
        // than the glyph scaled, so the line spreads out evenly both ways.
        const long length = static_cast<long>(run.text.size());
        // The centre is computed in half cells to save rounding. Ten characters at x = 320 in a
        // 640-pixel frame on 40 columns: 720 * 40 / 640 = 45, and (45 - 10 + 1) / 2 = 18, so the
        // text takes columns 18 to 27 around the old centre 22.5.
        int column = static_cast<int>(
            ((2L * run.x + 8L * length) * size.columns / frame.width - length + 1) / 2);
        if (!placed.empty()) {
          // Close behind the line before (a digit typed after its prompt):
          // as many blanks apart as in the picture; else at least one.
          const TextRun& before = *placed.back().second;
          const int gap_px = run.x - before.x - static_cast<int>(before.text.size()) * 8;
          // Up to four glyph widths on the same pixel line count as close. The gap is rounded to
          // whole blanks: 12 pixels give (12 + 4) / 8 = 2.
          if (before.y == run.y && gap_px >= 0 && gap_px <= 32)
            column = end + std::max((gap_px + 4) / 8, 1);
          else
            column = std::max(column, end + 1);
        }
        placed.push_back({column, &run});
        end = column + static_cast<int>(run.text.size());
      }
      // The inner loop has already moved i past these runs, so skipping the row still makes
      // progress.
      if (row < 0 || row >= size.rows) continue;
      // Kept inside the picture: moved right where it would start before
      // it, left where it would end past it.
      int shift = std::min(placed.front().first, 0);
      // shift is subtracted from every column of the row. Text from 70 to 84 on 80 columns gets
      // min(4, 70) = 4 and ends at 80. The limit to the first column keeps a row that is too long
      // starting at 0, so that its end is cut rather than its beginning.
      if (end - shift > size.columns) shift = std::min(end - size.columns, placed.front().first);
      int previous_end = -1;
      const TextRun* previous = nullptr;
      for (const auto& [column, run] : placed) {
        // A line that follows another closely (a digit typed after its
        // prompt) has the blanks between them in its background.
        const bool close = previous != nullptr && previous->y == run->y &&
                           run->x - previous->x - 8 * static_cast<int>(previous->text.size()) <= 32;
        for (int c = previous_end; close && c < column - shift && c < size.columns; ++c)
          looks[static_cast<std::size_t>(row) * size.columns + c] = {
              U' ', color_of(run->background, depth_), color_of(run->background, depth_)};
        // Kept in shifted columns, unlike end above, because the filling of the gap writes
        // straight into looks.
        previous_end = column - shift + static_cast<int>(run->text.size());
        previous = run;
        for (std::size_t k = 0; k < run->text.size(); ++k) {
          const int c = column - shift + static_cast<int>(k);
          if (c < 0 || c >= size.columns) continue;
          CellLook& cell = looks[static_cast<std::size_t>(row) * size.columns + c];
          cell = {cp437_to_unicode(static_cast<uint8_t>(run->text[k])), color_of(run->ink, depth_),
                  color_of(run->background, depth_)};
        }
      }
    }
  }
  const TermColor black = truecolor() ? term_rgb(0, 0, 0) : term_index(0);
  return paint_block(looks, size.columns, size.rows, (columns_ - size.columns) / 2,
                     (rows_ - size.rows) / 2, black);
}

std::string TerminalPainter::paint_message(const std::string& message) {
  // Word-wrapped to the terminal's width, centred line by line.
  const std::size_t width = static_cast<std::size_t>(std::max(columns_ - 2, 1));
  std::vector<std::string> lines;
  std::string line;
  std::size_t pos = 0;
  while (pos < message.size()) {
    std::size_t end = message.find(' ', pos);
    if (end == std::string::npos) end = message.size();
    std::string word = message.substr(pos, end - pos);
    pos = end + 1;
    // A word wider than a line is cut into full lines, after the line begun before it, to keep the
    // order. With width 10, a word of 23 letters gives two lines and leaves 3 letters to start the
    // next.
    while (word.size() > width) {
      if (!line.empty()) lines.push_back(std::move(line));
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
      line.clear();
    }
    // Two blanks in a row give an empty word, so repeated blanks shrink to one.
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      // A moved-from string has no specified contents, so it is cleared before being used again.
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  // If the message is too tall, its first lines are the ones kept.
  if (static_cast<int>(lines.size()) > rows_) lines.resize(static_cast<std::size_t>(rows_));

  const int height = static_cast<int>(lines.size());
  std::vector<CellLook> looks(static_cast<std::size_t>(columns_) * height,
                              CellLook{U' ', kTermDefault, kTermDefault});
  for (int r = 0; r < height; ++r) {
    const std::string& text = lines[static_cast<std::size_t>(r)];
    const int left = (columns_ - static_cast<int>(text.size())) / 2;
    // Each byte fills one cell; the cast keeps values from 0x80 up from becoming negative.
    for (std::size_t k = 0; k < text.size(); ++k)
      looks[static_cast<std::size_t>(r) * columns_ + left + k].glyph =
          static_cast<unsigned char>(text[k]);
  }
  return paint_block(looks, columns_, height, 0, (rows_ - height) / 2, kTermDefault);
}

// Works on the whole terminal, not just the block: target starts as all margin, so remains of an
// earlier, larger picture are overwritten too. Parts of the block outside the terminal are cut,
// and with too few looks only the margin is painted.
std::string TerminalPainter::paint_block(const std::vector<CellLook>& looks, int width, int height,
                                         int left, int top, TermColor margin) {
  std::string out;
  if (columns_ == 0 || rows_ == 0) return out;
  std::vector<CellLook> target(shadow_.size(), CellLook{U' ', margin, margin});
  if (looks.size() >= static_cast<std::size_t>(width) * height) {
    for (int r = 0; r < height; ++r) {
      const int tr = top + r;
      if (tr < 0 || tr >= rows_) continue;
      for (int c = 0; c < width; ++c) {
        const int tc = left + c;
        if (tc < 0 || tc >= columns_) continue;
        target[static_cast<std::size_t>(tr) * columns_ + tc] =
            looks[static_cast<std::size_t>(r) * width + c];
      }
    }
  }

  int cursor_row = -1, cursor_column = -1;  // -1: unknown
  // Colours and cursor start as unknown in each call, so nothing depends on where earlier output
  // left them.
  TermColor fg = kUnknownColor, bg = kUnknownColor;
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < columns_; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * columns_ + c;
      const CellLook& want = target[i];
      if (looks_alike(want, shadow_[i])) continue;
      // Neighbouring changed cells need no move, as writing a glyph advances the cursor. After the
      // last column the next cell is on another row and is addressed anew, so automatic wrapping
      // is not relied on. Positions count from 1: row 2, column 5 here is sent as 3;6.
      if (cursor_row != r || cursor_column != c) {
        out += "\x1b[";
        append_number(out, static_cast<uint32_t>(r + 1));
        out += ';';
        append_number(out, static_cast<uint32_t>(c + 1));
        out += 'H';
      }
      // A blank keeps whatever foreground is set.
      const bool set_fg = want.fg != fg && want.glyph != U' ';
      // Both colours go into one sequence, and only those that change. For a blank, fg keeps the
      // value last sent, so the next visible glyph is compared with the terminal's real state.
      if (set_fg || want.bg != bg) {
        out += "\x1b[";
        if (set_fg) append_color(out, want.fg, 30);
        if (set_fg && want.bg != bg) out += ';';
        if (want.bg != bg) append_color(out, want.bg, 40);
        out += 'm';
        if (set_fg) fg = want.fg;
        bg = want.bg;
      }
      append_utf8(out, want.glyph);
      cursor_row = r;
      cursor_column = surely_narrow(want.glyph) ? c + 1 : -1;
      // A blank's foreground is stored though it may not have been sent; looks_alike ignores it
      // for blanks.
      shadow_[i] = want;
    }
  }
  return out;
}

}  // namespace host
