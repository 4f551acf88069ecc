/*
 * Turns 24-bit pixels into a sixel string in two steps. The first gives each pixel a palette
 * index, exactly if the colours fit the registers and otherwise through a median cut; the second
 * writes the palette and then the pixels in strips of six rows, one colour after another. Nothing
 * is kept between calls, and the second step relies on each index lying inside the palette that
 * the first one built.
 */
#include "host/terminal/sixel.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace host {
namespace {

void append_number(std::string& out, int n) { out += std::to_string(n); }

// One run of `count` equal sixel characters, repeated with '!' where shorter.
void append_run(std::string& out, char c, int count) {
  // From four on, the repeat form is shorter or equal: "!4" and the character take three bytes. A
  // count of 0 writes nothing.
  if (count >= 4) {
    out += '!';
    append_number(out, count);
    out += c;
  } else {
    out.append(static_cast<std::size_t>(count), c);
  }
}

}  // namespace

// Tries an exact palette in one pass and gives up at the first colour beyond kSixelColors; only
// then are the colours counted and cut into boxes. `pixels` must hold width * height entries. A
// size that is not positive gives an empty image, for which encode_sixel returns an empty string.
IndexedImage index_colors(const Rgb* pixels, int width, int height) {
  IndexedImage image;
  if (width <= 0 || height <= 0) return image;
  image.width = width;
  image.height = height;
  const std::size_t n = static_cast<std::size_t>(width) * height;
  image.index.resize(n);
  std::unordered_map<uint32_t, uint8_t> seen;
  seen.reserve(kSixelColors * 2);
  bool exact = true;
  // No 24-bit key has this value, so the first pixel is looked up; later pixels equal to the one
  // before skip the map.
  uint32_t last = 0xFFFFFFFFu;
  uint8_t last_index = 0;
  for (std::size_t i = 0; i < n && exact; ++i) {
    const uint32_t key = uint32_t{pixels[i].r} << 16 | uint32_t{pixels[i].g} << 8 | pixels[i].b;
    if (key != last) {
      auto it = seen.find(key);
      if (it == seen.end()) {
        if (seen.size() == kSixelColors) {
          exact = false;
          break;
        }
        it = seen.emplace(key, static_cast<uint8_t>(image.palette.size())).first;
        image.palette.push_back(pixels[i]);
      }
      last = key;
      last_index = it->second;
    }
    image.index[i] = last_index;
  }
  if (exact) return image;

  // More colours than registers: a median cut of the colours the image
  // has, weighted by how often each appears; each pixel gets the mean
  // colour of its box.
  struct Entry {
    uint32_t key;
    uint32_t count;
  };
  std::unordered_map<uint32_t, uint32_t> counts;
  counts.reserve(4096);
  for (std::size_t i = 0; i < n; ++i)
    ++counts[uint32_t{pixels[i].r} << 16 | uint32_t{pixels[i].g} << 8 | pixels[i].b];
  std::vector<Entry> entries;
  entries.reserve(counts.size());
  for (const auto& [key, count] : counts) entries.push_back({key, count});
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });  // deterministic
  // Channel 0 is red, 1 green, 2 blue: for the key 0x102030, channel 1 is 0x20.
  auto channel = [](uint32_t key, int c) { return static_cast<int>((key >> (16 - 8 * c)) & 0xFF); };
  struct Box {
    std::size_t from, to;  // entries [from, to)
    int width = 0, axis = 0;
  };
  // Returns the widest channel range in the box and stores that channel in `axis`; on a tie the
  // earlier channel wins. The keys are distinct, so a box of two or more entries has a range above
  // 0, and width 0 marks a single colour that cannot be cut.
  auto spread = [&](const Box& b, int* axis) {
    int best = -1;
    for (int c = 0; c < 3; ++c) {
      int lo = 255, hi = 0;
      for (std::size_t i = b.from; i < b.to; ++i) {
        lo = std::min(lo, channel(entries[i].key, c));
        hi = std::max(hi, channel(entries[i].key, c));
      }
      if (hi - lo > best) {
        best = hi - lo;
        *axis = c;
      }
    }
    return best;
  };
  auto measured = [&](Box b) {
    b.width = b.to - b.from < 2 ? 0 : spread(b, &b.axis);
    return b;
  };
  std::vector<Box> boxes{measured({0, entries.size()})};
  while (boxes.size() < static_cast<std::size_t>(kSixelColors)) {
    // The box with the widest range of colours is cut in two at the median
    // pixel along that range.
    std::size_t pick = 0;
    int widest = 0;
    for (std::size_t k = 0; k < boxes.size(); ++k) {
      if (boxes[k].width > widest) {
        widest = boxes[k].width;
        pick = k;
      }
    }
    if (widest == 0) break;
    const int pick_axis = boxes[pick].axis;
    Box& b = boxes[pick];
    // Only this box's stretch is reordered, so the index ranges of the other boxes stay valid.
    std::sort(entries.begin() + static_cast<std::ptrdiff_t>(b.from),
              entries.begin() + static_cast<std::ptrdiff_t>(b.to),
              [&](const Entry& x, const Entry& y) {
                const int cx = channel(x.key, pick_axis), cy = channel(y.key, pick_axis);
                return cx != cy ? cx < cy : x.key < y.key;
              });
    uint64_t total = 0;
    for (std::size_t i = b.from; i < b.to; ++i) total += entries[i].count;
    // Walks to the entry at which the running count reaches half the pixels. With counts 1, 1, 6,
    // 2 (total 10) the sums are 1, 2, 8, so it stops at the third entry, and the cut falls after
    // it.
    uint64_t half = 0;
    std::size_t cut = b.from;
    while (cut < b.to - 1 && (half += entries[cut].count) * 2 < total) ++cut;
    // Both halves must keep an entry: with counts 1, 9 the walk ends on the second entry, and the
    // cut is held at 1 instead of 2.
    cut = std::min(std::max(cut + 1, b.from + 1), b.to - 1);
    // The upper half is taken before `b` is overwritten, as it needs the old end. The push comes
    // last because it may move the boxes and leave `b` dangling.
    const Box upper = measured({cut, b.to});
    b = measured({b.from, cut});
    boxes.push_back(upper);
  }
  std::unordered_map<uint32_t, uint8_t> index_of;
  index_of.reserve(entries.size() * 2);
  image.palette.clear();
  for (const Box& b : boxes) {
    uint64_t sum[3] = {0, 0, 0}, total = 0;
    for (std::size_t i = b.from; i < b.to; ++i) {
      const uint64_t count = entries[i].count;
      for (int c = 0; c < 3; ++c)
        sum[c] += count * static_cast<uint64_t>(channel(entries[i].key, c));
      total += entries[i].count;
      index_of[entries[i].key] = static_cast<uint8_t>(image.palette.size());
    }
    // Rounded to nearest: three pixels of 10 and one of 13 give (43 + 2) / 4 = 11. No box is
    // empty, so `total` is at least 1.
    auto mean = [&](int c) { return static_cast<uint8_t>((sum[c] + total / 2) / total); };
    image.palette.push_back({mean(0), mean(1), mean(2)});
  }
  for (std::size_t i = 0; i < n; ++i)
    image.index[i] =
        index_of[uint32_t{pixels[i].r} << 16 | uint32_t{pixels[i].g} << 8 | pixels[i].b];
  return image;
}

