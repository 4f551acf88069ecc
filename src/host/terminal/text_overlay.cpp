#include "host/terminal/text_overlay.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <unordered_map>

namespace host {
namespace {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;
// Words of one line are at most this many blank boxes apart.
constexpr int kMaxGap = 4;
// A line needs this much ink to count as text.
constexpr int kMinInk = 10;

// A glyph's 16 rows as two words, the key of the font table.
struct Bitmap {
  uint64_t top = 0, bottom = 0;
  friend bool operator==(const Bitmap&, const Bitmap&) = default;
  Bitmap inverted() const { return {~top, ~bottom}; }
  int ink() const { return std::popcount(top) + std::popcount(bottom); }
};
struct BitmapHash {
  std::size_t operator()(const Bitmap& b) const { return b.top * 0x9E3779B97F4A7C15ull ^ b.bottom; }
};

Bitmap glyph_bitmap(const uint8_t* font, int code) {
  Bitmap b;
  for (int r = 0; r < kGlyphHeight; ++r) {
    const uint64_t row = font[code * kGlyphHeight + r];
    if (r < 8)
      b.top |= row << (8 * r);
    else
      b.bottom |= row << (8 * (r - 8));
  }
  return b;
}

// The printable ASCII glyphs, the only ones the program draws on its
// graphics screens; where two look the same the lower code stands.
const std::unordered_map<Bitmap, uint8_t, BitmapHash>& glyph_table(const uint8_t* font) {
  static const uint8_t* built_for = nullptr;
  static std::unordered_map<Bitmap, uint8_t, BitmapHash> table;
  if (built_for != font) {
    table.clear();
    for (int code = 0x21; code <= 0x7E; ++code) {
      const Bitmap b = glyph_bitmap(font, code);
      if (b.ink() > 0 && b.ink() < 128) table.emplace(b, static_cast<uint8_t>(code));
    }
    built_for = font;
  }
  return table;
}

struct Found {
  int x, y;
  uint8_t code;
  uint32_t ink, background;
  int ink_pixels;
};

uint32_t pack(const uint8_t* p) { return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]; }
Rgb unpack(uint32_t c) {
  return {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
}

}  // namespace

std::vector<TextRun> find_text(const Frame& frame, const uint8_t* font) {
  std::vector<TextRun> runs;
  const int w = frame.width, h = frame.height;
  if (w < kGlyphWidth || h < kGlyphHeight || frame.rgb.size() < static_cast<std::size_t>(w) * h * 3)
    return runs;
  const auto& table = glyph_table(font);

  std::vector<uint32_t> color(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < color.size(); ++i) color[i] = pack(&frame.rgb[i * 3]);
  // How many pixels from here rightwards have this pixel's colour (at most
  // a glyph's width): a row of a box in one colour is found in one look.
  std::vector<uint8_t> same(color.size());
  for (int y = 0; y < h; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * w;
    same[row + w - 1] = 1;
    for (int x = w - 2; x >= 0; --x)
      same[row + x] = color[row + x] == color[row + x + 1]
                          ? static_cast<uint8_t>(std::min(same[row + x + 1] + 1, kGlyphWidth))
                          : 1;
  }

  std::vector<Found> found;
  for (int y = 0; y + kGlyphHeight <= h; ++y) {
    for (int x = 0; x + kGlyphWidth <= w; ++x) {
      const uint32_t a = color[static_cast<std::size_t>(y) * w + x];
      uint32_t b = a;
      bool two = false, fail = false;
      uint64_t words[2] = {0, 0};  // the pixels of colour a
      for (int r = 0; r < kGlyphHeight && !fail; ++r) {
        const std::size_t at = static_cast<std::size_t>(y + r) * w + x;
        uint64_t bits = 0;
        if (same[at] >= kGlyphWidth) {
          const uint32_t c = color[at];
          if (c == a) {
            bits = 0xFF;
          } else if (!two || c == b) {
            two = true;
            b = c;
          } else {
            fail = true;
          }
        } else {
          for (int k = 0; k < kGlyphWidth; ++k) {
            const uint32_t c = color[at + k];
            if (c == a) {
              bits |= 0x80u >> k;
            } else if (!two || c == b) {
              two = true;
              b = c;
            } else {
              fail = true;
              break;
            }
          }
        }
        words[r / 8] |= bits << (8 * (r % 8));
      }
      if (fail || !two) continue;
      const Bitmap as_ink{words[0], words[1]};
      if (auto it = table.find(as_ink); it != table.end()) {
        found.push_back({x, y, it->second, a, b, as_ink.ink()});
      } else if (auto inv = table.find(as_ink.inverted()); inv != table.end()) {
        found.push_back({x, y, inv->second, b, a, as_ink.inverted().ink()});
      }
    }
  }

  // Glyphs side by side make lines; a blank box of the background between
  // two glyphs is a space.
  auto blank_box = [&](int x, int y, uint32_t background) {
    for (int r = 0; r < kGlyphHeight; ++r) {
      const std::size_t at = static_cast<std::size_t>(y + r) * w + x;
      if (same[at] < kGlyphWidth || color[at] != background) return false;
    }
    return true;
  };
  std::vector<bool> used(found.size(), false);
  struct Candidate {
    TextRun run;
    int ink_pixels;
    int glyphs;
  };
  std::vector<Candidate> candidates;
  // `found` is in raster order: glyphs of one line share y and follow in x.
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (used[i]) continue;
    used[i] = true;
    Candidate c{{found[i].x, found[i].y, std::string(1, static_cast<char>(found[i].code)),
                 unpack(found[i].ink), unpack(found[i].background)},
                found[i].ink_pixels,
                1};
    int next_x = found[i].x + kGlyphWidth;
    for (std::size_t j = i + 1; j < found.size() && found[j].y == found[i].y; ++j) {
      if (used[j] || found[j].x < next_x) continue;
      const int gap = found[j].x - next_x;
      if (gap % kGlyphWidth != 0 || gap / kGlyphWidth > kMaxGap) {
        if (gap / kGlyphWidth > kMaxGap) break;
        continue;
      }
      if (found[j].ink != found[i].ink || found[j].background != found[i].background) continue;
      bool blanks = true;
      for (int bx = next_x; bx < found[j].x && blanks; bx += kGlyphWidth)
        blanks = blank_box(bx, found[i].y, found[i].background);
      if (!blanks) continue;
      c.run.text.append(static_cast<std::size_t>(gap / kGlyphWidth), ' ');
      c.run.text += static_cast<char>(found[j].code);
      c.ink_pixels += found[j].ink_pixels;
      ++c.glyphs;
      used[j] = true;
      next_x = found[j].x + kGlyphWidth;
    }
    if (c.ink_pixels >= kMinInk) candidates.push_back(std::move(c));
  }

