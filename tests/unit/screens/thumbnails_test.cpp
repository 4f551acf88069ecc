// The start-up thumbnails with their loading box, and the farewell animation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/console.hpp"
#include "fractal/renderer.hpp"
#include "support/graphics_fixture.hpp"
#include "pc/textmode.hpp"
#include "schemes/schemes.hpp"
#include "screens/screens.hpp"

namespace graphics_test {
namespace {

// The p of each slot in strip order. The steps are 0.05 up to 0.65 and then 0.025, so slots 5, 6
// and 7 hold 0.65, 0.675 and 0.7, and the values cannot be computed from the slot number by one
// formula.
constexpr double kP[8] = {0.4, 0.45, 0.5, 0.55, 0.6, 0.65, 0.675, 0.7};

class ThumbnailTest : public GraphicsScreenTest {
 protected:
  // As at start-up: only the probe has run, no palette, no graphics mode.
  void SetUp() override {
    // The qualified call starts the bare machine, whatever start the graphics fixture offers, so
    // probe_vbe has to be called by hand here.
    MachineTest::start("default");
    ASSERT_EQ(probe_vbe(), 1);
    console_set_color(7);  // the console colours at program start
    console_set_background(0);
    // 0xEE is a filler that stands out from the black (0) of the first column, so a row that was
    // skipped shows in the comparisons.
    strip.assign(kThumbnailStripBytes, 0xEE);
  }
  // Columns and rows count from 1 here, as in console_goto, while cell counts from 0: row_text(13,
  // 56, 1) reads cell(55, 12).
  std::string row_text(int row, int from, int count) const {
    std::string s;
    for (int c = from; c < from + count; ++c)
      s += char(machine->text().cell(c - 1, row - 1).character);
    return s;
  }
  // Takes the same 1-based position as row_text. In the attribute byte the low four bits are the
  // text colour, bits 4 to 6 the background and bit 7 the blinking.
  uint8_t attr(int column, int row) const {
    return machine->text().cell(column - 1, row - 1).attribute;
  }