std::string encode_sixel(const IndexedImage& image) {
  std::string out;
  const int w = image.width, h = image.height;
  if (w <= 0 || h <= 0) return out;
  out.reserve(static_cast<std::size_t>(w) * h / 2);
  // P2 = 1: pixels left unset keep what is under them. Square pixels, the
  // image's size given.
  out += "\x1bP0;1;0q\"1;1;";
  append_number(out, w);
  out += ';';
  append_number(out, h);
  // Registers in percent, as the format has them.
  for (std::size_t i = 0; i < image.palette.size(); ++i) {
    const Rgb c = image.palette[i];
    out += '#';
    append_number(out, static_cast<int>(i));
    out += ";2;";
    // Rounded to nearest: 129 becomes 13027 / 255 = 51.
    append_number(out, (c.r * 100 + 127) / 255);
    out += ';';
    append_number(out, (c.g * 100 + 127) / 255);
    out += ';';
    append_number(out, (c.b * 100 + 127) / 255);
  }

  const std::size_t colors = image.palette.size();
  // For each colour of the current sixel row: its six-bit column masks and
  // the span of columns it uses.
  std::vector<uint8_t> masks(colors * static_cast<std::size_t>(w), 0);
  std::vector<int> lo(colors), hi(colors);
  std::vector<uint8_t> in_row(colors, 0);
  std::vector<int> used;
  for (int top = 0; top < h; top += 6) {
    used.clear();
    const int rows = std::min(6, h - top);
    for (int r = 0; r < rows; ++r) {
      const uint8_t* line = &image.index[static_cast<std::size_t>(top + r) * w];
      const uint8_t bit = static_cast<uint8_t>(1u << r);
      for (int x = 0; x < w; ++x) {
        const int c = line[x];
        uint8_t& m = masks[static_cast<std::size_t>(c) * w + x];
        // An empty mask means the colour's first pixel in this column of the strip, the only time
        // its span can grow.
        if (m == 0) {
          if (!in_row[c]) {
            in_row[c] = 1;
            used.push_back(c);
            lo[c] = x;
            hi[c] = x;
          }
          lo[c] = std::min(lo[c], x);
          hi[c] = std::max(hi[c], x);
        }
        m |= bit;
      }
    }
    bool first = true;
    for (int c : used) {
      in_row[c] = 0;
      if (!first) out += '$';  // back to the row's start for the next colour
      first = false;
      out += '#';
      append_number(out, c);
      uint8_t* m = &masks[static_cast<std::size_t>(c) * w];
      // Columns before the first use are skipped with '?' (nothing set).
      append_run(out, '?', lo[c]);
      // No sixel character is 0, so the first column starts a new run.
      char run_char = 0;
      int run = 0;
      for (int x = lo[c]; x <= hi[c]; ++x) {
        // The top row is the lowest bit: rows 0 and 2 set give 1 + 4 = 5, which is 'D', five past
        // '?'.
        const char ch = static_cast<char>('?' + m[x]);
        // The masks must be all zero again before the next strip; the set ones all lie between
        // `lo` and `hi`, so clearing that span is enough.
        m[x] = 0;
        if (ch == run_char) {
          ++run;
        } else {
          if (run) append_run(out, run_char, run);
          run_char = ch;
          run = 1;
        }
      }
      if (run) append_run(out, run_char, run);
    }
    if (top + 6 < h) out += '-';  // the next sixel row
  }
  out += "\x1b\\";
  return out;
}

}  // namespace host
