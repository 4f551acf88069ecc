// Text on the graphics screens, found again in the frame so a terminal that
// shows the picture in coarse half-block cells can show the text as
// characters. The program draws such text from the machine's 8x16 ROM font,
// each glyph a box of exactly two colours (ink and background); a box whose
// pixels match a printable glyph of the font exactly is that character.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/common/frame.hpp"

namespace host {

// One line of text: glyphs side by side at 8-pixel steps in one colour on
// one background, spaces (boxes of background) between words included.
struct TextRun {
  int x = 0;  // frame pixels of the first glyph's top-left corner
  int y = 0;
  std::string text;  // code page 437 codes
  Rgb ink{0, 0, 0};
  Rgb background{0, 0, 0};
};

// The lines of text in `frame`, top to bottom. `font` is 256 glyphs of 16
// rows (bit 7 the leftmost pixel). Lines with hardly any ink (a lone dot or
// dash, more likely a coincidence of the picture) are left out.
std::vector<TextRun> find_text(const Frame& frame, const uint8_t* font);

// Paints each run's boxes in its background colour, so that a reduced copy
// of the frame shows no smudge where the text was.
void erase_text(Frame& frame, const std::vector<TextRun>& runs);

}  // namespace host
