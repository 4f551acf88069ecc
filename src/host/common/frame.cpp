/*
 * Paints the emulated machine's screen into a plain RGB buffer, three bytes a pixel. render_frame
 * chooses the painter by video kind: text cells go through the font in machine memory and a fixed
 * colour table, graphics pixels come from video memory, either as direct colour bytes or through
 * the DAC. Both painters start from a black frame and fill it pixel by pixel. Nothing is kept
 * between calls, so the caller supplies the blink phase, which the last two functions derive from
 * a time in microseconds.
 */
#include "host/common/frame.hpp"

#include <algorithm>
#include <array>

#include "pc/machine.hpp"
#include "pc/memory.hpp"

namespace host {

namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultGraphicsHeight = 480;

// The colours of a colour monitor: every channel 00h, 55h, AAh or FFh, with
// colour 6 the brown (AA5500h) rather than dark yellow.
constexpr std::array<Rgb, 16> kTextColors = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// There is no bounds check, so x and y must lie inside the frame. In a 640-wide frame pixel (2, 1)
// starts at byte (640 + 2) * 3 = 1926.
void put(Frame& f, int x, int y, Rgb c) {
  const std::size_t i = (static_cast<std::size_t>(y) * f.width + x) * 3;
  f.rgb[i] = c.r;
  f.rgb[i + 1] = c.g;
  f.rgb[i + 2] = c.b;
}

Frame blank_frame(int width, int height) {
  Frame f;
  f.width = width;
  f.height = height;
  f.rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
  return f;
}

Frame render_text(const pc::Machine& m, bool blink_visible) {
  Frame f = blank_frame(pc::kTextColumns * kCellWidth, pc::kTextRows * kCellHeight);
  const pc::TextMode& text = m.text();
  // The glyphs are read from the ROM area of machine memory, where the
  // program's own far pointer to the font points as well.
  const uint32_t font = pc::linear_address({pc::kRomSegment, pc::kFontOffset});
  const bool cursor = text.cursor_visible() && blink_visible;
  for (int row = 0; row < pc::kTextRows; ++row) {
    for (int column = 0; column < pc::kTextColumns; ++column) {
      const pc::TextCell cell = text.cell(column, row);
      const Rgb fg = kTextColors[cell.attribute & 0x0F];
      // Only three bits of background, because bit 7 is the blink flag: attribute 9Fh is white
      // (15) on blue (1), blinking.
      const Rgb bg = kTextColors[(cell.attribute >> 4) & 0x07];
      const bool shown = (cell.attribute & 0x80) == 0 || blink_visible;
      const bool cursor_here = cursor && column == text.cursor_column() && row == text.cursor_row();
      for (int gy = 0; gy < kCellHeight; ++gy) {
        // A character takes 16 font bytes, one per scan line, so character 65 starts at font +
        // 1040. In the hidden phase no bit is set and only the background shows.
        uint8_t bits = shown ? m.memory().read8(font + cell.character * kCellHeight + gy) : 0;
        // The underline cursor of mode 3: scan lines 13 and 14 of the cell.
        if (cursor_here && (gy == 13 || gy == 14)) bits = 0xFF;
        for (int gx = 0; gx < kCellWidth; ++gx) {
          // Bit 7 is the leftmost pixel.
          const bool on = (bits & (0x80 >> gx)) != 0;
          put(f, column * kCellWidth + gx, row * kCellHeight + gy, on ? fg : bg);
        }
      }
    }
  }
  return f;
}

// The machine's mode number is looked up only when the adapter reports no current mode. The result
// may be null.
const pc::VbeModeInfo* graphics_mode_info(const pc::Machine& m) {
  if (const pc::VbeModeInfo* info = m.adapter().current_mode_info()) return info;
  return m.adapter().mode_info(m.video_mode());
}

Frame render_graphics(const pc::Machine& m, pc::VideoKind kind) {
  const pc::VbeModeInfo* info = graphics_mode_info(m);
  const int width = info && info->x_resolution ? info->x_resolution : kDefaultWidth;
  const int height = info && info->y_resolution ? info->y_resolution : kDefaultGraphicsHeight;
  Frame f = blank_frame(width, height);
  if (!info) return f;

  const std::vector<uint8_t>& vram = m.adapter().vram();
  // Offsets past the end of video memory read as 0, so a mode larger than the memory still gives a
  // full frame.
  auto byte_at = [&vram](std::size_t offset) -> uint8_t {
    return offset < vram.size() ? vram[offset] : 0;
  };
  // Rows are stepped by the scan line length, which may be longer than the visible width.
  const std::size_t pitch = info->bytes_per_scan_line;

  if (kind == pc::VideoKind::Direct24) {
    const pc::AdapterProfile& p = m.adapter().profile();
    // At least 3, since three channel bytes are read per pixel; a 32-bit mode steps by 4.
    const std::size_t bytes_per_pixel = std::max<std::size_t>(3, info->bits_per_pixel / 8u);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::size_t base = y * pitch + x * bytes_per_pixel;
        put(f, x, y,
            Rgb{byte_at(base + p.red_byte), byte_at(base + p.green_byte),
                byte_at(base + p.blue_byte)});
      }
    }
  } else {
    // The DAC is converted once per frame; 256 entries cover every byte value, so the lookup below
    // needs no check.
    std::array<Rgb, 256> dac{};
    for (std::size_t i = 0; i < dac.size(); ++i) {
      const auto& e = m.adapter().dac()[i];
      dac[i] = Rgb{dac6_to_8(e[0]), dac6_to_8(e[1]), dac6_to_8(e[2])};
    }
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) put(f, x, y, dac[byte_at(y * pitch + x)]);
  }
  return f;
}

}  // namespace

Frame render_frame(const pc::Machine& machine, bool blink_visible) {
  switch (machine.video_kind()) {
    case pc::VideoKind::Text: return render_text(machine, blink_visible);
    case pc::VideoKind::Packed8:
    case pc::VideoKind::Direct24: return render_graphics(machine, machine.video_kind());
    case pc::VideoKind::Unknown: break;
  }
  return blank_frame(kDefaultWidth, kDefaultGraphicsHeight);
}

// Adding 31 before dividing by 63 rounds to the nearest level: 32 gives 8191 / 63 = 130, the exact
// value being 129.5.
uint8_t dac6_to_8(uint8_t v) {
  v &= 0x3F;  // the DAC keeps six bits
  // Full scale to full scale, to the nearest level, as the card's converter does.
  return static_cast<uint8_t>((v * 255 + 31) / 63);
}

Rgb text_color(int index) { return kTextColors[static_cast<std::size_t>(index & 0x0F)]; }

// A phase of 16 retraces lasts about 228571.4 us: 228571 is still retrace 15 and visible, 228572
// is retrace 16 and hidden.
bool blink_visible_at(uint64_t now_us) {
  const uint64_t retraces = now_us * 70 / 1'000'000;
  return (retraces / 16) % 2 == 0;
}

// Adding 69 rounds the division by 70 up; rounded down, the time would still fall in the old
// phase. From 0 the result is 228572.
uint64_t next_blink_change_us(uint64_t now_us) {
  const uint64_t next_turn = (now_us * 70 / 1'000'000 / 16 + 1) * 16;  // in retraces
  return (next_turn * 1'000'000 + 69) / 70;
}

}  // namespace host
