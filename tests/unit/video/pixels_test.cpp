// Banked pixel access through the window at A000h, the scheme dispatch of
// put_pixel, get_pixel and the DAC.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/state.hpp"
#include "fractal/palette.hpp"
#include "schemes/schemes.hpp"
#include "video/display.hpp"
#include "support/video_fixture.hpp"

namespace {

using video_test::VideoTest;

// Pixels are written and read through the banked window, then checked against the adapter's video
// memory and its record of window moves. A test starts an adapter profile, enters a mode and only
// then draws, because the mode entry sets the line length and channel offsets and forgets the
// current bank. The global app_state chooses how put_pixel turns a colour into stored bytes, and
// display_info holds the bank and the offsets that the pixel functions share.
class PixelTest : public VideoTest {};

TEST_F(PixelTest, PixelAddressBankAndWindowPosition) {
  // Mode 112h, 1,920 bytes a line: pixel (0, 35) is at 67,200.
  struct Case {
    const char* profile;
    uint32_t offset;
    int16_t bank;
    uint16_t position;
  };
  // With a 64 KB window, 67,200 - 65,536 leaves offset 1,664 in bank 1. A 4 KB granularity counts
  // the same start as position 16. With a 4 KB window the bank itself is 16, since 16 * 4,096 is
  // 65,536.
  const Case cases[] = {{"default", 1664, 1, 1}, {"gran4k", 1664, 1, 16}, {"win4k", 1664, 16, 16}};
  for (const Case& c : cases) {
    start_up(c.profile);
    enter(0x112);
    EXPECT_EQ(map_pixel(0, 35, 0), c.offset) << c.profile;
    EXPECT_EQ(display_info.current_bank, c.bank) << c.profile;
    ASSERT_EQ(window_calls().size(), 1u) << c.profile;
    EXPECT_EQ(window_calls()[0].window, 0);
    EXPECT_EQ(window_calls()[0].position, c.position) << c.profile;
  }
}

TEST_F(PixelTest, TheWindowMovesOnlyWhenTheBankChanges) {
  start_up("default");
  enter(0x112);
  // The first pixel after a mode entry moves the window, bank 0 included.
  put_pixel(0, 0, 1, 2, 3);
  put_pixel(1, 0, 1, 2, 3);
  // Row 20 starts at byte 38,400, still inside the first 64 KB, so the window stays where it is.
  put_pixel(0, 20, 1, 2, 3);
  ASSERT_EQ(window_calls().size(), 1u);
  EXPECT_EQ(window_calls()[0].position, 0);
  put_pixel(0, 35, 1, 2, 3);  // bank 1
  put_pixel(5, 35, 1, 2, 3);
  ASSERT_EQ(window_calls().size(), 2u);
  EXPECT_EQ(window_calls()[1].window, 0);
  EXPECT_EQ(window_calls()[1].position, 1);
  // A read in the bank a write chose moves nothing, not even window B.
  uint16_t r = 0, g = 0, b = 0;
  get_pixel(6, 35, &r, &g, &b);
  EXPECT_EQ(window_calls().size(), 2u);
  // A read in another bank moves window A, then B, to the same position.
  get_pixel(0, 70, &r, &g, &b);  // 134,400: bank 2
  ASSERT_EQ(window_calls().size(), 4u);
  EXPECT_EQ(window_calls()[2].window, 0);
  EXPECT_EQ(window_calls()[3].window, 1);
  EXPECT_EQ(window_calls()[2].position, 2);
  EXPECT_EQ(window_calls()[3].position, 2);
  // Entering a mode forgets the bank.
  enter(0x112);
  put_pixel(0, 0, 1, 2, 3);
  // The mode entry also starts the record of calls afresh, so only the move for this pixel is
  // counted.
  EXPECT_EQ(window_calls().size(), 1u);
}

// A whole true-colour frame drawn row after row, then read back, on every
// profile that offers 112h: the banks, granularities and channel bytes all
// come out right, pixels straddling a window end included.
TEST_F(PixelTest, TrueColourFrameOnEveryProfile) {
  struct Case {
    const char* profile;
    size_t bank_changes;
  };
  // Drawing from top to bottom enters each bank once. A frame of 921,600 bytes covers 14 banks of
  // 64 KB and part of a fifteenth, or exactly 225 banks of 4 KB. A pixel across a bank end, such
  // as (85, 34) starting at byte 65,535, must not add a move.
  const Case cases[] = {{"default", 15},      {"bgr", 15},
                        {"no-positions", 15}, {"no-positions-red-first", 15},
                        {"gran4k", 15},       {"win4k", 225}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    start_up(c.profile);
    ASSERT_EQ(display_info.vbe_mode, 0x112);
    enter(0x112);
    const pc::AdapterProfile& prof = machine->adapter().profile();
    // Each channel depends on both x and y in its own way, so a swapped channel, a shifted row or
    // a bank drawn twice gives a mismatch.
    auto colour = [](int x, int y) {
      return std::array<uint8_t, 3>{uint8_t(x * 7 + y), uint8_t(x ^ y), uint8_t(y * 3 + x / 5)};
    };
    for (int16_t y = 0; y < 480; ++y)
      for (int16_t x = 0; x < 640; ++x) {
        const auto col = colour(x, y);
        put_pixel(x, y, col[0], col[1], col[2]);
      }
    EXPECT_EQ(window_calls().size(), c.bank_changes);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const auto col = colour(x, y);
        // The expected place comes from the adapter's own profile and not from display_info, so a
        // wrong offset derived by the program cannot hide itself.
        const uint32_t at = uint32_t(y) * 1920 + uint32_t(x) * 3;
        ASSERT_EQ(vram(at + prof.red_byte), col[0]) << x << "," << y;
        ASSERT_EQ(vram(at + prof.green_byte), col[1]) << x << "," << y;
        ASSERT_EQ(vram(at + prof.blue_byte), col[2]) << x << "," << y;
      }
    // Read back in another order, moving the window back and forth.
    for (int y = 479; y >= 0; y -= 7)
      for (int x = 639; x >= 0; x -= 3) {
        uint16_t r = 0, g = 0, b = 0;
        get_pixel(int16_t(x), int16_t(y), &r, &g, &b);
        const auto col = colour(x, y);
        ASSERT_EQ(r, col[0]) << x << "," << y;
        ASSERT_EQ(g, col[1]) << x << "," << y;
        ASSERT_EQ(b, col[2]) << x << "," << y;
      }
  }
}