  // Where lines overlap (a shifted box that happens to look like a glyph),
  // the longer line stands.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& p, const Candidate& q) { return p.glyphs > q.glyphs; });
  auto overlap = [](const TextRun& p, const TextRun& q) {
    const int pw = static_cast<int>(p.text.size()) * kGlyphWidth;
    const int qw = static_cast<int>(q.text.size()) * kGlyphWidth;
    return p.x < q.x + qw && q.x < p.x + pw && p.y < q.y + kGlyphHeight && q.y < p.y + kGlyphHeight;
  };
  for (Candidate& c : candidates) {
    bool free = true;
    for (const TextRun& r : runs) free = free && !overlap(c.run, r);
    if (free) runs.push_back(std::move(c.run));
  }
  std::sort(runs.begin(), runs.end(),
            [](const TextRun& p, const TextRun& q) { return p.y != q.y ? p.y < q.y : p.x < q.x; });
  return runs;
}

void erase_text(Frame& frame, const std::vector<TextRun>& runs) {
  for (const TextRun& run : runs) {
    const int width = static_cast<int>(run.text.size()) * kGlyphWidth;
    const int right = std::min(frame.width, run.x + width);
    const int bottom = std::min(frame.height, run.y + kGlyphHeight);
    for (int y = std::max(run.y, 0); y < bottom; ++y) {
      for (int x = std::max(run.x, 0); x < right; ++x) {
        uint8_t* p = &frame.rgb[(static_cast<std::size_t>(y) * frame.width + x) * 3];
        p[0] = run.background.r;
        p[1] = run.background.g;
        p[2] = run.background.b;
      }
    }
  }
}

}  // namespace host
