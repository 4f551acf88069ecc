// The table of colouring schemes and the one DAC loader.
#include "schemes/scheme_rules.hpp"

#include <array>

#include "fractal/palette.hpp"
#include "video/display.hpp"

namespace {

// Thin adapters give the separate scheme functions one pair of signatures, so that a table row can
// hold a pixel rule and a DAC builder as plain pointers. Callers find a row by number or letter,
// then call through it; load_scheme_dac builds the row's table in memory before programming the
// DAC from it.
uint8_t quantized_pixel(const SchemePixel& p) {
  return static_cast<uint8_t>(quantized_index_of(p.color_index));
}
uint8_t grey_pixel(const SchemePixel& p) { return grey_index(p.r, p.g, p.b); }
uint8_t dither_pixel(const SchemePixel& p) {
  // The shared dither_rows take 16-bit coordinates and the screen's width; caller-owned rows keep
  // full 32-bit coordinates and their own width.
  if (p.rows == nullptr)
    return dither_332(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y), p.r, p.g, p.b);
  return dither_332_rows(p.x, p.y, p.r, p.g, p.b, p.rows, p.width);
}
uint8_t hsv_pixel(const SchemePixel& p) { return hsv_index(p.r, p.g, p.b); }

void quantized_dac(const MasterPalette& palette, DacTable& out) {
  quantized_dac_table(palette, out);
}
void grey_dac(const MasterPalette&, DacTable& out) { grey_dac_table(out); }
void dither_dac(const MasterPalette&, DacTable& out) { dac_332_table(out); }
void hsv_dac(const MasterPalette&, DacTable& out) { hsv_dac_table(out); }

constexpr std::array<SchemeRule, 5> kRules = {{
    {SCHEME_TRUECOLOR, 'e', "true colour", 0x112, nullptr, nullptr, 0},
    {SCHEME_QUANTIZED, 'a', "quantized", 0x101, quantized_pixel, quantized_dac, 256},
    {SCHEME_GREY, 'b', "greyscale", 0x101, grey_pixel, grey_dac, kGreyDacEntries},
    {SCHEME_DITHER, 'c', "dithered 3-3-2", 0x101, dither_pixel, dither_dac, 256},
    {SCHEME_HSV, 'd', "HSV", 0x101, hsv_pixel, hsv_dac, 256},
}};

}  // namespace

std::span<const SchemeRule> scheme_rules() { return kRules; }

// The pointer refers to the static table, so it stays valid and is not the caller's to free.
const SchemeRule* scheme_rule(int16_t scheme) {
  for (const SchemeRule& rule : kRules)
    if (rule.scheme == scheme) return &rule;
  return nullptr;
}

const SchemeRule* scheme_rule_for_letter(char letter) {
  // Only A to Z shift, e.g. 'C' (67) to 'c' (99); other characters are compared unchanged.
  const char folded = letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter + 32) : letter;
  for (const SchemeRule& rule : kRules)
    if (rule.letter == folded) return &rule;
  return nullptr;
}

// The count must not exceed 256, the table's size; zero or less programs nothing.
void load_dac_table(const DacTable& table, int16_t count) {
  for (int16_t i = 0; i < count; ++i) {
    const auto& e = table[static_cast<std::size_t>(i)];
    set_dac_entry(i, e[0], e[1], e[2]);
  }
}

void load_scheme_dac(const SchemeRule& rule, const MasterPalette& palette) {
  if (rule.dac_table == nullptr) return;
  DacTable table{};
  rule.dac_table(palette, table);
  // Greyscale stops after entry 191, leaving DAC entries 192 to 255 untouched here.
  load_dac_table(table, rule.dac_entries);
}