TEST_F(PixelTest, PackedFrameOnEveryWindowLayout) {
  for (const char* profile : {"default", "gran4k", "win4k", "vga256"}) {
    SCOPED_TRACE(profile);
    start_up(profile);
    enter(0x101);
    // Under this scheme a pixel is one byte, the grey_index of its three arguments, so the check
    // below can compute the expected byte independently of the banking.
    app_state.scheme = SCHEME_GREY;
    for (int16_t y = 0; y < 480; ++y)
      for (int16_t x = 0; x < 640; ++x) put_pixel(x, y, int16_t((x + y) & 255), 0, 0);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        ASSERT_EQ(vram(uint32_t(y) * 640 + uint32_t(x)), grey_index(int16_t((x + y) & 255), 0, 0))
            << x << "," << y;
  }
}

TEST_F(PixelTest, UserChannelOffsetsWriteButTheModesPositionsRead) {
  start_up("default");
  enter(0x112);
  // The offsets are changed after the mode entry, since the entry would otherwise derive them
  // again from the mode's channel positions while channels_assigned is 0.
  display_info.red_out = 0;
  display_info.green_out = 1;
  display_info.blue_out = 2;
  put_pixel(10, 300, 200, 0, 0);
  const uint32_t at = 300u * 1920 + 30;
  EXPECT_EQ(vram(at + 0), 200);
  EXPECT_EQ(vram(at + 1), 0);
  EXPECT_EQ(vram(at + 2), 0);
  // Starting from 9 shows that the zeros below were really stored by get_pixel.
  uint16_t r = 9, g = 9, b = 9;
  get_pixel(10, 300, &r, &g, &b);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 0);
  // The red value 200 was written to byte 0 of the pixel, which this mode reads as blue.
  EXPECT_EQ(b, 200);
}