  std::vector<uint8_t> strip;
};

TEST_F(ThumbnailTest, EightThumbnailsInTheirSlotsWithTheListedP) {
  app_state.thumbnails = strip.data();
  app_state.thumbnails_available = 1;
  prepare_thumbnails();
  EXPECT_EQ(app_state.thumbnail_render, 0);
  EXPECT_EQ(app_state.thumbnail_pos, kThumbnailStripBytes);
  EXPECT_EQ(app_state.params.p, 0.7);
  EXPECT_EQ(app_state.params.h, 0.65);

  // Each slot holds the thumbnail of its p, drawn on its own.
  std::vector<uint8_t> one(kThumbnailBytes, 0xEE);
  // Each p is rendered again into a one-thumbnail buffer. The position has to go back to 0 every
  // time, because the run above left it at the end of the strip and a rendering from there would
  // land far outside this buffer. The h of 0.65 is still set from prepare_thumbnails.
  for (int n = 0; n < 8; ++n) {
    app_state.thumbnails = one.data();
    app_state.thumbnail_pos = 0;
    app_state.thumbnail_render = 1;
    app_state.params.p = kP[n];
    render_fractal();
    app_state.thumbnail_render = 0;
    EXPECT_EQ(std::memcmp(one.data(), strip.data() + n * kThumbnailBytes, kThumbnailBytes), 0)
        << "thumbnail " << n;
    // The column with starting x 0 is black in every thumbnail.
    for (int r = 0; r < 60; ++r) ASSERT_EQ(strip[n * kThumbnailBytes + r * 80], 0) << n;
    // Both sides of the comparison above come from the same renderer, so it would also pass if p
    // had no effect. Unequal neighbours rule that out.
    if (n > 0) {
      EXPECT_NE(std::memcmp(strip.data() + (n - 1) * kThumbnailBytes,
                            strip.data() + n * kThumbnailBytes, kThumbnailBytes),
                0)
          << "thumbnails " << n - 1 << " and " << n << " are the same";
    }
  }
}

TEST_F(ThumbnailTest, KeyThatStopsAThumbnailLeavesEveryThumbnailCompleteInItsSlot) {
  // The reference is a run without a key, made by the same code, so the strips below must match it
  // byte for byte.
  std::vector<uint8_t> undisturbed(kThumbnailStripBytes, 0xEE);
  app_state.thumbnails = undisturbed.data();
  app_state.thumbnails_available = 1;
  prepare_thumbnails();

  // Keys at row 31 of thumbnail 0 and in the middle of thumbnail 5: each
  // stops its thumbnail after the row and is read there.
  for (int poll : {31, 60 * 5 + 31 + 30}) {
    // A new machine for each key, and a strip filled with 0xEE again: without the refill, a slot
    // left unfinished in the second round could still hold the good bytes of the first.
    SetUp();
    host.key_at_poll = poll;
    app_state.thumbnails = strip.data();
    app_state.thumbnails_available = 1;
    prepare_thumbnails();
    // The key must be taken out of the buffer. One left there would still be waiting when the next
    // thumbnail is drawn.
    EXPECT_TRUE(machine->keyboard().empty()) << poll;
    EXPECT_EQ(app_state.thumbnail_pos, kThumbnailStripBytes) << poll;
    EXPECT_TRUE(strip == undisturbed) << "key at poll " << poll;
    // The digit of the countdown stands in column 56, and it has to reach 0 in spite of the key.
    EXPECT_EQ(row_text(13, 56, 1), "0") << poll;
    TearDown();
  }
}

TEST_F(ThumbnailTest, LoadingBoxWithBlinkingLabelAndCountdownAtZero) {
  app_state.thumbnails = strip.data();
  app_state.thumbnails_available = 1;
  prepare_thumbnails();
  EXPECT_EQ(machine->video_mode(), 3);
  EXPECT_FALSE(machine->text().cursor_visible());

  // The 40 columns from 20 on are a blank, the corner in 21, 36 line characters in 22 to 57, the
  // corner in 58 and a blank in 59.
  EXPECT_EQ(row_text(12, 20, 40), " \xC9" + std::string(36, '\xCD') + "\xBB ");
  EXPECT_EQ(row_text(13, 20, 40), " \xBA Loading . . . please be patient: 0 \xBA ");
  EXPECT_EQ(row_text(14, 20, 40), " \xC8" + std::string(36, '\xCD') + "\xBC ");
  // Light magenta on red for the box, blinking yellow for "Loading",
  // yellow for the countdown.
  for (int c = 20; c <= 59; ++c) {
    for (int row : {12, 14}) EXPECT_EQ(attr(c, row), 0x4D) << c << "," << row;
    // 0x4D is light magenta (Dh) on red (4), 0x4E yellow (Eh) on red, and 0xCE is 0x4E with the
    // blink bit 0x80. "Loading" takes columns 23 to 29 and the digit column 56.
    const uint8_t want = (c >= 23 && c <= 29) ? 0xCE : c == 56 ? 0x4E : 0x4D;
    EXPECT_EQ(attr(c, 13), want) << c;
  }
  // The rest of the screen is blank.
  EXPECT_EQ(row_text(11, 1, 80), std::string(80, ' '));
  EXPECT_EQ(row_text(15, 1, 80), std::string(80, ' '));
  EXPECT_EQ(row_text(13, 1, 19), std::string(19, ' '));
  // The mask keeps the three background bits only, so the check asks for black behind the blanks
  // and leaves their text colour open.
  EXPECT_EQ(attr(1, 1) & 0x70, 0x00);
}

TEST_F(ThumbnailTest, NothingWithoutTheBuffer) {
  // A marker in the corner: clearing the screen or setting the mode again would wipe it, so its
  // survival shows that the screen was not touched.
  machine->text().set_cell(0, 0, pc::TextCell{'#', 0x1F});
  app_state.thumbnails = nullptr;
  app_state.thumbnails_available = 0;
  prepare_thumbnails();
  EXPECT_EQ(machine->text().cell(0, 0).character, '#');
  EXPECT_EQ(row_text(12, 20, 40), std::string(40, ' '));
  EXPECT_EQ(app_state.thumbnail_render, 0);
  EXPECT_EQ(app_state.thumbnail_pos, 0);
}

// --- farewell -------------------------------------------------------------------

class FarewellTest : public GraphicsScreenTest {
 protected:
  // The strip is filled with a pattern instead of rendered pictures. Byte i of thumbnail n is n *
  // 31 + i * 7 + i / 80, modulo 256: for n = 2 and i = 83 that is 62 + 581 + 1 = 644, stored as
  // 132. The eight offsets n * 31 run from 0 to 217, so two thumbnails differ in every byte and a
  // wrong one cannot pass by chance.
  void SetUp() override {
    start("default");
    strip.resize(kThumbnailStripBytes);
    for (int n = 0; n < 8; ++n) {
      for (int i = 0; i < kThumbnailBytes; ++i) {
        strip[n * kThumbnailBytes + i] = static_cast<uint8_t>(n * 31 + i * 7 + i / 80);
      }
    }
    app_state.thumbnails = strip.data();
    app_state.thumbnails_available = 1;
  }
  // Which thumbnail the window at x 280-359, y 210-269 shows; -1 for none.
  int shown_thumbnail() const {
    for (int n = 0; n < 8; ++n) {
      bool all = true;
      for (int r = 0; r < 60 && all; ++r) {
        for (int c = 0; c < 80 && all; ++c) {
          // Row 0 of a thumbnail is its bottom row on the screen: r = 0 is read at y 269 and r =
          // 59 at y 210.
          all = pixel_value(280 + c, 269 - r) == strip[n * kThumbnailBytes + r * 80 + c];
        }
      }
      if (all) return n;
    }
    return -1;
  }
  std::vector<uint8_t> strip;
};

// The sequence has a period of 14 frames: 1 to 7, then 6 down to 0, then 1 again. Frame 8
// therefore shows 6, frame 14 shows 0, frame 15 shows 1 and frame 28 shows 0 again; neither end is
// shown twice in a row.
TEST_F(FarewellTest, FramesRunForwardsAndBackwardsFromThumbnailOne) {
  // The key arrives at the test after frame `frames`; the frame shown last.
  const struct {
    int frames;
    int thumbnail;
  } cases[] = {{1, 1}, {2, 2}, {6, 6}, {7, 7}, {8, 6}, {13, 1}, {14, 0}, {15, 1}, {21, 7}, {28, 0}};
  for (const auto& c : cases) {
    SetUp();
    host.key_at_poll = c.frames;
    host.key_polls = 0;
    farewell_screen();
    EXPECT_EQ(shown_thumbnail(), c.thumbnail) << "after " << c.frames << " frames";
    // Exactly one look at the keyboard per frame, which is what lets a poll number stand for a
    // frame number.
    EXPECT_EQ(host.key_polls, c.frames);
    EXPECT_TRUE(machine->keyboard().empty()) << "the key is read";
    TearDown();
  }
}

TEST_F(FarewellTest, TextsAndFrameTakeGreyValuesShownThroughTheQuantizedPalette) {
  host.key_at_poll = 1;
  farewell_screen();
  EXPECT_EQ(machine->adapter().current_vbe_mode(), 0x101);
  EXPECT_EQ(app_state.scheme, SCHEME_GREY);
  const uint8_t light = grey_index(120, 120, 120), dark = grey_index(80, 80, 80);
  EXPECT_EQ(light, 89);
  EXPECT_EQ(dark, 59);

  const struct {
    const char* text;
    int x, y;
    uint8_t value;
  } lines[] = {{"Thanks! Hope you", 256, 100, light},
               {"enjoyed the program.", 240, 120, light},
               {"Here, h is constant at 0.65", 212, 340, dark},
               {"while p varies from 0.4 to 0.7", 200, 360, dark}};
  for (const auto& l : lines) {
    // A character is 8 pixels wide, so a centred line starts 4 pixels left of 320 for each of its
    // characters: 16 characters give 256.
    EXPECT_EQ(320 - 4 * int(std::strlen(l.text)), l.x);
    for (int r = 0; r < 16; ++r) {
      for (size_t j = 0; j < std::strlen(l.text); ++j) {
        const uint8_t bits = glyph_row(static_cast<uint8_t>(l.text[j]), r);
        for (int k = 0; k < 8; ++k) {
          ASSERT_EQ(pixel_value(l.x + 8 * int(j) + k, l.y + r), (bits & (0x80 >> k)) ? l.value : 0)
              << l.text;
        }
      }
    }
  }
  // The frame outline at (276, 205)-(364, 274), one pixel around the picture.
  for (int x = 276; x <= 364; ++x) {
    EXPECT_EQ(pixel_value(x, 205), light) << x;
    EXPECT_EQ(pixel_value(x, 274), light) << x;
  }
  for (int y = 205; y <= 274; ++y) {
    EXPECT_EQ(pixel_value(276, y), light) << y;
    EXPECT_EQ(pixel_value(364, y), light) << y;
  }
  for (int x = 277; x <= 363; ++x) {
    EXPECT_EQ(pixel_value(x, 206), 0) << x;  // between frame and picture
  }
  // Those values show master-palette entries 291 and 193, not grey.
  const auto& dac = machine->adapter().dac();
  const PaletteEntry& e291 = app_state.palette[291];
  const PaletteEntry& e193 = app_state.palette[193];
  // The DAC takes 6 bits per colour, so the 8-bit palette values lose their two lowest bits.
  EXPECT_EQ(dac[89], (pc::Adapter::DacEntry{uint8_t(e291.red >> 2), uint8_t(e291.green >> 2),
                                            uint8_t(e291.blue >> 2)}));
  EXPECT_EQ(dac[59], (pc::Adapter::DacEntry{uint8_t(e193.red >> 2), uint8_t(e193.green >> 2),
                                            uint8_t(e193.blue >> 2)}));
  // The fixed numbers pin the palette itself; the two checks above would follow along if its
  // entries changed.
  EXPECT_EQ(dac[89], (pc::Adapter::DacEntry{0, 63, 55}));
  EXPECT_EQ(dac[59], (pc::Adapter::DacEntry{0, 48, 63}));
}

TEST_F(FarewellTest, ThumbnailSevenIsHeldLonger) {
  // In virtual time: thumbnail 7 is held 675 ms, the others 75 ms, each
  // after a wait for the next retrace.
  host.key_at_poll = 6;
  farewell_screen();
  // The clock belongs to the machine, so it is read before TearDown. The second run starts on a
  // new machine, and the difference of the two times is the cost of frame 7 alone.
  const uint64_t six_frames = machine->clock().now_us();
  TearDown();
  SetUp();
  host.key_at_poll = 7;
  farewell_screen();
  const uint64_t seven_frames = machine->clock().now_us();
  ASSERT_GT(seven_frames, six_frames);
  const uint64_t seventh = seven_frames - six_frames;
  EXPECT_GE(seventh, 675000u);
  // The slack is two periods of a 60 Hz retrace, 33333 us, and 1000 us more: 709333 us in all. The
  // lower bound already excludes the 75 ms of an ordinary frame.
  EXPECT_LE(seventh, 675000u + 2 * 1000000u / 60 + 1000);
}

}  // namespace
}  // namespace graphics_test