TEST_F(PixelTest, TrueColourStoresTheLowByteOfEachArgument) {
  start_up("default");
  enter(0x112);
  // 0x1FF and -1 both keep FFh and 0x180 keeps 80h; nothing is clamped to 255.
  put_pixel(1, 1, 0x1FF, -1, 0x180);
  const uint32_t at = 1920u + 3;
  EXPECT_EQ(vram(at + 2), 0xFF);
  EXPECT_EQ(vram(at + 1), 0xFF);
  EXPECT_EQ(vram(at + 0), 0x80);
}

TEST_F(PixelTest, DacEntryReadsBackTimesFour) {
  start_up("default");
  enter(0x101);
  set_dac_entry(77, 63, 0, 32);
  const auto& entry = machine->adapter().dac()[77];
  EXPECT_EQ(entry[0], 63);
  EXPECT_EQ(entry[1], 0);
  EXPECT_EQ(entry[2], 32);
  app_state.scheme = SCHEME_GREY;
  // The index is placed straight into video memory, so the read is tested without put_pixel.
  // Colours come back from the DAC entry times four: 63 gives 252 and 32 gives 128.
  machine->adapter().vram()[5 * 640 + 9] = 77;
  uint16_t r = 0, g = 0, b = 0;
  get_pixel(9, 5, &r, &g, &b);
  EXPECT_EQ(r, 252);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 128);
  // The index is the low byte.
  set_dac_entry(0x100 + 3, 1, 2, 3);
  EXPECT_EQ(machine->adapter().dac()[3], (pc::Adapter::DacEntry{1, 2, 3}));
}

TEST_F(PixelTest, EachSchemeStoresItsOwnRule) {
  start_up("default");
  build_master_palette();
  const int16_t r = 100, g = 200, b = 50;
  app_state.color_index = 500;
  struct Case {
    int16_t scheme;
    uint8_t byte;
  };
  // The quantized byte scales color_index in whole numbers: 500 * 255 / 836 is 152.
  const Case cases[] = {{SCHEME_QUANTIZED, uint8_t(500 * 255 / 836)},
                        {SCHEME_GREY, grey_index(r, g, b)},
                        {SCHEME_HSV, hsv_index(r, g, b)},
                        {SCHEME_DITHER, 121}};  // on cleared rows
  for (const Case& c : cases) {
    // The scheme has to be chosen before the mode is entered: set_display_mode clears the dither
    // error rows only if the dither scheme is already set, and 121 holds only for cleared rows.
    app_state.scheme = c.scheme;
    enter(0x101);
    put_pixel(0, 479, r, g, b);
    EXPECT_EQ(vram(479u * 640), c.byte) << c.scheme;
    // The neighbour stays 0, so a scheme stores one byte and no more.
    EXPECT_EQ(vram(479u * 640 + 1), 0) << c.scheme;
  }
}

TEST_F(PixelTest, QuantizedPixelsIgnoreTheirColour) {
  start_up("default");
  enter(0x101);
  app_state.scheme = SCHEME_QUANTIZED;
  app_state.color_index = 256;
  put_pixel(3, 3, 0, 0, 0);
  put_pixel(4, 3, 255, 17, 99);
  // Both bytes come from color_index alone: 256 * 255 / 836 is 78 in whole numbers.
  EXPECT_EQ(vram(3 * 640 + 3), 78);
  EXPECT_EQ(vram(3 * 640 + 4), 78);
}

TEST_F(PixelTest, AnUnknownSchemeBeepsAndEndsTheProgramWithoutStoring) {
  for (int16_t scheme : {int16_t{5}, int16_t{-1}, int16_t{0x7FFF}}) {
    start_up("default");
    enter(0x101);
    app_state.scheme = scheme;
    EXPECT_EQ(exit_status_of([] { put_pixel(2, 2, 255, 255, 255); }), 1) << scheme;
    EXPECT_EQ(vram(2 * 640 + 2), 0);
    ASSERT_FALSE(host.tones.empty());
    EXPECT_EQ(host.tones.front(), 40u);
    // Emptied so that the next round's first tone cannot be one left from this round.
    host.tones.clear();
  }
}

}  // namespace
